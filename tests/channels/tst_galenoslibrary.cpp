/*
 * Checks the Galenos library that StartupFiles writes into the program folder and loads. Its
 * FaturalariYukle entry returns a string whose eight preceding bytes hold a reference count of -1
 * and the length, and it leaves the pointer null when no file is found. The import test runs
 * ImportDispatcher with code 5, fed from a folder or from a loopback HTTP server, and checks the
 * stored rows and the archived copy. GALENOS_NONINTERACTIVE is set so that the library works
 * without dialogs, and it is unset again afterwards.
 */
#include "TestPrefix.h"

#include "channels/GalenosCalls.h"
#include "channels/ImportDispatcher.h"
#include "platform/NativeLibrary.h"
#include "platform/RegionalSettings.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"
#include "update/StartupFiles.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstring>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::store;
using namespace medrova::channels;
using namespace medrova::update;

// The Galenos library as the program carries it: written and loaded at
// start-up, its string layout, and an import through it.
namespace {

const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");
const QString ProgramFolder = QStringLiteral("c:\\Program Files\\Medrova\\");

// One HTTP answer on loopback for the library's web source.
class OneDocumentServer : public QTcpServer
{
public:
    // Collects request bytes until the blank line that ends the HTTP headers, then answers once
    // with the body, a Content-Length and Connection: close. It listens on a system-chosen
    // loopback port, read back through serverPort().
    explicit OneDocumentServer(QByteArray body)
        : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                socket->disconnectFromHost();
            });
        });
        listen(QHostAddress::LocalHost);
    }
    // Public so that the test can check the request line. It gathers bytes from every connection.
    QByteArray m_request;

private:
    QByteArray m_body;
};

} // namespace

class TestGalenosLibrary : public QObject
{
    Q_OBJECT

private slots:
    void libraryHandsBackItsStringLayout()
    {
        TestPrefix prefix;
        qputenv("GALENOS_NONINTERACTIVE", "1");
        prefix.writeFile("drive_c/GalenosDepo/fatura.xml", "<x/>");
        prefix.writeFile("drive_c/windows/Galenos.ini", "[Galenos]\r\nKaynak=c:\\galenosdepo\\\r\n");
        QDir().mkpath(prefix.onDriveC("Program Files/Medrova"));
        platform::NativeLibrary library = StartupFiles(ProgramFolder).writeAndLoadGalenos();
        // The looked-up symbol is cast to the download signature; a missing export gives null.
        const auto download = reinterpret_cast<galenos::DownloadEntry>(library.resolve("FaturalariYukle"));
        QVERIFY(download);

        char *path = nullptr;
        download(&path, 0);
        QVERIFY(path);
        qint32 refCount = 0, length = 0;
        // Two 32-bit fields sit just before the characters: the reference count at offset -8 and
        // the length at offset -4.
        std::memcpy(&refCount, path - 8, 4);
        std::memcpy(&length, path - 4, 4);
        QCOMPARE(refCount, -1); // not the receiver's to free
        // The length field must match the characters up to the terminating zero.
        QCOMPARE(length, qint32(std::strlen(path)));
        QCOMPARE(readFileBytes(QFile::decodeName(path)), QByteArray("<x/>"));
        QFile::remove(QFile::decodeName(path));

        // Nothing to fetch: the variable stays null.
        prefix.writeFile("drive_c/windows/Galenos.ini", "[Galenos]\r\nKaynak=c:\\nowhere\\\r\n");
        // A fresh null pointer, so that an untouched result stays detectable.
        char *none = nullptr;
        download(&none, 0);
        QVERIFY(!none);
        // Unset so that later tests see the dialogs again.
        qunsetenv("GALENOS_NONINTERACTIVE");
    }

    void galenosInvoicesAreImportedThroughTheCarriedLibrary_data()
    {
        QTest::addColumn<bool>("overHttp");
        QTest::newRow("from a folder") << false;
        QTest::newRow("from a web address") << true;
    }
    void galenosInvoicesAreImportedThroughTheCarriedLibrary()
    {
        QFETCH(bool, overHttp);
        TestPrefix prefix;
        qputenv("GALENOS_NONINTERACTIVE", "1");
        const QByteArray document = readFixture(QStringLiteral(MEDROVA_TEST_SOURCE_DIR), "galenos-invoices.xml");
        OneDocumentServer server(document);
        if (overHttp) {
            prefix.writeFile("drive_c/windows/Galenos.ini",
                             "[Galenos]\r\nKaynak=http://127.0.0.1:" + QByteArray::number(server.serverPort())
                                 + "/galenos/fatura.xml\r\n");
        } else {
            prefix.writeFile("drive_c/GalenosDepo/fatura.xml", document);
            prefix.writeFile("drive_c/windows/Galenos.ini", "[Galenos]\r\nKaynak=c:\\GalenosDepo\\\r\n");
        }
        QDir().mkpath(prefix.onDriveC("Program Files/Medrova"));
        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();

        // The context keeps a pointer to this library, so it must outlive the dispatcher.
        platform::NativeLibrary library = StartupFiles(ProgramFolder).writeAndLoadGalenos();
        ImportContext context;
        context.programFolder = ProgramFolder;
        context.dataFolder = DataFolder;
        context.galenosLibrary = &library;
        context.table = &table;
        context.regional = RegionalSettings::turkish();
        // A fixed clock makes the archive folder and file name predictable; 09:15:00 becomes
        // "091500" in the file name.
        context.now = [] { return QDateTime(QDate(2024, 3, 12), QTime(9, 15, 0)); };
        ImportDispatcher dispatcher(context);
        JobOutcome outcome;
        connect(&dispatcher, &ImportDispatcher::jobFinished, this, [&](const JobOutcome &finished) { outcome = finished; });
        // The outcome is read straight after start(), so this job completes inside the call.
        dispatcher.start(5);

        QCOMPARE(outcome.wholesalerCode, 5);
        QCOMPARE(outcome.storedInvoices, 2);
        QVERIFY2(outcome.messages.isEmpty(), qPrintable(outcome.messages.value(0).text));
        if (overHttp)
            QVERIFY(server.m_request.startsWith("GET /galenos/fatura.xml "));
        QSqlQuery query(table.database());
        query.exec("SELECT InvoiceNo, VornType, VornID, Company FROM Fatura ORDER BY InvoiceNo");
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + "/" + query.value(1).toString() + "/" + query.value(2).toString() + "/"
                    + query.value(3).toString();
        // Both rows are stored under code 5 with VornID -1 and the company name.
        QCOMPARE(rows, QStringList({"GL-778812/5/-1/Galenos Ecza Deposu", "GL-778813/5/-1/Galenos Ecza Deposu"}));
        // The downloaded document is kept in the archive, not left in the temporary folder.
        QDir archive(prefix.onDriveC("vorn/tolmar/data/Arsiv/2024-03-12"));
        // Exactly one archived file matches the name built from the fixed time.
        const QStringList kept = archive.entryList({"galenos-*-091500-1.xml"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        qunsetenv("GALENOS_NONINTERACTIVE");
    }
};

QTEST_GUILESS_MAIN(TestGalenosLibrary)
#include "tst_galenoslibrary.moc"
