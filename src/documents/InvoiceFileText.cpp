/*
 * Detects the encoding of an invoice file and rewrites its text. A first line reading the marker
 * stops the work. Otherwise the Turkish letters are folded to ASCII, non-breaking spaces are
 * dropped and every line is ended with CR LF, all in the file's own encoding. Single-byte and
 * UTF-8 text is rewritten byte by byte through rewriteLines, while UTF-16 goes through a decode,
 * cleanText and re-encode round trip. takeUtf8ForParsing then converts the cleaned bytes for the
 * XML parser, and the file functions read a host path, clean it and write the result back through
 * a replacing write.
 */
#include "InvoiceFileText.h"

#include "InvoiceReaders.h"
#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/FileReplace.h"
#include "platform/MessageSink.h"
#include "platform/WindowsPath.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace medrova::documents {

using platform::Error;
using platform::MessageSink;

namespace {

// Compared against the whole first line without its line break, so "ERROR " or "ERRORS" is not a
// marker.
constexpr char ErrorMarker[] = "ERROR";

// The twelve Turkish letters and their ASCII replacements, as Unicode.
constexpr std::array<std::pair<char16_t, char>, 12> FoldedLetters = {{
    {u'\u011E', 'G'}, {u'\u00DC', 'U'}, {u'\u015E', 'S'}, {u'\u0130', 'I'}, {u'\u00D6', 'O'}, {u'\u00C7', 'C'},
    {u'\u011F', 'g'}, {u'\u00FC', 'u'}, {u'\u015F', 's'}, {u'\u00F6', 'o'}, {u'\u00E7', 'c'}, {u'\u0131', 'i'},
}};
constexpr char16_t NoBreakSpace = u'\u00A0';
// A sentinel outside 0..255, so no byte value can be mistaken for it.
constexpr int Removed = -1;

// What becomes of each byte of a code page 1254 (or ISO-8859-9) text: the
// same byte, a folded letter, or nothing (0xA0). Both code pages hold the
// twelve letters at the same places.
constexpr std::array<int, 256> singleByteTable()
{
    // Starts as the identity, so every byte not overwritten below passes through unchanged.
    std::array<int, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = i;
    table[0xD0] = 'G';
    table[0xDC] = 'U';
    table[0xDE] = 'S';
    table[0xDD] = 'I';
    table[0xD6] = 'O';
    table[0xC7] = 'C';
    table[0xF0] = 'g';
    table[0xFC] = 'u';
    table[0xFE] = 's';
    table[0xF6] = 'o';
    table[0xE7] = 'c';
    table[0xFD] = 'i';
    table[0xA0] = Removed;
    return table;
}
// Built at compile time; cleanSingleByte indexes it with an unsigned char, so the index always
// lies in 0..255.
constexpr std::array<int, 256> SingleByte = singleByteTable();

// The replacement of a two-byte UTF-8 sequence, Removed, or 0 when it stays.
int foldUtf8Pair(unsigned char lead, unsigned char next)
{
    // Only two-byte sequences are inspected. A lead byte not listed here, including any byte of a
    // longer sequence, yields 0 and is copied as it is.
    switch (lead) {
    case 0xC2:
        return next == 0xA0 ? Removed : 0;
    case 0xC3:
        switch (next) {
        case 0x87: return 'C';
        case 0x96: return 'O';
        case 0x9C: return 'U';
        case 0xA7: return 'c';
        case 0xB6: return 'o';
        case 0xBC: return 'u';
        default: return 0;
        }
    case 0xC4:
        switch (next) {
        case 0x9E: return 'G';
        case 0x9F: return 'g';
        case 0xB0: return 'I';
        case 0xB1: return 'i';
        default: return 0;
        }
    case 0xC5:
        switch (next) {
        case 0x9E: return 'S';
        case 0x9F: return 's';
        default: return 0;
        }
    default:
        return 0;
    }
}

bool startsWith(QByteArrayView bytes, const char *prefix, qsizetype length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), prefix, size_t(length)) == 0;
}

bool hasUtf8Bom(QByteArrayView bytes)
{
    return startsWith(bytes, "\xEF\xBB\xBF", 3);
}

