/*
 * Runs one HTTP/1.0 GET at a time on libcurl's multi interface inside the Qt event loop. Transfer
 * owns the multi and easy handles. Curl asks for socket watches through onSocket, which become
 * QSocketNotifiers, and for timeouts through onTimer, which arms curlTimer; both lead to drive,
 * then curl_multi_socket_action, takeFinished and finish. Body bytes arrive in onBody and go into
 * memory or into a file the owner attaches with writeBodyTo, normally from a bodyBegins slot.
 * Owner slots may spin nested event loops, start the next request or delete the client, so
 * callbackDepth, paused notifiers and the QPointer checks in finish keep curl from being
 * re-entered or used afterwards.
 */
#include "HttpClient.h"

#include "HttpText.h"

#include "platform/Codepage1254.h"
#include "platform/Error.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace medrova::net {

using platform::Error;

namespace {

// curl_global_init must run once per process before any other curl call;
// a function-local static makes that thread-safe. It is never undone:
// curl_global_cleanup at exit would race with other users of the library.
void initCurlOnce()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw Error(u"Ağ kitaplığı başlatılamadı (libcurl: "_s + QString::fromUtf8(curl_easy_strerror(initialised))
                    + u")."_s);
}

// On the wire (checked against the simulator's log): the request line,
// then "Host" (curl's own, first; it stays, name-based servers need it),
// "User-Agent", "Accept", then the request's extra lines. curl adds nothing
// else to an HTTP/1.0 GET without a proxy: no Accept-Encoding, no Pragma,
// no Connection unless asked for.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; ICS)";
constexpr char kAcceptHeader[] = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

} // namespace

// Private implementation held by HttpClient::d; q is the owning client, which serves as the
// context of every connection and emits every signal.
class HttpClient::Transfer
{
public:
    explicit Transfer(HttpClient *owner);
    ~Transfer();

    void start(const QString &url, const RequestOptions &options);
    void cancel();
    bool attachFile(const QString &path);

    // Finishing lasts from the start of finish until just before requestFinished. During that time
    // isBusy stays true and start refuses inside bodyBegins and bodyComplete slots, while
    // attachFile still works.
    enum class State { Idle, Running, Finishing };

    HttpClient *q;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    // Single-shot timer standing in for curl's single timeout; when it fires, drive is called with
    // CURL_SOCKET_TIMEOUT.
    QTimer curlTimer;
    // Restarted by every header line, every body chunk and every outermost callback return; if it
    // fires while Running, the request ends as TimedOut.
    QTimer idleTimer;
    struct SocketWatch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        int wanted = 0; // CURL_POLL_IN, _OUT or _INOUT
        bool paused = false;
    };
    // Holds one entry per socket curl asked to watch, erased on CURL_POLL_REMOVE. The notifiers
    // have no parent and are deleted in watchSocket or the destructor.
    std::map<curl_socket_t, SocketWatch> sockets;
    // Curl writes a readable message here on failure; it is cleared at each start, so finish can
    // tell whether curl wrote one.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    State state = State::Idle;
    // Above zero while curl is inside one of our callbacks for this client.
    // A slot that runs a nested event loop there (a message box) must not
    // make us call curl again: its socket events and timer wait until the
    // callback has returned.
    int callbackDepth = 0;
    // Set when curlTimer fires during a callback; leaveCallback then restarts the timer at 0 ms.
    bool timerDue = false;
    bool cancelRequested = false;
    // Holds a failure noticed inside a callback (size cap, file open or write) until finish
    // reports it, since curl only sees a short write.
    Failure pendingFailure = Failure::None;
    QString pendingDetail;

    QString url;
    RequestOptions options;
    // Records whether bodyBegins was emitted for this request; finish emits it itself for an empty
    // successful body.
    bool bodyStarted = false;
    qint64 received = 0;
    QByteArray memory;
    // Set only while a request runs; when it is null, body bytes go to memory.
    std::unique_ptr<QFile> file;
    QString fileError;

    int status = 0;
    QStringList lines;
    int error = 0;
    Failure failure = Failure::None;
    QString detail;

