#pragma once
// Invoice documents of the common wholesaler layout for the demo prefix.
#include <QByteArray>

namespace demo {

// Selçuk agent file: three invoices, one paid in two instalments.
QByteArray selcukDocument();
// A file for the Çınar wholesaler's picked-file import.
QByteArray cinarDocument();
// The document the Galenos library fetches (invoice numbers in takipno).
QByteArray galenosDocument();

} // namespace demo
