#pragma once
// Where the settings file "Medrova.ini" lives.
//
// The Windows profile functions put a bare name in the Windows folder. A
// standard user cannot write there, and a 64-bit program (every Qt 6 build
// for Windows is one) gets no quiet redirection into the user's VirtualStore
// as the 32-bit program before it did. So on Windows the file is the user's
// own, in %LOCALAPPDATA%\Medrova\: always writable, never a place where one
// user's settings change another's requests, and the same per-user outcome
// that the VirtualStore gave the older program. Until that file exists, the
// user's VirtualStore copy and then the one in the Windows folder are read,
// and the first write starts from the one read, so nothing set before is
// lost. In a Wine prefix the file stays in the prefix's Windows folder.
#include <QString>
#include <QStringList>

namespace medrova::platform {

inline constexpr char16_t SettingsFileName[] = u"Medrova.ini";

struct ProfilePlace
{
    QString file;            // written, and read once it exists
    QStringList olderFiles;  // read, in this order, until it does
};

// The Windows rule above, from the user's local application data folder and
// the Windows folder (host paths with '/').
ProfilePlace windowsProfilePlace(const QString &localAppData, const QString &windowsFolder,
                                 const QString &fileName);

// The place of `fileName` on this system.
ProfilePlace profilePlace(const QString &fileName = QString::fromUtf16(SettingsFileName));

} // namespace medrova::platform
