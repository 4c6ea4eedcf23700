/*
 * Validates and shapes the text that goes into HTTP requests and comes back out of them.
 * percentEncode1254 turns a value into code page 1254 bytes and escapes every byte that is not
 * unreserved. serverBaseUrl checks a server setting step by step, throws platform::Error through
 * reject() at the first problem it finds, and then builds the base URL from a host and a port.
 * appendHeaderLine, splitHeaderLine and headerValue collect received header lines and look values
 * up in them, and repairLokmanLocation reshapes one redirect target. No function keeps state
 * between calls.
 */
#include "HttpText.h"

#include "platform/Codepage1254.h"
#include "platform/Error.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace medrova::net {

using platform::Error;

namespace {

// Tested on single encoded bytes; every byte outside these ASCII ranges, including each byte at or
// above 0x80, is escaped by the caller.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

bool isBlankOrControl(QChar c)
{
    // Besides ASCII blanks and controls, this also catches the C1 range 0x80..0x9F and any Unicode
    // space such as U+00A0, so no invisible character reaches the host.
    return c.unicode() <= 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)
        || c.isSpace();
}

// The value as the message shows it: control characters would garble it.
QString shown(QStringView value)
{
    QString text = value.toString();
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return text;
}

// The message joins three parts with "|", which the message dialogs show as separate lines: the
// shown value, the specific reason and a general hint.
[[noreturn]] void reject(QStringView value, const QString &reason)
{
    throw Error(u"Sunucu adresi geçersiz: \""_s + shown(value) + u"\".|"_s + reason
                + u"|Yalnızca sunucu adı ya da IP adresi yazılmalıdır (deneme sunucusu için \"ad:port\")."_s);
}

bool isHostNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

bool isAddress6Char(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':'
        || c == u'.';
}

