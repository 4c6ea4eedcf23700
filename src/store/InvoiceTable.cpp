#include "InvoiceTable.h"

#include "SqliteFile.h"

#include "platform/Error.h"
#include "platform/WindowsPath.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova {

namespace {

constexpr int BusyTimeoutMs = 5000;

// The columns this program writes, in the order of the bound values.
constexpr QLatin1StringView WrittenColumns[] = {
    "VornID"_L1, "VornType"_L1, "Company"_L1, "TaxID"_L1, "eMail"_L1, "AccountNo"_L1, "InvoiceNo"_L1,
    "InvoiceDate"_L1, "InvoiceType"_L1, "RoundType"_L1, "InvoiceTotal"_L1, "DistributionList"_L1,
    "DrugList"_L1,
};

QString engineMessage(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

// Empty texts are stored as '' rather than NULL, so key lookups by '=' find them.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QString(u""_s)) : QVariant(text);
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

QString updateSql()
{
    QStringList assignments;
    for (const auto column : WrittenColumns)
        assignments << QString(column) + u" = ?"_s;
    return u"UPDATE Fatura SET "_s + assignments.join(u", "_s) + u" WHERE ID = ?"_s;
}

void bindWritten(QSqlQuery &query, const InvoiceRecord &r)
{
    int i = 0;
    query.bindValue(i++, r.vornId);
    query.bindValue(i++, r.vornType);
    query.bindValue(i++, textValue(r.company));
    query.bindValue(i++, textValue(r.taxId));
    query.bindValue(i++, textValue(r.eMail));
    query.bindValue(i++, textValue(r.accountNo));
    query.bindValue(i++, textValue(r.invoiceNo));
    query.bindValue(i++, textValue(r.invoiceDate));
    query.bindValue(i++, textValue(r.invoiceType));
    query.bindValue(i++, textValue(r.roundType));
    query.bindValue(i++, r.invoiceTotal);
    query.bindValue(i++, textValue(r.distributionList));
    query.bindValue(i++, textValue(r.drugList));
}

} // namespace

QString invoiceTableFile(const QString &folder)
{
    QString dir = platform::hostPath(folder);
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QLatin1StringView(InvoiceTableFileName);
}

// Queries prepared once per open connection, each on first use, so a table of
// a foreign structure still opens and serves what it can.
struct InvoiceTable::Statements
{
    explicit Statements(const QSqlDatabase &database)
        : db(database)
    {
    }

    QSqlQuery &get(std::optional<QSqlQuery> &slot, const QString &sql)
    {
        if (!slot) {
            QSqlQuery query(db);
            if (!query.prepare(sql))
                throw Error(engineMessage(query.lastError()));
            slot.emplace(std::move(query));
        }
        return *slot;
    }

    QSqlDatabase db;
    std::optional<QSqlQuery> begin, commit, rollback, savepoint, release, rollbackTo;
    std::optional<QSqlQuery> insert, update, find, select, setVornId, remove, removeTransferred;
};

namespace {

void run(QSqlQuery &query)
{
    if (!query.exec()) {
        const QString message = engineMessage(query.lastError());
        query.finish();
        throw Error(message);
    }
}

} // namespace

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
    if (m_folder.isEmpty())
        throw Error(u"Fatura tablosunun klasörü belirtilmemiş."_s);
    const QString path = invoiceTableFile(m_folder);
    // The driver would create a missing file; a missing table is an error here.
    if (!QFileInfo::exists(path))
        throw Error(u"Fatura tablosu bulunamadı: "_s + path);

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyTimeoutMs));
    if (!db.open()) {
        const QString message = engineMessage(db.lastError());
        throw Error(message);
    }
    // The take-over tool commits invoice after invoice; wait for its locks in
    // fine steps so this program gets its turn.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite::setBusyTimeout(*static_cast<sqlite3 *const *>(handle.constData()), BusyTimeoutMs);
    // Rollback journal and full sync: the take-over tool shares the file and
    // every committed invoice must survive a power cut.
    QSqlQuery pragma(db);
    for (const QString &sql : {u"PRAGMA journal_mode = DELETE"_s, u"PRAGMA synchronous = FULL"_s}) {
        if (!pragma.exec(sql)) {
            const QString message = engineMessage(pragma.lastError());
            pragma = QSqlQuery();
            db.close();
            throw Error(message);
        }
        pragma.finish();
    }
    // Serves the list (one wholesaler, ordered like Index1) from an index; a
    // table without these columns simply goes without it.
    pragma.exec(u"CREATE INDEX IF NOT EXISTS IndexList ON Fatura (VornType, Company, InvoiceDate, InvoiceNo)"_s);
    pragma.finish();
    m_statements = std::make_unique<Statements>(db);
    m_writeDepth = 0;
    m_changePending = false;
}

