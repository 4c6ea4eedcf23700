#include "InvoiceTable.h"

#include "SqliteFile.h"

#include "platform/Error.h"
#include "platform/WindowsPath.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <QVariant>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using platform::Error;
namespace FieldSize = documents::FieldSize;
using documents::InvoiceRecord;
using documents::cutToCharacters;
using documents::cutToFieldSizes;

namespace {

constexpr int BusyTimeoutMs = InvoiceTable::DefaultLockWaitMs;

// The columns this program writes, in the order of the bound values.
constexpr QLatin1StringView WrittenColumns[] = {
    "VornID"_L1, "VornType"_L1, "Company"_L1, "TaxID"_L1, "eMail"_L1, "AccountNo"_L1, "InvoiceNo"_L1,
    "InvoiceDate"_L1, "InvoiceType"_L1, "RoundType"_L1, "InvoiceTotal"_L1, "DistributionList"_L1,
    "DrugList"_L1,
};
constexpr int WrittenCount = int(std::size(WrittenColumns));

QString engineMessage(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

QString insertSql()
{
    QStringList columns;
    QStringList marks;
    for (const auto column : WrittenColumns) {
        columns << QString(column);
        marks << u"?"_s;
    }
    return u"INSERT INTO Fatura ("_s + columns.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) + u')';
}

// Named columns only: the take-over tool's own columns and writes stay as they are.
QString updateSql()
{
    QStringList assignments;
    for (const auto column : WrittenColumns)
        assignments << QString(column) + u" = ?"_s;
    return u"UPDATE Fatura SET "_s + assignments.join(u", "_s) + u" WHERE ID = ?"_s;
}

// Empty texts are bound as '' rather than NULL, so key lookups by '=' find them.
void bindWritten(sqlite::Statement &query, const InvoiceRecord &r)
{
    int i = 1;
    query.bind(i++, r.vornId);
    query.bind(i++, r.vornType);
    query.bind(i++, r.company);
    query.bind(i++, r.taxId);
    query.bind(i++, r.eMail);
    query.bind(i++, r.accountNo);
    query.bind(i++, r.invoiceNo);
    query.bind(i++, r.invoiceDate);
    query.bind(i++, r.invoiceType);
    query.bind(i++, r.roundType);
    query.bind(i++, r.invoiceTotal);
    query.bind(i++, r.distributionList);
    query.bind(i++, r.drugList);
}

} // namespace

QString invoiceTableFile(const QString &folder)
{
    // An empty folder would name a file in the working directory.
    if (folder.isEmpty())
        throw Error(u"Fatura tablosunun klasörü belirtilmemiş."_s);
    QString dir = platform::hostPath(folder);
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QLatin1StringView(InvoiceTableFileName);
}

// Statements prepared once per open connection, each on first use, so a
// table of a foreign structure still opens and serves what it can. They run
// on the engine handle of the Qt connection: binding through QSqlQuery costs
// more than the engine's own work on a large import.
struct InvoiceTable::Statements
{
    explicit Statements(sqlite3 *handle)
        : db(handle)
    {
    }

    sqlite::Statement &get(std::unique_ptr<sqlite::Statement> &slot, const QString &sql)
    {
        if (!slot)
            slot = std::make_unique<sqlite::Statement>(db, sql);
        return *slot;
    }

    // Runs a statement without result rows.
    void run(std::unique_ptr<sqlite::Statement> &slot, const QString &sql)
    {
        sqlite::Statement &statement = get(slot, sql);
        sqlite::ResetOnExit use(statement);
        statement.next();
    }

    sqlite3 *db;
    std::unique_ptr<sqlite::Statement> begin, commit, rollback, savepoint, release, rollbackTo;
    std::unique_ptr<sqlite::Statement> insert, update, find, select, setVornId, remove, removeTransferred;
};

