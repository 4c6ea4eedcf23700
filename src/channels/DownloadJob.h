#pragma once
// SourceKind::HttpDownload: the wholesaler's dialog, then one GET on its
// server through its download channel, then the document read under the
// wholesaler's code with its rules. The channel belongs to the dispatcher
// and outlives the job; while it works, another press of the same
// wholesaler is refused.
#include "InvoiceDownloadChannel.h"
#include "LocalImportJobs.h"

#include <QPointer>
#include <QStringList>

#include <optional>

namespace medrova::channels {

class DownloadJob final : public DocumentJob
{
    Q_OBJECT
public:
    DownloadJob(const Wholesaler &wholesaler, ImportContext context, InvoiceDownloadChannel &channel,
                QObject *parent = nullptr);

protected:
    void run() override;

private:
    // The values the wholesaler's dialog gave, and the server setting they
    // go to; nothing when the user cancelled.
    struct Request
    {
        platform::SettingId server;
        QStringList values;
    };
    std::optional<Request> ask();
    void channelFinished(const DownloadResult &result);

    QPointer<InvoiceDownloadChannel> m_channel;
};

} // namespace medrova::channels
