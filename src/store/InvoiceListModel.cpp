#include "InvoiceListModel.h"

#include "InvoiceListCounter.h"
#include "InvoiceListRemap.h"
#include "InvoiceTable.h"
#include "SqliteFile.h"
#include "documents/TextHelpers.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using documents::formatAmountPlain;
using platform::RegionalSettings;

namespace {

using ReadTransaction = KeysetPager::ReadTransaction;

constexpr int PollIntervalMs = 1000;

// From a page of rows that starts at row `first`: its nearest rows above and
// below the range start .. end - 1, as anchors for reading the range.
void addPageAnchors(QList<ListAnchor> &anchors, int first, const QList<ListRow> &page, int start,
                    int end)
{
    const int last = first + int(page.size()) - 1;
    if (last < first)
        return;
    if (first < start) {
        const int below = std::min(start - 1, last);
        anchors.append({below, page[below - first].key});
    }
    if (last >= end) {
        const int above = std::max(end, first);
        anchors.append({above, page[above - first].key});
    }
}

} // namespace

// ---------------------------------------------------------------- model

InvoiceListModel::InvoiceListModel(InvoiceTable &table, RegionalSettings regional, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_regional(std::move(regional))
    , m_pages(MaxPages,
              [this](int number, const QList<Row> &rows) {
                  const int first = number * PageSize;
                  pinReferencedRows(first, first + int(rows.size()) - 1);
              })
    , m_chunks(MaxChunks, [this](int number, const IdChunk &chunk) {
        const int first = number * ChunkSize;
        pinReferencedRows(first, first + int(chunk.ids.size()) - 1);
    })
{
    m_table.setChangeListener([this] { scheduleRefresh(); });

    m_counter = new InvoiceRowCounter;
    m_counter->moveToThread(&m_countThread);
    connect(&m_countThread, &QThread::finished, m_counter, &QObject::deleteLater);
    connect(this, &InvoiceListModel::countRequested, m_counter, &InvoiceRowCounter::count);
    connect(m_counter, &InvoiceRowCounter::counted, this, &InvoiceListModel::onCounted);
    m_countThread.setObjectName(u"InvoiceRowCounter"_s);
    m_countThread.start();

    m_countDelay.setSingleShot(true);
    m_countDelay.setInterval(0);
    connect(&m_countDelay, &QTimer::timeout, this, [this] {
        if (m_loaded && !m_exactCount && m_pager)
            Q_EMIT countRequested(m_generation, m_pager->path(), m_code);
    });

    m_lockRetry.setSingleShot(true);
    m_lockRetry.setInterval(LockRetryMs);
    connect(&m_lockRetry, &QTimer::timeout, this, &InvoiceListModel::retryAfterLock);

    // Another process (the host's take-over tool) writes the table too.
    m_poll.setInterval(PollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &InvoiceListModel::pollForChanges);
    m_poll.start();
}

InvoiceListModel::~InvoiceListModel()
{
    m_table.setChangeListener({});
    m_poll.stop();
    m_countDelay.stop();
    m_lockRetry.stop();
    m_countThread.requestInterruption();
    m_countThread.quit();
    m_countThread.wait();
    clearCaches();
    closeConnection();
}

void InvoiceListModel::setWholesalerCode(int code)
{
    m_code = code;
    m_refreshPending = false;
    resetRows();
}

void InvoiceListModel::reload()
{
    m_refreshPending = false;
    if (!m_table.isOpen()) {
        if (m_loaded || m_rowCount > 0 || m_resetPending)
            resetRows();
        return;
    }
    if (!m_loaded || tableReopened()) {
        resetRows();
        return;
    }
    refresh();
}

void InvoiceListModel::setSelectionModel(QItemSelectionModel *selection)
{
    if (m_currentWatch)
        disconnect(m_currentWatch);
    m_selection = selection;
    if (!selection)
        return;
    // Whoever leaves the list without a current row: the first row takes it,
    // once the change is through.
    m_currentWatch = connect(
        selection, &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (!current.isValid())
                makeFirstRowCurrent();
        },
        Qt::QueuedConnection);
    makeFirstRowCurrent();
}