// The value of the encoding attribute of an XML declaration at the start of
// an ASCII-compatible text, lower-cased; empty when there is none.
QByteArray declaredEncoding(QByteArrayView bytes)
{
    if (hasUtf8Bom(bytes))
        bytes = bytes.sliced(3);
    // Only a declaration at the very start counts, after an optional UTF-8 mark; leading blanks or
    // a comment leave the encoding undeclared.
    if (!startsWith(bytes, "<?xml", 5))
        return {};
    // The search for the closing "?>" is limited to 512 bytes, so a declaration that never closes
    // does not cause a scan of a large file.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 512));
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView declaration = head.first(end);
    qsizetype i = declaration.indexOf("encoding");
    if (i < 0)
        return {};
    // Skips the eight letters of "encoding"; the first occurrence in the declaration is the one
    // used.
    i += 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r'
                                          || declaration[i] == '\n'))
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=')
        return {};
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i++];
    const qsizetype close = declaration.indexOf(quote, i);
    if (close < 0)
        return {};
    // For encoding = 'UTF-8' this yields "utf-8"; an unclosed quote or any slip in the syntax
    // above yields an empty result.
    return declaration.sliced(i, close - i).toByteArray().toLower();
}

bool isUtf8Name(const QByteArray &name)
{
    return name == "utf-8" || name == "utf8";
}

bool isIso8859_9Name(const QByteArray &name)
{
    return name == "iso-8859-9" || name == "iso8859-9" || name == "iso_8859-9" || name == "latin5"
        || name == "l5";
}

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

// True when some byte of `word` equals `byte` (the classic SWAR test).
constexpr bool hasByte(std::uint64_t word, unsigned char byte)
{
    // Ones * byte repeats byte in all eight lanes, so x has a zero lane exactly where word held
    // byte; the expression below is nonzero exactly when some lane of x is zero.
    const std::uint64_t x = word ^ (Ones * byte);
    return ((x - Ones) & ~x & Highs) != 0;
}

// The length of the run from `in` that holds no CR, LF or byte >= 0x80.
qsizetype plainRun(const unsigned char *in, qsizetype n)
{
    qsizetype i = 0;
    // Eight bytes at a time while a word has no high bit set and no CR or LF. The first word that
    // fails stops this loop, and the byte loop below finds the exact position and also handles a
    // tail shorter than eight.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // memcpy keeps the 64-bit load free of alignment requirements.
        std::memcpy(&word, in + i, 8);
        if ((word & Highs) || hasByte(word, '\r') || hasByte(word, '\n'))
            break;
    }
    while (i < n && in[i] < 0x80 && in[i] != '\r' && in[i] != '\n')
        ++i;
    return i;
}

bool endsWithLineBreak(QByteArrayView bytes)
{
    return !bytes.isEmpty() && (bytes.back() == '\r' || bytes.back() == '\n');
}

// How many bytes the text grows by when every line ends in CR LF.
qsizetype lineBreakGrowth(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype growth = 0;
    if (n == 0)
        return 0; // an empty file has no data pointer to search
    // Each LF without a CR right before it gains one byte, because it becomes CR LF.
    for (const char *p = data; (p = static_cast<const char *>(std::memchr(p, '\n', size_t(data + n - p))));
         ++p)
        growth += p == data || p[-1] != '\r';
    // Each CR without an LF right after it also gains one byte. Example: "A\nB" gives 1 here and 2
    // for the missing final break, so a growth of 3 and the output "A\r\nB\r\n".
    for (const char *p = data; (p = static_cast<const char *>(std::memchr(p, '\r', size_t(data + n - p))));
         ++p)
        growth += p + 1 == data + n || p[1] != '\n';
    if (!endsWithLineBreak(bytes))
        growth += 2;
    return growth;
}

