#pragma once
// Starts outside programs without waiting. On Windows through
// CreateProcessW; elsewhere a Windows (PE) executable starts through `wine`
// when it is installed, a native one directly.
#include <QString>
#include <QStringList>

#include <optional>

namespace medrova::platform {

// How the started program's window shows: SW_SHOW or SW_HIDE.
enum class ShowMode { Show, Hide };

struct LaunchResult
{
    bool started = false;
    // The started process's id (0 when not started, or when the system did
    // not say).
    qint64 processId = 0;
    // Turkish explanation when not started (e.g. wine missing).
    QString problem;
};

// The machine field of a PE file's header (PeMachineI386, PeMachineAmd64,
// ...); nothing when the file is not a Windows executable or library.
std::optional<quint16> peMachine(const QString &hostFile);
inline constexpr quint16 PeMachineI386 = 0x014C;
inline constexpr quint16 PeMachineAmd64 = 0x8664;
inline constexpr quint16 PeMachineArm64 = 0xAA64;
// The machine this program is built for.
quint16 thisPeMachine();

bool isWindowsExecutable(const QString &hostFile);

// False on Windows, where Windows programs need no wine.
bool isWineInstalled();

// The command line Windows programs split back into `program` and
// `arguments` (the quoting rules of CommandLineToArgvW and the C runtime).
QString windowsCommandLine(const QString &program, const QStringList &arguments);
// The arguments alone, as they follow the program in such a command line.
QString windowsArgumentText(const QStringList &arguments);

LaunchResult startProgram(const QString &program, const QStringList &arguments, ShowMode mode);

// How to run the program at the host path `hostFile` as a child process
// (QProcess): the program to start, the arguments that go before the
// program's own, and its environment. Off Windows a Windows program runs
// through wine in the prefix; `problem` (Turkish) is set when it cannot run
// here at all.
struct ProgramRun
{
    QString program;
    QStringList leadingArguments;
    QStringList environment; // "NAME=value" entries, empty: the program's own
    QString problem;
};
ProgramRun programRunFor(const QString &hostFile);

// Lets the process `processId` bring its windows to the front (a dialog that
// it shows for this program); nothing to do off Windows.
void allowToTakeForeground(qint64 processId);

} // namespace medrova::platform
