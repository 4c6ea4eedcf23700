// One whole self-update: a built program announces nothing new to itself,
// finds a newer signed build of itself on the update server (the
// simulator), downloads and verifies it, hands over to the real companion
// and ends; the companion replaces the executable and starts it, and the new
// build confirms that it runs and finds itself current.
#include "TestPrefix.h"
#include "TestSigning.h"
#include "WholesalerSimulator.h"

#include "update/Sha256.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSelfReplacement : public QObject
{
    Q_OBJECT
private slots:
    void aNewerBuildReplacesTheRunningOne();
};

void TestSelfReplacement::aNewerBuildReplacesTheRunningOne()
{
    TestPrefix prefix;
    QVERIFY(QDir().mkpath(prefix.onDriveC("vorn/tovrik")));
    QTemporaryDir updates;
    QTemporaryDir programFolder;
    QVERIFY(updates.isValid() && programFolder.isValid());

    const QByteArray newBuild = readFileBytes(QStringLiteral(PROGRAM_NEW));
    QVERIFY(!newBuild.isEmpty());
    QVERIFY(QDir().mkpath(updates.path() + "/Medrova"));
    QFile served(updates.path() + "/Medrova/Medv.exe");
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(newBuild);
    served.close();

    WholesalerSimulator sim({"--updates", updates.path()});
    QVERIFY2(sim.isRunning(), qPrintable(sim.startError()));
    const QByteArray url = "http://" + sim.hostSetting().toUtf8() + "/updates/Medrova/Medv.exe";
    QFile lastVersion(updates.path() + "/Medrova/LastVersion.Txt");
    QVERIFY(lastVersion.open(QIODevice::WriteOnly));
    lastVersion.write(TestSigner::testKey().signedFile(versionLines(
        "1701", url, QByteArray::number(newBuild.size()), medrova::update::sha256Hex(newBuild))));
    lastVersion.close();
    prefix.writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nGuncelleme=" + sim.hostSetting().toUtf8() + "\r\n");

    const QString program = programFolder.filePath("medrova-e2e");
    QVERIFY(QFile::copy(QStringLiteral(PROGRAM_OLD), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(QStringLiteral(PROGRAM_OLD))));

    QProcess old;
    old.setProgram(program);
    old.setProcessChannelMode(QProcess::ForwardedChannels);
    old.start();
    QVERIFY(old.waitForFinished(60000));
    QCOMPARE(old.exitCode(), 0);

    // The new build notes its own run once the companion has started it.
    const QString log = programFolder.filePath("e2e.log");
    QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(log).contains("1701 ended"), 120000);
    const QList<QByteArray> lines = readFileBytes(log).trimmed().split('\n');
    QCOMPARE(lines.value(0), QByteArray("1700 started"));
    QVERIFY(lines.contains("1700 ended HandingOver"));
    QVERIFY(lines.contains("1701 started confirmed"));
    QVERIFY(lines.contains("1701 ended Current"));
    // The program's file is now the new build, and the download is gone
    // from nowhere it should not be: it was moved into place.
    QCOMPARE(medrova::update::sha256Hex(readFileBytes(program)), medrova::update::sha256Hex(newBuild));
    QVERIFY(!lines.contains("1700 ended Failed"));
}

QTEST_GUILESS_MAIN(TestSelfReplacement)
#include "tst_selfreplacement.moc"
