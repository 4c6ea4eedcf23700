/*
 * Runs one wholesaler's GET through its own HttpClient and saves the answer body to the target
 * file. start() issues the request; ClientDocBegin points the body at a fresh target file, and
 * ClientRequestDone sorts the end into Cancelled, a 301 step, Failed, Document or NoDocument. A
 * 301 step, for forms that follow moves themselves, resolves Location against the current URL and
 * arms RedirectTimer, whose timeout asks again. m_running covers the whole download, including the
 * pause between requests, and end() clears it and emits finished().
 */
#include "InvoiceDownloadChannel.h"

#include "net/HttpText.h"
#include "platform/Error.h"
#include "platform/FileSearch.h"
#include "platform/WindowsPath.h"

#include <QRegularExpression>
#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using net::Failure;
using net::HttpClient;
using platform::Error;
using platform::FileExistsByPattern;

namespace {

QString text(const char16_t *literal)
{
    // QStringView built from a char16_t pointer measures up to the terminator of a DownloadTexts
    // literal.
    return QStringView(literal).toString();
}

// curl's CURLE_TOO_MANY_REDIRECTS: the client's own redirect cap.
constexpr int kTooManyRedirectsCode = 47;

} // namespace

InvoiceDownloadChannel::InvoiceDownloadChannel(const DownloadForm &form, QString programFolder,
                                               QString targetFileName, QString failureMessage, QObject *parent)
    : QObject(parent)
    , m_form(form)
    , m_programFolder(std::move(programFolder))
    , m_targetFileName(std::move(targetFileName))
    , m_failureMessage(std::move(failureMessage))
{
    m_client.setObjectName(m_form.clientName);
    RedirectTimer.setObjectName(u"RedirectTimer"_s);
    RedirectTimer.setSingleShot(true);
    // Uses the default limits' delay until setLimits() sets it again.
    RedirectTimer.setInterval(m_limits.redirectDelay);
    connect(&m_client, &HttpClient::bodyBegins, this, &InvoiceDownloadChannel::ClientDocBegin);
    connect(&m_client, &HttpClient::bodyComplete, this, &InvoiceDownloadChannel::ClientDocEnd);
    connect(&m_client, &HttpClient::requestFinished, this, &InvoiceDownloadChannel::ClientRequestDone);
    // Forwards the client's body bytes unchanged as the channel's progress signal.
    connect(&m_client, &HttpClient::bodyData, this, &InvoiceDownloadChannel::progress);
    connect(&RedirectTimer, &QTimer::timeout, this, &InvoiceDownloadChannel::RedirectTimerTimer);
}

InvoiceDownloadChannel::~InvoiceDownloadChannel() = default;

QString InvoiceDownloadChannel::targetFile() const
{
    return platform::hostPath(m_programFolder + m_targetFileName);
}

void InvoiceDownloadChannel::setLimits(const DownloadLimits &limits)
{
    m_limits = limits;
    RedirectTimer.setInterval(m_limits.redirectDelay);
}

bool InvoiceDownloadChannel::isBusy() const
{
    // m_running keeps the channel busy between a 301 and the next request, while the client itself
    // is idle.
    return m_running || m_client.isBusy();
}

void InvoiceDownloadChannel::start(const QString &url)
{
    if (isBusy())
        throw Error(HttpClient::busyMessage());
    m_movedSteps = 0;
    m_url = url;
    // If get() throws, m_running stays false and the channel remains idle.
    m_client.get(m_url, requestOptions());
    m_running = true;
}

net::RequestOptions InvoiceDownloadChannel::requestOptions() const
{
    net::RequestOptions options = m_limits.request;
    options.followRedirects = m_form.followsRedirects;
    options.extraHeaders = m_form.extraHeaders;
    return options;
}

void InvoiceDownloadChannel::cancel()
{
    if (!m_running)
        return;
    if (RedirectTimer.isActive()) {
        // Between a 301 and the next request: the file holds the 301's page.
        RedirectTimer.stop();
        platform::deleteFileAt(targetFile());
        end({.ending = DownloadResult::Ending::Cancelled, .errorCode = HttpClient::kCancelledCode});
        return;
    }
    // The client removes the half file and reports through ClientRequestDone.
    m_client.cancel();
}

void InvoiceDownloadChannel::ClientDocBegin()
{
    const QString target = targetFile();
    // Removes what is left from an earlier download, so the file holds only this answer.
    if (FileExistsByPattern(target))
        platform::deleteFileAt(target);
    // When the file cannot be made, the client ends the request with a file error.
    m_client.writeBodyTo(target);
}

void InvoiceDownloadChannel::ClientDocEnd()
{
    // The client has closed the file and let go of it; nothing is left to do
    // until the request is finished.
}

