// The HTTP client against the wholesaler simulator, a real process on a
// loopback port: what goes over the wire, and how every kind of ending is
// reported and leaves the body's file.
#include "TestPrefix.h"
#include "WholesalerSimulator.h"
#include "net/HttpClient.h"
#include "net/HttpText.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace medrova::net;
using namespace std::chrono_literals;

// The declaration lets Failure serve as a QTest data column and be read with QFETCH in endings.
Q_DECLARE_METATYPE(Failure)

namespace {

constexpr int kWaitMs = 120000; // generous: the CI machine is shared

// This must match the account written to accounts.json in initTestCase; only this customer with
// kPassword gets a 200.
const QString kCustomer = QStringLiteral("Y-1");
// Every character that could break a query, and Turkish letters.
const QString kPassword = QString::fromUtf8("Ş ı&#/=+%ü");

// The query keeps the fixed order CustomerUserName, CustomerPassword, FirstDate, LastDate, and
// each value is percent-encoded from its code page 1254 bytes, so '&', '#' or '=' in a password
// stays inside that value; valuesReachTheServerAsTyped checks that the server reads exactly these
// four pairs.
QString ypasaTarget(const QString &customer, const QString &password, const QString &first = "01.03.2024",
                    const QString &last = "31.03.2024")
{
    return "/Servis/fatura/Default.aspx?CustomerUserName=" + percentEncode1254(customer) + "&CustomerPassword="
        + percentEncode1254(password) + "&FirstDate=" + percentEncode1254(first) + "&LastDate="
        + percentEncode1254(last);
}

// What one request did, in the order it was told.
struct Outcome
{
    // Signal labels in order: "begins", then one "data" for each unbroken run of bodyData, then
    // "complete" and "finished".
    QStringList events;
    // Stays -1 until requestFinished delivers curl's result code.
    int code = -1;
    Failure failure = Failure::None;
    int status = 0;
    QByteArray memory;
    qint64 received = 0;
    // -2 marks that no bodyData came, as opposed to any total a bodyData has reported.
    qint64 total = -2;
    // Counted so that a second requestFinished for one request can be seen.
    int finishedCount = 0;
};

// Runs one request to its end. With `file`, the body goes there from
// bodyBegins on; `onData` sees every bodyData inside the signal.
bool run(HttpClient &client, const QString &url, const RequestOptions &options, Outcome &outcome,
         const QString &file = {}, const std::function<void(qint64)> &onData = {})
{
    // The context object owns the four connections and is destroyed when run returns, which cuts
    // them, so these lambdas, capturing outcome and file by reference, never fire after those are
    // gone.
    QObject context;
    QObject::connect(&client, &HttpClient::bodyBegins, &context, [&] {
        outcome.events << "begins";
        // writeBodyTo is called from inside bodyBegins so the file gets the body from its first
        // byte; without a file the body stays in memory, where body() reads it.
        if (!file.isEmpty())
            client.writeBodyTo(file);
    });
    QObject::connect(&client, &HttpClient::bodyData, &context, [&](qint64 received, qint64 total) {
        // When events is empty, value(-1) gives an empty string, so the first bodyData adds
        // "data"; later ones right after it add nothing, so "begins", "data", "data" collapses to
        // "begins", "data".
        if (outcome.events.value(outcome.events.size() - 1) != "data")
            outcome.events << "data";
        outcome.received = received;
        outcome.total = total;
        if (onData)
            onData(received);
    });
    QObject::connect(&client, &HttpClient::bodyComplete, &context, [&] { outcome.events << "complete"; });
    QObject::connect(&client, &HttpClient::requestFinished, &context, [&](int code) {
        outcome.events << "finished";
        outcome.code = code;
        ++outcome.finishedCount;
    });
    // The spy is connected before get, so a requestFinished already sent during get (as for an
    // unsupported scheme) is recorded, and the isEmpty test then skips a wait that would only time
    // out.
    QSignalSpy finished(&client, &HttpClient::requestFinished);
    client.get(url, options);
    if (finished.isEmpty() && !finished.wait(kWaitMs))
        return false;
    QCoreApplication::processEvents(); // a second requestFinished would show here
    outcome.failure = client.failure();
    outcome.status = client.statusCode();
    outcome.memory = client.body();
    return true;
}

// Whether this process still holds `path` open (Linux: /proc/self/fd).
bool isOpenHere(const QString &path)
{
    // The absolute path is compared with the fd link targets; startsWith also matches the "
    // (deleted)" that Linux adds to the link of a file removed while still open.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because descriptors linking to sockets, pipes or deleted files are
    // not listed as plain files.
    for (const QString &entry : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(entry)).symLinkTarget().startsWith(wanted))
            return true;
    }
    return false;
}

