/*
 * Tests the mapping between Windows paths and host paths inside a Wine prefix. It covers finding
 * the prefix from WINEPREFIX or ~/.wine, recognising drive-letter paths, and resolving each
 * component to its on-disk spelling whatever its case. It also covers following dosdevices links
 * for other drives, creating folder chains, and the reverse mapping from a host file to the path a
 * Windows program sees. Most tests build a TestPrefix first, and winePrefix() is expected to
 * report its root.
 */
#include "TestPrefix.h"
#include "platform/Error.h"
#include "platform/WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace medrova::platform;

class TestPaths : public QObject
{
    Q_OBJECT

private slots:
    void prefixFromEnvironment()
    {
        TestPrefix prefix;
        QCOMPARE(winePrefix(), prefix.root());
        QCOMPARE(windowsFolder(), prefix.driveC() + "/windows");
    }

    void prefixDefaultsToHomeWine()
    {
        const QByteArray old = qgetenv("WINEPREFIX");
        const bool had = qEnvironmentVariableIsSet("WINEPREFIX");
        qunsetenv("WINEPREFIX");
        const QString prefix = winePrefix();
        // The variable is restored before the comparison because a failing QCOMPARE returns from
        // the slot at once and would leave WINEPREFIX removed for the tests that follow.
        if (had)
            qputenv("WINEPREFIX", old);
        QCOMPARE(prefix, QDir::homePath() + "/.wine");
    }