private:
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *socketData);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);

    void watchSocket(curl_socket_t socket, int what);
    void enableNotifiers(SocketWatch &watch);
    void leaveCallback();
    void drive(curl_socket_t socket, int events);
    void takeFinished();
    void finish(CURLcode result, Failure forced = Failure::None, const QString &forcedDetail = {});
    size_t receiveBody(const char *data, size_t length);
    void touch();
    void releaseEasy();
};

// Registers the static callbacks with this as their data, so the Transfer's address must stay
// fixed while curl holds it. Connections use q as context, so they end with the client.
HttpClient::Transfer::Transfer(HttpClient *owner)
    : q(owner)
{
    initCurlOnce();
    multi = curl_multi_init();
    if (!multi)
        throw Error(u"Ağ bağlantısı için bellek ayrılamadı."_s);
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Transfer::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Transfer::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curlTimer.setSingleShot(true);
    // A timeout that falls during a callback is remembered instead of calling curl re-entrantly.
    QObject::connect(&curlTimer, &QTimer::timeout, q, [this] {
        if (callbackDepth > 0)
            timerDue = true;
        else
            drive(CURL_SOCKET_TIMEOUT, 0);
    });
    idleTimer.setSingleShot(true);
    QObject::connect(&idleTimer, &QTimer::timeout, q, [this] {
        // Time spent in the owner's slots is not the server's silence: the
        // limit starts again when the callback returns.
        if (state == State::Running && callbackDepth == 0)
            finish(CURLE_OPERATION_TIMEDOUT, Failure::TimedOut,
                   u"no data received for %1 ms"_s.arg(options.idleTimeout.count()));
    });
}

// The easy handle is taken out of the multi handle before it is freed, and the multi handle is
// cleaned up before the notifiers it used are deleted.
HttpClient::Transfer::~Transfer()
{
    if (easy) {
        curl_multi_remove_handle(multi, easy);
        releaseEasy();
    }
    if (file) {
        // A transfer cut short by the owner's end is as good as cancelled.
        file->close();
        file->remove();
    }
    curl_multi_cleanup(multi);
    for (auto &[socket, watch] : sockets) {
        delete watch.read;
        delete watch.write;
    }
}

// Resets every per-request field, builds the header list and options, and adds the easy handle.
// Actual network work happens later, when curl's timer or sockets fire and call drive.
void HttpClient::Transfer::start(const QString &requestUrl, const RequestOptions &requestOptions)
{
    // Also throws while Finishing, so a new request can start only from requestFinished onward.
    if (state != State::Idle)
        throw Error(HttpClient::busyMessage());
    url = requestUrl;
    options = requestOptions;
    cancelRequested = false;
    pendingFailure = Failure::None;
    pendingDetail.clear();
    bodyStarted = false;
    received = 0;
    memory.clear();
    file.reset();
    fileError.clear();
    status = 0;
    lines.clear();
    error = 0;
    failure = Failure::None;
    detail.clear();
    errorBuffer[0] = '\0';

    easy = curl_easy_init();
    if (!easy)
        throw Error(u"Ağ bağlantısı için bellek ayrılamadı."_s);
    // headers is null here after the previous releaseEasy, so the list holds only this request's
    // lines, with Accept first.
    headers = curl_slist_append(headers, kAcceptHeader);
    for (const QByteArray &line : options.extraHeaders)
        headers = curl_slist_append(headers, line.constData());

    // The URL is converted by platform::encode1254 before curl sees it.
    const QByteArray urlBytes = platform::encode1254(url);
    curl_easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // No proxy, whatever http_proxy, HTTP_PROXY or ALL_PROXY say.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(options.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count()));
    // Curl aborts when fewer than lowSpeedBytesPerSecond arrive over lowSpeedTime, reported as
    // CURLE_OPERATION_TIMEDOUT and thus as TimedOut.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(options.lowSpeedTime.count()));
    // A deadline of zero or less leaves the total time unlimited.
    if (options.deadline.count() > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(options.deadline.count()));
    // An announced length above the cap is refused before the body comes.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);

    const CURLMcode added = curl_multi_add_handle(multi, easy);
    // On failure the state stays Idle and the handle and header list are freed, so the client can
    // be used again.
    if (added != CURLM_OK) {
        releaseEasy();
        throw Error(u"Ağ bağlantısı başlatılamadı (libcurl: "_s + QString::fromUtf8(curl_multi_strerror(added))
                    + u")."_s);
    }
    state = State::Running;
    // An idleTimeout of zero or less disables the silence limit.
    if (options.idleTimeout.count() > 0)
        idleTimer.start(options.idleTimeout);
}