// Reads a line such as "VmRSS:   123456 kB" and returns 123456 (the first field after the colon,
// trimmed); it returns -1 if the file cannot be opened or the key is missing.
qint64 statusKb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets environment variables for one test and puts them back after.
class EnvironmentOverride
{
public:
    // Records whether each variable was set, and its old value, before changing it; a null
    // QByteArray unsets the variable, while any other value, even an empty one, sets it.
    EnvironmentOverride(const QList<QPair<const char *, QByteArray>> &values)
    {
        for (const auto &[name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // Puts each variable back as recorded: restores its old value, or unsets it if it had not been
    // set.
    ~EnvironmentOverride()
    {
        for (const Saved &saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

private:
    struct Saved
    {
        // Holds the caller's pointer without copying it; the callers pass string literals, which
        // live for the whole program.
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

enum Preset { Defaults, SmallCap, Crawl, Idle, Deadline };
enum CancelAt { NoCancel, InsideSlot, FromOutside };
// The state the body's file must be in after the ending: Complete holds the whole body, Left keeps
// whatever had arrived, Removed was deleted after a cancel, NeverCreated was never made.
enum FileState { Complete, Left, Removed, NeverCreated };

// Each preset changes one limit from the defaults: SmallCap caps the body at 1 MiB (1048576
// bytes), Crawl fails a transfer that stays under 1024 bytes per second for 2 s, Idle allows 1.5 s
// without data, and Deadline allows 1.5 s in all.
RequestOptions optionsFor(int preset)
{
    RequestOptions options;
    switch (preset) {
    case SmallCap:
        options.maxBodyBytes = 1024 * 1024;
        break;
    case Crawl:
        options.lowSpeedBytesPerSecond = 1024;
        options.lowSpeedTime = 2s;
        break;
    case Idle:
        options.idleTimeout = 1500ms;
        break;
    case Deadline:
        options.deadline = 1500ms;
        break;
    default:
        break;
    }
    return options;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A single simulator process serves every test function; init resets it before each one.
    std::unique_ptr<WholesalerSimulator> m_sim;

    QString url(const QString &target) const { return m_sim->baseUrl() + target; }
    QString invoicesUrl() const { return url(ypasaTarget(kCustomer, kPassword)); }

private slots:
    void initTestCase()
    {
        // The temporary directory holds accounts.json and every body file, and is removed with the
        // test object.
        QVERIFY(m_dir.isValid());
        const QJsonObject accounts{
            {"ypasa", QJsonArray{QJsonObject{{"customer", kCustomer}, {"password", kPassword}}}}};
        QFile file(m_dir.filePath("accounts.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(accounts).toJson());
        file.close();
        m_sim = std::make_unique<WholesalerSimulator>(QStringList{"--accounts", file.fileName()});
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->startError()));
    }

    // Resetting before each test keeps a mode set by the previous test from carrying over.
    void init() { QVERIFY(m_sim->reset()); }

    // Byte for byte what an old HTTP/1.0 client sent, also with proxies set
    // in the environment; Host is curl's own and comes first.
    void requestHeadIsExact_data()
    {
        QTest::addColumn<bool>("lokman");
        QTest::addColumn<bool>("proxyInEnvironment");
        QTest::newRow("plain") << false << false;
        QTest::newRow("plain, proxy set") << false << true;
        QTest::newRow("Lokman's extra headers") << true << false;
        QTest::newRow("Lokman's extra headers, proxy set") << true << true;
    }
    void requestHeadIsExact()
    {
        QFETCH(bool, lokman);
        QFETCH(bool, proxyInEnvironment);
        // Port 1 on loopback refuses connections, so a client that used the proxies from the
        // environment would fail instead of reaching the simulator; no_proxy and NO_PROXY are
        // unset so loopback gets no exemption that way.
        const QByteArray refused = "http://127.0.0.1:1";
        EnvironmentOverride environment(proxyInEnvironment
                                            ? QList<QPair<const char *, QByteArray>>{{"http_proxy", refused},
                                                                                    {"HTTP_PROXY", refused},
                                                                                    {"https_proxy", refused},
                                                                                    {"ALL_PROXY", refused},
                                                                                    {"all_proxy", refused},
                                                                                    {"no_proxy", QByteArray()},
                                                                                    {"NO_PROXY", QByteArray()}}
                                            : QList<QPair<const char *, QByteArray>>{});
        RequestOptions options;
        QByteArray extra;
        if (lokman) {
            options.followRedirects = false;
            options.extraHeaders = {"Accept-Language: tr", "Connection: Keep-Alive"};
            extra = "Accept-Language: tr\r\nConnection: Keep-Alive\r\n";
        }
        const QString target = "/Default.aspx?CustomerUserName=4001&CustomerPassword=demo&FirstDate=01.03.2024"
                                "&LastDate=31.03.2024";
        HttpClient client;
        Outcome outcome;
        QVERIFY(run(client, url(target), options, outcome));
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.status, 200);
        // The expected head is the HTTP/1.0 request line, Host, User-Agent, Accept, then Lokman's
        // two extras and the blank line; since the comparison is byte for byte, any extra header
        // or a different order fails the test.
        const QByteArray expected = "GET " + target.toLatin1() + " HTTP/1.0\r\n"
            "Host: 127.0.0.1:" + QByteArray::number(m_sim->port()) + "\r\n"
            "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" + extra + "\r\n";
        QCOMPARE(m_sim->lastRequest(), expected);
    }

    // A value reaches the server as typed and cannot add or change a
    // parameter; only the real password opens the account.
    void valuesReachTheServerAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("the account's password") << kPassword << 200;
        QTest::newRow("Turkish letters") << QString::fromUtf8("şığüöçŞİĞÜÖÇ") << 403;
        // Each wrong password must get a 403 and still arrive as one value of CustomerPassword.
        QTest::newRow("would add a parameter") << "x&FirstDate=01.01.2000" << 403;
        QTest::newRow("would end the query") << "x#y" << 403;
        QTest::newRow("slash, blank, plus, percent") << "a/b c+d%41" << 403;
        QTest::newRow("empty") << "" << 403;
    }
    void valuesReachTheServerAsTyped()
    {
        QFETCH(QString, password);
        QFETCH(int, status);
        HttpClient client;
        Outcome outcome;
        QVERIFY(run(client, url(ypasaTarget(kCustomer, password)), {}, outcome));
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.status, status);
        // The simulator reports the query as an array of [key, value] pairs; exactly four pairs
        // means that text such as "&FirstDate=" in the password did not add a pair.
        const QJsonArray query = m_sim->lastRequestDecoded().value("query").toArray();
        QCOMPARE(query.size(), 4);
        const QStringList keys = {"CustomerUserName", "CustomerPassword", "FirstDate", "LastDate"};
        const QStringList values = {kCustomer, password, "01.03.2024", "31.03.2024"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(query[i].toArray()[0].toString(), keys[i]);
            QCOMPARE(query[i].toArray()[1].toString(), values[i]);
        }
    }

    void valueInThePath()
    {
        // A blank, a slash, '&', '#', '?' and 'ş' must all stay inside one path segment once
        // percent-encoded.
        const QString tax = QString::fromUtf8("12 3/4&#?ş");
        HttpClient client;
        Outcome outcome;
        QVERIFY(run(client, url("/dilek/xmlfiles/" + percentEncode1254(tax) + ".xml"), {}, outcome));
        QCOMPARE(outcome.status, 404); // no such customer, but the path came whole
        QCOMPARE(m_sim->lastRequestDecoded().value("path").toString(), "/dilek/xmlfiles/" + tax + ".xml");
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("modeQuery");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("invoices");
        QTest::newRow("302 followed") << "302" << QByteArray() << true << 0 << 200 << true;
        QTest::newRow("302 not followed") << "302" << QByteArray() << false << 0 << 302 << false;
        QTest::newRow("301 not followed") << "301" << QByteArray() << false << 0 << 301 << false;
        // With maxRedirects at 10, count=5 ends at 200, while count=50 stops with curl code 47
        // (too many redirects) and the last 302; ftp and file targets are turned away with code 1
        // (unsupported protocol).
        QTest::newRow("5 redirects, under the cap") << "redirects" << QByteArray("count=5") << true << 0 << 200 << true;
        QTest::newRow("50 redirects, over the cap")
            << "redirects" << QByteArray("count=50") << true << 47 << 302 << false;
        QTest::newRow("to ftp refused") << "302" << QByteArray("location=ftp%3A%2F%2F127.0.0.1%2Fx") << true << 1
                                        << 302 << false;
        QTest::newRow("to file refused") << "302" << QByteArray("location=file%3A%2F%2F%2Fetc%2Fpasswd") << true << 1
                                         << 302 << false;
    }
    void redirects()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, modeQuery);
        QFETCH(bool, follow);
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(bool, invoices);
        QVERIFY(m_sim->setMode("ypasa", mode, modeQuery));
        RequestOptions options;
        options.followRedirects = follow;
        options.maxRedirects = 10;
        HttpClient client;
        Outcome outcome;
        QVERIFY(run(client, invoicesUrl(), options, outcome));
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.failure, code == 0 ? Failure::None : Failure::Transport);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.memory.contains("<fatura>"), invoices);
        // Only the last answer's body reaches the sink.
        QCOMPARE(outcome.memory.contains("Object moved"), !follow);
        if (!follow)
            QVERIFY(!headerValue(client.headerLines(), u"Location").trimmed().isEmpty());
    }

