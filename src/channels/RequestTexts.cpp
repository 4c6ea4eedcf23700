/*
 * Builds the request texts: PadString pads up to a width and never cuts, and both date spellings
 * reuse it through twoDigits so that days and months always take two digits.
 */
#include "RequestTexts.h"

namespace medrova::channels {

QString PadString(const QString &text, quint8 length, QChar padChar, bool padLeft)
{
    if (text.size() >= length)
        return text;
    const QString padding(length - text.size(), padChar);
    return padLeft ? padding + text : text + padding;
}

namespace {
// Example: 7 becomes "07", while 12 is already two long and comes back unchanged.
QString twoDigits(int value)
{
    return PadString(QString::number(value), 2, QLatin1Char('0'), true);
}
} // namespace

QString DottedDate(const QDate &date)
{
    return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.')
        + QString::number(date.year());
}

QString CompactDate(const QDate &date)
{
    return QString::number(date.year()) + twoDigits(date.month()) + twoDigits(date.day());
}

} // namespace medrova::channels
