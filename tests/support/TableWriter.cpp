/*
 * Runs the MEDROVA_SQL_WRITER executable as another connection on the invoice table.
 * writeFromOtherProcess runs one statement and waits for the process to end. TableLock keeps the
 * process alive, holding its lock, until a file named stop appears in the lock's own temporary
 * folder. Success is read from the exit status and code, and standard error is logged when the
 * code is not zero.
 */
#include "TableWriter.h"

#include <QFile>
#include <QtGlobal>

namespace {

const QString writer = QStringLiteral(MEDROVA_SQL_WRITER);

} // namespace

bool writeFromOtherProcess(const QString &tableFile, const QString &sql)
{
    QProcess process;
    process.start(writer, {tableFile, sql});
    if (!process.waitForFinished(30000))
        return false;
    if (process.exitCode() != 0)
        qWarning("writer: %s", process.readAllStandardError().constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TableLock::TableLock(const QString &tableFile, const QString &sql)
{
    m_process.start(writer, {tableFile, sql, m_dir.filePath(QStringLiteral("stop"))});
    // "locked" once the lock is taken; nothing (and an exit) when it could not.
    while (m_process.waitForReadyRead(30000)) {
        if (m_process.canReadLine()) {
            m_held = m_process.readLine().trimmed() == "locked";
            break;
        }
    }
    if (!m_held)
        qWarning("lock: %s", m_process.readAllStandardError().constData());
}

TableLock::~TableLock()
{
    release();
}

bool TableLock::release()
{
    // The process has already ended, because it never took the lock or because release() already
    // ran, so the result comes from that exit.
    if (m_process.state() == QProcess::NotRunning)
        return m_held && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    // The file's existence is the signal; it stays empty.
    QFile stop(m_dir.filePath(QStringLiteral("stop")));
    stop.open(QIODevice::WriteOnly);
    stop.close();
    if (!m_process.waitForFinished(30000)) {
        // Killing it means the destructor never leaves a process holding the lock.
        m_process.kill();
        m_process.waitForFinished();
        return false;
    }
    if (m_process.exitCode() != 0)
        qWarning("lock: %s", m_process.readAllStandardError().constData());
    return m_held && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}