// Rewrites `text` (from byte `start` on) with every line ended by CR LF,
// folding letters with `fold`, which writes zero or more bytes for the
// character at `i` and returns how many input bytes it consumed. Works in
// place when nothing grows, so a large file is not held twice.
template<typename Fold>
QByteArray rewriteLines(QByteArray text, qsizetype start, Fold fold)
{
    const qsizetype n = text.size();
    // Only the part from start is measured, so a UTF-8 mark before it is copied and never
    // rewritten.
    const qsizetype growth = lineBreakGrowth(QByteArrayView(text).sliced(start));
    const bool finalBreak = n > start && !endsWithLineBreak(text);
    QByteArray out;
    const unsigned char *in;
    // With no growth, every output step writes at most as many bytes as it reads, so dst never
    // passes in + i and the rewrite can share one buffer.
    if (growth == 0) {
        out = std::move(text);
        in = reinterpret_cast<const unsigned char *>(out.data()); // detaches when shared
    } else {
        // Sized for the worst case; folding can only shrink the text, and the truncate at the end
        // trims what is left over.
        out = QByteArray(n + growth, Qt::Uninitialized);
        std::memcpy(out.data(), text.constData(), size_t(start));
        in = reinterpret_cast<const unsigned char *>(text.constData());
    }
    char *const begin = out.data();
    char *dst = begin + start;
    qsizetype i = start;
    while (i < n) {
        const qsizetype run = plainRun(in + i, n - i);
        if (run > 0) {
            // memmove because, in place, source and destination may overlap once dst has fallen
            // behind the read position.
            if (dst != reinterpret_cast<const char *>(in + i))
                std::memmove(dst, in + i, size_t(run));
            dst += run;
            i += run;
            if (i >= n)
                break;
        }
        const unsigned char b = in[i];
        if (b == '\r' || b == '\n') {
            *dst++ = '\r';
            *dst++ = '\n';
            // A CR LF pair is consumed as one break, so it is not doubled into two.
            i += (b == '\r' && i + 1 < n && in[i + 1] == '\n') ? 2 : 1;
        } else {
            // Any byte reaching this point is at or above 0x80, since plainRun stopped on it; fold
            // decides what becomes of it.
            i += fold(in, i, n, dst);
        }
    }
    if (finalBreak) {
        *dst++ = '\r';
        *dst++ = '\n';
    }
    out.truncate(dst - begin);
    return out;
}

QByteArray cleanSingleByte(QByteArray text)
{
    return rewriteLines(std::move(text), 0, [](const unsigned char *in, qsizetype i, qsizetype, char *&dst) -> qsizetype {
        const int replacement = SingleByte[in[i]];
        if (replacement != Removed)
            *dst++ = char(replacement);
        return 1;
    });
}

QByteArray cleanUtf8(QByteArray text, qsizetype start)
{
    return rewriteLines(std::move(text), start, [](const unsigned char *in, qsizetype i, qsizetype n, char *&dst) -> qsizetype {
        // A byte at the very end has no partner and is copied as it is.
        if (i + 1 < n) {
            const int replacement = foldUtf8Pair(in[i], in[i + 1]);
            if (replacement == Removed)
                return 2;
            if (replacement != 0) {
                *dst++ = char(replacement);
                return 2;
            }
        }
        *dst++ = char(in[i]);
        return 1;
    });
}

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // Two bytes per code unit, and an odd trailing byte is left out. Code units are copied one by
    // one, so surrogate pairs pass through unchanged.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char a = in[2 * i], b = in[2 * i + 1];
        text[i] = QChar(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return text;
}

QByteArray encodeUtf16(QStringView text, bool bigEndian)
{
    QByteArray bytes(2 * text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bytes[2 * i] = char(bigEndian ? c >> 8 : c & 0xFF);
        bytes[2 * i + 1] = char(bigEndian ? c & 0xFF : c >> 8);
    }
    return bytes;
}

// Folds, removes and rewrites line breaks in decoded text.
QString cleanText(QStringView text)
{
    QString out;
    // Leaves room for some added CRs and a final break, so the common case does not reallocate.
    out.reserve(text.size() + text.size() / 8 + 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            out += u"\r\n";
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        if (c == NoBreakSpace)
            continue;
        char folded = 0;
        // Linear search over the twelve pairs; a character not among them is kept as it is.
        for (const auto &[letter, ascii] : FoldedLetters)
            if (letter == c)
                folded = ascii;
        out += folded ? QChar(QLatin1Char(folded)) : QChar(c);
    }
    // As in the byte path, a text that does not end in a break gets one, and an empty text stays
    // empty.
    if (n > 0 && text.back() != u'\r' && text.back() != u'\n')
        out += u"\r\n";
    return out;
}

