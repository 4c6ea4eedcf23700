// The hand-over to the update companion and the companion itself, with real
// processes: stand-ins for the program (tests/update/dummy) are replaced,
// started and put back by the real carried companion.
#include "TestPrefix.h"

#include "platform/Error.h"
#include "platform/ProcessWait.h"
#include "update/CompanionStart.h"
#include "update/HandOver.h"
#include "update/Sha256.h"
#include "update/StoredFiles.h"
#include "update/UpdateHandshake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::update;

namespace {

// The companion's exit codes (tools/delfile/Companion.h).
enum Outcome { Replaced = 0, RolledBack = 1, NoHandOver = 2, NotVerified = 3 };

// Two minutes for each wait on a process or file.
constexpr int Long = 120 * 1000; // generous: the test machine may be busy

// Owner rwx, group r-x, others nothing: the mode the program is given, and must still have after a
// replacement or a roll-back.
const QFileDevice::Permissions ProgramPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;

// The file's mode bits (owner, group, others), without Qt's "this user" view of them.
QFileDevice::Permissions modeOf(const QString &file)
{
    // The User bits tell what the current user may do and would make the comparison depend on who
    // runs the test, so they are masked out.
    return QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

QByteArray sha256Of(const QString &file)
{
    // An empty result when the file cannot be hashed, so a missing file never matches a real
    // 64-digit hash.
    return sha256HexOfFile(file).value_or(QByteArray());
}

// A program folder in a fresh prefix: the running program (a stand-in), the
// carried companion written out as the program writes it, and a verified
// download in "c:\vorn\tovrik\Medv.exe".
class Installation
{
public:
    // Copies the old build as the program and the new build as the verified download, writes the
    // companion out, and keeps both byte sets for later comparisons.
    Installation(const QString &oldBuild, const QString &newBuild)
    {
        QDir().mkpath(folder());
        QDir().mkpath(prefix.onDriveC("vorn/tovrik"));
        QFile::copy(oldBuild, program());
        // The copy's mode is set explicitly, so the tests can check that a replacement keeps
        // exactly ProgramPermissions.
        QFile::setPermissions(program(), ProgramPermissions);
        QFile::copy(newBuild, download());
        // The companion comes from the stored files, the same way the program writes it out.
        ExtractStoredFile("DelFile", folder() + "/DelFile.Exe");
        oldBytes = readFileBytes(program());
        newBytes = readFileBytes(download());
    }
    ~Installation()
    {
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished(Long);
        }
    }

    QString folder() const { return prefix.onDriveC("Program Files/Medrova"); }
    QString program() const { return folder() + "/medrova"; }
    QString download() const { return prefix.onDriveC("vorn/tovrik/Medv.exe"); }
    QString handOverFile() const { return folder() + "/DelFile.Txt"; }
    QStringList runs() const
    {
        // The log ends with '\n', so the split leaves an empty last entry, which is dropped.
        QStringList lines = QString::fromUtf8(readFileBytes(folder() + "/runs.log")).split('\n');
        lines.removeAll(QString());
        return lines;
    }

    // The old version runs until its standard input closes.
    bool startProgram()
    {
        running.start(program(), {});
        if (!running.waitForStarted(Long))
            return false;
        const QString me = "old " + QString::number(running.processId());
        return QTest::qWaitFor([&] { return runs().contains(me); }, Long);
    }
    void endProgram()
    {
        running.closeWriteChannel();
        running.waitForFinished(Long);
    }

    HandOver handOver(int startWaitSeconds = DefaultStartWaitSeconds) const
    {
        HandOver result;
        // The pid is read now, so a hand-over taken before endProgram still names the ended
        // process.
        result.processId = running.processId();
        result.programFile = program();
        result.downloadedFile = download();
        // The hash of the download as it is now; changing the file afterwards makes it mismatch,
        // as the "tampered" row does.
        result.sha256 = sha256Of(download());
        result.startWaitSeconds = startWaitSeconds;
        return result;
    }

    // Runs the companion as the program starts it: no arguments, in its folder.
    void startCompanion()
    {
        // The companion runs in the program folder, where it looks for DelFile.Txt.
        companion.setWorkingDirectory(folder());
        companion.start(folder() + "/DelFile.Exe", {});
    }
    int companionResult()
    {
        // -1 for a timeout or a crash, a value no Outcome takes.
        if (!companion.waitForFinished(Long) || companion.exitStatus() != QProcess::NormalExit)
            return -1;
        return companion.exitCode();
    }

    TestPrefix prefix;
    QProcess running;
    QProcess companion;
    QByteArray oldBytes;
    QByteArray newBytes;
};

} // namespace

