// The self-update's decisions: the version file, its signature, the
// downloaded file's checks and the actions the window is asked to carry out.
#include "TestPrefix.h"
#include "TestSigning.h"

#include "update/SelfUpdate.h"
#include "update/Sha256.h"
#include "update/Signature.h"
#include "update/UpdateKey.h"
#include "update/VersionFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <limits>

using namespace medrova::update;

// Declaring both enums as metatypes lets QTest::addColumn and QFETCH carry UpdateState and
// UpdateFailure values in the data tables below; the data-driven tests depend on it.
Q_DECLARE_METATYPE(UpdateState)
Q_DECLARE_METATYPE(UpdateFailure)

namespace {

// Every expected caption is built from this one text, which settingsFor hands to SelfUpdate as
// WindowCaption, so changing it here changes every expectation consistently.
const QString Caption = QStringLiteral("Kirvo Medrova Sürüm 1.7.0.0");
// The current and downloading captions are the window caption with a suffix appended.
const QString CurrentCaption = Caption + QStringLiteral(" (Son Sürüm Kullanılıyor!)");
const QString DownloadingCaption = Caption + QStringLiteral(" (Yeni Sürüm Alınıyor!)");
// Unlike the two suffixed captions, the failure caption replaces the whole window caption.
const QString FailedCaption = QStringLiteral("Yeni Sürüm Alım İşlemi Başarısız!");

// Readable action lists for comparison.
QStringList describe(const UpdateActions &actions)
{
    QStringList out;
    for (const UpdateAction &a : actions) {
        // There is no default case, so an action of a kind not listed here adds nothing to the
        // output and a comparison would not notice it.
        switch (a.kind) {
        case UpdateAction::Kind::FetchVersionFile:
            out << "fetch " + a.url;
            break;
        case UpdateAction::Kind::StartDownload:
            // The download line carries URL, local target and size, so a wrong target path or
            // announced size shows up directly in a failed comparison.
            out << "download " + a.url + " -> " + a.target + " (" + QString::number(a.size) + ")";
            break;
        case UpdateAction::Kind::SetCaption:
            out << "caption " + a.text;
            break;
        case UpdateAction::Kind::ShowDownloadPanel:
            out << "panel " + a.text + " / " + QString::number(a.size);
            break;
        case UpdateAction::Kind::HideDownloadPanel:
            out << "hide panel";
            break;
        case UpdateAction::Kind::ShowError:
            out << "error " + a.text;
            break;
        case UpdateAction::Kind::HandOver:
            // The hash is hex text, which is plain ASCII, so fromLatin1 converts it unchanged.
            out << "hand over " + a.target + " " + QString::fromLatin1(a.sha256);
            break;
        case UpdateAction::Kind::FinishStartup:
            out << "FinishStartup";
            break;
        }
    }
    return out;
}

// The server is given without a scheme or path; the fetch action later turns it into the full
// LastVersion.Txt URL. Passing an empty key models a build that carries no update key.
SelfUpdateSettings settingsFor(const QString &compactVersion, QByteArray publicKey = TestSigner::testKey().publicKey())
{
    SelfUpdateSettings settings;
    settings.server = QStringLiteral("127.0.0.1:8080");
    // The running key is compared as an integer with the first line of the version file; text that
    // is not a plain number counts as 0, as the "1.7" row shows.
    settings.CompactVersion = compactVersion;
    settings.WindowCaption = Caption;
    settings.publicKey = std::move(publicKey);
    return settings;
}

// A machine that has received `body` for the running version `local`.
SelfUpdate afterVersionFile(const QString &local, const QByteArray &body, UpdateActions *actions = nullptr)
{
    // start() must come first, because a version file received before start is ignored
    // (eventsOutOfTurnAreIgnored), and error code 0 stands for a successful request.
    SelfUpdate update(settingsFor(local));
    update.start();
    const UpdateActions got = update.versionFileReceived(0, body);
    if (actions)
        *actions = got;
    return update;
}

// The literal is split after \x7f so the hex escape does not swallow the following E; the first 16
// octets repeated 1000 times give a 16000-octet file.
const QByteArray Exe = QByteArray("\x7f" "ELF new version ", 16).repeated(1000);
// The expected hash comes from QCryptographicHash rather than sha256Hex, so the code under test is
// not checked against itself.
const QByteArray ExeSha = QCryptographicHash::hash(Exe, QCryptographicHash::Sha256).toHex();
const QByteArray ExeSize = QByteArray::number(Exe.size());
// The URL's last part differs from the local target name c:\vorn\tovrik\Medv.exe, which shows the
// target is not taken from the URL.
const QByteArray Url = "http://127.0.0.1:8080/updates/Medrova/Medrova-1.7.0.1";

// The rows below treat the result as the four lines (key, URL, size, hash) followed by a base64
// signature line, all ending in lineEnd; the default key 1701 is newer than the running 1700 used
// by most tests.
QByteArray signedNewer(QByteArrayView key = "1701", QByteArrayView lineEnd = "\r\n")
{
    return TestSigner::testKey().signedFile(versionLines(key, Url, ExeSize, ExeSha, lineEnd), lineEnd);
}

} // namespace

