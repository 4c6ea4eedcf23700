#pragma once
// What the web branches ask the user before their request, as the import
// sees it. The window answers with its own modal dialogs (the tax-number
// prompt, TfrmEmekSecim then TfrmEmek, TfrmMeltem); an empty answer means
// the user cancelled, and nothing is requested.
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace medrova::channels {

// TfrmEmekSecim and TfrmEmek, both ended with OK.
struct EmekConnection
{
    bool avrupa = false;  // rbAvrupa checked: the central server
    QString pharmacyCode; // edEczKodu
    QString approvalCode; // edEczOnayKodu
    QDate invoiceDate;    // edInvoiceDate
};

// How TfrmMeltem is set up for one wholesaler.
struct CustomerDateRangeSetup
{
    QString settingsSection;  // "Meltem", "Yusufpasa", "Lokman"
    QString caption;          // empty: the dialog's own
    bool approvalCodeVisible = true;
};

// TfrmMeltem ended with OK.
struct CustomerDateRange
{
    QString customerCode; // edEczKodu
    QString password;     // edPassword
    QString approvalCode; // edEczOnayKodu
    QDate firstDate;      // deFirstDate
    QDate lastDate;       // deLastDate
};

struct SourceDialogs
{
    // The single-line prompt "Vergi Numarası" with DilekTaxNumber; on OK the
    // window keeps the text typed (unchecked, maybe empty) and returns it.
    std::function<std::optional<QString>()> askTaxNumber;
    std::function<std::optional<EmekConnection>()> askEmekConnection;
    std::function<std::optional<CustomerDateRange>(const CustomerDateRangeSetup &)> askCustomerDateRange;
};

} // namespace medrova::channels
