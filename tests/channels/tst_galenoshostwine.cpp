// The Galenos host program as Windows runs it (under wine here): it loads a
// Windows library with the Galenos interface, calls it with our window
// handle and hands the path back, with the library's own writes to its
// output kept out of the conversation.
#include "TestPrefix.h"

#include "channels/GalenosCalls.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace medrova::channels;
using medrova::platform::Error;

namespace {

const QString Folder = QStringLiteral("GalenosTest");

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestGalenosHostWine : public QObject
{
    Q_OBJECT

private slots:
    void callsThroughTheHost()
    {
        SharedWinePrefix prefix({Folder});
        if (!prefix.isReady())
            QSKIP(qPrintable(prefix.problem()));
        QDir().mkpath(prefix.onDriveC(Folder));
        QVERIFY(QFile::copy(WINDOWS_HOST, prefix.onDriveC(Folder + "/GalenosHost.exe")));
        QVERIFY(QFile::copy(WINDOWS_LIBRARY, prefix.onDriveC(Folder + "/Galenos.dll")));
        const QString library = prefix.onDriveC(Folder + "/Galenos.dll");
        const QString host = prefix.onDriveC(Folder + "/GalenosHost.exe");

        QString problem;
        {
            writeFile(prefix.onDriveC(Folder + "/yol.txt"), "C:\\Fatura\\galenos.xml\r\n");
            const auto calls = GalenosCalls::resolveThroughHost(host, library, problem);
            QVERIFY2(calls, qPrintable(problem));
            calls->showSettings(77);
            QCOMPARE(calls->downloadInvoiceFile(4000000000u), QString("C:\\Fatura\\galenos.xml"));

            // A string without its end is refused, and the host goes on.
            writeFile(prefix.onDriveC(Folder + "/yol.txt"), "*bitmeyen*\r\n");
            try {
                calls->downloadInvoiceFile(78);
                QFAIL("no error");
            } catch (const Error &error) {
                QCOMPARE(error.message(), unterminatedLibraryStringMessage());
            }
            // Nothing fetched.
            QFile::remove(prefix.onDriveC(Folder + "/yol.txt"));
            QCOMPARE(calls->downloadInvoiceFile(79), QString());
        }
        QCOMPARE(readFileBytes(prefix.onDriveC(Folder + "/cagrilar.txt")),
                 QByteArray("Ayarlar 77\r\nFaturalariYukle 4000000000\r\nFaturalariYukle 78\r\nFaturalariYukle 79\r\n"));

        // No library there: the host says it could not load it.
        QVERIFY(!GalenosCalls::resolveThroughHost(host, prefix.onDriveC(Folder + "/Yok.dll"), problem));
        QVERIFY2(problem.startsWith(QString::fromUtf8("Galenos kütüphanesi (Galenos.dll) yüklenemedi")), qPrintable(problem));
        QVERIFY2(problem.contains("126"), qPrintable(problem)); // ERROR_MOD_NOT_FOUND
    }
};

QTEST_GUILESS_MAIN(TestGalenosHostWine)
#include "tst_galenoshostwine.moc"
