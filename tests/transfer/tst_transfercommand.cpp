/*
 * Tests that the transfer command writes the host's wholesaler name list (depo.ini) byte for byte
 * into c:\vorn\tovrik\set of a test prefix, then starts the take-over tool with "F" and the
 * wholesaler's code, or tells the user when no tool can be started. Each test builds a fresh
 * TestPrefix, runs TransferCommand against a RecordingMessages sink and checks the files and the
 * recorded informations. The failed-write test starts this same executable again with
 * "--name-list-under-limit", so the file-size limit binds only that child; main checks for that
 * argument before any test runs.
 */
#include "FileSizeLimit.h"
#include "RecordingMessages.h"
#include "TestPrefix.h"

#include "channels/WholesalerTable.h"
#include "platform/Error.h"
#include "platform/ProgramLauncher.h"
#include "transfer/TransferCommand.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::transfer;

namespace {

// The data folder as the host names it; the tool's place follows from it, as
// toolIsLookedForOnTheDriveOfTheDataFolder shows for d:.
const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");
// The information given when no tool can be started; the tests compare it in full, so it must
// match the command's text exactly.
const QString Tolmarin = QStringLiteral(
    "Aktarma İşlemini VORN Eczane Programının Yüklü Olduğu Makinada Çalışan Tolmarin Programından Yapabilirsiniz!");

// A native tool that writes its arguments beside itself.
void installRecordingTool(const TestPrefix &prefix, const QString &relative)
{
    // The script writes its whole argument list, joined by blanks and with no line end, to
    // args.txt in its own folder, so a test can read back what the command passed to "aktar.exe".
    const QString path = prefix.writeFile(relative, "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/args.txt\"\n");
    // Without the owner's execute bit the script could not start, and the command would tell the
    // user instead of running it.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// The child for the test of a failed write: runs the command (which writes
// the name list first) while no file may grow beyond `limit` bytes.
// 0: it went through; 3: refused with an error; 5: no such limit here.
int writeNameListUnderLimit(qint64 limit)
{
    // 5 lets the parent skip instead of fail on a system that cannot limit file size.
    if (!limitFileSize(limit))
        return 5;
    RecordingMessages sink;
    try {
        // The name list is written before the tool is looked for, so with the limit in force the
        // write fails first and the command throws.
        TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(4);
        return 0;
    } catch (const Error &) {
        return 3;
    }
}

} // namespace

class TestTransferCommand : public QObject
{
    Q_OBJECT
private slots:
    void nameListIsWrittenByteForByte()
    {
        TestPrefix prefix;
        QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
        RecordingMessages sink;
        // The exact bytes hostNameList must produce, kept as a fixture beside the test sources.
        const QByteArray expected = readFixture(QStringLiteral(MEDROVA_TEST_SOURCE_DIR), "depo.ini.expected");
        const QString list = prefix.onDriveC("vorn/tovrik/set/depo.ini");
        // A longer file is already there: a write that did not truncate would leave part of these
        // 2000 bytes after the expected content.
        prefix.writeFile("drive_c/vorn/tovrik/set/depo.ini", QByteArray(2000, 'x')); // truncated, not kept

        TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(4);
        QCOMPARE(readFileBytes(list), expected);
        // A second run with another code writes the same bytes: the list does not depend on the
        // code.
        TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(15);
        QCOMPARE(readFileBytes(list), expected);
        // wholesalerNameList gives the same bytes without writing any file.
        QCOMPARE(wholesalerNameList(medrova::channels::hostNameList()), expected);
        // No tool on this machine: the list is written all the same, then the user is told.
        QCOMPARE(sink.informations, QStringList({Tolmarin, Tolmarin}));
    }

    // The list is the host's file: a write that fails half-way (the file may
    // not grow past 100 bytes) leaves the host's own version as it was.
    void failedWriteKeepsTheHostsList()
    {
        TestPrefix prefix;
        // 11 + 20 × 18 = 371 bytes, well past the 100-byte limit, so a write in place would be cut
        // off part-way.
        const QByteArray hosts = "[Depolar]\r\n" + QByteArray("4=Hastane Deposu\r\n").repeated(20);
        const QString list = prefix.writeFile("drive_c/vorn/tovrik/set/depo.ini", hosts);
        // Runs this test program again as a child, which reaches writeNameListUnderLimit through
        // main.
        const int result = runThisProgram({"--name-list-under-limit", "100"});
        if (result == 5)
            QSKIP("no file-size limit on this system");
        // 3: the command refused with an Error rather than going through.
        QCOMPARE(result, 3);
        QVERIFY(readFileBytes(list) == hosts);
        // Hidden files are listed too, so a left-over temporary file would show; only depo.ini may
        // remain.
        QCOMPARE(QDir(prefix.onDriveC("vorn/tovrik/set")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"depo.ini"});
    }

