#pragma once
// Structure of table Fatura and the options stored with it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace medrova::store {

// Table options, kept in table FaturaOptions of the same file. The full-text
// settings have no effect (no field is full-text indexed) but belong to the
// table's stored options.
struct InvoiceTableOptions
{
    int languageId = 0;
    int sortId = 0;
    QString userVersion;
    bool encrypted = false;
    QString password;
    QString description;
    int memoBlockSize = 0;
    QStringList fullTextFields;
    QStringList stopWords;
    QByteArray spaceCharacters;   // character codes of code page 1254
    QByteArray includeCharacters; // character codes of code page 1254

    bool operator==(const InvoiceTableOptions &) const = default;
};

// The options a new table is given.
InvoiceTableOptions invoiceTableOptions();

// Reads the stored options of the table file in `folder`; nothing when the
// file holds none. Throws medrova::platform::Error on engine errors.
std::optional<InvoiceTableOptions> readInvoiceTableOptions(const QString &folder);

} // namespace medrova::store