    void isWindowsPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("backslash") << "c:\\vorn" << true;
        QTest::newRow("slash, upper") << "C:/vorn" << true;
        QTest::newRow("drive only") << "d:" << true;
        // A drive letter must be followed by a separator or by nothing. "c:vorn", which is
        // relative to drive C's current folder, does not count.
        QTest::newRow("drive-relative") << "c:vorn" << false;
        QTest::newRow("posix") << "/tmp/x" << false;
        QTest::newRow("relative") << "sub\\x.xml" << false;
        QTest::newRow("digit") << "1:\\x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isWindowsPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(medrova::platform::isWindowsPath(path), expected);
    }

    // Existing components are found whatever their case; missing ones are
    // kept as written; the trailing separator survives.
    void mapsDriveCIgnoringCase_data()
    {
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("relativeToDriveC");
        QTest::newRow("exact") << "c:\\vorn\\tovrik\\DelFile.exe" << "vorn/tovrik/DelFile.exe";
        QTest::newRow("other case") << "C:\\VORN\\Tovrik\\delfile.EXE" << "vorn/tovrik/DelFile.exe";
        QTest::newRow("forward slashes") << "c:/vorn/tovrik/DELFILE.exe" << "vorn/tovrik/DelFile.exe";
        QTest::newRow("trailing backslash") << "c:\\VORN\\tolmar\\data\\" << "vorn/tolmar/data/";
        QTest::newRow("missing rest as written") << "c:\\Vorn\\Yeni\\Alt\\A.ini" << "vorn/Yeni/Alt/A.ini";
        QTest::newRow("dot and dotdot") << "c:\\vorn\\.\\x\\..\\tovrik\\\\DelFile.Exe" << "vorn/tovrik/DelFile.exe";
        QTest::newRow("drive root") << "c:\\" << "";
        // Case folding covers Turkish letters: "ŞUBE" finds the folder created as "şube".
        QTest::newRow("turkish name") << "c:\\vorn\\ŞUBE" << "vorn/şube";
    }
    void mapsDriveCIgnoringCase()
    {
        QFETCH(QString, windowsPath);
        QFETCH(QString, relativeToDriveC);
        TestPrefix prefix;
        prefix.writeFile("drive_c/vorn/tovrik/DelFile.exe", "x");
        QDir().mkpath(prefix.onDriveC("vorn/tolmar/data"));
        QDir().mkpath(prefix.onDriveC("vorn/şube"));
        // An empty expectation stands for the drive root itself, which keeps the trailing slash
        // from "c:\\".
        const QString expected = relativeToDriveC.isEmpty() ? prefix.driveC() + "/" : prefix.onDriveC(relativeToDriveC);
        QCOMPARE(hostPath(windowsPath), expected);
    }

    void exactSpellingWinsOverOtherCase()
    {
        TestPrefix prefix;
        prefix.writeFile("drive_c/a/Data.xml", "1");
        prefix.writeFile("drive_c/a/data.xml", "2");
        // When both spellings exist, the exact one is taken rather than the first case-insensitive
        // match.
        QCOMPARE(hostPath("c:\\a\\data.xml"), prefix.onDriveC("a/data.xml"));
        QCOMPARE(hostPath("c:\\a\\Data.xml"), prefix.onDriveC("a/Data.xml"));
    }

    void otherDrivesFollowDosdevices()
    {
        TestPrefix prefix;
        QTemporaryDir elsewhere;
        QDir().mkpath(elsewhere.path() + "/Vetis");
        QDir().mkpath(prefix.root() + "/dosdevices");
        QVERIFY(QFile::link(elsewhere.path(), prefix.root() + "/dosdevices/e:"));
        // hostPath resolves the dosdevices link, so the expected result is built from the
        // canonical path of the linked folder rather than the temporary path as given.
        const QString canonical = QFileInfo(elsewhere.path()).canonicalFilePath();
        // The existing "Vetis" is matched from "vetis", while the missing "efatura.xml" is kept as
        // written.
        QCOMPARE(hostPath("E:\\vetis\\efatura.xml"), canonical + "/Vetis/efatura.xml");
        QCOMPARE(hostPath("e:\\"), canonical + "/");
        // z: points at the host's root in a Wine prefix.
        QVERIFY(QFile::link("/", prefix.root() + "/dosdevices/z:"));
        // "TMP" resolves to "/tmp" when that exists on the host; otherwise the missing component
        // stays as written.
        QCOMPARE(hostPath("z:\\TMP"), QDir("/tmp").exists() ? QString("/tmp") : QString("/TMP"));
        // A letter without a device entry stays inside dosdevices.
        QCOMPARE(hostPath("q:\\x"), prefix.root() + "/dosdevices/q:/x");
    }

    void hostPathsStayAsTheyAre_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("posix") << "/Tmp/Some\\Name" << "/Tmp/Some\\Name";
        QTest::newRow("relative") << "e-fatura.xml" << "e-fatura.xml";
        // A relative path only has its backslashes turned into slashes. Case is not touched and
        // nothing is looked up in the prefix.
        QTest::newRow("relative backslashes") << "sub\\E-Fatura.xml" << "sub/E-Fatura.xml";
    }
    void hostPathsStayAsTheyAre()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        TestPrefix prefix;
        QCOMPARE(hostPath(path), expected);
    }

    void windowsFolderFoundIgnoringCase()
    {
        TestPrefix prefix;
        // The rename only succeeds if the prefix already holds "windows" under drive_c. Afterwards
        // windowsFolder must find it in its new spelling.
        QVERIFY(QDir(prefix.driveC()).rename("windows", "Windows"));
        QCOMPARE(windowsFolder(), prefix.driveC() + "/Windows");
    }

    void existingHostPathMatchesHostFileIgnoringCase()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("DelFile.Exe"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(existingHostPath(dir.filePath("DelFile.exe")), dir.filePath("DelFile.Exe"));
        QCOMPARE(existingHostPath(dir.filePath("Other.exe")), dir.filePath("Other.exe"));
    }

    void ensureFolderCreatesChainReusingExistingCase()
    {
        TestPrefix prefix;
        QDir().mkpath(prefix.onDriveC("Vorn"));
        ensureFolder("c:\\vorn\\tolmar\\data\\");
        // The existing "Vorn" is reused for "vorn", and the missing "tolmar" and "data" are
        // created as written.
        QVERIFY(QFileInfo(prefix.onDriveC("Vorn/tolmar/data")).isDir());
        // No second, lower-case "vorn" may appear next to "Vorn", which a case-sensitive file
        // system would otherwise allow.
        QVERIFY(!QFileInfo::exists(prefix.onDriveC("vorn")));
        ensureFolder("c:\\vorn\\tolmar\\data\\"); // already there: no error
    }

    void ensureFolderFailureNamesTheFolder()
    {
        TestPrefix prefix;
        prefix.writeFile("drive_c/vorn", "a file where a folder should be");
        try {
            ensureFolder("c:\\vorn\\tolmar\\data\\");
            QFAIL("no error");
        } catch (const medrova::platform::Error &e) {
            // The message must quote the Windows path as the caller passed it, trailing backslash
            // included.
            QVERIFY2(e.message().contains("c:\\vorn\\tolmar\\data\\"), qPrintable(e.message()));
        }
    }

    // The way back: where a Windows program under wine sees a host file.
    void windowsPathForHostFiles()
    {
        TestPrefix prefix;
        QCOMPARE(windowsPathFor(prefix.onDriveC("vorn/tovrik/Galenos.dll")), QString("c:\\vorn\\tovrik\\Galenos.dll"));
        QCOMPARE(windowsPathFor(prefix.driveC()), QString("c:\\"));
        // ".." is collapsed before the prefix is matched, so this path still lands on drive C.
        QCOMPARE(windowsPathFor(prefix.driveC() + "/../drive_c/x"), QString("c:\\x"));
        // Any path outside drive_c maps to drive Z, with its slashes turned into backslashes.
        QCOMPARE(windowsPathFor("/usr/lib/x.dll"), QString("z:\\usr\\lib\\x.dll"));
        // "drive_cx" only shares its first characters with "drive_c", so it is not drive C and
        // goes to Z like any other host path.
        QCOMPARE(windowsPathFor(prefix.root() + "/drive_cx/y"), "z:" + QString(prefix.root() + "/drive_cx/y").replace('/', '\\'));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
