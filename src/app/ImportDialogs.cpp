/*
 * Adapts the app's dialogs to channels::SourceDialogs: each callback runs a modal window through
 * MessageDialogs::execWindow and returns nullopt for any result but Accepted. The callbacks hold
 * parent, dialogs, secrets and taxNumber by reference, so all four must outlive the returned
 * struct.
 */
#include "ImportDialogs.h"

#include "CredentialDialogs.h"
#include "platform/Settings.h"

#include <QInputDialog>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using channels::CustomerDateRange;
using channels::CustomerDateRangeSetup;
using channels::EmekConnection;

std::optional<QString> askLine(QWidget *parent, MessageDialogs &dialogs, const QString &title, const QString &prompt,
                               const QString &initial)
{
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(u"&Tamam"_s);
    dialog.setCancelButtonText(u"&Vazgeç"_s);
    // Any non-Accepted result gives nullopt, so cancel and close look the same to callers.
    if (dialogs.execWindow(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

channels::SourceDialogs windowSourceDialogs(QWidget *parent, MessageDialogs &dialogs, platform::SecretStore &secrets,
                                            QString &taxNumber)
{
    channels::SourceDialogs answers;
    // taxNumber changes only on acceptance, so the next prompt starts from the last accepted
    // value.
    answers.askTaxNumber = [parent, &dialogs, &taxNumber]() -> std::optional<QString> {
        const std::optional<QString> typed =
            askLine(parent, dialogs, u"Vergi Numarası"_s, u"Vergi Numaranızı Giriniz"_s, taxNumber);
        // Taken as typed; an empty number is sent as it is.
        if (typed)
            taxNumber = *typed;
        return typed;
    };
    answers.askEmekConnection = [parent, &dialogs, &secrets]() -> std::optional<EmekConnection> {
        TfrmEmekSecim choice(parent);
        // Cancelling the choice returns before the credentials dialog is built.
        if (dialogs.execWindow(choice) != QDialog::Accepted)
            return std::nullopt;
        const bool avrupa = choice.avrupaChosen();
        const platform::Settings settings(secrets);
        // MessageDialogs also serves as the dialog's MessageSink, so keyring notices and save
        // errors appear through it.
        TfrmEmek credentials(settings, dialogs, parent);
        // The dialog saves what was typed however it ends.
        if (dialogs.execWindow(credentials) != QDialog::Accepted)
            return std::nullopt;
        // Read after exec() while the dialog still exists. The dialog has already saved in done().
        return EmekConnection{avrupa, credentials.pharmacyCode(), credentials.approvalCode(),
                              credentials.invoiceDate()};
    };
    answers.askCustomerDateRange = [parent, &dialogs,
                                    &secrets](const CustomerDateRangeSetup &setup) -> std::optional<CustomerDateRange> {
        const platform::Settings settings(secrets);
        TfrmMeltem dialog(settings, dialogs, parent);
        // An unknown section throws platform::Error here, before any window appears.
        dialog.setSettingsSection(setup.settingsSection);
        // An empty caption keeps the dialog's default title.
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