void InvoiceListModel::makeFirstRowCurrent()
{
    QItemSelectionModel *selection = m_selection && m_selection->model() == this ? m_selection.data() : nullptr;
    if (selection && m_rowCount > 0 && !selection->currentIndex().isValid())
        selection->setCurrentIndex(index(0, 0), QItemSelectionModel::NoUpdate);
}

int InvoiceListModel::displayWidthChars(int column)
{
    static constexpr int widths[ColumnCount] = {32, 15, 15, 10, 15};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

int InvoiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int InvoiceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InvoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= ColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == ColDrugCount || index.column() == ColInvoiceTotal;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole && role != RecordIdRole && role != VornIdRole && role != TakenOverRole)
        return {};
    const Row *row = nullptr;
    try {
        row = loadRow(index.row());
    } catch (const std::exception &error) {
        // Painting cannot report; the next refresh reads the rows again.
        qWarning("Invoice list: %s", error.what());
    }
    if (!row)
        return {};
    if (role == RecordIdRole)
        return row->key.id;
    if (role == VornIdRole)
        return row->vornId;
    if (role == TakenOverRole)
        return row->vornId >= 0; // below 0: not yet taken over
    switch (index.column()) {
    case ColCompany: return row->key.company.text();
    case ColInvoiceDate: return row->key.invoiceDate.text();
    case ColInvoiceNo: return row->key.invoiceNo.text();
    case ColDrugCount: return row->drugCount;
    case ColInvoiceTotal: return formatAmountPlain(row->invoiceTotal, m_regional);
    }
    return {};
}

QVariant InvoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColCompany: return u"Firma"_s;
    case ColInvoiceDate: return u"Fatura Tarihi"_s;
    case ColInvoiceNo: return u"Fatura No"_s;
    case ColDrugCount: return u"Kalem Sayısı"_s;
    case ColInvoiceTotal: return u"Genel Toplam"_s;
    }
    return {};
}

qint64 InvoiceListModel::recordId(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return 0;
    return readId(row).value_or(0);
}

QList<qint64> InvoiceListModel::recordIds(int firstRow, int lastRow) const
{
    QList<qint64> ids;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, m_rowCount - 1);
    for (int row = firstRow; row <= lastRow; ++row)
        ids << recordId(row);
    return ids;
}

std::optional<QList<qint64>> InvoiceListModel::readRecordIds(const QList<int> &rows) const
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    bool complete = true;
    for (const int row : rows) {
        if (row < 0 || row >= m_rowCount) {
            ids << 0;
            continue;
        }
        // After the first row that cannot be read, only what is in memory:
        // the chunks still missing are noted for the refresh.
        std::optional<qint64> id = knownId(row);
        if (!id && complete)
            id = readId(row);
        if (id) {
            ids << *id;
        } else {
            complete = false;
            noteMissed(m_missedChunks, row / ChunkSize, MaxChunks);
        }
    }
    if (!complete)
        return std::nullopt;
    return ids;
}

std::optional<qint64> InvoiceListModel::readId(int row) const
{
    if (const std::optional<qint64> id = knownId(row))
        return id;
    const int chunk = row / ChunkSize;
    const int start = chunk * ChunkSize;
    const QList<Row> rows = fetchRows(Kind::Ids, start, ChunkSize);
    if (rows.isEmpty()) {
        noteMissed(m_missedChunks, chunk, MaxChunks);
        return std::nullopt;
    }
    const IdChunk *stored = storeChunk(chunk, rows);
    const int offset = row - start;
    if (stored && offset < stored->ids.size())
        return stored->ids[offset];
    return std::nullopt;
}

const InvoiceListModel::IdChunk *InvoiceListModel::storeChunk(int number, const QList<Row> &rows) const
{
    if (rows.isEmpty())
        return nullptr;
    IdChunk loaded;
    loaded.ids.reserve(rows.size());
    for (const Row &r : rows)
        loaded.ids << r.key.id;
    loaded.first = rows.front().key;
    loaded.last = rows.back().key;
    return &m_chunks.put(number, std::move(loaded));
}

