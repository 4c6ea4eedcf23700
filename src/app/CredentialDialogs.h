#pragma once
// The four small modal dialogs the network imports ask with:
//   TfrmEmekSecim  which Emek branch,
//   TfrmEmek       Emek's credentials and invoice date,
//   TfrmMeltem     customer code, password and a date range (Meltem, Yusufpaşa, Lokman),
//   TfrmLoreal     a date range for Loreal.
// A caller creates one (the main window as parent), sets it up, runs exec()
// and reads it; only "Al"/"Tamam" (Accepted) leads to a request. "Vazgeç",
// Escape and the close box end with Rejected. The two credential dialogs save
// what was typed however they end: the codes to "Medrova.ini", the password
// to the user's keyring. Keyring trouble is told through the caller's
// MessageSink, never stops the dialog, and never puts a password in a file.
#include "channels/CredentialSection.h"
#include "platform/MessageSink.h"
#include "platform/Settings.h"

#include <QDate>
#include <QDialog>

#include <memory>
#include <optional>

class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace medrova::app {

// Base of the four: fixed size, single border, system menu only, laid out by
// its layout; centred on the desktop unless centredOnParent.
class FixedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FixedDialog(QWidget *parent, bool centredOnParent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_centredOnParent;
};

class TfrmEmekSecim : public FixedDialog
{
    Q_OBJECT
public:
    explicit TfrmEmekSecim(QWidget *parent = nullptr);

    // Read after closing: the central (Avrupa) server rather than Anadolu.
    bool avrupaChosen() const;

    QRadioButton *rbAnadolu() const { return m_rbAnadolu; }
    QRadioButton *rbAvrupa() const { return m_rbAvrupa; }
    QPushButton *btnOk() const { return m_btnOk; }
    QPushButton *btnCancel() const { return m_btnCancel; }

private:
    QRadioButton *m_rbAnadolu = nullptr;
    QRadioButton *m_rbAvrupa = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

class TfrmEmek : public FixedDialog
{
    Q_OBJECT
public:
    // Reads section "Emek" at once (the password from the keyring, waiting
    // for it up to the store's time-out). `messages` and the settings'
    // SecretStore must outlive the dialog.
    TfrmEmek(const platform::Settings &settings, platform::MessageSink &messages, QWidget *parent = nullptr);

    // Read after closing.
    QString pharmacyCode() const;   // edEczKodu
    QString approvalCode() const;   // edEczOnayKodu: MD5 of edName followed by edPassword
    QDate invoiceDate() const;      // edInvoiceDate

    QLineEdit *edEczKodu() const { return m_edEczKodu; }
    QLineEdit *edName() const { return m_edName; }
    QLineEdit *edPassword() const { return m_edPassword; }
    QLineEdit *edEczOnayKodu() const { return m_edEczOnayKodu; }
    QDateEdit *edInvoiceDate() const { return m_edInvoiceDate; }
    QPushButton *btnOk() const { return m_btnOk; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void edPasswordPropertiesChange();

private:
    void FormCreate();
    void FormActivate();
    void FormClose();

    channels::CredentialSection m_section;
    platform::MessageSink &m_messages;
    bool Activated = false;

    QLineEdit *m_edEczKodu = nullptr;
    QLineEdit *m_edName = nullptr;
    QLineEdit *m_edPassword = nullptr;
    QLineEdit *m_edEczOnayKodu = nullptr;
    QDateEdit *m_edInvoiceDate = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

class TfrmMeltem : public FixedDialog
{
    Q_OBJECT
public:
    // Nothing is read until the dialog is first shown: the caller sets the
    // section first. `messages` and the settings' SecretStore must outlive
    // the dialog.
    TfrmMeltem(const platform::Settings &settings, platform::MessageSink &messages, QWidget *parent = nullptr);

    // "Meltem" (the default), "Yusufpasa" or "Lokman"; set before showing.
    // Throws medrova::platform::Error for a section that holds no credentials.
    void setSettingsSection(const QString &section);
    QString SettingsSection() const { return m_settingsSection; }

    // Hides or shows the approval code together with its label; it is
    // computed either way.
    void setApprovalCodeVisible(bool visible);
    bool approvalCodeVisible() const;

    // Read after closing.
    QString customerCode() const; // edEczKodu
    QString password() const;     // edPassword
    QString approvalCode() const; // edEczOnayKodu: MD5 of edPassword
    QDate firstDate() const;      // deFirstDate
    QDate lastDate() const;       // deLastDate

    QLineEdit *edEczKodu() const { return m_edEczKodu; }
    QLineEdit *edPassword() const { return m_edPassword; }
    QLineEdit *edEczOnayKodu() const { return m_edEczOnayKodu; }
    QDateEdit *deFirstDate() const { return m_deFirstDate; }
    QDateEdit *deLastDate() const { return m_deLastDate; }
    QPushButton *btnOk() const { return m_btnOk; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void edPasswordPropertiesChange();

private:
    void FormCreate();
    void FormActivate();
    void FormClose();

    platform::Settings m_settings;
    platform::MessageSink &m_messages;
    QString m_settingsSection;
    // Made at the first activation, for the section set by then.
    std::optional<channels::CredentialSection> m_section;
    bool Activated = false;

    QFormLayout *m_form = nullptr;
    QLineEdit *m_edEczKodu = nullptr;
    QLineEdit *m_edPassword = nullptr;
    QLineEdit *m_edEczOnayKodu = nullptr;
    QDateEdit *m_deFirstDate = nullptr;
    QDateEdit *m_deLastDate = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

class TfrmLoreal : public FixedDialog
{
    Q_OBJECT
public:
    // Both dates start at today; the caller may set them.
    explicit TfrmLoreal(QWidget *parent = nullptr);

    void setDates(const QDate &first, const QDate &last);
    // Read after closing.
    QDate firstDate() const; // edInvoiceDate1
    QDate lastDate() const;  // edInvoiceDate2

    QDateEdit *edInvoiceDate1() const { return m_edInvoiceDate1; }
    QDateEdit *edInvoiceDate2() const { return m_edInvoiceDate2; }
    QPushButton *btnOk() const { return m_btnOk; }
    QPushButton *btnCancel() const { return m_btnCancel; }

private:
    QDateEdit *m_edInvoiceDate1 = nullptr;
    QDateEdit *m_edInvoiceDate2 = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

} // namespace medrova::app