InvoiceTable::InvoiceTable()
    : m_connectionName(u"medrova.fatura."_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

InvoiceTable::~InvoiceTable()
{
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void InvoiceTable::setFolder(const QString &folder)
{
    m_folder = folder;
}

void InvoiceTable::open()
{
    if (isOpen())
        return;
    const QString path = invoiceTableFile(m_folder);
    // The driver would create a missing file; a missing table is an error here.
    if (!QFileInfo::exists(path))
        throw Error(u"Fatura tablosu bulunamadı: "_s + path);

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyTimeoutMs));
    if (!db.open())
        throw Error(engineMessage(db.lastError()));
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        db.close();
        throw Error(u"Fatura tablosu SQLite ile açılamadı: "_s + path);
    }
    sqlite3 *engine = *static_cast<sqlite3 *const *>(handle.constData());
    try {
        // The take-over tool commits invoice after invoice; wait for its locks
        // in fine steps so this program gets its turn.
        sqlite::setBusyTimeout(engine, BusyTimeoutMs);
        // Rollback journal and full sync: the take-over tool shares the file
        // and every committed invoice must survive a power cut.
        for (const QString &sql : {u"PRAGMA journal_mode = DELETE"_s, u"PRAGMA synchronous = FULL"_s}) {
            sqlite::Statement pragma(engine, sql);
            pragma.next();
        }
    } catch (const Error &) {
        db.close();
        throw;
    }
    // Serves the list (one wholesaler, ordered like Index1) from an index; a
    // table without these columns simply goes without it.
    sqlite3_exec(engine,
        "CREATE INDEX IF NOT EXISTS IndexList ON Fatura (VornType, Company, InvoiceDate, InvoiceNo)", nullptr,
        nullptr, nullptr);
    m_statements = std::make_unique<Statements>(engine);
    m_writeDepth = 0;
    m_changePending = false;
    ++m_openings;
}

void InvoiceTable::close()
{
    if (m_statements && m_writeDepth > 0)
        sqlite3_exec(m_statements->db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_writeDepth = 0;
    m_changePending = false;
    // Statements go before the connection: the engine cannot close under them.
    m_statements.reset();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
}

void InvoiceTable::setLockWait(int milliseconds)
{
    sqlite::setBusyTimeout(statements().db, milliseconds);
}

bool isTableLocked(const std::exception &error)
{
    const auto *engine = dynamic_cast<const sqlite::EngineError *>(&error);
    return engine && engine->isLocked();
}

bool InvoiceTable::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase InvoiceTable::database() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase();
    return QSqlDatabase::database(m_connectionName, false);
}

InvoiceTable::Statements &InvoiceTable::statements() const
{
    if (!m_statements)
        throw Error(u"Fatura tablosu açık değil."_s);
    return *m_statements;
}

void InvoiceTable::begin()
{
    Statements &s = statements();
    if (m_writeDepth == 0)
        s.run(s.begin, u"BEGIN IMMEDIATE"_s);
    else
        s.run(s.savepoint, u"SAVEPOINT nested"_s);
    ++m_writeDepth;
}

void InvoiceTable::finish(bool commit)
{
    Statements &s = statements();
    --m_writeDepth;
    if (m_writeDepth > 0) {
        if (!commit)
            s.run(s.rollbackTo, u"ROLLBACK TO nested"_s);
        s.run(s.release, u"RELEASE nested"_s);
        return;
    }
    if (!commit) {
        m_changePending = false;
        s.run(s.rollback, u"ROLLBACK"_s);
        return;
    }
    try {
        s.run(s.commit, u"COMMIT"_s);
    } catch (const Error &) {
        // A commit the engine refused (busy readers, full disk) leaves the
        // transaction open: end it, the caller learns of the failure.
        if (!sqlite3_get_autocommit(s.db))
            sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_changePending = false;
        throw;
    }
    if (std::exchange(m_changePending, false))
        notifyChanged();
}

template<typename Write>
auto InvoiceTable::writeWith(Write write)
{
    if (m_writeDepth > 0) {
        auto result = write(statements());
        m_changePending = true;
        return result;
    }
    WriteTransaction transaction(*this);
    auto result = write(statements());
    m_changePending = true;
    transaction.commit();
    return result;
}

InvoiceTable::WriteTransaction::WriteTransaction(InvoiceTable &table)
    : m_table(table)
{
    m_table.begin();
    m_open = true;
}

InvoiceTable::WriteTransaction::~WriteTransaction()
{
    if (m_open && m_table.m_writeDepth > 0) {
        try {
            m_table.finish(false);
        } catch (const Error &) {
            // Nothing sensible to do while unwinding; the engine ends the
            // transaction when the connection closes.
        }
    }
}

