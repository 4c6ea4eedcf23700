#pragma once
// The invoice list: a read-only table model over table Fatura, showing the
// records whose VornType is the selected wholesaler's code, in the order of
// Index1 (Company, InvoiceDate, InvoiceNo; ID for ties).
//
// Rows are read lazily in pages around the rows the view asks for, through a
// read-only connection of the model's own, so memory stays bounded and the
// first screen appears at once whatever the size of the table; the number of
// rows is counted in the background. Changes of this program (the table's
// change listener) and of other processes (PRAGMA data_version, polled once a
// second) show up without losing the current record or the selection.
//
// Everything held in memory was read at one data version, the one the rows
// are numbered by: a later read that finds the file changed keeps nothing,
// returns nothing and brings the refresh forward.
#include "platform/RegionalSettings.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <array>
#include <map>
#include <memory>
#include <optional>

class QItemSelectionModel;
struct sqlite3_stmt;

namespace medrova::store {

class InvoiceTable;
class InvoiceRowCounter;
namespace sqlite {
class File;
class Statement;
} // namespace sqlite

class InvoiceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColCompany, ColInvoiceDate, ColInvoiceNo, ColDrugCount, ColInvoiceTotal, ColumnCount };
    static constexpr int RecordIdRole = Qt::UserRole + 1; // qint64 ID of the row's record
    static constexpr int VornIdRole = Qt::UserRole + 2;   // qint32 VornID

    // Rows per page of the row cache (about one screen of the grid), and how
    // many pages it keeps.
    static constexpr int PageSize = 20;
    static constexpr int MaxPages = 48;
    // IDs per chunk of the ID cache (recordId() of rows off the screen), and
    // how many chunks it keeps.
    static constexpr int ChunkSize = 1024;
    static constexpr int MaxChunks = 32;

    // Installs itself as the table's change listener (removed again on
    // destruction).
    InvoiceListModel(InvoiceTable &table, platform::RegionalSettings regional, QObject *parent = nullptr);
    ~InvoiceListModel() override;

    // The filter VornType = code; resets the model (the view's first row is
    // the one to make current).
    void setWholesalerCode(int code);
    int wholesalerCode() const { return m_code; }
    // The table was opened, closed or changed: re-read. Empty while the table
    // is closed; otherwise rows that stay keep the current record and the
    // selection.
    void reload();

    // 0 for an invalid row, and for a row not in memory while the file has
    // changed and the refresh is still on its way.
    qint64 recordId(int row) const;
    int rowOfRecord(qint64 id) const; // -1 when not shown (or, likewise, not known yet)
    // IDs of rows first..last in list order.
    QList<qint64> recordIds(int firstRow, int lastRow) const;

    // The grid's selection model. Optional: with it, when a refresh finds the
    // current record gone, the record after it becomes current instead of none.
    void setSelectionModel(QItemSelectionModel *selection);

    // False while the number of rows is still being counted in the
    // background; rowCount() then covers the rows read so far.
    bool hasExactRowCount() const { return m_exactCount; }
    // Rows and IDs currently held in memory (for the benchmark and tests).
    int cachedRows() const;
    int cachedIds() const;

    static int displayWidthChars(int column);
    // Every statement the model reads the table with (for plan checks).
    static QStringList readingStatements();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The background count has arrived and rowCount() is exact again.
    void rowCountSettled();
    // Internal: asks the counting thread for a count.
    void countRequested(quint64 generation, const QString &path, int code);

