/*
 * Implements the SQLite wrappers. File owns one connection, opened with full mutexing and the busy
 * handler below. Statement owns one prepared statement on such a connection. Both turn failing
 * result codes into an EngineError that carries the primary code.
 */
#include "SqliteFile.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <sqlite3.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store::sqlite {

bool EngineError::isLocked() const
{
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

File::File(const QString &path, Mode mode, int busyTimeoutMs)
    : m_path(path)
{
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    // sqlite3_open_v2 may return a handle even when it fails. The message is taken from that
    // handle when there is one, otherwise from the code. The handle is then closed and nulled so
    // the destructor does not close it a second time.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EngineError(message, rc);
    }
    // With extended codes off, errorCode() gives primary codes; the & 0xff masks elsewhere strip
    // any extended bits as well.
    sqlite3_extended_result_codes(m_db, 0);
    setBusyTimeout(m_db, busyTimeoutMs);
}

File::~File()
{
    close();
}

void File::close()
{
    if (m_db) {
        // Statements are finalised by their owners; close_v2 copes with strays.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void File::exec(const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : errorMessage();
        sqlite3_free(error);
        throw EngineError(message, rc & 0xff);
    }
}

void File::exec(const QString &sql)
{
    exec(sql.toUtf8().constData());
}

int File::tryExec(const QString &sql)
{
    return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) & 0xff;
}

QString File::errorMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

int File::errorCode() const
{
    return sqlite3_errcode(m_db);
}

Statement::Statement(File &file, const QString &sql)
    : Statement(file.handle(), sql)
{
}

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    // Only the first statement in `sql` is prepared, because the tail pointer is null and any text
    // after it is ignored.
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw EngineError(message, rc & 0xff);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

int Statement::step()
{
    return sqlite3_step(m_stmt) & 0xff;
}

// A lock that outlasts the busy handler's wait arrives here as SQLITE_BUSY and throws an
// EngineError whose isLocked() is true.
bool Statement::next()
{
    const int rc = step();
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw EngineError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc & 0xff);
}

// Ends the statement's read so its lock is released; bindings stay in place.
void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

void Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
}

void Statement::bind(int index, const QString &value)
{
    const QByteArray text = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the temporary UTF-8 buffer may be freed as
    // soon as the call returns.
    sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

qint64 Statement::int64At(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::doubleAt(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::textAt(int column) const
{
    // Calls column_text before column_bytes so that the byte count matches the text. A NULL column
    // reads as an empty string; isNullAt tells NULL apart from empty text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

bool Statement::isNullAt(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

void setBusyTimeout(sqlite3 *db, int timeoutMs)
{
    // A writer that commits in a loop holds its exclusive lock nearly all
    // the time and leaves a gap of a fraction of a millisecond between two
    // commits: the lock is tried every 100 microseconds to find it. The wait
    // is measured on the clock, from the first try of this statement.
    static_assert(sizeof(void *) >= sizeof(int));
    // The limit is passed inside the user pointer, and a negative limit becomes 0, which gives up
    // on the first call. With 5000 ms the handler naps at most about 50,000 times.
    sqlite3_busy_handler(
        db,
        [](void *limit, int tries) -> int {
            using Clock = std::chrono::steady_clock;
            thread_local Clock::time_point start;
            const Clock::time_point now = Clock::now();
            if (tries == 0)
                start = now;
            if (now - start >= std::chrono::milliseconds(int(reinterpret_cast<quintptr>(limit))))
                return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return 1;
        },
        reinterpret_cast<void *>(quintptr(std::max(timeoutMs, 0))));
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

// For example, {3, 17, 42} gives "3,17,42", and an empty list gives an empty string.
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

} // namespace medrova::store::sqlite
