#include "InvoiceListModel.h"

#include "InvoiceTable.h"
#include "SqliteFile.h"
#include "documents/MemoLines.h"
#include "documents/TextHelpers.h"
#include "platform/Error.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using platform::Error;
using platform::RegionalSettings;
using documents::countMemoLines;
using documents::formatAmountPlain;

namespace {

const QString FullColumns = u"ID, Company, InvoiceDate, InvoiceNo, VornID, InvoiceTotal, DrugList"_s;
const QString IdColumns = u"ID, Company, InvoiceDate, InvoiceNo"_s;
const QString Filter = u" FROM Fatura WHERE VornType = ?"_s;
const QString KeyTuple = u" AND (Company, InvoiceDate, InvoiceNo, ID) "_s;
const QString Ascending = u" ORDER BY Company, InvoiceDate, InvoiceNo, ID"_s;
const QString Descending = u" ORDER BY Company DESC, InvoiceDate DESC, InvoiceNo DESC, ID DESC"_s;

constexpr int PollIntervalMs = 1000;
// Reads wait this long for a writer's commit; the screen must not hang on it.
constexpr int BusyTimeoutMs = 2000;

// Reads that must see one state of the file (rows and the data version they
// are numbered by) share one read transaction; inside an open one it only
// joins. Another process's commit waits for its end, so it spans reads only,
// never a signal.
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite::File &file)
        : m_file(file)
        , m_began(sqlite3_get_autocommit(file.handle()) != 0)
    {
        if (m_began)
            m_file.exec("BEGIN");
    }
    ~ReadTransaction()
    {
        if (m_began && m_file.tryExec(u"COMMIT"_s) != SQLITE_OK)
            m_file.tryExec(u"ROLLBACK"_s);
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    sqlite::File &m_file;
    bool m_began;
};

// The engine connection behind the table's Qt connection: tells a table that
// was closed and opened again from the one our connection was opened beside.
const void *nativeHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

QString idList(const QList<qint64> &ids)
{
    QString list;
    list.reserve(ids.size() * 8);
    for (const qint64 id : ids) {
        if (!list.isEmpty())
            list += u',';
        list += QString::number(id);
    }
    return list;
}

} // namespace

// ---------------------------------------------------------------- counting thread

QString InvoiceRowCounter::countSql()
{
    return u"SELECT COUNT(*)"_s + Filter;
}

void InvoiceRowCounter::count(quint64 generation, const QString &path, int code)
{
    qint64 rows = -1;
    try {
        // Opened for each count: "Dosya Onar" may replace the file meanwhile.
        sqlite::File file(path, sqlite::File::Mode::ReadOnly, BusyTimeoutMs);
        sqlite::Statement query(file, countSql());
        query.bind(1, code);
        if (query.next())
            rows = query.int64At(0);
    } catch (const Error &) {
        rows = -1; // the model counts itself
    }
    Q_EMIT counted(generation, rows);
}

// ---------------------------------------------------------------- model

bool InvoiceListModel::KeyPart::operator==(const KeyPart &other) const
{
    return type == other.type && bytes == other.bytes && integer == other.integer && real == other.real;
}

QString InvoiceListModel::KeyPart::text() const
{
    switch (type) {
    case SQLITE_INTEGER: return QString::number(integer);
    case SQLITE_FLOAT: return QString::number(real);
    case SQLITE_NULL: return {};
    default: return QString::fromUtf8(bytes);
    }
}

bool InvoiceListModel::Key::usable() const
{
    return company.type != SQLITE_NULL && invoiceDate.type != SQLITE_NULL && invoiceNo.type != SQLITE_NULL;
}

InvoiceListModel::KeyPart InvoiceListModel::readPart(sqlite3_stmt *statement, int column)
{
    KeyPart part;
    part.type = sqlite3_column_type(statement, column);
    switch (part.type) {
    case SQLITE_INTEGER: part.integer = sqlite3_column_int64(statement, column); break;
    case SQLITE_FLOAT: part.real = sqlite3_column_double(statement, column); break;
    case SQLITE_NULL: break;
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        part.bytes = QByteArray(data, sqlite3_column_bytes(statement, column));
        break;
    }
    default: {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        part.bytes = QByteArray(data, sqlite3_column_bytes(statement, column));
        break;
    }
    }
    return part;
}

