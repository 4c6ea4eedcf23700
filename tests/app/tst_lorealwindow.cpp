// Loreal through the real window, the service played by the simulator.
#include "AppTestSupport.h"
#include "TestPrefix.h"
#include "WholesalerSimulator.h"

#include "app/CredentialDialogs.h"
#include "app/MedrovaApplication.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "store/InvoiceListModel.h"

#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QInputDialog>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace medrova;
using namespace medrova::app;

// init gives each test a fresh prefix and a running simulator, and cleanup destroys them. No test
// shares settings files or a server with the one before.
class TestLorealWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestPrefix> prefix;
    // Plays the wholesaler's service. Its host setting is written into the ini so the window talks
    // to it.
    std::unique_ptr<WholesalerSimulator> sim;

private slots:
    void init()
    {
        prefix = std::make_unique<TestPrefix>();
        sim = std::make_unique<WholesalerSimulator>();
        // Stops the test at once, printing the simulator's start error, if it did not come up.
        QVERIFY2(sim->isRunning(), qPrintable(sim->startError()));
        // CRLF ini lines point the server entry at the simulator and set the pharmacy number
        // 34001, so no test but one is asked for it.
        prefix->writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nLoreal=" + sim->hostSetting().toUtf8()
                                                             + "\r\n[Loreal]\r\nEczaneNo=34001\r\n");
        // The login's password is the setting's default: nothing of another
        // test's in the shared keyring.
        platform::SecretStore secrets;
        // The write must report a usable result, otherwise the test stops before the window
        // starts.
        QVERIFY(platform::Settings(secrets).writeSecret(platform::SettingId::LorealSifre, QString()).usable());
    }
    void cleanup()
    {
        // The simulator goes first, then the prefix, the reverse of the order in init.
        sim.reset();
        prefix.reset();
    }

    void invoicesArriveInTheList()
    {
        StartedWindow s;
        QVERIFY(s.started);
        // Code 11 is selector item 7.
        selectWholesaler(s.window, 11);
        // The date dialog: 1 to 5 March.
        QString shownTitle;
        // Queued for the next modal window: the date dialog must open with today in its first date
        // field before the range is set.
        s.seam.addNextWindow([&](QDialog &dialog) {
            auto &loreal = dynamic_cast<TfrmLoreal &>(dialog);
            shownTitle = dialog.windowTitle();
            QCOMPARE(loreal.edInvoiceDate1()->date(), QDate::currentDate());
            loreal.setDates(QDate(2024, 3, 1), QDate(2024, 3, 5));
            dialog.accept();
        });
        trigger(s.window, "miImportInvoices");
        // The simulator answers this date range with three invoices. The list is polled for up to
        // 20 seconds while the import runs.
        QTRY_COMPARE_WITH_TIMEOUT(s.window.listModel().rowCount(), 3, 20000);
        QVERIFY2(s.seam.unexpected().isEmpty(), qPrintable(describe(s.seam.shown())));
        // After the import the status panel is hidden again.
        QVERIFY(!s.window.displayPanel()->isVisible());
    }

    // Without a pharmacy number in the settings the window asks for it in
    // the standard input dialog, and the number typed is kept.
    void pharmacyNumberIsAskedAndKept()
    {
        // Replaces the ini from init with one that has only the server entry, so no pharmacy
        // number is known.
        prefix->writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nLoreal=" + sim->hostSetting().toUtf8() + "\r\n");
        StartedWindow s;
        QVERIFY(s.started);
        selectWholesaler(s.window, 11);
        // The handlers are used in the order queued: the number prompt first, then the date
        // dialog.
        s.seam.addNextWindow([](QDialog &dialog) {
            auto *prompt = qobject_cast<QInputDialog *>(&dialog);
            QVERIFY(prompt);
            QCOMPARE(prompt->windowTitle(), QString::fromUtf8("Eczane Numarası"));
            QCOMPARE(prompt->labelText(), QString::fromUtf8("Eczane Numaranızı Giriniz"));
            QCOMPARE(prompt->okButtonText(), QString("&Tamam"));
            QCOMPARE(prompt->cancelButtonText(), QString::fromUtf8("&Vazgeç"));
            prompt->setTextValue("34001");
            prompt->accept();
        });
        s.seam.addNextWindow([](QDialog &dialog) {
            auto &loreal = dynamic_cast<TfrmLoreal &>(dialog);
            loreal.setDates(QDate(2024, 3, 1), QDate(2024, 3, 5));
            dialog.accept();
        });
        trigger(s.window, "miImportInvoices");
        QTRY_COMPARE_WITH_TIMEOUT(s.window.listModel().rowCount(), 3, 20000);
        // No queued handler is left, so both windows were shown.
        QCOMPARE(s.seam.pendingWindows(), 0);
        QVERIFY2(s.seam.unexpected().isEmpty(), qPrintable(describe(s.seam.shown())));
        // The typed number has been written back to the ini on drive C.
        QVERIFY(readFileBytes(prefix->onDriveC("windows/Medrova.ini")).contains("EczaneNo=34001"));
    }

    void aRefusalClosesThroughTheNormalClose()
    {
        // Sets the simulator's login answer before the window starts. The control request must
        // return HTTP 200.
        QVERIFY(sim->get("/__sim/loreal?login=RETID%3D100").status == 200);
        StartedWindow s;
        QVERIFY(s.started);
        QVERIFY(s.window.invoiceTable().isOpen());
        // A tax number typed in this run is kept.
        s.window.setDilekTaxNumber(QStringLiteral("1112223334"));
        selectWholesaler(s.window, 11);
        // The answer that closes the error box. After it the window closes itself through its
        // normal close path.
        s.seam.addNextAnswer(DialogAnswer::Ok);
        trigger(s.window, "miImportInvoices");
        QTRY_VERIFY_WITH_TIMEOUT(!s.window.isVisible(), 20000);
        QCOMPARE(s.seam.shownTexts(), QStringList{"Hatalı şifre"});
        // The normal close also closes the invoice table.
        QVERIFY(!s.window.invoiceTable().isOpen());
        platform::SecretStore secrets;
        QCOMPARE(platform::Settings(secrets).read(platform::SettingId::DilekVergiNo), "1112223334");
    }
};

// MedrovaApplication is constructed before the test object, so every test runs under the program's
// own application class.
int main(int argc, char *argv[])
{
    MedrovaApplication app(argc, argv);
    TestLorealWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lorealwindow.moc"
