// GalenosHost.exe <path of Galenos.dll>
// A 32-bit program that loads the 32-bit Galenos library for the 64-bit
// main program and calls it on its behalf (HostLibrary.h).
#include "../HostLibrary.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

#include <windows.h>

namespace {

class WindowsLibrary : public galenoshost::HostLibrary
{
public:
    explicit WindowsLibrary(HMODULE module)
        : m_module(module)
    {
    }
    ~WindowsLibrary() override { ::FreeLibrary(m_module); }
    void *symbol(const char *name) override { return reinterpret_cast<void *>(::GetProcAddress(m_module, name)); }

private:
    HMODULE m_module;
};

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // The answers keep the output for themselves: whatever the library
    // writes to its standard output goes to the error output instead.
    const int answerFd = _dup(_fileno(stdout));
    _dup2(_fileno(stderr), _fileno(stdout));
    ::SetStdHandle(STD_OUTPUT_HANDLE, ::GetStdHandle(STD_ERROR_HANDLE));
    std::FILE *answers = answerFd >= 0 ? _fdopen(answerFd, "wb") : nullptr;
    if (!answers)
        return 4;
    // The path's octets go out as they are.
    _setmode(_fileno(stdin), _O_BINARY);
    if (argc != 2) {
        std::fputs("usage: GalenosHost <Galenos.dll>\n", stderr);
        return 2;
    }
    // The library's own dependencies are looked for beside it first.
    const HMODULE module = ::LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        const std::string line = "LOAD-FAILED " + std::to_string(::GetLastError()) + "\n";
        std::fwrite(line.data(), 1, line.size(), answers);
        std::fflush(answers);
        return 3;
    }
    WindowsLibrary library(module);
    return galenoshost::serve(library, stdin, answers);
}