// Outside callbacks the request ends at once as Cancelled. Inside a body callback, receiveBody
// returns 0, and curl's resulting error reaches finish, where cancelRequested takes precedence.
// Cancel is ignored while Finishing.
void HttpClient::Transfer::cancel()
{
    if (state != State::Running)
        return;
    cancelRequested = true;
    // Inside a callback, curl is told to stop by the callback's return value.
    if (callbackDepth == 0)
        finish(CURLE_ABORTED_BY_CALLBACK);
}

// Works while Running or Finishing, such as from a bodyBegins slot. A second call closes the
// earlier file without deleting it and truncates the new path. An open failure sets
// pendingFailure, which stops the transfer before any body byte is stored, or turns an empty
// success into FileError in finish.
bool HttpClient::Transfer::attachFile(const QString &path)
{
    if (state == State::Idle) {
        fileError = u"no request is running"_s;
        return false;
    }
    if (file)
        file->close();
    file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fileError = file->errorString();
        file.reset();
        pendingFailure = Failure::FileError;
        pendingDetail = u"cannot create "_s + path + u": "_s + fileError;
        return false;
    }
    fileError.clear();
    return true;
}

int HttpClient::Transfer::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<Transfer *>(self)->watchSocket(socket, what);
    return 0;
}

// -1 removes curl's timeout; other values are clamped to int milliseconds, and 0 fires on the next
// event loop pass.
int HttpClient::Transfer::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    if (timeoutMs < 0)
        transfer->curlTimer.stop();
    else
        transfer->curlTimer.start(int(std::min<long>(timeoutMs, INT_MAX)));
    return 0;
}

// CURL_POLL_REMOVE for an unknown socket is ignored.
void HttpClient::Transfer::watchSocket(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = sockets.find(socket);
        if (found == sockets.end())
            return;
        // We may be inside one of these notifiers' signals: let Qt delete them.
        for (QSocketNotifier *notifier : {found->second.read, found->second.write}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        sockets.erase(found);
        return;
    }
    SocketWatch &watch = sockets[socket];
    // Both notifiers are created once per socket and are afterwards only toggled through
    // enableNotifiers.
    if (!watch.read) {
        watch.read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read);
        watch.write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write);
        QObject::connect(watch.read, &QSocketNotifier::activated, q,
                         [this, socket] { drive(socket, CURL_CSELECT_IN); });
        QObject::connect(watch.write, &QSocketNotifier::activated, q,
                         [this, socket] { drive(socket, CURL_CSELECT_OUT); });
    }
    watch.wanted = what;
    enableNotifiers(watch);
}

void HttpClient::Transfer::enableNotifiers(SocketWatch &watch)
{
    // A paused socket gets no events at all until leaveCallback unpauses it.
    watch.read->setEnabled(!watch.paused && (watch.wanted == CURL_POLL_IN || watch.wanted == CURL_POLL_INOUT));
    watch.write->setEnabled(!watch.paused && (watch.wanted == CURL_POLL_OUT || watch.wanted == CURL_POLL_INOUT));
}

