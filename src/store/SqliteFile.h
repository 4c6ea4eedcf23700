#pragma once
// Thin RAII wrapper over the SQLite C API, for the maintenance work on the
// table file (creation, check, recovery) that needs the engine's own result
// codes. Errors throw medrova::platform::Error with the engine's message.
#include "platform/Error.h"

#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace medrova::store::sqlite {

class Statement;

// An engine error with its primary result code (SQLITE_CORRUPT, ...).
class EngineError : public platform::Error
{
public:
    EngineError(const QString &message, int code)
        : platform::Error(message)
        , m_code(code)
    {
    }
    int code() const { return m_code; }
    // Another connection holds a lock the statement needed (SQLITE_BUSY,
    // SQLITE_LOCKED): trying again later may succeed.
    bool isLocked() const;

private:
    int m_code;
};

class File
{
public:
    enum class Mode { ReadWrite, ReadWriteCreate, ReadOnly };

    // Opens `path`; a busy timeout of `busyTimeoutMs` lets short locks of
    // other processes pass.
    File(const QString &path, Mode mode, int busyTimeoutMs = 5000);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }

    // Runs one or more statements without results.
    void exec(const char *sql);
    void exec(const QString &sql);
    // Like exec(), but returns the engine's result code instead of throwing.
    int tryExec(const QString &sql);

    QString errorMessage() const;
    int errorCode() const;
    void close();

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
};

class Statement
{
public:
    Statement(File &file, const QString &sql);
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *handle() const { return m_stmt; }

    // One step: true while a row is there, false when done; throws on error.
    bool next();
    // One step returning the engine's code (SQLITE_ROW, SQLITE_DONE or an error).
    int step();
    void reset();

    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString &value);
    void bind(int index, int value) { bind(index, qint64(value)); }

    int columnCount() const;
    qint64 int64At(int column) const;
    double doubleAt(int column) const;
    QString textAt(int column) const;
    bool isNullAt(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Resets a statement when its use ends, also on error, so no read lock
// outlives the call (the take-over tool must be able to commit).
class ResetOnExit
{
public:
    explicit ResetOnExit(Statement &statement)
        : m_statement(statement)
    {
    }
    ~ResetOnExit() { m_statement.reset(); }
    ResetOnExit(const ResetOnExit &) = delete;
    ResetOnExit &operator=(const ResetOnExit &) = delete;

private:
    Statement &m_statement;
};

// Waits up to `timeoutMs` for locks of other connections, trying again every
// 100 microseconds. SQLite's own busy timeout backs off to 100 ms naps, which
// lets a process that commits in a tight loop keep the lock for ever.
void setBusyTimeout(sqlite3 *db, int timeoutMs);

// Quotes an identifier for SQL ("a""b").
QString quoteIdentifier(const QString &name);

// IDs as the list of an IN (...) written into a statement ("3,17,42"): for
// numbers of our own making only.
QString idList(const QList<qint64> &ids);

} // namespace medrova::store::sqlite
