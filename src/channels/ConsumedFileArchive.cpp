/*
 * Moves a consumed invoice file into a folder named after the current date under the data folder.
 * It builds a name from the file's base name, the current time as hhmmss and a counter. The
 * separator follows the data folder's own spelling, while all file operations go through host
 * paths. The clock is injected and falls back to the current local time.
 */
#include "ConsumedFileArchive.h"

#include "platform/Error.h"
#include "platform/FileSearch.h"
#include "platform/WindowsPath.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;
using platform::FileExistsByPattern;

namespace {

QChar separatorOf(const QString &folder)
{
    // A backslash is used for Windows paths or for any folder that already contains one; otherwise
    // a forward slash.
    return platform::isWindowsPath(folder) || folder.contains(u'\\') ? u'\\' : u'/';
}

} // namespace

ConsumedFileArchive::ConsumedFileArchive(QString dataFolder, ClockFunction now)
    : m_dataFolder(std::move(dataFolder))
    , m_now(now ? std::move(now) : ClockFunction([] { return QDateTime::currentDateTime(); }))
{
}

QString ConsumedFileArchive::folderFor(const QDateTime &when) const
{
    const QChar sep = separatorOf(m_dataFolder);
    QString folder = m_dataFolder;
    // For example, "c:\x" becomes "c:\x\Arsiv\<yyyy-MM-dd>\". An empty data folder gives the
    // relative "Arsiv" folder.
    if (!folder.isEmpty() && !folder.endsWith(sep))
        folder += sep;
    return folder + u"Arsiv"_s + sep + when.date().toString(u"yyyy-MM-dd"_s) + sep;
}

QString ConsumedFileArchive::archive(const QString &file) const
{
    const QString source = platform::existingHostPath(file);
    // The clock is read once, so the folder's date and the name's time stamp always come from the
    // same moment.
    const QDateTime when = m_now();
    const QString folder = folderFor(when);
    platform::ensureFolder(folder);
    const QString hostFolder = platform::hostPath(folder);

    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Because the test is dot > 0, a name starting with a dot has no extension. "a.b.xml" splits
    // at the last dot into "a.b" and ".xml".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stamp = when.time().toString(u"hhmmss"_s);

    QString error;
    // Counters 1 to 9999 are tried, and names already present are skipped.
    for (int counter = 1; counter < 10000; ++counter) {
        const QString archivedName =
            base + u'-' + stamp + u'-' + QString::number(counter) + extension;
        const QString target = hostFolder + archivedName;
        if (FileExistsByPattern(target))
            continue;
        // QFile::rename copies and removes the source itself when the two
        // paths are on different file systems; it never replaces a file.
        QFile moved(source);
        // The path returned is spelt like the data folder, not as a host path.
        if (moved.rename(target))
            return folder + archivedName;
        if (FileExistsByPattern(target))
            continue; // someone took the name in between
        // Any other rename failure stops the search and keeps Qt's reason.
        error = moved.errorString();
        break;
    }
    // An empty reason means every counter's name was taken.
    if (error.isEmpty())
        error = u"arşiv klasöründe boş ad kalmadı"_s;
    throw Error(u"Fatura dosyası arşive taşınamadı: "_s + file + u" ("_s + error + u')');
}

} // namespace medrova::channels
