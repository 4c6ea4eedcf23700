/*
 * Builds the string blocks that the library returns to its caller and keeps the most recent one
 * alive in a file-level holder. handOut frees the previous block first, so a pointer from an
 * earlier call becomes invalid as soon as another string is handed out. The environment variable
 * can bend the header and body into test shapes before the block is filled.
 */
#include "GalenosString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QtGlobal>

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

char *handOut(const QByteArray &original)
{
    std::free(lastString.block);
    lastString.block = nullptr;
    if (original.isEmpty())
        return nullptr;

    const QByteArray shape = qgetenv("GALENOS_STRING_SHAPE");
    QByteArray text = original;
    if (shape == "long") {
        // In the long shape the steps go right after the last separator, "/" preferred: for
        // "c:\a\f.xml", ".\" steps are inserted before "f.xml" until the total reaches 20,000
        // octets.
        const qsizetype cut = text.lastIndexOf('/') >= 0 ? text.lastIndexOf('/') + 1 : text.lastIndexOf('\\') + 1;
        const char *step = text.lastIndexOf('/') >= 0 ? "./" : ".\\";
        QByteArray steps;
        while (steps.size() + text.size() < 20000)
            steps += step;
        text.insert(cut, steps);
    }
    // Room for the text and its NUL, or for an unterminated run of 64 KiB.
    const qsizetype room = shape == "unterminated" ? 64 * 1024 : text.size() + 1;
    // Eight header octets come before the text: the reference count, then the length word.
    char *block = static_cast<char *>(std::malloc(8 + room));
    if (!block)
        return nullptr;
    // The length word normally counts the text without its NUL.
    std::int32_t length = static_cast<std::int32_t>(text.size());
    if (shape == "short-length")
        length = 3;
    else if (shape == "huge-length")
        length = 0x7FFFFFFF;
    else if (shape == "unterminated")
        length = 10;
    const std::int32_t refCount = -1;
    std::memcpy(block, &refCount, 4);
    std::memcpy(block + 4, &length, 4);
    if (shape == "unterminated") {
        std::memset(block + 8, 'x', room);
    } else {
        std::memcpy(block + 8, text.constData(), text.size());
        block[8 + text.size()] = '\0';
    }
    lastString.block = block;
    return block + 8;
}

} // namespace galenos
