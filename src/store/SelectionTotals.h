#pragma once
// The status strip under the invoice list: count, sum and average due date of
// the selected invoices.
#include "documents/TextHelpers.h"

#include <QList>
#include <QString>
#include <optional>

namespace medrova::platform {
struct RegionalSettings;
}

namespace medrova::store {

class InvoiceTable;

struct SelectionTotalsTexts
{
    QString invoices;   // "Toplam Fatura : 3"
    QString amount;     // "Toplam Tutar : 1.264,75"
    QString averageDue; // "Ort. Vade : 23.03.2008"
};

// Totals of the records `selectedIdsInListOrder` (the selected rows, in the
// order of the list); the cleared texts when there are none. Reads only those
// records, in batches. A record that has vanished meanwhile still counts as a
// selected row but adds nothing. Waits at most `lockWaitMs` for a lock of
// another process (the host's take-over tool writing): nothing while the
// table stays locked, so the caller can try again shortly instead of holding
// the screen. Other engine errors throw medrova::platform::Error; nothing is
// left changed then.
std::optional<SelectionTotalsTexts> computeSelectionTotalsUnlessLocked(const InvoiceTable &table,
                                                                       const QList<qint64> &selectedIdsInListOrder,
                                                                       const platform::RegionalSettings &regional,
                                                                       int lockWaitMs,
                                                                       const documents::TodayFunction &today =
                                                                           documents::systemToday);

// The texts for "no row selected" (one blank after each colon).
SelectionTotalsTexts clearedSelectionTotals();

// Fixed-point sum with four decimals: each value is brought to the nearest
// 1/10000 and added exactly.
class AmountSum
{
public:
    void add(double value);
    double value() const { return double(m_units) / 10000.0; }

private:
    qint64 m_units = 0;
};

} // namespace medrova::store
