/*
 * Parses drive paths, reduces their components the way Windows does, and finds host entries whose
 * names differ only in case. existingHostPath() and ensureFolder() both start from hostPath(). The
 * first adds a case-insensitive lookup of the last component, and the second creates any missing
 * folders, throwing Error when that fails.
 */
#include "WindowsPath.h"

#include "Error.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

} // namespace

bool isWindowsPath(const QString &path)
{
    // A drive path needs a letter and a colon, then nothing or a separator: "c:" and "C:/x" pass,
    // while "c:x" and "1:\x" do not.
    if (path.size() < 2 || path[1] != u':')
        return false;
    const QChar drive = path[0];
    if (!((drive >= u'a' && drive <= u'z') || (drive >= u'A' && drive <= u'Z')))
        return false;
    return path.size() == 2 || isSeparator(path[2]);
}

QStringList windowsPathComponents(const QString &path)
{
    // The drive is dropped before the walk, so a ".." cannot climb past the root: "c:\a\..\..\b"
    // gives just ["b"].
    QString rest = isWindowsPath(path) ? path.mid(2) : path;
    rest.replace(u'\\', u'/');
    QStringList components;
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
    return components;
}

QString findEntryIgnoringCase(const QString &folder, const QString &name)
{
    const QString exact = folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
    // The exact spelling is tried first, and a dangling symbolic link counts as present, since
    // exists() follows links and would miss it.
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return name;
    // Hidden and system entries are listed too, so no entry is missed; when several differ only in
    // case, the first in name order wins.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

QString existingHostPath(const QString &path)
{
    const QString host = hostPath(path);
    // hostPath() has matched every component of a Windows path already (the
    // system does on Windows): only a host path needs its folder listed.
    if (isWindowsPath(path))
        return host;
    const QFileInfo info(host);
    // A path that is there, a dangling link, or a folder path ending in '/' needs no search.
    if (info.exists() || info.isSymLink() || host.endsWith(u'/'))
        return host;
    const QString folder = info.path();
    const QString found = findEntryIgnoringCase(folder, info.fileName());
    // Only the last component is matched; when nothing matches, the host path is returned as
    // mapped.
    return found.isEmpty() ? host : QDir(folder).filePath(found);
}

void ensureFolder(const QString &path)
{
    const QString host = hostPath(path);
    // An empty path has nothing to create, and mkpath() also succeeds when the folder is already
    // there.
    if (host.isEmpty() || QDir().mkpath(host))
        return;
    throw Error(u"Klasör oluşturulamadı: "_s + path);
}

} // namespace medrova::platform
