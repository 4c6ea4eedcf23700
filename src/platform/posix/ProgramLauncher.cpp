// Starting programs on Linux: Windows programs through wine in the prefix.
#include "platform/ProgramLauncher.h"

#include "platform/WindowsPath.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// The Turkish message shown when a Windows program cannot run because no wine executable is found
// on PATH.
QString needsWine(const QString &program)
{
    return program + u" bir Windows programıdır; çalıştırmak için Wine kurulu olmalıdır."_s;
}

} // namespace

bool isWineInstalled()
{
    // Only the executable's presence on PATH is checked, not whether it runs.
    return !QStandardPaths::findExecutable(u"wine"_s).isEmpty();
}

ProgramRun programRunFor(const QString &hostFile)
{
    ProgramRun run;
    const QFileInfo info(hostFile);
    // A native program runs directly by its absolute path, with no leading arguments and the
    // inherited environment.
    if (!isWindowsExecutable(hostFile)) {
        run.program = info.absoluteFilePath();
        return run;
    }
    const QString wine = QStandardPaths::findExecutable(u"wine"_s);
    if (wine.isEmpty()) {
        run.problem = needsWine(info.fileName());
        return run;
    }
    // wine gets the whole current environment with WINEPREFIX set to winePrefix(), so it runs in
    // the same prefix whose paths this code maps.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"WINEPREFIX"_s, winePrefix());
    run.program = wine;
    // The program file is wine's first argument; startProgram() appends the caller's arguments
    // after it.
    run.leadingArguments = {info.absoluteFilePath()};
    run.environment = environment.toStringList();
    return run;
}

LaunchResult startProgram(const QString &program, const QStringList &arguments, ShowMode mode)
{
    // Wine shows a program's windows as the program asks; a native stand-in
    // has none to show.
    Q_UNUSED(mode);
    LaunchResult result;
    // The name is resolved case-insensitively first, so "DelFile.Exe" finds "DelFile.exe";
    // anything that is not a regular file is reported as not found.
    const QString file = existingHostPath(program);
    const QFileInfo info(file);
    if (!info.isFile()) {
        result.problem = program + u" bulunamadı."_s;
        return result;
    }
    const ProgramRun run = programRunFor(file);
    if (!run.problem.isEmpty()) {
        result.problem = needsWine(program); // named as the caller wrote it
        return result;
    }
    QProcess process;
    // The program starts in its own folder.
    process.setWorkingDirectory(info.absolutePath());
    process.setProgram(run.program);
    process.setArguments(run.leadingArguments + arguments);
    if (!run.environment.isEmpty())
        process.setEnvironment(run.environment);
    // Started detached, so it outlives this QProcess; processId is filled in only when the start
    // succeeds.
    result.started = process.startDetached(&result.processId);
    if (!result.started)
        result.problem = program + u" başlatılamadı: "_s + process.errorString();
    return result;
}

void allowToTakeForeground(qint64 processId)
{
    // This platform has nothing to grant, so the call does nothing.
    Q_UNUSED(processId);
}

} // namespace medrova::platform