void InvoiceDownloadChannel::ClientRequestDone(int errorCode)
{
    // A report that arrives when no download runs is ignored.
    if (!m_running)
        return;
    // Checked first, so that a cancelled 301 answer is not followed.
    if (m_client.failure() == Failure::Cancelled) {
        end({.ending = DownloadResult::Ending::Cancelled, .errorCode = errorCode});
        return;
    }
    // Checked before errorCode, so a 301 answer is handled as a step whatever the client reported.
    if (m_form.followsMovedItself && m_client.statusCode() == 301) {
        movedStep();
        return;
    }
    if (errorCode != 0) {
        QString reason;
        switch (m_client.failure()) {
        case Failure::TimedOut:
            reason = text(DownloadTexts::TimedOut);
            break;
        case Failure::TooLarge:
            // Integer division rounds down: a maxBodyBytes of 10485760 shows "10 MB".
            reason = text(DownloadTexts::TooLarge).arg(m_limits.request.maxBodyBytes / (1024 * 1024));
            break;
        case Failure::FileError:
            reason = text(DownloadTexts::FileError).arg(m_programFolder + m_targetFileName);
            break;
        case Failure::Transport:
            // Other transport errors add no reason, and the user sees only the failure message.
            if (errorCode == kTooManyRedirectsCode)
                reason = text(DownloadTexts::TooManyRedirects);
            break;
        case Failure::None:
        case Failure::Cancelled:
            break;
        }
        end(failed(reason));
        return;
    }
    DownloadResult result;
    result.errorCode = 0;
    result.statusCode = m_client.statusCode();
    // An error status still counts as Document when the file is there; statusCode carries it on to
    // the reader.
    if (FileExistsByPattern(targetFile())) {
        result.ending = DownloadResult::Ending::Document;
        result.file = targetFile();
    } else {
        result.ending = DownloadResult::Ending::NoDocument;
        result.message = text(DownloadTexts::FileNotFound);
    }
    end(result);
}

void InvoiceDownloadChannel::movedStep()
{
    const QString location = net::headerValue(m_client.headerLines(), u"Location");
    const QString repaired = net::repairLokmanLocation(location);
    if (repaired.isEmpty()) {
        end(failed(text(DownloadTexts::NoLocation)));
        return;
    }
    // With maxMovedSteps 5, the sixth successive 301 fails.
    if (++m_movedSteps > m_limits.maxMovedSteps) {
        end(failed(text(DownloadTexts::TooManyRedirects)));
        return;
    }
    // Resolved against the URL that answered 301, which it then replaces.
    m_url = resolvedLocation(repaired);
    RedirectTimer.start();
    // The panel is hidden while the timer waits; the cursor stays as it is.
    emit statusChanged(QString());
}

void InvoiceDownloadChannel::RedirectTimerTimer()
{
    RedirectTimer.stop();
    if (!m_running)
        return;
    emit statusChanged(text(DownloadTexts::Reconnecting));
    try {
        // get() may throw Error, for example on a scheme the client refuses; the download then
        // ends as Failed.
        m_client.get(m_url, requestOptions());
    } catch (const Error &error) {
        end(failed(error.message()));
    }
}

void InvoiceDownloadChannel::end(DownloadResult result)
{
    // Cleared before the emit, so a slot may start the next download.
    m_running = false;
    emit finished(result);
}

DownloadResult InvoiceDownloadChannel::failed(const QString &reason) const
{
    DownloadResult result;
    result.ending = DownloadResult::Ending::Failed;
    // Reason "X" gives failureMessage + "|X", shown on a new line.
    result.message = reason.isEmpty() ? m_failureMessage : m_failureMessage + u'|' + reason;
    result.errorCode = m_client.errorCode();
    result.detail = m_client.errorDetail();
    return result;
}

QString InvoiceDownloadChannel::resolvedLocation(const QString &location) const
{
    // An absolute URL is used as it is; the client refuses schemes other
    // than http and https.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*:"_s);
    if (scheme.match(location).hasMatch())
        return location;
    // Without "://" in the current URL, the location cannot be resolved and is returned as it is.
    const qsizetype schemeEnd = m_url.indexOf(u"://"_s);
    if (schemeEnd < 0)
        return location;
    if (location.startsWith(u"//"_s))
        return m_url.left(schemeEnd + 1) + location;
    // The path begins at the first '/', '?' or '#' after the authority, or at the end of the URL
    // when none is found.
    qsizetype pathStart = m_url.size();
    for (QChar c : {u'/', u'?', u'#'}) {
        const qsizetype at = m_url.indexOf(c, schemeEnd + 3);
        if (at >= 0)
            pathStart = std::min(pathStart, at);
    }
    const QString origin = m_url.left(pathStart);
    if (location.startsWith(u'/'))
        return origin + location;
    QString path = m_url.mid(pathStart);
    const qsizetype queryStart = path.indexOf(u'?');
    if (queryStart >= 0)
        path.truncate(queryStart);
    if (location.startsWith(u'?'))
        return origin + (path.isEmpty() ? u"/"_s : path) + location;
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    const QString folder = lastSlash < 0 ? u"/"_s : path.left(lastSlash + 1);
    return origin + folder + location;
}

} // namespace medrova::channels
