#include "FileSearch.h"

#include "WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

bool hasWildcards(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// '*' matches any run of characters, '?' exactly one; both sides are folded
// to one case first.
bool wildcardMatch(QStringView pattern, QStringView name)
{
    qsizetype p = 0, n = 0;
    qsizetype starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// What a directory search for `path` finds, in the order of the names
// compared without case, as host paths.
QStringList searchEntries(const QString &path, bool firstOnly)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const QString name = path.mid(cut + 1);
    if (name.isEmpty())
        return {}; // a search for "folder\" finds nothing, as on Windows
    const QString folder = cut < 0 ? u"."_s : platform::hostPath(path.left(cut + 1));

    if (!hasWildcards(name)) {
        const QString found = platform::findEntryIgnoringCase(folder, name);
        if (found.isEmpty())
            return {};
        return {QDir(folder).filePath(found)};
    }

    // "*.*" matches names without a dot too.
    const QString pattern = name == u"*.*"_s ? u"*"_s : name.toCaseFolded();
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    QStringList found;
    for (const QString &entry : entries) {
        if (wildcardMatch(pattern, entry.toCaseFolded())) {
            found.append(QDir(folder).filePath(entry));
            if (firstOnly)
                break;
        }
    }
    return found;
}

} // namespace

bool FileExistsByPattern(const QString &path)
{
    return !searchEntries(path, true).isEmpty();
}

qint32 FileSizeOf(const QString &path)
{
    const QStringList entries = searchEntries(path, false);
    for (const QString &entry : entries) {
        const QFileInfo info(entry);
        if (info.isDir())
            continue;
        // The search record holds the low 32 bits of the size.
        return static_cast<qint32>(static_cast<quint32>(info.size()));
    }
    return 0;
}

bool deleteFileAt(const QString &path)
{
    const QString host = platform::existingHostPath(path);
    const QFileInfo info(host);
    if (info.isDir() || (!info.exists() && !info.isSymLink()))
        return false;
    return QFile::remove(host);
}

} // namespace medrova::platform
