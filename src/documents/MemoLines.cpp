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

namespace {

template<typename Text>
int countLines(const Text &memo)
{
    int lines = 0;
    const qsizetype size = memo.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = memo[i];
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

} // namespace

int countMemoLines(QStringView memo)
{
    return countLines(memo);
}

int countMemoLines(QByteArrayView utf8)
{
    return countLines(utf8);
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

namespace medrova {

void appendDueEntryTexts(QStringView distributionList, const RegionalSettings &regional, QStringList &entries)
{
    const qsizetype size = distributionList.size();
    qsizetype start = 0;
    while (start < size) {
        // One line: up to CR, LF or CR LF.
        qsizetype end = start;
        while (end < size && distributionList[end] != u'\r' && distributionList[end] != u'\n')
            ++end;
        const QStringView line = distributionList.sliced(start, end - start);
        // Field 1 and field 2, each up to its bar; a field without its bar
        // (and every one after it) is empty.
        QStringView date, amount;
        const qsizetype firstBar = line.indexOf(u'|');
        if (firstBar >= 0) {
            date = line.first(firstBar);
            const qsizetype secondBar = line.indexOf(u'|', firstBar + 1);
            if (secondBar >= 0)
                amount = line.sliced(firstBar + 1, secondBar - firstBar - 1);
        }
        QString entry;
        entry.reserve(date.size() + 1 + amount.size());
        entry.append(date);
        for (const qsizetype position : {2, 5}) {
            if (position < date.size())
                entry[position] = regional.dateSeparator;
        }
        entry.append(u'=');
        entry.append(amount);
        entries << std::move(entry);

        if (end < size && distributionList[end] == u'\r' && end + 1 < size && distributionList[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

} // namespace medrova
