#pragma once
// The self-update of one start, as a state machine without widgets or
// network of its own. Its owner (the main window) feeds it the outcomes of
// the two requests and carries out the actions it answers with, in order.
//
//   start()                                  Idle -> Checking | NotChecked | Failed
//   versionFileReceived(error code, octets)  Checking -> Current | Failed | Downloading
//   downloadFinished(error code, file)       Downloading -> Failed | HandingOver
//   handOverFailed(message)                  HandingOver -> Failed
//
// Every end but HandingOver asks for FinishStartup. HandingOver asks the
// owner to write and start the companion and close; when that cannot be
// done, handOverFailed turns it into Failed with the message shown.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace medrova::update {

enum class UpdateState { Idle, NotChecked, Checking, Current, Failed, Downloading, HandingOver };

// Why an update ended in Failed.
enum class UpdateFailure {
    None,
    RolledBack,       // this start follows a new version that did not start
    VersionRequest,   // the version file's request failed
    EmptyFile,        // the version file has no first line
    MissingLine,      // a newer version without a URL or a size line
    BadSize,          // line 3 is not a number above 0
    NoKey,            // the build carries no public key
    BadSignature,     // lines 4-5 missing, malformed, or not signed by the key
    DownloadRequest,  // the download failed or its file could not be created
    SizeMismatch,     // the downloaded file's size is not the announced one
    HashMismatch,     // its SHA-256 is not the signed one
    HandOver,         // the companion could not be written or started
};

struct UpdateAction
{
    enum class Kind {
        FetchVersionFile,  // GET `url` into memory; report it to versionFileReceived
        StartDownload,     // GET `url` straight into `target` (a Windows path) with
                           // bounded time-outs; report it to downloadFinished
        SetCaption,        // the whole window caption becomes `text`
        ShowDownloadPanel, // status panel with `text`, progress bar maximum `size`,
                           // "İptal" disabled
        HideDownloadPanel,
        ShowError,         // `text` in the standard error box
        HandOver,          // write the companion and its hand-over file for the
                           // verified download `target` (host path) with SHA-256
                           // `sha256`, start it hidden, close the window
        FinishStartup,
    };
    Kind kind;
    QString text;
    QString url;
    QString target;
    qint64 size = 0;
    QByteArray sha256;

    bool operator==(const UpdateAction &) const = default;
};
using UpdateActions = QList<UpdateAction>;

struct SelfUpdateSettings
{
    // "[Sunucular] Guncelleme": host or host:port. Empty: no check at all.
    QString server;
    // The running program's key, as the caption's version builds it ("1700").
    QString CompactVersion;
    // The caption composed at creation.
    QString WindowCaption;
    // Raw Ed25519 public key (releasePublicKey() in the program). Empty: an
    // announced new version is never accepted.
    QByteArray publicKey;
    // Set when the companion started this program again after the new
    // version failed to start: the same update is not tried again this run.
    bool afterRolledBackUpdate = false;
};

namespace UpdateText {
inline constexpr char16_t CurrentSuffix[] = u" (Son Sürüm Kullanılıyor!)";
inline constexpr char16_t DownloadingSuffix[] = u" (Yeni Sürüm Alınıyor!)";
inline constexpr char16_t FailedCaption[] = u"Yeni Sürüm Alım İşlemi Başarısız!";
inline constexpr char16_t DownloadStatus[] = u"Yeni Sürüm Alınıyor! Lütfen Bekleyiniz!";
inline constexpr char16_t DownloadTarget[] = u"c:\\vorn\\tovrik\\Medv.exe";
inline constexpr char16_t VersionFilePath[] = u"updates/Medrova/LastVersion.Txt";
} // namespace UpdateText

// "http://" + server + "/updates/Medrova/LastVersion.Txt".
QString versionFileUrl(const QString &server);

class SelfUpdate
{
public:
    explicit SelfUpdate(SelfUpdateSettings settings);

    UpdateActions start();
    UpdateActions versionFileReceived(int errorCode, QByteArrayView body);
    // `file` is the download target as StartDownload named it (or its host
    // path). On any failure an unverified file there is removed.
    UpdateActions downloadFinished(int errorCode, const QString &file);
    UpdateActions handOverFailed(const QString &message);

    UpdateState state() const { return m_state; }
    UpdateFailure failure() const { return m_failure; }
    // 0 while the version file is fetched, 1 while the new executable is.
    int UpdateStage() const { return m_updateStage; }
    // The announced size of the new executable; -1 before a download.
    qint64 ExpectedSize() const { return m_expectedSize; }

private:
    UpdateActions fail(UpdateFailure why, const QString &message = {});
    UpdateActions failDownload(UpdateFailure why, const QString &hostFile);

    SelfUpdateSettings m_settings;
    UpdateState m_state = UpdateState::Idle;
    UpdateFailure m_failure = UpdateFailure::None;
    int m_updateStage = 0;
    qint64 m_expectedSize = -1;
    QByteArray m_expectedSha256;
};

} // namespace medrova::update
