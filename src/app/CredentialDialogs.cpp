/*
 * Builds the import dialogs on FixedDialog, which is modal and fixed-size and places itself when
 * shown. Helpers build labelled rows, centred OK/cancel buttons and tab order. The two credential
 * dialogs load stored credentials through a CredentialSection and recompute the read-only approval
 * code from the typed fields on every text change. Both save in done(), whatever the result.
 * TfrmEmek loads during construction, but TfrmMeltem creates its section only at first show, so
 * its section must be chosen before exec(). Keyring notices go to the MessageSink: after first
 * show through a zero timer, and at once after saving.
 */
#include "CredentialDialogs.h"

#include "UiFonts.h"

#include "channels/ApprovalCode.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using platform::Error;
using platform::MessageSink;
using platform::RegionalSettings;

namespace {

// CustomizeWindowHint drops the default decorations, so only the title, system menu and close box
// come back; there is no minimise or maximise.
constexpr Qt::WindowFlags dialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The visible text of a caption with a mnemonic: "&Eczane Kodu" -> "Eczane Kodu".
QString visibleText(const QString &caption)
{
    QString text = caption;
    // Every ampersand is removed, whatever follows it.
    text.remove(u'&');
    return text;
}

// One "label: field" row; the field is named by the label's visible text.
QLabel *addRow(QFormLayout *form, const QString &caption, QWidget *field, const QString &objectName)
{
    // The label gets the same name with an "lbl" prefix, e.g. "lbledEczKodu". setBuddy makes the
    // label's mnemonic move focus to the field.
    field->setObjectName(objectName);
    field->setAccessibleName(visibleText(caption));
    auto *label = new QLabel(caption);
    label->setObjectName(u"lbl"_s + objectName);
    label->setAccessibleName(visibleText(caption));
    label->setBuddy(field);
    form->addRow(label, field);
    return label;
}

QLineEdit *textEdit(bool masked)
{
    auto *edit = new QLineEdit;
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Derived, never typed: shown disabled, wide enough for its 32 digits.
QLineEdit *approvalCodeEdit(const QFont &font)
{
    auto *edit = new QLineEdit;
    // The field is both disabled and read-only, so it takes no focus and cannot be edited; only
    // setText changes it.
    edit->setEnabled(false);
    edit->setReadOnly(true);
    edit->setFont(font);
    // The width is the font's advance for a 32-character sample plus 16 px for the frame and
    // margins.
    edit->setMinimumWidth(QFontMetrics(font).horizontalAdvance(u"D41D8CD98F00B204E9800998ECF8427E"_s) + 16);
    return edit;
}

QDateEdit *dateEdit()
{
    // Starts at today and shows dates in the system's short date format.
    auto *edit = new QDateEdit(QDate::currentDate());
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(RegionalSettings::system().shortDateFormat);
    return edit;
}

// "Al" (OK, the default button: Enter) and "Vazgeç" (Cancel, also Escape and the close box).
struct Buttons
{
    QPushButton *ok;
    QPushButton *cancel;
};

Buttons addButtons(QDialog *dialog, QVBoxLayout *layout, const QString &okCaption)
{
    auto *row = new QHBoxLayout;
    // A stretch on each side centres the two buttons.
    row->addStretch();
    auto *ok = new QPushButton(okCaption);
    auto *cancel = new QPushButton(u"&Vazgeç"_s);
    ok->setObjectName(u"btnOk"_s);
    cancel->setObjectName(u"btnCancel"_s);
    ok->setAccessibleName(visibleText(okCaption));
    cancel->setAccessibleName(u"Vazgeç"_s);
    // As the default button, OK is pressed by Enter from any field.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch();
    layout->addLayout(row);
    return {ok, cancel};
}

void setCaption(QDialog *dialog, const QString &caption)
{
    dialog->setWindowTitle(caption);
    dialog->setAccessibleName(caption);
}

// Links neighbours in list order: {a, b, c} gives setTabOrder(a, b) then setTabOrder(b, c). A list
// of zero or one widgets changes nothing.
void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// Tells the user each keyring notice, after the dialog has appeared.
void showNoticesLater(QDialog *dialog, MessageSink &messages, const QStringList &notices)
{
    if (notices.isEmpty())
        return;
    // A zero timer runs once control returns to the event loop, by then inside exec() with the
    // dialog shown. Using the dialog as context drops the call if the dialog is destroyed first.
    // The notices are copied, but the sink is held by reference.
    QTimer::singleShot(0, dialog, [&messages, notices] {
        for (const QString &notice : notices)
            messages.information(notice);
    });
}

// Saving when the dialog ends: a file that cannot be written is shown, and
// the dialog still closes.
void saveReporting(MessageSink &messages, const std::function<void()> &save)
{
    // Only platform::Error is caught and reported; any other exception leaves through done().
    try {
        save();
    } catch (const Error &error) {
        messages.error(error.message());
    }
}

} // namespace

// ---------------------------------------------------------------- FixedDialog

FixedDialog::FixedDialog(QWidget *parent, bool centredOnParent)
    : QDialog(parent, dialogFlags)
    , m_centredOnParent(centredOnParent)
{
    setModal(true);
    setSizeGripEnabled(false);
    setFont(tahomaFont(9));
}

void FixedDialog::showEvent(QShowEvent *event)
{
    // QDialog centres over its parent window; the others go to the middle of
    // the desktop the parent is on.
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from the task bar, and parent-centred dialogs keep the
    // position QDialog gave them.
    if (event->spontaneous() || m_centredOnParent)
        return;
    // Uses the screen of the parent's top-level window, or the dialog's own screen when it has no
    // parent. Without a screen, nothing moves.
    QScreen *shownOn = parentWidget() ? parentWidget()->window()->screen() : screen();
    if (!shownOn)
        return;
    // Frame size includes the decorations, so the whole outer window is centred.
    QRect frame(QPoint(), frameGeometry().size());
    frame.moveCenter(shownOn->availableGeometry().center());
    move(frame.topLeft());
}

// ---------------------------------------------------------------- TfrmEmekSecim

TfrmEmekSecim::TfrmEmekSecim(QWidget *parent)
    : FixedDialog(parent, false)
{
    setObjectName(u"frmEmekSecim"_s);
    setCaption(this, u"Emek Ecza Depo Seçim"_s);

    auto *layout = new QVBoxLayout(this);
    // SetFixedSize pins the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *prompt = new QLabel(u"Lütfen bağlı olduğunuz depoyu seçiniz!"_s);
    prompt->setAccessibleName(prompt->text());
    layout->addWidget(prompt);

    m_rbAnadolu = new QRadioButton(u"Emek Ecza Deposu A&nadolu Şubesi"_s);
    m_rbAnadolu->setObjectName(u"rbAnadolu"_s);
    m_rbAnadolu->setAccessibleName(u"Emek Ecza Deposu Anadolu Şubesi"_s);
    // The buttons share a parent and are auto-exclusive, so exactly one stays checked; by default
    // avrupaChosen() is false.
    m_rbAnadolu->setChecked(true);
    m_rbAvrupa = new QRadioButton(u"Emek Ecza Deposu Avr&upa Şubesi"_s);
    m_rbAvrupa->setObjectName(u"rbAvrupa"_s);
    m_rbAvrupa->setAccessibleName(u"Emek Ecza Deposu Avrupa Şubesi"_s);
    layout->addWidget(m_rbAnadolu);
    layout->addWidget(m_rbAvrupa);

    const Buttons buttons = addButtons(this, layout, u"&Tamam"_s);
    m_btnOk = buttons.ok;
    m_btnCancel = buttons.cancel;
    chainTabOrder({m_rbAnadolu, m_rbAvrupa, m_btnOk, m_btnCancel});
    layout->activate(); // sized before the window exists
}

bool TfrmEmekSecim::avrupaChosen() const
{
    return m_rbAvrupa->isChecked();
}

// ---------------------------------------------------------------- TfrmEmek

TfrmEmek::TfrmEmek(const platform::Settings &settings, MessageSink &messages, QWidget *parent)
    : FixedDialog(parent, false)
    , m_section(settings, platform::SettingSections::Emek)
    , m_messages(messages)
{
    setObjectName(u"frmEmek"_s);
    setCaption(this, u"Emek Ecza Deposu Bağlantı Bilgileri"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_edEczKodu = textEdit(false);
    // Both the user name and the password are masked.
    m_edName = textEdit(true);
    m_edPassword = textEdit(true);
    m_edEczOnayKodu = approvalCodeEdit(font());
    m_edInvoiceDate = dateEdit();
    addRow(form, u"&Eczane Kodu"_s, m_edEczKodu, u"edEczKodu"_s);
    addRow(form, u"&Kullanıcı Adı"_s, m_edName, u"edName"_s);
    addRow(form, u"Kullanıcı Şi&fresi"_s, m_edPassword, u"edPassword"_s);
    addRow(form, u"Onay Kodu"_s, m_edEczOnayKodu, u"edEczOnayKodu"_s);
    addRow(form, u"Alınacak Fatura &Tarihi"_s, m_edInvoiceDate, u"edInvoiceDate"_s);

    const Buttons buttons = addButtons(this, layout, u"&Al"_s);
    m_btnOk = buttons.ok;
    m_btnCancel = buttons.cancel;
    // The disabled approval field is in the chain, but focus skips it.
    chainTabOrder({m_edEczKodu, m_edName, m_edPassword, m_edEczOnayKodu, m_edInvoiceDate, m_btnOk, m_btnCancel});
    layout->activate(); // sized before the window exists

    // Both fields feed the code.
    connect(m_edName, &QLineEdit::textChanged, this, &TfrmEmek::edPasswordPropertiesChange);
    connect(m_edPassword, &QLineEdit::textChanged, this, &TfrmEmek::edPasswordPropertiesChange);
    // Fills the code field once for the empty inputs. FormCreate's setText calls then refresh it
    // through the connections above, which is why they are made first.
    edPasswordPropertiesChange();

    FormCreate();
}

void TfrmEmek::FormCreate()
{
    Activated = false;
    m_edInvoiceDate->setDate(QDate::currentDate());
    // Runs during construction, so a slow keyring delays creating the dialog, not showing it.
    const channels::Credentials stored = m_section.load();
    // The approval code follows through the change events.
    m_edEczKodu->setText(stored.pharmacyCode);
    m_edName->setText(stored.userName);
    m_edPassword->setText(stored.password);
}

void TfrmEmek::showEvent(QShowEvent *event)
{
    FixedDialog::showEvent(event);
    // Activated limits FormActivate to the first show, so hiding and reshowing does not move focus
    // or repeat notices.
    if (!Activated) {
        Activated = true;
        FormActivate();
    }
}

void TfrmEmek::FormActivate()
{
    // Focus goes to the first empty field among code, name and password, in that order. For
    // example, a stored code and name with no password puts focus on the password; if all three
    // are filled, focus goes to the date.
    QWidget *first = m_edInvoiceDate;
    for (QLineEdit *edit : {m_edEczKodu, m_edName, m_edPassword}) {
        if (edit->text().isEmpty()) {
            first = edit;
            break;
        }
    }
    first->setFocus(Qt::OtherFocusReason);
    showNoticesLater(this, m_messages, m_section.takeNotices());
}

void TfrmEmek::done(int result)
{
    // Accept, reject, Escape and the close box all end in done(), so FormClose runs on every
    // ending. It runs before the base call, while the fields still hold the typed text.
    FormClose();
    FixedDialog::done(result);
}

void TfrmEmek::FormClose()
{
    saveReporting(m_messages, [this] {
        // Only code, name and password are stored; the approval code and the date are rebuilt or
        // reset on each run.
        m_section.save({m_edEczKodu->text(), m_edName->text(), m_edPassword->text()});
    });
    // Notices from saving are told at once, since the dialog is closing and a timer might not
    // fire.
    for (const QString &notice : m_section.takeNotices())
        m_messages.information(notice);
}

void TfrmEmek::edPasswordPropertiesChange()
{
    // Name and password are joined before hashing, with name "ab" and password "cd" hashing
    // "abcd". The result is upper-cased for display.
    m_edEczOnayKodu->setText(channels::approvalCode(QString(m_edName->text() + m_edPassword->text())).toUpper());
}

QString TfrmEmek::pharmacyCode() const
{
    return m_edEczKodu->text();
}

QString TfrmEmek::approvalCode() const
{
    return m_edEczOnayKodu->text();
}

QDate TfrmEmek::invoiceDate() const
{
    return m_edInvoiceDate->date();
}

// ---------------------------------------------------------------- TfrmMeltem

TfrmMeltem::TfrmMeltem(const platform::Settings &settings, MessageSink &messages, QWidget *parent)
    : FixedDialog(parent, true)
    , m_settings(settings)
    , m_messages(messages)
    , m_settingsSection(platform::SettingSections::Meltem.toString())
{
    setObjectName(u"frmMeltem"_s);
    setCaption(this, u"Meltem Ecza"_s);
    // A caller may retitle the dialog; the accessible name follows.
    connect(this, &QWidget::windowTitleChanged, this, &QWidget::setAccessibleName);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    m_edEczKodu = textEdit(false);
    m_edPassword = textEdit(true);
    m_edEczOnayKodu = approvalCodeEdit(font());
    m_deFirstDate = dateEdit();
    m_deLastDate = dateEdit();
    addRow(m_form, u"&Eczane Kodu"_s, m_edEczKodu, u"edEczKodu"_s);
    addRow(m_form, u"Kullanıcı Şi&fresi"_s, m_edPassword, u"edPassword"_s);
    addRow(m_form, u"Onay Kodu"_s, m_edEczOnayKodu, u"edEczOnayKodu"_s);
    addRow(m_form, u"Fatura &Başlangıç Tarihi"_s, m_deFirstDate, u"deFirstDate"_s);
    addRow(m_form, u"Fatura Bi&tiş Tarihi"_s, m_deLastDate, u"deLastDate"_s);

    const Buttons buttons = addButtons(this, layout, u"&Al"_s);
    m_btnOk = buttons.ok;
    m_btnCancel = buttons.cancel;
    // The approval field comes last in the chain; being disabled, it is skipped anyway.
    chainTabOrder({m_edEczKodu, m_edPassword, m_deFirstDate, m_deLastDate, m_btnOk, m_btnCancel, m_edEczOnayKodu});
    layout->activate(); // sized before the window exists

    connect(m_edPassword, &QLineEdit::textChanged, this, &TfrmMeltem::edPasswordPropertiesChange);
    // Fills the code field for an empty password. The loaded text refreshes it later through the
    // connection.
    edPasswordPropertiesChange();

    FormCreate();
}

void TfrmMeltem::FormCreate()
{
    Activated = false;
    m_deFirstDate->setDate(QDate::currentDate());
    m_deLastDate->setDate(QDate::currentDate());
}

void TfrmMeltem::setSettingsSection(const QString &section)
{
    // Fails here, at the caller, rather than when the dialog appears.
    if (!platform::findCredentialKeys(section))
        throw Error(u"Bu bölüm için kayıtlı bağlantı bilgisi yok: "_s + section);
    m_settingsSection = section;
}

void TfrmMeltem::setApprovalCodeVisible(bool visible)
{
    // Hides or shows both the label and the field, and reactivates the layout so the fixed size
    // shrinks or grows at once.
    m_form->setRowVisible(m_edEczOnayKodu, visible);
    layout()->activate();
}

bool TfrmMeltem::approvalCodeVisible() const
{
    // isVisibleTo reflects the choice even before the dialog is shown.
    return m_edEczOnayKodu->isVisibleTo(this);
}

void TfrmMeltem::showEvent(QShowEvent *event)
{
    FixedDialog::showEvent(event);
    if (!Activated) {
        Activated = true;
        FormActivate();
    }
}

void TfrmMeltem::FormActivate()
{
    // Read here, not at creation: the caller sets SettingsSection in between.
    m_section.emplace(m_settings, m_settingsSection);
    const channels::Credentials stored = m_section->load();
    m_edEczKodu->setText(stored.pharmacyCode);
    m_edPassword->setText(stored.password);
    showNoticesLater(this, m_messages, m_section->takeNotices());
}

void TfrmMeltem::done(int result)
{
    FormClose();
    FixedDialog::done(result);
}

void TfrmMeltem::FormClose()
{
    // Never shown: nothing was read, so nothing is written over.
    if (!m_section)
        return;
    // The user name is saved as an empty string, since this dialog has no such field.
    saveReporting(m_messages, [this] { m_section->save({m_edEczKodu->text(), QString(), m_edPassword->text()}); });
    for (const QString &notice : m_section->takeNotices())
        m_messages.information(notice);
}

void TfrmMeltem::edPasswordPropertiesChange()
{
    // Hashes the password alone, unlike TfrmEmek, which also uses the user name.
    m_edEczOnayKodu->setText(channels::approvalCode(m_edPassword->text()).toUpper());
}

QString TfrmMeltem::customerCode() const
{
    return m_edEczKodu->text();
}

QString TfrmMeltem::password() const
{
    return m_edPassword->text();
}

QString TfrmMeltem::approvalCode() const
{
    return m_edEczOnayKodu->text();
}

QDate TfrmMeltem::firstDate() const
{
    return m_deFirstDate->date();
}

QDate TfrmMeltem::lastDate() const
{
    return m_deLastDate->date();
}

// ---------------------------------------------------------------- TfrmLoreal

TfrmLoreal::TfrmLoreal(QWidget *parent)
    : FixedDialog(parent, false)
{
    setObjectName(u"frmLoreal"_s);
    setCaption(this, u"Loreal Fatura Aktarımı"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    m_edInvoiceDate1 = dateEdit();
    m_edInvoiceDate2 = dateEdit();
    addRow(form, u"&Başlangıç Fatura Tarihi"_s, m_edInvoiceDate1, u"edInvoiceDate1"_s);
    addRow(form, u"B&itiş Fatura Tarihi"_s, m_edInvoiceDate2, u"edInvoiceDate2"_s);

    const Buttons buttons = addButtons(this, layout, u"&Al"_s);
    m_btnOk = buttons.ok;
    m_btnCancel = buttons.cancel;
    chainTabOrder({m_edInvoiceDate1, m_edInvoiceDate2, m_btnOk, m_btnCancel});
    layout->activate(); // sized before the window exists
}

// No order is checked: a first date after the last is kept as given.
void TfrmLoreal::setDates(const QDate &first, const QDate &last)
{
    m_edInvoiceDate1->setDate(first);
    m_edInvoiceDate2->setDate(last);
}

QDate TfrmLoreal::firstDate() const
{
    return m_edInvoiceDate1->date();
}

QDate TfrmLoreal::lastDate() const
{
    return m_edInvoiceDate2->date();
}

} // namespace medrova::app
