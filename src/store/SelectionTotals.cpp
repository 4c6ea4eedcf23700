#include "SelectionTotals.h"

#include "InvoiceTable.h"
#include "documents/MemoLines.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace medrova {

namespace {

// IDs per SELECT: well below the engine's limit on the length of a statement.
constexpr qsizetype BatchSize = 500;

struct TotalsSource
{
    double invoiceTotal = 0;
    QString distributionList;
};

QHash<qint64, TotalsSource> readSources(const InvoiceTable &table, const QList<qint64> &ids)
{
    QHash<qint64, TotalsSource> sources;
    sources.reserve(ids.size());
    QSqlDatabase db = table.database();
    if (!db.isOpen())
        throw Error(u"Fatura tablosu açık değil."_s);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    for (qsizetype start = 0; start < ids.size(); start += BatchSize) {
        // The IDs are numbers of our own making: written into the statement.
        QString list;
        const qsizetype end = std::min(ids.size(), start + BatchSize);
        for (qsizetype i = start; i < end; ++i) {
            if (i > start)
                list += u',';
            list += QString::number(ids[i]);
        }
        if (!query.exec(u"SELECT ID, InvoiceTotal, DistributionList FROM Fatura WHERE ID IN ("_s + list + u')')) {
            const QSqlError error = query.lastError();
            query.finish();
            throw Error(error.databaseText().isEmpty() ? error.text() : error.databaseText());
        }
        while (query.next())
            sources.insert(query.value(0).toLongLong(), {query.value(1).toDouble(), query.value(2).toString()});
        query.finish(); // no read lock held between batches
    }
    return sources;
}

} // namespace

void AmountSum::add(double value)
{
    if (std::isfinite(value))
        m_units += qint64(std::llround(value * 10000.0));
}

SelectionTotalsTexts computeSelectionTotals(const InvoiceTable &table, const QList<qint64> &selectedIdsInListOrder,
                                            const RegionalSettings &regional, const TodayFunction &today)
{
    if (selectedIdsInListOrder.isEmpty())
        return clearedSelectionTotals();
    const QHash<qint64, TotalsSource> sources = readSources(table, selectedIdsInListOrder);

    AmountSum sum;
    QStringList entries;
    for (const qint64 id : selectedIdsInListOrder) {
        const auto found = sources.constFind(id);
        if (found == sources.cend())
            continue;
        sum.add(found->invoiceTotal);
        for (const DueEntry &due : readDueEntries(found->distributionList, regional))
            entries << due.entry();
    }
    const DateValue averageDue = ComputeAverageDue(entries, regional, today);
    return {u"Toplam Fatura : "_s + QString::number(selectedIdsInListOrder.size()),
            u"Toplam Tutar : "_s + formatAmountGrouped(sum.value(), regional),
            u"Ort. Vade : "_s + formatShortDate(averageDue, regional)};
}

SelectionTotalsTexts clearedSelectionTotals()
{
    return {u"Toplam Fatura : . . ."_s, u"Toplam Tutar : . . ."_s, u"Ort. Vade : . . ."_s};
}

} // namespace medrova
