#pragma once
// An asynchronous HTTP GET client on the Qt event loop (libcurl's multi
// interface driven by socket notifiers and a single-shot timer; no thread).
// It sends the request the wholesalers' servers have always seen: request
// line HTTP/1.0, "User-Agent: Mozilla/4.0 (compatible; ICS)", the old
// browser Accept list, no proxy, no no-cache header.
//
// One client carries one request at a time. Events, in order:
//   bodyBegins()            the final answer's body begins (also when it is
//                           empty); attach a file here with writeBodyTo(),
//                           or the body is collected in memory (body()).
//   bodyData(got, total)    bytes of the body so far; total -1 when the
//                           server announced no length.
//   bodyComplete()          the whole body arrived; the file is closed.
//   requestFinished(code)   0 when the exchange succeeded, whatever the
//                           HTTP status; otherwise curl's error code, see
//                           failure() and errorDetail().
// After a failure bodyComplete is not sent, but an attached file is closed
// all the same (left in place, except after cancel(), which removes it).
//
// Slots connected to these signals may call cancel() and writeBodyTo();
// the client then acts once curl has returned, never from inside it. Do
// not delete the client from such a slot (use deleteLater()).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace medrova::net {

// Bounds of one request. Defaults are those a user expects; tests make
// them small.
struct RequestOptions
{
    bool followRedirects = true;
    int maxRedirects = 10;
    // Complete header lines ("Accept-Language: tr") sent after the fixed ones.
    QList<QByteArray> extraHeaders;
    // A larger body ends the transfer (Failure::TooLarge).
    qint64 maxBodyBytes = qint64(256) * 1024 * 1024;
    std::chrono::milliseconds connectTimeout{30'000};
    // A transfer slower than this many bytes per second, averaged over
    // lowSpeedTime, ends (a stall or a crawl).
    long lowSpeedBytesPerSecond = 1024;
    std::chrono::seconds lowSpeedTime{60};
    // Zero: none. The whole request must be done within `deadline`.
    std::chrono::milliseconds deadline{0};
    // Zero: none. Ends the request when no byte arrives for this long
    // (counted from the start, so a server that never answers ends too).
    std::chrono::milliseconds idleTimeout{0};
};

// Why a request ended; errorCode() is 0 only with None.
enum class Failure {
    None,
    Transport, // refused, not resolved, reset, a short body, a bad URL, ...
    TimedOut,  // connect time-out, stall or crawl, deadline, idle limit
    TooLarge,  // the body exceeded maxBodyBytes
    FileError, // the attached file could not be created or written
    Cancelled, // cancel()
};

class HttpClient : public QObject
{
    Q_OBJECT

public:
    // Error codes reported for our own endings (curl's numbering).
    static constexpr int kCancelledCode = 42;  // CURLE_ABORTED_BY_CALLBACK
    static constexpr int kTimedOutCode = 28;   // CURLE_OPERATION_TIMEDOUT
    static constexpr int kTooLargeCode = 63;   // CURLE_FILESIZE_EXCEEDED
    static constexpr int kFileErrorCode = 23;  // CURLE_WRITE_ERROR

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts a GET and returns at once. Throws medrova::platform::Error while a
    // request is still running. Only http:// and https:// URLs (and
    // redirects to them) are fetched; anything else ends as a transport
    // failure. The URL's characters go out as windows-1254 bytes.
    void get(const QString &url, const RequestOptions &options = {});
    bool isBusy() const;
    // Stops the running request: its attached file is removed and it ends
    // with Failure::Cancelled. Nothing happens when idle.
    void cancel();

    // Creates (or truncates) `path` and sends the rest of the body there;
    // meant for the bodyBegins slot. False, with fileErrorText(), when it
    // cannot be created: the request then ends with Failure::FileError.
    bool writeBodyTo(const QString &path);
    QString fileErrorText() const;

    QString url() const;
    // The body collected in memory when no file was attached.
    QByteArray body() const;
    // Of the last answer (of the last request): status code (0 when none
    // came) and received header lines "Name: value", decoded as
    // windows-1254, without the status line.
    int statusCode() const;
    QStringList headerLines() const;
    // Of the last request: 0 or curl's error code; why; a short English
    // detail for logs and tests.
    int errorCode() const;
    Failure failure() const;
    QString errorDetail() const;

    // The Turkish text given when get() is called while busy.
    static QString busyMessage();

signals:
    void bodyBegins();
    void bodyData(qint64 received, qint64 total);
    void bodyComplete();
    void requestFinished(int errorCode);

private:
    class Transfer;
    std::unique_ptr<Transfer> d;
};

} // namespace medrova::net
