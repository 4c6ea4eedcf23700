#pragma once
// Where the library fetches the pharmacy's invoice document from, and the
// fetching itself. The place is kept in "Galenos.ini" in the Windows folder
// (section "Galenos", key "Kaynak"): a folder holding "fatura.xml", or an
// http(s) address of the document.
#include <QString>

namespace galenos {

inline constexpr char16_t InvoiceFileInFolder[] = u"fatura.xml";

// "Galenos.ini" in the Windows folder (of the Wine prefix off Windows).
QString settingsFile();
QString readSource();
// False when the settings file cannot be written.
bool writeSource(const QString &source);

// Host path of a Windows path ("c:\..."), resolved case-insensitively in the
// prefix; other paths unchanged.
QString hostPathOf(const QString &path);

bool isWebAddress(const QString &source);

// Fetches the document into a new temporary file and returns its path;
// empty with `error` set (Turkish) on failure.
QString fetchInvoiceFile(const QString &source, QString &error);

} // namespace galenos
