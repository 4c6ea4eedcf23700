/*
 * Builds the display model of one invoice from its record. Each drug memo line is split into
 * fields and priced as pharmacist price times quantity plus free goods, with VAT added. Each line
 * is then rendered into one text per column of drugColumns. Each due entry becomes a numbered row
 * and feeds the average due date. The column tables are static and shared between compute and the
 * window, and the four summary texts are formatted last so they exist even without a record.
 */
#include "InvoiceDetail.h"

#include "MemoLines.h"
#include "TextHelpers.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"
#include "InvoiceRecord.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::documents {

using platform::Error;
using platform::RegionalSettings;

namespace {

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

const QList<InvoiceDetail::DrugColumn> &InvoiceDetail::drugColumns()
{
    // Built once on first call. The order here is the display order, and compute fills row.cells
    // in the same order, so a row's n-th text belongs to the n-th column.
    static const QList<DrugColumn> columns = {
        {u"Urun Adı", 110, Left, DrugField::ProductName, false},
        {u"Adedi", 40, Centre, DrugField::Quantity, false},
        {u"MF", 30, Centre, DrugField::FreeGoods, false},
        {u"Miad", 60, Centre, DrugField::ExpiryDate, false},
        {u"B.Fiyat", 70, Right, DrugField::LabelPrice, true},
        {u"Kdv", 30, Centre, DrugField::VatRate, false},
        {u"E.Kârı", 60, Centre, DrugField::ProfitRate, false},
        {u"İs-1", 40, Centre, DrugField::Discount1, false},
        {u"İs-2", 40, Centre, DrugField::Discount2, false},
        {u"İs-3", 40, Left, DrugField::Discount3, false},
        {u"İs-4", 40, Left, DrugField::Discount4, false},
        {u"Tutar", 100, Right, 0, true},
    };
    return columns;
}

const QList<InvoiceDetail::DueColumn> &InvoiceDetail::dueColumns()
{
    static const QList<DueColumn> columns = {
        {u"", 20, Left},
        {u"Ödeme Tarihi", 300, Centre},
        {u"Tutarı", 340, Right},
    };
    return columns;
}

InvoiceDetail InvoiceDetail::compute(const InvoiceRecord *record, const RegionalSettings &regional)
{
    InvoiceDetail detail;
    if (record) {
        detail.company = record->company;
        detail.invoiceDate = record->invoiceDate;
        detail.invoiceNo = record->invoiceNo;
        detail.invoiceTotal = record->invoiceTotal;

        for (const QString &line : splitMemoLines(record->drugList)) {
            const QStringList fields = readMemoFields(line, DrugField::Count);
            // DrugField values are 1-based memo field positions, so field 1 is fields[0].
            auto field = [&](int number) { return fields[number - 1]; };
            const double q = ParseAmount(field(DrugField::Quantity));
            const double m = ParseAmount(field(DrugField::FreeGoods));
            const double p = ParseAmount(field(DrugField::PharmacistPrice));
            const double v = ParseAmount(field(DrugField::VatRate));
            DrugRow row;
            // Free goods are priced too: price 10, quantity 2, free goods 1 and VAT 8 give base
            // 30, VAT 2.4 and amount 32.4.
            row.base = p * (q + m);
            row.vat = v * row.base / 100;
            row.amount = row.base + row.vat;
            detail.pharmacistPriceTotal += row.base;
            detail.vatTotal += row.vat;
            for (const DrugColumn &column : drugColumns()) {
                // Field 0 marks the computed amount column, which has no memo field behind it.
                // Amount columns are parsed and regrouped; all others are copied as written.
                if (column.field == 0)
                    row.cells << formatAmountGrouped(row.amount, regional);
                else if (column.amount)
                    row.cells << formatAmountGrouped(ParseAmount(field(column.field)), regional);
                else
                    row.cells << field(column.field);
            }
            detail.drugRows << row;
        }

        QStringList entries;
        int number = 0;
        for (const DueEntry &due : readDueEntries(record->distributionList, regional)) {
            DueRow row;
            // The row number starts at 1 and counts every entry, including entries with an empty
            // date.
            row.cells << QString::number(++number) << due.date
                      << formatAmountGrouped(ParseAmount(due.amount), regional);
            detail.dueRows << row;
            entries << due.entry();
            // The row and the entry are already appended here, but the throw discards the whole
            // detail, so the caller never gets a partial result.
            if (!due.date.isEmpty() && !parseShortDate(due.date, regional))
                throw Error(u"'"_s + due.date + u"' is not a valid date"_s);
        }
        detail.averageDue = ComputeAverageDue(entries, regional);
    }
    // Without a record averageDue stays 0, so this box shows the short date of day 0 rather than
    // an empty text.
    detail.averageDueText = formatShortDate(detail.averageDue, regional);
    detail.pharmacistPriceTotalText = formatAmountGrouped(detail.pharmacistPriceTotal, regional);
    detail.vatTotalText = formatAmountGrouped(detail.vatTotal, regional);
    detail.invoiceTotalText = formatAmountGrouped(detail.invoiceTotal, regional);
    return detail;
}

} // namespace medrova::documents
