/*
 * aktar.exe, a Windows stand-in for the host program's take-over tool, for
 * the road a Linux pharmacy takes: the tool as a Windows program under Wine.
 *
 * Every start adds one line to "aktar-kayit.txt" beside the program (UTF-8,
 * CR LF): its working folder, a tab, its command line as Windows gives it,
 * a tab, and what it did about the invoices.
 *
 * The invoices are taken over by the program named on the first line of
 * "aktar-isaretci.txt" beside it (under Wine: the native stand-in, which
 * reaches the shared table), started with this program's arguments; the
 * outcome is "isaretci-baslatildi". Without that file the table cannot be
 * reached and the tool only records: "tablo-yok". A marker that does not
 * start gives "isaretci-baslamadi <system code>".
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static wchar_t *besideProgram(const wchar_t *name)
{
    static wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4)
        return NULL;
    wchar_t *slash = wcsrchr(path, L'\\');
    if (!slash || (size_t)(slash - path) + 1 + wcslen(name) >= MAX_PATH * 4)
        return NULL;
    wcscpy(slash + 1, name);
    return path;
}

static void writeUtf8(HANDLE file, const wchar_t *text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 1)
        return;
    char *bytes = (char *)malloc((size_t)size);
    if (!bytes)
        return;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, size, NULL, NULL);
    DWORD written = 0;
    WriteFile(file, bytes, (DWORD)(size - 1), &written, NULL);
    free(bytes);
}

/* The marker's path: the first line of aktar-isaretci.txt (UTF-8). */
static int readMarker(wchar_t *marker, int capacity)
{
    const wchar_t *listFile = besideProgram(L"aktar-isaretci.txt");
    if (!listFile)
        return 0;
    HANDLE file = CreateFileW(listFile, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char bytes[4096];
    DWORD read = 0;
    BOOL ok = ReadFile(file, bytes, sizeof bytes - 1, &read, NULL);
    CloseHandle(file);
    if (!ok)
        return 0;
    bytes[read] = '\0';
    bytes[strcspn(bytes, "\r\n")] = '\0';
    if (!bytes[0])
        return 0;
    return MultiByteToWideChar(CP_UTF8, 0, bytes, -1, marker, capacity) > 0;
}

/* This program's arguments: its command line after the program name. */
static const wchar_t *argumentText(const wchar_t *commandLine)
{
    const wchar_t *p = commandLine;
    if (*p == L'"') {
        p = wcschr(p + 1, L'"');
        p = p ? p + 1 : commandLine + wcslen(commandLine);
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

int wmain(void)
{
    const wchar_t *commandLine = GetCommandLineW();
    wchar_t folder[MAX_PATH * 4];
    if (!GetCurrentDirectoryW(MAX_PATH * 4, folder))
        folder[0] = L'\0';

    wchar_t outcome[64] = L"tablo-yok";
    wchar_t marker[MAX_PATH * 4];
    if (readMarker(marker, MAX_PATH * 4)) {
        const wchar_t *arguments = argumentText(commandLine);
        size_t size = wcslen(marker) + wcslen(arguments) + 4;
        wchar_t *line = (wchar_t *)malloc(size * sizeof(wchar_t));
        STARTUPINFOW startup;
        PROCESS_INFORMATION process;
        memset(&startup, 0, sizeof startup);
        memset(&process, 0, sizeof process);
        startup.cb = sizeof startup;
        if (line) {
            swprintf(line, size, L"\"%ls\" %ls", marker, arguments);
            if (CreateProcessW(marker, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
                wcscpy(outcome, L"isaretci-baslatildi");
                /* Under Wine a native program gives no handles back. */
                if (process.hProcess)
                    CloseHandle(process.hProcess);
                if (process.hThread)
                    CloseHandle(process.hThread);
            } else {
                swprintf(outcome, 64, L"isaretci-baslamadi %lu", (unsigned long)GetLastError());
            }
            free(line);
        }
    }

    const wchar_t *recordFile = besideProgram(L"aktar-kayit.txt");
    if (!recordFile)
        return 1;
    HANDLE record = CreateFileW(recordFile, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
    if (record == INVALID_HANDLE_VALUE)
        return 1;
    writeUtf8(record, folder);
    writeUtf8(record, L"\t");
    writeUtf8(record, commandLine);
    writeUtf8(record, L"\t");
    writeUtf8(record, outcome);
    writeUtf8(record, L"\r\n");
    CloseHandle(record);
    return 0;
}
