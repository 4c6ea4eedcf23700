// medrova-sign, run as the release manager runs it; what it writes is read
// by the program's own self-update.
#include "TestPrefix.h"
#include "TestSigning.h"

#include "update/SelfUpdate.h"
#include "update/Sha256.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace medrova::update;

namespace {

// The tool signs with this private key file. The tests rely on its public half being the one
// TestSigner::testKey() gives and the one in update-test-key.pub.
const QString TestKey = QStringLiteral(MEDROVA_TEST_SOURCE_DIR "/update-test-key.pem");

// exitCode stays -1 when the tool does not end within the wait or ends abnormally, so a hang or
// crash never passes for exit code 0 or 1.
struct Run
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Run sign(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(SIGN_TOOL), arguments);
    Run run;
    // The bound is two minutes. Output and error text are read even after a timeout, so the
    // QVERIFY2 messages can still show what the tool said.
    if (tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit)
        run.exitCode = tool.exitCode();
    run.output = tool.readAllStandardOutput();
    run.errors = tool.readAllStandardError();
    return run;
}

// What the program running `local` makes of the file.
SelfUpdate readBy(const QString &local, const QByteArray &file, const QByteArray &publicKey)
{
    // The file is judged as a program of version `local` would judge it. Its octets go straight to
    // versionFileReceived after start(), just as a received version file would.
    SelfUpdateSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.CompactVersion = local;
    settings.WindowCaption = QStringLiteral("Kirvo Medrova Sürüm 1.7.0.0");
    settings.publicKey = publicKey;
    SelfUpdate update(settings);
    update.start();
    update.versionFileReceived(0, file);
    return update;
}

} // namespace

class TestSignTool : public QObject
{
    Q_OBJECT

private slots:
    void writesASignedVersionFile()
    {
        TestPrefix prefix;
        const QByteArray exe = QByteArray("new build ").repeated(3000);
        const QString exeFile = prefix.writeFile("Medrova", exe);
        const QString out = prefix.root() + "/LastVersion.Txt";
        // The version is 17010 and readBy later runs as 1800. The test expects the program to go
        // on to download, so 17010 counts as newer.
        const Run run = sign({"--key", TestKey, "--version", "17010", "--url",
                              "http://guncelleme.example/updates/Medrova/Medrova-1.7.0.10", "--exe", exeFile,
                              "--out", out});
        QVERIFY2(run.exitCode == 0, run.errors.constData());

        const QByteArray file = readFileBytes(out);
        const QList<QByteArray> lines = file.split('\n');
        // The fifth line, the signature, is not compared octet by octet. It is checked instead by
        // reading the file with the right key and with another key.
        QCOMPARE(lines.size(), 6); // five lines, each ended by CR LF
        QCOMPARE(lines[0], QByteArray("17010\r"));
        QCOMPARE(lines[1], QByteArray("http://guncelleme.example/updates/Medrova/Medrova-1.7.0.10\r"));
        QCOMPARE(lines[2], QByteArray::number(exe.size()) + "\r");
        QCOMPARE(lines[3], sha256Hex(exe) + "\r");
        QCOMPARE(lines[5], QByteArray());

        const SelfUpdate update = readBy("1800", file, TestSigner::testKey().publicKey());
        QCOMPARE(update.state(), UpdateState::Downloading);
        QCOMPARE(update.ExpectedSize(), exe.size());
        // Another key's build refuses it.
        QCOMPARE(readBy("1800", file, TestSigner::freshKey().publicKey()).failure(), UpdateFailure::BadSignature);
    }

