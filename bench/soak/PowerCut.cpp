// Part 1: a power cut during import. The importing process is killed with
// SIGKILL at a random moment, over documents of 1 to 10,000 invoices from an
// agent's folder, the Vet-iş fixed file, a picked file and downloads from
// the simulator playing Dilek's server. After each kill:
// the table passes PRAGMA integrity_check, no invoice is torn or stored
// twice, the document is whole (where it was, or in the archive) while its
// invoices are not all stored, and the next start's import completes it.
#include "SoakDocuments.h"
#include "SoakParts.h"
#include "WholesalerSimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <fcntl.h>
#include <cstdio>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace soak {

namespace {

// The wholesalers whose imports are cut: Selçuk's agent folder, Vet-iş's
// fixed file, Çınar's picked file, and a download from Dilek's server (the
// simulator).
constexpr int SourceCodes[] = {4, 8, 12, 6};
constexpr int SourceCount = int(std::size(SourceCodes));

bool isDownload(int code)
{
    return code == 6;
}

// What an unbroken import of one document gives.
struct Reference
{
    int invoices = 0;
    QByteArray original; // empty for a download: the server has it
    QByteArray cleaned;
    QMap<QString, QString> rows;
    double seconds = 0;
    // When the cleaned file was being written beside the document (seconds
    // from the start; negative: never seen).
    double writeBackFrom = -1;
    double writeBackTo = -1;
};

// The document in the state the import left it: original, cleaned, or neither.
enum class DocumentState { Missing, Original, Cleaned, Torn };

DocumentState stateOf(const QString &path, const Reference &reference)
{
    if (!QFileInfo::exists(path))
        return DocumentState::Missing;
    const QByteArray bytes = readFile(path);
    if (bytes == reference.original)
        return DocumentState::Original;
    if (bytes == reference.cleaned)
        return DocumentState::Cleaned;
    return DocumentState::Torn;
}

// Whether the process has a file in `folder` open for writing: the cleaned
// document being written, beside the original or over it.
bool writingBeside(qint64 pid, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString process = u"/proc/"_s + QString::number(pid);
    const QDir fds(process + u"/fd"_s);
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (!target.startsWith(canonicalFolder + u'/'))
            continue;
        // "flags:\t0100001": the access mode is in the lowest two bits.
        for (const QByteArray &line : readFile(process + u"/fdinfo/"_s + fd).split('\n')) {
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toUInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                return true;
        }
    }
    return false;
}

struct Tally
{
    qint64 kills = 0;
    qint64 killsWritingBack = 0;
    qint64 killsDownload = 0;
    qint64 killsBeforeStored = 0;
    qint64 killsAfterStored = 0;
    qint64 notOk = 0;          // integrity_check not "ok"
    qint64 torn = 0;           // rows that differ from the unbroken import's
    qint64 doubled = 0;        // keys stored twice
    qint64 foreign = 0;        // rows no document holds
    qint64 documentsTorn = 0;  // a document (in place or archived) neither original nor cleaned
    qint64 documentsLost = 0;  // gone while its invoices were not all stored
    qint64 notCompleted = 0;   // invoices missing after the next import
    qint64 messagesWrong = 0;  // a message other than the expected after the next import
    qint64 leftovers = 0;      // files nobody made on purpose, after a kill
    qint64 leftoversTaken = 0; // such a file read as a document
    int smallest = 1 << 30;
    int largest = 0;
};

void checkRows(const TableContent &table, const Reference &reference, Tally &tally)
{
    tally.doubled += table.duplicates;
    for (auto row = table.rows.cbegin(); row != table.rows.cend(); ++row) {
        const auto expected = reference.rows.constFind(row.key());
        if (expected == reference.rows.cend())
            ++tally.foreign;
        else if (*expected != *row)
            ++tally.torn;
    }
}

// Files in the document's and the data folder that neither the program nor
// the agent meant to keep.
int leftoverFiles(const Prefix &prefix, const QString &document)
{
    int count = 0;
    const QString folder = QFileInfo(document).path();
    for (const QString &name : filesUnder(folder)) {
        if (folder + u'/' + name != document) {
            ++count;
            std::fprintf(stderr, "left beside the document: %s\n", qPrintable(name));
        }
    }
    for (const QString &name : filesUnder(prefix.dataFolder())) {
        if (name != u"fatura.db"_s && name != u"fatura.db-journal"_s && !name.startsWith(u"Arsiv/"_s)) {
            ++count;
            std::fprintf(stderr, "left in the data folder: %s\n", qPrintable(name));
        }
    }
    return count;
}

} // namespace