    void toolIsStartedWithTheCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        // The code goes to the tool as "F" with its decimal digits and no padding; 10 gives "F10".
        QTest::newRow("Selçuk") << 4 << "F4";
        QTest::newRow("Vetilpa, two digits") << 10 << "F10";
        QTest::newRow("Lokman") << 15 << "F15";
    }
    void toolIsStartedWithTheCode()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        TestPrefix prefix;
        QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
        installRecordingTool(prefix, "drive_c/vorn/tovrik/aktar.exe");
        RecordingMessages sink;
        TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(code);
        QVERIFY(QFile::exists(prefix.onDriveC("vorn/tovrik/set/depo.ini")));
        // The tool may still be running when run returns, so args.txt is polled for up to 30
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFileBytes(prefix.onDriveC("vorn/tovrik/args.txt"))), argument, 30000);
        // A started tool means the user is told nothing.
        QVERIFY(sink.informations.isEmpty());
    }

    void missingSetFolderGivesOnlyTheFileError()
    {
        TestPrefix prefix;
        // Only tovrik exists; the set folder is missing.
        QDir().mkpath(prefix.onDriveC("vorn/tovrik"));
        RecordingMessages sink;
        try {
            TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(4);
            QFAIL("no error");
        } catch (const Error &error) {
            QVERIFY2(error.message().startsWith("Cannot create file \"c:\\vorn\\tovrik\\set\\depo.ini\". "),
                     qPrintable(error.message()));
            // The message must go on past the path with a reason, not end there.
            QVERIFY(error.message().size() > QString("Cannot create file \"c:\\vorn\\tovrik\\set\\depo.ini\". ").size());
        }
        QVERIFY(sink.informations.isEmpty());
        // The command does not create the missing set folder.
        QVERIFY(!QDir(prefix.onDriveC("vorn/tovrik/set")).exists());
    }

    void toolIsLookedForOnTheDriveOfTheDataFolder()
    {
        TestPrefix prefix;
        QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
        installRecordingTool(prefix, "drive_c/vorn/tovrik/aktar.exe");
        RecordingMessages sink;
        // A data folder on d: while the prefix only has c:.
        TransferCommand command(QStringLiteral("d:\\vorn\\tolmar\\data\\"), medrova::channels::hostNameList(), sink);
        QCOMPARE(command.toolPath(), QStringLiteral("d:\\vorn\\tovrik\\aktar.exe"));
        command.run(4);
        // The list stays on c:, the tool on c: is not the one looked for.
        QVERIFY(QFile::exists(prefix.onDriveC("vorn/tovrik/set/depo.ini")));
        // One information only: the script on c: is not started for a data folder on d:.
        QCOMPARE(sink.informations, QStringList{Tolmarin});
    }

    void windowsToolWithoutWineIsReported()
    {
        TestPrefix prefix;
        // A PATH without wine, as on a machine that lacks it.
        const QByteArray oldPath = qgetenv("PATH");
        // PATH points at a folder under the prefix root that holds nothing, so no wine can be
        // found.
        qputenv("PATH", QFile::encodeName(prefix.root() + "/empty"));
        QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
        // peImage gives a Windows executable image, which the command can only start through wine.
        prefix.writeFile("drive_c/vorn/tovrik/aktar.exe", peImage());
        RecordingMessages sink;
        TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(4);
        // PATH is put back before the checks, because a failing QCOMPARE returns at once.
        qputenv("PATH", oldPath);
        // Exactly one information, and it names Wine rather than giving the Tolmarin text.
        QCOMPARE(sink.informations.size(), 1);
        QVERIFY2(sink.informations[0].contains("Wine"), qPrintable(sink.informations[0]));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The child mode is taken before qExec, so QTest's argument parsing never sees
    // "--name-list-under-limit".
    if (arguments.size() == 3 && arguments[1] == "--name-list-under-limit")
        return writeNameListUnderLimit(arguments[2].toLongLong());
    TestTransferCommand test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_transfercommand.moc"