class TestCompanion : public QObject
{
    Q_OBJECT

private slots:
    void handOverFileRoundTrip()
    {
        HandOver handOver;
        handOver.processId = 4242;
        handOver.programFile = QString::fromUtf8("/opt/Eczane Şişli/medrova");
        handOver.downloadedFile = "/home/e/.wine/drive_c/vorn/tovrik/Medv.exe";
        // 64 hex digits, the length of a SHA-256 in hex.
        handOver.sha256 = QByteArray(64, 'a');
        handOver.startWaitSeconds = 15;
        const QByteArray bytes = formatHandOver(handOver);
        // The format line comes first, then the process id.
        QVERIFY(bytes.startsWith("MedrovaHandOver=1\r\nProcessId=4242\r\n"));
        QVERIFY(parseHandOver(bytes) == handOver);
        // Any line end reads the same; the wait is optional.
        QByteArray lf = bytes;
        lf.replace("\r\n", "\n");
        QVERIFY(parseHandOver(lf) == handOver);
        // With the wait line gone the parse still succeeds and the default wait is used.
        lf.replace("StartWaitSeconds=15\n", "");
        QCOMPARE(parseHandOver(lf)->startWaitSeconds, DefaultStartWaitSeconds);

        TestPrefix prefix;
        // A longer earlier file: the new one must replace it whole, leaving no tail of the old
        // bytes.
        const QString file = prefix.writeFile("DelFile.Txt", "an earlier one, longer than the new one ..........");
        writeHandOverFile(file, handOver);
        QVERIFY(readHandOverFile(file) == handOver);
        // Only DelFile.Txt is left in the folder, so the write leaves no temporary file behind.
        QCOMPARE(QDir(prefix.root()).entryList(QDir::Files), QStringList{"DelFile.Txt"});
    }

