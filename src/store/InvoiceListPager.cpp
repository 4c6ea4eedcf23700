/*
 * Builds and runs the SQL that pages one VornType code's Fatura rows in key order. run() binds the
 * code, an optional four-part key, then LIMIT and OFFSET into a statement prepared once per kind
 * and shape. read() picks the shape and offset through plan(). locate() turns record IDs into row
 * numbers by counting the rows before the first of them and walking on from there. countRows()
 * with a key adds the rows with NULL key parts that the row-value comparison leaves out, and
 * ReadTransaction puts a series of reads into one BEGIN ... COMMIT when none is open.
 */
#include "InvoiceListPager.h"

#include "SqliteFile.h"
#include "documents/MemoLines.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using documents::countMemoLines;

namespace {

// Both column lists start with ID and the three key parts, so readKey(statement, 0) serves either;
// Full adds the shown columns 4 to 6.
const QString FullColumns = u"ID, Company, InvoiceDate, InvoiceNo, VornID, InvoiceTotal, DrugList"_s;
const QString IdColumns = u"ID, Company, InvoiceDate, InvoiceNo"_s;
const QString Filter = u" FROM Fatura WHERE VornType = ?"_s;
// Row-value comparison in the same part order as the ORDER BY clauses, with ID last to split ties,
// so a bound key cuts the list at that row's place.
const QString KeyTuple = u" AND (Company, InvoiceDate, InvoiceNo, ID) "_s;
const QString Ascending = u" ORDER BY Company, InvoiceDate, InvoiceNo, ID"_s;
const QString Descending = u" ORDER BY Company DESC, InvoiceDate DESC, InvoiceNo DESC, ID DESC"_s;

// Keeps the storage class the engine reports so bindPart binds the value back with the same type;
// text goes through the default branch as raw bytes.
KeyPart readPart(sqlite3_stmt *statement, int column)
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

// ID, Company, InvoiceDate, InvoiceNo from `firstColumn` on.
ListKey readKey(sqlite3_stmt *statement, int firstColumn)
{
    ListKey key;
    key.id = sqlite3_column_int64(statement, firstColumn);
    key.company = readPart(statement, firstColumn + 1);
    key.invoiceDate = readPart(statement, firstColumn + 2);
    key.invoiceNo = readPart(statement, firstColumn + 3);
    return key;
}

// SQLITE_TRANSIENT makes the engine copy the bytes, so the binding does not depend on the KeyPart
// living on.
void bindPart(sqlite3_stmt *statement, int index, const KeyPart &part)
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

// Four parameters from `firstIndex` on.
void bindKey(sqlite3_stmt *statement, int firstIndex, const ListKey &key)
{
    bindPart(statement, firstIndex, key.company);
    bindPart(statement, firstIndex + 1, key.invoiceDate);
    bindPart(statement, firstIndex + 2, key.invoiceNo);
    sqlite3_bind_int64(statement, firstIndex + 3, key.id);
}

} // namespace

// ---------------------------------------------------------------- keys and rows

bool KeyPart::operator==(const KeyPart &other) const
{
    // Type takes part, so an integer and a float of equal value differ; readPart leaves unused
    // fields at their defaults, so they never split equal values.
    return type == other.type && bytes == other.bytes && integer == other.integer && real == other.real;
}

QString KeyPart::text() const
{
    switch (type) {
    case SQLITE_INTEGER: return QString::number(integer);
    case SQLITE_FLOAT: return QString::number(real);
    case SQLITE_NULL: return {};
    default: return QString::fromUtf8(bytes);
    }
}

bool ListKey::usable() const
{
    return company.type != SQLITE_NULL && invoiceDate.type != SQLITE_NULL && invoiceNo.type != SQLITE_NULL;
}

bool ListRow::sameDisplay(const ListRow &other) const
{
    return key.id == other.key.id && vornId == other.vornId && drugCount == other.drugCount
        && invoiceTotal == other.invoiceTotal && key.company == other.key.company
        && key.invoiceDate == other.key.invoiceDate && key.invoiceNo == other.key.invoiceNo;
}

// ---------------------------------------------------------------- connection

KeysetPager::KeysetPager(const QString &tableFile, int lockWaitMs)
    : m_file(std::make_unique<sqlite::File>(tableFile, sqlite::File::Mode::ReadOnly, lockWaitMs))
{
}

KeysetPager::~KeysetPager() = default;

const QString &KeysetPager::path() const
{
    return m_file->path();
}

// sqlite3_get_autocommit is nonzero only when no transaction is open, so m_began marks a
// transaction this object started and must end.
KeysetPager::ReadTransaction::ReadTransaction(const KeysetPager &pager)
    : m_file(*pager.m_file)
    , m_began(sqlite3_get_autocommit(m_file.handle()) != 0)
{
    if (m_began)
        m_file.exec("BEGIN");
}

KeysetPager::ReadTransaction::~ReadTransaction()
{
    // Ends only its own transaction; a COMMIT that does not return SQLITE_OK is followed by a
    // ROLLBACK attempt, both through tryExec.
    if (m_began && m_file.tryExec(u"COMMIT"_s) != SQLITE_OK)
        m_file.tryExec(u"ROLLBACK"_s);
}

