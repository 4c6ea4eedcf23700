/*
 * Drives one start's self-update as a state machine whose only I/O is on the downloaded file. Each
 * public method first checks that it arrives in its own state, then advances m_state and returns
 * the actions the owner must carry out in order. versionFileReceived compares version keys, checks
 * the announced size and the Ed25519 signature, and asks for the download. downloadFinished checks
 * the file's size and SHA-256 and asks for the hand-over. Every failure goes through fail, which
 * ends with FinishStartup.
 */
#include "SelfUpdate.h"

#include "Sha256.h"
#include "Signature.h"
#include "VersionFile.h"

#include "platform/WindowsPath.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

namespace {

using Kind = UpdateAction::Kind;

// Builds an action with an empty url, target and sha256 and a size of 0; callers fill in only the
// fields their kind uses.
UpdateAction action(Kind kind, QString shown = {})
{
    return UpdateAction{kind, std::move(shown), {}, {}, 0, {}};
}

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

} // namespace

QString versionFileUrl(const QString &server)
{
    return u"http://"_s + server + u'/' + text(UpdateText::VersionFilePath);
}

SelfUpdate::SelfUpdate(SelfUpdateSettings settings)
    : m_settings(std::move(settings))
{
}

UpdateActions SelfUpdate::start()
{
    // Any call after the first returns no actions and leaves the state alone.
    if (m_state != UpdateState::Idle)
        return {};
    if (m_settings.afterRolledBackUpdate)
        return fail(UpdateFailure::RolledBack);
    // An empty server skips the check entirely: the caption is not changed and only FinishStartup
    // is asked for.
    if (m_settings.server.isEmpty()) {
        m_state = UpdateState::NotChecked;
        return {action(Kind::FinishStartup)};
    }
    m_state = UpdateState::Checking;
    m_updateStage = 0;
    UpdateAction fetch = action(Kind::FetchVersionFile);
    fetch.url = versionFileUrl(m_settings.server);
    return {fetch};
}

UpdateActions SelfUpdate::versionFileReceived(int errorCode, QByteArrayView body)
{
    if (m_state != UpdateState::Checking)
        return {};
    if (errorCode != 0)
        return fail(UpdateFailure::VersionRequest);

    const QList<VersionFileLine> lines = splitVersionFile(body);
    if (lines.isEmpty())
        return fail(UpdateFailure::EmptyFile);

    // The keys first, exactly as before: a file that announces nothing newer
    // leaves the program current whatever else it holds.
    const quint64 remoteKey = readVersionKey(lines[0].text);
    // Both keys go through the same reader. An equal key counts as current, so only a strictly
    // greater remote key leads on.
    const quint64 localKey = readVersionKey(m_settings.CompactVersion.toLatin1());
    if (localKey >= remoteKey) {
        m_state = UpdateState::Current;
        return {action(Kind::SetCaption, m_settings.WindowCaption + text(UpdateText::CurrentSuffix)),
                action(Kind::FinishStartup)};
    }

    if (lines.size() < 3 || lines[1].text.isEmpty())
        return fail(UpdateFailure::MissingLine);
    const qint64 size = readAnnouncedSize(lines[2].text);
    if (size < 1)
        return fail(UpdateFailure::BadSize);

    // Nothing is downloaded unless lines 1-4, octet for octet as received,
    // carry the release key's signature.
    if (m_settings.publicKey.isEmpty())
        return fail(UpdateFailure::NoKey);
    // The hash line must be 64 hex digits and a fifth line must exist before any decoding; both
    // failures report BadSignature.
    if (lines.size() < 5 || !isSha256Hex(lines[3].text))
        return fail(UpdateFailure::BadSignature);
    const QByteArray signature = decodeSignature(QByteArrayView(lines[4].text).trimmed());
    // The signed message is the body from its start up to lines[3].end, so key, URL, size and hash
    // are covered but the signature line is not. A signature that did not decode is empty and
    // fails the size check in verifyEd25519.
    if (!verifyEd25519(m_settings.publicKey, body.first(lines[3].end), signature))
        return fail(UpdateFailure::BadSignature);

    m_state = UpdateState::Downloading;
    m_updateStage = 1;
    m_expectedSize = size;
    // Lowercased because sha256HexOfFile yields lowercase digits, so an announced hash written in
    // capitals still matches.
    m_expectedSha256 = lines[3].text.toLower();

    UpdateAction panel = action(Kind::ShowDownloadPanel, text(UpdateText::DownloadStatus));
    panel.size = size;
    UpdateAction download = action(Kind::StartDownload);
    download.url = QString::fromUtf8(lines[1].text);
    download.target = text(UpdateText::DownloadTarget);
    download.size = size;
    // The download last: a target that cannot be created may report back at once.
    return {action(Kind::SetCaption, m_settings.WindowCaption + text(UpdateText::DownloadingSuffix)), panel,
            download};
}

UpdateActions SelfUpdate::downloadFinished(int errorCode, const QString &file)
{
    if (m_state != UpdateState::Downloading)
        return {};
    // Resolved once so that the checks, the removal on failure and the hand-over all use the same
    // path.
    const QString hostFile = platform::existingHostPath(file);
    if (errorCode != 0)
        return failDownload(UpdateFailure::DownloadRequest, hostFile);
    // Measured on the downloaded file itself.
    const QFileInfo info(hostFile);
    // The size is checked before hashing, so a file of the wrong length is rejected without being
    // read.
    if (!info.isFile() || info.size() != m_expectedSize)
        return failDownload(UpdateFailure::SizeMismatch, hostFile);
    const auto sha256 = sha256HexOfFile(hostFile);
    if (!sha256 || *sha256 != m_expectedSha256)
        return failDownload(UpdateFailure::HashMismatch, hostFile);

    m_state = UpdateState::HandingOver;
    UpdateAction handOver = action(Kind::HandOver);
    // The hand-over file accepts only absolute paths, hence the absolute form here.
    handOver.target = info.absoluteFilePath();
    handOver.sha256 = m_expectedSha256;
    handOver.size = m_expectedSize;
    // The caption goes back to the plain WindowCaption, dropping the downloading suffix, before
    // the hand-over closes the window.
    return {action(Kind::HideDownloadPanel), action(Kind::SetCaption, m_settings.WindowCaption), handOver};
}

UpdateActions SelfUpdate::handOverFailed(const QString &message)
{
    // Outside HandingOver a report is ignored, so a late or repeated one changes nothing.
    if (m_state != UpdateState::HandingOver)
        return {};
    return fail(UpdateFailure::HandOver, message);
}

UpdateActions SelfUpdate::fail(UpdateFailure why, const QString &message)
{
    m_state = UpdateState::Failed;
    m_failure = why;
    UpdateActions actions{action(Kind::SetCaption, text(UpdateText::FailedCaption))};
    // Only handOverFailed passes a message; every other failure shows just the failed caption.
    if (!message.isEmpty())
        actions.append(action(Kind::ShowError, message));
    actions.append(action(Kind::FinishStartup));
    return actions;
}

UpdateActions SelfUpdate::failDownload(UpdateFailure why, const QString &hostFile)
{
    // An executable that was not verified is not left beside the host
    // program. A file that will not go is harmless: nothing starts it.
    QFile::remove(hostFile);
    UpdateActions actions = fail(why);
    // Prepended so the download panel hides before the failed caption and FinishStartup.
    actions.prepend(action(Kind::HideDownloadPanel));
    return actions;
}

} // namespace medrova::update
