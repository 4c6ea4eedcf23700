#include "WindowsPath.h"

#include "Error.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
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
    return device;
}

} // namespace

QString winePrefix()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = QDir::homePath() + u"/.wine"_s;
    while (prefix.size() > 1 && prefix.endsWith(u'/'))
        prefix.chop(1);
    return prefix;
}

bool isWindowsPath(const QString &path)
{
    if (path.size() < 2 || path[1] != u':')
        return false;
    const QChar drive = path[0];
    if (!((drive >= u'a' && drive <= u'z') || (drive >= u'A' && drive <= u'Z')))
        return false;
    return path.size() == 2 || isSeparator(path[2]);
}

QString findEntryIgnoringCase(const QString &folder, const QString &name)
{
    const QString exact = joinPath(folder, name);
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

QString hostPath(const QString &path)
{
    if (!isWindowsPath(path)) {
        if (path.startsWith(u'/'))
            return path;
        QString relative = path;
        relative.replace(u'\\', u'/');
        return relative;
    }

    const bool trailingSeparator = path.size() > 2 && isSeparator(path.back());
    const QString root = driveRoot(path[0]);

    // Windows folds "." and ".." and repeated separators before it looks.
    QStringList components;
    QString rest = path.mid(2);
    rest.replace(u'\\', u'/');
    const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(part);
    }

    QString result = root;
    bool resolving = true;
    for (const QString &component : std::as_const(components)) {
        QString name = component;
        if (resolving) {
            const QString found = findEntryIgnoringCase(result, component);
            if (found.isEmpty())
                resolving = false; // the rest does not exist yet: keep it as written
            else
                name = found;
        }
        result = joinPath(result, name);
    }
    if (trailingSeparator && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

QString existingHostPath(const QString &path)
{
    const QString host = hostPath(path);
    const QFileInfo info(host);
    if (info.exists() || info.isSymLink() || host.endsWith(u'/'))
        return host;
    const QString folder = info.path();
    const QString found = findEntryIgnoringCase(folder, info.fileName());
    return found.isEmpty() ? host : QDir(folder).filePath(found);
}

QString windowsFolder()
{
    return hostPath(u"c:\\windows"_s);
}

void ensureFolder(const QString &path)
{
    const QString host = hostPath(path);
    if (host.isEmpty() || QDir().mkpath(host))
        return;
    throw Error(u"Klasör oluşturulamadı: "_s + path);
}

} // namespace medrova::platform
