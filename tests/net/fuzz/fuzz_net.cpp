// Fuzz target for the text the HTTP side takes from outside: the header
// lines of an answer with the Lokman server's Location repair, a server
// setting turned into a base URL, and values encoded into a URL. The first
// byte chooses which; the rest is the input.
#include "FuzzCheck.h"

#include "net/HttpText.h"
#include "platform/Codepage1254.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include <cstdint>

using namespace medrova::net;
using namespace Qt::Literals::StringLiterals;

namespace {

// Returns true for every code unit up to 0x20 (controls and the space), for DEL (0x7F) and for
// anything QChar counts as whitespace, such as U+00A0; the Location checks below use it on both
// ends of the repaired value.
bool isTrimmedAway(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace();
}

// An answer's header block as the client keeps it, handed over line by line.
QStringList headerLinesOf(QByteArrayView block)
{
    // The block is split on '\n' alone, so any '\r' at a line end reaches appendHeaderLine, which
    // decides what each line keeps; the list is in the form that splitHeaderLine and headerValue
    // read.
    QStringList lines;
    for (const QByteArray &line : block.toByteArray().split('\n'))
        appendHeaderLine(lines, line);
    return lines;
}

void fuzzHeaders(QByteArrayView block)
{
    const QStringList lines = headerLinesOf(block);
    for (const QString &line : lines) {
        const HeaderField field = splitHeaderLine(line);
        // The split must happen at the first colon, so no colon can stay in the name; the next
        // check proves nothing is lost: for "a:b:c" the name "a", a ':' and the value "b:c" must
        // rebuild the line, and a line with no colon must come back whole as the name.
        fuzzRequire(!field.name.contains(u':'), "a header name holds no colon");
        fuzzRequire(line.contains(u':') ? field.name + u':' + field.value == line : field.name == line,
                    "a header line splits at its first colon, losing nothing");
    }
    const QString location = headerValue(lines, u"location");
    const QString repaired = repairLokmanLocation(location);
    fuzzRequire(repaired.isEmpty() || (!isTrimmedAway(repaired.front()) && !isTrimmedAway(repaired.back())),
                "a repaired Location has no blanks or control characters at its ends");
    if (location.contains(u"?CustomerUserName="_s))
        fuzzRequire(repaired.contains(u"/?CustomerUserName="_s), "the query key follows a slash");
    // Running the repair on its own output must change nothing, so a Location is never altered
    // twice.
    fuzzRequire(repairLokmanLocation(repaired) == repaired, "a repaired Location stays as it is");
    fuzzRequire(repaired.size() <= location.size() + 1, "the repair adds at most one slash");
}

void fuzzServerSetting(QByteArrayView bytes, quint16 defaultPort)
{
    const QString setting = medrova::platform::decodeUtf8Or1254(bytes);
    QString base;
    try {
        // A thrown Error is an accepted outcome as long as it says why; only this type is caught,
        // so any other exception escapes to the fuzzer as a failure.
        base = serverBaseUrl(setting, defaultPort);
    } catch (const medrova::platform::Error &error) {
        fuzzRequire(!error.message().isEmpty(), "a refused server setting says why");
        return;
    }
    // Whatever the setting holds, it names a host and a port and nothing else.
    fuzzRequire(base.startsWith(u"http://"_s), "the base URL is http://");
    const QString authority = base.mid(7);
    for (const QChar c : authority) {
        fuzzRequire(c.unicode() > 0x20 && c.unicode() < 0x7F, "the authority is printable ASCII");
        fuzzRequire(c != u'/' && c != u'?' && c != u'#' && c != u'@' && c != u'\\',
                    "the setting adds no path, query, fragment or user");
    }
    // Appending a fixed path and parsing in StrictMode shows that the base is a bare authority: a
    // path, query, fragment or user part taken from the setting would show up in the path, query,
    // fragment or userInfo tested below.
    const QUrl url(base + u"/dilek/xmlfiles/1.xml"_s, QUrl::StrictMode);
    fuzzRequire(url.isValid() && !url.host().isEmpty(), "the base URL names a host");
    fuzzRequire(url.path() == u"/dilek/xmlfiles/1.xml"_s, "the request path is the program's");
    fuzzRequire(url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment(), "nothing else rides along");
}

void fuzzValue(QByteArrayView bytes)
{
    const QString value = medrova::platform::decodeUtf8Or1254(bytes);
    const QString encoded = percentEncode1254(value);
    QByteArray decoded;
    // The loop rebuilds bytes from the encoded text: '%' and the two hex digits after it give one
    // byte, and any other character stands for its own byte.
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        fuzzRequire(c.isDigit() || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' || c == u'.'
                        || c == u'_' || c == u'~' || c == u'%',
                    "an encoded value holds only unreserved characters and escapes");
        if (c == u'%') {
            // For a trailing "%4", i is 0 and the size is 2, so 0 + 2 < 2 fails and the escape
            // counts as cut short.
            fuzzRequire(i + 2 < encoded.size(), "an escape is complete");
            bool ok = false;
            // toUInt in base 16 turns "41" into 0x41; ok stays false for a pair such as "4G".
            decoded += char(encoded.mid(i + 1, 2).toUInt(&ok, 16));
            fuzzRequire(ok, "an escape is two hex digits");
            // This skips the two digits; the loop's ++i then moves past the second one.
            i += 2;
        } else {
            decoded += char(c.unicode());
        }
    }
    // The rebuilt bytes must equal the code page 1254 bytes of the value, so every character
    // survives the round trip, and any byte outside the unreserved set appears only as an escape.
    fuzzRequire(decoded == medrova::platform::encode1254(value), "the escapes carry the code page 1254 bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The application is made once, as a static, before any input runs, so Qt classes that need
    // one work in every run; it lives until the process ends.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Input that splitFuzzInput turns down is skipped with 0, which libFuzzer takes as a normal
    // run.
    const std::optional<FuzzInput> input = splitFuzzInput(data, size);
    if (!input)
        return 0;
    const unsigned selector = input->selector;
    const QByteArrayView body = input->body;
    // The remainder picks the target: selector 0x81 = 129 gives 0 (headers), 0x82 = 130 gives 1
    // (server setting), and 0x83 = 131 gives 2 (value).
    switch (selector % 3) {
    case 0:
        fuzzHeaders(body);
        break;
    case 1:
        // Bit 0x80 is read apart from the remainder, so both default ports, 8800 and 80, get
        // exercised.
        fuzzServerSetting(body, selector & 0x80 ? 8800 : 80);
        break;
    default:
        fuzzValue(body);
        break;
    }
    return 0;
}
