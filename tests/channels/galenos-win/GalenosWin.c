/*
 * A Windows build of the Galenos library's interface for the tests of the
 * host program under Wine: Ayarlar and FaturalariYukle with the standard
 * calling convention of 32-bit Windows (the only one on 64-bit Windows).
 *
 * Every call adds a line to "cagrilar.txt" beside the library: the entry
 * point and the window handle it was given. FaturalariYukle hands back the
 * first line of "yol.txt" beside the library in the library's string layout
 * ([reference count][length][octets][NUL]), or nothing when that file is
 * missing; the line "*bitmeyen*" gives a string without its NUL within 64 KiB.
 * It also writes to its standard output, as a careless library might.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char *lastBlock;

static void besideLibrary(const char *name, char *path, size_t size)
{
    HMODULE self = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)&besideLibrary, &self);
    DWORD length = GetModuleFileNameA(self, path, (DWORD)size);
    char *slash = length ? strrchr(path, '\\') : NULL;
    if (!slash || (size_t)(slash - path) + 1 + strlen(name) >= size) {
        path[0] = '\0';
        return;
    }
    strcpy(slash + 1, name);
}

static void record(const char *entry, uint32_t window)
{
    char path[MAX_PATH];
    besideLibrary("cagrilar.txt", path, sizeof path);
    FILE *file = path[0] ? fopen(path, "ab") : NULL;
    if (!file)
        return;
    fprintf(file, "%s %lu\r\n", entry, (unsigned long)window);
    fclose(file);
}

__declspec(dllexport) void __stdcall Ayarlar(uint32_t applicationWindow)
{
    printf("Ayarlar called\n");
    fflush(stdout);
    record("Ayarlar", applicationWindow);
}

__declspec(dllexport) void __stdcall FaturalariYukle(char **path, uint32_t applicationWindow)
{
    printf("FaturalariYukle called\n");
    fflush(stdout);
    record("FaturalariYukle", applicationWindow);
    if (!path)
        return;
    *path = NULL;
    char listFile[MAX_PATH];
    besideLibrary("yol.txt", listFile, sizeof listFile);
    FILE *file = listFile[0] ? fopen(listFile, "rb") : NULL;
    if (!file)
        return;
    char line[4096];
    size_t read = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    line[read] = '\0';
    line[strcspn(line, "\r\n")] = '\0';

    free(lastBlock);
    const int unterminated = strcmp(line, "*bitmeyen*") == 0;
    const size_t room = unterminated ? 64 * 1024 : strlen(line) + 1;
    lastBlock = (char *)malloc(8 + room);
    if (!lastBlock)
        return;
    const int32_t refCount = -1;
    const int32_t length = unterminated ? 10 : (int32_t)strlen(line);
    memcpy(lastBlock, &refCount, 4);
    memcpy(lastBlock + 4, &length, 4);
    if (unterminated)
        memset(lastBlock + 8, 'x', room);
    else
        memcpy(lastBlock + 8, line, room);
    *path = lastBlock + 8;
}
