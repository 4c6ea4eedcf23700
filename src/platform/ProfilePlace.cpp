/*
 * Works out where the settings file lives on Windows. The file written is under Medrova in the
 * user's local application data folder. The older copies are read in this order: a VirtualStore
 * mirror, added only when the Windows folder yields path components, then the copy in the Windows
 * folder itself.
 */
#include "ProfilePlace.h"

#include "WindowsPath.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

QString withoutTrailingSlash(QString path)
{
    // The size check keeps a lone "/" root intact.
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

} // namespace

ProfilePlace windowsProfilePlace(const QString &localAppData, const QString &windowsFolder, const QString &fileName)
{
    const QString userFolder = withoutTrailingSlash(localAppData);
    ProfilePlace place;
    place.file = userFolder + u"/Medrova/"_s + fileName;
    // The VirtualStore mirrors a path without its drive: C:\Windows\x is
    // %LOCALAPPDATA%\VirtualStore\Windows\x.
    const QStringList windowsParts = windowsPathComponents(windowsFolder);
    if (!windowsParts.isEmpty())
        place.olderFiles.append(userFolder + u"/VirtualStore/"_s + windowsParts.join(u'/') + u'/' + fileName);
    place.olderFiles.append(withoutTrailingSlash(windowsFolder) + u'/' + fileName);
    return place;
}

} // namespace medrova::platform
