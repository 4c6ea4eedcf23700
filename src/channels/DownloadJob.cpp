/*
 * Runs one HTTP download import on the wholesaler's shared InvoiceDownloadChannel. ask() turns the
 * wholesaler's dialog answer into a server setting and the values for the channel's form. run()
 * builds the URL from them, removes any stale file and starts the channel. channelFinished() turns
 * the channel's result into a document read, a message or a cancellation. The channel's signals
 * reach this job only between start() and channelFinished(), so later jobs of the same wholesaler
 * share the channel without crossing.
 */
#include "DownloadJob.h"

#include "RequestTexts.h"

#include "platform/Error.h"
#include "platform/FileSearch.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;

DownloadJob::DownloadJob(const Wholesaler &wholesaler, ImportContext context, InvoiceDownloadChannel &channel,
                         QObject *parent)
    : DocumentJob(wholesaler, std::move(context), parent)
    , m_channel(&channel)
{
}

// Every dialog case returns nothing when its dialog function is unset or the user cancels.
// Otherwise the values fill the form's gaps in order: one for a tax number, three for Emek, and
// four for the customer-and-date rows.
std::optional<DownloadJob::Request> DownloadJob::ask()
{
    const Wholesaler &row = wholesaler();
    const SourceDialogs &dialogs = context().dialogs;
    const DownloadForm &form = m_channel->form();
    switch (row.dialog) {
    case SourceDialog::TaxNumber: {
        if (!dialogs.askTaxNumber)
            return std::nullopt;
        const std::optional<QString> taxNumber = dialogs.askTaxNumber();
        if (!taxNumber)
            return std::nullopt;
        return Request{form.servers.first(), {*taxNumber}};
    }
    case SourceDialog::EmekConnection: {
        if (!dialogs.askEmekConnection)
            return std::nullopt;
        const std::optional<EmekConnection> answer = dialogs.askEmekConnection();
        if (!answer)
            return std::nullopt;
        // Anadolu's server first in the form, the central (Avrupa) one second.
        return Request{answer->avrupa ? form.servers.last() : form.servers.first(),
                       {answer->pharmacyCode, answer->approvalCode, CompactDate(answer->invoiceDate)}};
    }
    case SourceDialog::CustomerDateRange: {
        if (!dialogs.askCustomerDateRange)
            return std::nullopt;
        const std::optional<CustomerDateRange> answer =
            dialogs.askCustomerDateRange({row.settingsSection, row.dialogCaption, row.sendsApprovalCode});
        if (!answer)
            return std::nullopt;
        // The row decides whether the second value is the approval code or the password; the two
        // dates follow in dotted form.
        return Request{form.servers.first(),
                       {answer->customerCode, row.sendsApprovalCode ? answer->approvalCode : answer->password,
                        DottedDate(answer->firstDate), DottedDate(answer->lastDate)}};
    }
    // Rows whose dialog is not a web dialog get the first server and no values, so their form is
    // expected to have a single part.
    case SourceDialog::None:
    case SourceDialog::FilePicker:
    case SourceDialog::LorealDateRange:
        break;
    }
    return Request{form.servers.first(), {}};
}

void DownloadJob::run()
{
    // Nothing to type while the same wholesaler's download still runs.
    if (!m_channel || m_channel->isBusy())
        throw Error(net::HttpClient::busyMessage());
    const std::optional<Request> request = ask();
    // A cancelled dialog ends the job with finish() and no message.
    if (!request) {
        finish();
        return;
    }
    // An unusable server setting is said before anything is shown or deleted.
    const QString url = requestUrl(m_channel->form(), request->server, request->values);

    const Wholesaler &row = wholesaler();
    // programFolder is empty or ends in a backslash, so plain concatenation gives the file's path;
    // the file is deleted only when the pattern finds it.
    if (row.staleFileDeleted) {
        const QString stale = context().programFolder + row.file;
        if (platform::FileExistsByPattern(stale))
            platform::deleteFileAt(stale);
    }
    // The connections are made before start() so that any signal the channel emits while starting
    // already reaches this job.
    connect(m_channel, &InvoiceDownloadChannel::statusChanged, this, &ImportJob::statusChanged);
    connect(m_channel, &InvoiceDownloadChannel::progress, this, &ImportJob::progress);
    connect(m_channel, &InvoiceDownloadChannel::finished, this, &DownloadJob::channelFinished);
    m_channel->start(url);
    // The channel stays registered as the job's download until channelFinished() clears it.
    setDownload(m_channel);
    // The panel comes with the request under way, so "İptal" can stop it.
    emit started(row.statusText);
}

void DownloadJob::channelFinished(const DownloadResult &result)
{
    // First the job lets go of the channel and drops every connection from it, so the shared
    // channel's later signals, for example for the next job of this wholesaler, do not reach this
    // one.
    setDownload(nullptr);
    disconnect(m_channel, nullptr, this, nullptr);
    guarded([&] {
        switch (result.ending) {
        case DownloadResult::Ending::Document:
            // The answer is read whatever its status; an error page that
            // gives nothing is not left unexplained.
            if (result.statusCode >= 400)
                setNothingReadNote(QString::fromUtf16(DownloadTexts::ErrorPage).arg(result.statusCode));
            // readDocument() ends the job itself, which is why this case returns instead of
            // reaching finish() below.
            readDocument(result.file); // ends the job
            return;
        case DownloadResult::Ending::NoDocument:
        case DownloadResult::Ending::Failed:
            // Both endings show the channel's own message as information.
            messages().information(result.message);
            break;
        case DownloadResult::Ending::Cancelled:
            // A cancellation only marks the outcome and shows no message.
            outcome().cancelled = true;
            break;
        }
        finish();
    });
}

} // namespace medrova::channels
