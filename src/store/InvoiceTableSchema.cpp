/*
 * Creates the Fatura table and stores and reads its options in a companion table, FaturaOptions.
 * CreateInvoiceTable, under one exclusive transaction, creates the table, its two indexes and the
 * options row set only when no Fatura table exists yet. invoiceTableOptions supplies the option
 * values a new table gets, and writeOptions stores them one row per name. readInvoiceTableOptions
 * reads them back by name into the same structure, so the two must agree on names and value types.
 */
#include "InvoiceTableSchema.h"

#include "InvoiceTable.h"
#include "SqliteFile.h"

#include "platform/Error.h"

#include <QFileInfo>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using platform::Error;

namespace {

// Fields in their numbered order; string sizes are in characters and are
// enforced by the program when it stores (cutToFieldSizes).
constexpr char CreateTableSql[] =
    "CREATE TABLE Fatura ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "VornID INTEGER, "
    "VornType INTEGER, "
    "Company VARCHAR(30), "
    "TaxID VARCHAR(20), "
    "eMail VARCHAR(20), "
    "AccountNo VARCHAR(20), "
    "InvoiceNo VARCHAR(20), "
    "InvoiceDate VARCHAR(10), "
    "InvoiceType VARCHAR(10), "
    "RoundType VARCHAR(10), "
    "InvoiceTotal DOUBLE, "
    "DistributionList TEXT, "
    "DrugList TEXT)";

constexpr char CreateIndexesSql[] =
    "CREATE INDEX Index1 ON Fatura (Company COLLATE BINARY ASC, InvoiceDate COLLATE BINARY ASC, "
    "InvoiceNo COLLATE BINARY ASC);"
    "CREATE INDEX Index2 ON Fatura (VornType ASC, VornID ASC);";

constexpr char OptionsTable[] = "FaturaOptions";

// Returns the byte codes from first to last inclusive; characterRange('0', '9') gives the ten
// digit bytes.
QByteArray characterRange(int first, int last)
{
    QByteArray codes;
    for (int c = first; c <= last; ++c)
        codes.append(char(c));
    return codes;
}

// The name is compared without case, so "fatura" also finds a table created as Fatura.
bool hasTable(sqlite::File &file, const char *name)
{
    sqlite::Statement query(file,
        u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"_s);
    query.bind(1, QString::fromLatin1(name));
    return query.next();
}

void writeOptions(sqlite::File &file, const InvoiceTableOptions &options)
{
    // Any earlier options table is dropped first, so the names of the new one stay unique under
    // their primary key.
    file.exec("DROP TABLE IF EXISTS FaturaOptions;"
              "CREATE TABLE FaturaOptions (Name VARCHAR(40) PRIMARY KEY, Value BLOB)");
    sqlite::Statement insert(file, u"INSERT INTO FaturaOptions (Name, Value) VALUES (?, ?)"_s);
    const auto put = [&](const char *name, const auto &value) {
        insert.bind(1, QString::fromLatin1(name));
        using T = std::decay_t<decltype(value)>;
        // The branch is chosen at compile time from the value's type; byte arrays go in as blobs
        // with SQLITE_TRANSIENT, which makes the engine take its own copy of the bytes.
        if constexpr (std::is_same_v<T, QByteArray>)
            sqlite3_bind_blob(insert.handle(), 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        else if constexpr (std::is_same_v<T, QString>)
            insert.bind(2, value);
        else
            insert.bind(2, qint64(value));
        insert.next();
        // Reset lets the one prepared insert be bound again for the next name.
        insert.reset();
    };
    put("LanguageID", options.languageId);
    put("SortID", options.sortId);
    put("UserVersion", options.userVersion);
    // Stored as the integer 0 or 1; reading treats any nonzero number as true.
    put("Encrypted", options.encrypted ? 1 : 0);
    put("Password", options.password);
    put("Description", options.description);
    put("MemoBlockSize", options.memoBlockSize);
    // Lists are stored as comma-joined text, so an item holding a comma would come back split in
    // two.
    put("FullTextFields", options.fullTextFields.join(u','));
    put("StopWords", options.stopWords.join(u','));
    put("SpaceCharacters", options.spaceCharacters);
    put("IncludeCharacters", options.includeCharacters);
}

} // namespace

InvoiceTableOptions invoiceTableOptions()
{
    InvoiceTableOptions options;
    options.languageId = 0;
    options.sortId = 0;
    options.userVersion = u"1.0"_s;
    options.encrypted = false;
    options.memoBlockSize = 512;
    options.stopWords = QStringList{u"A"_s, u"AN"_s, u"AND"_s, u"BE"_s, u"FOR"_s, u"HOW"_s, u"IN"_s, u"IS"_s,
        u"IT"_s, u"OF"_s, u"ON"_s, u"OR"_s, u"THAT"_s, u"THE"_s, u"THIS"_s, u"TO"_s, u"WAS"_s, u"WHAT"_s,
        u"WHEN"_s, u"WHICH"_s, u"WHY"_s, u"WILL"_s};
    options.spaceCharacters = characterRange(1, 32) + QByteArray("*+,-./:;<=>\\`");
    options.includeCharacters = characterRange('0', '9') + characterRange('A', 'Z') + QByteArray("_")
        + characterRange('a', 'z') + characterRange(128, 254);
    return options;
}

void CreateInvoiceTable(const QString &folder)
{
    // The file is created when missing; the folder itself must already exist.
    sqlite::File file(invoiceTableFile(folder), sqlite::File::Mode::ReadWriteCreate);
    // Exclusive for its short duration; the check is inside, so two programs
    // starting at once create the table once.
    file.exec("BEGIN EXCLUSIVE");
    try {
        // The existence check runs inside the exclusive transaction, so a second program waits and
        // then finds the table rather than creating it again.
        if (!hasTable(file, "fatura")) {
            file.exec(CreateTableSql);
            file.exec(CreateIndexesSql);
            writeOptions(file, invoiceTableOptions());
        }
        // Committed even when nothing was created, which ends the exclusive lock.
        file.exec("COMMIT");
    } catch (const Error &) {
        // Any failure rolls back, so a table never stays without its indexes or options.
        file.tryExec(u"ROLLBACK"_s);
        throw;
    }
}

std::optional<InvoiceTableOptions> readInvoiceTableOptions(const QString &folder)
{
    const QString path = invoiceTableFile(folder);
    // A missing file or a file without FaturaOptions yields no options rather than an error.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    sqlite::File file(path, sqlite::File::Mode::ReadOnly);
    if (!hasTable(file, OptionsTable))
        return std::nullopt;
    sqlite::Statement query(file, u"SELECT Name, Value FROM FaturaOptions"_s);
    InvoiceTableOptions options;
    // Splitting empty text would give one empty item; it is mapped to an empty list instead.
    const auto list = [](const QString &text) {
        return text.isEmpty() ? QStringList() : text.split(u',');
    };
    while (query.next()) {
        const QString name = query.textAt(0);
        // The blob pointer is taken before its byte count, as the engine requires; a zero-length
        // value gives an empty array.
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(query.handle(), 1));
        const QByteArray bytes(blob, sqlite3_column_bytes(query.handle(), 1));
        // Read as an integer for every row; only the names that hold numbers use it.
        const int number = int(query.int64At(1));
        if (name == "LanguageID"_L1)
            options.languageId = number;
        else if (name == "SortID"_L1)
            options.sortId = number;
        else if (name == "UserVersion"_L1)
            options.userVersion = query.textAt(1);
        else if (name == "Encrypted"_L1)
            options.encrypted = number != 0;
        else if (name == "Password"_L1)
            options.password = query.textAt(1);
        else if (name == "Description"_L1)
            options.description = query.textAt(1);
        else if (name == "MemoBlockSize"_L1)
            options.memoBlockSize = number;
        else if (name == "FullTextFields"_L1)
            options.fullTextFields = list(query.textAt(1));
        else if (name == "StopWords"_L1)
            options.stopWords = list(query.textAt(1));
        else if (name == "SpaceCharacters"_L1)
            options.spaceCharacters = bytes;
        else if (name == "IncludeCharacters"_L1)
            options.includeCharacters = bytes;
    }
    // Unknown names are skipped, and options absent from the table keep their default-constructed
    // values.
    return options;
}

} // namespace medrova::store