// SelfUpdate is driven here as a state machine: each event method returns the actions the window
// should perform, and only downloadFinished touches files, which live under a TestPrefix.
class TestSelfUpdate : public QObject
{
    Q_OBJECT

private slots:
    void linesEndInCrLfLfOrCr_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        // Empty input yields no line at all, not one empty line.
        QTest::newRow("empty") << QByteArray() << L{};
        QTest::newRow("one line, no end") << QByteArray("1") << L{"1"};
        // A final line end does not produce a trailing empty line, whereas a lone line end (next
        // row) yields exactly one empty line.
        QTest::newRow("one line, CR LF") << QByteArray("1\r\n") << L{"1"};
        QTest::newRow("only a line end") << QByteArray("\r\n") << L{""};
        QTest::newRow("LF") << QByteArray("a\nb\n") << L{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\rc") << L{"a", "b", "c"};
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << L{"a", "b", "c", "d"};
        // CR ends "a", then CR LF ends an empty line; the CR followed by CR LF is not merged into
        // one end.
        QTest::newRow("CR then CR LF is an empty line") << QByteArray("a\r\r\nb") << L{"a", "", "b"};
        // LF and CR in this order are two separate ends, so an empty line sits between them.
        QTest::newRow("LF then CR is an empty line") << QByteArray("a\n\rb") << L{"a", "", "b"};
    }
    void linesEndInCrLfLfOrCr()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        QList<QByteArray> got;
        // Each line's end is the offset just past its terminator; for "a\r\nb" the ends are 3 and
        // 4, and the last end must equal the input size so no trailing octets are lost.
        qsizetype previousEnd = 0;
        for (const VersionFileLine &line : splitVersionFile(bytes)) {
            got << line.text;
            // Each line with its end is exactly the octets up to `end`.
            QVERIFY(line.end > previousEnd || (line.end == previousEnd && line.text.isEmpty()));
            QVERIFY(bytes.mid(previousEnd, line.end - previousEnd).startsWith(line.text));
            previousEnd = line.end;
        }
        QCOMPARE(got, lines);
        QCOMPARE(previousEnd, bytes.size());
    }

    // The same text is read two ways: as an unsigned 64-bit key that falls back to 0, and as a
    // signed 64-bit size that falls back to -1 for anything that is not blanks around plain
    // decimal digits.
    void versionKeysAndSizes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint64>("key");
        QTest::addColumn<qint64>("size");
        const quint64 maxKey = std::numeric_limits<quint64>::max();
        const qint64 maxSize = std::numeric_limits<qint64>::max();
        QTest::newRow("plain") << QByteArray("1700") << quint64(1700) << qint64(1700);
        // Spaces and tabs are trimmed at both ends only; a blank between digits rejects the text
        // (the "blank inside" row).
        QTest::newRow("blanks around") << QByteArray(" \t17010 ") << quint64(17010) << qint64(17010);
        QTest::newRow("leading zeros") << QByteArray("01700") << quint64(1700) << qint64(1700);
        // "0" is a valid size here; rejecting a zero size happens later in SelfUpdate, as the
        // "size 0" row shows.
        QTest::newRow("zero") << QByteArray("0") << quint64(0) << qint64(0);
        QTest::newRow("plus sign") << QByteArray("+1700") << quint64(0) << qint64(-1);
        QTest::newRow("minus one") << QByteArray("-1") << quint64(0) << qint64(-1);
        QTest::newRow("empty") << QByteArray() << quint64(0) << qint64(-1);
        QTest::newRow("blank inside") << QByteArray("17 00") << quint64(0) << qint64(-1);
        QTest::newRow("letters after") << QByteArray("1700a") << quint64(0) << qint64(-1);
        QTest::newRow("hex") << QByteArray("0x10") << quint64(0) << qint64(-1);
        // Octets outside ASCII never count as digits.
        QTest::newRow("fullwidth digits") << QByteArray("\xef\xbc\x91\xef\xbc\x97") << quint64(0) << qint64(-1);
        QTest::newRow("largest 63-bit") << QByteArray("9223372036854775807") << quint64(maxSize) << maxSize;
        // 2^63 still fits the unsigned key but exceeds qint64, so the size is -1; the ULL suffix
        // is needed because the literal does not fit a signed long long.
        QTest::newRow("beyond 63 bits") << QByteArray("9223372036854775808") << quint64(9223372036854775808ULL)
                                        << qint64(-1);
        QTest::newRow("largest 64-bit") << QByteArray("18446744073709551615") << maxKey << qint64(-1);
        // One past the quint64 maximum overflows the key too, which then reads as 0 rather than
        // wrapping.
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551616") << quint64(0) << qint64(-1);
        QTest::newRow("far beyond") << QByteArray("99999999999999999999999999") << quint64(0) << qint64(-1);
    }
    void versionKeysAndSizes()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint64, key);
        QFETCH(qint64, size);
        QCOMPARE(readVersionKey(text), key);
        QCOMPARE(readAnnouncedSize(text), size);
    }

    // The keys are compared first, as integers; only a newer key makes the
    // other lines and the signature matter.
    void versionFileDecides_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<UpdateState>("state");
        QTest::addColumn<UpdateFailure>("failure");

        const TestSigner key = TestSigner::testKey();
        // Failure defaults to None, so rows ending in Current or Downloading need not name it.
        const auto row = [](const char *name, const QString &local, const QByteArray &body, UpdateState state,
                            UpdateFailure failure = UpdateFailure::None) {
            QTest::newRow(name) << local << body << state << failure;
        };
        using S = UpdateState;
        using F = UpdateFailure;
        // Key, URL and size without hash or signature: with these three lines present, the row
        // below expects BadSignature rather than MissingLine.
        const QByteArray unsigned3 = "1701\r\n" + Url + "\r\n" + ExeSize + "\r\n";

        // When the key is not newer, the rest of the file is never judged, signed or not.
        row("same key, signed", "1700", signedNewer("1700"), S::Current);
        row("same key, unsigned", "1700", "1700\r\n" + Url + "\r\n" + ExeSize + "\r\n", S::Current);
        row("older key", "1700", "1600\r\n", S::Current);
        row("one line 1", "1700", "1", S::Current);
        row("one line 1 with its line end", "1700", "1\r\n", S::Current);
        // Text that is not a number reads as key 0, which is never newer, so an error page leaves
        // the program current instead of failing.
        row("an error page counts as key 0", "1700", "<html><body>404</body></html>\r\n", S::Current);
        row("a key beyond 64 bits counts as 0", "1700", "99999999999999999999999\r\n", S::Current);
        // An integer comparison gives 1800 < 17010, although as text "1800" sorts after "17010".
        row("1800 is not newer than a running 17010", "17010", "1800\r\n", S::Current);
        // Only a completely empty body is a failure; a single line such as "1" is simply not
        // newer.
        row("empty file", "1700", "", S::Failed, F::EmptyFile);

        row("newer, signed, CR LF", "1700", signedNewer(), S::Downloading);
        row("newer, signed, LF", "1700", signedNewer("1701", "\n"), S::Downloading);
        row("newer, signed, CR", "1700", signedNewer("1701", "\r"), S::Downloading);
        row("17010 is newer than a running 1800", "1800", signedNewer("17010"), S::Downloading);
        // The running "1.7" counts as 0, so an announced key of 1 is newer.
        row("a running key that is no number counts as 0", "1.7", signedNewer("1"), S::Downloading);
        row("size with blanks", "1700", key.signedFile(versionLines("1701", Url, " " + ExeSize + " ", ExeSha)),
            S::Downloading);
        // chopped(2) removes the signature line's CR LF; blanks placed after the signature are
        // then still accepted.
        row("blanks after the signature", "1700", signedNewer().chopped(2) + "  \r\n", S::Downloading);
        // Text after the signature line is ignored and does not disturb verification.
        row("a sixth line is not read", "1700", signedNewer() + "sonra\r\n", S::Downloading);

        row("newer, one line", "1700", "1701\r\n", S::Failed, F::MissingLine);
        row("newer, two lines", "1700", "1701\r\n" + Url + "\r\n", S::Failed, F::MissingLine);
        // A signed file with an empty URL fails as MissingLine, so presence of the lines is
        // checked before the signature.
        row("newer, empty URL", "1700", key.signedFile(versionLines("1701", "", ExeSize, ExeSha)), S::Failed,
            F::MissingLine);
        row("size not a number", "1700", key.signedFile(versionLines("1701", Url, "yok", ExeSha)), S::Failed,
            F::BadSize);
        row("size -1", "1700", key.signedFile(versionLines("1701", Url, "-1", ExeSha)), S::Failed, F::BadSize);
        // A size of 0 passes readAnnouncedSize but is still rejected here as BadSize.
        row("size 0", "1700", key.signedFile(versionLines("1701", Url, "0", ExeSha)), S::Failed, F::BadSize);

        row("unsigned, three lines", "1700", unsigned3, S::Failed, F::BadSignature);
        row("four lines, no signature", "1700", versionLines("1701", Url, ExeSize, ExeSha), S::Failed,
            F::BadSignature);
        // A correctly signed file whose hash line is not a hash is reported as BadSignature.
        row("line 4 no hash", "1700", key.signedFile(versionLines("1701", Url, ExeSize, "abc")), S::Failed,
            F::BadSignature);
        row("signed by another key", "1700",
            TestSigner::freshKey().signedFile(versionLines("1701", Url, ExeSize, ExeSha)), S::Failed,
            F::BadSignature);
        QByteArray url = signedNewer();
        url.replace("Medrova-1.7.0.1", "Medrova-1.7.0.2");
        row("URL changed after signing", "1700", url, S::Failed, F::BadSignature);
        QByteArray newerKey = signedNewer();
        // Overwriting the first four octets keeps the key newer, so the signature check is reached
        // and fails.
        newerKey.replace(0, 4, "1702");
        row("key changed after signing", "1700", newerKey, S::Failed, F::BadSignature);
        QByteArray size = signedNewer();
        // Matching the size together with its surrounding CR LFs changes only the size line, to
        // 15999, and leaves the URL and hash untouched.
        size.replace("\r\n" + ExeSize + "\r\n", "\r\n" + QByteArray::number(Exe.size() - 1) + "\r\n");
        row("size changed after signing", "1700", size, S::Failed, F::BadSignature);
        QByteArray lineEnds = signedNewer();
        // Octets 4 and 5 are the CR LF after "1701"; with LF the line texts stay the same, yet the
        // signed octets differ, so line ends are covered by the signature.
        lineEnds.replace(4, 2, "\n");
        row("a line end changed after signing", "1700", lineEnds, S::Failed, F::BadSignature);
        const QByteArray lines = versionLines("1701", Url, ExeSize, ExeSha);
        const QByteArray signature = key.sign(lines).toBase64();
        // Characters outside base64 must reject the signature rather than being skipped.
        row("signature not base64", "1700", lines + signature.left(80) + "!!!!====\r\n", S::Failed,
            F::BadSignature);
        row("signature without its padding", "1700", lines + QByteArray(signature).replace("=", "") + "\r\n",
            S::Failed, F::BadSignature);
        // The 63 raw octets are encoded correctly but fall one short of an Ed25519 signature's 64.
        row("signature cut short", "1700", lines + key.sign(lines).left(63).toBase64() + "\r\n", S::Failed,
            F::BadSignature);
    }
    void versionFileDecides()
    {
        QFETCH(QString, local);
        QFETCH(QByteArray, body);
        QFETCH(UpdateState, state);
        QFETCH(UpdateFailure, failure);
        const SelfUpdate update = afterVersionFile(local, body);
        QCOMPARE(update.state(), state);
        QCOMPARE(update.failure(), failure);
        // Nothing is downloaded on any road but one.
        QCOMPARE(update.UpdateStage(), state == UpdateState::Downloading ? 1 : 0);
    }

    void eachRoadAsksForItsActions()
    {
        // Checking: the version file is fetched.
        SelfUpdate current(settingsFor("1700"));
        QCOMPARE(current.state(), UpdateState::Idle);
        QCOMPARE(describe(current.start()),
                 QStringList{"fetch http://127.0.0.1:8080/updates/Medrova/LastVersion.Txt"});
        QCOMPARE(current.state(), UpdateState::Checking);
        QCOMPARE(current.UpdateStage(), 0);
        // ExpectedSize stays -1 until a newer version has announced its size.
        QCOMPARE(current.ExpectedSize(), -1);
        // FinishStartup comes last, so the window completes its start only after the decision.
        QCOMPARE(describe(current.versionFileReceived(0, "1700\r\n")),
                 (QStringList{"caption " + CurrentCaption, "FinishStartup"}));

        // Downloading: caption, the panel with the size as its maximum, then the request.
        UpdateActions actions;
        SelfUpdate newer = afterVersionFile("1700", signedNewer(), &actions);
        // The panel's maximum is the announced size, and the download goes to the fixed target
        // whatever the URL's name.
        QCOMPARE(describe(actions),
                 (QStringList{"caption " + DownloadingCaption,
                              "panel Yeni Sürüm Alınıyor! Lütfen Bekleyiniz! / " + QString::fromLatin1(ExeSize),
                              "download " + QString::fromLatin1(Url) + " -> c:\\vorn\\tovrik\\Medv.exe ("
                                  + QString::fromLatin1(ExeSize) + ")"}));
        QCOMPARE(newer.UpdateStage(), 1);
        QCOMPARE(newer.ExpectedSize(), Exe.size());

        // The version request failed.
        SelfUpdate unreachable(settingsFor("1700"));
        unreachable.start();
        // A nonzero error code fails as VersionRequest without reading the body, even though that
        // body announces a newer key.
        QCOMPARE(describe(unreachable.versionFileReceived(7, "1701\r\n")),
                 (QStringList{"caption " + FailedCaption, "FinishStartup"}));
        QCOMPARE(unreachable.failure(), UpdateFailure::VersionRequest);
    }

    void noServerMeansNoCheck()
    {
        SelfUpdateSettings settings = settingsFor("1700");
        settings.server.clear();
        SelfUpdate update(settings);
        // Without a server there is no fetch; the state is NotChecked, and a later version file is
        // ignored.
        QCOMPARE(describe(update.start()), QStringList{"FinishStartup"});
        QCOMPARE(update.state(), UpdateState::NotChecked);
        QVERIFY(update.versionFileReceived(0, signedNewer()).isEmpty());
    }

    // Started again by the companion after the new version failed: the same
    // update is not tried again in this run.
    void afterARolledBackUpdateNothingIsFetched()
    {
        SelfUpdateSettings settings = settingsFor("1700");
        settings.afterRolledBackUpdate = true;
        SelfUpdate update(settings);
        // With afterRolledBackUpdate set, start() goes straight to the failure caption and fetches
        // nothing.
        QCOMPARE(describe(update.start()), (QStringList{"caption " + FailedCaption, "FinishStartup"}));
        QCOMPARE(update.failure(), UpdateFailure::RolledBack);
    }

    void aBuildWithoutKeyAcceptsNoUpdate()
    {
        SelfUpdate update(settingsFor("1700", QByteArray()));
        update.start();
        QCOMPARE(describe(update.versionFileReceived(0, signedNewer())),
                 (QStringList{"caption " + FailedCaption, "FinishStartup"}));
        // The missing key matters only once a newer key is announced; an old key still ends in
        // Current (below).
        QCOMPARE(update.failure(), UpdateFailure::NoKey);
        // Nothing newer announced: current, key or no key.
        SelfUpdate current(settingsFor("1700", QByteArray()));
        current.start();
        current.versionFileReceived(0, "1\r\n");
        QCOMPARE(current.state(), UpdateState::Current);
    }

    void eventsOutOfTurnAreIgnored()
    {
        SelfUpdate update(settingsFor("1700"));
        // Before start(), every event returns no actions and the state stays Idle.
        QVERIFY(update.versionFileReceived(0, signedNewer()).isEmpty());
        QVERIFY(update.downloadFinished(0, "c:\\vorn\\tovrik\\Medv.exe").isEmpty());
        QVERIFY(update.handOverFailed("x").isEmpty());
        QCOMPARE(update.state(), UpdateState::Idle);
        update.start();
        // A second start() is ignored, and so is a download result while still checking.
        QVERIFY(update.start().isEmpty());
        QVERIFY(update.downloadFinished(0, "c:\\vorn\\tovrik\\Medv.exe").isEmpty());
        // A body without a line end still reads key 1700, giving Current; a later version file
        // changes nothing.
        update.versionFileReceived(0, "1700");
        QVERIFY(update.versionFileReceived(0, signedNewer()).isEmpty());
        QCOMPARE(update.state(), UpdateState::Current);
    }

    // The size is measured on the downloaded file itself, then its hash is
    // checked; an unverified file does not stay.
    void downloadedFileIsChecked_data()
    {
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<UpdateFailure>("failure");
        QByteArray changed = Exe;
        // This changes octet 8000, keeping the size so that only the hash check can catch it.
        changed[Exe.size() / 2] = 'X';
        QTest::newRow("verified") << 0 << Exe << true << UpdateFailure::None;
        QTest::newRow("one octet short") << 0 << Exe.chopped(1) << true << UpdateFailure::SizeMismatch;
        QTest::newRow("one octet more") << 0 << Exe + "x" << true << UpdateFailure::SizeMismatch;
        QTest::newRow("same size, one octet changed") << 0 << changed << true << UpdateFailure::HashMismatch;
        QTest::newRow("an error page") << 0 << QByteArray("<html>404</html>") << true << UpdateFailure::SizeMismatch;
        // A nonzero error code fails as DownloadRequest before any size check, even when every
        // octet arrived (next row).
        QTest::newRow("broken transfer") << 56 << Exe.left(100) << true << UpdateFailure::DownloadRequest;
        QTest::newRow("failed, though all arrived") << 28 << Exe << true << UpdateFailure::DownloadRequest;
        // A missing file is reported as a size mismatch.
        QTest::newRow("nothing written") << 0 << QByteArray() << false << UpdateFailure::SizeMismatch;
    }
    void downloadedFileIsChecked()
    {
        QFETCH(int, errorCode);
        QFETCH(QByteArray, content);
        QFETCH(bool, fileThere);
        QFETCH(UpdateFailure, failure);
        TestPrefix prefix;
        // Another case than the target's: the file is found as on Windows.
        QDir().mkpath(prefix.onDriveC("vorn/tovrik"));
        const QString file = prefix.onDriveC("vorn/tovrik/medv.EXE");
        if (fileThere)
            prefix.writeFile("drive_c/vorn/tovrik/medv.EXE", content);

        SelfUpdate update = afterVersionFile("1700", signedNewer());
        QCOMPARE(update.state(), UpdateState::Downloading);
        const QStringList actions = describe(update.downloadFinished(errorCode, "c:\\vorn\\tovrik\\Medv.exe"));
        QCOMPARE(update.failure(), failure);
        if (failure == UpdateFailure::None) {
            QCOMPARE(update.state(), UpdateState::HandingOver);
            // On success the panel hides, the plain caption returns, and the hand-over names the
            // file's absolute host path and its verified hash; the file stays.
            QCOMPARE(actions, (QStringList{"hide panel", "caption " + Caption,
                                           "hand over " + QFileInfo(file).absoluteFilePath() + " "
                                               + QString::fromLatin1(ExeSha)}));
            QCOMPARE(readFileBytes(file), Exe);
        } else {
            QCOMPARE(update.state(), UpdateState::Failed);
            // On any failure the downloaded file is removed, so no unverified build remains at the
            // target.
            QCOMPARE(actions, (QStringList{"hide panel", "caption " + FailedCaption, "FinishStartup"}));
            QVERIFY(!QFile::exists(file));
        }
    }

    void companionThatCannotBeStartedEndsInFailedWithItsMessage()
    {
        TestPrefix prefix;
        prefix.writeFile("drive_c/vorn/tovrik/Medv.exe", Exe);
        SelfUpdate update = afterVersionFile("1700", signedNewer());
        update.downloadFinished(0, "c:\\vorn\\tovrik\\Medv.exe");
        QCOMPARE(update.state(), UpdateState::HandingOver);
        const QString message = QStringLiteral("Cannot create file \"c:\\Medrova\\DelFile.Exe\". Erişim engellendi");
        // The companion's message appears as an error between the failure caption and
        // FinishStartup.
        QCOMPARE(describe(update.handOverFailed(message)),
                 (QStringList{"caption " + FailedCaption, "error " + message, "FinishStartup"}));
        QCOMPARE(update.failure(), UpdateFailure::HandOver);
        // Once Failed, a repeated hand-over failure produces no actions.
        QVERIFY(update.handOverFailed(message).isEmpty());
    }

    void sha256OfFilesAndOctets()
    {
        // The expected value is the standard SHA-256 digest of "abc".
        QCOMPARE(sha256Hex("abc"), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        TestPrefix prefix;
        // Larger than one read, and not a multiple of it.
        const QByteArray big = QByteArray("0123456789abcdef").repeated(70000) + "tail";
        QCOMPARE(sha256HexOfFile(prefix.writeFile("big", big)),
                 QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex());
        QCOMPARE(sha256HexOfFile(prefix.writeFile("empty", {})),
                 QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        // A missing path and a directory both give a result that tests false rather than a digest.
        QVERIFY(!sha256HexOfFile(prefix.root() + "/yok"));
        QVERIFY(!sha256HexOfFile(prefix.root()));
    }

    // RFC 8032, section 7.1, test 2: a known key, message and signature,
    // independent of the signing used elsewhere in these tests.
    void ed25519AgainstTheKnownVector()
    {
        const QByteArray key
            = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
        const QByteArray message = QByteArray::fromHex("72");
        const QByteArray signature = QByteArray::fromHex(
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
            "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        // verifyEd25519 accepts only the exact message; each change below must turn it to false
        // rather than fail otherwise.
        QVERIFY(verifyEd25519(key, message, signature));
        QVERIFY(!verifyEd25519(key, QByteArray::fromHex("73"), signature));
        QByteArray flipped = signature;
        // A single bit flipped in octet 10 of the signature must already invalidate it.
        flipped[10] = char(flipped[10] ^ 1);
        QVERIFY(!verifyEd25519(key, message, flipped));
        // A key shorter than 32 octets or a signature shorter than 64 is rejected rather than read
        // past its end.
        QVERIFY(!verifyEd25519(key.left(31), message, signature));
        QVERIFY(!verifyEd25519(key, message, signature.left(63)));
        QVERIFY(!verifyEd25519({}, message, signature));
    }

    void publicKeyFromItsHex()
    {
        // The fixture holds the test key as hex; trimmed() drops the trailing line end before
        // decoding.
        QCOMPARE(publicKeyFromHex(readFixture(MEDROVA_TEST_SOURCE_DIR, "update-test-key.pub").trimmed()),
                 TestSigner::testKey().publicKey());
        // Odd-length hex, and hex of the right length with non-hex characters, both yield an empty
        // key.
        QVERIFY(publicKeyFromHex("abc").isEmpty());
        QVERIFY(publicKeyFromHex(QByteArray(64, 'g')).isEmpty());
        // What this build was configured with is what it carries.
        QCOMPARE(releasePublicKey().toHex(), QByteArray(MEDROVA_CONFIGURED_UPDATE_KEY).toLower());
    }
};

// No GUI application is needed, since SelfUpdate only returns actions and never drives a window.
QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
