#pragma once
// Starts outside programs without waiting. A Windows (PE) executable starts
// through `wine` when it is installed; a native one directly.
#include <QString>
#include <QStringList>

namespace medrova::platform {

enum class ShowMode { Show, Hide };

struct LaunchResult
{
    bool started = false;
    // The started process's id (0 when not started).
    qint64 processId = 0;
    // Turkish explanation when not started (e.g. wine missing).
    QString problem;
};

bool isWindowsExecutable(const QString &hostFile);
bool isWineInstalled();
LaunchResult startProgram(const QString &program, const QStringList &arguments, ShowMode mode);

} // namespace medrova::platform
