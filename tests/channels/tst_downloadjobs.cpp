// The five web branches as jobs of the dispatcher, against the wholesaler
// simulator (a real process on a loopback port), a real table and the real
// settings file; the dialogs are answered by the test.
#include "TestPrefix.h"
#include "WholesalerSimulator.h"

#include "channels/ImportDispatcher.h"
#include "channels/RequestTexts.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::store;
using namespace medrova::channels;

namespace {

// Bounds each single wait for a jobFinished signal in waitForOutcomes and for the first progress
// signal. A job that exceeds it fails its test instead of hanging it.
constexpr int kWaitMs = 120000; // generous: the CI machine is shared
// Given in Windows form; ensureFolder, CreateInvoiceTable and the table all take it that way.
const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");
// A range with invoices on the 1st, 3rd and 5th.
const QDate First(2024, 3, 1);
// First and Last bound the range that the customer date-range dialog answers. Last is also the
// date in the Emek connection answer.
const QDate Last(2024, 3, 5);

// Hashes the Latin-1 bytes with MD5 and returns 32 uppercase hex digits. It builds the Emek hash
// and the approval code that the customer dialog returns.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

// "VornType:count" per code, and the invoice numbers.
QStringList storedCodes(const InvoiceTable &table)
{
    // Grouping by VornType gives one "code:count" entry per wholesaler code, for example {"15:3"}
    // for three Lokman rows. An empty table gives an empty list, which the failure tests check.
    QStringList result;
    QSqlQuery query(table.database());
    query.exec(QStringLiteral("SELECT VornType, COUNT(*) FROM Fatura GROUP BY VornType ORDER BY VornType"));
    while (query.next())
        result << query.value(0).toString() + ":" + query.value(1).toString();
    return result;
}

QStringList invoiceNumbers(const InvoiceTable &table)
{
    QStringList result;
    QSqlQuery query(table.database());
    // Ordering by ID lists the numbers in insertion order. eachWholesaler only checks the prefix
    // of every number.
    query.exec(QStringLiteral("SELECT InvoiceNo FROM Fatura ORDER BY ID"));
    while (query.next())
        result << query.value(0).toString();
    return result;
}

// Keeps the messages of one kind in their original order. Tests compare whole lists, so an extra
// message of that kind fails the comparison.
QStringList textsOf(const JobOutcome &outcome, JobMessage::Kind kind)
{
    QStringList texts;
    for (const JobMessage &message : outcome.messages)
        if (message.kind == kind)
            texts << message.text;
    return texts;
}

// What the jobs of one dispatcher reported, in order.
struct Reports
{
    // The lambdas append in signal order, so comparing this list checks both which signals came
    // and their sequence. Progress emissions are only counted.
    QStringList events; // "started:<text>", "status:<text>", "finished:<code>"
    QList<JobOutcome> outcomes;
    int progress = 0;

    // The lambdas capture this, so every connection writes into this Reports object for as long as
    // the dispatcher emits.
    void watch(ImportDispatcher &dispatcher)
    {
        QObject::connect(&dispatcher, &ImportDispatcher::jobStarted,
                         [this](ImportJob *, const QString &text) { events << "started:" + text; });
        QObject::connect(&dispatcher, &ImportDispatcher::jobStatusChanged,
                         [this](ImportJob *, const QString &text) { events << "status:" + text; });
        QObject::connect(&dispatcher, &ImportDispatcher::jobProgress, [this] { ++progress; });
        QObject::connect(&dispatcher, &ImportDispatcher::jobFinished, [this](const JobOutcome &outcome) {
            events << "finished:" + QString::number(outcome.wholesalerCode);
            outcomes << outcome;
        });
    }
    // Needs at least one recorded outcome.
    const JobOutcome &last() const { return outcomes.last(); }
};

// The spy only sees signals emitted after it is made, so the loop tests reports.outcomes, which
// watch fills, and waits only while the count is short. A job that finished inside start()
// therefore returns at once. Each wait has its own kWaitMs limit. The result is false on a
// timeout, and also when more outcomes than expected have arrived.
bool waitForOutcomes(ImportDispatcher &dispatcher, const Reports &reports, int count)
{
    QSignalSpy finished(&dispatcher, &ImportDispatcher::jobFinished);
    while (reports.outcomes.size() < count) {
        if (!finished.wait(kWaitMs))
            return false;
    }
    // Gives pending events one pass, so an extra finished signal delivered just afterwards also
    // shows up in the count.
    QCoreApplication::processEvents();
    return reports.outcomes.size() == count;
}

} // namespace

