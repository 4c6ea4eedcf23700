// The five wholesalers' download channels against the wholesaler simulator,
// a real process on a loopback port: what each one sends, where the answer
// goes, Lokman's own 301 step, and every way a download can end.
#include "TestPrefix.h"
#include "WholesalerSimulator.h"
#include "channels/WholesalerTable.h"
#include "channels/InvoiceDownloadChannel.h"
#include "channels/RequestTexts.h"
#include "platform/Error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace medrova::channels;
using medrova::platform::Error;
using medrova::platform::SettingId;
using namespace std::chrono_literals;

// Makes the Ending enum known to Qt's metatype system, so that it can be held in a QVariant.
Q_DECLARE_METATYPE(DownloadResult::Ending)

namespace {

// Used as the bound of every QSignalSpy::wait below, so a download that never ends fails its test
// instead of hanging the run.
constexpr int kWaitMs = 120000; // generous: the CI machine is shared

// Upper-case hex MD5 of the text's Latin-1 bytes. Characters outside Latin-1 become '?' before
// hashing, so such text does not hash as its UTF-8 form would.
QString md5(const QString &text)
{
    // The simulator's demo accounts expect this form, so both the request data and channelOf build
    // it here rather than taking it from the channel code.
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

// One demo account of the simulator: the wholesaler code, the file its answer is saved as, the
// channel's failure text, and the values in the order of the form's request parts.
struct Channel
{
    // The wholesaler code that findWholesaler looks up.
    int code;
    // The file name in the program folder that a finished download is expected to be written to.
    QString file;
    QString failure;
    // Passed to setMode to pick which simulated server changes its behaviour.
    QString who; // the simulator's name for it
    // Handed to requestUrl in order. Dated fields use today's date, so the expected requests
    // change from day to day.
    QStringList values;
};

// The demo accounts of the simulator, one per channel.
Channel channelOf(int code)
{
    // Every code other than 6, 7, 13 and 14 falls to the default branch and gets code 15's
    // account.
    switch (code) {
    case 6:
        return {6, "dilek.xml", "Fatura Dosyası Dilek Ecza Deposundan Alınamadı!", "dilek", {"1234567890"}};
    case 7:
        // Code 7's values are a customer number, the MD5 of its password text, and today's compact
        // date, which requestUrls shows in the form 20240305.
        return {7, "emek.xml", "Fatura Dosyası Emek Ecza Deposundan Alınamadı!", "emek",
                {"1001", md5("DEMOdemo"), CompactDate(QDate::currentDate())}};
    case 13:
        // Codes 13, 14 and 15 ask for a range from three days back to today, as dotted dates.
        return {13, "ypasa.xml", "Fatura Dosyası YusufPaşa Ecza Deposundan Alınamadı!", "ypasa",
                {"3001", "demo", DottedDate(QDate::currentDate().addDays(-3)), DottedDate(QDate::currentDate())}};
    case 14:
        return {14, "meltem.xml", "Fatura Dosyası Meltem Ecza Deposundan Alınamadı!", "meltem",
                {"2001", md5("demo"), DottedDate(QDate::currentDate().addDays(-3)), DottedDate(QDate::currentDate())}};
    default:
        return {15, "lokman.xml", "Fatura Dosyası Lokman Ecza Deposundan Alınamadı!", "lokman",
                {"4001", "demo", DottedDate(QDate::currentDate().addDays(-3)), DottedDate(QDate::currentDate())}};
    }
}

// One download to its end, with what it reported on the way.
struct Run
{
    // Every statusChanged text in order; an empty string is one of the texts a channel can send.
    QStringList statuses;
    int progressCount = 0;
    // -2 is never a total the channel reports, so it shows that no progress signal arrived.
    qint64 lastTotal = -2;
    DownloadResult result;
    // Counted rather than flagged, so that a second finished signal from the same download shows
    // as 2.
    int finishedCount = 0;
};

} // namespace

// All tests share one simulator process and one program folder. init resets the simulator and
// empties the folder, so no test sees another's files or modes.
class DownloadChannelTest : public QObject
{
    Q_OBJECT

