// GalenosHost <path of the library>
// The host program on Linux, where it serves the tests of the conversation
// with the native stand-in of the library; the program itself loads that
// stand-in directly.
#include "../HostLibrary.h"

#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

namespace {

class PosixLibrary : public galenoshost::HostLibrary
{
public:
    explicit PosixLibrary(void *handle)
        : m_handle(handle)
    {
    }
    ~PosixLibrary() override { ::dlclose(m_handle); }
    void *symbol(const char *name) override { return ::dlsym(m_handle, name); }

private:
    void *m_handle;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: GalenosHost <library>\n", stderr);
        return 2;
    }
    // The answers keep the output for themselves: whatever the library
    // writes to its standard output goes to the error output instead.
    std::fflush(stdout);
    const int answerFd = ::dup(STDOUT_FILENO);
    std::FILE *answers = answerFd >= 0 ? ::fdopen(answerFd, "w") : nullptr;
    if (!answers || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 4;
    void *handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "GalenosHost: %s\n", ::dlerror());
        std::fputs("LOAD-FAILED 0\n", answers);
        std::fflush(answers);
        return 3;
    }
    PosixLibrary library(handle);
    return galenoshost::serve(library, stdin, answers);
}
