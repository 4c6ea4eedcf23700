#include "ProfileFile.h"

#include "Codepage1254.h"
#include "Error.h"
#include "FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

namespace {

// The encoding a file already has is kept when it is written back; Windows
// programs write these files in code page 1254.
enum class Encoding { Cp1254, Utf8, Utf8Bom, Utf16Le, Utf16Be };

struct ProfileText
{
    QStringList lines;
    Encoding encoding = Encoding::Cp1254;
    QString newline = u"\r\n"_s;
    bool endsWithNewline = true;
};

QString decode(const QByteArray &bytes, Encoding &encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16Le : Encoding::Utf16Be;
        QStringDecoder decoder(encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(QByteArrayView(bytes).sliced(2));
    }
    // Plain ASCII stays in the code page the Windows programs expect.
    if (!isAscii(bytes) && isValidUtf8(bytes)) {
        encoding = Encoding::Utf8;
        return QString::fromUtf8(bytes);
    }
    encoding = Encoding::Cp1254;
    return decode1254(bytes);
}

QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        QStringEncoder encoder(encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        return encoder(text);
    }
    case Encoding::Cp1254:
        break;
    }
    QByteArray bytes = encode1254(text);
    // Code page 1254 text whose octets happen to form UTF-8 (a file that held
    // both, its last octet that was not UTF-8 just overwritten) would read
    // back as UTF-8 and change every other non-ASCII value: write it as UTF-8.
    if (!isAscii(bytes) && isValidUtf8(bytes))
        return text.toUtf8();
    return bytes;
}

// Nothing when the file is missing; an empty optional with `unreadable` set
// when it exists but cannot be read.
std::optional<ProfileText> load(const QString &fileName, bool *unreadable)
{
    *unreadable = false;
    QFile file(fileName);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        *unreadable = true;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    ProfileText profile;
    QString text = decode(bytes, profile.encoding);
    if (!text.contains(u"\r\n"_s) && text.contains(u'\n'))
        profile.newline = u"\n"_s;
    profile.endsWithNewline = text.isEmpty() || text.endsWith(u'\n');
    if (profile.endsWithNewline && !text.isEmpty())
        text.chop(1);
    if (!text.isEmpty()) {
        profile.lines = text.split(u'\n');
        for (QString &line : profile.lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
    }
    return profile;
}

// Section name of a "[name]" line, or nothing for any other line.
std::optional<QString> sectionName(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.lastIndexOf(u']');
    if (close < 0)
        return std::nullopt;
    // Blanks inside the brackets belong to the name.
    return trimmed.mid(1, close - 1);
}

struct KeyLine
{
    QString name;
    QString value;
};

KeyLine parseKeyLine(const QString &line)
{
    KeyLine key;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        key.name = line.trimmed();
        return key;
    }
    key.name = line.left(eq).trimmed();
    key.value = line.mid(eq + 1).trimmed();
    return key;
}

// Index range [first, end) of the lines of the first section named
// `section`; nothing when there is none.
std::optional<std::pair<qsizetype, qsizetype>> findSection(const QStringList &lines, const QString &section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

qsizetype findKey(const QStringList &lines, qsizetype first, qsizetype end, const QString &key)
{
    for (qsizetype i = first; i < end; ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        if (parseKeyLine(lines[i]).name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The profile functions hand a value out without one pair of enclosing quotes.
QString stripQuotes(const QString &value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A line break in a value would start new lines (keys) in the file; the
// profile functions would read the value back only up to it anyway.
QString singleLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    }
    return text;
}

// Writes the whole file beside the old one and puts it in its place.
void save(const QString &fileName, const ProfileText &profile, const Error &failure)
{
    QString text = profile.lines.join(profile.newline);
    if (profile.endsWithNewline && !profile.lines.isEmpty())
        text += profile.newline;

    // The file's own folder may not be there yet (a first write beside an
    // older copy, a fresh prefix); the Windows folder always is on Windows.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (replaceFile(fileName, encode(text, profile.encoding)))
        throw failure;
}

} // namespace

ProfileFile::ProfileFile(QString hostFileName, QStringList olderFiles)
    : m_fileName(std::move(hostFileName))
    , m_olderFiles(std::move(olderFiles))
{
}

QString ProfileFile::sourceFile() const
{
    if (QFileInfo::exists(m_fileName))
        return m_fileName;
    for (const QString &older : m_olderFiles) {
        if (QFileInfo(older).isFile())
            return older;
    }
    return m_fileName;
}

QString ProfileFile::read(const QString &section, const QString &key) const
{
    bool unreadable = false;
    const auto profile = load(sourceFile(), &unreadable);
    if (!profile)
        return {};
    const auto range = findSection(profile->lines, section.trimmed());
    if (!range)
        return {};
    const qsizetype index = findKey(profile->lines, range->first, range->second, key.trimmed());
    if (index < 0)
        return {};
    return stripQuotes(parseKeyLine(profile->lines[index]).value);
}

void ProfileFile::write(const QString &section, const QString &key, const QString &value) const
{
    const Error failure(u"Unable to write to "_s + m_fileName);
    bool unreadable = false;
    std::optional<ProfileText> loaded = load(sourceFile(), &unreadable);
    if (unreadable)
        throw failure; // never replace a file we could not read
    ProfileText profile = loaded.value_or(ProfileText{});

    const QString cleanSection = singleLine(section).trimmed();
    const QString cleanKey = singleLine(key).trimmed();
    const QString cleanValue = singleLine(value);
    QStringList &lines = profile.lines;

    if (const auto range = findSection(lines, cleanSection)) {
        const qsizetype index = findKey(lines, range->first, range->second, cleanKey);
        if (index >= 0) {
            lines[index] = parseKeyLine(lines[index]).name + u'=' + cleanValue;
        } else {
            // After the section's last line that is not blank.
            qsizetype insertAt = range->second;
            while (insertAt > range->first && lines[insertAt - 1].trimmed().isEmpty())
                --insertAt;
            lines.insert(insertAt, cleanKey + u'=' + cleanValue);
            if (insertAt == lines.size() - 1)
                profile.endsWithNewline = true;
        }
    } else {
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + cleanSection + u']');
        lines.append(cleanKey + u'=' + cleanValue);
        profile.endsWithNewline = true;
    }

    save(m_fileName, profile, failure);
}

void ProfileFile::remove(const QString &section, const QString &key) const
{
    const Error failure(u"Unable to write to "_s + m_fileName);
    bool unreadable = false;
    std::optional<ProfileText> profile = load(sourceFile(), &unreadable);
    if (unreadable)
        throw failure;
    if (!profile)
        return;
    const auto range = findSection(profile->lines, section.trimmed());
    if (!range)
        return;
    const qsizetype index = findKey(profile->lines, range->first, range->second, key.trimmed());
    if (index < 0)
        return;
    profile->lines.removeAt(index);
    save(m_fileName, *profile, failure);
}

} // namespace medrova::platform
