#pragma once
// What the detail window of one invoice shows, computed from its record: the
// header, one row per drug line with its amount, the due plan and the four
// summary values. No widgets here; the window only displays this.
#include "DateValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

namespace medrova::platform {
struct RegionalSettings;
}

namespace medrova::documents {

struct InvoiceRecord;

class InvoiceDetail
{
public:
    // One column of the drug list: its caption, width in pixels, alignment
    // and the drug line field it shows (0: the computed line amount).
    struct DrugColumn
    {
        const char16_t *caption;
        int width;
        Qt::Alignment alignment;
        int field;
        bool amount; // the field read with ParseAmount and shown "#,##0.00"
    };
    static const QList<DrugColumn> &drugColumns();

    struct DueColumn
    {
        const char16_t *caption;
        int width;
        Qt::Alignment alignment;
    };
    static const QList<DueColumn> &dueColumns();

    struct DrugRow
    {
        QStringList cells; // one text per drug column
        double base = 0;   // pharmacist price times quantity and free goods
        double vat = 0;
        double amount = 0; // base plus VAT
    };
    struct DueRow
    {
        QStringList cells; // row number, due date text, amount "#,##0.00"
    };

    // Computes the detail of `record` (nullptr: no current record, everything
    // empty or 0). Throws medrova::platform::Error "'<text>' is not a valid date" for a
    // due date that is not a date in the locale's short date order; an empty
    // due date is no date and passes, as the list's average skips it.
    static InvoiceDetail compute(const InvoiceRecord *record, const platform::RegionalSettings &regional);

    QString company;
    QString invoiceDate;
    QString invoiceNo;
    QList<DrugRow> drugRows;
    QList<DueRow> dueRows;
    DateValue averageDue = 0;
    double pharmacistPriceTotal = 0;
    double vatTotal = 0;
    double invoiceTotal = 0;
    // The four summary boxes as shown.
    QString averageDueText;
    QString pharmacistPriceTotalText;
    QString vatTotalText;
    QString invoiceTotalText;
};

} // namespace medrova::documents
