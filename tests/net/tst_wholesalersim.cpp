// The wholesaler simulator itself, where a fault would mislead the channel
// tests and the demo: its documents must be what the program's readers
// take, its checks must tell right credentials from wrong ones, and it must
// not outlive the test that started it.
#include "RecordingMessages.h"
#include "TestPrefix.h"
#include "WholesalerSimulator.h"
#include "channels/WholesalerTable.h"
#include "documents/InvoiceReaders.h"
#include "net/HttpText.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace medrova::platform;
using namespace medrova::net;
using namespace medrova::documents;
using namespace medrova::store;

// The Status enum must be registered as a metatype before it can serve as a QTest column type and
// be read back with QFETCH.
Q_DECLARE_METATYPE(medrova::documents::ImportOutcome::Status)

namespace {

// Hashes the Latin-1 bytes and returns the hex in upper case; the credential tests show that a
// lower-case code is refused.
QByteArray md5(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex().toUpper();
}

// Joins the values verbatim, without any percent-encoding. For example, meltem("x", "01.03.2024",
// "10.03.2024") gives the path followed by "?ck=2001&pw=x&t1=01.03.2024&t2=10.03.2024".
QByteArray rangeQuery(const QByteArray &path, const char *customerKey, const QByteArray &customer,
                      const char *passwordKey, const QByteArray &password, const char *firstKey,
                      const char *lastKey, const QByteArray &first, const QByteArray &last)
{
    return path + '?' + customerKey + '=' + customer + '&' + passwordKey + '=' + password + '&' + firstKey + '='
        + first + '&' + lastKey + '=' + last;
}

// The password slot takes the MD5 code; sending the plain password gives 403.
QByteArray meltem(const QByteArray &password, const QByteArray &first, const QByteArray &last)
{
    return rangeQuery("/e-ticaret/efatura/EfaturaAuto.aspx", "ck", "2001", "pw", password, "t1", "t2", first, last);
}

// Takes the password in plain text, unlike meltem().
QByteArray ypasa(const QByteArray &password, const QByteArray &first, const QByteArray &last)
{
    return rangeQuery("/Servis/fatura/Default.aspx", "CustomerUserName", "3001", "CustomerPassword", password,
                      "FirstDate", "LastDate", first, last);
}

// Customer and password are fixed, so only the range varies.
QByteArray lokman(const QByteArray &first, const QByteArray &last)
{
    return rangeQuery("/Default.aspx", "CustomerUserName", "4001", "CustomerPassword", "demo", "FirstDate",
                      "LastDate", first, last);
}

// The approval is md5 of a text, and the date is written as yyyyMMdd.
QByteArray emek(const QByteArray &approval, const QByteArray &date)
{
    return "/boyut.eft?eczanekodu=1001&onay=" + approval + "&tarih=" + date;
}

// Odd days of the month carry an invoice, as the simulator promises.
int oddDays(QDate first, QDate last)
{
    // Each odd day adds 1 through day() % 2. From 1 to 10 March that gives 5 (days 1, 3, 5, 7, 9),
    // and for the 29 days of February 2024 it gives 15.
    int count = 0;
    for (QDate day = first; day <= last; day = day.addDays(1))
        count += day.day() % 2;
    return count;
}

// The credential rows change one field of this request with replace() to provoke each refusal
// code.
const QByteArray kLorealLogin = "/triodatawarehouse/senddata.aspx?T=GET&CMD=in&V=1001&USER=Rk8wQz3NmV5dXa1G"
                                "&PWD=Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V";

// session must be the value returned by a login, and each one serves a single request.
QByteArray lorealInvoices(const QByteArray &session, const QByteArray &first, const QByteArray &last)
{
    return "/triodatawarehouse/senddata.aspx?T=GET&CMD=getinvoice&RETID=" + session + "&V=1001&BeginDate=" + first
        + "&EndDate=" + last + "&isTest=1";
}

} // namespace

// One simulator process is shared by all cases. It is started once and reset before each case.
class TestWholesalerSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<WholesalerSimulator> m_sim;