void InvoiceListModel::noteMissed(QList<int> &numbers, int number, int limit)
{
    numbers.removeOne(number);
    numbers.append(number);
    if (numbers.size() > limit)
        numbers.removeFirst();
}

int InvoiceListModel::rowOfRecord(qint64 id) const
{
    if (id == 0 || !m_loaded)
        return -1;
    for (const auto &[number, rows] : m_pages) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].key.id == id)
                return number * PageSize + i;
    }
    for (auto it = m_pinned.cbegin(); it != m_pinned.cend(); ++it)
        if (it.value() == id)
            return it.key();
    for (const auto &[number, chunk] : m_chunks) {
        const qsizetype i = chunk.ids.indexOf(id);
        if (i >= 0)
            return number * ChunkSize + int(i);
    }
    if (!m_pager)
        return -1;
    int row = -1;
    readUnlessLocked([&] {
        const ReadTransaction transaction(*m_pager);
        if (upToDate())
            row = locateRecords({id}).value(id, -1);
    });
    return row < m_rowCount ? row : -1;
}

int InvoiceListModel::cachedRows() const
{
    int rows = 0;
    for (const auto &[number, page] : m_pages)
        rows += int(page.size());
    return rows;
}

int InvoiceListModel::cachedIds() const
{
    int ids = int(m_pinned.size());
    for (const auto &[number, chunk] : m_chunks)
        ids += int(chunk.ids.size());
    return ids;
}

// ---------------------------------------------------------------- locks

template<typename Read>
bool InvoiceListModel::readUnlessLocked(Read read) const
{
    if (m_lockedOut) {
        // Tried again by the retry, for every read left out meanwhile.
        m_missedReads = true;
        return false;
    }
    if (m_pager) {
        // All reads of one pass of the event loop (a repaint, a refresh)
        // wait LockWaitMs for locks in all, not each.
        if (!m_passClock.isValid()) {
            m_passClock.start();
            QTimer::singleShot(0, this, [this] { m_passClock.invalidate(); });
        }
        sqlite::setBusyTimeout(m_pager->file().handle(), int(std::max<qint64>(LockWaitMs - m_passClock.elapsed(), 0)));
    }
    try {
        read();
        return true;
    } catch (const sqlite::EngineError &error) {
        if (!error.isLocked())
            throw;
        lockedOut();
        return false;
    }
}

void InvoiceListModel::lockedOut() const
{
    m_lockedOut = true;
    m_missedReads = true;
    if (!m_lockRetry.isActive())
        m_lockRetry.start();
}

void InvoiceListModel::retryAfterLock()
{
    m_lockedOut = false;
    try {
        if (m_resetPending) {
            resetRows();
            return;
        }
        if (!m_loaded || !m_pager)
            return;
        if (const auto pending = std::exchange(m_pendingCount, std::nullopt))
            onCounted(m_generation, *pending);
        if (!m_lockedOut)
            pollForChanges(); // and what was left unread is drawn again
    } catch (const std::exception &error) {
        qWarning("Invoice list: %s", error.what());
    }
}

// ---------------------------------------------------------------- reading

bool InvoiceListModel::tableReopened() const
{
    return m_table.openings() != m_tableOpening;
}

bool InvoiceListModel::upToDate() const
{
    // Read inside the caller's transaction, so its reads are of this version.
    if (m_pager->dataVersion() == m_dataVersion)
        return true;
    // Rows read now would not fit the numbering of those in memory (another
    // process committed since the last refresh); the refresh renumbers all.
    m_missedReads = true;
    const_cast<InvoiceListModel *>(this)->scheduleRefresh();
    return false;
}

void InvoiceListModel::openConnection()
{
    closeConnection();
    m_pager = std::make_unique<KeysetPager>(invoiceTableFile(m_table.folder()), LockWaitMs);
    m_tableOpening = m_table.openings();
}

void InvoiceListModel::closeConnection()
{
    m_pager.reset();
    m_tableOpening = 0;
}