// Prepares into `slot` on the first call and reuses it after that; `sql` is read only while the
// slot is empty, so a slot must always be asked with the same SQL.
sqlite::Statement &KeysetPager::statement(std::unique_ptr<sqlite::Statement> &slot, const QString &sql) const
{
    if (!slot)
        slot = std::make_unique<sqlite::Statement>(*m_file, sql);
    return *slot;
}

// ---------------------------------------------------------------- SQL

QString KeysetPager::pagingSql(Kind kind, Shape shape)
{
    QString sql = u"SELECT "_s + (kind == Kind::Full ? FullColumns : IdColumns) + Filter;
    switch (shape) {
    case Shape::FromStart: sql += Ascending; break;
    case Shape::FromEnd: sql += Descending; break;
    // Before reads downward so LIMIT takes the rows next to the key; run() reverses them into list
    // order.
    case Shape::After: sql += KeyTuple + u"> (?, ?, ?, ?)"_s + Ascending; break;
    case Shape::AtOrAfter: sql += KeyTuple + u">= (?, ?, ?, ?)"_s + Ascending; break;
    case Shape::Before: sql += KeyTuple + u"< (?, ?, ?, ?)"_s + Descending; break;
    // Count only sizes the shape loop in readingStatements() and the statement array, so it adds
    // no range or order.
    case Shape::Count: break;
    }
    // LIMIT and OFFSET are always the last two parameters, e.g. After binds 1 code, 2 to 5 key, 6
    // limit, 7 offset.
    return sql + u" LIMIT ? OFFSET ?"_s;
}

QString KeysetPager::countSql()
{
    return u"SELECT COUNT(*)"_s + Filter;
}

QString KeysetPager::countBeforeSql()
{
    return countSql() + KeyTuple + u"< (?, ?, ?, ?)"_s;
}

QString KeysetPager::nullKeysBeforeSql()
{
    // Rows with an empty (NULL) key part sort first at that part, but compare
    // as unknown against a full key: counted separately, each part by the index.
    return u"SELECT (SELECT COUNT(*) FROM Fatura WHERE VornType = ? AND Company IS NULL)"
           " + (SELECT COUNT(*) FROM Fatura WHERE VornType = ? AND Company = ? AND InvoiceDate IS NULL)"
           " + (SELECT COUNT(*) FROM Fatura WHERE VornType = ? AND Company = ? AND InvoiceDate = ?"
           " AND InvoiceNo IS NULL)"_s;
}

QStringList KeysetPager::readingStatements()
{
    QStringList statements;
    for (const Kind kind : {Kind::Full, Kind::Ids})
        for (int shape = 0; shape < int(Shape::Count); ++shape)
            statements << pagingSql(kind, Shape(shape));
    statements << countSql() << countBeforeSql() << nullKeysBeforeSql();
    return statements;
}

// ---------------------------------------------------------------- reading

qint64 KeysetPager::dataVersion() const
{
    sqlite::Statement &query = statement(m_version, u"PRAGMA data_version"_s);
    const sqlite::ResetOnExit scope(query);
    return query.next() ? query.int64At(0) : -1;
}

