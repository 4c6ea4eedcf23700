/*
 * Computes the status-strip texts for a selection. readSources fetches each selected record's
 * invoice total and distribution list over a separate read-only connection, in batches of 1000
 * IDs. totalsOf then walks the IDs in list order, summing the amounts exactly and gathering the
 * due entries. The public function joins the two steps and turns a lock held by another process
 * into an empty result. AmountSum keeps its sum in whole ten-thousandths.
 */
#include "SelectionTotals.h"

#include "InvoiceTable.h"
#include "SqliteFile.h"
#include "documents/MemoLines.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QHash>
#include <QStringList>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using platform::Error;
using platform::RegionalSettings;
using documents::ComputeAverageDue;
using documents::DateValue;
using documents::TodayFunction;
using documents::appendDueEntryTexts;
using documents::formatAmountGrouped;
using documents::formatShortDate;

namespace {

// IDs per SELECT: well below the engine's limit on the length of a statement.
constexpr qsizetype BatchSize = 1000;

struct TotalsSource
{
    double invoiceTotal = 0;
    QString distributionList;
};

// Returns at most one entry per distinct ID, and IDs with no row are simply absent. For example,
// 2500 IDs give three statements of 1000, 1000 and 500 IDs. An empty list runs no statement.
QHash<qint64, TotalsSource> readSources(const InvoiceTable &table, const QList<qint64> &ids, int lockWaitMs)
{
    if (!table.isOpen())
        throw Error(u"Fatura tablosu açık değil."_s);
    // A read-only connection of its own, straight on the engine: the walk
    // over thousands of records stays short.
    sqlite::File file(invoiceTableFile(table.folder()), sqlite::File::Mode::ReadOnly, lockWaitMs);
    QHash<qint64, TotalsSource> sources;
    sources.reserve(ids.size());
    for (qsizetype start = 0; start < ids.size(); start += BatchSize) {
        // One statement a batch, finished before the next: no read lock is
        // held between batches. The IDs are numbers of our own making.
        sqlite::Statement query(file, u"SELECT ID, InvoiceTotal, DistributionList FROM Fatura WHERE ID IN ("_s
                                          + sqlite::idList(ids.mid(start, BatchSize)) + u')');
        while (query.next())
            sources.insert(query.int64At(0), {query.doubleAt(1), query.textAt(2)});
    }
    return sources;
}

// The count covers every selected ID, found or not, while the sum and the due entries come only
// from records that were found.
SelectionTotalsTexts totalsOf(const QHash<qint64, TotalsSource> &sources, const QList<qint64> &selectedIdsInListOrder,
                              const RegionalSettings &regional, const TodayFunction &today)
{
    AmountSum sum;
    QStringList entries;
    for (const qint64 id : selectedIdsInListOrder) {
        const auto found = sources.constFind(id);
        if (found == sources.cend())
            continue;
        sum.add(found->invoiceTotal);
        appendDueEntryTexts(found->distributionList, regional, entries);
    }
    const DateValue averageDue = ComputeAverageDue(entries, regional, today);
    return {u"Toplam Fatura : "_s + QString::number(selectedIdsInListOrder.size()),
            u"Toplam Tutar : "_s + formatAmountGrouped(sum.value(), regional),
            u"Ort. Vade : "_s + formatShortDate(averageDue, regional)};
}

} // namespace

std::optional<SelectionTotalsTexts> computeSelectionTotalsUnlessLocked(const InvoiceTable &table,
                                                                       const QList<qint64> &selectedIdsInListOrder,
                                                                       const RegionalSettings &regional,
                                                                       int lockWaitMs, const TodayFunction &today)
{
    if (selectedIdsInListOrder.isEmpty())
        return clearedSelectionTotals();
    QHash<qint64, TotalsSource> sources;
    try {
        sources = readSources(table, selectedIdsInListOrder, lockWaitMs);
    } catch (const sqlite::EngineError &error) {
        if (!error.isLocked())
            throw;
        return std::nullopt;
    }
    return totalsOf(sources, selectedIdsInListOrder, regional, today);
}

// NaN and infinity are skipped. For example, 12.34567 becomes llround(123456.7) = 123457 units,
// which reads back as 12.3457.
void AmountSum::add(double value)
{
    if (std::isfinite(value))
        m_units += qint64(std::llround(value * 10000.0));
}

SelectionTotalsTexts clearedSelectionTotals()
{
    return {u"Toplam Fatura : . . ."_s, u"Toplam Tutar : . . ."_s, u"Ort. Vade : . . ."_s};
}

} // namespace medrova::store