// Only the outermost callback return resumes paused sockets, reruns a timeout that fell due, and
// restarts the silence limit.
void HttpClient::Transfer::leaveCallback()
{
    if (--callbackDepth > 0)
        return;
    for (auto &[socket, watch] : sockets) {
        if (watch.paused) {
            watch.paused = false;
            enableNotifiers(watch);
        }
    }
    if (timerDue) {
        timerDue = false;
        curlTimer.start(0);
    }
    touch();
}

// The returned count of running transfers goes unused; completion is read from curl's messages in
// takeFinished.
void HttpClient::Transfer::drive(curl_socket_t socket, int events)
{
    if (callbackDepth > 0) {
        // A nested event loop inside our callback: hold the socket (its
        // notifier would fire again and again) until the callback returns.
        const auto found = sockets.find(socket);
        if (found != sockets.end()) {
            found->second.paused = true;
            enableNotifiers(found->second);
        }
        return;
    }
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    takeFinished();
}

void HttpClient::Transfer::takeFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        // Only a DONE message for the current handle while Running finishes the request, so one
        // already ended by cancel or the idle timer is not finished twice.
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy && state == State::Running) {
            finish(message->data.result);
            return; // the owner may have started the next request
        }
    }
}

void HttpClient::Transfer::touch()
{
    if (options.idleTimeout.count() > 0 && state == State::Running)
        idleTimer.start(options.idleTimeout);
}

// Does not raise callbackDepth because it emits nothing, so no owner code runs inside it.
// Returning the full length tells curl every byte was taken.
size_t HttpClient::Transfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t length = size * count;
    transfer->touch();
    appendHeaderLine(transfer->lines, QByteArrayView(data, qsizetype(length)));
    return length;
}

// Brackets receiveBody with callbackDepth because its signals run owner slots that may spin an
// event loop.
size_t HttpClient::Transfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    ++transfer->callbackDepth;
    const size_t taken = transfer->receiveBody(data, size * count);
    transfer->leaveCallback();
    return taken;
}

size_t HttpClient::Transfer::receiveBody(const char *data, size_t length)
{
    // Returning less than `length` makes curl end the transfer.
    constexpr size_t kStop = 0;
    touch();
    // The first chunk emits bodyBegins before anything is stored. A slot can attach a file or
    // cancel, so the chunk either goes to the right place or stops the transfer.
    if (!bodyStarted) {
        bodyStarted = true;
        emit q->bodyBegins();
        if (cancelRequested || pendingFailure != Failure::None)
            return kStop;
    }
    // Checks the cap against bytes actually received, which also covers a server that announced no
    // length.
    if (received + qint64(length) > options.maxBodyBytes) {
        pendingFailure = Failure::TooLarge;
        pendingDetail = u"body larger than %1 bytes"_s.arg(options.maxBodyBytes);
        return kStop;
    }
    if (file) {
        if (file->write(data, qint64(length)) != qint64(length)) {
            pendingFailure = Failure::FileError;
            pendingDetail = u"cannot write "_s + file->fileName() + u": "_s + file->errorString();
            return kStop;
        }
    } else {
        memory.append(data, qsizetype(length));
    }
    received += qint64(length);
    // -1 when the server announced no length.
    curl_off_t total = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    emit q->bodyData(received, total >= 0 ? qint64(total) : -1);
    // A cancel or failure raised in a bodyData slot stops curl after this chunk.
    return cancelRequested || pendingFailure != Failure::None ? kStop : length;
}

