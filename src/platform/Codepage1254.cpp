/*
 * Converts between Unicode text and Turkish code page 1254 with a local table. toUnicode maps each
 * byte to one UTF-16 unit and fromUnicode reverses it, so decode1254 and encode1254 are simple
 * per-character loops. isValidUtf8 and decodeUtf8Or1254 let callers take UTF-8 when the bytes are
 * well-formed and fall back to 1254 otherwise.
 */
#include "Codepage1254.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace medrova::platform {

namespace {

// 0x80..0x9F; the undefined positions keep their own number.
constexpr std::array<char16_t, 32> kHigh80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
};

char16_t toUnicode(unsigned char b)
{
    // ASCII maps to itself in both directions.
    if (b < 0x80)
        return b;
    if (b < 0xA0)
        return kHigh80[b - 0x80];
    switch (b) {
    case 0xD0: return 0x011E; // Ğ
    case 0xDD: return 0x0130; // İ
    case 0xDE: return 0x015E; // Ş
    case 0xF0: return 0x011F; // ğ
    case 0xFD: return 0x0131; // ı
    case 0xFE: return 0x015F; // ş
    default: return b;        // the rest of 0xA0..0xFF is Latin-1
    }
}

// Reverse of toUnicode; -1 when the code page has no such character.
int fromUnicode(char16_t c)
{
    if (c < 0x80)
        return c;
    // A linear search over the 32 table entries; because undefined slots hold their own number,
    // those control characters map back to the same byte.
    for (int i = 0; i < 32; ++i) {
        if (kHigh80[i] == c)
            return 0x80 + i;
    }
    switch (c) {
    case 0x011E: return 0xD0;
    case 0x0130: return 0xDD;
    case 0x015E: return 0xDE;
    case 0x011F: return 0xF0;
    case 0x0131: return 0xFD;
    case 0x015F: return 0xFE;
    default: break;
    }
    if (c >= 0xA0 && c <= 0xFF) {
        // Latin-1 letters whose places the Turkish letters took.
        if (c == 0xD0 || c == 0xDD || c == 0xDE || c == 0xF0 || c == 0xFD || c == 0xFE)
            return -1;
        return c;
    }
    // Any character above 0xFF not matched earlier has no byte.
    return -1;
}

} // namespace

QString decode1254(QByteArrayView bytes)
{
    QString out;
    // There is one character per byte, so the string is sized once and filled in place.
    out.resize(bytes.size());
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray encode1254(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate pair is one character outside the code page and gives a single '?', not two;
        // a lone surrogate goes through fromUnicode and also becomes '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append('?');
            ++i;
            continue;
        }
        const int b = fromUnicode(c);
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Invoice documents are mostly ASCII: skip it 32 bytes at a time.
        if (i + 32 <= n) {
            std::uint64_t words[4];
            std::memcpy(words, p + i, sizeof words);
            // The mask tests the top bit of all 32 bytes at once; any non-ASCII byte sends the
            // loop to the byte-by-byte check below.
            if (!((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)) {
                i += 32;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; cp = b & 0x07; min = 0x10000;
        } else {
            // Continuation bytes 0x80..0xBF and lead bytes 0xF8..0xFF cannot start a sequence.
            return false;
        }
        // The sequence's last continuation byte would lie past the end.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // For example, C0 80 decodes to 0, below the minimum of 0x80 (an overlong form), and ED A0
        // 80 gives 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QString decodeUtf8Or1254(QByteArrayView bytes)
{
    // Pure ASCII is valid UTF-8, and both decodings agree on it.
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return decode1254(bytes);
}

} // namespace medrova::platform