// The simulator lives for the whole test case, while the prefix and table are rebuilt for each
// test. The dialog fields are read by context()'s lambdas at call time, so a test can change them
// after a dispatcher has been built. emekServerFollowsTheBranch relies on this when it flips
// avrupa between two starts.
class TestDownloadJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<WholesalerSimulator> sim;
    // Recreated in init and reset in cleanup after the table.
    std::unique_ptr<TestPrefix> prefix;
    std::unique_ptr<InvoiceTable> table;
    // What the dialogs were asked and answer.
    int dialogsAsked = 0;
    QString taxNumber = "1234567890";
    // When true, every dialog lambda counts the call and then returns nullopt.
    bool cancelDialogs = false;
    // The first EmekConnection field. Set to true, it sends Emek to the EmekAvrupa server entry,
    // as emekServerFollowsTheBranch checks.
    bool avrupa = false;
    // Returned as the password, with its MD5 as the approval code. errorPageGoesToTheReader sets a
    // wrong one to get a 403 page.
    QString password = "demo";
    // Every setup that the date-range dialog was given, so tests can check its caption and
    // approvalCodeVisible.
    QList<CustomerDateRangeSetup> setups;

    // The host path under the prefix's drive C, where each channel keeps its downloaded file.
    QString programFolder() const { return prefix->onDriveC("medrova/"); }

    // Writes one [Sunucular] section with CRLF lines and gives the five keys the same server.
    // EmekAvrupa gets avrupaServer unless that is null, so writeServers("h", "x") yields Dilek=h
    // up to Lokman=h, then EmekAvrupa=x.
    void writeServers(const QString &server, const QString &avrupaServer = {})
    {
        QByteArray ini = "[Sunucular]\r\n";
        for (const char *key : {"Dilek", "EmekAnadolu", "Meltem", "Yusufpasa", "Lokman"})
            ini += QByteArray(key) + "=" + server.toLatin1() + "\r\n";
        ini += "EmekAvrupa=" + (avrupaServer.isNull() ? server : avrupaServer).toLatin1() + "\r\n";
        prefix->writeFile("drive_c/windows/Medrova.ini", ini);
    }

    // Each dialog lambda increments dialogsAsked, so a test can assert exactly one dialog per
    // start.
    ImportContext context()
    {
        ImportContext c;
        c.programFolder = programFolder();
        c.dataFolder = DataFolder;
        c.table = table.get();
        c.regional = RegionalSettings::turkish();
        c.dialogs.askTaxNumber = [this]() -> std::optional<QString> {
            ++dialogsAsked;
            return cancelDialogs ? std::nullopt : std::optional<QString>(taxNumber);
        };
        c.dialogs.askEmekConnection = [this]() -> std::optional<EmekConnection> {
            ++dialogsAsked;
            if (cancelDialogs)
                return std::nullopt;
            // Fields in order: the branch flag, customer "1001", the MD5 of "DEMOdemo", and Last.
            return EmekConnection{avrupa, "1001", md5("DEMOdemo"), Last};
        };
        c.dialogs.askCustomerDateRange = [this](const CustomerDateRangeSetup &setup) -> std::optional<CustomerDateRange> {
            ++dialogsAsked;
            setups << setup;
            if (cancelDialogs)
                return std::nullopt;
            // The customer number follows the settings section: Meltem 2001, Yusufpasa 3001, and
            // any other section (Lokman here) 4001.
            const QString customer = setup.settingsSection == "Meltem" ? "2001"
                : setup.settingsSection == "Yusufpasa"                 ? "3001"
                                                                       : "4001";
            // The approval code is what Meltem checks; the others the password.
            return CustomerDateRange{customer, password, md5(password), First, Last};
        };
        return c;
    }