// The first line of a byte text in an ASCII-compatible encoding.
bool firstLineIsMarker(QByteArrayView bytes)
{
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    return bytes.first(end) == QByteArrayView(ErrorMarker);
}

// Code page 1254 or ISO-8859-9 text as UTF-8; the two differ only in
// 0x80..0x9F, which ISO-8859-9 leaves to the C1 controls.
QByteArray singleByteToUtf8(QByteArrayView bytes, bool iso8859_9)
{
    // The UTF-8 forms of the 128 upper byte values are built once per call, so the loop below only
    // appends.
    std::array<QByteArray, 128> high;
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = char(b);
        // For ISO-8859-9, bytes 0x80..0x9F become the code points of the same value; every other
        // high byte comes from the code page 1254 decoder.
        const QString character = iso8859_9 && b < 0xA0 ? QString(QChar(char16_t(b)))
                                                          : platform::decode1254(QByteArrayView(&byte, 1));
        high[size_t(b - 0x80)] = character.toUtf8();
    }
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.append(c);
        else
            out.append(high[b - 0x80]);
    }
    return out;
}

} // namespace

InvoiceFileEncoding detectInvoiceFileEncoding(QByteArrayView bytes)
{
    // The order matters: byte-order marks beat the declaration, which beats the UTF-8 validity
    // test.
    if (hasUtf8Bom(bytes))
        return InvoiceFileEncoding::Utf8;
    // Without a mark, a UTF-16 document is recognised by "<?" with a zero byte after or before
    // each character.
    if (startsWith(bytes, "\xFF\xFE", 2) || startsWith(bytes, "<\0?\0", 4))
        return InvoiceFileEncoding::Utf16LE;
    if (startsWith(bytes, "\xFE\xFF", 2) || startsWith(bytes, "\0<\0?", 4))
        return InvoiceFileEncoding::Utf16BE;
    const QByteArray declared = declaredEncoding(bytes);
    if (declared == "windows-1254" || declared == "cp1254" || declared == "x-cp1254")
        return InvoiceFileEncoding::Windows1254;
    if (isIso8859_9Name(declared))
        return InvoiceFileEncoding::Iso8859_9;
    // Any other named encoding outside the utf family is treated as code page 1254. Other utf
    // names, such as utf-16 without a mark, fall through to the validity test.
    if (!declared.isEmpty() && !isUtf8Name(declared) && !declared.startsWith("utf"))
        return InvoiceFileEncoding::Windows1254;
    return platform::isValidUtf8(bytes) ? InvoiceFileEncoding::Utf8 : InvoiceFileEncoding::Windows1254;
}

