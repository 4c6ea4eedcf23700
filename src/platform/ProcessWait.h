#pragma once
// Waiting for another process to end through a handle on the process itself
// (a pidfd on Linux, a process handle on Windows), not by asking after its
// id now and then: the id of an ended process can be given to a new one.
#include <QObject>

#include <memory>

namespace medrova::platform {

class ProcessWatch : public QObject
{
    Q_OBJECT

public:
    // Takes a handle on the process `processId`. A process that is already
    // gone, or an id that names none, counts as ended.
    explicit ProcessWatch(qint64 processId, QObject *parent = nullptr);
    ~ProcessWatch() override;

    qint64 processId() const { return m_processId; }

    // False when no handle could be taken on a process that is there (for
    // instance one we may not watch); such a process never counts as ended.
    bool isValid() const;

    // Blocks until the process has ended or `timeoutMs` milliseconds have
    // passed (a negative value waits without limit). True when it has ended.
    bool waitForEnd(int timeoutMs);

    // Ends the process at once. True when it has been ended or was gone.
    bool terminate();

signals:
    // Emitted once, from the event loop, when the process has ended (also
    // when it was gone before the watch began).
    void ended();

private:
    void notifyEnded();

    struct Handle;
    qint64 m_processId = 0;
    std::unique_ptr<Handle> m_handle;
    bool m_endedSent = false;
};

} // namespace medrova::platform