QList<InvoiceListModel::Row> InvoiceListModel::fetchRows(Kind kind, int start, int count) const
{
    count = std::min(count, m_rowCount - start);
    if (count <= 0 || start < 0 || !m_pager)
        return {};
    if (m_refreshPending) {
        // The file changed since the rows in memory were read: nothing fits
        // their numbering until the refresh, which comes next.
        m_missedReads = true;
        return {};
    }
    const int end = start + count; // exclusive

    // Rows whose key is known, next to the range: keyset paging from there
    // keeps OFFSET short. From each page the nearest row above and below the
    // range; from each chunk of IDs its two ends.
    QList<ListAnchor> anchors;
    for (const auto &[number, page] : m_pages)
        addPageAnchors(anchors, number * PageSize, page, start, end);
    for (const auto &[number, chunk] : m_chunks) {
        if (chunk.ids.isEmpty())
            continue;
        const int first = number * ChunkSize;
        anchors.append({first, chunk.first});
        anchors.append({first + int(chunk.ids.size()) - 1, chunk.last});
    }

    QList<Row> rows;
    readUnlessLocked([&] {
        const ReadTransaction transaction(*m_pager);
        if (upToDate())
            rows = m_pager->read(kind, start, count, m_rowCount, m_exactCount, anchors);
    });
    return rows;
}

const InvoiceListModel::Row *InvoiceListModel::cachedRow(int row) const
{
    const QList<Row> *page = m_pages.use(row / PageSize);
    if (!page)
        return nullptr;
    const int offset = row % PageSize;
    return offset < page->size() ? &(*page)[offset] : nullptr;
}

const InvoiceListModel::Row *InvoiceListModel::loadRow(int row) const
{
    if (const Row *cached = cachedRow(row))
        return cached;
    if (!m_loaded)
        return nullptr;
    const int number = row / PageSize;
    QList<Row> rows = fetchRows(Kind::Full, number * PageSize, PageSize);
    if (rows.isEmpty()) {
        // Left for the refresh, which reads it with the rows it checks.
        noteMissed(m_missedPages, number, MaxMissedPages);
        return nullptr;
    }
    m_pages.put(number, std::move(rows));
    return cachedRow(row);
}

std::optional<qint64> InvoiceListModel::knownId(int row) const
{
    if (const Row *cached = cachedRow(row))
        return cached->key.id;
    if (const auto pinned = m_pinned.constFind(row); pinned != m_pinned.cend())
        return *pinned;
    if (const IdChunk *chunk = m_chunks.use(row / ChunkSize); chunk && row % ChunkSize < chunk->ids.size())
        return chunk->ids[row % ChunkSize];
    return std::nullopt;
}

void InvoiceListModel::pinReferencedRows(int first, int last) const
{
    // Rows that persistent indexes (the selection, the current row) refer to
    // keep their IDs, so a later refresh can find those records again.
    QSet<int> referenced;
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex &index : persistent) {
        const int row = index.row();
        referenced.insert(row);
        if (row >= first && row <= last && !m_pinned.contains(row)) {
            if (const std::optional<qint64> id = knownId(row))
                m_pinned.insert(row, *id);
        }
    }
    for (auto it = m_pinned.begin(); it != m_pinned.end();) {
        if (referenced.contains(it.key()))
            ++it;
        else
            it = m_pinned.erase(it);
    }
}

void InvoiceListModel::dropOlderPages() const
{
    int kept = 0;
    for (const int number : m_pages.recencyOrder()) {
        if (++kept <= RefreshPages)
            continue;
        if (const QList<Row> *page = m_pages.find(number)) {
            const int first = number * PageSize;
            pinReferencedRows(first, first + int(page->size()) - 1);
        }
        m_pages.remove(number);
    }
}

void InvoiceListModel::clearCaches()
{
    m_missedPages.clear();
    m_missedChunks.clear();
    m_pages.clear();
    m_chunks.clear();
    m_pinned.clear();
}

QHash<qint64, int> InvoiceListModel::locateRecords(const QList<qint64> &ids) const
{
    return m_pager ? m_pager->locate(ids) : QHash<qint64, int>();
}

// ---------------------------------------------------------------- refreshing

