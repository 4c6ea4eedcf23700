/*
 * Drives the self-update by running the actions that update::SelfUpdate returns. start() hands the
 * machine's first actions to perform(), which carries each one out in order. The single HttpClient
 * carries both requests, and each finished request comes back through the queued
 * requestFinished(). requestFinished() gives the result to the machine, and the actions it returns
 * go through perform() again. m_downloading is the only state that tells the version-file request
 * from the download.
 */
#include "UpdateRunner.h"

#include "platform/Error.h"
#include "platform/WindowsPath.h"

namespace medrova::app {

using update::UpdateAction;

UpdateRunner::UpdateRunner(update::SelfUpdateSettings settings, UpdateTimeouts timeouts, UpdateWindowSide window,
                           QObject *parent)
    : QObject(parent)
    , m_update(std::move(settings))
    , m_timeouts(timeouts)
    , m_window(std::move(window))
{
    // Only the download is streamed to disk, at the host spelling of the target path; the version
    // file's body is later taken from m_client.body().
    connect(&m_client, &net::HttpClient::bodyBegins, this, [this] {
        // The new executable goes straight into its file; the version file
        // stays in memory.
        if (m_downloading)
            m_client.writeBodyTo(platform::hostPath(m_downloadTarget));
    });
    connect(&m_client, &net::HttpClient::bodyData, this, [this](qint64 received, qint64) {
        // The progress callback is optional and only runs during the download.
        if (m_downloading && m_window.downloadProgress)
            m_window.downloadProgress(received);
    });
    // Queued: the next request is started outside the client's own event.
    connect(&m_client, &net::HttpClient::requestFinished, this, &UpdateRunner::requestFinished,
            Qt::QueuedConnection);
}

void UpdateRunner::start()
{
    perform(m_update.start());
}

void UpdateRunner::requestFinished(int errorCode)
{
    // The flag is cleared before the machine is asked, so a StartDownload action it returns can
    // set it again.
    if (m_downloading) {
        m_downloading = false;
        perform(m_update.downloadFinished(errorCode, m_downloadTarget));
    } else {
        // A failed request hands the machine an empty body instead of whatever the client may
        // hold.
        const QByteArray body = errorCode == 0 ? m_client.body() : QByteArray();
        perform(m_update.versionFileReceived(errorCode, body));
    }
}

void UpdateRunner::perform(const update::UpdateActions &actions)
{
    // Actions run in list order; HandOver and FinishStartup return at once, so any actions after
    // them in the list are never carried out.
    for (const UpdateAction &action : actions) {
        switch (action.kind) {
        case UpdateAction::Kind::FetchVersionFile: {
            net::RequestOptions options;
            options.deadline = m_timeouts.versionCheck;
            options.connectTimeout = m_timeouts.versionCheck;
            // The version file may be at most 64 KiB.
            options.maxBodyBytes = 64 * 1024;
            m_downloading = false;
            m_client.get(action.url, options);
            break;
        }
        case UpdateAction::Kind::StartDownload: {
            net::RequestOptions options;
            options.idleTimeout = m_timeouts.downloadIdle;
            options.connectTimeout = m_timeouts.downloadIdle;
            // More than announced cannot pass the size check anyway.
            options.maxBodyBytes = action.size + 1;
            // Kept for bodyBegins, which writes to it, and for downloadFinished(), which is told
            // which file was written.
            m_downloadTarget = action.target;
            m_downloading = true;
            m_client.get(action.url, options);
            break;
        }
        case UpdateAction::Kind::SetCaption:
            m_window.setCaption(action.text);
            break;
        case UpdateAction::Kind::ShowDownloadPanel:
            m_window.showDownloadPanel(action.text, action.size);
            break;
        case UpdateAction::Kind::HideDownloadPanel:
            m_window.hideDownloadPanel();
            break;
        case UpdateAction::Kind::ShowError:
            m_window.showError(action.text);
            break;
        case UpdateAction::Kind::HandOver:
            // When the hand-over throws, the machine's handOverFailed() actions are run
            // recursively and finished() is not called here; those actions decide how the update
            // ends.
            try {
                m_window.handOver(action.target, action.sha256);
            } catch (const std::exception &error) {
                perform(m_update.handOverFailed(platform::messageOf(error)));
                return;
            }
            m_window.finished(m_update.state());
            return;
        case UpdateAction::Kind::FinishStartup:
            m_window.finished(m_update.state());
            return;
        }
    }
}

} // namespace medrova::app
