/*
 * Splits the received version file into lines and reads the decimal fields on those lines.
 * splitVersionFile keeps each line's text without its line end, together with the offset just past
 * that end. readVersionKey and readAnnouncedSize both go through readDecimal, which trims spaces
 * and tabs, takes digits only and refuses any value over its limit; the first maps a refusal to 0
 * and the second to -1.
 */
#include "VersionFile.h"

#include <limits>
#include <optional>

namespace medrova::update {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView withoutBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Digits only, with the value checked against `limit` as it grows.
std::optional<quint64> readDecimal(QByteArrayView text, quint64 limit)
{
    text = withoutBlanks(text);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // The check comes before multiplying, so the value never wraps. With the 64-bit limit
        // 18446744073709551615 and value 1844674407370955161, digit 5 passes because (limit-5)/10
        // equals the value, but digit 6 is refused because (limit-6)/10 is one less.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

QList<VersionFileLine> splitVersionFile(QByteArrayView bytes)
{
    QList<VersionFileLine> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        const QByteArrayView text = bytes.sliced(start, i - start);
        // CR followed by LF is one line end of two octets; a lone CR or a lone LF is one octet.
        i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        lines.append({text.toByteArray(), i});
        start = i;
    }
    // A last line without a line end ends at the file's end.
    if (start < bytes.size())
        lines.append({bytes.sliced(start).toByteArray(), bytes.size()});
    return lines;
}

quint64 readVersionKey(QByteArrayView text)
{
    return readDecimal(text, std::numeric_limits<quint64>::max()).value_or(0);
}

qint64 readAnnouncedSize(QByteArrayView text)
{
    const auto size = readDecimal(text, quint64(std::numeric_limits<qint64>::max()));
    return size ? qint64(*size) : -1;
}

} // namespace medrova::update
