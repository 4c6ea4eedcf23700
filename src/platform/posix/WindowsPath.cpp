// Windows paths inside a Wine-style prefix.
#include "platform/WindowsPath.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// Both slash kinds count, so "c:\dir\" and "c:/dir/" are treated the same by the
// trailing-separator check below.
bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// Host folder of a drive letter: c: is drive_c; any other letter is what
// dosdevices/x: points at (a symbolic link in a Wine prefix).
QString driveRoot(QChar letter)
{
    const QString prefix = winePrefix();
    const QChar lower = letter.toLower();
    if (lower == u'c')
        return prefix + u"/drive_c"_s;
    const QString device = prefix + u"/dosdevices/"_s + lower + u':';
    const QFileInfo info(device);
    if (info.exists()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    // When the dosdevices entry is missing or cannot be resolved, the entry's own path is
    // returned, so the result still lies inside the prefix.
    return device;
}

} // namespace

QString winePrefix()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + u"/.wine"_s;
    // Trailing slashes are dropped so that appending "/drive_c" gives a single slash, e.g.
    // "/home/u/.wine//" becomes "/home/u/.wine"; a bare "/" is kept as it is.
    while (prefix.size() > 1 && prefix.endsWith(u'/'))
        prefix.chop(1);
    return prefix;
}

QString hostPath(const QString &path)
{
    // Not a drive path: an absolute host path comes back unchanged, and anything else only has its
    // backslashes turned into slashes.
    if (!isWindowsPath(path)) {
        if (path.startsWith(u'/'))
            return path;
        QString relative = path;
        relative.replace(u'\\', u'/');
        return relative;
    }

    // Taken before the path is split into components, which lose the separator; a bare
    // two-character drive such as "c:" never counts.
    const bool trailingSeparator = path.size() > 2 && isSeparator(path.back());
    QString result = driveRoot(path[0]);
    // While every folder so far exists, each component takes the on-disk spelling found
    // case-insensitively; from the first missing one on, components are appended as written, e.g.
    // "C:\WINDOWS\NewDir\a.txt" becomes ".../drive_c/windows/NewDir/a.txt" when only "windows"
    // exists.
    bool resolving = true;
    const QStringList components = windowsPathComponents(path);
    for (const QString &component : components) {
        QString name = component;
        if (resolving) {
            const QString found = findEntryIgnoringCase(result, component);
            if (found.isEmpty())
                resolving = false; // the rest does not exist yet: keep it as written
            else
                name = found;
        }
        // Avoids a double slash when the drive root already ends in '/'.
        result = result.endsWith(u'/') ? QString(result + name) : QString(result + u'/' + name);
    }
    if (trailingSeparator && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

QString windowsPathFor(const QString &hostFile)
{
    const QString absolute = QDir::cleanPath(QFileInfo(hostFile).absoluteFilePath());
    const QString driveC = QDir::cleanPath(winePrefix() + u"/drive_c"_s);
    QString windows;
    // Files under drive_c map to c:, e.g. "<prefix>/drive_c/x" gives "c:\x"; any other host file
    // gets z: before its absolute path, e.g. "/tmp/a" gives "z:\tmp\a".
    if (absolute == driveC || absolute.startsWith(driveC + u'/'))
        windows = u"c:"_s + absolute.mid(driveC.size());
    else
        windows = u"z:"_s + absolute;
    // drive_c itself leaves just "c:", which becomes the drive root "c:\".
    if (windows.size() == 2)
        windows += u'/';
    return windows.replace(u'/', u'\\');
}

QString windowsFolder()
{
    return hostPath(u"c:\\windows"_s);
}

} // namespace medrova::platform
