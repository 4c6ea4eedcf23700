// Windows paths on Windows: the system resolves drive letters and case.
#include "platform/WindowsPath.h"

#include <QDir>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

QString hostPath(const QString &path)
{
    // Qt takes either separator; '/' keeps the checks for a trailing
    // separator the same on every system.
    return QDir::fromNativeSeparators(path);
}

QString windowsPathFor(const QString &hostFile)
{
    return QDir::toNativeSeparators(hostFile);
}

QString windowsFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot", u"C:\\Windows"_s));
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(length)));
}

} // namespace medrova::platform