private slots:
    // If startup fails, startError() gives the reason in the failure message.
    void initTestCase()
    {
        m_sim = std::make_unique<WholesalerSimulator>();
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->startError()));
    }
    // The reset clears what one case sets, such as the big answer mode or a fixed login answer, so
    // it cannot leak into the next case.
    void init() { QVERIFY(m_sim->reset()); }

    // What each server answers is read by the program's own reader: the
    // invoices of the asked range, or the reader's "no invoices".
    void documentsAreReadable_data()
    {
        // code is the wholesaler code that selects both the reader rules and the expected layout.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<ImportOutcome::Status>("status");
        QTest::addColumn<int>("invoices");
        const QDate today = QDate::currentDate();
        // The served range ends today, so the expected count is computed from today minus 13 days
        // through today, a window of 14 days.
        QTest::newRow("Dilek, the last 14 days") << QByteArray("/dilek/xmlfiles/1234567890.xml") << 6
                                                 << ImportOutcome::Status::Imported
                                                 << oddDays(today.addDays(-13), today);
        QTest::newRow("Emek, an odd day") << emek(md5("DEMOdemo"), "20240315") << 7 << ImportOutcome::Status::Imported
                                          << 1;
        QTest::newRow("Emek, an even day") << emek(md5("DEMOdemo"), "20240316") << 7
                                           << ImportOutcome::Status::NoInvoices << 0;
        QTest::newRow("Meltem, ten days") << meltem(md5("demo"), "01.03.2024", "10.03.2024") << 14
                                          << ImportOutcome::Status::Imported << 5;
        QTest::newRow("Yusufpasa, a month") << ypasa("demo", "01.02.2024", "29.02.2024") << 13
                                            << ImportOutcome::Status::Imported << 15;
        QTest::newRow("Yusufpasa, an even day") << ypasa("demo", "02.03.2024", "02.03.2024") << 13
                                                << ImportOutcome::Status::NoInvoices << 0;
        // A reversed range gives no invoices rather than an error.
        QTest::newRow("Lokman, first after last") << lokman("10.03.2024", "01.03.2024") << 15
                                                  << ImportOutcome::Status::NoInvoices << 0;
        QTest::newRow("Lokman, a week") << lokman("01.03.2024", "07.03.2024") << 15 << ImportOutcome::Status::Imported
                                        << 4;
    }
    // Each row gets a fresh invoice table in a temporary folder. The answer is written into the
    // prefix and read with that wholesaler's own reader rules, so it is checked the way the
    // program would import it.
    void documentsAreReadable()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, code);
        QFETCH(ImportOutcome::Status, status);
        QFETCH(int, invoices);
        const WholesalerSimulator::RawAnswer answer = m_sim->get(target);
        QCOMPARE(answer.status, 200);
        TestPrefix prefix;
        QTemporaryDir tableFolder;
        // The table must exist on disk before setFolder() and open() can use it.
        CreateInvoiceTable(tableFolder.path());
        InvoiceTable table;
        table.setFolder(tableFolder.path());
        table.open();
        InvoiceTableSink sink(table);
        RecordingMessages messages;
        const ImportOutcome outcome =
            ReadCommonInvoiceXml(prefix.writeFile("drive_c/answer.xml", answer.body), code,
                                 medrova::channels::findWholesaler(code)->readerRules, sink, messages, RegionalSettings::turkish());
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.storedInvoices, invoices);
        // Errors are only checked for imported answers; a "no invoices" outcome may still report
        // messages.
        if (status == ImportOutcome::Status::Imported)
            QVERIFY2(messages.errors.isEmpty(), qPrintable(messages.errors.join('\n')));
    }

    void lorealService()
    {
        WholesalerSimulator::RawAnswer login = m_sim->get(kLorealLogin);
        QVERIFY2(login.body.startsWith("RETID=S"), login.body.constData());
        // Dropping the six characters "RETID=" leaves the session id, which begins with S.
        const QByteArray session = login.body.mid(6);

        const WholesalerSimulator::RawAnswer invoices = m_sim->get(lorealInvoices(session, "01.03.2024", "10.03.2024"));
        TestPrefix prefix;
        QTemporaryDir tableFolder;
        CreateInvoiceTable(tableFolder.path());
        InvoiceTable table;
        table.setFolder(tableFolder.path());
        table.open();
        InvoiceTableSink sink(table);
        RecordingMessages messages;
        const ImportOutcome outcome = ReadLorealInvoiceXml(prefix.writeFile("drive_c/loreal.xml", invoices.body), sink,
                                                           messages, RegionalSettings::turkish());
        QCOMPARE(outcome.status, ImportOutcome::Status::Imported);
        // 1 to 10 March holds five odd days.
        QCOMPARE(outcome.storedInvoices, 5);

        // A session serves one request; a range without invoices is 302.
        QCOMPARE(m_sim->get(lorealInvoices(session, "01.03.2024", "10.03.2024")).body, QByteArray("RETID=103"));
        // A fresh login must give a new session id, not the one already used.
        const QByteArray next = m_sim->get(kLorealLogin).body.mid(6);
        QVERIFY(next != session);
        QCOMPARE(m_sim->get(lorealInvoices(next, "02.03.2024", "02.03.2024")).body, QByteArray("RETID=302"));
    }

    void credentials_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: not compared
        // An unknown tax number gets 404, not 403, since the file path does not exist.
        QTest::newRow("Dilek, unknown tax number") << QByteArray("/dilek/xmlfiles/999.xml") << 404 << QByteArray();
        QTest::newRow("Emek, approval code of another password")
            << emek(md5("DEMOwrong"), "20240315") << 403 << QByteArray();
        QTest::newRow("Emek, approval code in lower case")
            << emek(md5("DEMOdemo").toLower(), "20240315") << 403 << QByteArray();
        QTest::newRow("Meltem, password instead of its code")
            << meltem("demo", "01.03.2024", "10.03.2024") << 403 << QByteArray();
        QTest::newRow("Yusufpasa, wrong password") << ypasa("demo2", "01.03.2024", "10.03.2024") << 403 << QByteArray();
        // The login refusals below come back as status 200, with only the RETID code in the body
        // telling them apart.
        QTest::newRow("Loreal, wrong user")
            << QByteArray(kLorealLogin).replace("USER=Rk8", "USER=xk8") << 200 << QByteArray("RETID=101");
        QTest::newRow("Loreal, wrong password")
            << QByteArray(kLorealLogin).replace("PWD=Wb4", "PWD=xb4") << 200 << QByteArray("RETID=100");
        QTest::newRow("Loreal, no pharmacy") << QByteArray(kLorealLogin).replace("V=1001", "V=") << 200
                                             << QByteArray("RETID=102");
        QTest::newRow("Loreal, unknown session") << lorealInvoices("S123", "01.03.2024", "10.03.2024") << 200
                                                 << QByteArray("RETID=103");
        QTest::newRow("no such path") << QByteArray("/dilek/other.xml") << 404 << QByteArray();
    }
    // Any status other than 200 must also carry an HTML page.
    void credentials()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const WholesalerSimulator::RawAnswer answer = m_sim->get(target);
        QCOMPARE(answer.status, status);
        if (!body.isEmpty())
            QCOMPARE(answer.body, body);
        if (status != 200)
            QVERIFY(answer.body.contains("<html>"));
    }

    // The login answer the tests set is sent verbatim, line break and all.
    void lorealLoginAnswerCanBeSet()
    {
        // The value is percent-decoded, so the simulator stores "RETID=100" followed by CR LF.
        QCOMPARE(m_sim->get("/__sim/loreal?login=RETID%3D100%0D%0A").status, 200);
        QCOMPARE(m_sim->get(kLorealLogin).body, QByteArray("RETID=100\r\n"));
        // An empty value makes the login answer an empty body.
        QCOMPARE(m_sim->get("/__sim/loreal?login=").status, 200);
        QCOMPARE(m_sim->get(kLorealLogin).body, QByteArray());
        // With no login parameter, the simulator goes back to generating session ids.
        QCOMPARE(m_sim->get("/__sim/loreal").status, 200);
        QVERIFY(m_sim->get(kLorealLogin).body.startsWith("RETID=S"));
    }

    // A generated answer has exactly the asked size and stays a document.
    void bigAnswerIsExactAndWellFormed()
    {
        // The extra 7 keeps the size from being a round number, so both the padding and the header
        // must be exact.
        constexpr qint64 size = 3 * 1000 * 1000 + 7;
        QVERIFY(m_sim->setMode("meltem", "big", "size=" + QByteArray::number(size)));
        const WholesalerSimulator::RawAnswer answer = m_sim->get(meltem(md5("demo"), "01.03.2024", "02.03.2024"));
        QCOMPARE(answer.body.size(), size);
        // The length is checked in the header as well as in the body.
        QVERIFY(answer.head.contains("Content-Length: " + QByteArray::number(size) + "\r\n"));
        // The whole body is parsed, so padding that broke the XML would show up as a parse error.
        QXmlStreamReader xml(answer.body);
        int invoices = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("fatura"))
                ++invoices;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(invoices > 1000);
    }

    // Two requests over one kept-alive connection, as Lokman's client asks.
    void keepAlive()
    {
        // A raw socket is used so that both requests go over the same connection.
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", m_sim->port());
        QVERIFY(socket.waitForConnected(60000));
        // The request uses HTTP/1.0, which closes by default unless Keep-Alive is asked for.
        const QByteArray request = "GET " + lokman("01.03.2024", "07.03.2024")
            + " HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
        QByteArray received;
        for (int round = 1; round <= 2; ++round) {
            socket.write(request);
            // The received bytes accumulate across rounds, so round n waits until the nth closing
            // element has arrived.
            QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll()).count("</efatura>") == round, 60000);
        }
        QCOMPARE(received.count("Connection: Keep-Alive"), 2);
        // The connection must still be open after the second answer.
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // Files under /updates/, names matched without regard to case; nothing
    // outside the folder.
    void updateFiles()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Medrova");
        QFile version(folder.filePath("Medrova/LastVersion.Txt"));
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("1701\r\nhttp://x/Medrova.exe\r\n10\r\n");
        version.close();
        // This is a second simulator with its own updates folder; m_sim was started without one.
        WholesalerSimulator sim({"--updates", folder.path()});
        QVERIFY(sim.isRunning());
        QCOMPARE(sim.get("/updates/Medrova/LastVersion.Txt").body, QByteArray("1701\r\nhttp://x/Medrova.exe\r\n10\r\n"));
        QCOMPARE(sim.get("/UPDATES/medrova/lastversion.txt").status, 200);
        // A ".." segment is refused even when it would resolve back inside the folder.
        QCOMPARE(sim.get("/updates/Medrova/../Medrova/LastVersion.Txt").status, 404);
        // Percent-encoded dots are refused as well.
        QCOMPARE(sim.get("/updates/Medrova/%2E%2E/Medrova/LastVersion.Txt").status, 404);
        QCOMPARE(sim.get("/updates/Medrova/Missing.exe").status, 404);
        QCOMPARE(m_sim->get("/updates/Medrova/LastVersion.Txt").status, 404); // no folder given
    }

    // The request log as a file: every head as received, control paths left out.
    void logFile()
    {
        QTemporaryDir folder;
        const QString log = folder.filePath("requests.log");
        WholesalerSimulator sim({"--log", log});
        QVERIFY(sim.isRunning());
        // The extra header must appear in the log exactly as sent.
        sim.get("/dilek/xmlfiles/1.xml", {"X-One: 1"});
        // Control paths under /__sim/ are left out of the log.
        sim.get("/__sim/requests");
        // The query's %FE and the header's inner and trailing blanks are logged unchanged.
        sim.get("/boyut.eft?a=%FE", {"X-Two:  2 "});
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("GET /dilek/xmlfiles/1.xml HTTP/1.0\r\nX-One: 1\r\n\r\n"
                                            "GET /boyut.eft?a=%FE HTTP/1.0\r\nX-Two:  2 \r\n\r\n"));
    }

    // It ends when its standard input closes, or when told to.
    void endsWithItsParent_data()
    {
        QTest::addColumn<bool>("closeInput");
        QTest::newRow("standard input closed") << true;
        QTest::newRow("quit path") << false;
    }
    // Each row starts its own simulator, because the shared one must keep running.
    void endsWithItsParent()
    {
        QFETCH(bool, closeInput);
        WholesalerSimulator sim;
        QVERIFY(sim.isRunning());
        if (closeInput)
            sim.process().closeWriteChannel();
        else
            QCOMPARE(sim.get("/__sim/quit").status, 200);
        QVERIFY(sim.process().waitForFinished(60000));
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        // Both ways of ending must give a normal exit with code 0.
        QCOMPARE(sim.process().exitCode(), 0);
    }
};

// Runs without a GUI application; the simulator is reached through sockets and a child process.
QTEST_GUILESS_MAIN(TestWholesalerSim)
#include "tst_wholesalersim.moc"
