/*
 * Watches another process on Linux through a pidfd. The constructor opens the pidfd, and a socket
 * notifier turns its readability into ended() within the event loop. waitForEnd() polls the same
 * descriptor while blocking, and terminate() kills the process through it. A process that is
 * already gone when the watch starts still gets ended(), queued so that a connection made right
 * after construction catches it, and ended() is emitted at most once.
 */
#include "platform/ProcessWait.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace medrova::platform {

// A pidfd becomes readable when its process ends, whoever its parent is.
struct ProcessWatch::Handle
{
    // -1 unless a pidfd was opened; the destructor closes it.
    int fd = -1;
    bool gone = false; // the process was not there when the watch began
    QSocketNotifier *notifier = nullptr;
};

namespace {

int openPidFd(qint64 processId)
{
    return int(::syscall(SYS_pidfd_open, pid_t(processId), 0u));
}

} // namespace

ProcessWatch::ProcessWatch(qint64 processId, QObject *parent)
    : QObject(parent)
    , m_processId(processId)
    , m_handle(std::make_unique<Handle>())
{
    // Zero, negative ids and ids that do not fit pid_t name no process, so they count as already
    // ended.
    if (processId <= 0 || pid_t(processId) != processId) {
        m_handle->gone = true;
    } else {
        m_handle->fd = openPidFd(processId);
        // ESRCH means the process ended before the watch began; any other failure leaves fd at -1,
        // so isValid() is false and ended() never comes.
        if (m_handle->fd < 0 && errno == ESRCH)
            m_handle->gone = true;
    }

    if (m_handle->gone) {
        QMetaObject::invokeMethod(this, &ProcessWatch::notifyEnded, Qt::QueuedConnection);
    } else if (m_handle->fd >= 0) {
        m_handle->notifier = new QSocketNotifier(qintptr(m_handle->fd), QSocketNotifier::Read, this);
        connect(m_handle->notifier, &QSocketNotifier::activated, this, &ProcessWatch::notifyEnded);
    }
}

ProcessWatch::~ProcessWatch()
{
    delete m_handle->notifier;
    if (m_handle->fd >= 0)
        ::close(m_handle->fd);
}

bool ProcessWatch::isValid() const
{
    return m_handle->gone || m_handle->fd >= 0;
}

bool ProcessWatch::waitForEnd(int timeoutMs)
{
    if (m_handle->gone)
        return true;
    if (m_handle->fd < 0)
        return false;
    // A negative time-out waits for ever. The remaining time is read again on each pass, so a
    // retry after EINTR keeps the first deadline, and it is capped at INT_MAX for poll().
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    for (;;) {
        pollfd entry{m_handle->fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        const int result = ::poll(&entry, 1, left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX)));
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool ProcessWatch::terminate()
{
    if (m_handle->gone)
        return true;
    if (m_handle->fd < 0)
        return false;
    // Through the pidfd, so the signal cannot reach a process that took the id over.
    if (::syscall(SYS_pidfd_send_signal, m_handle->fd, SIGKILL, nullptr, 0u) == 0)
        return true;
    // ESRCH means the process had already ended, which counts as success.
    return errno == ESRCH;
}

void ProcessWatch::notifyEnded()
{
    // A pidfd stays readable after its process ends, so the notifier is switched off; otherwise it
    // would fire on every pass of the event loop.
    if (m_handle->notifier)
        m_handle->notifier->setEnabled(false);
    if (m_endedSent)
        return;
    m_endedSent = true;
    emit ended();
}

} // namespace medrova::platform
