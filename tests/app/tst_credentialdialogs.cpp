// The credential and date dialogs as the pharmacist meets them: real widgets
// on the offscreen platform, the settings file in a throw-away prefix and the
// passwords in a real keyring (a private gnome-keyring; the keyring that
// cannot be used runs as a child process on a bus without one).
#include "AppTestSupport.h"
#include "KeyringTest.h"
#include "TestPrefix.h"
#include "app/CredentialDialogs.h"
#include "app/MessageDialogs.h"
#include "channels/ApprovalCode.h"
#include "channels/CredentialSection.h"
#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDateEdit>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::channels;
using namespace medrova::app;
using platform::SecretState;
using platform::SecretStore;
using platform::Settings;

namespace {

// A prefix, a keyring service of its own and a seam answering the messages.
struct Fixture
{
    // Declared in this order so the prefix is in place before the keyring service and the settings
    // are used. Members are destroyed in reverse order, so `messages` goes before the seam it
    // points to.
    TestPrefix prefix;
    // A service name of its own, so passwords written by one test never show up in another.
    SecretStore secrets{uniqueKeyringService()};
    DialogSeam seam;
    MessageDialogs messages{&seam};

    // A fresh Settings over the same keyring on each call, so every dialog gets its own.
    Settings settings() { return Settings(secrets); }
    QString iniFile() const { return Settings::defaultIniFileName(); }
    QByteArray ini() const { return readFileBytes(iniFile()); }
    // Writes the settings file directly, as the starting state of a test.
    void writeIni(const QByteArray &content) const { prefix.writeFile("drive_c/windows/Medrova.ini", content); }
    // The stored value only; tests that need to know whether an entry exists check its state
    // themselves.
    QString stored(const QString &section) const { return secrets.read(section).value; }
};

// Types `text` key by key; QTest::keyClicks passes only Latin-1 letters.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes as one key event that carries its own text, with the upper-cased
    // character as the key code, so letters such as ş and ğ reach the field.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Shows the dialog modally (without blocking) and waits until it has the
// focus. (qWaitForWindowActive() also counts a dialog whose parent is active.)
bool openAndActivate(QDialog &dialog)
{
    // open() shows the dialog window-modally and returns at once, leaving the test free to drive
    // it.
    dialog.open();
    // Waits for the dialog itself to be active, up to ten seconds, so key events sent to the focus
    // widget land inside it.
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 10000);
}

// The field of `known` that holds the focus (a date edit's inner editor counts as the date edit).
QWidget *focusedField(const QList<QWidget *> &known)
{
    // Walks up from the focus widget, so the inner editor of a date edit is reported as the date
    // edit; gives null when the focus is outside `known`.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (known.contains(w))
            return w;
    }
    return nullptr;
}

// The names of the first `count` fields that Tab visits, starting with the
// focused one (Tab first walks through the parts of a date).
QStringList tabWalk(const QList<QWidget *> &fields, int count)
{
    QStringList names;
    // Steps are capped at four per wanted name, so a focus that never leaves one field still ends
    // the loop; for example, a count of 4 allows 16 Tab presses.
    for (int step = 0; names.size() < count && step < 4 * count; ++step) {
        QWidget *field = focusedField(fields);
        const QString name = field ? field->objectName() : QStringLiteral("?");
        // Repeated names are collapsed, since Tab moves through the parts of a date before leaving
        // it.
        if (names.isEmpty() || names.last() != name)
            names << name;
        // Tab goes to whatever holds the focus, a date edit's inner editor included.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
}

QString labelOf(QWidget *field)
{
    // Finds the label whose buddy is the field. Its text keeps the & of the mnemonic, and a field
    // with no label gives an empty string.
    for (QLabel *label : field->window()->findChildren<QLabel *>()) {
        if (label->buddy() == field)
            return label->text();
    }
    return {};
}

enum class Ending { Al, VazgecButton, Escape, CloseBox };

void endDialog(QDialog &dialog, QPushButton *cancel, Ending ending)
{
    switch (ending) {
    case Ending::Al:
        // Return on the focused field must accept the dialog through its default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    case Ending::VazgecButton:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Ending::Escape:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    case Ending::CloseBox:
        // close() acts as the title bar's close box does and must reject.
        dialog.close();
        break;
    }
}

// Every file under `root` that holds `secret` in one of the encodings a
// program could write it in.
QStringList filesHolding(const QString &root, const QString &secret)
{
    // UTF-8, codepage 1254 and the raw UTF-16 code units in the host's byte order.
    const QList<QByteArray> forms{secret.toUtf8(), platform::encode1254(secret),
                                  QByteArray(reinterpret_cast<const char *>(secret.utf16()),
                                             secret.size() * 2)};
    QStringList found;
    // Hidden and system files are searched as well, through every subfolder.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray content = readFileBytes(path);
        for (const QByteArray &form : forms) {
            if (content.contains(form)) {
                // One entry per file, whichever form matched first.
                found << path;
                break;
            }
        }
    }
    return found;
}

} // namespace

class TestCredentialDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every case needs a working keyring, so the run stops here, with the reason, when there
        // is none.
        QString why;
        QVERIFY2(keyringUsable(&why), qPrintable(why));
    }

    void emekSecimStartsOnAnadolu()
    {
        TestPrefix prefix;
        TfrmEmekSecim dialog;
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Emek Ecza Depo Seçim"));
        QVERIFY(dialog.rbAnadolu()->isChecked());
        QCOMPARE(dialog.rbAnadolu()->accessibleName(), QString::fromUtf8("Emek Ecza Deposu Anadolu Şubesi"));
        QCOMPARE(dialog.rbAvrupa()->accessibleName(), QString::fromUtf8("Emek Ecza Deposu Avrupa Şubesi"));
        QCOMPARE(dialog.btnOk()->accessibleName(), QString("Tamam"));

        // The caller's way: exec(), then read.
        whenModalOpens([&](QWidget *modal) {
            QCOMPARE(modal, &dialog);
            QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == modal; }, 10000));
            // Picks the second branch with a click and accepts with Return, as a user would,
            // before exec() returns.
            QTest::mouseClick(dialog.rbAvrupa(), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        // exec() blocks until the callback above has answered the dialog.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(dialog.avrupaChosen());

        // The choice is not remembered.
        TfrmEmekSecim next;
        // A new dialog starts on the first branch again.
        QVERIFY(next.rbAnadolu()->isChecked());
        QVERIFY(!next.avrupaChosen());
    }

    // "Al"/"Tamam" accept; "Vazgeç", Escape and the close box cancel.
    void endings_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("result");
        QTest::newRow("Al with Enter") << int(Ending::Al) << int(QDialog::Accepted);
        QTest::newRow("Vazgeç") << int(Ending::VazgecButton) << int(QDialog::Rejected);
        QTest::newRow("Escape") << int(Ending::Escape) << int(QDialog::Rejected);
        QTest::newRow("close box") << int(Ending::CloseBox) << int(QDialog::Rejected);
    }
    void endings()
    {
        QFETCH(int, ending);
        QFETCH(int, result);
        TestPrefix prefix;
        TfrmEmekSecim secim;
        QVERIFY(openAndActivate(secim));
        // Each row ends both dialogs the same way and expects the same result from each.
        endDialog(secim, secim.btnCancel(), Ending(ending));
        QCOMPARE(secim.result(), result);
        QVERIFY(!secim.isVisible());

        TfrmLoreal loreal;
        QVERIFY(openAndActivate(loreal));
        endDialog(loreal, loreal.btnCancel(), Ending(ending));
        QCOMPARE(loreal.result(), result);
    }

    void lorealDatesAreTheCallers()
    {
        TestPrefix prefix;
        TfrmLoreal dialog;
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Loreal Fatura Aktarımı"));
        QCOMPARE(dialog.firstDate(), QDate::currentDate());
        QCOMPARE(labelOf(dialog.edInvoiceDate1()), QString::fromUtf8("&Başlangıç Fatura Tarihi"));
        QCOMPARE(dialog.edInvoiceDate1()->accessibleName(), QString::fromUtf8("Başlangıç Fatura Tarihi"));
        QCOMPARE(dialog.edInvoiceDate2()->accessibleName(), QString::fromUtf8("Bitiş Fatura Tarihi"));
        // A first date after the last is accepted as it is.
        dialog.setDates(QDate(2024, 3, 5), QDate(2024, 2, 29));
        QVERIFY(openAndActivate(dialog));
        // Tab moves from the first date to the second, then to the two buttons.
        QCOMPARE(tabWalk({dialog.edInvoiceDate1(), dialog.edInvoiceDate2(), dialog.btnOk(), dialog.btnCancel()}, 4),
                 QStringList({"edInvoiceDate1", "edInvoiceDate2", "btnOk", "btnCancel"}));
        dialog.accept();
        // The dates come back exactly as they were set, even with the first after the last.
        QCOMPARE(dialog.firstDate(), QDate(2024, 3, 5));
        QCOMPARE(dialog.lastDate(), QDate(2024, 2, 29));
    }

    void emekFormAsTheWholesalerExpects()
    {
        Fixture f;
        TfrmEmek dialog(f.settings(), f.messages);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Emek Ecza Deposu Bağlantı Bilgileri"));
        // Listed in screen order; the accessible names and the Tab order are both checked against
        // this list.
        const QList<QWidget *> fields{dialog.edEczKodu(), dialog.edName(), dialog.edPassword(),
                                      dialog.edEczOnayKodu(), dialog.edInvoiceDate(), dialog.btnOk(),
                                      dialog.btnCancel()};
        QStringList names;
        for (QWidget *field : fields)
            names << field->accessibleName();
        // Screen readers get each field's label text without the mnemonic mark, as the password
        // label shows below.
        QCOMPARE(names, QStringList({"Eczane Kodu", QString::fromUtf8("Kullanıcı Adı"),
                                     QString::fromUtf8("Kullanıcı Şifresi"), "Onay Kodu",
                                     QString::fromUtf8("Alınacak Fatura Tarihi"), "Al",
                                     QString::fromUtf8("Vazgeç")}));
        QCOMPARE(labelOf(dialog.edPassword()), QString::fromUtf8("Kullanıcı Şi&fresi"));
        // The user name is hidden just as the password is; the pharmacy code is shown in clear.
        QCOMPARE(dialog.edName()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.edPassword()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.edEczKodu()->echoMode(), QLineEdit::Normal);
        QVERIFY(!dialog.edEczOnayKodu()->isEnabled());
        QCOMPARE(dialog.invoiceDate(), QDate::currentDate());
        // As the default button, Al takes Return from any field.
        QVERIFY(dialog.btnOk()->isDefault());

        QVERIFY(openAndActivate(dialog));
        // The disabled approval code is passed over.
        QCOMPARE(tabWalk(fields, 7), QStringList({"edEczKodu", "edName", "edPassword", "edInvoiceDate", "btnOk",
                                                  "btnCancel", "edEczKodu"}));
        // Mnemonics reach their fields.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        // Alt+F, the mnemonic of the password label, moves the focus to the password field.
        QCOMPARE(focusedField(fields), dialog.edPassword());
        dialog.reject();
    }

    // The approval code shows at once for stored values and follows every keystroke.
    void emekApprovalCodeFollowsNameAndPassword()
    {
        Fixture f;
        // The code and the name come from the file, the password from the keyring.
        f.writeIni("[Emek]\r\nEczKod=E-77\r\nIsim=ali\r\n");
        QVERIFY(f.secrets.write("Emek", "gizli").usable());
        TfrmEmek dialog(f.settings(), f.messages);
        QCOMPARE(dialog.pharmacyCode(), QString("E-77"));
        QCOMPARE(dialog.edName()->text(), QString("ali"));
        QCOMPARE(dialog.edPassword()->text(), QString("gizli"));
        // Computed as soon as the dialog is built, from the stored name and password together.
        QCOMPARE(dialog.approvalCode(), QString("2591A5125A9F2F280D09976EEBC13F21"));

        QVERIFY(openAndActivate(dialog));
        // With every credential stored, the focus starts on the date.
        QCOMPARE(focusedField({dialog.edInvoiceDate()}), dialog.edInvoiceDate());
        // Either field changes the code at every keystroke.
        QString name = "ali";
        QString password = "gizli";
        for (const QChar c : QString::fromUtf8("şX")) {
            // After each typed character, the code must equal approvalCode of the name followed by
            // the password, both as they now stand.
            typeText(dialog.edName(), QString(c));
            name += c;
            QCOMPARE(dialog.approvalCode(), channels::approvalCode(QString(name + password)));
        }
        for (const QChar c : QString::fromUtf8("Xğ")) {
            typeText(dialog.edPassword(), QString(c));
            password += c;
            QCOMPARE(dialog.approvalCode(), channels::approvalCode(QString(name + password)));
        }
        dialog.edName()->clear();
        dialog.edPassword()->clear();
        // Clearing both fields gives the code for an empty name and password, and no message is
        // shown.
        QCOMPARE(dialog.approvalCode(), QString("D41D8CD98F00B204E9800998ECF8427E"));
        QVERIFY(f.seam.shown().isEmpty());
        dialog.reject();
    }

    // With parts stored, the focus starts in the first empty credential field.
    void emekFirstFocus_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("focused");
        QTest::newRow("nothing stored") << QByteArray() << "" << "edEczKodu";
        QTest::newRow("code stored") << QByteArray("[Emek]\r\nEczKod=E1\r\n") << "" << "edName";
        QTest::newRow("code and name") << QByteArray("[Emek]\r\nEczKod=E1\r\nIsim=a\r\n") << "" << "edPassword";
        // A stored password alone still starts at the code field, because that is the first empty
        // one.
        QTest::newRow("password only") << QByteArray() << "p" << "edEczKodu";
        // With all three stored, the focus skips past the credentials to the invoice date.
        QTest::newRow("everything") << QByteArray("[Emek]\r\nEczKod=E1\r\nIsim=a\r\n") << "p" << "edInvoiceDate";
    }
    void emekFirstFocus()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, password);
        QFETCH(QString, focused);
        Fixture f;
        // An empty row leaves no file and no keyring entry at all.
        if (!ini.isEmpty())
            f.writeIni(ini);
        if (!password.isEmpty())
            QVERIFY(f.secrets.write("Emek", password).usable());
        TfrmEmek dialog(f.settings(), f.messages);
        QVERIFY(openAndActivate(dialog));
        const QList<QWidget *> fields{dialog.edEczKodu(), dialog.edName(), dialog.edPassword(), dialog.edInvoiceDate()};
        QWidget *field = focusedField(fields);
        // The focus must be in one of the four fields.
        QVERIFY(field);
        QCOMPARE(field->objectName(), focused);
        dialog.reject();
    }

    // However the dialog ends, what was typed is kept: the codes in the file,
    // the password in the keyring and nowhere else.
    void emekSavesOnEveryEnding_data() { endings_data(); }
    // Uses the same four endings as endings(): the values are saved whether the dialog is accepted
    // or cancelled.
    void emekSavesOnEveryEnding()
    {
        QFETCH(int, ending);
        QFETCH(int, result);
        Fixture f;
        {
            // Scoped so the dialog is destroyed before the file and the keyring are read.
            TfrmEmek dialog(f.settings(), f.messages);
            QVERIFY(openAndActivate(dialog));
            typeText(dialog.edEczKodu(), "E-1");
            typeText(dialog.edName(), QString::fromUtf8("Şükrü"));
            typeText(dialog.edPassword(), QString::fromUtf8("gizli-ğ"));
            dialog.edInvoiceDate()->setDate(QDate(2024, 3, 5));
            // The focus is put back on the code field, so Return and Escape are sent from a text
            // field.
            dialog.edEczKodu()->setFocus();
            endDialog(dialog, dialog.btnCancel(), Ending(ending));
            QCOMPARE(dialog.result(), result);
            QCOMPARE(dialog.pharmacyCode(), QString("E-1"));
            QCOMPARE(dialog.approvalCode(), channels::approvalCode(QString::fromUtf8("Şükrügizli-ğ")));
            QCOMPARE(dialog.invoiceDate(), QDate(2024, 3, 5));
        }
        // Only the code and the name reach the file, the name as the octets shown; the password
        // has no line there.
        QCOMPARE(f.ini(), QByteArray("[Emek]\r\nEczKod=E-1\r\nIsim=\xDE\xFCkr\xFC\r\n"));
        // The password is in the keyring under the section's name.
        QCOMPARE(f.stored("Emek"), QString::fromUtf8("gizli-ğ"));
        QVERIFY2(f.seam.shown().isEmpty(), qPrintable(describe(f.seam.shown())));

        // The next opening offers them again.
        TfrmEmek next(f.settings(), f.messages);
        // A new dialog over the same file and keyring shows the saved name and password.
        QCOMPARE(next.edName()->text(), QString::fromUtf8("Şükrü"));
        QCOMPARE(next.edPassword()->text(), QString::fromUtf8("gizli-ğ"));
        // A cleared password leaves the keyring.
        QVERIFY(openAndActivate(next));
        next.edPassword()->clear();
        next.reject();
        QCOMPARE(f.secrets.read("Emek").state, SecretState::NotStored);
    }

    void meltemFormAsTheWholesalerExpects()
    {
        Fixture f;
        QWidget mainWindow;
        // A parent window at a known place, on which the dialog must be centred.
        mainWindow.setGeometry(40, 60, 700, 500);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        // Given this parent, the dialog centres on it.
        TfrmMeltem dialog(f.settings(), f.messages, &mainWindow);
        QCOMPARE(dialog.windowTitle(), QString("Meltem Ecza"));
        // Without a call to setSettingsSection, the dialog uses its default section.
        QCOMPARE(dialog.SettingsSection(), QString("Meltem"));
        QVERIFY(dialog.approvalCodeVisible());
        const QList<QWidget *> fields{dialog.edEczKodu(), dialog.edPassword(), dialog.deFirstDate(),
                                      dialog.deLastDate(), dialog.btnOk(), dialog.btnCancel(), dialog.edEczOnayKodu()};
        QStringList names;
        for (QWidget *field : fields)
            names << field->accessibleName();
        QCOMPARE(names, QStringList({"Eczane Kodu", QString::fromUtf8("Kullanıcı Şifresi"),
                                     QString::fromUtf8("Fatura Başlangıç Tarihi"),
                                     QString::fromUtf8("Fatura Bitiş Tarihi"), "Al", QString::fromUtf8("Vazgeç"),
                                     "Onay Kodu"}));
        QCOMPARE(dialog.edPassword()->echoMode(), QLineEdit::Password);
        QVERIFY(!dialog.edEczOnayKodu()->isEnabled());
        QCOMPARE(dialog.firstDate(), QDate::currentDate());
        QCOMPARE(dialog.lastDate(), QDate::currentDate());
        QCOMPARE(dialog.approvalCode(), QString("D41D8CD98F00B204E9800998ECF8427E"));

        // Once open, the dialog's frame centre may be at most four pixels from the parent's, with
        // the x and y distances added together.
        QVERIFY(openAndActivate(dialog));
        // Centred on the main window.
        QVERIFY2((dialog.frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength() <= 4,
                 qPrintable(QString("dialog centre %1,%2").arg(dialog.frameGeometry().center().x())
                                .arg(dialog.frameGeometry().center().y())));
        dialog.edEczKodu()->setFocus();
        // Only six steps are walked, because Tab passes over the disabled approval code, which is
        // last in the list.
        QCOMPARE(tabWalk(fields, 6), QStringList({"edEczKodu", "edPassword", "deFirstDate", "deLastDate", "btnOk",
                                                  "btnCancel"}));
        dialog.reject();
    }

    void othersAreCentredOnTheDesktop()
    {
        Fixture f;
        QWidget mainWindow;
        mainWindow.setGeometry(10, 10, 300, 200);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        // The usable area of the parent's screen.
        const QPoint desktopCentre = mainWindow.screen()->availableGeometry().center();
        TfrmEmekSecim secim(&mainWindow);
        TfrmEmek emek(f.settings(), f.messages, &mainWindow);
        TfrmLoreal loreal(&mainWindow);
        // These three dialogs do not centre on their parent but on that area instead.
        for (QDialog *dialog : std::initializer_list<QDialog *>{&secim, &emek, &loreal}) {
            QVERIFY(openAndActivate(*dialog));
            QVERIFY2((dialog->frameGeometry().center() - desktopCentre).manhattanLength() <= 4,
                     qPrintable(dialog->objectName()));
            dialog->reject();
        }
    }

    // Yusufpaşa and Lokman keep their own credentials and never touch Meltem's.
    void meltemSectionsAreSeparate()
    {
        Fixture f;
        f.writeIni("[Meltem]\r\nEczKod=M1\r\n");
        QVERIFY(f.secrets.write("Meltem", "m-sifre").usable());
        const QByteArray meltemIni = f.ini();

        struct Use
        {
            QString section, caption, code, password;
        };
        // Each use sets another section and caption, and hides the approval code.
        const QList<Use> uses{{"Yusufpasa", QString::fromUtf8("Yusufpaşa Ecza Deposu"), "Y1", "y-sifre"},
                              {"Lokman", "Lokman Ecza Deposu", "L1", QString::fromUtf8("l-şifre")}};
        for (const Use &use : uses) {
            TfrmMeltem dialog(f.settings(), f.messages);
            // Set before opening, because the dialog reads its section only when it is first
            // shown.
            dialog.setSettingsSection(use.section);
            dialog.setWindowTitle(use.caption);
            dialog.setApprovalCodeVisible(false);
            QVERIFY(openAndActivate(dialog));
            QCOMPARE(dialog.accessibleName(), use.caption);
            QVERIFY(!dialog.approvalCodeVisible());
            QVERIFY(!dialog.findChild<QLabel *>("lbledEczOnayKodu")->isVisible());
            // Nothing is stored for these sections yet, so both fields start empty.
            QCOMPARE(dialog.customerCode(), QString());
            QCOMPARE(dialog.password(), QString());
            QCOMPARE(focusedField({dialog.edEczKodu()}), dialog.edEczKodu());
            typeText(dialog.edEczKodu(), use.code);
            typeText(dialog.edPassword(), use.password);
            // Hidden, and still computed.
            QCOMPARE(dialog.approvalCode(), channels::approvalCode(use.password));
            // Cancelling still saves what was typed.
            dialog.reject();
        }
        QVERIFY(f.ini().startsWith(meltemIni));
        // The existing section stays first and untouched; the new sections follow in the order
        // used, each after a blank line.
        QCOMPARE(f.ini(), meltemIni + "\r\n[Yusufpasa]\r\nEczKod=Y1\r\n\r\n[Lokman]\r\nEczKod=L1\r\n");
        QCOMPARE(f.stored("Meltem"), QString("m-sifre"));
        QCOMPARE(f.stored("Yusufpasa"), QString("y-sifre"));
        // Each section's password is a keyring entry of its own.
        QCOMPARE(f.stored("Lokman"), QString::fromUtf8("l-şifre"));

        // Each section offers its own again; Meltem still has its own.
        for (const Use &use : uses) {
            TfrmMeltem dialog(f.settings(), f.messages);
            dialog.setSettingsSection(use.section);
            QVERIFY(openAndActivate(dialog));
            QCOMPARE(dialog.customerCode(), use.code);
            QCOMPARE(dialog.password(), use.password);
            QCOMPARE(focusedField({dialog.edEczKodu()}), dialog.edEczKodu());
            dialog.accept();
        }
        TfrmMeltem meltem(f.settings(), f.messages);
        QVERIFY(openAndActivate(meltem));
        QCOMPARE(meltem.customerCode(), QString("M1"));
        QCOMPARE(meltem.password(), QString("m-sifre"));
        // This form has no name field, so the code is of the password alone.
        QCOMPARE(meltem.approvalCode(), channels::approvalCode(u"m-sifre"));
        meltem.reject();
        QVERIFY2(f.seam.shown().isEmpty(), qPrintable(describe(f.seam.shown())));
    }

    // The section is read when the dialog first appears, after the caller has set it.
    void meltemReadsItsSectionWhenShown()
    {
        Fixture f;
        f.writeIni("[Lokman]\r\nEczKod=L9\r\n");
        TfrmMeltem dialog(f.settings(), f.messages);
        // Before the dialog is shown, nothing has been read from the file.
        QCOMPARE(dialog.customerCode(), QString());
        dialog.setSettingsSection("Lokman");
        QVERIFY(openAndActivate(dialog));
        QCOMPARE(dialog.customerCode(), QString("L9"));
        dialog.reject();

        // Naming a section the dialog does not accept throws platform::Error at once.
        QVERIFY_THROWS_EXCEPTION(medrova::platform::Error,
                                 TfrmMeltem(f.settings(), f.messages).setSettingsSection("Dilek"));

        // A dialog that never appeared writes nothing.
        {
            TfrmMeltem unseen(f.settings(), f.messages);
            // Cancelling a dialog that was never shown saves nothing, so the file stays as it was
            // written.
            unseen.reject();
        }
        QCOMPARE(f.ini(), QByteArray("[Lokman]\r\nEczKod=L9\r\n"));
    }

    // The program runs the dialogs through its one dialog seam: the real
    // dialog opens, reads its section, is answered, and saves on Cancel.
    void dialogsRunThroughTheSeam()
    {
        Fixture f;
        f.writeIni("[Yusufpasa]\r\nEczKod=Y1\r\n");
        QString shownCode;
        // Queued callbacks serve the seam's modal windows in order: this one the first window, the
        // next one the second.
        f.seam.addNextWindow([&](QDialog &modal) {
            auto *secim = qobject_cast<TfrmEmekSecim *>(&modal);
            QVERIFY(secim);
            QTest::mouseClick(secim->rbAvrupa(), Qt::LeftButton);
            QTest::mouseClick(secim->btnOk(), Qt::LeftButton);
        });
        f.seam.addNextWindow([&](QDialog &modal) {
            auto *meltem = qobject_cast<TfrmMeltem *>(&modal);
            QVERIFY(meltem);
            // Read inside the callback, while the dialog is open, to see what it showed from the
            // file.
            shownCode = meltem->customerCode();
            meltem->edEczKodu()->setFocus();
            // End puts the cursor after the code shown, so the typed text is appended to it.
            QTest::keyClick(meltem->edEczKodu(), Qt::Key_End);
            QTest::keyClicks(meltem->edEczKodu(), "-2");
            QTest::mouseClick(meltem->btnCancel(), Qt::LeftButton);
        });

        TfrmEmekSecim secim;
        // execWindow runs the dialog through the seam, which calls the queued callback on it.
        QCOMPARE(f.messages.execWindow(secim), int(QDialog::Accepted));
        QVERIFY(secim.avrupaChosen());
        TfrmMeltem meltem(f.settings(), f.messages);
        meltem.setSettingsSection("Yusufpasa");
        // Cancelled with the Vazgeç button, and still saved.
        QCOMPARE(f.messages.execWindow(meltem), int(QDialog::Rejected));
        QCOMPARE(shownCode, QString("Y1"));
        QCOMPARE(meltem.customerCode(), QString("Y1-2"));
        // The appended text reaches the file even though the dialog was cancelled.
        QVERIFY(f.ini().contains("EczKod=Y1-2"));
        // The seam records each window's title in the order shown, and reports no window that it
        // was not told to expect.
        QCOMPARE(f.seam.shownWindows(), QStringList({"Emek Ecza Depo Seçim", "Meltem Ecza"}));
        QVERIFY(f.seam.unexpected().isEmpty());
    }

    // An older program's clear-text password moves into the keyring of the
    // first user who opens the dialog, and leaves the shared file.
    void oldClearTextPasswordIsMoved_data()
    {
        QTest::addColumn<QString>("section");
        QTest::newRow("Meltem") << "Meltem";
        QTest::newRow("Emek") << "Emek";
    }
    void oldClearTextPasswordIsMoved()
    {
        QFETCH(QString, section);
        Fixture f;
        // The old password is written as file octets, and the dialog must turn it into `old`
        // below.
        f.writeIni("[" + section.toLatin1() + "]\r\nEczKod=K1\r\nSifre=eski-\xFE\r\n");
        const QString old = QString::fromUtf8("eski-ş");
        // Either dialog is owned through its QDialog base. The field pointers are taken before the
        // move, which passes on only the ownership.
        std::unique_ptr<QDialog> dialog;
        QLineEdit *password = nullptr;
        QLineEdit *code = nullptr;
        if (section == "Emek") {
            auto emek = std::make_unique<TfrmEmek>(f.settings(), f.messages);
            password = emek->edPassword();
            code = emek->edEczOnayKodu();
            dialog = std::move(emek);
        } else {
            auto meltem = std::make_unique<TfrmMeltem>(f.settings(), f.messages);
            password = meltem->edPassword();
            code = meltem->edEczOnayKodu();
            dialog = std::move(meltem);
        }
        QVERIFY(openAndActivate(*dialog));
        QCOMPARE(password->text(), old);
        // Emek's code is of the name followed by the password; no name is stored.
        QCOMPARE(code->text(), channels::approvalCode(old));
        // Opening the dialog is enough to move the password: the file has already lost its Sifre
        // line, and the keyring holds the password.
        QCOMPARE(f.ini(), "[" + section.toLatin1() + "]\r\nEczKod=K1\r\n");
        QCOMPARE(f.stored(section), old);
        dialog->reject();
        QVERIFY(!f.ini().contains("Sifre"));
        QVERIFY2(f.seam.shown().isEmpty(), qPrintable(describe(f.seam.shown())));
    }

    void settingsFileThatCannotBeWrittenIsShown()
    {
        Fixture f;
        // A folder where the file should be: nothing can be written.
        QVERIFY(QDir().mkpath(f.iniFile()));
        TfrmMeltem dialog(f.settings(), f.messages);
        QVERIFY(openAndActivate(dialog));
        typeText(dialog.edEczKodu(), "M2");
        typeText(dialog.edPassword(), "p2");
        // Queued for the error message that the failed write shows.
        f.seam.addNextAnswer(DialogAnswer::Ok);
        dialog.accept();
        // The dialog still closes with Accepted; the failed write only brings a message.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The message names the file and comes as DialogKind::Error.
        QCOMPARE(f.seam.shownTexts(), QStringList("Unable to write to " + f.iniFile()));
        QCOMPARE(f.seam.shown().at(0).kind, DialogKind::Error);
        // The password went to the keyring all the same.
        QCOMPARE(f.stored("Meltem"), QString("p2"));
    }

    // No password typed in any dialog reaches any file of the prefix.
    void passwordsNeverReachAFile()
    {
        Fixture f;
        const QString emekPassword = QString::fromUtf8("Emek-Gizli-ğüşİ");
        const QString lokmanPassword = QString::fromUtf8("Lokman-Gizli-ıöç");
        {
            TfrmEmek emek(f.settings(), f.messages);
            QVERIFY(openAndActivate(emek));
            typeText(emek.edEczKodu(), "E5");
            typeText(emek.edName(), "veli");
            typeText(emek.edPassword(), emekPassword);
            // Accepted here and cancelled below; both endings save.
            emek.accept();
        }
        {
            TfrmMeltem lokman(f.settings(), f.messages);
            lokman.setSettingsSection("Lokman");
            QVERIFY(openAndActivate(lokman));
            typeText(lokman.edEczKodu(), "L5");
            typeText(lokman.edPassword(), lokmanPassword);
            lokman.reject();
        }
        QVERIFY(f.ini().contains("EczKod=E5"));
        QVERIFY(f.ini().contains("EczKod=L5"));
        // Every file of the prefix, the settings file included, is searched in all three
        // encodings.
        QCOMPARE(filesHolding(f.prefix.root(), emekPassword), QStringList());
        QCOMPARE(filesHolding(f.prefix.root(), lokmanPassword), QStringList());
        QCOMPARE(f.stored("Emek"), emekPassword);
        QCOMPARE(f.stored("Lokman"), lokmanPassword);
    }

    void keyringThatCannotBeUsed()
    {
        TestPrefix prefix;
        // The same case runs again as a child process, on a bus without a Secret Service and in
        // this prefix. Exit code 0 means it passed, and its output explains a failure.
        const ChildRun run = runKeyringChild(KeyringBus::NoSecretService, "keyringThatCannotBeUsed");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        // The password the child typed must not be in any file of the prefix afterwards.
        QCOMPARE(filesHolding(prefix.root(), "yeni-gizli"), QStringList());
    }
};

