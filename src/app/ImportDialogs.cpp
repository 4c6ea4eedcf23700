#include "ImportDialogs.h"

#include "CredentialDialogs.h"
#include "platform/Settings.h"

#include <QInputDialog>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using channels::CustomerDateRange;
using channels::CustomerDateRangeSetup;
using channels::EmekConnection;

channels::SourceDialogs windowSourceDialogs(QWidget *parent, MessageDialogs &dialogs, platform::SecretStore &secrets,
                                            QString &taxNumber)
{
    channels::SourceDialogs answers;
    answers.askTaxNumber = [parent, &dialogs, &taxNumber]() -> std::optional<QString> {
        QInputDialog prompt(parent);
        prompt.setInputMode(QInputDialog::TextInput);
        prompt.setWindowTitle(u"Vergi Numarası"_s);
        prompt.setLabelText(u"Vergi Numaranızı Giriniz"_s);
        prompt.setTextValue(taxNumber);
        prompt.setOkButtonText(u"&Tamam"_s);
        prompt.setCancelButtonText(u"&Vazgeç"_s);
        if (dialogs.execWindow(prompt) != QDialog::Accepted)
            return std::nullopt;
        // Taken as typed; an empty number is sent as it is.
        taxNumber = prompt.textValue();
        return taxNumber;
    };
    answers.askEmekConnection = [parent, &dialogs, &secrets]() -> std::optional<EmekConnection> {
        TfrmEmekSecim choice(parent);
        if (dialogs.execWindow(choice) != QDialog::Accepted)
            return std::nullopt;
        const bool avrupa = choice.avrupaChosen();
        const platform::Settings settings(secrets);
        TfrmEmek credentials(settings, dialogs, parent);
        // The dialog saves what was typed however it ends.
        if (dialogs.execWindow(credentials) != QDialog::Accepted)
            return std::nullopt;
        return EmekConnection{avrupa, credentials.pharmacyCode(), credentials.approvalCode(),
                              credentials.invoiceDate()};
    };
    answers.askCustomerDateRange = [parent, &dialogs,
                                    &secrets](const CustomerDateRangeSetup &setup) -> std::optional<CustomerDateRange> {
        const platform::Settings settings(secrets);
        TfrmMeltem dialog(settings, dialogs, parent);
        dialog.setSettingsSection(setup.settingsSection);
        if (!setup.caption.isEmpty())
            dialog.setWindowTitle(setup.caption);
        dialog.setApprovalCodeVisible(setup.approvalCodeVisible);
        if (dialogs.execWindow(dialog) != QDialog::Accepted)
            return std::nullopt;
        return CustomerDateRange{dialog.customerCode(), dialog.password(), dialog.approvalCode(), dialog.firstDate(),
                                 dialog.lastDate()};
    };
    return answers;
}

} // namespace medrova::app