// The characters alone admit "::11313" or ":::"; the address must parse.
bool isAddress6(QStringView address)
{
    if (!address.contains(u':'))
        return false;
    for (QChar c : address) {
        if (!isAddress6Char(c))
            return false;
    }
    // The brackets make QUrl parse the text as an IPv6 host in strict mode; an address it cannot
    // parse leaves the URL invalid or its host empty.
    const QUrl url(u"http://["_s + address.toString() + u"]/"_s, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

quint16 parsePort(QStringView setting, QStringView text)
{
    bool ok = false;
    // Only plain digits pass, whatever other forms toUInt would accept; "", "0" and "65536" are
    // all rejected.
    const uint port = text.toUInt(&ok, 10);
    bool digitsOnly = !text.isEmpty();
    for (QChar c : text)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    if (!ok || !digitsOnly || port < 1 || port > 65535)
        reject(setting, u"Bağlantı noktası (\":\" işaretinden sonraki kısım) 1 ile 65535 arasında bir sayı olmalıdır."_s);
    return static_cast<quint16>(port);
}

// Unlike isBlankOrControl, this leaves 0x80..0x9F in place.
bool isLokmanTrimmed(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace();
}

} // namespace

QString percentEncode1254(QStringView value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = platform::encode1254(value);
    QString out;
    // Each byte needs at most three characters: "+" (0x2B) becomes "%2B", from the high nibble 2
    // and the low nibble B.
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (isUnreserved(c)) {
            out.append(QLatin1Char(c));
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        out.append(u'%');
        out.append(QLatin1Char(kHex[b >> 4]));
        out.append(QLatin1Char(kHex[b & 0x0F]));
    }
    return out;
}

QString serverBaseUrl(QStringView setting, quint16 defaultPort)
{
    // trimmed removes only the surrounding whitespace; inner blanks and controls are rejected
    // below.
    const QStringView value = setting.trimmed();
    if (value.isEmpty())
        throw Error(u"Sunucu adresi yazılmamış."_s);
    if (value.contains(u"://"))
        reject(value, u"Adrese \"http://\" gibi bir ön ek yazılmamalıdır."_s);
    for (QChar c : value) {
        if (isBlankOrControl(c))
            reject(value, u"Adreste boşluk ya da denetim karakteri bulunmamalıdır."_s);
    }
    if (value.contains(u'@'))
        reject(value, u"Adreste kullanıcı adı ya da şifre (\"@\") bulunmamalıdır."_s);
    for (QChar c : {u'/', u'\\', u'?', u'#'}) {
        if (value.contains(c))
            reject(value, u"Adreste \"/\", \"?\" ya da \"#\" ile başlayan bir yol bulunmamalıdır."_s);
    }

    QString host;
    quint16 port = defaultPort;
    // There are three forms: bracketed IPv6 with an optional port, bare IPv6 (more than one colon,
    // never with a port), and a name or IPv4 address with at most one colon.
    if (value.startsWith(u'[')) {
        const qsizetype close = value.indexOf(u']');
        if (close < 0)
            reject(value, u"Köşeli ayraç içindeki IPv6 adresi \"]\" ile kapanmalıdır."_s);
        // For "[::1]:8080", address is "::1" and rest is ":8080".
        const QStringView address = value.mid(1, close - 1);
        const QStringView rest = value.mid(close + 1);
        if (!isAddress6(address))
            reject(value, u"Köşeli ayraç içinde geçerli bir IPv6 adresi bulunmalıdır."_s);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                reject(value, u"IPv6 adresinden sonra yalnızca \":port\" gelebilir."_s);
            port = parsePort(value, rest.mid(1));
        }
        host = u'[' + address.toString() + u']';
    } else if (value.count(u':') > 1) {
        // A bare IPv6 address; a port needs the bracketed form.
        for (QChar c : value) {
            if (!isAddress6Char(c))
                reject(value, u"IPv6 adresi ile bağlantı noktası \"[adres]:port\" biçiminde yazılmalıdır."_s);
        }
        if (!isAddress6(value))
            reject(value, u"Geçerli bir IPv6 adresi yazılmalıdır."_s);
        host = u'[' + value.toString() + u']';
    } else {
        const qsizetype colon = value.indexOf(u':');
        const QStringView name = colon < 0 ? value : value.left(colon);
        if (colon >= 0)
            port = parsePort(value, value.mid(colon + 1));
        // A leading "-" or "." is refused; letters from any script pass here and are converted by
        // toAce below.
        bool valid = !name.isEmpty() && !name.startsWith(u'-') && !name.startsWith(u'.');
        for (QChar c : name)
            valid = valid && isHostNameChar(c);
        if (!valid)
            reject(value, u"Sunucu adında geçersiz karakter var."_s);
        // Names with Turkish letters travel in their ASCII form.
        host = QString::fromLatin1(QUrl::toAce(name.toString()));
        // An empty result from toAce counts as an invalid name.
        if (host.isEmpty())
            reject(value, u"Sunucu adında geçersiz karakter var."_s);
    }
    QString url = u"http://"_s + host;
    if (port != 80)
        url += u':' + QString::number(port);
    return url;
}

void appendHeaderLine(QStringList &lines, QByteArrayView line)
{
    // Removes any trailing run of CR and LF, so "Server: x\r\n" is stored as "Server: x".
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    // A new answer's status line drops the earlier answer's lines, so only the final answer's
    // headers remain.
    if (line.startsWith("HTTP/"))
        lines.clear();
    else if (!line.isEmpty())
        lines.append(platform::decode1254(line));
}

HeaderField splitHeaderLine(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return {line.toString(), QString()};
    return {line.left(colon).toString(), line.mid(colon + 1).toString()};
}

QString headerValue(const QStringList &lines, QStringView name)
{
    // A linear scan: when a header is repeated, the first line wins.
    for (const QString &line : lines) {
        HeaderField field = splitHeaderLine(line);
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return field.value;
    }
    return {};
}

QString repairLokmanLocation(QStringView value)
{
    QString text = value.toString();
    const QString key = u"?CustomerUserName="_s;
    const qsizetype at = text.indexOf(key);
    if (at >= 0 && (at == 0 || text.at(at - 1) != u'/'))
        text.insert(at, u'/');
    // Trimming follows the insertion, so a key preceded only by blanks still gains its "/": "
    // ?CustomerUserName=a" gives "/?CustomerUserName=a".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLokmanTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isLokmanTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace medrova::net
