#include "MemoLines.h"

#include "platform/RegionalSettings.h"

namespace medrova {

QStringList splitMemoLines(QStringView memo)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = memo.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = memo[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << memo.sliced(start, i - start).toString();
        if (c == u'\r' && i + 1 < size && memo[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << memo.sliced(start).toString();
    return lines;
}

int countMemoLines(QStringView memo)
{
    int lines = 0;
    const qsizetype size = memo.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = memo[i];
        if (c == u'\r') {
            ++lines;
            if (i + 1 < size && memo[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            ++lines;
        }
    }
    if (size > 0 && memo[size - 1] != u'\r' && memo[size - 1] != u'\n')
        ++lines;
    return lines;
}

QStringList readMemoFields(QStringView line, int count)
{
    QStringList fields;
    fields.reserve(count);
    qsizetype position = 0;
    bool open = true; // false once a field lacked its bar
    for (int i = 0; i < count; ++i) {
        const qsizetype bar = open ? line.indexOf(u'|', position) : -1;
        if (bar < 0) {
            open = false;
            fields << QString();
            continue;
        }
        fields << line.sliced(position, bar - position).toString();
        position = bar + 1;
    }
    return fields;
}

QString localizeDueDate(const QString &text, const RegionalSettings &regional)
{
    QString date = text;
    for (const qsizetype position : {2, 5}) {
        if (position < date.size())
            date[position] = regional.dateSeparator;
    }
    return date;
}

QList<DueEntry> readDueEntries(QStringView distributionList, const RegionalSettings &regional)
{
    QList<DueEntry> entries;
    for (const QString &line : splitMemoLines(distributionList)) {
        const QStringList fields = readMemoFields(line, DistributionField::Count);
        entries.append({localizeDueDate(fields[DistributionField::DueDate - 1], regional),
                        fields[DistributionField::Amount - 1]});
    }
    return entries;
}

} // namespace medrova
