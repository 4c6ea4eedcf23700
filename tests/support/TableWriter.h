#pragma once
// Another process on the invoice table (tests/support/sql_writer.cpp), the
// way the host program's take-over tool writes it.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs `sql` on the table file in one short transaction of another process;
// true when it committed.
bool writeFromOtherProcess(const QString &tableFile, const QString &sql);

// Another process holds the table's exclusive lock (no other connection can
// read or write it) from construction until release(), with `sql` written
// inside; release() commits it. Released at the latest on destruction.
class TableLock
{
public:
    explicit TableLock(const QString &tableFile, const QString &sql = QStringLiteral("SELECT 1"));
    ~TableLock();
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

    // The lock is held (false when the process could not take it).
    bool isHeld() const { return m_held; }
    // Commits and ends the process; true when it committed.
    bool release();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_held = false;
};
