/*
 * Chooses how the Galenos library is called and routes every call that way. When this process can
 * load the library, its two entry points are called directly. When the library is 32-bit and this
 * build is not, the calls go to a GalenosHostSession. resolve() makes the choice once and returns
 * a GalenosCalls holding either the two function pointers or the shared host. Failures reach the
 * caller as a Turkish problem text from resolve(), or as platform::Error from the calls.
 */
#include "GalenosCalls.h"

#include "GalenosHostSession.h"
#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/NativeLibrary.h"
#include "platform/ProgramLauncher.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;

namespace {

QString missingEntryMessage(const QString &name)
{
    return u"Galenos kütüphanesinde (Galenos.dll) \""_s + name + u"\" bulunamadı; Galenos faturaları alınamıyor."_s;
}

// A library built for 32-bit Windows that this program, built for another
// machine, cannot load into itself: only a 64-bit Windows build meets one.
bool needsHost(const platform::NativeLibrary *library)
{
#if defined(Q_OS_WIN)
    // A null library, or one without a file name, never goes to the host; resolve() then reports
    // it as not loaded.
    if (!library || library->fileName().isEmpty())
        return false;
    // The host is used only when the library file's PE machine is i386 and this program's machine
    // is not.
    return platform::thisPeMachine() != platform::PeMachineI386
        && platform::peMachine(library->fileName()) == platform::PeMachineI386;
#else
    Q_UNUSED(library);
    return false;
#endif
}

} // namespace

GalenosCalls::GalenosCalls(galenos::SettingsEntry settings, galenos::DownloadEntry download)
    : m_settings(settings)
    , m_download(download)
{
}

GalenosCalls::GalenosCalls(std::shared_ptr<GalenosHostSession> host)
    : m_host(std::move(host))
{
}

std::optional<GalenosCalls> GalenosCalls::resolve(const platform::NativeLibrary *library, QString &problem)
{
    // This is checked before isLoaded(), because such a library cannot be loaded here; the host
    // program is looked for in the library's own folder.
    if (needsHost(library)) {
        const QFileInfo file(library->fileName());
        return resolveThroughHost(file.dir().filePath(GalenosHostSession::HostProgramName), file.filePath(), problem);
    }
    if (!library || !library->isLoaded()) {
        problem = libraryNotLoadedMessage();
        return std::nullopt;
    }
    const auto settings = reinterpret_cast<galenos::SettingsEntry>(library->resolve(galenos::SettingsEntryName));
    const auto download = reinterpret_cast<galenos::DownloadEntry>(library->resolve(galenos::DownloadEntryName));
    // The settings entry is checked first, so when both entries are missing the message names
    // "Ayarlar".
    const char *missing = !settings ? galenos::SettingsEntryName : !download ? galenos::DownloadEntryName : nullptr;
    if (missing) {
        problem = missingEntryMessage(QLatin1StringView(missing));
        return std::nullopt;
    }
    return GalenosCalls(settings, download);
}

std::optional<GalenosCalls> GalenosCalls::resolveThroughHost(const QString &hostProgram, const QString &libraryFile,
                                                             QString &problem)
{
    // The unique session becomes shared, so copies of the returned GalenosCalls use one host
    // process. That process ends when the last copy goes, or here on any failure.
    std::shared_ptr<GalenosHostSession> host = GalenosHostSession::start(hostProgram, libraryFile, problem);
    if (!host)
        return std::nullopt;
    // An Error from the host is turned into `problem`, so this function reports every failure the
    // same way resolve() does.
    try {
        if (const auto missing = host->missingEntryPoint()) {
            problem = missingEntryMessage(*missing);
            return std::nullopt;
        }
    } catch (const Error &error) {
        problem = error.message();
        return std::nullopt;
    }
    return GalenosCalls(std::move(host));
}

void GalenosCalls::showSettings(quint32 applicationWindow) const
{
    // A host-backed object has null function pointers, and a direct one has no host, so exactly
    // one path is taken.
    if (m_host) {
        m_host->showSettings(applicationWindow);
        return;
    }
    m_settings(applicationWindow);
}

QString GalenosCalls::downloadInvoiceFile(quint32 applicationWindow) const
{
    // The host sends the raw octets, already limited to MaxPathOctets, and they are decoded like
    // the direct string.
    if (m_host)
        return decodeLibraryPath(m_host->download(applicationWindow));
    // The variable starts null, as the library's interface requires. Afterwards it points into
    // memory the library owns, so it is read at once and never freed here.
    char *path = nullptr;
    m_download(&path, applicationWindow);
    return readLibraryString(path);
}

QString libraryNotLoadedMessage()
{
    return u"Galenos kütüphanesi (Galenos.dll) yüklenemedi; Galenos faturaları alınamıyor."_s;
}

QString unterminatedLibraryStringMessage()
{
    return u"Galenos kütüphanesinin verdiği dosya yolu okunamadı: "_s + QString::number(galenos::MaxPathOctets)
        + u" bayt içinde bitmiyor."_s;
}

QString decodeLibraryPath(QByteArrayView octets)
{
    return platform::decodeUtf8Or1254(octets);
}

QString readLibraryString(const char *text)
{
    const auto length = galenos::libraryStringLength(text);
    // No length means no NUL within MaxPathOctets octets. A null pointer gives length 0 and so an
    // empty path, meaning nothing was fetched.
    if (!length)
        throw Error(unterminatedLibraryStringMessage());
    return decodeLibraryPath(QByteArrayView(text, qsizetype(*length)));
}

} // namespace medrova::channels