QList<Figure> powerCut(const Limits &limits)
{
    const QList<int> sizes = limits.quick ? QList<int>{1, 20, 200} : QList<int>{1, 3, 10, 30, 100, 300, 1000, 3000, 10000};
    std::mt19937 random(20090315);
    Prefix prefix;
    QHash<QString, Reference> references;
    // Dilek's server, answering with a generated document of about `size`
    // invoices ("big" mode: the same octets for the same size).
    WholesalerSimulator simulator;
    if (!simulator.isRunning())
        qFatal("simulator: %s", qPrintable(simulator.startError()));
    writeFileOrDie(prefix.settingsFile(), "[Sunucular]\r\nDilek=" + simulator.hostSetting().toUtf8() + "\r\n");
    const auto serveDownload = [&simulator](int size) {
        simulator.setMode(u"dilek"_s, u"big"_s, "&size=" + QByteArray::number(qint64(size) * 1260 + 2000));
    };

    const auto referenceFor = [&](int size, int code) -> const Reference & {
        const QString id = QString::number(size) + u'/' + QString::number(code);
        auto found = references.find(id);
        if (found != references.end())
            return *found;
        Reference reference;
        prefix.reset();
        const QString path = documentPath(prefix, code);
        if (isDownload(code)) {
            serveDownload(size);
        } else {
            reference.original = commonDocument(size, unsigned(size));
            writeFileOrDie(path, reference.original);
        }
        WorkerOptions options{prefix.root()};
        const QString folder = QFileInfo(path).path();
        options.watch = [&](qint64 pid, std::chrono::microseconds since) {
            if (writingBeside(pid, folder)) {
                const double at = double(since.count()) / 1e6;
                if (reference.writeBackFrom < 0)
                    reference.writeBackFrom = at;
                reference.writeBackTo = at;
            }
        };
        const WorkerRun run = runWorker(importArguments(code), options);
        const TableContent table = readTable(prefix.tableFile());
        reference.invoices = isDownload(code) ? int(table.rows.size()) : size;
        if (run.exitCode != 0 || !run.output.isEmpty() || table.integrity != u"ok"_s
            || table.rows.size() != reference.invoices || reference.invoices == 0)
            qFatal("unbroken import of %d invoices (code %d) failed: %s %s", size, code,
                   qPrintable(run.output.join(u'\n')), qPrintable(run.errorOutput));
        reference.rows = table.rows;
        reference.seconds = run.seconds;
        const QStringList archived = filesUnder(prefix.dataFolder() + u"/Arsiv"_s);
        if (!isDownload(code))
            reference.cleaned = code == 12 ? readFile(path)
                                           : readFile(prefix.dataFolder() + u"/Arsiv/"_s + archived.value(0));
        return *references.insert(id, reference);
    };

    Tally tally;
    qint64 rounds = 0;
    while (tally.kills < limits.count && !limits.timeIsUp()) {
        ++rounds;
        // Sizes spread evenly on a log scale; sources in turn.
        const int size = sizes[std::uniform_int_distribution<int>(0, int(sizes.size()) - 1)(random)];
        const int code = SourceCodes[rounds % SourceCount];
        const bool download = isDownload(code);
        const Reference &reference = referenceFor(size, code);
        tally.smallest = std::min(tally.smallest, reference.invoices);
        tally.largest = std::max(tally.largest, reference.invoices);

        prefix.reset();
        const QString document = documentPath(prefix, code);
        if (download)
            serveDownload(size);
        else
            writeFileOrDie(document, reference.original);
        // A third of the kills aimed at the write-back of the cleaned file
        // (where the unbroken import was seen writing it), the rest anywhere.
        double from = 0;
        double to = reference.seconds * 1.05;
        if (std::bernoulli_distribution(1.0 / 3)(random) && reference.writeBackFrom >= 0) {
            from = reference.writeBackFrom * 0.9;
            to = reference.writeBackTo * 1.1 + 0.001;
        }
        const auto killAfter = std::chrono::microseconds(
            qint64(std::uniform_real_distribution<double>(from, to)(random) * 1e6));
        bool writingBack = false;
        WorkerOptions options{prefix.root()};
        options.killAfter = killAfter;
        const QString folder = QFileInfo(document).path();
        // The process's open files, the instant before it is killed.
        // (A download writes its file there too: its kills are not told apart.)
        if (!download)
            options.beforeKill = [&](qint64 pid) { writingBack = writingBeside(pid, folder); };
        const WorkerRun cut = runWorker(importArguments(code), options);
        if (!cut.killed)
            continue; // it finished first: no power cut this round
        ++tally.kills;
        tally.killsDownload += download;
        tally.killsWritingBack += writingBack;

        const TableContent afterCut = readTable(prefix.tableFile());
        if (afterCut.opened && afterCut.integrity != u"ok"_s && QFileInfo(prefix.tableFile()).size() > 0) {
            ++tally.notOk;
            std::fprintf(stderr, "integrity after a kill: %s\n", qPrintable(afterCut.integrity));
        }
        checkRows(afterCut, reference, tally);
        const bool allStored = afterCut.rows.size() == reference.invoices;
        (allStored ? tally.killsAfterStored : tally.killsBeforeStored)++;

        // A download is the server's to give again; a half-written one is
        // replaced by the next request.
        const DocumentState inPlace = download ? DocumentState::Original : stateOf(document, reference);
        int archivedWhole = 0;
        for (const QString &name : filesUnder(prefix.dataFolder() + u"/Arsiv"_s)) {
            const DocumentState state = stateOf(prefix.dataFolder() + u"/Arsiv/"_s + name, reference);
            if (state == DocumentState::Torn)
                ++tally.documentsTorn;
            else
                ++archivedWhole;
        }
        if (inPlace == DocumentState::Torn)
            ++tally.documentsTorn;
        if (!allStored && inPlace != DocumentState::Original && inPlace != DocumentState::Cleaned) {
            ++tally.documentsLost;
            std::fprintf(stderr, "document gone with %lld of %d invoices stored\n",
                         static_cast<long long>(afterCut.rows.size()), reference.invoices);
        }
        if (!download)
            tally.leftovers += leftoverFiles(prefix, document);

        // The next start: the same import, to its end.
        const WorkerRun next = runWorker(importArguments(code), {prefix.root()});
        const TableContent afterNext = readTable(prefix.tableFile());
        if (afterNext.integrity != u"ok"_s)
            ++tally.notOk;
        checkRows(afterNext, reference, tally);
        tally.notCompleted += reference.invoices
            - std::min<qsizetype>(reference.invoices, afterNext.rows.size() - afterNext.duplicates);
        // The agent's file was consumed by the cut import already: then the
        // next one finds none, and says so.
        const bool consumedBefore = code != 12 && !download && inPlace == DocumentState::Missing && archivedWhole > 0;
        const QStringList expected = consumedBefore ? QStringList{u"information: Fatura Dosyası Bulunamadı!"_s}
                                                    : QStringList();
        if (next.output != expected || next.exitCode != 0) {
            ++tally.messagesWrong;
            std::fprintf(stderr, "next import said: %s\n", qPrintable(next.output.join(u" / "_s)));
        }
        // A leftover taken for a document would have been archived beside it.
        if (code != 12 && !download && filesUnder(prefix.dataFolder() + u"/Arsiv"_s).size() > 1)
            ++tally.leftoversTaken;
    }

    const QString range = QString::number(tally.smallest) + u".."_s + QString::number(tally.largest);
    const qint64 lost = tally.torn + tally.doubled + tally.foreign + tally.notCompleted;
    QList<Figure> figures;
    figures.append({u"kill -9 during import, %1 invoices (agent, fixed, picked file, download)"_s.arg(range), tally.kills,
                    nothingOr(lost, u"invoices torn, doubled or missing"_s), lost == 0 && tally.kills > 0});
    figures.append({u"  of which during a download from the simulator (or reading it)"_s, tally.killsDownload,
                    u"nothing"_s, true});
    figures.append({u"  of which while the cleaned file was being written"_s, tally.killsWritingBack,
                    nothingOr(tally.documentsTorn, u"documents torn"_s), tally.documentsTorn == 0});
    figures.append({u"  of which before the document's invoices were stored"_s, tally.killsBeforeStored,
                    nothingOr(tally.documentsLost, u"documents gone"_s), tally.documentsLost == 0});
    figures.append({u"  of which after they were stored"_s, tally.killsAfterStored, u"nothing"_s, true});
    figures.append({u"PRAGMA integrity_check after each kill and next import"_s, tally.kills * 2,
                    nothingOr(tally.notOk, u"not ok"_s), tally.notOk == 0});
    figures.append({u"next start's import completes the document"_s, tally.kills,
                    nothingOr(tally.messagesWrong, u"with a wrong message"_s), tally.messagesWrong == 0});
    figures.append({u"leftover files after a kill (taken for a document: %1)"_s.arg(tally.leftoversTaken),
                    tally.leftovers, nothingOr(tally.leftoversTaken, u"taken for a document"_s),
                    tally.leftoversTaken == 0});
    return figures;
}

} // namespace soak