    void handOverFileThatDoesNotParse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = "MedrovaHandOver=1\r\nProcessId=10\r\nProgram=/a/medrova\r\nDownload=/b/Medv.exe\r\nSha256="
            + QByteArray(64, 'b') + "\r\n";
        QVERIFY(parseHandOver(good));
        // Each row copies `good` first, since replace changes the array it is called on.
        const auto without = [&](const char *line) { return QByteArray(good).replace(line, ""); };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no first line") << without("MedrovaHandOver=1\r\n");
        QTest::newRow("another format") << QByteArray(good).replace("HandOver=1", "HandOver=2");
        QTest::newRow("no process") << without("ProcessId=10\r\n");
        QTest::newRow("process 0") << QByteArray(good).replace("ProcessId=10", "ProcessId=0");
        QTest::newRow("process not a number") << QByteArray(good).replace("ProcessId=10", "ProcessId=1x");
        QTest::newRow("no program") << without("Program=/a/medrova\r\n");
        QTest::newRow("relative program") << QByteArray(good).replace("Program=/a/", "Program=a/");
        QTest::newRow("no download") << without("Download=/b/Medv.exe\r\n");
        QTest::newRow("short hash") << QByteArray(good).replace(QByteArray(64, 'b'), QByteArray(63, 'b'));
        QTest::newRow("hash not hex") << QByteArray(good).replace(QByteArray(64, 'b'), QByteArray(64, 'x'));
        QTest::newRow("a key twice") << good + "ProcessId=11\r\n";
        QTest::newRow("a line without =") << good + "hmm\r\n";
        // The wait must lie in a range: 0 and 3601 are refused while 15 parses above.
        QTest::newRow("no wait") << good + "StartWaitSeconds=0\r\n";
        QTest::newRow("wait too long") << good + "StartWaitSeconds=3601\r\n";
    }
    void handOverFileThatDoesNotParse()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!parseHandOver(bytes));
    }

    void handOverThatCannotBeWrittenIsAnError()
    {
        TestPrefix prefix;
        HandOver handOver;
        handOver.processId = 1;
        handOver.programFile = "/a/medrova";
        handOver.downloadedFile = "/b/Medv.exe";
        handOver.sha256 = QByteArray(64, 'c');
        try {
            // The folder "yok" does not exist, so the write must fail with an error naming the
            // file.
            writeHandOverFile(prefix.root() + "/yok/DelFile.Txt", handOver);
            QFAIL("written into a missing folder");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains("yok/DelFile.Txt"), qPrintable(error.message()));
        }
        // A line end inside a path would break the line format, so formatHandOver throws instead.
        handOver.programFile = "/a/med\nrova";
        QVERIFY_THROWS_EXCEPTION(Error, formatHandOver(handOver));
    }

    // The program's last step, for real: the carried companion and the
    // hand-over are written and the companion, started hidden, replaces the
    // program once it has ended.
    void programHandsOverToTheCarriedCompanion()
    {
        Installation at(DUMMY_OLD, DUMMY_NEW);
        // The extracted companion is removed so the check below shows that startCompanion writes
        // it itself.
        QFile::remove(at.folder() + "/DelFile.Exe");
        QVERIFY(at.startProgram());
        // The folder is given in Windows form; the companion and DelFile.Txt land in the prefix's
        // Program Files/Medrova folder.
        startCompanion("c:\\Program Files\\Medrova\\", at.handOver());
        QVERIFY(QFile::exists(at.folder() + "/DelFile.Exe"));
        QVERIFY(readHandOverFile(at.handOverFile()) == at.handOver());

        at.endProgram();
        // The new version, started by the companion, confirms through the handshake exactly once.
        QTRY_VERIFY_WITH_TIMEOUT(at.runs().filter(" confirmed").size() == 1, Long);
        QTRY_COMPARE_WITH_TIMEOUT(readFileBytes(at.program()), at.newBytes, Long);
        // After a successful replacement the hand-over file is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(at.handOverFile()), Long);
    }

    void companionThatCannotBeWrittenIsAnError()
    {
        TestPrefix prefix;
        HandOver handOver;
        handOver.processId = 1;
        handOver.programFile = "/a/medrova";
        handOver.downloadedFile = "/b/Medv.exe";
        handOver.sha256 = QByteArray(64, 'c');
        try {
            startCompanion("c:\\Program Files\\Yok\\", handOver);
            QFAIL("companion written into a missing folder");
        } catch (const Error &error) {
            // The error names the companion's file in the Windows form of the folder that was
            // given.
            QVERIFY2(error.message().startsWith("Cannot create file \"c:\\Program Files\\Yok\\DelFile.Exe\". "),
                     qPrintable(error.message()));
        }
    }

    void replacementWaitsForTheProgramAndStartsTheNewVersion()
    {
        Installation at(DUMMY_OLD, DUMMY_NEW);
        QVERIFY(at.startProgram());
        writeHandOverFile(at.handOverFile(), at.handOver());
        at.startCompanion();
        // While the program runs, the companion waits and nothing changes.
        QVERIFY(!at.companion.waitForFinished(1500));
        QCOMPARE(readFileBytes(at.program()), at.oldBytes);

        at.endProgram();
        QCOMPARE(at.companionResult(), int(Replaced));
        QCOMPARE(readFileBytes(at.program()), at.newBytes);
        // The replacement keeps the program's mode bits.
        QCOMPARE(modeOf(at.program()), ProgramPermissions);
        const QStringList runs = at.runs();
        // Three lines: the old start, the new start by the companion, and its confirmation.
        QCOMPARE(runs.size(), 3);
        QVERIFY(runs[1].startsWith("new ") && runs[1].endsWith(" by-companion"));
        // section(' ', 0, 1) keeps "new <pid>", so the confirmation comes from that same process.
        QCOMPARE(runs[2], runs[1].section(' ', 0, 1) + " confirmed");
        // The old one is let go once the new one runs; the transfer copy and
        // the hand-over are done with.
        QVERIFY(!QFile::exists(at.program() + ".old"));
        QVERIFY(!QFile::exists(at.download()));
        QVERIFY(!QFile::exists(at.handOverFile()));
    }

    void aProgramAlreadyGoneCountsAsEnded()
    {
        Installation at(DUMMY_OLD, DUMMY_NEW);
        QVERIFY(at.startProgram());
        // The hand-over is taken while the program runs, so it names a pid that has ended before
        // the companion starts.
        const HandOver handOver = at.handOver();
        at.endProgram();
        writeHandOverFile(at.handOverFile(), handOver);
        at.startCompanion();
        QCOMPARE(at.companionResult(), int(Replaced));
        QCOMPARE(readFileBytes(at.program()), at.newBytes);
    }

    void newVersionThatDoesNotStartIsRolledBack_data()
    {
        QTest::addColumn<QString>("newBuild");
        QTest::addColumn<int>("startWaitSeconds");
        // The broken build exits at once with code 3, so the 60-second wait never runs out; the
        // silent one never confirms, so 2 seconds end its wait.
        QTest::newRow("ends at once") << QString(DUMMY_BROKEN) << 60;
        QTest::newRow("never says it runs") << QString(DUMMY_SILENT) << 2;
    }
    void newVersionThatDoesNotStartIsRolledBack()
    {
        QFETCH(QString, newBuild);
        QFETCH(int, startWaitSeconds);
        Installation at(DUMMY_OLD, newBuild);
        QVERIFY(at.startProgram());
        writeHandOverFile(at.handOverFile(), at.handOver(startWaitSeconds));
        at.startCompanion();
        at.endProgram();
        QCOMPARE(at.companionResult(), int(RolledBack));

        // After a roll-back the program holds the old bytes again, with its mode and no ".old"
        // copy left.
        QCOMPARE(readFileBytes(at.program()), at.oldBytes);
        QCOMPARE(modeOf(at.program()), ProgramPermissions);
        QVERIFY(!QFile::exists(at.program() + ".old"));
        // The download is kept after a roll-back.
        QCOMPARE(readFileBytes(at.download()), at.newBytes);
        // The old version is started again after the companion ends, so its line is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(at.runs().size(), 3, Long);
        const QStringList runs = at.runs();
        QVERIFY2(runs[1].endsWith(" by-companion"), qPrintable(runs.join('|')));
        // The restarted old version gets the roll-back notice; the dummy then skips its read loop
        // and ends by itself.
        QVERIFY2(runs[2].startsWith("old ") && runs[2].endsWith(" rolled-back"), qPrintable(runs.join('|')));
        // A new version still running is ended before the old one comes back.
        platform::ProcessWatch tried(runs[1].section(' ', 1, 1).toLongLong());
        QVERIFY(tried.waitForEnd(Long));
    }

    // Before the program has ended, a hand-over that does not hold changes
    // nothing and starts nothing.
    void badHandOverChangesNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("outcome");
        QTest::newRow("no hand-over file") << "none" << int(NoHandOver);
        QTest::newRow("not a hand-over file") << "garbage" << int(NoHandOver);
        QTest::newRow("program not there") << "no program" << int(NoHandOver);
        QTest::newRow("download is the program") << "same file" << int(NoHandOver);
        // The last two rows pass the parse but fail on the download's hash.
        QTest::newRow("download changed after the check") << "tampered" << int(NotVerified);
        QTest::newRow("download gone") << "no download" << int(NotVerified);
    }
    void badHandOverChangesNothing()
    {
        QFETCH(QString, problem);
        QFETCH(int, outcome);
        Installation at(DUMMY_OLD, DUMMY_NEW);
        QVERIFY(at.startProgram());
        HandOver handOver = at.handOver();
        // Only a ProcessId line, without the format line, so nothing parses.
        if (problem == "garbage")
            at.prefix.writeFile("drive_c/Program Files/Medrova/DelFile.Txt", "ProcessId=1\r\n");
        if (problem == "no program")
            handOver.programFile = at.folder() + "/yok";
        if (problem == "same file")
            handOver.downloadedFile = at.program();
        // Every row but these two writes a hand-over, altered as its row needs.
        if (problem != "none" && problem != "garbage")
            writeHandOverFile(at.handOverFile(), handOver);
        if (problem == "tampered") {
            QByteArray changed = at.newBytes;
            // Flipping bit 0x20 of byte 100 keeps the size but changes the hash.
            changed[100] = char(changed[100] ^ 0x20);
            at.prefix.writeFile("drive_c/vorn/tovrik/Medv.exe", changed);
        }
        if (problem == "no download")
            QFile::remove(at.download());

        at.startCompanion();
        QCOMPARE(at.companionResult(), outcome);
        // The program is still running: on a bad hand-over the companion ends without waiting for
        // it.
        QCOMPARE(at.running.state(), QProcess::Running);
        QCOMPARE(readFileBytes(at.program()), at.oldBytes);
        QCOMPARE(modeOf(at.program()), ProgramPermissions);
        QVERIFY(!QFile::exists(at.program() + ".old"));
        // No other start is noted: nothing was started in place of the program.
        QCOMPARE(at.runs().size(), 1);
    }

    void handshakeTakesOnlyTheStartedProcess()
    {
        StartHandshake handshake;
        QVERIFY2(handshake.listen(), qPrintable(handshake.errorString()));
        QSignalSpy started(&handshake, &StartHandshake::started);
        QLocalSocket other, stranger, expected;
        // All three clients are connected, and below all have written, before the expected pid is
        // named.
        for (QLocalSocket *socket : {&other, &stranger, &expected}) {
            socket->connectToServer(handshake.serverName());
            QVERIFY(socket->waitForConnected(Long));
        }
        other.write("started 111\n");
        stranger.write("merhaba\n");
        expected.write("started 222\n");
        // The pid is named only after "started 222" was written, so that earlier message must
        // still be matched.
        handshake.expectProcess(222);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Long);
        QTRY_VERIFY_WITH_TIMEOUT(expected.canReadLine(), Long);
        // Only the expected process is answered, with "ok".
        QCOMPARE(expected.readLine(), QByteArray("ok\n"));
        // A line not of the form "started <pid>" gets its connection closed, while a started line
        // with another pid stays open and unanswered.
        QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, Long);
        QVERIFY(!other.canReadLine());
        QVERIFY(handshake.hasStarted());
    }

    void withoutTheCompanionNothingIsAnnounced()
    {
        // Without the handshake variable the announcement returns false.
        qunsetenv(HandshakeVariable);
        QVERIFY(!announceUpdateStarted(100));
        qputenv(RolledBackVariable, "1");
        // The notice is taken once: a second call returns false.
        QVERIFY(takeRolledBackNotice());
        QVERIFY(!takeRolledBackNotice());
    }
};

QTEST_GUILESS_MAIN(TestCompanion)
#include "tst_companion.moc"