void InvoiceListModel::resetRows()
{
    m_resetPending = false;
    m_pendingCount.reset();
    beginResetModel();
    clearCaches();
    ++m_generation;
    m_rowCount = 0;
    m_exactCount = true;
    m_loaded = false;
    try {
        if (!m_table.isOpen()) {
            // Let go of the file with the table ("Dosya Onar" replaces it).
            closeConnection();
        } else {
            if (!m_pager || tableReopened())
                openConnection();
            m_pager->setCode(m_code);
            qint64 version = -1;
            QList<Row> first;
            const bool read = readUnlessLocked([&] {
                const ReadTransaction transaction(*m_pager);
                version = m_pager->dataVersion();
                // The first page at once; the total follows from the
                // counting thread when the page is full.
                first = m_pager->run(Kind::Full, Shape::FromStart, nullptr, PageSize, 0);
            });
            if (!read) {
                // Locked by another process: empty until the retry reads it.
                m_resetPending = true;
            } else {
                m_loaded = true;
                m_missedReads = false;
                m_dataVersion = version;
                m_rowCount = int(first.size());
                m_exactCount = first.size() < PageSize;
                if (!first.isEmpty())
                    m_pages.put(0, std::move(first));
                if (!m_exactCount) // asked once the first screen is on its way, not alongside it
                    m_countDelay.start();
            }
        }
    } catch (...) {
        clearCaches();
        m_rowCount = 0;
        m_exactCount = true;
        m_loaded = false;
        endResetModel();
        throw;
    }
    endResetModel();
    makeFirstRowCurrent();
}

void InvoiceListModel::onCounted(quint64 generation, qint64 rows)
{
    if (generation != m_generation || !m_loaded || !m_pager || m_exactCount)
        return;
    bool sameVersion = false;
    try {
        const bool read = readUnlessLocked([&] {
            const ReadTransaction transaction(*m_pager);
            // Unchanged since the first page was read: the count (taken in
            // between) is of the same rows.
            sameVersion = m_pager->dataVersion() == m_dataVersion;
            if (sameVersion && rows < 0) // the thread could not read the file: count here
                rows = m_pager->countRows();
        });
        if (!read) {
            m_pendingCount = rows; // confirmed by the retry
            return;
        }
        if (!sameVersion) {
            // Changed meanwhile: count and rows are read again together.
            refresh();
            return;
        }
    } catch (const std::exception &error) {
        qWarning("Invoice list: %s", error.what());
        return;
    }
    const int count = int(std::min<qint64>(rows, std::numeric_limits<int>::max()));
    if (count > m_rowCount) {
        beginInsertRows({}, m_rowCount, count - 1);
        m_rowCount = count;
        m_exactCount = true;
        endInsertRows();
    } else if (count < m_rowCount) {
        beginRemoveRows({}, count, m_rowCount - 1);
        m_rowCount = count;
        m_exactCount = true;
        clearCaches();
        endRemoveRows();
    }
    m_exactCount = true;
    makeFirstRowCurrent();
}

void InvoiceListModel::scheduleRefresh()
{
    // Coalesced: an import stores many records, the list reads once after.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!std::exchange(m_refreshPending, false))
            return;
        try {
            reload();
        } catch (const std::exception &error) {
            qWarning("Invoice list: %s", error.what());
        }
    });
}

void InvoiceListModel::pollForChanges()
{
    try {
        if (!m_table.isOpen()) {
            if (m_loaded || m_resetPending)
                resetRows();
            return;
        }
        if (!m_loaded)
            return; // a reset the lock held up comes with the retry
        if (tableReopened()) {
            resetRows();
            return;
        }
        // Reads the data version first; a changed file is read again.
        refresh();
    } catch (const std::exception &error) {
        qWarning("Invoice list: %s", error.what());
    }
}

