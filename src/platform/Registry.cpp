#include "Registry.h"

#include "WindowsPath.h"

#include <QFile>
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
    bool isString = false;
    QString text;
};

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
    ++pos;
    if (pos < line.size() && line[pos] == u'"') {
        ++pos;
        auto text = readEscaped(line, pos, u'"');
        if (!text)
            return std::nullopt;
        value.isString = true;
        value.text = *text;
    }
    // dword:, hex:, hex(n):, str(2): and the like are other types.
    return value;
}

struct Hive
{
    QStringList lines;
    QSet<QString> keys; // every key and every ancestor of one, folded
};

std::optional<Hive> loadHive()
{
    QFile file(winePrefix() + u"/system.reg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Hive hive;
    hive.lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString &line : hive.lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const auto key = keyOfLine(line);
        if (!key)
            continue;
        QString path = *key;
        while (!path.isEmpty() && !hive.keys.contains(path)) {
            hive.keys.insert(path);
            const qsizetype cut = path.lastIndexOf(u'\\');
            path = cut < 0 ? QString() : path.left(cut);
        }
    }
    return hive;
}

QString joinKey(const QString &parent, const QString &child)
{
    return parent.isEmpty() ? child : parent + u'\\' + child;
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
    if (key.isEmpty())
        return std::nullopt; // the root itself holds no values in the hive
    bool inKey = false;
    for (const QString &line : hive.lines) {
        if (const auto lineKey = keyOfLine(line)) {
            if (inKey)
                break;
            inKey = *lineKey == key;
            continue;
        }
        if (!inKey)
            continue;
        const auto value = parseValueLine(line);
        if (value && value->name.compare(valueName, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> readLocalMachineString(const QStringList &keyPath, const QString &valueName)
{
    const auto hive = loadHive();
    if (!hive)
        return std::nullopt;

    // The program was a 32-bit one: on a 64-bit prefix it saw "Software"
    // through Wow6432Node, where 32-bit agent programs keep their keys. The
    // 64-bit view comes second so that 64-bit agents are found as well.
    QStringList starts;
    const QString wow = u"software\\wow6432node"_s;
    if (!keyPath.isEmpty() && keyPath.front().compare(u"Software"_s, Qt::CaseInsensitive) == 0
        && hive->keys.contains(wow))
        starts.append(wow);
    starts.append(QString());

    for (const QString &start : std::as_const(starts)) {
        const QStringList rest = start.isEmpty() ? keyPath : keyPath.mid(1);
        const auto value = findValue(*hive, reachKey(*hive, start, rest), valueName);
        if (!value)
            continue;
        if (!value->isString)
            return std::nullopt;
        return value->text;
    }
    return std::nullopt;
}

QString ReadRegistryFolder(const QStringList &keyPath, const QString &valueName)
{
    QString folder = readLocalMachineString(keyPath, valueName).value_or(QString());
    if (!folder.isEmpty() && !folder.endsWith(u'\\'))
        folder += u'\\';
    return folder;
}

} // namespace medrova::platform
