// The local-machine registry of a Wine prefix, read from its system.reg.
#include "platform/Registry.h"

#include "platform/WindowsPath.h"

#include <QFile>
#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// Wine's text hive: "[key\\path] stamp" lines, then "name"=data lines for
// the key's values. Names are written with C-like escapes.

bool isOctal(QChar c)
{
    return c >= u'0' && c <= u'7';
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Reads an escaped string from `line` at `pos` up to the unescaped
// `terminator`; `pos` ends just past it. Nothing when the line ends first.
std::optional<QString> readEscaped(QStringView line, qsizetype &pos, QChar terminator)
{
    QString out;
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == terminator)
            return out;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return std::nullopt;
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case 'a': out += QChar(0x07); break;
        case 'b': out += QChar(0x08); break;
        case 'e': out += QChar(0x1B); break;
        case 'f': out += QChar(0x0C); break;
        case 'n': out += QChar(0x0A); break;
        case 'r': out += QChar(0x0D); break;
        case 't': out += QChar(0x09); break;
        case 'v': out += QChar(0x0B); break;
        case 'x': {
            char16_t code = 0;
            int digits = 0;
            while (digits < 4 && pos < line.size() && hexDigit(line[pos]) >= 0) {
                code = static_cast<char16_t>(code * 16 + hexDigit(line[pos++]));
                ++digits;
            }
            out += digits ? QChar(code) : u'x';
            break;
        }
        default:
            if (isOctal(e)) {
                char16_t code = static_cast<char16_t>(e.unicode() - u'0');
                for (int digits = 1; digits < 3 && pos < line.size() && isOctal(line[pos]); ++digits)
                    code = static_cast<char16_t>(code * 8 + (line[pos++].unicode() - u'0'));
                out += QChar(code);
            } else {
                out += e; // \\ \" \[ \] and anything else stand for themselves
            }
            break;
        }
    }
    return std::nullopt;
}

// Key path of a "[...]" line, folded for comparison; nothing for other lines.
std::optional<QString> keyOfLine(QStringView line)
{
    if (!line.startsWith(u'['))
        return std::nullopt;
    qsizetype pos = 1;
    auto key = readEscaped(line, pos, u']');
    if (!key)
        return std::nullopt;
    return key->toCaseFolded();
}

struct RegValue
{
    QString name; // "" is the key's default value ("@")
    std::optional<QString> text; // set for the types that hold text
};

// "41,00,42,00" (continuation lines already joined) as octets; nothing when
// a pair is not hex.
std::optional<QByteArray> hexBytes(QStringView list)
{
    QByteArray bytes;
    for (const QStringView pair : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringView digits = pair.trimmed();
        if (digits.size() != 2 || hexDigit(digits[0]) < 0 || hexDigit(digits[1]) < 0)
            return std::nullopt;
        bytes += char(hexDigit(digits[0]) * 16 + hexDigit(digits[1]));
    }
    return bytes;
}

std::optional<RegValue> parseValueLine(QStringView line)
{
    RegValue value;
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
        pos = 1;
    } else if (line.startsWith(u'"')) {
        pos = 1;
        auto name = readEscaped(line, pos, u'"');
        if (!name)
            return std::nullopt;
        value.name = *name;
    } else {
        return std::nullopt;
    }
    if (pos >= line.size() || line[pos] != u'=')
        return std::nullopt;
    const QStringView data = line.sliced(pos + 1);

    // "text" is a text value, str(2):"text" an expand-string one; hex(1):
    // and hex(2): carry the same types as raw UTF-16 when Wine found them
    // malformed (no terminator, say). Everything else (dword:, hex:,
    // str(7):, ...) holds no text.
    qsizetype textStart = -1;
    if (data.startsWith(u'"'))
        textStart = 1;
    else if (data.startsWith(u"str(2):\""))
        textStart = 8;
    if (textStart >= 0) {
        qsizetype textPos = textStart;
        auto text = readEscaped(data, textPos, u'"');
        if (!text)
            return std::nullopt;
        value.text = *text;
        return value;
    }
    for (const quint32 type : {RegistryTextType, RegistryExpandTextType}) {
        const QString tag = u"hex("_s + QString::number(type) + u"):"_s;
        if (!data.startsWith(tag))
            continue;
        const auto bytes = hexBytes(data.sliced(tag.size()));
        if (bytes)
            value.text = decodeRegistryText(type, *bytes);
        break;
    }
    return value;
}

QString joinKey(const QString &parent, const QString &child)
{
    return parent.isEmpty() ? child : parent + u'\\' + child;
}

// What one lookup needs of the hive. A real hive holds tens of thousands of
// keys; only those made of the asked names can be reached, so only they (and
// their ancestors) are kept.
struct Hive
{
    QSet<QString> keys;                         // folded paths
    QHash<QString, QList<QByteArray>> values;   // value lines per folded path
};

