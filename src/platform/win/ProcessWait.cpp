/*
 * Watches another process by its id through a Win32 process handle and emits ended() at most once.
 * The signal comes either from a QWinEventNotifier on the event loop, or, for an id that names no
 * process, from a queued call. The constructor leaves the watch in one of three states: gone,
 * holding an open handle, or neither, in which case isValid is false. waitForEnd and terminate
 * work synchronously on the same handle. The destructor deletes the notifier before it closes the
 * handle that the notifier waits on.
 */
#include "platform/ProcessWait.h"

#include <QWinEventNotifier>

#include <windows.h>

namespace medrova::platform {

// A process handle is signalled when its process ends.
struct ProcessWatch::Handle
{
    HANDLE process = nullptr;
    bool gone = false; // the process was not there when the watch began
    QWinEventNotifier *notifier = nullptr;
};

ProcessWatch::ProcessWatch(qint64 processId, QObject *parent)
    : QObject(parent)
    , m_processId(processId)
    , m_handle(std::make_unique<Handle>())
{
    // Zero, negative or over-DWORD ids cannot name a process, so the process counts as already
    // ended.
    if (processId <= 0 || DWORD(processId) != processId) {
        m_handle->gone = true;
    } else {
        m_handle->process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, DWORD(processId));
        // Without terminate rights the handle is opened for waiting only; terminate() then fails
        // unless the process has ended.
        if (!m_handle->process && ::GetLastError() == ERROR_ACCESS_DENIED)
            m_handle->process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(processId));
        // No process has that id (any more).
        if (!m_handle->process && ::GetLastError() == ERROR_INVALID_PARAMETER)
            m_handle->gone = true;
    }

    if (m_handle->gone) {
        // Queued, so that a caller who connects to ended() after construction still receives it.
        QMetaObject::invokeMethod(this, &ProcessWatch::notifyEnded, Qt::QueuedConnection);
    } else if (m_handle->process) {
        m_handle->notifier = new QWinEventNotifier(m_handle->process, this);
        connect(m_handle->notifier, &QWinEventNotifier::activated, this, &ProcessWatch::notifyEnded);
    }
}

ProcessWatch::~ProcessWatch()
{
    delete m_handle->notifier;
    if (m_handle->process)
        ::CloseHandle(m_handle->process);
}

bool ProcessWatch::isValid() const
{
    return m_handle->gone || m_handle->process;
}

bool ProcessWatch::waitForEnd(int timeoutMs)
{
    if (m_handle->gone)
        return true;
    if (!m_handle->process)
        return false;
    return ::WaitForSingleObject(m_handle->process, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) == WAIT_OBJECT_0;
}

bool ProcessWatch::terminate()
{
    if (m_handle->gone)
        return true;
    if (!m_handle->process)
        return false;
    if (::TerminateProcess(m_handle->process, 1))
        return true;
    // TerminateProcess can fail because the process has already ended; a zero-timeout wait tells
    // the two cases apart.
    return ::WaitForSingleObject(m_handle->process, 0) == WAIT_OBJECT_0;
}

void ProcessWatch::notifyEnded()
{
    // A signalled process handle stays signalled, so the notifier is switched off; m_endedSent
    // keeps ended() to a single emission.
    if (m_handle->notifier)
        m_handle->notifier->setEnabled(false);
    if (m_endedSent)
        return;
    m_endedSent = true;
    emit ended();
}

} // namespace medrova::platform
