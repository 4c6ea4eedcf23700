#pragma once
// Invoice documents of the common layout for the soak runs: code page 1254,
// Turkish letters and non-breaking spaces (so the cleaning step rewrites the
// file), every invoice under a key of its own.
#include <QByteArray>

namespace soak {

// `invoices` invoices, 1-6 drug lines and 1-3 due entries each, varied by
// `seed`. Invoice numbers are "<prefix><n>" for n = 1..invoices.
QByteArray commonDocument(int invoices, unsigned seed, const QByteArray &numberPrefix = "S");

} // namespace soak