    // Lokman's road: the 301 is not followed; its Location, repaired, leads
    // to the invoices, and without the repair it leads nowhere.
    void lokmanMovedIsRepaired()
    {
        QVERIFY(m_sim->setMode("lokman", "301"));
        RequestOptions options;
        options.followRedirects = false;
        options.extraHeaders = {"Accept-Language: tr", "Connection: Keep-Alive"};
        HttpClient client;
        Outcome first;
        QVERIFY(run(client,
                    url("/Default.aspx?CustomerUserName=4001&CustomerPassword=demo&FirstDate=01.03.2024"
                        "&LastDate=31.03.2024"),
                    options, first));
        QCOMPARE(first.status, 301);
        const QString location = headerValue(client.headerLines(), u"Location");
        // Lokman's Location puts '?' right after "yeni" with no slash; the repair adds it, and the
        // unrepaired form asks for a path the server does not know.
        QVERIFY2(location.contains("yeni?CustomerUserName="), qPrintable(location));

        Outcome repaired;
        QVERIFY(run(client, repairLokmanLocation(location), options, repaired));
        QCOMPARE(repaired.code, 0);
        QCOMPARE(repaired.status, 200);
        QVERIFY(repaired.memory.contains("<fatura>"));

        Outcome unrepaired;
        QVERIFY(run(client, location.trimmed(), options, unrepaired));
        QCOMPARE(unrepaired.status, 404);
    }

