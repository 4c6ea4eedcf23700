#pragma once
// Calling the Galenos wholesaler's library: its settings dialog ("Ayarlar")
// and its invoice download ("FaturalariYukle"), which hands back the path of
// the document it fetched.
#include "GalenosAbi.h"

#include <QString>

#include <memory>
#include <optional>

namespace medrova::platform {
class NativeLibrary;
}

namespace medrova::channels {

class GalenosHostSession;

class GalenosCalls
{
public:
    // Looks both entry points up in `library` (null or unloaded: none).
    // A 32-bit library that this 64-bit Windows program could not load is
    // called through the host program "GalenosHost.exe" beside it instead.
    // Returns nothing and sets `problem` to a Turkish message for the user
    // when the library cannot be used.
    static std::optional<GalenosCalls> resolve(const platform::NativeLibrary *library, QString &problem);
    // The library `libraryFile` called in the process of `hostProgram`,
    // which lives as long as the calls returned (one import).
    static std::optional<GalenosCalls> resolveThroughHost(const QString &hostProgram, const QString &libraryFile,
                                                          QString &problem);

    void showSettings(quint32 applicationWindow) const;
    // The path of the fetched document; empty when nothing was fetched.
    // Throws platform::Error when the library's string cannot be read.
    QString downloadInvoiceFile(quint32 applicationWindow) const;

private:
    GalenosCalls(galenos::SettingsEntry settings, galenos::DownloadEntry download);
    explicit GalenosCalls(std::shared_ptr<GalenosHostSession> host);
    galenos::SettingsEntry m_settings = nullptr;
    galenos::DownloadEntry m_download = nullptr;
    std::shared_ptr<GalenosHostSession> m_host;
};

// The text of a string the library handed back (null: empty), up to its NUL
// (galenos::libraryStringLength). UTF-8 when it is valid UTF-8, code page
// 1254 otherwise. Throws platform::Error when no NUL ends it in time.
QString readLibraryString(const char *text);
// The same for the octets of such a string.
QString decodeLibraryPath(QByteArrayView octets);

// The message for a library that could not be loaded.
QString libraryNotLoadedMessage();
// The message for a string without its end.
QString unterminatedLibraryStringMessage();

} // namespace medrova::channels
