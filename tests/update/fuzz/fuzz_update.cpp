// Fuzz target for the version file the update server sends, through the
// self-update's own state machine. The first byte chooses the running
// version and whether lines 1-4 are signed afresh with the tests' key (so
// that the fuzzer reaches past the signature); the rest is the file.
#include "FuzzCheck.h"
#include "../TestSigning.h"

#include "update/SelfUpdate.h"
#include "update/VersionFile.h"

#include <QByteArray>
#include <QCoreApplication>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

using namespace medrova::update;
using namespace Qt::Literals::StringLiterals;

namespace {

// One signer for all inputs, read on first use; LLVMFuzzerInitialize calls this so a missing or
// bad key fails at start-up.
const TestSigner &signer()
{
    static const TestSigner key = TestSigner::testKey();
    return key;
}

// A decimal number with blanks around it, read independently of the code
// under test.
std::optional<quint64> referenceDecimal(QByteArrayView text)
{
    // Only blanks and tabs are trimmed; any other character, inside or around, makes the text not
    // a number.
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    // Digits only, so signs and inner blanks are refused before from_chars is asked.
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    quint64 value = 0;
    // Past the largest quint64 from_chars reports out of range, so "18446744073709551616" gives no
    // value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Checks that the splitter's lines tile the body exactly and that both readers agree with
// referenceDecimal.
void checkLines(QByteArrayView body, const QList<VersionFileLine> &lines)
{
    qsizetype start = 0;
    for (const VersionFileLine &line : lines) {
        fuzzRequire(line.end > start, "every line moves on");
        fuzzRequire(body.sliced(start, line.text.size()) == line.text, "a line is the text as received");
        // The bytes between a line's text and its end offset, which must be a single line end.
        const QByteArrayView ending = body.sliced(start + line.text.size(), line.end - start - line.text.size());
        // An empty ending is allowed only for a last line that runs to the end of the file.
        fuzzRequire(ending == "\r\n" || ending == "\n" || ending == "\r" || (ending.isEmpty() && line.end == body.size()),
                    "a line ends in CR LF, LF, CR or the end of the file");
        fuzzRequire(!line.text.contains('\r') && !line.text.contains('\n'), "a line holds no line end");
        start = line.end;

        const auto number = referenceDecimal(line.text);
        // Not a decimal gives 0, as does "0" itself.
        fuzzRequire(readVersionKey(line.text) == number.value_or(0), "a version key is its decimal value or 0");
        const qint64 size = readAnnouncedSize(line.text);
        // A decimal above the qint64 maximum, such as "9223372036854775808", gives -1 as a size
        // although readVersionKey still reads it.
        fuzzRequire(size == (number && *number <= quint64(std::numeric_limits<qint64>::max()) ? qint64(*number) : -1),
                    "an announced size is its decimal value or -1");
    }
    fuzzRequire(start == body.size(), "the lines cover the whole file");
}

// Running versions picked by selector bits 2 and 3: with "0" any nonzero key is newer, with the
// largest quint64 none is.
const std::array<const char *, 4> kRunningKeys = {"1700", "17010", "0", "18446744073709551615"};

void fuzzVersionFile(QByteArrayView received, unsigned selector)
{
    QByteArray body = received.toByteArray();
    QList<VersionFileLine> lines = splitVersionFile(body);
    checkLines(body, lines);

    if (selector & 1 && lines.size() >= 4) {
        const QByteArray signedPart = body.first(lines[3].end);
        body = signer().signedFile(signedPart, selector & 2 ? "\n" : "\r\n");
        lines = splitVersionFile(body);
    }

    SelfUpdateSettings settings;
    // This address is never contacted here: the test only reads the actions the state machine
    // returns.
    settings.server = u"127.0.0.1:9"_s;
    settings.CompactVersion = QString::fromLatin1(kRunningKeys[(selector >> 2) % kRunningKeys.size()]);
    settings.WindowCaption = u"Medrova 1.7.0.0"_s;
    settings.publicKey = signer().publicKey();
    SelfUpdate update(settings);
    const UpdateActions started = update.start();
    fuzzRequire(started.size() == 1 && started[0].kind == UpdateAction::Kind::FetchVersionFile, "the check starts");

    // The body is handed over as if fetched; the lines split above are those of the re-signed body
    // when bit 0 applied.
    const UpdateActions actions = update.versionFileReceived(0, body);
    fuzzRequire(!actions.isEmpty(), "a version file always leads somewhere");
    const quint64 localKey = readVersionKey(settings.CompactVersion.toLatin1());
    switch (update.state()) {
    case UpdateState::Current:
        // Current only with a first line whose key is not above the running one.
        fuzzRequire(!lines.isEmpty() && readVersionKey(lines[0].text) <= localKey, "current only when nothing newer");
        fuzzRequire(actions.back().kind == UpdateAction::Kind::FinishStartup, "start-up goes on");
        break;
    case UpdateState::Failed:
        fuzzRequire(actions.back().kind == UpdateAction::Kind::FinishStartup, "start-up goes on");
        fuzzRequire(actions.front().kind == UpdateAction::Kind::SetCaption
                        && actions.front().text == QString::fromUtf16(UpdateText::FailedCaption),
                    "a failure says so in the caption");
        break;
    case UpdateState::Downloading: {
        fuzzRequire(lines.size() >= 5, "a download needs all five lines");
        // A download only for a key strictly above the running one; equal keys end as Current or
        // Failed.
        fuzzRequire(readVersionKey(lines[0].text) > localKey, "only a newer version is fetched");
        const UpdateAction &download = actions.back();
        fuzzRequire(download.kind == UpdateAction::Kind::StartDownload, "the download is the last action");
        fuzzRequire(download.url == QString::fromUtf8(lines[1].text), "the URL is line 2 as received");
        fuzzRequire(download.size > 0 && download.size == readAnnouncedSize(lines[2].text)
                        && update.ExpectedSize() == download.size,
                    "the size is line 3");
        fuzzRequire(download.target == QString::fromUtf16(UpdateText::DownloadTarget), "the target is fixed");
        fuzzRequire(update.UpdateStage() == 1, "stage 1 while downloading");
        break;
    }
    default:
        fuzzRequire(false, "a version file ends the check");
    }
    // Once the check has ended, a repeated answer gives no actions at all.
    fuzzRequire(update.versionFileReceived(0, body).isEmpty(), "a second answer is ignored");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so one application object lives across every input; the fuzzer's argc and argv stay
    // valid for the run.
    static QCoreApplication application(*argc, *argv);
    signer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs that splitFuzzInput does not accept are skipped without a run.
    if (const std::optional<FuzzInput> input = splitFuzzInput(data, size))
        fuzzVersionFile(input->body, input->selector);
    return 0;
}