CleanedInvoiceText cleanInvoiceText(QByteArray raw)
{
    CleanedInvoiceText cleaned;
    cleaned.encoding = detectInvoiceFileEncoding(raw);
    switch (cleaned.encoding) {
    case InvoiceFileEncoding::Windows1254:
    case InvoiceFileEncoding::Iso8859_9:
        // The marker is tested on the raw bytes before any cleaning; when it is found, the bytes
        // are not rewritten at all.
        cleaned.errorMarker = firstLineIsMarker(raw);
        if (!cleaned.errorMarker)
            cleaned.bytes = cleanSingleByte(std::move(raw));
        break;
    case InvoiceFileEncoding::Utf8: {
        // The mark is kept in place and excluded from both the marker test and the rewriting.
        const qsizetype bom = hasUtf8Bom(raw) ? 3 : 0;
        cleaned.errorMarker = firstLineIsMarker(QByteArrayView(raw).sliced(bom));
        if (!cleaned.errorMarker)
            cleaned.bytes = cleanUtf8(std::move(raw), bom);
        break;
    }
    case InvoiceFileEncoding::Utf16LE:
    case InvoiceFileEncoding::Utf16BE: {
        const bool bigEndian = cleaned.encoding == InvoiceFileEncoding::Utf16BE;
        const QByteArrayView bom = bigEndian ? QByteArrayView("\xFE\xFF", 2) : QByteArrayView("\xFF\xFE", 2);
        const bool hasBom = QByteArrayView(raw).startsWith(bom);
        const QString text = decodeUtf16(QByteArrayView(raw).sliced(hasBom ? 2 : 0), bigEndian);
        const qsizetype lineEnd = [&] {
            qsizetype i = 0;
            while (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
                ++i;
            return i;
        }();
        // The UTF-16 text is decoded before the test, so the marker is found in either byte order.
        cleaned.errorMarker = QStringView(text).first(lineEnd) == QLatin1StringView(ErrorMarker);
        if (!cleaned.errorMarker)
            cleaned.bytes = (hasBom ? bom.toByteArray() : QByteArray()) + encodeUtf16(cleanText(text), bigEndian);
        break;
    }
    }
    return cleaned;
}

CleanedInvoiceText cleanInvoiceText(QByteArrayView raw)
{
    return cleanInvoiceText(raw.toByteArray());
}

QByteArray takeUtf8ForParsing(CleanedInvoiceText &text)
{
    // Leaves text.bytes empty, so the cleaned buffer is held once, by the caller of this function.
    QByteArray bytes = std::exchange(text.bytes, QByteArray());
    switch (text.encoding) {
    case InvoiceFileEncoding::Utf8:
        return bytes;
    case InvoiceFileEncoding::Windows1254:
    case InvoiceFileEncoding::Iso8859_9:
        // Pure ASCII is already valid UTF-8, so the conversion is skipped.
        if (platform::isAscii(bytes))
            return bytes;
        return singleByteToUtf8(bytes, text.encoding == InvoiceFileEncoding::Iso8859_9);
    case InvoiceFileEncoding::Utf16LE:
    case InvoiceFileEncoding::Utf16BE: {
        const bool bigEndian = text.encoding == InvoiceFileEncoding::Utf16BE;
        const bool hasBom = bytes.startsWith(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
        return decodeUtf16(QByteArrayView(bytes).sliced(hasBom ? 2 : 0), bigEndian).toUtf8();
    }
    }
    return bytes;
}

std::optional<CleanedInvoiceText> readCleanInvoiceFile(const QString &hostFile, MessageSink &messages)
{
    QByteArray raw;
    {
        // The file is opened in its own scope so that it is closed before the bytes are cleaned
        // and written back.
        QFile file(hostFile);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(file.errorString());
        raw = file.readAll();
        // readAll returns no failure flag, so the device error is checked after it.
        if (file.error() != QFileDevice::NoError)
            throw Error(file.errorString());
    }
    CleanedInvoiceText cleaned = cleanInvoiceText(std::move(raw));
    if (cleaned.errorMarker) {
        messages.error(noInvoicesMessage());
        return std::nullopt;
    }
    return cleaned;
}

void writeCleanInvoiceFile(const QString &hostFile, const QByteArray &bytes)
{
    // The agent's file may be the only copy of the wholesaler's invoices:
    // the clean text goes to a file beside it, which then replaces it in one
    // rename. A failure on the way leaves the original as it was.
    if (const auto failure = platform::replaceFile(hostFile, bytes))
        throw Error(failure->reason);
}

std::optional<CleanedInvoiceText> cleanInvoiceFile(const QString &fileName, MessageSink &messages)
{
    // Converts the name to a host path once, so reading and writing use the same file.
    const QString path = platform::hostPath(fileName);
    std::optional<CleanedInvoiceText> cleaned = readCleanInvoiceFile(path, messages);
    if (cleaned)
        writeCleanInvoiceFile(path, cleaned->bytes);
    return cleaned;
}

bool NormalizeInvoiceFile(const QString &fileName, MessageSink &messages)
{
    // True when the file was cleaned and written, false after the marker; read and write failures
    // still throw.
    return cleanInvoiceFile(fileName, messages).has_value();
}

} // namespace medrova::documents
