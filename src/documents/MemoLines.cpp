#include "MemoLines.h"

#include "platform/RegionalSettings.h"

namespace medrova::documents {

using platform::RegionalSettings;

namespace {

// Calls lineFound(start, end) for each line of `memo` (end exclusive, without
// its break). A line ends at CR, LF or CR LF; a last line without an ending
// counts; an empty text has no lines.
template<typename Text, typename LineFound>
void forEachMemoLine(const Text &memo, LineFound &&lineFound)
{
    const qsizetype size = memo.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && memo[end] != u'\r' && memo[end] != u'\n')
            ++end;
        lineFound(start, end);
        if (end + 1 < size && memo[end] == u'\r' && memo[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

template<typename Text>
int countLines(const Text &memo)
{
    int lines = 0;
    forEachMemoLine(memo, [&](qsizetype, qsizetype) { ++lines; });
    return lines;
}

void setDateSeparators(QString &date, QChar separator)
{
    for (const qsizetype position : {2, 5}) {
        if (position < date.size())
            date[position] = separator;
    }
}

// Fields 1 and 2 of each DistributionList line (the due date and the amount),
// read as readMemoFields reads them, without a field list per line.
template<typename EntryFound>
void forEachDueEntry(QStringView distributionList, EntryFound &&entryFound)
{
    forEachMemoLine(distributionList, [&](qsizetype start, qsizetype end) {
        const QStringView line = distributionList.sliced(start, end - start);
        QStringView date, amount;
        const qsizetype firstBar = line.indexOf(u'|');
        if (firstBar >= 0) {
            date = line.first(firstBar);
            const qsizetype secondBar = line.indexOf(u'|', firstBar + 1);
            if (secondBar >= 0)
                amount = line.sliced(firstBar + 1, secondBar - firstBar - 1);
        }
        entryFound(date, amount);
    });
}

} // namespace

QStringList splitMemoLines(QStringView memo)
{
    QStringList lines;
    forEachMemoLine(memo, [&](qsizetype start, qsizetype end) { lines << memo.sliced(start, end - start).toString(); });
    return lines;
}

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
    setDateSeparators(date, regional.dateSeparator);
    return date;
}

QList<DueEntry> readDueEntries(QStringView distributionList, const RegionalSettings &regional)
{
    QList<DueEntry> entries;
    forEachDueEntry(distributionList, [&](QStringView date, QStringView amount) {
        QString localized = date.toString();
        setDateSeparators(localized, regional.dateSeparator);
        entries.append({std::move(localized), amount.toString()});
    });
    return entries;
}

void appendDueEntryTexts(QStringView distributionList, const RegionalSettings &regional, QStringList &entries)
{
    forEachDueEntry(distributionList, [&](QStringView date, QStringView amount) {
        // Built in place: one allocation per entry over many invoices.
        QString entry;
        entry.reserve(date.size() + 1 + amount.size());
        entry.append(date);
        setDateSeparators(entry, regional.dateSeparator);
        entry.append(u'=');
        entry.append(amount);
        entries << std::move(entry);
    });
}

} // namespace medrova::documents