InvoiceListModel::Key InvoiceListModel::readKey(sqlite3_stmt *statement, int firstColumn)
{
    Key key;
    key.id = sqlite3_column_int64(statement, firstColumn);
    key.company = readPart(statement, firstColumn + 1);
    key.invoiceDate = readPart(statement, firstColumn + 2);
    key.invoiceNo = readPart(statement, firstColumn + 3);
    return key;
}

void InvoiceListModel::bindPart(sqlite3_stmt *statement, int index, const KeyPart &part)
{
    switch (part.type) {
    case SQLITE_INTEGER: sqlite3_bind_int64(statement, index, part.integer); break;
    case SQLITE_FLOAT: sqlite3_bind_double(statement, index, part.real); break;
    case SQLITE_NULL: sqlite3_bind_null(statement, index); break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(statement, index, part.bytes.constData(), int(part.bytes.size()), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_text(statement, index, part.bytes.constData(), int(part.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

void InvoiceListModel::bindKey(sqlite3_stmt *statement, int firstIndex, const Key &key)
{
    bindPart(statement, firstIndex, key.company);
    bindPart(statement, firstIndex + 1, key.invoiceDate);
    bindPart(statement, firstIndex + 2, key.invoiceNo);
    sqlite3_bind_int64(statement, firstIndex + 3, key.id);
}

bool InvoiceListModel::Row::sameDisplay(const Row &other) const
{
    return key.id == other.key.id && vornId == other.vornId && drugCount == other.drugCount
        && invoiceTotal == other.invoiceTotal && key.company == other.key.company
        && key.invoiceDate == other.key.invoiceDate && key.invoiceNo == other.key.invoiceNo;
}

InvoiceListModel::InvoiceListModel(InvoiceTable &table, RegionalSettings regional, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_regional(std::move(regional))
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
        if (m_loaded && !m_exactCount && m_file)
            Q_EMIT countRequested(m_generation, m_file->path(), m_code);
    });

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
        if (m_loaded || m_rowCount > 0)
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
    m_selection = selection;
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
    if (role != Qt::DisplayRole && role != RecordIdRole && role != VornIdRole)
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
    if (const std::optional<qint64> id = knownId(row))
        return *id;
    const int chunk = row / ChunkSize;
    const int start = chunk * ChunkSize;
    const QList<Row> rows = fetchRows(Kind::Ids, start, ChunkSize);
    if (rows.isEmpty())
        return 0;
    IdChunk loaded;
    loaded.ids.reserve(rows.size());
    for (const Row &r : rows)
        loaded.ids << r.key.id;
    // Only the ends keep their keys: they anchor later reads.
    loaded.first = rows.front().key;
    loaded.last = rows.back().key;
    loaded.lastUse = ++m_clock;
    const IdChunk &stored = m_chunks[chunk] = std::move(loaded);
    evictChunks();
    const int offset = row - start;
    return offset < stored.ids.size() ? stored.ids[offset] : 0;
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

int InvoiceListModel::rowOfRecord(qint64 id) const
{
    if (id == 0 || !m_loaded)
        return -1;
    for (const auto &[number, page] : m_pages) {
        for (int i = 0; i < page.rows.size(); ++i)
            if (page.rows[i].key.id == id)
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
    if (!m_file)
        return -1;
    const ReadTransaction transaction(*m_file);
    if (!upToDate())
        return -1;
    const int row = locateRecords({id}).value(id, -1);
    return row < m_rowCount ? row : -1;
}

int InvoiceListModel::cachedRows() const
{
    int rows = 0;
    for (const auto &[number, page] : m_pages)
        rows += int(page.rows.size());
    return rows;
}

int InvoiceListModel::cachedIds() const
{
    int ids = int(m_pinned.size());
    for (const auto &[number, chunk] : m_chunks)
        ids += int(chunk.ids.size());
    return ids;
}

// ---------------------------------------------------------------- reading

bool InvoiceListModel::tableReopened() const
{
    return nativeHandle(m_table.database()) != m_tableHandle;
}

bool InvoiceListModel::upToDate() const
{
    // Read inside the caller's transaction, so its reads are of this version.
    if (readDataVersion() == m_dataVersion)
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
    m_file = std::make_unique<sqlite::File>(invoiceTableFile(m_table.folder()), sqlite::File::Mode::ReadOnly,
                                            BusyTimeoutMs);
    m_tableHandle = nativeHandle(m_table.database());
}

void InvoiceListModel::closeConnection()
{
    // Statements before their connection.
    for (auto &statement : m_paging)
        statement.reset();
    m_count.reset();
    m_countBefore.reset();
    m_nullKeys.reset();
    m_version.reset();
    m_file.reset();
    m_tableHandle = nullptr;
}

sqlite::Statement &InvoiceListModel::statement(std::unique_ptr<sqlite::Statement> &slot, const QString &sql) const
{
    if (!m_file)
        throw Error(u"Fatura tablosu açık değil."_s);
    if (!slot)
        slot = std::make_unique<sqlite::Statement>(*m_file, sql);
    return *slot;
}

QString InvoiceListModel::pagingSql(Kind kind, Shape shape)
{
    QString sql = u"SELECT "_s + (kind == Kind::Full ? FullColumns : IdColumns) + Filter;
    switch (shape) {
    case Shape::FromStart: sql += Ascending; break;
    case Shape::FromEnd: sql += Descending; break;
    case Shape::After: sql += KeyTuple + u"> (?, ?, ?, ?)"_s + Ascending; break;
    case Shape::AtOrAfter: sql += KeyTuple + u">= (?, ?, ?, ?)"_s + Ascending; break;
    case Shape::Before: sql += KeyTuple + u"< (?, ?, ?, ?)"_s + Descending; break;
    case Shape::Count: break;
    }
    return sql + u" LIMIT ? OFFSET ?"_s;
}

QString InvoiceListModel::countBeforeSql()
{
    return InvoiceRowCounter::countSql() + KeyTuple + u"< (?, ?, ?, ?)"_s;
}

QString InvoiceListModel::nullKeysBeforeSql()
{
    // Rows with an empty (NULL) key part sort first at that part, but compare
    // as unknown against a full key: counted separately, each part by the index.
    return u"SELECT (SELECT COUNT(*) FROM Fatura WHERE VornType = ? AND Company IS NULL)"
           " + (SELECT COUNT(*) FROM Fatura WHERE VornType = ? AND Company = ? AND InvoiceDate IS NULL)"
           " + (SELECT COUNT(*) FROM Fatura WHERE VornType = ? AND Company = ? AND InvoiceDate = ?"
           " AND InvoiceNo IS NULL)"_s;
}

int InvoiceListModel::nullKeyRowsBefore(const Key &anchor) const
{
    sqlite::Statement &query = statement(m_nullKeys, nullKeysBeforeSql());
    const sqlite::ResetOnExit scope(query);
    sqlite3_stmt *s = query.handle();
    sqlite3_bind_int(s, 1, m_code);
    sqlite3_bind_int(s, 2, m_code);
    bindPart(s, 3, anchor.company);
    sqlite3_bind_int(s, 4, m_code);
    bindPart(s, 5, anchor.company);
    bindPart(s, 6, anchor.invoiceDate);
    return query.next() ? int(query.int64At(0)) : 0;
}

QStringList InvoiceListModel::readingStatements()
{
    QStringList statements;
    for (const Kind kind : {Kind::Full, Kind::Ids})
        for (int shape = 0; shape < int(Shape::Count); ++shape)
            statements << pagingSql(kind, Shape(shape));
    statements << InvoiceRowCounter::countSql() << countBeforeSql() << nullKeysBeforeSql();
    return statements;
}

qint64 InvoiceListModel::readDataVersion() const
{
    sqlite::Statement &query = statement(m_version, u"PRAGMA data_version"_s);
    const sqlite::ResetOnExit scope(query);
    return query.next() ? query.int64At(0) : -1;
}

int InvoiceListModel::countRows(const std::optional<Key> &before) const
{
    sqlite::Statement &query = before ? statement(m_countBefore, countBeforeSql())
                                      : statement(m_count, InvoiceRowCounter::countSql());
    int rows = 0;
    {
        const sqlite::ResetOnExit scope(query);
        sqlite3_bind_int(query.handle(), 1, m_code);
        if (before)
            bindKey(query.handle(), 2, *before);
        rows = query.next() ? int(query.int64At(0)) : 0;
    }
    return before ? rows + nullKeyRowsBefore(*before) : rows;
}

QList<InvoiceListModel::Row> InvoiceListModel::runPaged(Kind kind, Shape shape, const Key *anchor, int limit,
                                                         int offset) const
{
    sqlite::Statement &query =
        statement(m_paging[size_t(int(kind) * int(Shape::Count) + int(shape))], pagingSql(kind, shape));
    const sqlite::ResetOnExit scope(query);
    sqlite3_stmt *s = query.handle();
    int i = 1;
    sqlite3_bind_int(s, i++, m_code);
    if (anchor) {
        bindKey(s, i, *anchor);
        i += 4;
    }
    sqlite3_bind_int(s, i++, limit);
    sqlite3_bind_int(s, i++, offset);
    QList<Row> rows;
    rows.reserve(std::max(limit, 0));
    while (query.next()) {
        Row row;
        row.key = readKey(s, 0);
        if (kind == Kind::Full) {
            row.vornId = sqlite3_column_int(s, 4); // an empty field reads as 0
            row.invoiceTotal = sqlite3_column_double(s, 5);
            // Counted here and not kept: the cache holds no memo text.
            const auto *drugs = reinterpret_cast<const char *>(sqlite3_column_text(s, 6));
            row.drugCount = countMemoLines(QByteArrayView(drugs, sqlite3_column_bytes(s, 6)));
        }
        rows << std::move(row);
    }
    if (shape == Shape::FromEnd || shape == Shape::Before)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<InvoiceListModel::Row> InvoiceListModel::fetchRows(Kind kind, int start, int count) const
{
    count = std::min(count, m_rowCount - start);
    if (count <= 0 || start < 0 || !m_file)
        return {};
    const int end = start + count; // exclusive
    const ReadTransaction transaction(*m_file);
    if (!upToDate())
        return {};

    // The cheapest way in: from the start, from the end, or from the nearest
    // row whose key is known (keyset paging keeps OFFSET short).
    struct Way
    {
        Shape shape = Shape::FromStart;
        int offset = std::numeric_limits<int>::max();
        Key anchor;
    };
    Way forward{Shape::FromStart, start, {}}; // from the start or after a key
    Way backward;                             // from the end or before a key
    auto consider = [&](Way &way, Shape shape, int offset, const Key *key) {
        if (offset < 0 || offset >= way.offset || (key && !key->usable()))
            return;
        way.shape = shape;
        way.offset = offset;
        if (key)
            way.anchor = *key;
    };
    if (m_exactCount)
        consider(backward, Shape::FromEnd, m_rowCount - end, nullptr);
    for (const auto &[number, page] : m_pages) {
        const int first = number * PageSize;
        const int last = first + int(page.rows.size()) - 1;
        if (last < first)
            continue;
        if (first < start) {
            const int below = std::min(start - 1, last);
            consider(forward, Shape::After, start - below - 1, &page.rows[below - first].key);
        }
        if (last >= end) {
            const int above = std::max(end, first);
            consider(backward, Shape::Before, above - end, &page.rows[above - first].key);
        }
    }
    for (const auto &[number, chunk] : m_chunks) {
        if (chunk.first.id == 0)
            continue;
        const int first = number * ChunkSize;
        const int last = first + int(chunk.ids.size()) - 1;
        if (last < start)
            consider(forward, Shape::After, start - last - 1, &chunk.last);
        else if (first < start)
            consider(forward, Shape::After, start - first - 1, &chunk.first);
        if (first >= end)
            consider(backward, Shape::Before, first - end, &chunk.first);
        else if (last >= end)
            consider(backward, Shape::Before, last - end, &chunk.last);
    }
    // Rows before a key miss those with an empty key part: then go forward.
    const bool backwardUsable = backward.offset < forward.offset
        && (backward.shape != Shape::Before || nullKeyRowsBefore(backward.anchor) == 0);
    const Way &way = backwardUsable ? backward : forward;
    const bool anchored = way.shape == Shape::After || way.shape == Shape::Before;
    return runPaged(kind, way.shape, anchored ? &way.anchor : nullptr, count, way.offset);
}

const InvoiceListModel::Row *InvoiceListModel::cachedRow(int row) const
{
    const auto it = m_pages.find(row / PageSize);
    if (it == m_pages.end())
        return nullptr;
    const int offset = row % PageSize;
    if (offset >= it->second.rows.size())
        return nullptr;
    it->second.lastUse = ++m_clock;
    return &it->second.rows[offset];
}

const InvoiceListModel::Row *InvoiceListModel::loadRow(int row) const
{
    if (const Row *cached = cachedRow(row))
        return cached;
    if (!m_loaded)
        return nullptr;
    const int number = row / PageSize;
    QList<Row> rows = fetchRows(Kind::Full, number * PageSize, PageSize);
    if (rows.isEmpty())
        return nullptr;
    Page &page = m_pages[number];
    page.rows = std::move(rows);
    page.lastUse = ++m_clock;
    evictPages();
    return cachedRow(row);
}

std::optional<qint64> InvoiceListModel::knownId(int row) const
{
    if (const Row *cached = cachedRow(row))
        return cached->key.id;
    if (const auto pinned = m_pinned.constFind(row); pinned != m_pinned.cend())
        return *pinned;
    const auto chunk = m_chunks.find(row / ChunkSize);
    if (chunk != m_chunks.end() && row % ChunkSize < chunk->second.ids.size()) {
        chunk->second.lastUse = ++m_clock;
        return chunk->second.ids[row % ChunkSize];
    }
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

void InvoiceListModel::evictPages() const
{
    while (int(m_pages.size()) > MaxPages) {
        auto oldest = std::min_element(m_pages.begin(), m_pages.end(), [](const auto &a, const auto &b) {
            return a.second.lastUse < b.second.lastUse;
        });
        const int first = oldest->first * PageSize;
        pinReferencedRows(first, first + int(oldest->second.rows.size()) - 1);
        m_pages.erase(oldest);
    }
}

void InvoiceListModel::evictChunks() const
{
    while (int(m_chunks.size()) > MaxChunks) {
        auto oldest = std::min_element(m_chunks.begin(), m_chunks.end(), [](const auto &a, const auto &b) {
            return a.second.lastUse < b.second.lastUse;
        });
        const int first = oldest->first * ChunkSize;
        pinReferencedRows(first, first + int(oldest->second.ids.size()) - 1);
        m_chunks.erase(oldest);
    }
}

void InvoiceListModel::clearCaches()
{
    m_pages.clear();
    m_chunks.clear();
    m_pinned.clear();
}

QHash<qint64, int> InvoiceListModel::locateRecords(const QList<qint64> &ids) const
{
    QHash<qint64, int> rows;
    if (ids.isEmpty() || !m_file)
        return rows;
    // Which of them this list still shows; the first of them in list order.
    QSet<qint64> shown;
    std::optional<Key> first;
    {
        sqlite::Statement query(*m_file,
            u"SELECT "_s + IdColumns + Filter + u" AND ID IN ("_s + idList(ids) + u")"_s + Ascending);
        const sqlite::ResetOnExit scope(query);
        sqlite3_bind_int(query.handle(), 1, m_code);
        while (query.next()) {
            if (!first)
                first = readKey(query.handle(), 0);
            shown.insert(query.int64At(0));
        }
    }
    if (shown.isEmpty())
        return rows;

    // Count the rows before the first of them, then walk the index from there.
    const bool anchored = first->usable();
    int row = anchored ? countRows(*first) : 0;
    const QString walkSql = anchored ? QString(u"SELECT ID"_s + Filter + KeyTuple + u">= (?, ?, ?, ?)"_s + Ascending)
                                     : QString(u"SELECT ID"_s + Filter + Ascending);
    sqlite::Statement walk(*m_file, walkSql);
    const sqlite::ResetOnExit scope(walk);
    sqlite3_bind_int(walk.handle(), 1, m_code);
    if (anchored)
        bindKey(walk.handle(), 2, *first);
    while (rows.size() < shown.size() && walk.next()) {
        const qint64 id = walk.int64At(0);
        if (shown.contains(id))
            rows.insert(id, row);
        ++row;
    }
    return rows;
}

// ---------------------------------------------------------------- refreshing

void InvoiceListModel::resetRows()
{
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
            if (!m_file || tableReopened())
                openConnection();
            m_loaded = true;
            m_missedReads = false;
            QList<Row> first;
            {
                const ReadTransaction transaction(*m_file);
                m_dataVersion = readDataVersion();
                // The first page at once; the total follows from the
                // counting thread when the page is full.
                first = runPaged(Kind::Full, Shape::FromStart, nullptr, PageSize, 0);
            }
            m_rowCount = int(first.size());
            m_exactCount = first.size() < PageSize;
            if (!first.isEmpty())
                m_pages[0] = Page{std::move(first), ++m_clock};
            if (!m_exactCount) // asked once the first screen is on its way, not alongside it
                m_countDelay.start();
        }
    } catch (...) {
        clearCaches();
        m_rowCount = 0;
        m_exactCount = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

void InvoiceListModel::onCounted(quint64 generation, qint64 rows)
{
    if (generation != m_generation || !m_loaded || !m_file)
        return;
    try {
        bool sameVersion = false;
        {
            const ReadTransaction transaction(*m_file);
            // Unchanged since the first page was read: the count (taken in
            // between) is of the same rows.
            sameVersion = readDataVersion() == m_dataVersion;
            if (sameVersion && rows < 0) // the thread could not read the file: count here
                rows = countRows();
        }
        if (!sameVersion) {
            // Changed meanwhile: count and rows are read again together.
            refresh();
            Q_EMIT rowCountSettled();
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
    Q_EMIT rowCountSettled();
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
            if (m_loaded)
                resetRows();
            return;
        }
        if (!m_loaded)
            return;
        if (tableReopened()) {
            resetRows();
            return;
        }
        if (readDataVersion() != m_dataVersion)
            refresh();
    } catch (const std::exception &error) {
        qWarning("Invoice list: %s", error.what());
    }
}

void InvoiceListModel::refresh()
{
    if (!m_file)
        return;
    ++m_generation; // a count still on its way is out of date
    qint64 version = -1;
    bool sameRows = false;
    std::map<int, QList<Row>> fresh;
    {
        const ReadTransaction transaction(*m_file);
        version = readDataVersion();
        sameRows = countRows() == m_rowCount;
        // Read the cached pages again from their own first rows. Same
        // records at the same places: update in place; otherwise rows came
        // or went.
        for (const auto &[number, page] : m_pages) {
            if (!sameRows)
                break;
            if (page.rows.isEmpty())
                continue;
            const Key &first = page.rows.front().key;
            QList<Row> rows = number == 0 || !first.usable()
                ? runPaged(Kind::Full, Shape::FromStart, nullptr, int(page.rows.size()), number * PageSize)
                : runPaged(Kind::Full, Shape::AtOrAfter, &first, int(page.rows.size()), 0);
            if (rows.size() != page.rows.size())
                sameRows = false;
            for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
                sameRows = rows[i].key.id == page.rows[i].key.id;
            fresh[number] = std::move(rows);
        }
        // The same version: nothing can have moved.
        sameRows = sameRows && (version == m_dataVersion || knownRowsStay());
    }
    if (!sameRows) {
        restructure();
        return;
    }
    // The ID cache cannot be checked cheaply: read again when needed (rows
    // persistent indexes refer to were pinned and checked).
    if (version != m_dataVersion)
        m_chunks.clear();
    m_dataVersion = version;
    m_exactCount = true;
    QList<std::pair<int, int>> changed; // first and last row of each changed run
    for (auto &[number, rows] : fresh) {
        Page &page = m_pages[number];
        const int base = number * PageSize;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].sameDisplay(page.rows[i]))
                continue;
            if (!changed.isEmpty() && changed.back().second == base + i - 1)
                changed.back().second = base + i;
            else
                changed.append({base + i, base + i});
        }
        page.rows = std::move(rows);
    }
    if (std::exchange(m_missedReads, false) && m_rowCount > 0) {
        // Rows left empty while the refresh was on its way: all drawn again.
        Q_EMIT dataChanged(index(0, 0), index(m_rowCount - 1, ColumnCount - 1));
        return;
    }
    for (const auto &[first, last] : changed)
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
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
        if (number > 0 && !page.rows.isEmpty())
            expected.insert(page.rows.front().key.id, number * PageSize);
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

void InvoiceListModel::restructure()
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
    std::map<int, qint64> oldIds; // old row -> ID, where known
    for (const QModelIndex &index : persistent) {
        if (const std::optional<qint64> id = knownId(index.row()))
            oldIds.emplace(index.row(), *id);
    }
    if (oldCurrent.isValid()) {
        if (const std::optional<qint64> id = knownId(oldCurrent.row()))
            oldIds.emplace(oldCurrent.row(), *id);
    }
    QList<qint64> ids;
    for (const auto &[row, id] : oldIds)
        ids << id;

    // The new count and places, of one version.
    qint64 version = -1;
    int newRowCount = 0;
    QHash<qint64, int> newRows;
    try {
        const ReadTransaction transaction(*m_file);
        version = readDataVersion();
        newRowCount = countRows();
        newRows = locateRecords(ids);
    } catch (...) {
        // Nothing moves; the next poll tries again (the version is unchanged).
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        throw;
    }
    m_dataVersion = version;
    m_missedReads = false;

    clearCaches();
    m_rowCount = newRowCount;
    m_exactCount = true;

    // Old rows whose record is still shown, with their new rows.
    std::map<int, int> survivors;
    for (const auto &[row, id] : oldIds) {
        const int newRow = newRows.value(id, -1);
        if (newRow >= 0 && newRow < newRowCount)
            survivors.emplace(row, newRow);
    }
    auto nearby = [&](int oldRow) {
        auto above = survivors.upper_bound(oldRow);
        if (above != survivors.begin()) {
            auto below = std::prev(above);
            const int candidate = below->second + (oldRow - below->first);
            const int limit = above != survivors.end() ? above->second : newRowCount;
            return candidate < limit ? candidate : -1;
        }
        if (above != survivors.end()) {
            const int candidate = above->second - (above->first - oldRow);
            return candidate >= 0 ? candidate : -1;
        }
        return oldRow < newRowCount ? oldRow : -1;
    };
    auto mapRow = [&](int oldRow) {
        const auto known = oldIds.find(oldRow);
        if (known != oldIds.end())
            return newRows.contains(known->second) ? newRows.value(known->second) : -1; // gone: dropped
        return nearby(oldRow);
    };

    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex &index : persistent) {
        const int newRow = mapRow(index.row());
        to << (newRow >= 0 && newRow < newRowCount ? createIndex(newRow, index.column()) : QModelIndex());
        if (newRow >= 0 && newRow < newRowCount) {
            if (const auto known = oldIds.find(index.row()); known != oldIds.end())
                m_pinned.insert(newRow, known->second);
        }
    }
    changePersistentIndexList(persistent, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    // The current record is gone: the record after it becomes current (the
    // last one when it was at the end).
    if (selection && oldCurrent.isValid() && !selection->currentIndex().isValid() && newRowCount > 0) {
        const int oldRow = oldCurrent.row();
        int row = std::min(oldRow, newRowCount - 1);
        const auto above = survivors.upper_bound(oldRow);
        if (above != survivors.begin()) {
            const auto below = std::prev(above);
            row = below->second + (oldRow - below->first);
            if (above != survivors.end())
                row = std::min(row, above->second);
        } else if (above != survivors.end()) {
            row = above->second - (above->first - oldRow - 1);
        }
        selection->setCurrentIndex(index(std::clamp(row, 0, newRowCount - 1), oldCurrent.column()),
                                   QItemSelectionModel::NoUpdate);
    }
}

} // namespace medrova::store