    void onlyHttpIsFetched_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("file") << "file:///etc/hostname";
        // %1 is replaced by the simulator's port, so each scheme points at a live port;
        // requestCount 0 shows that nothing was sent to it.
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/";
        QTest::newRow("dict") << "dict://127.0.0.1:%1/";
        QTest::newRow("gopher") << "gopher://127.0.0.1:%1/";
    }
    void onlyHttpIsFetched()
    {
        QFETCH(QString, target);
        HttpClient client;
        Outcome outcome;
        QVERIFY(run(client, target.contains("%1") ? target.arg(m_sim->port()) : target, {}, outcome));
        QCOMPARE(outcome.code, 1); // CURLE_UNSUPPORTED_PROTOCOL
        QCOMPARE(outcome.failure, Failure::Transport);
        // Only "finished": a refused scheme sends neither bodyBegins nor bodyData.
        QCOMPARE(outcome.events, QStringList{"finished"});
        QCOMPARE(m_sim->requestCount(), 0);
    }

    // Every way a request can end: what it reports, and the body's file
    // closed in every case, removed only after a cancel.
    void endings_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("modeQuery");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<bool>("refusedPort");
        QTest::addColumn<bool>("unwritableFile");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("code"); // -1: any non-zero
        QTest::addColumn<int>("fileState");
        // curl codes in these rows: 7 could not connect, 18 partial file, 23 write error, 28 timed
        // out, 42 aborted by callback, 63 file size exceeded.
        QTest::newRow("complete") << "normal" << QByteArray() << int(Defaults) << int(NoCancel) << false << false
                                  << Failure::None << 0 << int(Complete);
        QTest::newRow("404 with an HTML page") << "404" << QByteArray() << int(Defaults) << int(NoCancel) << false
                                               << false << Failure::None << 0 << int(Complete);
        QTest::newRow("refused connection") << "normal" << QByteArray() << int(Defaults) << int(NoCancel) << true
                                            << false << Failure::Transport << 7 << int(NeverCreated);
        QTest::newRow("reset in mid-body") << "reset" << QByteArray() << int(Defaults) << int(NoCancel) << false
                                           << false << Failure::Transport << -1 << int(Left);
        QTest::newRow("length longer than the body") << "shortbody" << QByteArray() << int(Defaults)
                                                     << int(NoCancel) << false << false << Failure::Transport << 18
                                                     << int(Left);
        QTest::newRow("1 MB header line") << "hugeheader" << QByteArray() << int(Defaults) << int(NoCancel)
                                          << false << false << Failure::Transport << -1 << int(NeverCreated);
        // An announced 3,000,000 bytes is over the 1,048,576 byte cap, so the request is turned
        // down before the body begins and no file appears; the endless body reaches the cap
        // midstream, so its file is Left.
        QTest::newRow("cap, length announced") << "big" << QByteArray("size=3000000") << int(SmallCap)
                                               << int(NoCancel) << false << false << Failure::TooLarge << 63
                                               << int(NeverCreated);
        QTest::newRow("cap, endless body") << "endless" << QByteArray() << int(SmallCap) << int(NoCancel) << false
                                           << false << Failure::TooLarge << 63 << int(Left);
        QTest::newRow("crawl") << "drip" << QByteArray("interval=200") << int(Crawl) << int(NoCancel) << false
                               << false << Failure::TimedOut << 28 << int(Left);
        // A silent server sends nothing within 1.5 s, so the body never begins; a drip every 3000
        // ms begins the body, then leaves a gap longer than the 1.5 s idle limit.
        QTest::newRow("idle, silent server") << "silence" << QByteArray() << int(Idle) << int(NoCancel) << false
                                             << false << Failure::TimedOut << 28 << int(NeverCreated);
        QTest::newRow("idle, drip too slow") << "drip" << QByteArray("interval=3000") << int(Idle)
                                             << int(NoCancel) << false << false << Failure::TimedOut << 28
                                             << int(Left);
        // A drip every 200 ms keeps the idle timer from running out, so only the 1.5 s deadline
        // can end the transfer.
        QTest::newRow("deadline") << "drip" << QByteArray("interval=200") << int(Deadline) << int(NoCancel) << false
                                  << false << Failure::TimedOut << 28 << int(Left);
        QTest::newRow("cancel inside bodyData") << "endless" << QByteArray() << int(Defaults) << int(InsideSlot)
                                                << false << false << Failure::Cancelled << 42 << int(Removed);
        QTest::newRow("cancel from outside") << "drip" << QByteArray("interval=100") << int(Defaults)
                                             << int(FromOutside) << false << false << Failure::Cancelled << 42
                                             << int(Removed);
        QTest::newRow("file cannot be created") << "normal" << QByteArray() << int(Defaults) << int(NoCancel)
                                                << false << true << Failure::FileError << 23 << int(NeverCreated);
    }
    void endings()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, modeQuery);
        QFETCH(int, preset);
        QFETCH(int, cancelAt);
        QFETCH(bool, refusedPort);
        QFETCH(bool, unwritableFile);
        QFETCH(Failure, failure);
        QFETCH(int, code);
        QFETCH(int, fileState);
        QVERIFY(m_sim->setMode("ypasa", mode, modeQuery));

        QString target = invoicesUrl();
        if (refusedPort) {
            // The server listens only inside this block, so once it is destroyed the port it held
            // refuses connections, giving code 7.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            target = "http://127.0.0.1:" + QString::number(closed.serverPort()) + "/";
        }
        // A folder that does not exist makes the file fail in writeBodyTo, giving FileError and
        // code 23.
        const QString file = m_dir.filePath(unwritableFile ? "no/such/folder/ypasa.xml" : "ypasa.xml");
        // Removing any file left by an earlier row makes the existence checks reflect this run
        // alone.
        QFile::remove(file);

        HttpClient client;
        Outcome outcome;
        std::function<void(qint64)> onData;
        if (cancelAt == InsideSlot)
            onData = [&client](qint64 received) {
                if (received >= 200000)
                    client.cancel();
            };
        // A cancel from outside cannot use run: the test waits for the first data, then calls
        // cancel from its own code, outside any client signal.
        if (cancelAt == FromOutside) {
            // The first bytes are in; then the user presses "İptal".
            QSignalSpy data(&client, &HttpClient::bodyData);
            QSignalSpy finished(&client, &HttpClient::requestFinished);
            QObject context;
            connect(&client, &HttpClient::bodyBegins, &context, [&] { client.writeBodyTo(file); });
            client.get(target, optionsFor(preset));
            QVERIFY(data.wait(kWaitMs));
            QVERIFY(QFile::exists(file));
            client.cancel();
            // One requestFinished right after cancel, with no wait, shows the signal is sent from
            // inside cancel().
            QCOMPARE(finished.size(), 1);
            QVERIFY(!client.isBusy());
            outcome.code = finished.at(0).at(0).toInt();
            outcome.failure = client.failure();
            // The events are set by hand because no run lambdas were connected on this path.
            outcome.events = QStringList{"begins", "data", "finished"};
        } else {
            QVERIFY(run(client, target, optionsFor(preset), outcome, file, onData));
            QCOMPARE(outcome.finishedCount, 1);
        }

        qInfo("code %d: %s", outcome.code, qPrintable(client.errorDetail()));
        QCOMPARE(outcome.failure, failure);
        if (code < 0)
            QVERIFY2(outcome.code > 0, qPrintable(client.errorDetail()));
        else
            QCOMPARE(outcome.code, code);
        // errorDetail is empty exactly when the request succeeded.
        QVERIFY(failure == Failure::None ? client.errorDetail().isEmpty() : !client.errorDetail().isEmpty());
        QCOMPARE(outcome.events.contains("complete"), failure == Failure::None);
        QCOMPARE(outcome.events.last(), QString("finished"));
        if (outcome.events.contains("data"))
            QCOMPARE(outcome.events.first(), QString("begins"));

        // Whatever the ending, the body's file must be closed by the time requestFinished has been
        // handled.
        QVERIFY(!isOpenHere(file));
        switch (fileState) {
        case Complete:
            QVERIFY(QFile::exists(file));
            // On success the file size, the last received count and the total must all agree.
            QCOMPARE(QFileInfo(file).size(), outcome.received);
            QCOMPARE(outcome.total, outcome.received);
            break;
        case Removed:
        case NeverCreated:
            QVERIFY(!QFile::exists(file));
            break;
        case Left:
            // Not touched: whatever had arrived, if the body had begun.
            QCOMPARE(QFile::exists(file), outcome.events.contains("begins"));
            break;
        }
        if (unwritableFile)
            QVERIFY(!client.fileErrorText().isEmpty());
    }

    // One request at a time; the next may start from the finished slot, also
    // after a cancel that reports from inside cancel().
    void oneRequestAtATime()
    {
        QVERIFY(m_sim->setMode("ypasa", "drip", "interval=100"));
        HttpClient client;
        QSignalSpy data(&client, &HttpClient::bodyData);
        QSignalSpy finished(&client, &HttpClient::requestFinished);
        client.get(invoicesUrl());
        QVERIFY(client.isBusy());
        // A second get while busy must throw Error with busyMessage instead of being queued.
        try {
            client.get(invoicesUrl());
            QFAIL("a second request was taken");
        } catch (const medrova::platform::Error &error) {
            QCOMPARE(error.message(), HttpClient::busyMessage());
        }
        QVERIFY(data.wait(kWaitMs));
        QVERIFY(m_sim->setMode("ypasa", "normal"));

        QObject context;
        int started = 0;
        // The slot starts the next request from inside requestFinished, the first time only
        // (started++ == 0), to show that a new get is accepted during the finish signal.
        connect(&client, &HttpClient::requestFinished, &context, [&] {
            if (started++ == 0)
                client.get(invoicesUrl());
        });
        client.cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), HttpClient::kCancelledCode);
        // Busy again right after cancel returns, because the slot already started the second
        // request.
        QVERIFY(client.isBusy()); // the next one, started from the slot
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(0).toInt(), 0);
        QCOMPARE(client.statusCode(), 200);
        QVERIFY(client.body().contains("<fatura>"));
    }

    // A slot that opens a message box runs a nested event loop inside the
    // transfer: curl is not entered again, the wait does not count as the
    // server's silence, and a cancel pressed meanwhile takes effect after.
    void nestedEventLoopInASlot_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("cancelDuring");
        QTest::addColumn<int>("code");
        QTest::newRow("short pause") << 300 << false << 0;
        // A 3500 ms pause is longer than the 2000 ms idle limit set below, yet must still succeed,
        // since time spent in the nested loop does not count as silence.
        QTest::newRow("pause beyond the idle limit") << 3500 << false << 0;
        QTest::newRow("cancel during the pause") << 1000 << true << HttpClient::kCancelledCode;
    }
    void nestedEventLoopInASlot()
    {
        QFETCH(int, pauseMs);
        QFETCH(bool, cancelDuring);
        QFETCH(int, code);
        const QString file = m_dir.filePath("paused.xml");
        QFile::remove(file);
        HttpClient client;
        QObject context;
        connect(&client, &HttpClient::bodyBegins, &context, [&] {
            client.writeBodyTo(file);
            QEventLoop loop;
            QTimer::singleShot(pauseMs, &loop, &QEventLoop::quit);
            if (cancelDuring)
                QTimer::singleShot(pauseMs / 2, &client, &HttpClient::cancel);
            loop.exec();
        });
        RequestOptions options;
        options.idleTimeout = 2000ms;
        Outcome outcome;
        QVERIFY(run(client, invoicesUrl(), options, outcome));
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.code, code);
        QVERIFY(!isOpenHere(file));
        if (code == 0) {
            QCOMPARE(QFileInfo(file).size(), outcome.total);
            // The closing tag at the end shows the body came whole despite the pause.
            QVERIFY(readFileBytes(file).trimmed().endsWith("</efatura>"));
        } else {
            QVERIFY(!QFile::exists(file));
        }
    }

    // Ended by its owner in mid-transfer: no signal, no half file left.
    void destroyedWhileRunning()
    {
        QVERIFY(m_sim->setMode("ypasa", "drip", "interval=100"));
        const QString file = m_dir.filePath("gone.xml");
        auto client = std::make_unique<HttpClient>();
        QSignalSpy data(client.get(), &HttpClient::bodyData);
        QSignalSpy finished(client.get(), &HttpClient::requestFinished);
        // The client is the connection's context, so the connection goes away with it.
        connect(client.get(), &HttpClient::bodyBegins, client.get(), [&] { client->writeBodyTo(file); });
        client->get(invoicesUrl());
        QVERIFY(data.wait(kWaitMs));
        QVERIFY(QFile::exists(file));
        // Destroying the client in mid-transfer must send no requestFinished, and must leave the
        // file neither on disk nor open.
        client.reset();
        QCOMPARE(finished.size(), 0);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!isOpenHere(file));
    }

    // The server setting "[::1]:port" reaches a server on IPv6 loopback.
    void ipv6Loopback()
    {
        WholesalerSimulator sim({"--ipv6"});
        if (!sim.isRunning())
            QSKIP("no IPv6 loopback here");
        HttpClient client;
        Outcome outcome;
        // The setting carries its own port, so the default 80 passed here is not used.
        const QString base = serverBaseUrl(QString("[::1]:%1").arg(sim.port()), 80);
        QVERIFY(run(client, base + "/dilek/xmlfiles/1234567890.xml", {}, outcome));
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.status, 200);
        // The Host header must keep the brackets around the IPv6 address.
        QVERIFY(sim.lastRequest().contains("\r\nHost: [::1]:" + QByteArray::number(sim.port()) + "\r\n"));
    }

    // A 50 MB answer streams to disk: the process does not grow with it.
    void memoryStaysFlat()
    {
        if (statusKb("VmRSS") < 0)
            QSKIP("needs /proc/self/status");
        // 50 × 1024 × 1024 = 52428800 bytes.
        constexpr qint64 size = 50LL * 1024 * 1024;
        QVERIFY(m_sim->setMode("ypasa", "big", "size=" + QByteArray::number(size)));
        // Start the peak from here (Linux: "5" resets VmHWM).
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // If clear_refs cannot be opened, VmHWM may still hold an earlier peak, which can only
        // make the growth look larger.
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const qint64 before = statusKb("VmRSS");
        HttpClient client;
        Outcome outcome;
        const QString file = m_dir.filePath("big.xml");
        QVERIFY(run(client, invoicesUrl(), {}, outcome, file));
        QCOMPARE(outcome.code, 0);
        QCOMPARE(QFileInfo(file).size(), size);
        QCOMPARE(outcome.total, size);
        // VmHWM is the peak resident size since the reset; the limit, 24 × 1024 = 24576 KB, is
        // under half of the 51200 KB answer, so the body cannot have been held in memory.
        const qint64 growthKb = statusKb("VmHWM") - before;
        qInfo("peak resident growth over a %lld MB answer: %lld KB", size >> 20, growthKb);
        QVERIFY2(growthKb < 24 * 1024, qPrintable(QString::number(growthKb)));
        QFile::remove(file);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