private:
    // One part of a sort key as the engine holds it (text kept as its bytes,
    // so a key binds back exactly).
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
    struct Key
    {
        KeyPart company, invoiceDate, invoiceNo;
        qint64 id = 0;
        // A key with NULL parts cannot anchor a range (NULL compares as unknown).
        bool usable() const;
    };
    struct Row
    {
        Key key;
        qint32 vornId = 0;
        int drugCount = 0;
        double invoiceTotal = 0;
        bool sameDisplay(const Row &other) const;
    };
    struct Page
    {
        QList<Row> rows;
        quint64 lastUse = 0;
    };
    struct IdChunk
    {
        QList<qint64> ids;
        Key first, last;
        quint64 lastUse = 0;
    };
    enum class Shape { FromStart, FromEnd, After, AtOrAfter, Before, Count };
    enum class Kind { Full, Ids };

    static KeyPart readPart(sqlite3_stmt *statement, int column);
    static Key readKey(sqlite3_stmt *statement, int firstColumn); // ID, Company, InvoiceDate, InvoiceNo
    static void bindPart(sqlite3_stmt *statement, int index, const KeyPart &part);
    static void bindKey(sqlite3_stmt *statement, int firstIndex, const Key &key); // four parameters
    static QString pagingSql(Kind kind, Shape shape);
    static QString countBeforeSql();
    static QString nullKeysBeforeSql();

    void resetRows();
    void refresh();
    void restructure();
    void clearCaches();
    void scheduleRefresh();
    void pollForChanges();
    void onCounted(quint64 generation, qint64 rows);

    bool tableReopened() const;
    bool upToDate() const;
    bool knownRowsStay() const;
    void openConnection();
    void closeConnection();
    sqlite::Statement &statement(std::unique_ptr<sqlite::Statement> &slot, const QString &sql) const;
    qint64 readDataVersion() const;
    int countRows(const std::optional<Key> &before = std::nullopt) const;
    int nullKeyRowsBefore(const Key &anchor) const;
    QList<Row> runPaged(Kind kind, Shape shape, const Key *anchor, int limit, int offset) const;
    QList<Row> fetchRows(Kind kind, int start, int count) const;
    const Row *cachedRow(int row) const;
    const Row *loadRow(int row) const;
    std::optional<qint64> knownId(int row) const;
    QHash<qint64, int> locateRecords(const QList<qint64> &ids) const;
    void evictPages() const;
    void evictChunks() const;
    void pinReferencedRows(int first, int last) const;

    InvoiceTable &m_table;
    platform::RegionalSettings m_regional;
    int m_code = 0;
    bool m_loaded = false; // rows were read from an open table
    int m_rowCount = 0;
    bool m_exactCount = true;
    quint64 m_generation = 0; // bumps on every reset; stale counts are dropped
    qint64 m_dataVersion = -1; // the version the rows in memory were read at
    bool m_refreshPending = false;
    mutable bool m_missedReads = false; // rows were left unread for a refresh: repaint after it

    // The model's own read-only connection and its statements.
    std::unique_ptr<sqlite::File> m_file;
    const void *m_tableHandle = nullptr; // the table's connection when ours was opened
    mutable std::array<std::unique_ptr<sqlite::Statement>, 2 * int(Shape::Count)> m_paging;
    mutable std::unique_ptr<sqlite::Statement> m_count, m_countBefore, m_nullKeys, m_version;

    mutable std::map<int, Page> m_pages;     // page number -> rows
    mutable std::map<int, IdChunk> m_chunks; // chunk number -> IDs
    mutable QHash<int, qint64> m_pinned;     // rows held by persistent indexes whose page was dropped
    mutable quint64 m_clock = 0;

    QPointer<QItemSelectionModel> m_selection;
    QTimer m_poll;
    QTimer m_countDelay;
    QThread m_countThread;
    InvoiceRowCounter *m_counter = nullptr;
};

// Counts a wholesaler's records on a connection of its own, in a thread of
// its own, so a large list shows its first screen before the count is done.
class InvoiceRowCounter : public QObject
{
    Q_OBJECT
public:
    static QString countSql();
public Q_SLOTS:
    void count(quint64 generation, const QString &path, int code);
Q_SIGNALS:
    void counted(quint64 generation, qint64 rows);
};

} // namespace medrova::store
