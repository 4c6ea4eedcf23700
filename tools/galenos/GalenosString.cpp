#include "GalenosString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace galenos {

namespace {

// The one block handed out last; freed when the library is unloaded.
struct HandedOut
{
    char *block = nullptr;
    ~HandedOut() { std::free(block); }
};
HandedOut lastString;

} // namespace

char *handOut(const QByteArray &text)
{
    std::free(lastString.block);
    lastString.block = nullptr;
    if (text.isEmpty())
        return nullptr;
    const std::int32_t refCount = -1;
    const auto length = static_cast<std::int32_t>(text.size());
    char *block = static_cast<char *>(std::malloc(8 + text.size() + 1));
    if (!block)
        return nullptr;
    std::memcpy(block, &refCount, 4);
    std::memcpy(block + 4, &length, 4);
    std::memcpy(block + 8, text.constData(), text.size());
    block[8 + text.size()] = '\0';
    lastString.block = block;
    return block + 8;
}

} // namespace galenos