void InvoiceTable::WriteTransaction::commit()
{
    if (!m_open)
        return;
    m_open = false;
    m_table.finish(true);
}

qint64 InvoiceTable::findByKey(const QString &company, const QString &invoiceDate, const QString &invoiceNo) const
{
    Statements &s = statements();
    sqlite::Statement &query = s.get(s.find,
        u"SELECT ID FROM Fatura WHERE Company = ? AND InvoiceDate = ? AND InvoiceNo = ? ORDER BY ID LIMIT 1"_s);
    sqlite::ResetOnExit use(query);
    query.bind(1, cutToCharacters(company, FieldSize::Company));
    query.bind(2, cutToCharacters(invoiceDate, FieldSize::InvoiceDate));
    query.bind(3, cutToCharacters(invoiceNo, FieldSize::InvoiceNo));
    return query.next() ? query.int64At(0) : 0;
}

qint64 InvoiceTable::store(InvoiceRecord record)
{
    cutToFieldSizes(record);
    return writeWith([&](Statements &s) {
        if (record.id != 0) {
            sqlite::Statement &update = s.get(s.update, updateSql());
            sqlite::ResetOnExit use(update);
            bindWritten(update, record);
            update.bind(WrittenCount + 1, record.id);
            update.next();
            if (sqlite3_changes(s.db) > 0)
                return record.id;
            // The row is gone (deleted meanwhile): keep the data as a new record.
        }
        sqlite::Statement &insert = s.get(s.insert, insertSql());
        sqlite::ResetOnExit use(insert);
        bindWritten(insert, record);
        insert.next();
        return qint64(sqlite3_last_insert_rowid(s.db));
    });
}

std::optional<InvoiceRecord> InvoiceTable::record(qint64 id) const
{
    Statements &s = statements();
    sqlite::Statement &query = s.get(s.select,
        u"SELECT ID, VornID, VornType, Company, TaxID, eMail, AccountNo, InvoiceNo, InvoiceDate, "
        u"InvoiceType, RoundType, InvoiceTotal, DistributionList, DrugList FROM Fatura WHERE ID = ?"_s);
    sqlite::ResetOnExit use(query);
    query.bind(1, id);
    if (!query.next())
        return std::nullopt;
    InvoiceRecord r;
    r.id = query.int64At(0);
    if (!query.isNullAt(1))
        r.vornId = qint32(query.int64At(1));
    r.vornType = qint32(query.int64At(2));
    r.company = query.textAt(3);
    r.taxId = query.textAt(4);
    r.eMail = query.textAt(5);
    r.accountNo = query.textAt(6);
    r.invoiceNo = query.textAt(7);
    r.invoiceDate = query.textAt(8);
    r.invoiceType = query.textAt(9);
    r.roundType = query.textAt(10);
    r.invoiceTotal = query.doubleAt(11);
    r.distributionList = query.textAt(12);
    r.drugList = query.textAt(13);
    return r;
}

void InvoiceTable::setVornId(qint64 id, qint32 vornId)
{
    writeWith([&](Statements &s) {
        sqlite::Statement &query = s.get(s.setVornId, u"UPDATE Fatura SET VornID = ? WHERE ID = ?"_s);
        sqlite::ResetOnExit use(query);
        query.bind(1, vornId);
        query.bind(2, id);
        query.next();
        return 0;
    });
}

void InvoiceTable::deleteRecord(qint64 id)
{
    writeWith([&](Statements &s) {
        sqlite::Statement &query = s.get(s.remove, u"DELETE FROM Fatura WHERE ID = ?"_s);
        sqlite::ResetOnExit use(query);
        query.bind(1, id);
        query.next();
        return 0;
    });
}

int InvoiceTable::deleteTransferred(qint32 vornType)
{
    return writeWith([&](Statements &s) {
        sqlite::Statement &query =
            s.get(s.removeTransferred, u"DELETE FROM Fatura WHERE VornType = ? AND VornID > 0"_s);
        sqlite::ResetOnExit use(query);
        query.bind(1, vornType);
        query.next();
        return sqlite3_changes(s.db);
    });
}

void InvoiceTable::setChangeListener(std::function<void()> listener)
{
    m_changeListener = std::move(listener);
}

void InvoiceTable::notifyChanged()
{
    if (m_changeListener)
        m_changeListener();
}

} // namespace medrova::store