private slots:
    // A single simulator process serves every test; startError explains a failed start.
    void initTestCase()
    {
        sim = std::make_unique<WholesalerSimulator>();
        QVERIFY2(sim->isRunning(), qPrintable(sim->startError()));
    }

    // Each test starts from a reset simulator, a fresh prefix holding an empty invoice table in
    // DataFolder, every server pointed at the simulator, and the default dialog answers.
    void init()
    {
        QVERIFY(sim->reset());
        prefix = std::make_unique<TestPrefix>();
        QVERIFY(QDir().mkpath(programFolder()));
        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        table = std::make_unique<InvoiceTable>();
        table->setFolder(DataFolder);
        table->open();
        // Must follow the prefix creation, since it writes into the prefix.
        writeServers(sim->hostSetting());
        dialogsAsked = 0;
        taxNumber = "1234567890";
        cancelDialogs = false;
        avrupa = false;
        password = "demo";
        setups.clear();
    }
    void cleanup()
    {
        // The table goes first, so the database is closed before the prefix holding its folder is
        // removed.
        table.reset();
        prefix.reset();
    }

    // Each wholesaler's road: its dialog, its status text, the records
    // under its code with its reader's rules, and its file kept or deleted.
    void eachWholesaler_data()
    {
        // An invoices value of -1 leaves Dilek's count unfixed; only its code and the
        // storedInvoices agreement are checked. The kept column says whether the downloaded file
        // remains in the program folder.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("invoices");
        QTest::addColumn<QString>("numberPrefix");
        QTest::newRow("Dilek") << 6 << "Dilek Ecza Deposu Bağlantısı Yapılıyor!" << "dilek.xml" << false << -1 << "DL";
        QTest::newRow("Emek") << 7 << "Emek Ecza Deposu Bağlantısı Yapılıyor!" << "emek.xml" << false << 1 << "EM";
        QTest::newRow("Yusufpaşa") << 13 << "Yusuf Paşa Bağlantısı Yapılıyor!" << "ypasa.xml" << true << 3 << "YP";
        QTest::newRow("Meltem") << 14 << "Meltem Ecza Deposu Bağlantısı Yapılıyor!" << "meltem.xml" << false << 3
                                << "MT";
        QTest::newRow("Lokman") << 15 << "Lokman Bağlantısı Yapılıyor!" << "lokman.xml" << true << 3 << "LK";
    }
    void eachWholesaler()
    {
        QFETCH(int, code);
        QFETCH(QString, statusText);
        QFETCH(QString, file);
        QFETCH(bool, kept);
        QFETCH(int, invoices);
        QFETCH(QString, numberPrefix);
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        QVERIFY(dispatcher.start(code));
        // Right after start() the job can still be cancelled, so the download runs on after start
        // returns.
        QVERIFY(dispatcher.canCancel());
        QVERIFY(waitForOutcomes(dispatcher, reports, 1));
        // Exactly a start and a finish: no status change happens on the normal road.
        QCOMPARE(reports.events, (QStringList{"started:" + statusText, "finished:" + QString::number(code)}));
        QVERIFY(reports.progress > 0);
        QCOMPARE(dialogsAsked, 1);
        QVERIFY2(reports.last().messages.isEmpty(), qPrintable(textsOf(reports.last(), JobMessage::Kind::Error).join('|')));
        const QStringList stored = storedCodes(*table);
        QCOMPARE(stored.size(), 1);
        // All stored rows carry this wholesaler's code, so the list has one entry.
        QVERIFY2(stored.first().startsWith(QString::number(code) + ":"), qPrintable(stored.join(',')));
        // For example, Lokman must give exactly "15:3".
        if (invoices > 0)
            QCOMPARE(stored.first(), QString::number(code) + ":" + QString::number(invoices));
        // The count after ':' must equal what the outcome reports as stored.
        QCOMPARE(reports.last().storedInvoices, stored.first().section(':', 1).toInt());
        // Emek's numbers come from faturano, by its reader rules.
        for (const QString &number : invoiceNumbers(*table))
            QVERIFY2(number.startsWith(numberPrefix), qPrintable(number));
        QCOMPARE(QFile::exists(programFolder() + file), kept);
        // Only these three go through the customer date-range dialog. Only Meltem shows the
        // approval code, and Meltem has no caption.
        if (code == 13 || code == 15 || code == 14) {
            QCOMPARE(setups.size(), 1);
            QCOMPARE(setups.first().approvalCodeVisible, code == 14);
            QCOMPARE(setups.first().caption, code == 13 ? "Yusufpaşa Ecza Deposu"
                                             : code == 15 ? "Lokman Ecza Deposu"
                                                          : QString());
        }
    }

    // Emek's branch choice picks the server: the Avrupa (central) one
    // cannot be reached here, and the table stays as it was.
    void emekServerFollowsTheBranch()
    {
        // Listening and then closing frees a loopback port, so connecting to it is refused
        // promptly instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refused = "127.0.0.1:" + QString::number(closed.serverPort());
        closed.close();
        // Only EmekAvrupa points at the refused port; the other entries still reach the simulator.
        writeServers(sim->hostSetting(), refused);
        avrupa = true;
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        dispatcher.start(7);
        QVERIFY(waitForOutcomes(dispatcher, reports, 1));
        QCOMPARE(textsOf(reports.last(), JobMessage::Kind::Information),
                 QStringList{"Fatura Dosyası Emek Ecza Deposundan Alınamadı!"});
        QVERIFY(storedCodes(*table).isEmpty());
        // No request reached the simulator, which shows that the Avrupa entry was used.
        QCOMPARE(sim->requestCount(), 0);

        // The same dispatcher is started again. The lambda reads avrupa afresh, and reports keeps
        // accumulating, hence the count of 2.
        avrupa = false;
        dispatcher.start(7);
        QVERIFY(waitForOutcomes(dispatcher, reports, 2));
        QCOMPARE(storedCodes(*table), QStringList{"7:1"});
        QCOMPARE(sim->requestCount(), 1);
    }

    // Cancel in a dialog: no request, no panel, nothing to say.
    void dialogCancelled_data()
    {
        QTest::addColumn<int>("code");
        // One row per wholesaler code, named by the code.
        for (int code : {6, 7, 13, 14, 15})
            QTest::addRow("%d", code) << code;
    }
    void dialogCancelled()
    {
        QFETCH(int, code);
        cancelDialogs = true;
        // Earlier files are written so that their survival can be checked.
        prefix->writeFile("drive_c/medrova/lokman.xml", "earlier");
        prefix->writeFile("drive_c/medrova/ypasa.xml", "earlier");
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        dispatcher.start(code);
        // No started event and no wait: the job ends inside start() once the dialog is cancelled.
        QCOMPARE(reports.events, QStringList{"finished:" + QString::number(code)});
        QVERIFY(reports.last().isNothing());
        QCOMPARE(dialogsAsked, 1);
        QCOMPARE(sim->requestCount(), 0);
        // The stale file goes only with a request.
        QVERIFY(QFile::exists(programFolder() + "lokman.xml"));
        QVERIFY(QFile::exists(programFolder() + "ypasa.xml"));
    }

    // No server set: said in words that name the setting, before any panel.
    void emptyServer()
    {
        // Only a Lokman key with an empty value.
        prefix->writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nLokman=\r\n");
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        dispatcher.start(15);
        // The job ends inside start() with no started event, so no panel was shown.
        QCOMPARE(reports.events, QStringList{"finished:15"});
        const QStringList said = textsOf(reports.last(), JobMessage::Kind::StandardError);
        QCOMPARE(said.size(), 1);
        // The text must name both the section and the quoted key.
        QVERIFY2(said.first().contains("[Sunucular]") && said.first().contains("\"Lokman\""), qPrintable(said.first()));
        QCOMPARE(sim->requestCount(), 0);
    }

    // A failed request: the wholesaler's message; Yusufpaşa and Lokman have
    // deleted their earlier file before it, the others leave theirs alone.
    void failedRequestAndStaleFiles_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staleDeleted");
        QTest::newRow("Yusufpaşa") << 13 << "ypasa.xml" << "Fatura Dosyası YusufPaşa Ecza Deposundan Alınamadı!" << true;
        QTest::newRow("Lokman") << 15 << "lokman.xml" << "Fatura Dosyası Lokman Ecza Deposundan Alınamadı!" << true;
        QTest::newRow("Meltem") << 14 << "meltem.xml" << "Fatura Dosyası Meltem Ecza Deposundan Alınamadı!" << false;
        QTest::newRow("Dilek") << 6 << "dilek.xml" << "Fatura Dosyası Dilek Ecza Deposundan Alınamadı!" << false;
    }
    void failedRequestAndStaleFiles()
    {
        QFETCH(int, code);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(bool, staleDeleted);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Every server entry points at the refused port.
        writeServers("127.0.0.1:" + QString::number(closed.serverPort()));
        closed.close();
        prefix->writeFile("drive_c/medrova/" + file, "earlier");
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        dispatcher.start(code);
        QVERIFY(waitForOutcomes(dispatcher, reports, 1));
        QCOMPARE(textsOf(reports.last(), JobMessage::Kind::Information), QStringList{message});
        // Per the data rows, only codes 13 and 15 remove their earlier file.
        QCOMPARE(QFile::exists(programFolder() + file), !staleDeleted);
        QVERIFY(storedCodes(*table).isEmpty());
    }

    // An error page is saved and handed to the reader like any answer; the
    // channel itself says nothing about it, but an error page that gave no
    // invoice is explained once the reader is done.
    void errorPageGoesToTheReader_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::newRow("Lokman, page gone") << 15 << QByteArray("404") << "demo" << "lokman.xml" << 404;
        QTest::newRow("Yusufpaşa, wrong password") << 13 << QByteArray("normal") << "yanlış" << "ypasa.xml" << 403;
    }
    void errorPageGoesToTheReader()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, mode);
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, password);
        // this-> is needed because the fetched local shadows the member.
        this->password = password;
        // Sets the simulator mode of Lokman's or Yusufpaşa's endpoint, for example "404".
        QVERIFY(sim->setMode(code == 15 ? "lokman" : "ypasa", mode));
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        dispatcher.start(code);
        QVERIFY(waitForOutcomes(dispatcher, reports, 1));
        const QStringList said = textsOf(reports.last(), JobMessage::Kind::Information);
        QCOMPARE(said.size(), 1);
        // The one information message starts with fixed text that carries the status, for example
        // "(HTTP 404)".
        QVERIFY2(said[0].startsWith("Depo sunucusu fatura yerine bir hata sayfası gönderdi (HTTP " + QString::number(status)
                                    + ")"),
                 qPrintable(said[0]));
        QVERIFY(textsOf(reports.last(), JobMessage::Kind::StandardError).isEmpty());
        QVERIFY(storedCodes(*table).isEmpty());
        // The page is kept where the channel keeps its answers.
        QVERIFY(readFileBytes(programFolder() + file).contains(QByteArray::number(status)));
    }

    // Lokman's 301: the panel goes while RedirectTimer waits, then comes
    // back with its own text.
    void lokmanMoved()
    {
        QVERIFY(sim->setMode("lokman", "301"));
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        dispatcher.start(15);
        QVERIFY(waitForOutcomes(dispatcher, reports, 1));
        // An empty status clears the panel text during the wait, and then the redirect text
        // follows.
        QCOMPARE(reports.events, (QStringList{"started:Lokman Bağlantısı Yapılıyor!", "status:",
                                              "status:Yeni Adrese Bağlanılıyor!", "finished:15"}));
        QCOMPARE(storedCodes(*table), QStringList{"15:3"});
        // Two requests: the original address and the one it moved to.
        QCOMPARE(sim->requestCount(), 2);
    }

    // A second press while the same wholesaler's download runs is refused
    // before its dialog; "İptal" then stops the first, which says nothing and
    // leaves no half file.
    void busyChannelAndCancel()
    {
        // Drip mode with interval=50 slows the answer, so the download is still running when the
        // second start arrives.
        QVERIFY(sim->setMode("dilek", "drip", "interval=50"));
        ImportDispatcher dispatcher(context());
        Reports reports;
        reports.watch(dispatcher);
        // Spies on the Dilek channel itself, so that the first progress signal proves the download
        // has begun.
        QSignalSpy progress(dispatcher.downloadChannel(6), &InvoiceDownloadChannel::progress);
        dispatcher.start(6);
        QVERIFY(progress.wait(kWaitMs));
        QVERIFY(QFile::exists(programFolder() + "dilek.xml"));

        // The refusal comes inside start() as a second outcome, before any dialog, so dialogsAsked
        // stays at 1.
        dispatcher.start(6);
        QCOMPARE(reports.outcomes.size(), 1);
        QCOMPARE(textsOf(reports.last(), JobMessage::Kind::StandardError),
                 QStringList{"Bu bağlantı hâlâ sürüyor; lütfen bitmesini bekleyiniz."});
        QCOMPARE(dialogsAsked, 1);
        QVERIFY(dispatcher.canCancel());

        dispatcher.cancelAll();
        QVERIFY(waitForOutcomes(dispatcher, reports, 2));
        QVERIFY(reports.last().cancelled);
        QVERIFY(reports.last().messages.isEmpty());
        QVERIFY(!dispatcher.canCancel());
        QVERIFY(!QFile::exists(programFolder() + "dilek.xml"));
        QVERIFY(storedCodes(*table).isEmpty());
        QCOMPARE(sim->requestCount(), 1);
    }
};

// No widgets are needed, because the lambdas answer every dialog.
QTEST_GUILESS_MAIN(TestDownloadJobs)
#include "tst_downloadjobs.moc"
