/*
 * Tests starting programs, watching processes and loading native libraries. Programs are named by
 * Windows paths in a throwaway prefix. The launcher runs host scripts directly, runs PE images
 * through whichever "wine" the PATH yields, and returns a problem text when it cannot start one.
 * ProcessWatch is checked on live and on already gone process ids, and NativeLibrary on loading,
 * resolving, moving and unloading a test library that exports Toplam and Ad.
 */
#include "TestPrefix.h"
#include "platform/NativeLibrary.h"
#include "platform/ProcessWait.h"
#include "platform/ProgramLauncher.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

using namespace medrova::platform;

namespace {

QString writeScript(const TestPrefix &prefix, const QString &relative, const QByteArray &body)
{
    // The shebang is prepended so the body runs under /bin/sh, and the owner execute bit is added
    // so the launcher can start the file directly.
    const QString path = prefix.writeFile(relative, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void windowsExecutableDetection_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow("pe") << peImage() << true;
        QTest::newRow("pe right after the dos header") << peImage(PeMachineI386, 0x40) << true;
        QTest::newRow("dos only, no PE signature") << peImage().replace(0x80, 2, "NE") << false;
        QTest::newRow("offset beyond the file") << peImage().left(0x82) << false;
        QTest::newRow("no MZ") << QByteArray("\x7F" "ELF", 4) + QByteArray(200, '\0') << false;
        QTest::newRow("script") << QByteArray("#!/bin/sh\necho\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void windowsExecutableDetection()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, expected);
        TestPrefix prefix;
        QCOMPARE(isWindowsExecutable(prefix.writeFile("x.exe", content)), expected);
    }

    // Started without waiting, by its Windows path in another case, with the
    // arguments as given, in its own folder.
    void nativeProgramStarts()
    {
        TestPrefix prefix;
        // The script writes its working folder and its second argument to a temporary file, then
        // renames it. The file named by the first argument therefore appears only once both lines
        // are in it, and the polling check never reads half a result.
        writeScript(prefix, "drive_c/vorn/tovrik/aktar.sh", "pwd > \"$1.tmp\"; echo \"$2\" >> \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n");
        const QString done = prefix.root() + "/bitti";
        // "F6 x" contains a space and must reach the script as one argument, which the second line
        // of the output checks.
        const LaunchResult result = startProgram("C:\\VORN\\Tovrik\\Aktar.sh", {done, "F6 x"}, ShowMode::Show);
        QVERIFY2(result.started, qPrintable(result.problem));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 60000);
        const QList<QByteArray> lines = readFileBytes(done).split('\n');
        // Both sides are canonicalised because the folder reported by pwd may reach drive_c
        // through a different spelling of the same path.
        QCOMPARE(QDir(QString::fromLocal8Bit(lines.value(0))).canonicalPath(),
                 QDir(prefix.onDriveC("vorn/tovrik")).canonicalPath());
        QCOMPARE(lines.value(1), QByteArray("F6 x"));
    }

    void missingProgramIsReported()
    {
        TestPrefix prefix;
        const LaunchResult result = startProgram("c:\\vorn\\tovrik\\yok.exe", {}, ShowMode::Hide);
        QVERIFY(!result.started);
        QVERIFY(result.problem.contains("c:\\vorn\\tovrik\\yok.exe"));
    }

    void windowsProgramNeedsWine()
    {
        TestPrefix prefix;
        prefix.writeFile("drive_c/vorn/tovrik/DelFile.exe", peImage());
        // A PATH without wine, as on a machine that lacks it.
        const QByteArray oldPath = qgetenv("PATH");
        // The folder on this PATH is never created, so no wine can be found. PATH is restored
        // before any check, so a failure does not leak into later tests.
        qputenv("PATH", QFile::encodeName(prefix.root() + "/empty"));
        const bool wineFound = isWineInstalled();
        const LaunchResult result = startProgram("c:\\vorn\\tovrik\\DelFile.Exe", {}, ShowMode::Hide);
        qputenv("PATH", oldPath);
        QVERIFY(!wineFound);
        QVERIFY(!result.started);
        QVERIFY2(result.problem.contains(QString::fromUtf8("Windows programıdır")), qPrintable(result.problem));
        QVERIFY(result.problem.contains("Wine"));
    }

    // A stand-in "wine" in PATH shows what the launcher hands it.
    void windowsProgramGoesThroughWine()
    {
        TestPrefix prefix;
        const QString exe = prefix.writeFile("drive_c/vorn/tovrik/aktar.exe", peImage());
        const QString log = prefix.root() + "/wine.log";
        writeScript(prefix, "bin/wine",
                    "{ echo \"$WINEPREFIX\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + log.toUtf8()
                        + ".tmp\"; mv \"" + log.toUtf8() + ".tmp\" \"" + log.toUtf8() + "\"\n");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(prefix.root() + "/bin") + ":" + oldPath);
        const LaunchResult result = startProgram("C:\\Vorn\\Tovrik\\AKTAR.EXE", {"F6"}, ShowMode::Show);
        qputenv("PATH", oldPath);
        QVERIFY2(result.started, qPrintable(result.problem));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 60000);
        // Wine receives the prefix root in WINEPREFIX, then the executable as its host path in its
        // on-disk spelling, then the arguments. The final empty entry comes from the newline after
        // the last line.
        QCOMPARE(QString::fromUtf8(readFileBytes(log)).split('\n'), QStringList({prefix.root(), exe, "F6", ""}));
    }

    // A process that another one watches: the watch sees its end whether it
    // is awaited blocking or through the event loop.
    void processWatchSeesTheEnd()
    {
        QProcess process;
        // cat with no input keeps running until its standard input is closed, which lets the test
        // choose when the process ends.
        process.start("cat", {});
        QVERIFY(process.waitForStarted(60000));
        ProcessWatch blocking(process.processId());
        ProcessWatch signalling(process.processId());
        QVERIFY(blocking.isValid());
        QSignalSpy ended(&signalling, &ProcessWatch::ended);
        QVERIFY(!blocking.waitForEnd(200));
        QCOMPARE(ended.size(), 0);

        process.closeWriteChannel();
        QVERIFY(blocking.waitForEnd(60000));
        QVERIFY(blocking.waitForEnd(0));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 60000);
    }

    void processAlreadyGoneCountsAsEnded_data()
    {
        QTest::addColumn<qint64>("processId"); // -1: one that has run and ended
        QTest::newRow("ended") << qint64(-1);
        QTest::newRow("no id") << qint64(0);
        QTest::newRow("negative") << qint64(-5);
        // Linux caps pid_max at 2^22 = 4194304, so this id cannot belong to a running process.
        QTest::newRow("above the largest id Linux gives") << qint64(4194305);
        QTest::newRow("beyond 32 bits") << (qint64(1) << 40);
    }
    void processAlreadyGoneCountsAsEnded()
    {
        QFETCH(qint64, processId);
        // The -1 row is replaced by the id of a real process that has already been waited for, so
        // the id once existed but no longer runs.
        if (processId == -1) {
            QProcess process;
            process.start("true", {});
            QVERIFY(process.waitForStarted(60000));
            processId = process.processId();
            QVERIFY(process.waitForFinished(60000));
        }
        ProcessWatch watch(processId);
        QSignalSpy ended(&watch, &ProcessWatch::ended);
        // For an id with no running process, the watch reports the end at once and terminate still
        // succeeds. The spy is connected after construction, so ended must arrive later, through
        // the event loop, for ended.wait to see it.
        QVERIFY(watch.waitForEnd(0));
        QVERIFY(watch.terminate());
        QVERIFY(ended.wait(60000));
    }

    void terminateEndsTheProcess()
    {
        QProcess process;
        process.start("cat", {});
        QVERIFY(process.waitForStarted(60000));
        ProcessWatch watch(process.processId());
        QVERIFY(watch.terminate());
        QVERIFY(watch.waitForEnd(60000));
        QVERIFY(process.waitForFinished(60000));
        // cat is killed rather than exiting by itself, which QProcess reports as CrashExit.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    }

    void libraryLoadsAndResolves()
    {
        NativeLibrary library;
        QVERIFY(!library.isLoaded());
        QVERIFY(!library.resolve("Toplam"));
        QVERIFY2(library.load(TEST_LIBRARY), qPrintable(library.errorString()));
        QVERIFY(library.isLoaded());
        auto toplam = reinterpret_cast<int (*)(int, int)>(library.resolve("Toplam"));
        auto ad = reinterpret_cast<const char *(*)()>(library.resolve("Ad"));
        QVERIFY(toplam && ad);
        // Calling through the resolved pointers shows the right symbols were found: 2 + 40 gives
        // 42, and Ad returns its fixed string.
        QCOMPARE(toplam(2, 40), 42);
        QCOMPARE(QByteArray(ad()), QByteArray("Galenos"));
        QVERIFY(!library.resolve("Yok"));

        NativeLibrary moved = std::move(library);
        QVERIFY(moved.isLoaded());
        QVERIFY(!library.isLoaded());
        moved.unload();
        QVERIFY(!moved.isLoaded());
        QVERIFY(!moved.resolve("Toplam"));
    }

    void libraryByWindowsPathInThePrefix()
    {
        TestPrefix prefix;
        QDir().mkpath(prefix.onDriveC("vorn/tovrik"));
        QVERIFY(QFile::copy(TEST_LIBRARY, prefix.onDriveC("vorn/tovrik/Galenos.so")));
        NativeLibrary library;
        // A Windows path is accepted and mapped through the prefix ignoring case, as program paths
        // are.
        QVERIFY2(library.load("C:\\Vorn\\TOVRIK\\galenos.so"), qPrintable(library.errorString()));
        QVERIFY(library.resolve("Ad"));
    }

    void libraryThatCannotLoad()
    {
        TestPrefix prefix;
        NativeLibrary library;
        // A PE image cannot be loaded as a native library, so load fails, leaves the object
        // unloaded and sets an error text.
        QVERIFY(!library.load(prefix.writeFile("drive_c/Galenos.dll", peImage())));
        QVERIFY(!library.isLoaded());
        QVERIFY(!library.errorString().isEmpty());
        QVERIFY(!library.resolve("Ayarlar"));
        QVERIFY(!library.load("c:\\yok\\Galenos.dll"));
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
