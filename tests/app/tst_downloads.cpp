// The five web wholesalers fetched through the real main window, as the
// pharmacist does it: choose the wholesaler, press "Faturaları Al", answer
// the dialog (through the window's dialog seam), watch the status panel, get
// the invoices. The wholesaler simulator is a real process on a loopback
// port; the passwords go to a throw-away keyring.
#include "AppTestSupport.h"
#include "TestPrefix.h"
#include "WholesalerSimulator.h"
#include "app/CredentialDialogs.h"
#include "channels/ImportDispatcher.h"
#include "net/HttpText.h"
#include "platform/Codepage1254.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFrame>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace medrova;
using namespace medrova::app;
using namespace medrova::channels;

namespace {

constexpr int kWaitMs = 120000; // generous: the CI machine is shared
// Every character that could break a query, and Turkish letters.
const QString Password = QString::fromUtf8("Gizli Şifre&ı=7");
const QDate First(2024, 3, 1);
const QDate Last(2024, 3, 5);

QString customerOf(int code)
{
    switch (code) {
    case 7: return "1001";
    case 13: return "3001";
    case 14: return "2001";
    case 15: return "4001";
    default: return "1234567890";
    }
}

// Answers the next dialogs of `code`'s branch as a pharmacist would.
void answerDialogs(DialogSeam &seam, int code, bool avrupa = false)
{
    switch (code) {
    case 6:
        seam.addNextWindow([](QDialog &dialog) {
            auto *prompt = qobject_cast<QInputDialog *>(&dialog);
            QVERIFY(prompt);
            QCOMPARE(prompt->windowTitle(), "Vergi Numarası");
            QCOMPARE(prompt->labelText(), "Vergi Numaranızı Giriniz");
            prompt->setTextValue("1234567890");
            prompt->accept();
        });
        break;
    case 7:
        seam.addNextWindow([avrupa](QDialog &dialog) {
            auto *choice = qobject_cast<TfrmEmekSecim *>(&dialog);
            QVERIFY(choice);
            QVERIFY(choice->rbAnadolu()->isChecked());
            if (avrupa)
                choice->rbAvrupa()->setChecked(true);
            choice->btnOk()->click();
        });
        seam.addNextWindow([](QDialog &dialog) {
            auto *emek = qobject_cast<TfrmEmek *>(&dialog);
            QVERIFY(emek);
            emek->edEczKodu()->setText("1001");
            emek->edName()->setText("DEMO");
            emek->edPassword()->setText(Password);
            emek->edInvoiceDate()->setDate(Last);
            emek->btnOk()->click();
        });
        break;
    default:
        seam.addNextWindow([code](QDialog &dialog) {
            auto *meltem = qobject_cast<TfrmMeltem *>(&dialog);
            QVERIFY(meltem);
            QCOMPARE(meltem->windowTitle(), code == 13 ? "Yusufpaşa Ecza Deposu"
                                            : code == 15 ? "Lokman Ecza Deposu"
                                                         : "Meltem Ecza");
            QCOMPARE(meltem->approvalCodeVisible(), code == 14);
            meltem->edEczKodu()->setText(customerOf(code));
            meltem->edPassword()->setText(Password);
            meltem->deFirstDate()->setDate(First);
            meltem->deLastDate()->setDate(Last);
            meltem->btnOk()->click();
        });
        break;
    }
}

// "VornType:count" per code.
QStringList storedCodes()
{
    medrova::store::InvoiceTable table;
    table.setFolder(dataFolder);
    table.open();
    QStringList result;
    QSqlQuery query(table.database());
    query.exec("SELECT VornType, COUNT(*) FROM Fatura GROUP BY VornType ORDER BY VornType");
    while (query.next())
        result << query.value(0).toString() + ":" + query.value(1).toString();
    return result;
}

// What the window showed while a job ran, seen right after its own slots.
struct PanelLog
{
    QStringList events; // "shown:<label>", "hidden", "finished"
    bool busyCursorWhileShown = true;
    bool busyCursorWhileHidden = true;
    bool cancelEnabledWhileShown = true;
    bool progressRange = false; // the bar had a range (the length was known)
    int outcomes = 0;
    JobOutcome last;

