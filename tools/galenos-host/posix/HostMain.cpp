// GalenosHost <path of the library>
// The host program on Linux, where it serves the tests of the conversation
// with the native stand-in of the library; the program itself loads that
// stand-in directly.
#include "../HostLibrary.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>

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
    void *handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "GalenosHost: %s\n", ::dlerror());
        std::fputs("LOAD-FAILED 0\n", stdout);
        std::fflush(stdout);
        return 3;
    }
    PosixLibrary library(handle);
    return galenoshost::serve(library);
}
