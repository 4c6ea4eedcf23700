// Fuzz target for what the channels take from outside code: the string the
// Galenos library hands back, laid out in memory as the library lays it out
// ([reference count][length][octets][NUL], the caller holding a pointer to
// the octets), in a block of exactly that size. The first four bytes of the
// input are the length word (which may lie), the rest the octets.
#include "FuzzCheck.h"

#include "channels/GalenosAbi.h"
#include "channels/GalenosCalls.h"
#include "platform/Error.h"
#include "platform/Codepage1254.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void fuzzLibraryString(QByteArrayView input)
{
    if (input.size() < 4)
        return;
    qint32 length = 0;
    std::memcpy(&length, input.data(), sizeof length);
    const QByteArrayView octets = input.sliced(4);

    // A block of exactly the library's size, so a read past it is caught.
    const qint32 referenceCount = -1;
    char *block = static_cast<char *>(std::malloc(size_t(8 + octets.size() + 1)));
    std::memcpy(block, &referenceCount, 4);
    std::memcpy(block + 4, &length, 4);
    std::memcpy(block + 8, octets.data(), size_t(octets.size()));
    block[8 + octets.size()] = '\0';

    // The length word is not trusted: the text ends at its NUL.
    QString text;
    bool refused = false;
    try {
        text = medrova::channels::readLibraryString(block + 8);
    } catch (const medrova::platform::Error &) {
        refused = true;
    }
    qsizetype end = octets.indexOf('\0');
    if (end < 0)
        end = octets.size();
    if (size_t(end) >= medrova::channels::galenos::MaxPathOctets) {
        fuzzRequire(refused, "a path without its end in time is refused");
    } else {
        fuzzRequire(!refused, "a terminated path is read");
        fuzzRequire(text == medrova::platform::decodeUtf8Or1254(octets.first(end)), "the path is the text up to its NUL");
    }
    std::free(block);

    fuzzRequire(medrova::channels::readLibraryString(nullptr).isEmpty(), "no string is an empty path");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzLibraryString(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
