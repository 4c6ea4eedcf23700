#pragma once
// One wholesaler's web download: a GET on its server whose answer body is
// saved to the channel's target file in the program's folder, ready for the
// reader. The five wholesalers that publish their invoices this way differ
// only in their DownloadForm, target file and failure message; each is one
// instance of this class with its own HTTP client (object name
// "DilekClient", "EmekClient", "MeltemClient", "YPasaClient",
// "LokmanClient"). The handlers bear the client's role:
// ClientDocBegin is DilekClientDocBegin for the Dilek channel, and so on.
//
// A channel lives as long as the window and carries one download at a time.
// It reports through signals and shows nothing itself:
//   statusChanged(text)   Lokman's 301 step: "" while RedirectTimer waits
//                         (the panel is hidden, the cursor left alone), then
//                         "Yeni Adrese Bağlanılıyor!" when it asks again;
//   progress(got, total)  bytes of the answer body, total -1 when unknown;
//   finished(result)      once per start(): the target file to read, or
//                         what the user is to be told.
#include "DownloadForm.h"

#include "net/HttpClient.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace medrova::channels {

struct DownloadResult
{
    enum class Ending {
        Document,   // the answer's body is in `file`, whatever its status
        NoDocument, // the exchange succeeded but the target file is not there
        Failed,     // nothing usable came; `message` says why
        Cancelled,  // cancel(): any half-written file is removed
    };
    Ending ending = Ending::Failed;
    QString file;    // Document: the target file (host path)
    QString message; // NoDocument, Failed: the text for MessageDialog ("|" starts a line)
    int errorCode = 0;
    int statusCode = 0; // Document: the answer's HTTP status
    QString detail;  // the transport's own (English) detail, for logs and tests
};

struct DownloadLimits
{
    // Time-outs, body cap and the redirect cap of the client.
    net::RequestOptions request;
    // Successive 301 answers the channel itself follows before it gives up.
    int maxMovedSteps = 5;
    // RedirectTimer's interval.
    std::chrono::milliseconds redirectDelay{2000};
};

namespace DownloadTexts {
inline constexpr char16_t FileNotFound[] = u"Fatura Dosyası Bulunamadı!";
inline constexpr char16_t Reconnecting[] = u"Yeni Adrese Bağlanılıyor!";
inline constexpr char16_t TimedOut[] = u"Sunucu belirlenen süre içinde yanıt vermedi ya da bağlantı çok yavaşladı.";
inline constexpr char16_t TooLarge[] = u"Sunucunun gönderdiği yanıt %1 MB sınırını aştı; indirme durduruldu.";
inline constexpr char16_t FileError[] = u"İndirilen dosya yazılamadı: %1";
inline constexpr char16_t TooManyRedirects[] = u"Sunucu isteği çok fazla kez başka adrese yönlendirdi.";
inline constexpr char16_t NoLocation[] = u"Sunucu isteği başka adrese yönlendirdi, ancak yeni adresi bildirmedi.";
// After the reader, when an error page (status 400 and up) gave no invoice
// and the reader had nothing to say about it.
inline constexpr char16_t ErrorPage[] = u"Depo sunucusu fatura yerine bir hata sayfası gönderdi (HTTP %1); hiç fatura "
                                        u"alınmadı.|Müşteri kodunu, şifreyi ve sunucu ayarını kontrol ediniz.";
} // namespace DownloadTexts

class InvoiceDownloadChannel : public QObject
{
    Q_OBJECT
public:
    // `programFolder` ends in a separator (Windows or host path);
    // `targetFileName` is the channel's file in it ("dilek.xml").
    InvoiceDownloadChannel(const DownloadForm &form, QString programFolder, QString targetFileName,
                           QString failureMessage, QObject *parent = nullptr);
    ~InvoiceDownloadChannel() override;

    const DownloadForm &form() const { return m_form; }
    // The target file as a host path.
    QString targetFile() const;

    void setLimits(const DownloadLimits &limits);

    // Issues the GET and returns at once. Throws medrova::platform::Error
    // with HttpClient's busy message while a download of this channel runs
    // (also while it waits to follow a 301).
    void start(const QString &url);
    bool isBusy() const;
    // Stops the running download; finished() reports Cancelled. Nothing
    // happens when idle.
    void cancel();

    net::HttpClient &client() { return m_client; }
    QTimer &redirectTimer() { return RedirectTimer; }

signals:
    void statusChanged(const QString &statusText);
    void progress(qint64 received, qint64 total);
    void finished(const medrova::channels::DownloadResult &result);

private:
    void ClientDocBegin();
    void ClientDocEnd();
    void ClientRequestDone(int errorCode);
    void RedirectTimerTimer();

    // The limits' options with the form's redirect rule and headers.
    net::RequestOptions requestOptions() const;
    void movedStep();
    void end(DownloadResult result);
    DownloadResult failed(const QString &reason = {}) const;
    QString resolvedLocation(const QString &location) const;

    DownloadForm m_form;
    QString m_programFolder;
    QString m_targetFileName;
    QString m_failureMessage;
    DownloadLimits m_limits;
    net::HttpClient m_client;
    QTimer RedirectTimer;
    QString m_url;
    int m_movedSteps = 0;
    bool m_running = false;
};

} // namespace medrova::channels

Q_DECLARE_METATYPE(medrova::channels::DownloadResult)