// Run as a child process on a bus where no Secret Service runs, in the parent's prefix.
class KeyringChildCases : public QObject
{
    Q_OBJECT

private slots:
    void keyringThatCannotBeUsed()
    {
        // No Fixture here: this runs in the parent's prefix, so it makes no prefix of its own.
        SecretStore secrets(uniqueKeyringService());
        DialogSeam seam;
        MessageDialogs messages(&seam);
        const Settings settings(secrets);
        // The texts the messages must begin with; a shown text separates its parts with |.
        const QString notRead = QString::fromUtf16(channels::CredentialTexts::PasswordNotRead);
        const QString notMoved = QString::fromUtf16(channels::CredentialTexts::OldPasswordNotMoved);

        // Nothing can be read: the dialog says so, and the password typed is
        // used for this request but kept nowhere.
        {
            TfrmEmek emek(settings, messages);
            // The notice comes as soon as the dialog opens, so its answer is queued first.
            seam.addNextAnswer(DialogAnswer::Ok);
            QVERIFY(openAndActivate(emek));
            // QTRY gives the event loop time to show the notice.
            QTRY_COMPARE(seam.shown().size(), 1);
            QCOMPARE(seam.shown().at(0).kind, DialogKind::Information);
            const QString shown = seam.shown().at(0).text;
            QVERIFY2(shown.startsWith(notRead + "|" + QString::fromUtf16(channels::CredentialTexts::DetailPrefix)),
                     qPrintable(shown));
            typeText(emek.edEczKodu(), "E9");
            typeText(emek.edName(), "ali");
            typeText(emek.edPassword(), "yeni-gizli");
            // The typed password still feeds the approval code.
            QCOMPARE(emek.approvalCode(), channels::approvalCode(u"aliyeni-gizli"));
            emek.accept();
            // Accepted, although the password could not be stored.
            QCOMPARE(emek.result(), int(QDialog::Accepted));
        }
        QCOMPARE(seam.shown().size(), 1); // told once, not again on closing
        // The code and the name are saved, and the password is saved nowhere.
        QCOMPARE(readFileBytes(Settings::defaultIniFileName()), QByteArray("[Emek]\r\nEczKod=E9\r\nIsim=ali\r\n"));

        // An older program's clear-text password is still offered, and stays
        // in the file until a keyring can take it.
        seam.clear();
        const QByteArray withOld = "[Meltem]\r\nEczKod=M1\r\nSifre=eski\r\n";
        // Written directly, in place of the file the first part left.
        QFile file(Settings::defaultIniFileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(withOld);
        file.close();
        {
            TfrmMeltem meltem(settings, messages);
            seam.addNextAnswer(DialogAnswer::Ok);
            QVERIFY(openAndActivate(meltem));
            QTRY_COMPARE(seam.shown().size(), 1);
            // The notice says the old password could not be moved.
            QVERIFY2(seam.shown().at(0).text.startsWith(notMoved + "|"), qPrintable(seam.shown().at(0).text));
            // The old clear-text password is still offered from the file.
            QCOMPARE(meltem.password(), QString("eski"));
            QCOMPARE(meltem.approvalCode(), channels::approvalCode(u"eski"));
            meltem.reject();
        }
        // The file is left byte for byte as it was, Sifre line included.
        QCOMPARE(readFileBytes(Settings::defaultIniFileName()), withOld);
        QCOMPARE(seam.shown().size(), 1);
    }
};

int main(int argc, char *argv[])
{
    // Both the child cases and the tests below need a widget application.
    QApplication app(argc, argv);
    KeyringChildCases child;
    // A value means this process was started as the keyring child: it has run its case and exits
    // with that code.
    if (const auto exitCode = runKeyringChildCase(argc, argv, &child))
        return *exitCode;
    // Otherwise the ordinary cases run.
    TestCredentialDialogs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentialdialogs.moc"