    TestPrefix m_prefix;
    // The folder channels save answers into, passed to each channel as its program folder.
    QTemporaryDir m_programFolder;
    std::unique_ptr<WholesalerSimulator> m_sim;

    // The trailing '/' lets file names be appended directly, both in the channel and in the
    // checks.
    QString folder() const { return m_programFolder.path() + '/'; }

    // The channel as the dispatcher makes it from the wholesaler's row.
    std::unique_ptr<InvoiceDownloadChannel> makeChannel(int code)
    {
        // The row's download form, file name and failure text are the only inputs the channel gets
        // besides the folder.
        const Wholesaler &row = *findWholesaler(code);
        return std::make_unique<InvoiceDownloadChannel>(row.download, folder(), row.file, row.failureMessage);
    }

    QString urlOf(int code, const QStringList &values, const QString &server = {})
    {
        const DownloadForm &form = findWholesaler(code)->download;
        // The form's first server setting is used, and without an explicit server the simulator's
        // host setting stands in, so requests reach the loopback simulator.
        return requestUrl(form, form.servers.first(), server.isEmpty() ? m_sim->hostSetting() : server, values);
    }

    // Starts `url` on `channel` and waits for its end; `during` runs from
    // the channel's signals (first progress, first status change).
    bool runDownload(InvoiceDownloadChannel &channel, const QString &url, Run &run,
                     const std::function<void(InvoiceDownloadChannel &)> &onProgress = {},
                     const std::function<void(InvoiceDownloadChannel &, const QString &)> &onStatus = {})
    {
        // A local context object: all three connections end when it is destroyed on return, so
        // lambdas holding references to this call's locals never fire during a later run on the
        // same channel.
        QObject context;
        connect(&channel, &InvoiceDownloadChannel::statusChanged, &context, [&](const QString &text) {
            run.statuses << text;
            if (onStatus)
                onStatus(channel, text);
        });
        connect(&channel, &InvoiceDownloadChannel::progress, &context, [&](qint64, qint64 total) {
            ++run.progressCount;
            run.lastTotal = total;
            // The hook runs only at the first progress signal, so a test acts once while the body
            // is still arriving.
            if (onProgress && run.progressCount == 1)
                onProgress(channel);
        });
        connect(&channel, &InvoiceDownloadChannel::finished, &context, [&](const DownloadResult &result) {
            run.result = result;
            ++run.finishedCount;
        });
        // The spy is attached before start(), so a finished signal emitted inside start() is
        // already recorded and the wait below is skipped.
        QSignalSpy finished(&channel, &InvoiceDownloadChannel::finished);
        channel.start(url);
        // Returns false when no end arrives within kWaitMs.
        if (finished.isEmpty() && !finished.wait(kWaitMs))
            return false;
        QCoreApplication::processEvents(); // a second finished() would show here
        // True only when the channel reports itself idle once its end has been delivered.
        return !channel.isBusy();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_programFolder.isValid());
        // Started once for the whole class. Its start error text becomes the failure message if
        // the process did not come up.
        m_sim = std::make_unique<WholesalerSimulator>();
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->startError()));
    }

    void init()
    {
        // Puts every simulated server back to its normal mode and clears the request count that
        // several tests compare exactly.
        QVERIFY(m_sim->reset());
        // Answer files from an earlier test would otherwise satisfy or defeat the QFile::exists
        // checks.
        for (const QString &name : QDir(folder()).entryList(QDir::Files))
            QFile::remove(folder() + name);
    }

    // Each channel's request byte for byte, and its answer in its own file.
    void eachChannelsRequest_data()
    {
        // target is the exact request path and query; extraHeaders are the lines expected after
        // the common headers.
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("extraHeaders");
        const QByteArray today = DottedDate(QDate::currentDate()).toLatin1();
        const QByteArray first = DottedDate(QDate::currentDate().addDays(-3)).toLatin1();
        QTest::newRow("Dilek") << 6 << QByteArray("/dilek/xmlfiles/1234567890.xml") << QByteArray();
        QTest::newRow("Emek") << 7
                              << "/boyut.eft?eczanekodu=1001&onay=" + md5("DEMOdemo").toLatin1() + "&tarih="
                + CompactDate(QDate::currentDate()).toLatin1()
                              << QByteArray();
        QTest::newRow("Yusufpaşa") << 13
                                   << "/Servis/fatura/Default.aspx?CustomerUserName=3001&CustomerPassword=demo"
                                      "&FirstDate=" + first + "&LastDate=" + today
                                   << QByteArray();
        QTest::newRow("Meltem") << 14
                                << "/e-ticaret/efatura/EfaturaAuto.aspx?ck=2001&pw=" + md5("demo").toLatin1()
                + "&t1=" + first + "&t2=" + today
                                << QByteArray();
        // Only code 15 adds these two header lines, and they come after the common ones.
        QTest::newRow("Lokman") << 15
                                << "/Default.aspx?CustomerUserName=4001&CustomerPassword=demo&FirstDate=" + first
                + "&LastDate=" + today
                                << QByteArray("Accept-Language: tr\r\nConnection: Keep-Alive\r\n");
    }
    void eachChannelsRequest()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, extraHeaders);
        const Channel data = channelOf(code);
        // An answer of an earlier request is replaced, not appended to.
        QFile old(folder() + data.file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
        old.close();

        auto channel = makeChannel(code);
        // The HTTP client carries the form's clientName as its objectName.
        QCOMPARE(channel->client().objectName(), findWholesaler(code)->download.clientName);
        Run run;
        QVERIFY(runDownload(*channel, urlOf(code, data.values), run));
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.result.ending, DownloadResult::Ending::Document);
        QCOMPARE(run.result.file, folder() + data.file);
        // A plain download with no redirect emits no status text at all.
        QVERIFY(run.statuses.isEmpty());
        QVERIFY(run.progressCount > 0);
        // The request must be HTTP/1.0 with Host carrying the simulator's port, the fixed
        // User-Agent and Accept lines, any extra headers, then the blank line.
        const QByteArray expected = "GET " + target + " HTTP/1.0\r\n"
            "Host: 127.0.0.1:" + QByteArray::number(m_sim->port()) + "\r\n"
            "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" + extraHeaders + "\r\n";
        QCOMPARE(m_sim->lastRequest(), expected);
        // Exactly one request, so the channel made no retry or second fetch.
        QCOMPARE(m_sim->requestCount(), 1);
        const QByteArray saved = readFileBytes(run.result.file);
        // On failure the first 300 bytes of the saved file are shown.
        QVERIFY2(saved.contains("<fatura>"), saved.left(300).constData());
        QVERIFY(!saved.contains("xxxx"));
    }

    // The forms' fixed parts, the Emek port and the server settings, without a server.
    void requestUrls()
    {
        const DownloadForm &emek = findWholesaler(7)->download;
        // Code 7's form has two server settings, and urlOf always uses the first.
        QCOMPARE(emek.servers, (QList<SettingId>{SettingId::ServerEmekAnadolu, SettingId::ServerEmekAvrupa}));
        // The port 8800 is added by code 7's form even though the server text has none.
        QCOMPARE(requestUrl(emek, SettingId::ServerEmekAvrupa, "emek.example", {"1", "A", "20240305"}),
                 "http://emek.example:8800/boyut.eft?eczanekodu=1&onay=A&tarih=20240305");
        // Surrounding spaces in the server are dropped, and an empty value leaves ".xml" right
        // after the path.
        QCOMPARE(requestUrl(findWholesaler(6)->download, SettingId::ServerDilek, " dilek.example ", {""}),
                 "http://dilek.example/dilek/xmlfiles/.xml");
        // Empty values: each key is followed at once by the next "&" or the end.
        QCOMPARE(requestUrl(findWholesaler(14)->download, SettingId::ServerMeltem, "m", {"", "", "", ""}),
                 "http://m/e-ticaret/efatura/EfaturaAuto.aspx?ck=&pw=&t1=&t2=");
        // Read from the settings file when asked, not remembered.
        m_prefix.writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nDilek=dilek.example:8080\r\n");
        // This overload takes the server from the [Sunucular] section of Medrova.ini at call time;
        // a port in the value is kept.
        QCOMPARE(requestUrl(findWholesaler(6)->download, SettingId::ServerDilek, {"1"}),
                 "http://dilek.example:8080/dilek/xmlfiles/1.xml");
        m_prefix.writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nDilek=\r\n");
        // A key present with an empty value is refused with an Error, as a missing server is.
        QVERIFY_THROWS_EXCEPTION(Error, requestUrl(findWholesaler(6)->download, SettingId::ServerDilek, {"1"}));
        // Codes 4 and 11 have no request parts in their forms.
        QVERIFY(findWholesaler(4)->download.requestParts.isEmpty());
        QVERIFY(findWholesaler(11)->download.requestParts.isEmpty());

        // No server: no request, and the message says where to write it.
        for (const QString &server : {QString(), QStringLiteral("   ")}) {
            try {
                requestUrl(emek, SettingId::ServerEmekAvrupa, server, {"1", "A", "20240305"});
                QFAIL("an empty server was accepted");
            } catch (const Error &error) {
                QVERIFY2(error.message().contains("[Sunucular]") && error.message().contains("\"EmekAvrupa\"")
                             && error.message().contains("Medrova.ini"),
                         qPrintable(error.message()));
            }
        }
        try {
            // A full URL in the setting is refused rather than parsed as a host.
            requestUrl(findWholesaler(15)->download, SettingId::ServerLokman, "http://lokman.example/x", {"", "", "", ""});
            QFAIL("a URL was accepted as a server");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains("[Sunucular]") && error.message().contains("\"Lokman\""),
                     qPrintable(error.message()));
        }
    }

    // Whatever is typed reaches the server as typed, and adds no parameter.
    void valuesReachTheServerAsTyped()
    {
        // The values hold characters that have meaning in a URL (&, #, /, =, +, %, space) as well
        // as non-ASCII letters.
        const QString customer = QString::fromUtf8("Ş 3&x=1");
        const QString password = QString::fromUtf8("ı&#/=+%ü ");
        auto channel = makeChannel(13);
        Run run;
        QVERIFY(runDownload(*channel, urlOf(13, {customer, password, "", "01.01.2024"}), run));
        QCOMPARE(run.result.ending, DownloadResult::Ending::Document); // the simulator's 403 page
        // The simulator's decoded query is a list of [key, value] pairs. Exactly four pairs means
        // no '&' or '=' in a value split off a parameter of its own.
        const QJsonArray query = m_sim->lastRequestDecoded().value("query").toArray();
        QCOMPARE(query.size(), 4);
        const QStringList keys = {"CustomerUserName", "CustomerPassword", "FirstDate", "LastDate"};
        const QStringList values = {customer, password, "", "01.01.2024"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(query[i].toArray()[0].toString(), keys[i]);
            QCOMPARE(query[i].toArray()[1].toString(), values[i]);
        }
        // On the wire the empty FirstDate is followed at once by the next key, and the last value
        // is unchanged.
        QVERIFY(m_sim->lastRequest().contains("&FirstDate=&LastDate=01.01.2024 HTTP/1.0"));

        auto dilek = makeChannel(6);
        const QString tax = QString::fromUtf8("12 3/4&#?ş");
        // The same Run is reused; only the decoded path is checked afterwards, so the counts it
        // has gathered do not matter.
        QVERIFY(runDownload(*dilek, urlOf(6, {tax}), run));
        QCOMPARE(m_sim->lastRequestDecoded().value("path").toString(), "/dilek/xmlfiles/" + tax + ".xml");
    }

    // An error page is the server's answer like any other: saved and handed on.
    void errorPageIsTheDocument()
    {
        // In this mode the simulated server answers with a 404 page.
        QVERIFY(m_sim->setMode("meltem", "404"));
        auto channel = makeChannel(14);
        Run run;
        QVERIFY(runDownload(*channel, urlOf(14, channelOf(14).values), run));
        QCOMPARE(run.result.ending, DownloadResult::Ending::Document);
        // An HTTP error status is not a channel failure: the message stays empty, and the status
        // is read from the client.
        QVERIFY(run.result.message.isEmpty());
        QCOMPARE(channel->client().statusCode(), 404);
        QVERIFY(readFileBytes(run.result.file).contains("404 Not Found"));
    }

    void refusedConnection()
    {
        // Listening and then closing yields a local port with nothing behind it, so the connection
        // is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString server = "127.0.0.1:" + QString::number(closed.serverPort());
        closed.close();
        auto channel = makeChannel(7);
        Run run;
        QVERIFY(runDownload(*channel, urlOf(7, channelOf(7).values, server), run));
        QCOMPARE(run.result.ending, DownloadResult::Ending::Failed);
        QCOMPARE(run.result.message, "Fatura Dosyası Emek Ecza Deposundan Alınamadı!");
        // A transport failure carries a non-zero error code and leaves no answer file.
        QVERIFY(run.result.errorCode != 0);
        QVERIFY(!QFile::exists(folder() + "emek.xml"));
    }

    // Lokman follows a 301 itself: the panel goes away for RedirectTimer's
    // wait, comes back with the new text, and the Location gets its "/".
    void lokmanFollowsMovedItself()
    {
        QVERIFY(m_sim->setMode("lokman", "301"));
        auto channel = makeChannel(15);
        // The wait is 2000 ms, on a timer named "RedirectTimer" that is idle before any download.
        QCOMPARE(channel->redirectTimer().interval(), 2000);
        QCOMPARE(channel->redirectTimer().objectName(), "RedirectTimer");
        QVERIFY(!channel->redirectTimer().isActive());
        bool timerRanWhileHidden = false;
        Run run;
        QVERIFY(runDownload(*channel, urlOf(15, channelOf(15).values), run, {},
                            [&](InvoiceDownloadChannel &c, const QString &text) {
                                // The empty status marks the hidden panel. At that moment the
                                // timer must be running and the channel still busy.
                                if (text.isEmpty())
                                    timerRanWhileHidden = c.redirectTimer().isActive() && c.isBusy();
                            }));
        // Exactly two texts, in order: the hide and then the reconnection text.
        QCOMPARE(run.statuses, (QStringList{QString(), "Yeni Adrese Bağlanılıyor!"}));
        QVERIFY(timerRanWhileHidden);
        QVERIFY(!channel->redirectTimer().isActive());
        QCOMPARE(run.result.ending, DownloadResult::Ending::Document);
        // Two requests: the original and the one to the Location.
        QCOMPARE(m_sim->requestCount(), 2);
        const QByteArray second = m_sim->lastRequest();
        QVERIFY2(second.startsWith("GET /lokman-yeni/?CustomerUserName=4001&CustomerPassword=demo&"),
                 second.constData());
        // The second request keeps code 15's two extra header lines.
        QVERIFY(second.contains("\r\nAccept-Language: tr\r\nConnection: Keep-Alive\r\n\r\n"));
        QVERIFY(readFileBytes(run.result.file).contains("<fatura>"));
    }

    // Only Lokman's 301 is followed by the channel; its 302 is the answer.
    void lokmanFoundIsTheAnswer()
    {
        // A 302 from code 15 is not followed: its body, the "Object moved" page, is saved as the
        // document.
        QVERIFY(m_sim->setMode("lokman", "302"));
        auto channel = makeChannel(15);
        Run run;
        QVERIFY(runDownload(*channel, urlOf(15, channelOf(15).values), run));
        QCOMPARE(run.result.ending, DownloadResult::Ending::Document);
        QVERIFY(run.statuses.isEmpty());
        QCOMPARE(m_sim->requestCount(), 1);
        QVERIFY(readFileBytes(run.result.file).contains("Object moved"));
    }

    // A server that keeps redirecting ends with the channel's message.
    void redirectCaps_data()
    {
        // requests is the total the simulator must count: the first request plus every redirection
        // followed.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("requests");
        // Lokman's 301 back to where it came from, with a cap of 2 steps.
        QTest::newRow("Lokman, endless 301") << 15 << "301" << 3;
        // The client's own cap of 10 automatic redirections.
        QTest::newRow("Yusufpaşa, 50 302s") << 13 << "redirects" << 11;
    }
    void redirectCaps()
    {
        QFETCH(int, code);
        QFETCH(QString, mode);
        QFETCH(int, requests);
        const Channel data = channelOf(code);
        const QString url = urlOf(code, data.values);
        // Back to the same place; a key spelt in another case needs no repair.
        QString loop = url;
        // The rewritten URL points back to the same query with the first key in another case; it
        // is sent as the 301 Location.
        loop.replace("?CustomerUserName=", "?customerUserName=");
        QVERIFY(m_sim->setMode(data.who, mode,
                               mode == "301" ? "location=" + QUrl::toPercentEncoding(loop) : QByteArray("count=50")));
        auto channel = makeChannel(code);
        DownloadLimits limits;
        // With a cap of 2 moved steps, code 15 makes 1 + 2 = 3 requests. Code 13's 302s are
        // followed by the client, whose own cap of 10 gives 1 + 10 = 11.
        limits.maxMovedSteps = 2;
        channel->setLimits(limits);
        Run run;
        QVERIFY(runDownload(*channel, url, run));
        QCOMPARE(run.result.ending, DownloadResult::Ending::Failed);
        // The channel's failure text and the reason are joined by '|'.
        QCOMPARE(run.result.message,
                 data.failure + "|Sunucu isteği çok fazla kez başka adrese yönlendirdi.");
        QCOMPARE(m_sim->requestCount(), requests);
    }

    // "İptal": during the body (the half file goes) and during Lokman's wait
    // (no second request).
    void cancel()
    {
        // The body arrives in small pieces 20 ms apart, so the download is still running when
        // cancel is called.
        QVERIFY(m_sim->setMode("meltem", "drip", "interval=20"));
        auto meltem = makeChannel(14);
        Run run;
        QVERIFY(runDownload(*meltem, urlOf(14, channelOf(14).values), run,
                            [](InvoiceDownloadChannel &c) { QTimer::singleShot(0, &c, [&c] { c.cancel(); }); }));
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.result.ending, DownloadResult::Ending::Cancelled);
        // A cancelled download removes the partly written file.
        QVERIFY(!QFile::exists(folder() + "meltem.xml"));

        QVERIFY(m_sim->setMode("lokman", "301"));
        auto lokman = makeChannel(15);
        Run waiting;
        QVERIFY(runDownload(*lokman, urlOf(15, channelOf(15).values), waiting, {},
                            [](InvoiceDownloadChannel &c, const QString &text) {
                                // Here cancel() is called from within the status handler, while
                                // the channel is waiting on its redirect timer.
                                if (text.isEmpty())
                                    c.cancel();
                            }));
        QCOMPARE(waiting.finishedCount, 1);
        QCOMPARE(waiting.result.ending, DownloadResult::Ending::Cancelled);
        // Only the hide text appears, so the reconnection text was never sent.
        QCOMPARE(waiting.statuses, QStringList{QString()});
        QVERIFY(!lokman->redirectTimer().isActive());
        QVERIFY(!QFile::exists(folder() + "lokman.xml"));
        QCOMPARE(m_sim->requestCount(), 2); // Meltem's and Lokman's first
        // Cancelling an idle channel does nothing.
        lokman->cancel();
        // finished is not emitted again by the idle cancel.
        QCOMPARE(waiting.finishedCount, 1);
    }

    // Bounds a user expects: each ends with the channel's message and a reason.
    void bounds_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("modeQuery");
        QTest::addColumn<QString>("reason");
        // Whether the answer file should still exist after the failure.
        QTest::addColumn<bool>("fileLeft");
        // The announced length is refused before a byte is written.
        QTest::newRow("body over the cap") << "big" << QByteArray("size=3000000")
                                           << "|Sunucunun gönderdiği yanıt 1 MB sınırını aştı; indirme durduruldu."
                                           << false;
        // Without an announced length the body is written until it passes the cap, so a partial
        // file remains.
        QTest::newRow("endless body") << "endless" << QByteArray()
                                      << "|Sunucunun gönderdiği yanıt 1 MB sınırını aştı; indirme durduruldu."
                                      << true;
        // The server sends nothing, so the 500 ms idle timeout ends the download before any file
        // is written.
        QTest::newRow("silent server")
            << "silence" << QByteArray()
            << "|Sunucu belirlenen süre içinde yanıt vermedi ya da bağlantı çok yavaşladı." << false;
        // A transport failure leaves a begun file as it is.
        QTest::newRow("connection reset") << "reset" << QByteArray() << QString() << true;
    }
    void bounds()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, modeQuery);
        QFETCH(QString, reason);
        QFETCH(bool, fileLeft);
        QVERIFY(m_sim->setMode("dilek", mode, modeQuery));
        auto channel = makeChannel(6);
        DownloadLimits limits;
        // The body cap is 1024 * 1024 = 1048576 bytes, below the 3000000 announced in the first
        // data row.
        limits.request.maxBodyBytes = 1024 * 1024;
        // A short idle timeout keeps the silent-server case quick.
        limits.request.idleTimeout = 500ms;
        channel->setLimits(limits);
        Run run;
        QVERIFY(runDownload(*channel, urlOf(6, channelOf(6).values), run));
        QCOMPARE(run.result.ending, DownloadResult::Ending::Failed);
        // The connection-reset row has an empty reason, so its message is the bare failure text.
        QCOMPARE(run.result.message, "Fatura Dosyası Dilek Ecza Deposundan Alınamadı!" + reason);
        QCOMPARE(QFile::exists(folder() + "dilek.xml"), fileLeft);
    }

    // A second start while the channel works is refused; the first goes on.
    void secondStartWhileBusy()
    {
        // A 5 ms interval keeps the first download running while the second start is tried from
        // the progress hook.
        QVERIFY(m_sim->setMode("ypasa", "drip", "interval=5"));
        auto channel = makeChannel(13);
        const QString url = urlOf(13, channelOf(13).values);
        Run run;
        QString refusal;
        QVERIFY(runDownload(*channel, url, run, [&](InvoiceDownloadChannel &c) {
            try {
                // start() throws an Error while the channel is busy; the message is captured and
                // compared below.
                c.start(url);
            } catch (const Error &error) {
                refusal = error.message();
            }
            // Cancelling ends the slow first download so the test does not wait out the whole
            // body.
            QTimer::singleShot(0, &c, [&c] { c.cancel(); });
        }));
        QCOMPARE(refusal, "Bu bağlantı hâlâ sürüyor; lütfen bitmesini bekleyiniz.");
        // One finished signal and one request: the refused start sent nothing and ended nothing.
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(m_sim->requestCount(), 1);
    }

    // Two channels at once, each with its own file.
    void channelsRunSideBySide()
    {
        // Code 6's body arrives slowly, so code 7's download runs and ends while code 6's is still
        // active.
        QVERIFY(m_sim->setMode("dilek", "drip", "interval=50"));
        auto dilek = makeChannel(6);
        auto emek = makeChannel(7);
        QSignalSpy dilekData(dilek.get(), &InvoiceDownloadChannel::progress);
        QSignalSpy dilekDone(dilek.get(), &InvoiceDownloadChannel::finished);
        QSignalSpy emekDone(emek.get(), &InvoiceDownloadChannel::finished);
        dilek->start(urlOf(6, channelOf(6).values));
        // Waiting for code 6's first data makes the two downloads overlap.
        QVERIFY(dilekData.wait(kWaitMs));
        emek->start(urlOf(7, channelOf(7).values));
        QVERIFY(emekDone.wait(kWaitMs));
        // The first recorded signal's first argument is the DownloadResult.
        QCOMPARE(emekDone.first().first().value<DownloadResult>().ending, DownloadResult::Ending::Document);
        QVERIFY(readFileBytes(folder() + "emek.xml").contains("Emek Ecza Deposu"));
        // Code 6's download is still running, with its partial file on disk.
        QVERIFY(dilek->isBusy());
        QVERIFY(QFile::exists(folder() + "dilek.xml"));
        dilek->cancel();
        // The count is taken right after cancel() returns, without waiting, so the channel emits
        // finished within the call.
        QCOMPARE(dilekDone.size(), 1);
        QVERIFY(!QFile::exists(folder() + "dilek.xml"));
    }
};

// The test runs under a QCoreApplication with no GUI; the channels need only its event loop.
QTEST_GUILESS_MAIN(DownloadChannelTest)
#include "tst_downloadchannel.moc"