// The QPointer tracks whether a slot deleted the client. After each emit, a deleted client ends
// finish at once, because this Transfer went with it.
void HttpClient::Transfer::finish(CURLcode result, Failure forced, const QString &forcedDetail)
{
    QPointer<HttpClient> alive(q);
    state = State::Finishing;
    idleTimer.stop();
    long responseCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    status = int(responseCode);
    // Outside every curl callback here: taking the handle out is allowed.
    curl_multi_remove_handle(multi, easy);

    // Precedence is cancel, then the idle timer's forced failure, then a failure stored by a
    // callback, then curl's own result. A body over the cap makes receiveBody stop and curl report
    // a write error, but the stored TooLarge with kTooLargeCode is what gets reported.
    if (cancelRequested) {
        failure = Failure::Cancelled;
        error = kCancelledCode;
        detail = u"cancelled"_s;
    } else if (forced != Failure::None) {
        failure = forced;
        error = int(result);
        detail = forcedDetail;
    } else if (pendingFailure != Failure::None) {
        failure = pendingFailure;
        error = failure == Failure::TooLarge ? kTooLargeCode : kFileErrorCode;
        detail = pendingDetail;
    } else if (result == CURLE_OK) {
        failure = Failure::None;
        error = 0;
    } else {
        error = int(result);
        failure = result == CURLE_FILESIZE_EXCEEDED ? Failure::TooLarge
            : result == CURLE_OPERATION_TIMEDOUT    ? Failure::TimedOut
                                                    : Failure::Transport;
        detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
    }
    // The handle is released before any signal; status and the other results are already set for
    // the slots.
    releaseEasy();

    if (failure == Failure::None && !bodyStarted) {
        // An empty body still begins and completes.
        bodyStarted = true;
        emit q->bodyBegins();
        if (!alive)
            return;
        // A file that failed to open in this bodyBegins slot turns the empty success into a
        // FileError.
        if (pendingFailure == Failure::FileError) {
            failure = Failure::FileError;
            error = kFileErrorCode;
            detail = pendingDetail;
        }
    }
    // A cancelled transfer's file is deleted. After any other outcome it is flushed and closed,
    // and a failed flush replaces only a success.
    if (file) {
        if (failure == Failure::Cancelled) {
            file->close();
            file->remove();
        } else if (!file->flush() && failure == Failure::None) {
            failure = Failure::FileError;
            error = kFileErrorCode;
            detail = u"cannot write "_s + file->fileName() + u": "_s + file->errorString();
        }
        file.reset();
    }
    // bodyComplete follows success only; requestFinished follows every outcome the client
    // survives, with error 0 on success.
    if (failure == Failure::None) {
        emit q->bodyComplete();
        if (!alive)
            return;
    }
    // Idle is set before requestFinished so its slots may call get again.
    state = State::Idle;
    emit q->requestFinished(error);
}

// Frees the header list along with the handle, leaving headers null for the next start.
void HttpClient::Transfer::releaseEasy()
{
    if (easy) {
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    curl_slist_free_all(headers);
    headers = nullptr;
}

// Throws platform::Error when curl cannot be initialised or the multi handle cannot be created.
HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Transfer>(this))
{
}

// Defined here, where Transfer is a complete type, as std::unique_ptr's deleter needs.
HttpClient::~HttpClient() = default;

void HttpClient::get(const QString &url, const RequestOptions &options)
{
    d->start(url, options);
}

// Also true during Finishing, while finish is still emitting.
bool HttpClient::isBusy() const
{
    return d->state != Transfer::State::Idle;
}

void HttpClient::cancel()
{
    d->cancel();
}

bool HttpClient::writeBodyTo(const QString &path)
{
    return d->attachFile(path);
}

QString HttpClient::fileErrorText() const
{
    return d->fileError;
}

QString HttpClient::url() const
{
    return d->url;
}

// Empty when the body went to a file.
QByteArray HttpClient::body() const
{
    return d->memory;
}

int HttpClient::statusCode() const
{
    return d->status;
}

QStringList HttpClient::headerLines() const
{
    return d->lines;
}

int HttpClient::errorCode() const
{
    return d->error;
}

Failure HttpClient::failure() const
{
    return d->failure;
}

QString HttpClient::errorDetail() const
{
    return d->detail;
}

// The Error text that start throws while a request is still in progress.
QString HttpClient::busyMessage()
{
    return u"Bu bağlantı hâlâ sürüyor; lütfen bitmesini bekleyiniz."_s;
}

} // namespace medrova::net
