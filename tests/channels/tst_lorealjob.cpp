// The Loreal branch as a job of the dispatcher, against the simulator
// playing the data-warehouse service, with a real table and settings file.
#include "TestPrefix.h"
#include "WholesalerSimulator.h"

#include "channels/ImportDispatcher.h"
#include "channels/LorealJob.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

using namespace medrova;
using namespace medrova::channels;
using namespace medrova::store;

namespace {

// The Windows-form data folder in which init creates the invoice table.
const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");

// The query of a logged request as key -> value.
QMap<QString, QString> queryOf(const QJsonObject &request)
{
    QMap<QString, QString> values;
    for (const QJsonValue &pair : request.value("query").toArray())
        values.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    return values;
}

struct Run
{
    // Tests compare the whole list, which fixes the order of dialogs and status changes.
    QStringList events; // "started:<text>", "status:<text>", "dates", "ask:<title>"
    JobOutcome outcome;
    // True only when exactly one jobFinished arrived.
    bool finished = false;
    QStringList informations() const
    {
        QStringList texts;
        for (const JobMessage &message : outcome.messages)
            if (message.kind == JobMessage::Kind::Information)
                texts << message.text;
        return texts;
    }
};

} // namespace

// init rebuilds the prefix, simulator, table and ini for every test, and resets the dialog answers
// below. Each test changes only what it needs before runLoreal().
class TestLorealJob : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestPrefix> prefix;
    std::unique_ptr<WholesalerSimulator> sim;
    std::unique_ptr<InvoiceTable> table;
    // The keyring is shared with other tests, so init rewrites the Loreal password setting each
    // time.
    platform::SecretStore secrets;
    // What the dialogs answer.
    std::optional<std::pair<QDate, QDate>> dates;
    // Answer of the pharmacy-number prompt; nullopt acts as cancel.
    std::optional<QString> pharmacyEntered;
    // When set, the date dialog destroys the simulator, so the invoice request that follows finds
    // no server.
    bool stopServerAtDates = false;
    // "İptal" as soon as the invoices begin to come.
    bool cancelOnProgress = false;

    // Points the Loreal server setting at the simulator and stores the pharmacy number. An empty
    // number makes the job ask for one.
    void writeIni(const QString &pharmacyId)
    {
        prefix->writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nLoreal=" + sim->hostSetting().toUtf8()
                                                             + "\r\n[Loreal]\r\nEczaneNo=" + pharmacyId.toUtf8()
                                                             + "\r\n");
    }
    QString programFolder() const { return prefix->onDriveC("medrova/"); }

    // Builds the context with recording dialogs, starts code 11, and waits for a single finish of
    // up to 20 s.
    Run runLoreal()
    {
        ImportContext c;
        c.programFolder = programFolder();
        c.dataFolder = DataFolder;
        c.table = table.get();
        c.regional = platform::RegionalSettings::turkish();
        c.secrets = &secrets;
        Run run;
        // Records each prompt's title and returns the preset answer.
        c.askText = [&](const QString &title, const QString &, const QString &) {
            run.events << "ask:" + title;
            return pharmacyEntered;
        };
        // Gets the day the job considers today. Any day other than the current date adds an event,
        // so tests comparing events would fail.
        c.askLorealDates = [&](const QDate &today) {
            run.events << "dates";
            if (stopServerAtDates)
                sim.reset();
            if (today != QDate::currentDate())
                run.events << "dates not today";
            return dates;
        };
        ImportDispatcher dispatcher(c);
        QObject::connect(&dispatcher, &ImportDispatcher::jobStarted,
                         [&](ImportJob *, const QString &text) { run.events << "started:" + text; });
        QObject::connect(&dispatcher, &ImportDispatcher::jobStatusChanged,
                         [&](ImportJob *, const QString &text) { run.events << "status:" + text; });
        // Cancels at the first progress signal while a job can still be cancelled, so the cancel
        // lands while the invoices are arriving.
        QObject::connect(&dispatcher, &ImportDispatcher::jobProgress, [&] {
            if (cancelOnProgress && dispatcher.canCancel())
                dispatcher.cancelAll();
        });
        QSignalSpy finished(&dispatcher, &ImportDispatcher::jobFinished);
        dispatcher.start(11);
        // Waits only if the job did not finish inside start(). A spy that already holds the signal
        // would otherwise sit out the whole timeout.
        if (finished.isEmpty())
            finished.wait(20000);
        run.finished = finished.size() == 1;
        if (run.finished)
            run.outcome = finished.first().first().value<JobOutcome>();
        return run;
    }

    QStringList storedInvoices()
    {
        QStringList result;
        QSqlQuery query(table->database());
        query.exec("SELECT InvoiceNo, VornType FROM Fatura ORDER BY ID");
        while (query.next())
            result << query.value(0).toString() + "/" + query.value(1).toString();
        return result;
    }

    // Sets what the simulator answers to logins. Percent-encoding keeps "&", blanks and line
    // breaks intact; the result is true when the control request returns 200.
    bool setLoginAnswer(const QByteArray &answer)
    {
        return sim->get("/__sim/loreal?login=" + QUrl::toPercentEncoding(QString::fromUtf8(answer))).status == 200;
    }