// Most key lines of a hive leave the asked names within their first
// components. This walks the raw bytes while the components are among
// `names`, adding each path reached to `keys`, and returns true when a
// component outside them settles the line. False: parse the line in full
// (every component matched, or an escape that needs decoding).
bool settledOnBytes(QByteArrayView line, const QSet<QByteArray> &names, QSet<QString> &keys)
{
    QByteArray path;
    qsizetype start = 1;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const char c = line[i];
        const bool separator = c == '\\' && i + 1 < line.size() && line[i + 1] == '\\';
        if (!separator && c != ']') {
            if (c == '\\' || static_cast<unsigned char>(c) >= 0x80)
                return false;
            continue;
        }
        const QByteArray part = line.sliced(start, i - start).toByteArray().toLower();
        if (!names.contains(part))
            return true;
        if (c == ']')
            return false;
        if (!path.isEmpty())
            path += '\\';
        path += part;
        keys.insert(QString::fromUtf8(path));
        start = i + 2;
        ++i;
    }
    return false;
}

std::optional<Hive> loadHive(const QSet<QString> &names)
{
    QSet<QByteArray> nameBytes;
    for (const QString &name : names)
        nameBytes.insert(name.toUtf8());

    QFile file(winePrefix() + u"/system.reg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    Hive hive;
    QString current; // the relevant key whose values follow, or empty
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(bytes.constData() + pos, end - pos);
        pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            current.clear();
            if (settledOnBytes(line, nameBytes, hive.keys))
                continue;
            const auto key = keyOfLine(QString::fromUtf8(line));
            if (!key || key->isEmpty())
                continue;
            QString path;
            bool reachable = true;
            for (const QString &part : key->split(u'\\')) {
                if (!names.contains(part)) {
                    reachable = false;
                    break;
                }
                path = joinKey(path, part);
                hive.keys.insert(path);
            }
            if (reachable)
                current = path;
        } else if (!current.isEmpty() && (line.startsWith('"') || line.startsWith('@'))) {
            // Long hex lists go on over lines that end in a backslash.
            QByteArray value = line.toByteArray();
            while (value.endsWith('\\') && pos < bytes.size()) {
                value.chop(1);
                qsizetype next = bytes.indexOf('\n', pos);
                if (next < 0)
                    next = bytes.size();
                value += QByteArrayView(bytes.constData() + pos, next - pos).trimmed();
                pos = next + 1;
            }
            hive.values[current].append(value);
        }
    }
    return hive;
}

// Opens the subkeys one after another from `start`; one that is missing is
// skipped and the next is opened from the key reached so far.
QString reachKey(const Hive &hive, const QString &start, const QStringList &keyPath)
{
    QString reached = start;
    for (const QString &subkey : keyPath) {
        const QString candidate = joinKey(reached, subkey.toCaseFolded());
        if (hive.keys.contains(candidate))
            reached = candidate;
    }
    return reached;
}

std::optional<RegValue> findValue(const Hive &hive, const QString &key, const QString &valueName)
{
    const auto lines = hive.values.constFind(key);
    if (lines == hive.values.cend())
        return std::nullopt;
    for (const QByteArray &line : *lines) {
        const auto value = parseValueLine(QString::fromUtf8(line));
        if (value && value->name.compare(valueName, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

QList<std::optional<QString>> readLocalMachineStrings(const QList<QStringList> &keyPaths, const QString &valueName)
{
    const QString wow = u"software\\wow6432node"_s;
    QSet<QString> names{u"wow6432node"_s};
    for (const QStringList &keyPath : keyPaths) {
        for (const QString &subkey : keyPath) {
            for (const QString &part : subkey.toCaseFolded().split(u'\\'))
                names.insert(part);
        }
    }
    // Keys made of other paths' names as well change no path's lookup: each
    // path only joins its own subkeys.
    const auto hive = loadHive(names);

    QList<std::optional<QString>> texts;
    for (const QStringList &keyPath : keyPaths) {
        std::optional<QString> text;
        if (hive) {
            // The program was a 32-bit one: on a 64-bit prefix it saw
            // "Software" through Wow6432Node, where 32-bit agent programs keep
            // their keys. The 64-bit view comes second so that 64-bit agents
            // are found as well.
            QStringList starts;
            if (!keyPath.isEmpty() && keyPath.front().compare(u"Software"_s, Qt::CaseInsensitive) == 0
                && hive->keys.contains(wow))
                starts.append(wow);
            starts.append(QString());
            for (const QString &start : std::as_const(starts)) {
                const QStringList rest = start.isEmpty() ? keyPath : keyPath.mid(1);
                if (const auto value = findValue(*hive, reachKey(*hive, start, rest), valueName)) {
                    text = value->text;
                    break;
                }
            }
        }
        texts.append(text);
    }
    return texts;
}

std::optional<QString> readLocalMachineString(const QStringList &keyPath, const QString &valueName)
{
    return readLocalMachineStrings({keyPath}, valueName).front();
}

} // namespace medrova::platform