void InvoiceListModel::refresh()
{
    if (!m_pager)
        return;
    qint64 version = -1;
    int counted = -1; // rows at `version`, when they had to be counted
    bool unchanged = false;
    bool sameRows = false;
    std::map<int, QList<Row>> fresh, missedPages, freshChunks;
    const bool read = readUnlessLocked([&] {
        const ReadTransaction transaction(*m_pager);
        version = m_pager->dataVersion();
        const bool changed = version != m_dataVersion;
        if (!changed && m_exactCount && m_missedPages.isEmpty() && m_missedChunks.isEmpty()) {
            unchanged = true; // nothing to read
            return;
        }
        // The same version and a final count: nothing can have come or gone.
        if (changed || !m_exactCount)
            counted = m_pager->countRows();
        sameRows = counted < 0 || counted == m_rowCount;
        if (changed) {
            // The pages around the screen are read again from their own
            // first rows; same records at the same places: updated in place,
            // otherwise rows came or went. Older pages are read again when
            // the screen comes back to them.
            dropOlderPages();
            for (const auto &[number, page] : m_pages) {
                if (!sameRows)
                    break;
                if (page.isEmpty())
                    continue;
                const Key &first = page.front().key;
                QList<Row> rows = number == 0 || !first.usable()
                    ? m_pager->run(Kind::Full, Shape::FromStart, nullptr, int(page.size()), number * PageSize)
                    : m_pager->run(Kind::Full, Shape::AtOrAfter, &first, int(page.size()), 0);
                if (rows.size() != page.size())
                    sameRows = false;
                for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
                    sameRows = rows[i].key.id == page[i].key.id;
                fresh[number] = std::move(rows);
            }
            sameRows = sameRows && knownRowsStay();
        }
        if (!sameRows)
            return;
        // What was asked for meanwhile and left unread (the screen's pages,
        // the IDs of the selection for the totals), and the IDs used last,
        // are read at this same version: a host that commits all the time
        // would change the file again before they are asked for anew.
        auto anchorsFor = [&](int start, int end) {
            QList<ListAnchor> anchors;
            if (changed) {
                for (const auto &[known, rows] : fresh)
                    addPageAnchors(anchors, known * PageSize, rows, start, end);
            } else {
                for (const auto &[known, rows] : m_pages)
                    addPageAnchors(anchors, known * PageSize, rows, start, end);
            }
            return anchors;
        };
        for (const int number : std::as_const(m_missedPages)) {
            if (!m_pages.contains(number))
                missedPages[number] = m_pager->read(Kind::Full, number * PageSize, PageSize, m_rowCount, true,
                                                    anchorsFor(number * PageSize, (number + 1) * PageSize));
        }
        QList<int> chunks = m_missedChunks;
        if (changed) {
            int recent = 0;
            for (const int number : m_chunks.recencyOrder()) {
                if (++recent > RefreshChunks)
                    break;
                chunks << number;
            }
        }
        for (const int number : std::as_const(chunks)) {
            if ((changed || !m_chunks.contains(number)) && !freshChunks.count(number))
                freshChunks[number] = m_pager->read(Kind::Ids, number * ChunkSize, ChunkSize, m_rowCount, true,
                                                    anchorsFor(number * ChunkSize, (number + 1) * ChunkSize));
        }
    });
    if (!read)
        return; // the retry reads again
    if (unchanged) {
        if (std::exchange(m_missedReads, false) && m_rowCount > 0) {
            // Rows left empty while the table was locked: drawn again.
            Q_EMIT dataChanged(index(0, 0), index(m_rowCount - 1, ColumnCount - 1));
        }
        return;
    }
    ++m_generation; // a count still on its way is out of date
    m_missedPages.clear();
    m_missedChunks.clear();
    if (!sameRows) {
        restructure(version, counted);
        return;
    }
    // The rest of the ID cache cannot be checked cheaply: read again when
    // needed (rows persistent indexes refer to were pinned and checked).
    if (version != m_dataVersion)
        m_chunks.clear();
    for (const auto &[number, rows] : freshChunks)
        storeChunk(number, rows);
    m_dataVersion = version;
    m_exactCount = true;
    m_pendingCount.reset();
    QList<std::pair<int, int>> changed; // first and last row of each changed run
    for (auto &[number, rows] : fresh) {
        QList<Row> *page = m_pages.find(number);
        if (!page)
            continue;
        const int base = number * PageSize;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].sameDisplay((*page)[i]))
                continue;
            if (!changed.isEmpty() && changed.back().second == base + i - 1)
                changed.back().second = base + i;
            else
                changed.append({base + i, base + i});
        }
        *page = std::move(rows);
    }
    for (auto &[number, rows] : missedPages) {
        if (!rows.isEmpty())
            m_pages.put(number, std::move(rows));
    }
    if (std::exchange(m_missedReads, false) && m_rowCount > 0) {
        // Rows left empty while the refresh was on its way: all drawn again.
        Q_EMIT dataChanged(index(0, 0), index(m_rowCount - 1, ColumnCount - 1));
    } else {
        for (const auto &[first, last] : changed)
            Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    }
    makeFirstRowCurrent();
}

