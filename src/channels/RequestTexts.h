#pragma once
// Texts the channel requests are built from: padded numbers and the two
// date spellings the wholesalers' servers expect.
#include <QChar>
#include <QDate>
#include <QString>

namespace medrova::channels {

// Pads `text` with `padChar` up to `length` characters, in front when
// `padLeft`, at the end otherwise. A text that is long enough already is
// returned unchanged (never shortened).
QString PadString(const QString &text, quint8 length, QChar padChar, bool padLeft);

// DD.MM.YYYY; the year is written with all its digits.
QString DottedDate(const QDate &date);

// YYYYMMDD; the year is written with all its digits.
QString CompactDate(const QDate &date);

} // namespace medrova::channels
