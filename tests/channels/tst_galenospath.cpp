// The Galenos library called in this process and through the host program,
// with the library's stand-in handing back its path string in the shapes a
// careless library might give it.
#include "TestPrefix.h"

#include "channels/GalenosCalls.h"
#include "platform/Error.h"
#include "platform/NativeLibrary.h"

#include <QFile>
#include <QtTest>

#include <optional>

using namespace medrova::channels;
using medrova::platform::Error;
namespace platform = medrova::platform;

namespace {

// Calls through the library loaded here, or through the host program.
std::optional<GalenosCalls> resolveCalls(bool throughHost, platform::NativeLibrary &library, QString &problem)
{
    if (throughHost)
        return GalenosCalls::resolveThroughHost(GALENOS_HOST_PROGRAM, GALENOS_LIBRARY_FILE, problem);
    if (!library.load(GALENOS_LIBRARY_FILE))
        qFatal("%s", qPrintable(library.errorString()));
    return GalenosCalls::resolve(&library, problem);
}

class StringShape
{
public:
    explicit StringShape(const QByteArray &shape) { qputenv("GALENOS_STRING_SHAPE", shape); }
    ~StringShape() { qunsetenv("GALENOS_STRING_SHAPE"); }
};

} // namespace

class TestGalenosPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The stand-in takes its stored settings as they are, without dialogs.
        qputenv("GALENOS_NONINTERACTIVE", "1");
    }

    void pathString_data()
    {
        QTest::addColumn<bool>("throughHost");
        QTest::addColumn<QByteArray>("shape");
        QTest::addColumn<QString>("outcome"); // "file": the fetched file; "long": it, 20,000 octets long; else the error
        const QString unterminated = unterminatedLibraryStringMessage();
        for (const bool host : {false, true}) {
            const char *where = host ? "host: " : "here: ";
            QTest::addRow("%sas it should be", where) << host << QByteArray() << "file";
            QTest::addRow("%slength word too short", where) << host << QByteArray("short-length") << "file";
            QTest::addRow("%slength word far too long", where) << host << QByteArray("huge-length") << "file";
            QTest::addRow("%slong path", where) << host << QByteArray("long") << "long";
            QTest::addRow("%sno NUL in reach", where) << host << QByteArray("unterminated") << unterminated;
        }
    }
    void pathString()
    {
        QFETCH(bool, throughHost);
        QFETCH(QByteArray, shape);
        QFETCH(QString, outcome);
        TestPrefix prefix;
        prefix.writeFile("drive_c/GalenosDepo/fatura.xml", "<efatura/>");
        prefix.writeFile("drive_c/windows/Galenos.ini", "[Galenos]\r\nKaynak=c:\\GalenosDepo\\\r\n");
        StringShape shaped(shape);

        platform::NativeLibrary library;
        QString problem;
        const auto calls = resolveCalls(throughHost, library, problem);
        QVERIFY2(calls, qPrintable(problem));
        calls->showSettings(0);
        QString path;
        try {
            path = calls->downloadInvoiceFile(4242);
        } catch (const Error &error) {
            QCOMPARE(error.message(), outcome);
            return;
        }
        QVERIFY2(outcome == "file" || outcome == "long", qPrintable(path));
        if (outcome == "long") {
            QVERIFY(path.size() >= 20000);
            const QString shortened = path.replace("./", "");
            path = shortened;
        }
        QCOMPARE(readFileBytes(path), QByteArray("<efatura/>"));
        QFile::remove(path);
    }

    // Nothing fetched (no source set): an empty path, through either road.
    void nothingFetched()
    {
        for (const bool host : {false, true}) {
            TestPrefix prefix;
            platform::NativeLibrary library;
            QString problem;
            const auto calls = resolveCalls(host, library, problem);
            QVERIFY2(calls, qPrintable(problem));
            QCOMPARE(calls->downloadInvoiceFile(0), QString());
        }
    }

    void hostProblems()
    {
        TestPrefix prefix;
        QString problem;
        // A library without the entry points.
        QVERIFY(!GalenosCalls::resolveThroughHost(GALENOS_HOST_PROGRAM, OTHER_LIBRARY_FILE, problem));
        QCOMPARE(problem, QString::fromUtf8("Galenos kütüphanesinde (Galenos.dll) \"Ayarlar\" bulunamadı; "
                                            "Galenos faturaları alınamıyor."));
        // A file that is no library for the host.
        const QString broken = prefix.writeFile("drive_c/Galenos.dll", "MZ, but not really");
        QVERIFY(!GalenosCalls::resolveThroughHost(GALENOS_HOST_PROGRAM, broken, problem));
        QVERIFY2(problem.startsWith(QString::fromUtf8("Galenos kütüphanesi (Galenos.dll) yüklenemedi")),
                 qPrintable(problem));
        // No host program beside the library.
        QVERIFY(!GalenosCalls::resolveThroughHost("c:\\vorn\\tovrik\\GalenosHost.exe", GALENOS_LIBRARY_FILE, problem));
        QVERIFY2(problem.contains("GalenosHost.exe bulunamad"), qPrintable(problem));
        // A host that is not one: it ends without a word.
        QVERIFY(!GalenosCalls::resolveThroughHost("/bin/true", GALENOS_LIBRARY_FILE, problem));
        QVERIFY2(problem.contains("beklenmedik"), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestGalenosPath)
#include "tst_galenospath.moc"