bool InvoiceListModel::knownRowsStay() const
{
    // Pages were compared from their own first rows, and the ID cache is
    // dropped: what must still hold is that those first rows, and the rows
    // persistent indexes refer to, have not moved (a row gone above and one
    // come below leave the count as it was).
    for (const auto &[number, chunk] : m_chunks)
        pinReferencedRows(number * ChunkSize, number * ChunkSize + int(chunk.ids.size()) - 1);
    QHash<qint64, int> expected;
    for (const auto &[number, page] : m_pages) {
        if (number > 0 && !page.isEmpty())
            expected.insert(page.front().key.id, number * PageSize);
    }
    for (auto it = m_pinned.cbegin(); it != m_pinned.cend(); ++it)
        expected.insert(it.value(), it.key());
    if (expected.isEmpty())
        return true;
    const QHash<qint64, int> rows = locateRecords(expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (rows.value(it.key(), -1) != it.value())
            return false;
    }
    return true;
}

void InvoiceListModel::restructure(qint64 countedVersion, int counted)
{
    // Persistent indexes (the selection, the current row) follow their
    // records by ID; rows whose ID is not in memory keep their distance to
    // the nearest known row.
    QItemSelectionModel *selection = m_selection && m_selection->model() == this ? m_selection.data() : nullptr;
    const QModelIndex oldCurrent = selection ? selection->currentIndex() : QModelIndex();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // IDs in memory were all read at m_dataVersion, so they tell where each
    // row's record was in the numbering being left.
    const QModelIndexList persistent = persistentIndexList();
    // (The current row is one of them: the selection model holds it as one.)
    std::map<int, qint64> oldIds; // old row -> ID, where known
    for (const QModelIndex &index : persistent) {
        if (const std::optional<qint64> id = knownId(index.row()))
            oldIds.emplace(index.row(), *id);
    }
    QList<qint64> ids;
    for (const auto &[row, id] : oldIds)
        ids << id;

    // The new count and places, of one version.
    qint64 version = -1;
    int newRowCount = 0;
    QHash<qint64, int> newRows;
    bool read = false;
    try {
        read = readUnlessLocked([&] {
            const ReadTransaction transaction(*m_pager);
            version = m_pager->dataVersion();
            // Counted at this same version by the refresh just before: not again.
            newRowCount = counted >= 0 && version == countedVersion ? counted : m_pager->countRows();
            newRows = locateRecords(ids);
        });
    } catch (...) {
        // Nothing moves; the next poll tries again (the version is unchanged).
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        throw;
    }
    if (!read) {
        // Nothing moves; the retry reads again.
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    m_dataVersion = version;
    m_missedReads = false;
    m_pendingCount.reset();

    clearCaches();
    m_rowCount = newRowCount;
    m_exactCount = true;

    const RowRemap remap(oldIds, newRows, newRowCount);
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex &index : persistent) {
        const int newRow = remap.map(index.row());
        to << (newRow >= 0 ? createIndex(newRow, index.column()) : QModelIndex());
        if (newRow >= 0) {
            if (const auto known = oldIds.find(index.row()); known != oldIds.end())
                m_pinned.insert(newRow, known->second);
        }
    }
    changePersistentIndexList(persistent, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    // The current record is gone: the record after it becomes current (the
    // last one when it was at the end).
    if (selection && oldCurrent.isValid() && !selection->currentIndex().isValid() && newRowCount > 0) {
        selection->setCurrentIndex(index(remap.successor(oldCurrent.row()), oldCurrent.column()),
                                   QItemSelectionModel::NoUpdate);
    }
    makeFirstRowCurrent();
}

} // namespace medrova::store