private slots:
    void init()
    {
        prefix = std::make_unique<TestPrefix>();
        sim = std::make_unique<WholesalerSimulator>();
        QVERIFY2(sim->isRunning(), qPrintable(sim->startError()));
        QVERIFY(QDir().mkpath(programFolder()));
        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        table = std::make_unique<InvoiceTable>();
        table->setFolder(DataFolder);
        table->open();
        writeIni("34001");
        // The login's password is the setting's default: nothing of another
        // test's in the shared keyring.
        QVERIFY(platform::Settings(secrets).writeSecret(platform::SettingId::LorealSifre, QString()).usable());
        // Default range 1–5 March 2024, on whose odd days the simulator has invoices.
        dates = std::pair{QDate(2024, 3, 1), QDate(2024, 3, 5)};
        pharmacyEntered.reset();
        stopServerAtDates = false;
        cancelOnProgress = false;
    }
    void cleanup()
    {
        table.reset();
        sim.reset();
        prefix.reset();
    }

    void aRealDocumentIsStoredUnderLoreal()
    {
        const Run run = runLoreal();
        QVERIFY(run.finished);
        // The status text appears only after the dates are chosen, just before the invoice
        // request.
        QCOMPARE(run.events, QStringList({"started:", "dates", "status:Loreal Bağlantısı Yapılıyor!"}));
        QVERIFY2(run.outcome.messages.isEmpty(), qPrintable(run.outcome.messages.value(0).text));
        QCOMPARE(run.outcome.wholesalerCode, 11);
        // The odd days of the range: 1, 3 and 5 March.
        QCOMPARE(storedInvoices(), QStringList({"LR240301-34001/11", "LR240303-34001/11", "LR240305-34001/11"}));
        QCOMPARE(run.outcome.storedInvoices, 3);
        // The document stays until the next request replaces it.
        QVERIFY(QFile::exists(programFolder() + "loreal.xml"));

        // One login and one invoice request. n=-2 fetches the next-to-last logged request, which
        // is the login, carrying the ini's pharmacy number as V.
        QCOMPARE(sim->requestCount(), 2);
        const QMap<QString, QString> login = queryOf(QJsonDocument::fromJson(sim->get("/__sim/request?n=-2&decoded=1").body).object());
        QCOMPARE(login.value("CMD"), "in");
        QCOMPARE(login.value("V"), "34001");
        QCOMPARE(login.value("USER"), "Rk8wQz3NmV5dXa1G");
        QCOMPARE(login.value("PWD"), "Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V");
        const QMap<QString, QString> invoices = queryOf(sim->lastRequestDecoded());
        QCOMPARE(invoices.value("CMD"), "getinvoice");
        // Dates are sent as dd.MM.yyyy.
        QCOMPARE(invoices.value("BeginDate"), "01.03.2024");
        QCOMPARE(invoices.value("EndDate"), "05.03.2024");
        QCOMPARE(invoices.value("isTest"), "1");
        // The invoice request's RETID is the session value taken from the login answer.
        QVERIFY(invoices.value("RETID").startsWith('S'));

        // Every press logs in again.
        const Run again = runLoreal();
        QVERIFY(again.finished);
        QCOMPARE(sim->requestCount(), 4);
    }

    void refusingAnswersEndTheProgram_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // Each of these RETID codes in the login answer maps to its message and sets closeProgram.
        // Neither the date dialog nor a second request follows.
        QTest::newRow("100") << QByteArray("RETID=100") << "Hatalı şifre";
        QTest::newRow("101") << QByteArray("RETID=101") << "Hatalı kullanıcı adı";
        QTest::newRow("102") << QByteArray("RETID=102") << "Giriş işlemi yapılamadı";
        QTest::newRow("103") << QByteArray("RETID=103") << "Oturum süresi doldu veya giriş yapılmadı";
        QTest::newRow("200") << QByteArray("RETID=200") << "Gönderilen veri kaydedildi";
        QTest::newRow("201") << QByteArray("RETID=201") << "Gönderilen veri kaydedilemedi";
    }
    void refusingAnswersEndTheProgram()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QVERIFY(setLoginAnswer(answer));
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QCOMPARE(run.informations(), QStringList{message});
        QVERIFY(run.outcome.closeProgram);
        QCOMPARE(run.events, QStringList{"started:"});
        QCOMPARE(sim->requestCount(), 1);
    }

    void loginAnswersThatAreSessions_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("session");
        // Anything other than the listed codes is used verbatim as the session: empty, with a
        // trailing CRLF, or holding a blank and "&".
        QTest::newRow("nothing after RETID=") << QByteArray("RETID=") << "";
        QTest::newRow("a code and a line break") << QByteArray("RETID=100\r\n") << "100\r\n";
        QTest::newRow("blanks and ampersand") << QByteArray("RETID=a b&V=9") << "a b&V=9";
    }
    void loginAnswersThatAreSessions()
    {
        // Not a code: the value is the session, and it reaches the service
        // as it is, whatever it holds.
        QFETCH(QByteArray, answer);
        QFETCH(QString, session);
        QVERIFY(setLoginAnswer(answer));
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QVERIFY(!run.outcome.closeProgram);
        QCOMPARE(run.events, QStringList({"started:", "dates", "status:Loreal Bağlantısı Yapılıyor!"}));
        QCOMPARE(sim->requestCount(), 2);
        const QMap<QString, QString> invoices = queryOf(sim->lastRequestDecoded());
        QCOMPARE(invoices.value("RETID"), session);
        QCOMPARE(invoices.value("V"), "34001");
        // The service knows no such session: its answer is no document.
        QVERIFY(!run.outcome.messages.isEmpty());
        QVERIFY(storedInvoices().isEmpty());
    }

    void anAnswerWithoutRetidEndsSilently()
    {
        // A login answer with no "RETID=" ends the job with no message and without closing the
        // program.
        QVERIFY(setLoginAnswer("<html>Bakımda</html>"));
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QVERIFY(run.outcome.isNothing());
        QVERIFY(!run.outcome.closeProgram);
        QCOMPARE(run.events, QStringList{"started:"});
    }

    void cancellingTheDatesSendsNothing()
    {
        // Cancelling the dates leaves the login as the only request sent.
        dates.reset();
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QVERIFY(run.outcome.isNothing());
        QCOMPARE(run.events, QStringList({"started:", "dates"}));
        QCOMPARE(sim->requestCount(), 1);
    }

    void noInvoiceInTheRange()
    {
        // Only even days: the service answers "RETID=302"; the first date
        // after the last is sent as it is.
        dates = std::pair{QDate(2024, 3, 4), QDate(2024, 3, 2)};
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QCOMPARE(run.informations(), QStringList{"Fatura Bulunamadı!"});
        QVERIFY(storedInvoices().isEmpty());
        QVERIFY(QFile::exists(programFolder() + "loreal.xml"));
        const QMap<QString, QString> invoices = queryOf(sim->lastRequestDecoded());
        QCOMPARE(invoices.value("BeginDate"), "04.03.2024");
        QCOMPARE(invoices.value("EndDate"), "02.03.2024");
    }

    void theInvoiceRequestFails()
    {
        // The service goes away while the dates are asked.
        stopServerAtDates = true;
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QCOMPARE(run.events, QStringList({"started:", "dates", "status:Loreal Bağlantısı Yapılıyor!"}));
        QCOMPARE(run.informations(), QStringList{"Fatura Dosyası Lorealden Alınamadı!"});
        QVERIFY(storedInvoices().isEmpty());
    }

    // "İptal" while the invoices come: nothing stored, said or left behind.
    void cancelWhileTheInvoicesCome()
    {
        // Drip mode sends the answer slowly, every 5 units, so progress signals come before it
        // completes.
        QVERIFY(sim->setMode("loreal", "drip", "interval=5"));
        cancelOnProgress = true;
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QVERIFY(run.outcome.cancelled);
        QVERIFY(run.outcome.messages.isEmpty());
        QCOMPARE(run.events, QStringList({"started:", "dates", "status:Loreal Bağlantısı Yapılıyor!"}));
        QVERIFY(storedInvoices().isEmpty());
        // Cancelling removes the partly received document as well as storing nothing.
        QVERIFY(!QFile::exists(programFolder() + "loreal.xml"));
        QCOMPARE(sim->requestCount(), 2);
    }

    void noServerIsSaidAtOnce()
    {
        // An ini with no [Sunucular] section: the job stops with a standard error before any
        // request.
        prefix->writeFile("drive_c/windows/Medrova.ini", "[Loreal]\r\nEczaneNo=34001\r\n");
        const Run run = runLoreal();
        QVERIFY(run.finished);
        QCOMPARE(run.outcome.messages.size(), 1);
        QCOMPARE(run.outcome.messages.first().kind, JobMessage::Kind::StandardError);
        // The message names the setting to fill in.
        QVERIFY2(run.outcome.messages.first().text.contains("[Sunucular] bölümündeki \"Loreal\" ayarı"),
                 qPrintable(run.outcome.messages.first().text));
        QCOMPARE(sim->requestCount(), 0);
    }

    void thePharmacyNumberIsAskedOnceAndKept()
    {
        // Empty number in the ini: the prompt is answered once, and the value is saved to the
        // LorealEczaneNo setting.
        writeIni(QString());
        pharmacyEntered = QStringLiteral("55501");
        Run run = runLoreal();
        QVERIFY(run.finished);
        QCOMPARE(run.events.value(0), "ask:Eczane Numarası");
        QCOMPARE(platform::Settings(secrets).read(platform::SettingId::LorealEczaneNo), "55501");
        QCOMPARE(storedInvoices().size(), 3);

        // The saved number is used, so the next run does not ask again.
        run = runLoreal();
        QVERIFY(!run.events.contains("ask:Eczane Numarası"));

        // Cancel, or OK with no number: nothing is sent.
        const int before = sim->requestCount();
        // Cancel (nullopt) and a blank " " are treated alike: only the prompt occurs and no
        // request reaches the simulator.
        for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(" ")}) {
            writeIni(QString());
            pharmacyEntered = answer;
            run = runLoreal();
            QVERIFY(run.finished);
            QCOMPARE(run.events, QStringList{"ask:Eczane Numarası"});
            QVERIFY(run.outcome.isNothing());
        }
        QCOMPARE(sim->requestCount(), before);
    }
};

QTEST_GUILESS_MAIN(TestLorealJob)
#include "tst_lorealjob.moc"
