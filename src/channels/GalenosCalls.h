#pragma once
// Calling the Galenos wholesaler's library: its settings dialog ("Ayarlar")
// and its invoice download ("FaturalariYukle"), which hands back the path of
// the document it fetched.
#include <QString>
#include <optional>

// The library's calling convention: stdcall on 32-bit Windows, where the
// callee removes its arguments; the platform's only one elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define MEDROVA_STDCALL __stdcall
#else
#define MEDROVA_STDCALL
#endif

namespace medrova::platform {
class NativeLibrary;
}

namespace medrova::channels {

namespace galenos {
// Ayarlar(application window handle)
using SettingsEntry = void(MEDROVA_STDCALL *)(quint32 applicationWindow);
// FaturalariYukle(address of a string variable, application window handle).
// The variable is null on the call; on return it is null or points at the
// library's string: NUL-terminated 8-bit text preceded by a 32-bit length and
// a 32-bit reference count. The library owns that memory.
using DownloadEntry = void(MEDROVA_STDCALL *)(char **path, quint32 applicationWindow);

inline constexpr char SettingsEntryName[] = "Ayarlar";
inline constexpr char DownloadEntryName[] = "FaturalariYukle";
} // namespace galenos

class GalenosCalls
{
public:
    // Looks both entry points up in `library` (null or unloaded: none).
    // Returns nothing and sets `problem` to a Turkish message for the user
    // when the library cannot be used.
    static std::optional<GalenosCalls> resolve(const platform::NativeLibrary *library, QString &problem);

    void showSettings(quint32 applicationWindow) const;
    // The path of the fetched document; empty when nothing was fetched.
    QString downloadInvoiceFile(quint32 applicationWindow) const;

private:
    GalenosCalls(galenos::SettingsEntry settings, galenos::DownloadEntry download);
    galenos::SettingsEntry m_settings;
    galenos::DownloadEntry m_download;
};

// The text of a string the library handed back (null: empty). The length
// word in front of the text is authoritative; the text is UTF-8 when it is
// valid UTF-8, code page 1254 otherwise.
QString readLibraryString(const char *text);

} // namespace medrova::channels
