// The user's own settings file on Windows (the reasons are in ProfilePlace.h).
#include "platform/ProfilePlace.h"

#include "platform/WindowsPath.h"

#include <QDir>

#include <windows.h>
#include <shlobj.h>

namespace medrova::platform {

namespace {

QString localAppDataFolder()
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    ::CoTaskMemFree(path);
    if (folder.isEmpty())
        folder = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    return folder;
}

} // namespace

ProfilePlace profilePlace(const QString &fileName)
{
    const QString userFolder = localAppDataFolder();
    if (userFolder.isEmpty()) // no profile folder at all: the Windows folder, as the profile functions do
        return ProfilePlace{windowsFolder() + u'/' + fileName, {}};
    return windowsProfilePlace(userFolder, windowsFolder(), fileName);
}

} // namespace medrova::platform