    void watch(TfrmInvoice &window)
    {
        ImportDispatcher &dispatcher = window.importDispatcher();
        const auto look = [this, &window] {
            const bool busy = QApplication::overrideCursor() != nullptr;
            if (window.displayPanel()->isVisible()) {
                events << "shown:" + window.displayLabel()->text();
                busyCursorWhileShown = busyCursorWhileShown && busy;
                cancelEnabledWhileShown = cancelEnabledWhileShown && window.cancelButton()->isEnabled();
            } else {
                events << "hidden";
                busyCursorWhileHidden = busyCursorWhileHidden && busy;
            }
        };
        QObject::connect(&dispatcher, &ImportDispatcher::jobStarted, &window, look);
        QObject::connect(&dispatcher, &ImportDispatcher::jobStatusChanged, &window, look);
        QObject::connect(&dispatcher, &ImportDispatcher::jobProgress, &window, [this, &window] {
            progressRange = progressRange || window.progressBar()->maximum() > 0;
        });
        QObject::connect(&dispatcher, &ImportDispatcher::jobFinished, &window, [this](const JobOutcome &outcome) {
            events << "finished";
            ++outcomes;
            last = outcome;
        });
    }
    bool waitFor(TfrmInvoice &window, int count)
    {
        QSignalSpy finished(&window.importDispatcher(), &ImportDispatcher::jobFinished);
        while (outcomes < count) {
            if (!finished.wait(kWaitMs))
                return false;
        }
        QCoreApplication::processEvents();
        return true;
    }
};

// A started window whose panel is watched.
struct WatchedWindow : StartedWindow
{
    WatchedWindow() { panel.watch(window); }

    // "Faturaları Al" for `code`, its dialogs answered as a pharmacist would.
    void startImport(int code, bool avrupa = false)
    {
        selectWholesaler(window, code);
        answerDialogs(seam, code, avrupa);
        trigger(window, "miImportInvoices");
    }

    PanelLog panel;
};

} // namespace

