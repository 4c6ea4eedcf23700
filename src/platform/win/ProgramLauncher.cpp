// Starting programs on Windows: CreateProcessW with the asked show-window
// mode; ShellExecuteExW for a program that asks to run elevated.
#include "platform/ProgramLauncher.h"

#include "platform/WindowsPath.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <shellapi.h>

// Not in every SDK's headers.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// Points into the QString's own UTF-16 buffer, so the string must stay alive and unchanged until
// the Win32 call returns.
const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

QString systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text, which LocalFree releases below; if no
    // message is found, the bare number is used instead.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // Trimming removes the line break that system messages end with.
    QString message = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString::number(code);
    ::LocalFree(buffer);
    return message;
}

int showCommand(ShowMode mode)
{
    // Every mode other than Hide shows the window normally.
    return mode == ShowMode::Hide ? SW_HIDE : SW_SHOW;
}

// A program whose manifest asks for administrator rights: the shell starts
// it after the consent prompt, which CreateProcess cannot show.
LaunchResult startElevated(const QString &file, const QString &folder, const QStringList &arguments, ShowMode mode)
{
    LaunchResult result;
    const QString parameters = windowsArgumentText(arguments);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOCLOSEPROCESS returns the process handle so that its id can be read; FLAG_NO_UI suppresses
    // the shell's error dialogs, and the error goes into result.problem instead.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide(file);
    // With no arguments, null is passed rather than an empty string.
    info.lpParameters = parameters.isEmpty() ? nullptr : wide(parameters);
    info.lpDirectory = wide(folder);
    info.nShow = showCommand(mode);
    if (!::ShellExecuteExW(&info)) {
        result.problem = file + u" başlatılamadı: "_s + systemMessage(::GetLastError());
        return result;
    }
    result.started = true;
    // hProcess can be null even after a successful start, and then no process id is set.
    if (info.hProcess) {
        result.processId = ::GetProcessId(info.hProcess);
        ::CloseHandle(info.hProcess);
    }
    return result;
}

} // namespace

bool isWineInstalled()
{
    // Always false in this Windows build.
    return false;
}

LaunchResult startProgram(const QString &program, const QStringList &arguments, ShowMode mode)
{
    LaunchResult result;
    // The program is resolved to a host path first; a folder or a missing file fails here without
    // any attempt to start it.
    const QFileInfo info(existingHostPath(program));
    if (!info.isFile()) {
        result.problem = program + u" bulunamadı."_s;
        return result;
    }
    const QString file = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    // CreateProcessW may write into the command line it is given.
    QString commandLine = windowsCommandLine(file, arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // STARTF_USESHOWWINDOW makes the child's first window use wShowWindow.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(showCommand(mode));
    PROCESS_INFORMATION process{};
    // The file is passed both as the application name and inside the command line, and the
    // program's own folder is its working folder.
    if (!::CreateProcessW(wide(file), reinterpret_cast<wchar_t *>(commandLine.data()), nullptr, nullptr, FALSE,
                          CREATE_DEFAULT_ERROR_MODE | CREATE_UNICODE_ENVIRONMENT, nullptr, wide(folder), &startup,
                          &process)) {
        const DWORD error = ::GetLastError();
        // A program whose manifest asks for elevation fails with this code, and the same file and
        // arguments are then retried through the shell.
        if (error == ERROR_ELEVATION_REQUIRED)
            return startElevated(file, folder, arguments, mode);
        result.problem = program + u" başlatılamadı: "_s + systemMessage(error);
        return result;
    }
    result.started = true;
    result.processId = process.dwProcessId;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}

ProgramRun programRunFor(const QString &hostFile)
{
    // On Windows the file runs directly: its absolute path, with every other field empty.
    return ProgramRun{QFileInfo(hostFile).absoluteFilePath(), {}, {}, {}};
}

void allowToTakeForeground(qint64 processId)
{
    // Lets that process bring its window to the front; ids of 0 or below are skipped.
    if (processId > 0)
        ::AllowSetForegroundWindow(DWORD(processId));
}

} // namespace medrova::platform
