#include "Companion.h"

#include "platform/ProcessWait.h"
#include "platform/ProgramLauncher.h"
#include "update/HandOver.h"
#include "update/Sha256.h"
#include "update/UpdateHandshake.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

namespace {

// The program closes right after starting us; this is only a bound for a
// program that hangs while closing.
constexpr int ProgramEndWaitMs = 120 * 1000;

void say(const QString &text)
{
    std::fprintf(stderr, "DelFile: %s\n", qPrintable(text));
}

// Writes `target` from `source` beside it and renames it into place, so that
// `target` is at every moment either wholly the old or wholly the new file.
// An existing target's permission bits are kept (QSaveFile copies them).
// With `expectedSha256`, the octets written must have that hash or nothing
// changes.
bool copyInPlace(const QString &source, const QString &target, const QByteArray &expectedSha256 = {},
                 std::optional<QFileDevice::Permissions> permissions = std::nullopt)
{
    QFile input(source);
    QSaveFile output(target);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly)) {
        say(u"cannot copy "_s + source + u" to "_s + target + u": "_s + input.errorString() + u" / "_s
            + output.errorString());
        return false;
    }
    Sha256 hash;
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    bool complete = true;
    for (;;) {
        const qint64 got = input.read(piece.data(), piece.size());
        if (got == 0)
            break;
        if (got < 0 || output.write(piece.constData(), got) != got) {
            complete = false;
            break;
        }
        hash.add(QByteArrayView(piece.constData(), qsizetype(got)));
    }
    if (complete && !expectedSha256.isEmpty() && hash.hexDigest() != expectedSha256) {
        say(u"the octets of "_s + source + u" are not the verified ones"_s);
        complete = false;
    }
    if (!complete)
        output.cancelWriting();
    if (permissions)
        output.setPermissions(*permissions);
    if (!output.commit()) {
        say(u"cannot write "_s + target + u": "_s + output.errorString());
        return false;
    }
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

// Starts `program` as the new version and waits for its word that it runs.
// A version that ends, or says nothing within the time, has not started;
// one still running then is ended.
bool startNewVersion(const QString &program, int waitSeconds)
{
    StartHandshake handshake;
    if (!handshake.listen()) {
        say(u"cannot listen for the new version: "_s + handshake.errorString());
        return false;
    }
    qunsetenv(RolledBackVariable);
    qputenv(HandshakeVariable, handshake.serverName().toUtf8());
    const platform::LaunchResult launch = platform::startProgram(program, {}, platform::ShowMode::Show);
    qunsetenv(HandshakeVariable);
    if (!launch.started) {
        say(launch.problem);
        return false;
    }

    platform::ProcessWatch process(launch.processId);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&handshake, &StartHandshake::started, &loop, &QEventLoop::quit);
    QObject::connect(&process, &platform::ProcessWatch::ended, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    handshake.expectProcess(launch.processId);
    if (!handshake.hasStarted()) {
        limit.start(waitSeconds * 1000);
        loop.exec();
    }
    if (handshake.hasStarted())
        return true;

    say(u"the new version did not report that it runs"_s);
    process.terminate();
    process.waitForEnd(30 * 1000);
    return false;
}

void startOldVersion(const QString &program)
{
    qunsetenv(HandshakeVariable);
    qputenv(RolledBackVariable, "1");
    const platform::LaunchResult launch = platform::startProgram(program, {}, platform::ShowMode::Show);
    qunsetenv(RolledBackVariable);
    if (!launch.started)
        say(launch.problem);
}

} // namespace

CompanionOutcome runCompanion(const QString &handOverFile)
{
    const std::optional<HandOver> handOver = readHandOverFile(handOverFile);
    if (!handOver) {
        say(u"no usable hand-over file at "_s + handOverFile);
        return CompanionOutcome::NoHandOver;
    }
    const QString program = handOver->programFile;
    const QString download = handOver->downloadedFile;
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || sameFile(program, download)) {
        say(u"no program to replace at "_s + program);
        return CompanionOutcome::NoHandOver;
    }
    if (sha256HexOfFile(download) != handOver->sha256) {
        say(u"the download is not the verified file"_s);
        return CompanionOutcome::NotVerified;
    }

    platform::ProcessWatch running(handOver->processId);
    if (!running.waitForEnd(ProgramEndWaitMs)) {
        say(u"the program did not end"_s);
        return CompanionOutcome::ProgramRunning;
    }

    // From here the program has ended: whatever happens, one version is
    // started again.
    const QString old = program + u".old"_s;
    if (!copyInPlace(program, old, {}, programInfo.permissions())) {
        QFile::remove(old);
        startOldVersion(program);
        return CompanionOutcome::NotReplaced;
    }
    // The hash again, on the very octets that go into place.
    if (!copyInPlace(download, program, handOver->sha256)) {
        QFile::remove(old);
        startOldVersion(program);
        return CompanionOutcome::NotReplaced;
    }

    if (startNewVersion(program, handOver->startWaitSeconds)) {
        QFile::remove(old);
        QFile::remove(download);
        QFile::remove(handOverFile);
        return CompanionOutcome::Replaced;
    }

    if (copyInPlace(old, program))
        QFile::remove(old);
    else
        say(u"the old version could not be put back; it stays as "_s + old);
    startOldVersion(program);
    return CompanionOutcome::RolledBack;
}

} // namespace medrova::update
