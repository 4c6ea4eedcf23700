/*
 * Checks a download by its size: the announced text is trimmed and parsed, and it passes only when
 * it equals Medv.exe's size on disk. For example, " 2048\n" matches a 2048-byte file.
 */
#include "DownloadCheck.h"

#include "platform/FileSearch.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova {

qint64 announcedSize(const QString &text)
{
    bool ok = false;
    const qint64 size = text.trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

bool downloadHasAnnouncedSize(const QString &announced, const QString &programFolder)
{
    const qint64 expected = announcedSize(announced);
    return expected > 0 && expected == FileSizeOf(programFolder + u"Medv.exe"_s);
}

} // namespace medrova
