#pragma once
// Carries out the self-update's actions: the two requests through one
// HttpClient, everything visible through the main window's side. The
// state machine itself (update::SelfUpdate) stays free of both.
#include "net/HttpClient.h"
#include "update/SelfUpdate.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace medrova::app {

// Start-up never waits longer than this on a silent update server.
struct UpdateTimeouts
{
    // The whole version check, connection included.
    std::chrono::milliseconds versionCheck{30'000};
    // The download ends when no byte has arrived for this long.
    std::chrono::milliseconds downloadIdle{30'000};
};

// What the update asks of the window.
struct UpdateWindowSide
{
    std::function<void(const QString &caption)> setCaption;
    std::function<void(const QString &text, qint64 maximum)> showDownloadPanel;
    std::function<void(qint64 received)> downloadProgress;
    std::function<void()> hideDownloadPanel;
    std::function<void(const QString &message)> showError;
    // Writes and starts the companion for the verified `file`; throws with
    // the message to show when that cannot be done.
    std::function<void(const QString &file, const QByteArray &sha256)> handOver;
    // The update has ended: HandingOver (the window closes) or any other end
    // (start-up goes on).
    std::function<void(update::UpdateState state)> finished;
};

class UpdateRunner : public QObject
{
    Q_OBJECT
public:
    UpdateRunner(update::SelfUpdateSettings settings, UpdateTimeouts timeouts, UpdateWindowSide window,
                 QObject *parent = nullptr);

    // Once; the rest happens in the client's events.
    void start();

    const update::SelfUpdate &machine() const { return m_update; }

private:
    void perform(const update::UpdateActions &actions);
    void requestFinished(int errorCode);

    update::SelfUpdate m_update;
    UpdateTimeouts m_timeouts;
    UpdateWindowSide m_window;
    net::HttpClient m_client;
    QString m_downloadTarget; // Windows path, as the machine named it
    bool m_downloading = false;
};

} // namespace medrova::app