void InvoiceTable::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (m_writeDepth > 0 && db.isOpen())
        QSqlQuery(db).exec(u"ROLLBACK"_s);
    m_writeDepth = 0;
    m_changePending = false;
    m_statements.reset();
    db.close();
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
        run(s.get(s.begin, u"BEGIN IMMEDIATE"_s));
    else
        run(s.get(s.savepoint, u"SAVEPOINT nested"_s));
    ++m_writeDepth;
}

void InvoiceTable::finish(bool commit)
{
    Statements &s = statements();
    --m_writeDepth;
    if (m_writeDepth > 0) {
        if (!commit)
            run(s.get(s.rollbackTo, u"ROLLBACK TO nested"_s));
        run(s.get(s.release, u"RELEASE nested"_s));
        return;
    }
    if (commit) {
        QSqlQuery &query = s.get(s.commit, u"COMMIT"_s);
        if (!query.exec()) {
            // A commit the engine refused leaves the transaction open: end it.
            const QString message = engineMessage(query.lastError());
            s.get(s.rollback, u"ROLLBACK"_s).exec();
            m_changePending = false;
            throw Error(message);
        }
        if (std::exchange(m_changePending, false))
            notifyChanged();
    } else {
        m_changePending = false;
        run(s.get(s.rollback, u"ROLLBACK"_s));
    }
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
    QSqlQuery &query = s.get(s.find,
        u"SELECT ID FROM Fatura WHERE Company = ? AND InvoiceDate = ? AND InvoiceNo = ? ORDER BY ID LIMIT 1"_s);
    query.bindValue(0, textValue(cutToCharacters(company, FieldSize::Company)));
    query.bindValue(1, textValue(cutToCharacters(invoiceDate, FieldSize::InvoiceDate)));
    query.bindValue(2, textValue(cutToCharacters(invoiceNo, FieldSize::InvoiceNo)));
    run(query);
    const qint64 id = query.next() ? query.value(0).toLongLong() : 0;
    query.finish(); // releases the read lock at once
    return id;
}

qint64 InvoiceTable::store(InvoiceRecord record)
{
    cutToFieldSizes(record);
    return writeWith([&](Statements &s) {
        if (record.id != 0) {
            QSqlQuery &update = s.get(s.update, updateSql());
            bindWritten(update, record);
            update.bindValue(int(std::size(WrittenColumns)), record.id);
            run(update);
            if (update.numRowsAffected() > 0)
                return record.id;
            // The row is gone (deleted meanwhile): keep the data as a new record.
        }
        QSqlQuery &insert = s.get(s.insert, insertSql());
        bindWritten(insert, record);
        run(insert);
        return insert.lastInsertId().toLongLong();
    });
}

std::optional<InvoiceRecord> InvoiceTable::record(qint64 id) const
{
    Statements &s = statements();
    QSqlQuery &query = s.get(s.select,
        u"SELECT ID, VornID, VornType, Company, TaxID, eMail, AccountNo, InvoiceNo, InvoiceDate, "
        u"InvoiceType, RoundType, InvoiceTotal, DistributionList, DrugList FROM Fatura WHERE ID = ?"_s);
    query.bindValue(0, id);
    run(query);
    if (!query.next()) {
        query.finish();
        return std::nullopt;
    }
    InvoiceRecord r;
    r.id = query.value(0).toLongLong();
    if (!query.isNull(1))
        r.vornId = query.value(1).toInt();
    r.vornType = query.value(2).toInt();
    r.company = query.value(3).toString();
    r.taxId = query.value(4).toString();
    r.eMail = query.value(5).toString();
    r.accountNo = query.value(6).toString();
    r.invoiceNo = query.value(7).toString();
    r.invoiceDate = query.value(8).toString();
    r.invoiceType = query.value(9).toString();
    r.roundType = query.value(10).toString();
    r.invoiceTotal = query.value(11).toDouble();
    r.distributionList = query.value(12).toString();
    r.drugList = query.value(13).toString();
    query.finish();
    return r;
}

void InvoiceTable::setVornId(qint64 id, qint32 vornId)
{
    writeWith([&](Statements &s) {
        QSqlQuery &query = s.get(s.setVornId, u"UPDATE Fatura SET VornID = ? WHERE ID = ?"_s);
        query.bindValue(0, vornId);
        query.bindValue(1, id);
        run(query);
        return 0;
    });
}

void InvoiceTable::deleteRecord(qint64 id)
{
    writeWith([&](Statements &s) {
        QSqlQuery &query = s.get(s.remove, u"DELETE FROM Fatura WHERE ID = ?"_s);
        query.bindValue(0, id);
        run(query);
        return 0;
    });
}

int InvoiceTable::deleteTransferred(qint32 vornType)
{
    return writeWith([&](Statements &s) {
        QSqlQuery &query = s.get(s.removeTransferred, u"DELETE FROM Fatura WHERE VornType = ? AND VornID > 0"_s);
        query.bindValue(0, vornType);
        run(query);
        return query.numRowsAffected();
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

} // namespace medrova
