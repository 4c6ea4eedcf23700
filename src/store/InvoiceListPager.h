#pragma once
// Keyset paging over table Fatura for the invoice list: the statements that
// read one wholesaler's rows in the order of Index1 (Company, InvoiceDate,
// InvoiceNo; ID for ties), counted or a page at a time, starting from the
// first row, the last, or a row whose sort key is known (so an OFFSET stays
// short however far down the page is).
//
// The pager owns a read-only connection of its own. Its reads wait for
// another process's lock only as long as the connection's wait allows; a
// table that stays locked ends the read with an EngineError whose
// isLocked() is true, and nothing is kept from it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

struct sqlite3_stmt;

namespace medrova::store::sqlite {
class File;
class Statement;
} // namespace medrova::store::sqlite

namespace medrova::store {

// One part of a sort key as the engine holds it (text kept as its bytes, so
// a key binds back exactly).
struct KeyPart
{
    int type = 5; // SQLITE_NULL
    QByteArray bytes;
    qint64 integer = 0;
    double real = 0;

    bool operator==(const KeyPart &other) const;
    QString text() const;
};

// Sort key of a row: Company, InvoiceDate, InvoiceNo, ID.
struct ListKey
{
    KeyPart company, invoiceDate, invoiceNo;
    qint64 id = 0;
    // A key with NULL parts cannot anchor a range (NULL compares as unknown).
    bool usable() const;
};

// A row of the list as it is shown (the memo of drug lines counted, not kept).
struct ListRow
{
    ListKey key;
    qint32 vornId = 0;
    int drugCount = 0;
    double invoiceTotal = 0;
    bool sameDisplay(const ListRow &other) const;
};

// A row whose place and key are known: a read may start next to it.
struct ListAnchor
{
    int row = -1;
    ListKey key;
};

class KeysetPager
{
public:
    enum class Kind { Full, Ids }; // every shown column, or the sort key only
    enum class Shape { FromStart, FromEnd, After, AtOrAfter, Before, Count };

    // How a range of rows is reached: a statement shape, the anchor it
    // starts from (After and Before) and the rows it skips.
    struct Way
    {
        Shape shape = Shape::FromStart;
        int offset = 0;
        std::optional<ListAnchor> anchor;
    };

    // Opens `tableFile` read-only. Reads wait up to `lockWaitMs` for a lock
    // of another connection. Throws medrova::Error.
    KeysetPager(const QString &tableFile, int lockWaitMs);
    ~KeysetPager();
    KeysetPager(const KeysetPager &) = delete;
    KeysetPager &operator=(const KeysetPager &) = delete;

    // The wholesaler whose rows are read (VornType = code).
    void setCode(int code) { m_code = code; }
    sqlite::File &file() const { return *m_file; }
    const QString &path() const;

    // Reads that must see one state of the file share one read transaction;
    // inside an open one it only joins. Another process's commit waits for
    // its end, so it must span reads only.
    class ReadTransaction
    {
    public:
        explicit ReadTransaction(const KeysetPager &pager);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction &) = delete;
        ReadTransaction &operator=(const ReadTransaction &) = delete;

    private:
        sqlite::File &m_file;
        bool m_began;
    };

    // PRAGMA data_version: changes whenever another connection commits.
    qint64 dataVersion() const;
    // The code's rows; with `before`, those that sort before that key.
    int countRows(const std::optional<ListKey> &before = std::nullopt) const;
    // Up to `limit` rows of one statement shape, in list order.
    QList<ListRow> run(Kind kind, Shape shape, const ListKey *anchor, int limit, int offset) const;
    // Rows start .. start + count - 1 the cheapest way (see plan()); `rowCount`
    // is the number of rows, `exactCount` whether it is final (otherwise the
    // end cannot serve as a starting point).
    QList<ListRow> read(Kind kind, int start, int count, int rowCount, bool exactCount,
                        const QList<ListAnchor> &anchors) const;
    // Rows of these records in the list; records not in it are left out.
    QHash<qint64, int> locate(const QList<qint64> &ids) const;

    // The way to rows start .. end - 1 with the shortest OFFSET: from the
    // start, from the end (only when `exactCount`), after an anchor above the
    // range or before one below it. Anchors with NULL key parts are skipped.
    // A backward way is only a candidate: read() takes it only when no row
    // with an empty key part sorts before its anchor.
    struct Plan
    {
        Way forward;
        std::optional<Way> backward;
    };
    static Plan plan(int start, int end, int rowCount, bool exactCount, const QList<ListAnchor> &anchors);

    // The SQL of every statement shape and of the counts (for plan checks).
    static QString pagingSql(Kind kind, Shape shape);
    static QString countSql();
    static QString countBeforeSql();
    static QString nullKeysBeforeSql();
    static QStringList readingStatements();

private:
    sqlite::Statement &statement(std::unique_ptr<sqlite::Statement> &slot, const QString &sql) const;
    int nullKeyRowsBefore(const ListKey &anchor) const;

    std::unique_ptr<sqlite::File> m_file;
    int m_code = 0;
    // Prepared once, on first use; the statements go before the connection.
    mutable std::array<std::unique_ptr<sqlite::Statement>, 2 * int(Shape::Count)> m_paging;
    mutable std::unique_ptr<sqlite::Statement> m_count, m_countBefore, m_nullKeys, m_version;
};

} // namespace medrova::store
