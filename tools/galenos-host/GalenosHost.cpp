// The conversation of the Galenos host program with the main program. Plain
// C++: the host is built for 32-bit Windows, where there is no Qt.
#include "HostLibrary.h"

#include "channels/GalenosAbi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace galenoshost {

namespace {

using namespace medrova::channels::galenos;

std::FILE *answers = nullptr;

void answer(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), answers);
    std::fputc('\n', answers);
    std::fflush(answers);
}

// One request line without its line end; false at the end of the input.
bool readRequest(std::FILE *in, std::string &line)
{
    line.clear();
    for (;;) {
        const int c = std::fgetc(in);
        if (c == EOF)
            return !line.empty();
        if (c == '\n')
            break;
        if (line.size() < 256) // requests are short; a longer one is not ours
            line += char(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// "<word> <window>": the window handle, 32 bits in decimal.
bool windowOf(const std::string &line, const char *word, std::uint32_t &window)
{
    const std::size_t length = std::strlen(word);
    if (line.compare(0, length, word) != 0 || line.size() <= length + 1 || line[length] != ' ')
        return false;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(line.c_str() + length + 1, &end, 10);
    if (*end != '\0' || value > 0xFFFFFFFFull)
        return false;
    window = std::uint32_t(value);
    return true;
}

// The entry point `name`, or null once the library has been said to lack it.
template <typename Entry>
Entry entryPoint(HostLibrary &library, const char *name)
{
    const auto entry = reinterpret_cast<Entry>(library.symbol(name));
    if (!entry)
        answer(std::string("MISSING ") + name);
    return entry;
}

std::string hex(const char *octets, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        const auto octet = static_cast<unsigned char>(octets[i]);
        text += digits[octet >> 4];
        text += digits[octet & 15];
    }
    return text;
}

} // namespace

int serve(HostLibrary &library, std::FILE *in, std::FILE *out)
{
    answers = out;
    answer("READY");
    std::string request;
    while (readRequest(in, request)) {
        std::uint32_t window = 0;
        if (request == "CHECK") {
            if (entryPoint<SettingsEntry>(library, SettingsEntryName)
                && entryPoint<DownloadEntry>(library, DownloadEntryName))
                answer("OK");
        } else if (windowOf(request, "AYARLAR", window)) {
            const auto settings = entryPoint<SettingsEntry>(library, SettingsEntryName);
            if (!settings)
                continue;
            settings(window);
            answer("OK");
        } else if (windowOf(request, "FATURALARIYUKLE", window)) {
            const auto download = entryPoint<DownloadEntry>(library, DownloadEntryName);
            if (!download)
                continue;
            char *path = nullptr;
            download(&path, window);
            const auto length = libraryStringLength(path);
            if (!length)
                answer("UNTERMINATED");
            else
                answer("PATH " + hex(path, *length));
        } else {
            answer("BAD-REQUEST");
        }
    }
    return 0;
}

} // namespace galenoshost