class TestDownloads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<WholesalerSimulator> m_sim;
    std::unique_ptr<TestPrefix> m_prefix;

    QString programFolder() const { return QCoreApplication::applicationDirPath() + '/'; }

    void removeTargetFiles()
    {
        for (const char *name : {"dilek.xml", "emek.xml", "meltem.xml", "ypasa.xml", "lokman.xml"})
            QFile::remove(programFolder() + name);
    }

    void writeServers(const QString &server)
    {
        QByteArray ini = "[Sunucular]\r\n";
        for (const char *key : {"Dilek", "EmekAnadolu", "EmekAvrupa", "Meltem", "Yusufpasa", "Lokman"})
            ini += QByteArray(key) + "=" + server.toLatin1() + "\r\n";
        m_prefix->writeFile("drive_c/windows/Medrova.ini", ini);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QJsonObject accounts{
            {"emek", QJsonArray{QJsonObject{{"customer", "1001"}, {"name", "DEMO"}, {"password", Password}}}},
            {"meltem", QJsonArray{QJsonObject{{"customer", "2001"}, {"password", Password}}}},
            {"ypasa", QJsonArray{QJsonObject{{"customer", "3001"}, {"password", Password}}}},
            {"lokman", QJsonArray{QJsonObject{{"customer", "4001"}, {"password", Password}}}}};
        QFile file(m_dir.filePath("accounts.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(accounts).toJson());
        file.close();
        m_sim = std::make_unique<WholesalerSimulator>(QStringList{"--accounts", file.fileName()});
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->startError()));
    }

    void init()
    {
        QVERIFY(m_sim->reset());
        m_prefix = std::make_unique<TestPrefix>();
        writeServers(m_sim->hostSetting());
        removeTargetFiles();
    }
    void cleanup()
    {
        removeTargetFiles();
        m_prefix.reset();
    }

    // Each wholesaler, start to end: its dialog, the panel with its text and
    // the busy cursor, "İptal" ready, the bar following the bytes; then the
    // panel gone, the cursor back, nothing to say, the invoices listed under
    // its code, and its file kept or deleted.
    void eachWholesaler_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Dilek") << 6 << "Dilek Ecza Deposu Bağlantısı Yapılıyor!" << "dilek.xml" << false;
        QTest::newRow("Emek") << 7 << "Emek Ecza Deposu Bağlantısı Yapılıyor!" << "emek.xml" << false;
        QTest::newRow("Yusufpaşa") << 13 << "Yusuf Paşa Bağlantısı Yapılıyor!" << "ypasa.xml" << true;
        QTest::newRow("Meltem") << 14 << "Meltem Ecza Deposu Bağlantısı Yapılıyor!" << "meltem.xml" << false;
        QTest::newRow("Lokman") << 15 << "Lokman Bağlantısı Yapılıyor!" << "lokman.xml" << true;
    }
    void eachWholesaler()
    {
        QFETCH(int, code);
        QFETCH(QString, statusText);
        QFETCH(QString, file);
        QFETCH(bool, kept);
        WatchedWindow s;
        QVERIFY(s.started);
        s.startImport(code);
        QVERIFY(s.panel.waitFor(s.window, 1));
        QCOMPARE(s.seam.pendingWindows(), 0);
        QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
        QCOMPARE(s.panel.events, (QStringList{"shown:" + statusText, "finished"}));
        QVERIFY(s.panel.busyCursorWhileShown);
        QVERIFY(s.panel.cancelEnabledWhileShown);
        QVERIFY(s.panel.progressRange);
        QVERIFY(!s.window.displayPanel()->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!s.window.cancelButton()->isEnabled());
        const QStringList stored = storedCodes();
        QCOMPARE(stored.size(), 1);
        QVERIFY2(stored.first().startsWith(QString::number(code) + ":"), qPrintable(stored.join(',')));
        QCOMPARE(s.panel.last.storedInvoices, stored.first().section(':', 1).toInt());
        QVERIFY(s.window.listModel().rowCount() > 0);
        QCOMPARE(QFile::exists(programFolder() + file), kept);
        // The request carried what was typed, the password as the server keeps it.
        if (code == 13 || code == 15) {
            const QJsonArray query = m_sim->lastRequestDecoded().value("query").toArray();
            QCOMPARE(query.size(), 4);
            QCOMPARE(query[1].toArray()[1].toString(), Password);
        }
    }

    // Lokman's 301: during RedirectTimer's wait the panel is hidden and the
    // cursor left as it is; then the panel is back with its own text.
    void lokmanRedirectPanel()
    {
        QVERIFY(m_sim->setMode("lokman", "301"));
        WatchedWindow s;
        QVERIFY(s.started);
        s.startImport(15);
        QVERIFY(s.panel.waitFor(s.window, 1));
        QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
        QCOMPARE(s.panel.events, (QStringList{"shown:Lokman Bağlantısı Yapılıyor!", "hidden",
                                            "shown:Yeni Adrese Bağlanılıyor!", "finished"}));
        QVERIFY(s.panel.busyCursorWhileHidden);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(storedCodes(), QStringList{"15:3"});
    }

    // The selector changes while the answer is on its way: the invoices
    // still belong to the wholesaler whose channel fetched them.
    void selectorChangedDuringDownload()
    {
        WatchedWindow s;
        QVERIFY(s.started);
        selectWholesaler(s.window, 14);
        answerDialogs(s.seam, 14);
        // The request is on its way when the job has started.
        bool changed = false;
        connect(&s.window.importDispatcher(), &ImportDispatcher::jobStarted, &s.window, [&] {
            changed = true;
            selectWholesaler(s.window, 4);
        });
        trigger(s.window, "miImportInvoices");
        QVERIFY(s.panel.waitFor(s.window, 1));
        QVERIFY(changed);
        QCOMPARE(int(s.window.state().WholesalerCode), 4);
        QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
        QCOMPARE(storedCodes(), QStringList{"14:3"});
    }

    // "İptal" on the panel stops the download: nothing said, no half file,
    // nothing stored. A second press meanwhile is refused in words.
    void secondPressAndCancel()
    {
        QVERIFY(m_sim->setMode("dilek", "drip", "interval=50"));
        WatchedWindow s;
        QVERIFY(s.started);
        s.startImport(6);
        QSignalSpy data(s.window.importDispatcher().downloadChannel(6), &InvoiceDownloadChannel::progress);
        QVERIFY(data.wait(kWaitMs));
        QVERIFY(QFile::exists(programFolder() + "dilek.xml"));

        s.seam.addNextAnswer(DialogAnswer::Ok);
        trigger(s.window, "miImportInvoices");
        QCOMPARE(s.panel.outcomes, 1);
        QCOMPARE(s.seam.shownTexts(), QStringList{"Bu bağlantı hâlâ sürüyor; lütfen bitmesini bekleyiniz."});
        QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
        QCOMPARE(s.seam.pendingWindows(), 0); // no second prompt was shown

        QVERIFY(s.window.cancelButton()->isEnabled());
        s.seam.clear();
        QTest::mouseClick(s.window.cancelButton(), Qt::LeftButton);
        QVERIFY(s.panel.waitFor(s.window, 2));
        QVERIFY(s.panel.last.cancelled);
        QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
        QVERIFY(!s.window.displayPanel()->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!s.window.cancelButton()->isEnabled());
        QVERIFY(!QFile::exists(programFolder() + "dilek.xml"));
        QVERIFY(storedCodes().isEmpty());
        QCOMPARE(m_sim->requestCount(), 1);
    }

    // Emek's central server cannot be reached: its message after the panel
    // has gone, and the list as it was. Without a server: the setting named.
    void unreachableAndMissingServer()
    {
        WatchedWindow s;
        QVERIFY(s.started);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        writeServers("127.0.0.1:" + QString::number(closed.serverPort()));
        closed.close();
        s.seam.addNextAnswer(DialogAnswer::Ok);
        s.startImport(7, true);
        QVERIFY(s.panel.waitFor(s.window, 1));
        QCOMPARE(s.seam.shownTexts(), QStringList{"Fatura Dosyası Emek Ecza Deposundan Alınamadı!"});
        QCOMPARE(s.seam.shown().first().kind, DialogKind::Information);
        QVERIFY(storedCodes().isEmpty());

        s.seam.clear();
        m_prefix->writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\n");
        answerDialogs(s.seam, 7);
        s.seam.addNextAnswer(DialogAnswer::Ok);
        trigger(s.window, "miImportInvoices");
        QCOMPARE(s.panel.outcomes, 2);
        QCOMPARE(s.panel.events.count("shown:Emek Ecza Deposu Bağlantısı Yapılıyor!"), 1); // no panel the second time
        QCOMPARE(s.seam.shown().size(), 1);
        QVERIFY2(s.seam.shownTexts().first().contains("[Sunucular]")
                     && s.seam.shownTexts().first().contains("\"EmekAnadolu\""),
                 qPrintable(s.seam.shownTexts().first()));
        QCOMPARE(m_sim->requestCount(), 0);
    }

    // After every credential dialog has been used, the password is in no
    // file of the prefix and in no file the downloads left.
    void passwordInNoFile()
    {
        {
            WatchedWindow s;
            QVERIFY(s.started);
            int expected = 0;
            for (int code : {7, 13, 14, 15}) {
                s.startImport(code);
                QVERIFY(s.panel.waitFor(s.window, ++expected));
            }
            QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
            QCOMPARE(storedCodes().size(), 4);
        }
        const QList<QByteArray> forms = {Password.toUtf8(), platform::encode1254(Password),
                                         net::percentEncode1254(Password).toLatin1(), Password.toUtf8().toPercentEncoding()};
        QStringList files;
        QDirIterator all(m_prefix->root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (all.hasNext())
            files << all.next();
        for (const char *name : {"ypasa.xml", "lokman.xml"})
            files << programFolder() + name;
        QVERIFY(files.contains(platform::hostPath("c:\\windows\\Medrova.ini")));
        for (const QString &path : files) {
            const QByteArray content = readFileBytes(path);
            for (const QByteArray &form : forms)
                QVERIFY2(!content.contains(form), qPrintable(path));
        }
        // The codes typed are remembered in the file, the passwords are not.
        const QByteArray ini = readFileBytes(platform::hostPath("c:\\windows\\Medrova.ini"));
        QVERIFY(ini.contains("EczKod=4001"));
        QVERIFY(!ini.contains("Sifre"));
    }
};

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
