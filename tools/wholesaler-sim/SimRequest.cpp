/*
 * Takes an HTTP request head apart by hand: headEnd finds where the head stops in a connection's
 * buffer, parseRequest splits it into request line, headers, path and query, and the Request
 * accessors look values up afterwards. Percent escapes become bytes first and only then are read
 * as windows-1254, so an escaped byte above 127 turns into whatever character that code page gives
 * it.
 */
#include "SimRequest.h"

#include "platform/Codepage1254.h"

namespace sim {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString decoded(QByteArrayView text, bool plusIsBlank)
{
    return medrova::platform::decode1254(percentDecode(text, plusIsBlank));
}

} // namespace

// The scan stops at the first match, so a repeated key yields its first value; a key sent without
// '=' counts as present with an empty value, and only `present` tells that apart from an absent
// key.
QString Request::param(const QString &key, bool *present) const
{
    for (const auto &[name, value] : query) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            if (present)
                *present = true;
            return value;
        }
    }
    if (present)
        *present = false;
    return {};
}

QByteArray Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool Request::wantsKeepAlive() const
{
    // The whole lower-cased value is compared, so HTTP/1.1 keeps the connection unless it is
    // exactly "close", other versions keep it only for exactly "keep-alive", and a list such as
    // "keep-alive, upgrade" matches neither.
    const QByteArray connection = header("Connection").toLower();
    if (version == "HTTP/1.1")
        return connection != "close";
    return connection == "keep-alive";
}

qsizetype headEnd(const QByteArray &buffer)
{
    // Each LF is tested for a blank line right after it: in "GET / HTTP/1.1\r\n\r\n" the LF at 15
    // is followed by CR LF at 16 and 17, so 18, the whole length, comes back.
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

bool parseRequest(const QByteArray &head, Request &request)
{
    request = Request();
    request.head = head;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> parts = lines.value(0).split(' ');
    // Two blanks in a row leave an extra empty part, so the count check rejects the line.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith("HTTP/"))
        return false;
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a colon, or starting with one, fails the whole parse; the name keeps any
        // blanks, the value is trimmed.
        if (colon <= 0)
            return false;
        request.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
    }
    QByteArray target = request.target;
    // An absolute form ("http://host/path") is taken apart as a proxy would.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype question = target.indexOf('?');
    request.path = decoded(question < 0 ? target : target.left(question), false);
    if (question >= 0) {
        request.rawQuery = target.mid(question + 1);
        for (const QByteArray &pair : request.rawQuery.split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype equals = pair.indexOf('=');
            if (equals < 0)
                request.query.append({decoded(pair, true), QString()});
            else
                request.query.append({decoded(pair.left(equals), true), decoded(pair.mid(equals + 1), true)});
        }
    }
    return true;
}

QByteArray percentDecode(QByteArrayView text, bool plusIsBlank)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text, otherwise the '%' is copied as is, so a trailing
        // "%4" or "%zz" stays unchanged.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace sim
