#pragma once
// The invoice list: a read-only table model over table Fatura, showing the
// records whose VornType is the selected wholesaler's code, in the order of
// Index1 (Company, InvoiceDate, InvoiceNo; ID for ties).
//
// Rows are read lazily in pages around the rows the view asks for
// (KeysetPager), through a read-only connection of the model's own, and kept
// in a least-recently-used cache (PageCache), so memory stays bounded and the
// first screen appears at once whatever the size of the table; the number of
// rows is counted in the background. Changes of this program (the table's
// change listener) and of other processes (PRAGMA data_version, polled once a
// second) show up without losing the current record or the selection
// (RowRemap).
//
// Everything held in memory was read at one data version, the one the rows
// are numbered by: a later read that finds the file changed keeps nothing,
// returns nothing and brings the refresh forward.
//
// The model reads on the caller's thread, the screen's, and never waits
// there for another process: a read that finds the table locked (the host's
// take-over tool writing) gives what is in memory, and the model tries again
// shortly, drawing the rows anew once the lock is gone.
#include "platform/RegionalSettings.h"
#include "store/InvoiceListPageCache.h"
#include "store/InvoiceListPager.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

class QItemSelectionModel;

namespace medrova::store {

class InvoiceTable;
class InvoiceRowCounter;

class InvoiceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColCompany, ColInvoiceDate, ColInvoiceNo, ColDrugCount, ColInvoiceTotal, ColumnCount };
    static constexpr int RecordIdRole = Qt::UserRole + 1; // qint64 ID of the row's record
    static constexpr int VornIdRole = Qt::UserRole + 2;   // qint32 VornID
    // bool: the host program has taken the invoice over (VornID 0 or above).
    // The grid draws taken-over invoices regular blue, the others bold navy.
    static constexpr int TakenOverRole = Qt::UserRole + 3;

    // Rows per page of the row cache (about one screen of the grid), and how
    // many pages it keeps.
    static constexpr int PageSize = 20;
    static constexpr int MaxPages = 48;
    // Pages and ID chunks a refresh after a change reads again (the most
    // recently used: around the screen, the selection); the older ones are
    // dropped.
    static constexpr int RefreshPages = 4;
    static constexpr int RefreshChunks = 4;
    // IDs per chunk of the ID cache (recordId() of rows off the screen), and
    // how many chunks it keeps.
    static constexpr int ChunkSize = 1024;
    static constexpr int MaxChunks = 32;
    // How long the reads of one pass of the event loop (a repaint, a
    // refresh) wait in all for another process's lock: a commit of the
    // take-over tool passes, a long write does not hold the window.
    static constexpr int LockWaitMs = 20;
    // How soon a read that found the table locked is tried again.
    static constexpr int LockRetryMs = 50;

    // Installs itself as the table's change listener (removed again on
    // destruction).
    InvoiceListModel(InvoiceTable &table, platform::RegionalSettings regional, QObject *parent = nullptr);
    ~InvoiceListModel() override;

    // The filter VornType = code; resets the model.
    void setWholesalerCode(int code);
    int wholesalerCode() const { return m_code; }
    // The table was opened, closed or changed: re-read. Empty while the table
    // is closed; otherwise rows that stay keep the current record and the
    // selection.
    void reload();

    // 0 for an invalid row, and for a row not in memory while the file has
    // changed (the refresh is on its way) or is locked by another process.
    qint64 recordId(int row) const;
    int rowOfRecord(qint64 id) const; // -1 when not shown (or, likewise, not known yet)
    // IDs of rows first..last in list order.
    QList<qint64> recordIds(int firstRow, int lastRow) const;
    // IDs of these rows in the given order, or nothing when some of them
    // cannot be read now (the table is locked by another process, or changed
    // and the refresh is on its way): ask again shortly.
    std::optional<QList<qint64>> readRecordIds(const QList<int> &rows) const;

    // The grid's selection model. Optional: with it, whenever the list has
    // rows and no current row (after a reset, an import into an empty list,
    // a refresh), the first row becomes current; and when a refresh finds
    // the current record gone, the record after it becomes current.
    void setSelectionModel(QItemSelectionModel *selection);

    // False while the number of rows is still being counted in the
    // background; rowCount() then covers the rows read so far.
    bool hasExactRowCount() const { return m_exactCount; }
    // True from a read that found the table locked until a read succeeds.
    bool waitsForLock() const { return m_lockedOut; }
    // Rows and IDs currently held in memory (for the benchmark and tests).
    int cachedRows() const;
    int cachedIds() const;

    static int displayWidthChars(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // Internal: asks the counting thread for a count.
    void countRequested(quint64 generation, const QString &path, int code);

private:
    using Kind = KeysetPager::Kind;
    using Shape = KeysetPager::Shape;
    using Row = ListRow;
    using Key = ListKey;
    struct IdChunk
    {
        QList<qint64> ids;
        Key first, last; // only the ends keep their keys: they anchor later reads
    };

    void resetRows();
    void refresh();
    // Renumbers the rows; `counted` rows at data version `countedVersion`
    // are taken as they are when the file is still at that version.
    void restructure(qint64 countedVersion, int counted);
    void clearCaches();
    void dropOlderPages() const;
    void scheduleRefresh();
    void pollForChanges();
    void onCounted(quint64 generation, qint64 rows);
    void makeFirstRowCurrent();

    // Runs `read`; true when it ran. When the table is locked it returns
    // false at once (without trying while an earlier read waits for the
    // retry) and the retry is scheduled; other errors go to the caller.
    template<typename Read>
    bool readUnlessLocked(Read read) const;
    void lockedOut() const;
    void retryAfterLock();

    bool tableReopened() const;
    bool upToDate() const;
    bool knownRowsStay() const;
    void openConnection();
    void closeConnection();
    QList<Row> fetchRows(Kind kind, int start, int count) const;
    const Row *cachedRow(int row) const;
    const Row *loadRow(int row) const;
    std::optional<qint64> knownId(int row) const;
    std::optional<qint64> readId(int row) const;
    const IdChunk *storeChunk(int number, const QList<Row> &rows) const;
    static void noteMissed(QList<int> &numbers, int number, int limit);
    QHash<qint64, int> locateRecords(const QList<qint64> &ids) const;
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
    // A read found the table locked: reads give what is in memory until the
    // retry. What the retry must do besides: reset, or confirm a count.
    mutable bool m_lockedOut = false;
    mutable QElapsedTimer m_passClock; // since the first read of this pass of the event loop
    bool m_resetPending = false;
    std::optional<qint64> m_pendingCount;

    // The model's own read-only connection and its statements.
    std::unique_ptr<KeysetPager> m_pager;
    quint64 m_tableOpening = 0; // the table's openings() when ours was opened; 0: none

    mutable PageCache<QList<Row>> m_pages; // page number -> rows
    mutable PageCache<IdChunk> m_chunks;   // chunk number -> IDs
    mutable QHash<int, qint64> m_pinned;          // rows held by persistent indexes whose page was dropped
    // Pages and ID chunks asked for while the file had changed or was
    // locked (the latest few): the refresh reads them too.
    static constexpr int MaxMissedPages = 4;
    mutable QList<int> m_missedPages;
    mutable QList<int> m_missedChunks;

    QPointer<QItemSelectionModel> m_selection;
    QMetaObject::Connection m_currentWatch;
    QTimer m_poll;
    QTimer m_countDelay;
    mutable QTimer m_lockRetry;
    QThread m_countThread;
    InvoiceRowCounter *m_counter = nullptr;
};

} // namespace medrova::store