    // Lines 1-4 of an existing file are signed exactly as they stand.
    void signsAnExistingFile_data()
    {
        // signedPart is what the output must begin with, i.e. the four lines the signature covers.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArray>("signedPart");
        const QByteArray sha = QByteArray(64, 'e');
        QTest::newRow("LF") << versionLines("1701", "http://x/y", "5", sha, "\n")
                            << versionLines("1701", "http://x/y", "5", sha, "\n");
        QTest::newRow("CR") << versionLines("1701", "http://x/y", "5", sha, "\r")
                            << versionLines("1701", "http://x/y", "5", sha, "\r");
        // chopped(2) drops the final two-octet line end. Because signedPart still has it, the tool
        // must end the fourth line before it signs and appends.
        QTest::newRow("last line without its end") << versionLines("1701", "http://x/y", "5", sha).chopped(2)
                                                   << versionLines("1701", "http://x/y", "5", sha);
    }
    void signsAnExistingFile()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, signedPart);
        TestPrefix prefix;
        const QString in = prefix.writeFile("four.txt", lines);
        const QString out = prefix.root() + "/LastVersion.Txt";
        const Run run = sign({"--key", TestKey, "--sign", in, "--out", out});
        QVERIFY2(run.exitCode == 0, run.errors.constData());
        const QByteArray file = readFileBytes(out);
        QVERIFY(file.startsWith(signedPart));
        // '\n' and '\r' are each counted, and CR LF pairs, counted twice that way, are subtracted.
        // Every line end therefore counts once whatever its style, and 5 means four lines plus the
        // signature line.
        QCOMPARE(file.count('\n') + file.count('\r') - file.count("\r\n"), 5);
        // The version line is 1701 and the reader runs as 1700, so a valid signature must lead to
        // Downloading.
        QCOMPARE(readBy("1700", file, TestSigner::testKey().publicKey()).state(), UpdateState::Downloading);
    }

    void printsThePublicKeyForTheBuild()
    {
        const Run run = sign({"--key", TestKey, "--print-public-key"});
        QCOMPARE(run.exitCode, 0);
        // Both sides are trimmed, so only the key text must match, not a trailing line end.
        QCOMPARE(run.output.trimmed(), readFixture(MEDROVA_TEST_SOURCE_DIR, "update-test-key.pub").trimmed());
    }

    void refusesWhatWouldNotMakeAGoodFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Arguments starting with "@" are placeholders. The test turns them into paths inside its
        // TestPrefix, since the data function has none yet.
        const QString exe = QStringLiteral("@exe");
        const QStringList good{"--version", "1701", "--url", "http://x/y", "--exe", exe};
        // `with` swaps the value that follows `option` in `good` and puts the test key in front.
        // Each call uses an option that `good` contains, so indexOf never gives -1.
        const auto with = [&](const QString &option, const QString &value) {
            QStringList arguments = good;
            arguments[arguments.indexOf(option) + 1] = value;
            return QStringList{"--key", TestKey} + arguments;
        };
        QTest::newRow("no key") << good;
        QTest::newRow("key file missing") << QStringList{"--key", "@dir/yok.pem"} + good;
        // The key file exists but holds plain text, so reading a key from it must fail.
        QTest::newRow("key file not a key") << QStringList{"--key", exe} + good;
        QTest::newRow("dotted version") << with("--version", "1.7.0.1");
        QTest::newRow("version 0") << with("--version", "0");
        QTest::newRow("signed version") << with("--version", "+1701");
        QTest::newRow("empty URL") << with("--url", "");
        QTest::newRow("URL of two lines") << with("--url", "http://x/\r\ny");
        QTest::newRow("executable missing") << with("--exe", "@dir/yok");
        QTest::newRow("executable empty") << with("--exe", "@empty");
        QTest::newRow("lines and a file to sign") << QStringList{"--key", TestKey, "--sign", "@four"} + good;
        QTest::newRow("nothing to sign") << QStringList{"--key", TestKey};
        // The "@three", "@five" and "@nohash" files are made in refusesWhatWouldNotMakeAGoodFile:
        // three lines, four lines plus a fifth, and a fourth line that is not a 64-character hash.
        QTest::newRow("three lines to sign") << QStringList{"--key", TestKey, "--sign", "@three"};
        QTest::newRow("five lines to sign") << QStringList{"--key", TestKey, "--sign", "@five"};
        QTest::newRow("line 4 no hash") << QStringList{"--key", TestKey, "--sign", "@nohash"};
    }
    void refusesWhatWouldNotMakeAGoodFile()
    {
        QFETCH(QStringList, arguments);
        TestPrefix prefix;
        const QByteArray four = versionLines("1701", "http://x/y", "5", QByteArray(64, 'e'));
        const QMap<QString, QString> files{
            {"@exe", prefix.writeFile("exe", "not a key, an executable")},
            {"@empty", prefix.writeFile("empty", {})},
            {"@four", prefix.writeFile("four", four)},
            {"@three", prefix.writeFile("three", "1701\r\nhttp://x/y\r\n5\r\n")},
            {"@five", prefix.writeFile("five", four + "sonra\r\n")},
            {"@nohash", prefix.writeFile("nohash", "1701\r\nhttp://x/y\r\n5\r\nabc\r\n")},
        };
        // "@dir" is replaced inside an argument first, then a whole argument is looked up in the
        // map. "@dir/yok.pem" thus becomes a path that does not exist, while "@exe" becomes the
        // written file.
        for (QString &argument : arguments) {
            argument.replace("@dir", prefix.root());
            argument = files.value(argument, argument);
        }
        const QString out = prefix.root() + "/LastVersion.Txt";
        const Run run = sign(arguments + QStringList{"--out", out});
        // Exactly 1 is required. The -1 of a hang or crash, or any other code, fails the row.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.errors.startsWith("medrova-sign: "));
        // A refused run must leave no output file behind, not even a partial one.
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestSignTool)
#include "tst_signtool.moc"