int KeysetPager::nullKeyRowsBefore(const ListKey &anchor) const
{
    // Binding follows the three subqueries: code; code, company; code, company, date. The anchor's
    // InvoiceNo is never compared, since the last subquery counts rows equal on the first two
    // parts with a NULL InvoiceNo.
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

int KeysetPager::countRows(const std::optional<ListKey> &before) const
{
    sqlite::Statement &query = before ? statement(m_countBefore, countBeforeSql()) : statement(m_count, countSql());
    int rows = 0;
    {
        const sqlite::ResetOnExit scope(query);
        sqlite3_bind_int(query.handle(), 1, m_code);
        if (before)
            bindKey(query.handle(), 2, *before);
        rows = query.next() ? int(query.int64At(0)) : 0;
    }
    // A count with a key adds the NULL-part rows sorting before it, e.g. 40 rows below the key
    // plus 3 with a NULL Company give 43.
    return before ? rows + nullKeyRowsBefore(*before) : rows;
}

QList<ListRow> KeysetPager::run(Kind kind, Shape shape, const ListKey *anchor, int limit, int offset) const
{
    // Slot kind * 5 + shape: Full takes 0 to 4, Ids 5 to 9, e.g. Ids with Before is slot 9.
    sqlite::Statement &query =
        statement(m_paging[size_t(int(kind) * int(Shape::Count) + int(shape))], pagingSql(kind, shape));
    const sqlite::ResetOnExit scope(query);
    sqlite3_stmt *s = query.handle();
    // Parameter numbers follow pagingSql(): a key must be passed exactly for After, AtOrAfter and
    // Before, or limit and offset land on the wrong parameters.
    int i = 1;
    sqlite3_bind_int(s, i++, m_code);
    if (anchor) {
        bindKey(s, i, *anchor);
        i += 4;
    }
    sqlite3_bind_int(s, i++, limit);
    sqlite3_bind_int(s, i++, offset);
    QList<ListRow> rows;
    rows.reserve(std::max(limit, 0));
    while (query.next()) {
        ListRow row;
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
    // Descending shapes return the rows nearest the key first, e.g. 519, 518, ... before row 520;
    // reversing restores list order.
    if (shape == Shape::FromEnd || shape == Shape::Before)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

KeysetPager::Plan KeysetPager::plan(int start, int end, int rowCount, bool exactCount,
                                    const QList<ListAnchor> &anchors)
{
    constexpr int none = std::numeric_limits<int>::max();
    Way forward{Shape::FromStart, start, std::nullopt}; // from the start or after a key
    Way backward{Shape::FromEnd, none, std::nullopt};   // from the end or before a key
    // A way changes only to a strictly shorter, non-negative offset, with `none` meaning no way
    // yet, so on a tie the earlier candidate stays, e.g. FromStart over an After.
    auto consider = [](Way &way, Shape shape, int offset, const ListAnchor *anchor) {
        if (offset < 0 || offset >= way.offset || (anchor && !anchor->key.usable()))
            return;
        way.shape = shape;
        way.offset = offset;
        way.anchor = anchor ? std::optional<ListAnchor>(*anchor) : std::nullopt;
    };
    if (exactCount)
        consider(backward, Shape::FromEnd, rowCount - end, nullptr);
    for (const ListAnchor &anchor : anchors) {
        // An anchor above the range skips the rows between, e.g. anchor 500 and start 510 skip 501
        // to 509, offset 9; one at or below end skips end to anchor - 1 downward, e.g. anchor 520
        // and end 515 skip 5. Anchors inside the range serve neither way.
        if (anchor.row < start)
            consider(forward, Shape::After, start - anchor.row - 1, &anchor);
        else if (anchor.row >= end)
            consider(backward, Shape::Before, anchor.row - end, &anchor);
    }
    Plan result;
    result.forward = forward;
    if (backward.offset < forward.offset)
        result.backward = backward;
    return result;
}

QList<ListRow> KeysetPager::read(Kind kind, int start, int count, int rowCount, bool exactCount,
                                 const QList<ListAnchor> &anchors) const
{
    count = std::min(count, rowCount - start);
    if (count <= 0 || start < 0)
        return {};
    const Plan ways = plan(start, start + count, rowCount, exactCount, anchors);
    // Rows before a key miss those with an empty key part: then go forward.
    const bool backward = ways.backward
        && (ways.backward->shape != Shape::Before || nullKeyRowsBefore(ways.backward->anchor->key) == 0);
    // A FromEnd way has no key and is taken as planned; only a Before way costs the extra count.
    const Way &way = backward ? *ways.backward : ways.forward;
    return run(kind, way.shape, way.anchor ? &way.anchor->key : nullptr, count, way.offset);
}

QHash<qint64, int> KeysetPager::locate(const QList<qint64> &ids) const
{
    QHash<qint64, int> rows;
    if (ids.isEmpty())
        return rows;
    // Which of them this list still shows; the first of them in list order.
    QSet<qint64> shown;
    std::optional<ListKey> first;
    {
        // The IDs are numbers of our own making: written into the statement.
        // Looked up by ID (NOT INDEXED keeps the planner from walking the
        // whole list in the list's index instead) and sorted here.
        sqlite::Statement query(*m_file, u"SELECT "_s + IdColumns + u" FROM Fatura NOT INDEXED WHERE VornType = ?"_s
                                             + u" AND ID IN ("_s + sqlite::idList(ids) + u")"_s + Ascending);
        // Only the code is bound; the ID list is part of the SQL text, so this statement is
        // prepared per call and not cached.
        sqlite3_bind_int(query.handle(), 1, m_code);
        while (query.next()) {
            // Rows come in list order, so the first one read is the earliest shown record.
            if (!first)
                first = readKey(query.handle(), 0);
            shown.insert(query.int64At(0));
        }
    }
    if (shown.isEmpty())
        return rows;

    // Count the rows before the first of them, then walk the index from there.
    const bool anchored = first->usable();
    // Its row is the count of rows before its key, NULL-key rows included; a key with a NULL part
    // cannot anchor, so the walk then starts from row 0 at the top.
    int row = anchored ? countRows(*first) : 0;
    const QString walkSql = anchored ? QString(u"SELECT ID"_s + Filter + KeyTuple + u">= (?, ?, ?, ?)"_s + Ascending)
                                     : QString(u"SELECT ID"_s + Filter + Ascending);
    sqlite::Statement walk(*m_file, walkSql);
    sqlite3_bind_int(walk.handle(), 1, m_code);
    if (anchored)
        bindKey(walk.handle(), 2, *first);
    // The walk includes the first record (>=), numbers each row it passes and stops once every
    // shown ID has a row, e.g. 120 rows before the first record give it row 120.
    while (rows.size() < shown.size() && walk.next()) {
        const qint64 id = walk.int64At(0);
        if (shown.contains(id))
            rows.insert(id, row);
        ++row;
    }
    return rows;
}

} // namespace medrova::store
