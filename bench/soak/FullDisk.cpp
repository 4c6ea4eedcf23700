// Part 3: a disk that fills up half-way and a folder made read-only, under
// imports and settings writes. The disk is a file-size limit of the
// importing process (RLIMIT_FSIZE: a write past it fails), drawn at random
// between nothing and more than the import needs; the read-only folder is
// the data folder (or the Windows folder) without write permission, the
// process running as an ordinary user. After each: the table passes
// PRAGMA integrity_check, invoices stored before are as they were, none of
// the document's is torn or doubled, the user was told when the import did
// not go through, the document is whole (where it was or in the archive)
// until its invoices are stored, and "Medrova.ini" holds its old or its new
// text, never a part.
#include "SoakDocuments.h"
#include "SoakParts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <random>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace soak {

namespace {

constexpr int EarlierInvoices = 40;

struct Tally
{
    qint64 imports = 0;
    qint64 importsFailed = 0;      // the limit or the folder stopped them
    qint64 silentFailures = 0;     // not stored, and no message said so
    qint64 notOk = 0;
    qint64 earlierChanged = 0;     // invoices stored before that changed or went
    qint64 torn = 0;
    qint64 doubled = 0;
    qint64 partial = 0;            // some of a document's invoices, not all
    qint64 documentsLost = 0;      // gone or torn while not all stored
    qint64 leftForNextImport = 0;  // failed, the document where it was
    qint64 movedToArchive = 0;     // failed, the document moved to the archive
    qint64 nextImportIncomplete = 0;
    qint64 settingsWrites = 0;
    qint64 settingsFailed = 0;
    qint64 settingsTorn = 0;
    qint64 settingsWrongMessage = 0;
    qint64 leftovers = 0;
};

// A read-only folder means nothing to root: the worker then runs as nobody.
std::optional<std::pair<unsigned, unsigned>> ordinaryUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    return std::make_pair(65534u, 65534u);
}

void setWritable(const QString &path, bool writable)
{
    QFile::Permissions permissions = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner
        | QFile::ExeGroup | QFile::ExeOther;
    if (QFileInfo(path).isFile())
        permissions &= ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    if (writable)
        permissions |= QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    QFile::setPermissions(path, permissions);
}

// Everything under the prefix open to the ordinary user, as on a machine
// where the pharmacist owns the files.
void openToEveryone(const QString &root)
{
    setWritable(root, true);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        setWritable(it.next(), true);
}

struct ImportCase
{
    int code;
    int invoices;
    std::optional<qint64> limit;
    bool readOnlyData;
};

// Stored-before rows, the document's rows after an unbroken import, and the
// sizes an import writes.
struct Baseline
{
    QMap<QString, QString> earlier;
    QMap<QString, QString> complete;
    QByteArray document;
    qint64 largestFile = 0;
};

bool isEarlier(const QString &key)
{
    return key.contains(u"|A"_s);
}

void importOnce(const Prefix &prefix, const ImportCase &c, const Baseline &baseline, Tally &tally)
{
    ++tally.imports;
    prefix.reset();
    // Invoices of an earlier document, stored without trouble.
    writeFileOrDie(documentPath(prefix, 4), commonDocument(EarlierInvoices, 7, "A"));
    runWorker(importArguments(4), {prefix.root()});
    const QString document = documentPath(prefix, c.code);
    writeFileOrDie(document, baseline.document);

    WorkerOptions options{prefix.root()};
    options.fileSizeLimit = c.limit;
    if (c.readOnlyData) {
        openToEveryone(prefix.root());
        for (const QString &name : filesUnder(prefix.dataFolder()))
            setWritable(prefix.dataFolder() + u'/' + name, false);
        setWritable(prefix.dataFolder(), false);
        options.runAs = ordinaryUser();
    }
    const WorkerRun run = runWorker(importArguments(c.code), options);
    if (c.readOnlyData) {
        setWritable(prefix.dataFolder(), true);
        for (const QString &name : filesUnder(prefix.dataFolder()))
            setWritable(prefix.dataFolder() + u'/' + name, true);
    }

    const TableContent table = readTable(prefix.tableFile());
    if (table.integrity != u"ok"_s)
        ++tally.notOk;
    tally.doubled += table.duplicates;
    int stored = 0;
    for (auto row = baseline.earlier.cbegin(); row != baseline.earlier.cend(); ++row) {
        if (table.rows.value(row.key()) != *row)
            ++tally.earlierChanged;
    }
    for (auto row = table.rows.cbegin(); row != table.rows.cend(); ++row) {
        if (isEarlier(row.key()))
            continue;
        ++stored;
        if (baseline.complete.value(row.key()) != *row)
            ++tally.torn;
    }
    const bool allStored = stored == c.invoices;
    if (!allStored) {
        ++tally.importsFailed;
        if (stored > 0)
            ++tally.partial;
        bool told = false;
        for (const QString &line : run.output)
            told = told || line.startsWith(u"error: "_s) || line.startsWith(u"standard error: "_s);
        if (!told) {
            ++tally.silentFailures;
            std::fprintf(stderr, "import not stored and nothing said: %s\n", qPrintable(run.output.join(u" / "_s)));
        }
        const QByteArray inPlace = readFile(document);
        bool whole = QFileInfo::exists(document) && !inPlace.isEmpty();
        bool archived = false;
        if (!QFileInfo::exists(document)) {
            for (const QString &name : filesUnder(prefix.dataFolder() + u"/Arsiv"_s)) {
                const QByteArray bytes = readFile(prefix.dataFolder() + u"/Arsiv/"_s + name);
                // The earlier document is archived too; the newer one is the larger.
                if (bytes.contains("<sayfano>S"))
                    archived = whole = true;
            }
        }
        if (!whole)
            ++tally.documentsLost;
        (archived ? tally.movedToArchive : tally.leftForNextImport)++;
        if (archived)
            std::fprintf(stderr, "document moved to the archive with %d of %d invoices stored: %s\n", stored,
                         c.invoices, qPrintable(run.output.join(u" / "_s)));
    }
    // Files the failed writes left.
    for (const QString &name : filesUnder(QFileInfo(document).path())) {
        if (QFileInfo(document).path() + u'/' + name != document)
            ++tally.leftovers;
    }

    // The next import, with room again.
    runWorker(importArguments(c.code), {prefix.root()});
    const TableContent after = readTable(prefix.tableFile());
    int complete = 0;
    for (auto row = after.rows.cbegin(); row != after.rows.cend(); ++row)
        complete += !isEarlier(row.key()) && baseline.complete.value(row.key()) == *row;
    if (complete != c.invoices)
        ++tally.nextImportIncomplete;
}

void settingOnce(const Prefix &prefix, std::optional<qint64> limit, bool readOnly, unsigned seed, Tally &tally)
{
    ++tally.settingsWrites;
    QByteArray before = "[Dilek]\r\nVergiNo=1234567890\r\n\r\n[Emek]\r\nEczKod=E-77\r\nIsim=Ay\xFE" "e\r\n\r\n"
                        "[Sunucular]\r\nDilek=dilek.example\r\nLokman=lokman.example:8080\r\n";
    for (unsigned i = 0; i < seed % 40; ++i)
        before += "[Bolum" + QByteArray::number(i) + "]\r\nAnahtar=" + QByteArray(int(i * 7 % 90), 'x') + "\r\n";
    const QString file = prefix.settingsFile();
    writeFileOrDie(file, before);
    const QString value = u"9876543210"_s.repeated(int(1 + seed % 30));

    // The text the write makes when it can.
    QByteArray expected;
    {
        Prefix scratch;
        writeFileOrDie(scratch.settingsFile(), before);
        runWorker({u"setting"_s, u"Dilek"_s, u"VergiNo"_s, value}, {scratch.root()});
        expected = readFile(scratch.settingsFile());
    }
    if (limit)
        *limit = *limit * expected.size() / 1000;

    WorkerOptions options{prefix.root()};
    options.fileSizeLimit = limit;
    const QString folder = QFileInfo(file).path();
    if (readOnly) {
        openToEveryone(prefix.root());
        setWritable(file, false);
        setWritable(folder, false);
        options.runAs = ordinaryUser();
    }
    const WorkerRun run = runWorker({u"setting"_s, u"Dilek"_s, u"VergiNo"_s, value}, options);
    if (readOnly) {
        setWritable(folder, true);
        setWritable(file, true);
    }
    const QByteArray after = readFile(file);
    if (after != before && after != expected) {
        ++tally.settingsTorn;
        std::fprintf(stderr, "Medrova.ini neither old nor new (%lld octets)\n", static_cast<long long>(after.size()));
    }
    const QString message = u"standard error: Unable to write to "_s;
    const bool told = run.output.size() == 1 && run.output[0].startsWith(message) && run.output[0].endsWith(u"Medrova.ini"_s);
    if (after != expected) {
        ++tally.settingsFailed;
        if (!told) {
            ++tally.settingsWrongMessage;
            std::fprintf(stderr, "settings write failed, said: %s\n", qPrintable(run.output.join(u" / "_s)));
        }
    } else if (!run.output.isEmpty()) {
        ++tally.settingsWrongMessage;
    }
    for (const QString &name : filesUnder(folder)) {
        if (name != u"Medrova.ini"_s)
            ++tally.leftovers;
    }
}

} // namespace

QList<Figure> fullDisk(const Limits &limits)
{
    const QList<int> sizes = limits.quick ? QList<int>{1, 30} : QList<int>{1, 30, 300, 3000};
    std::mt19937 random(20090601);
    Prefix prefix;
    QMap<int, Baseline> baselines; // by code * 100000 + invoices

    const auto baselineFor = [&](int code, int invoices) -> const Baseline & {
        const int id = code * 100000 + invoices;
        if (baselines.contains(id))
            return baselines[id];
        Baseline baseline;
        baseline.document = commonDocument(invoices, unsigned(invoices) + 11);
        prefix.reset();
        writeFileOrDie(documentPath(prefix, 4), commonDocument(EarlierInvoices, 7, "A"));
        runWorker(importArguments(4), {prefix.root()});
        baseline.earlier = readTable(prefix.tableFile()).rows;
        writeFileOrDie(documentPath(prefix, code), baseline.document);
        runWorker(importArguments(code), {prefix.root()});
        for (const auto &[key, row] : readTable(prefix.tableFile()).rows.asKeyValueRange()) {
            if (!isEarlier(key))
                baseline.complete.insert(key, row);
        }
        if (baseline.complete.size() != invoices)
            qFatal("unbroken import of %d invoices stored %lld", invoices,
                   static_cast<long long>(baseline.complete.size()));
        baseline.largestFile = std::max<qint64>(QFileInfo(prefix.tableFile()).size(), baseline.document.size());
        return baselines[id] = baseline;
    };

    Tally tally;
    qint64 round = 0;
    while (tally.imports + tally.settingsWrites < limits.count && !limits.timeIsUp()) {
        const int kind = int(round++ % 4);
        if (kind < 2) {
            const int code = round % 3 == 0 ? 12 : 4;
            const int invoices = sizes[std::uniform_int_distribution<int>(0, int(sizes.size()) - 1)(random)];
            const Baseline &baseline = baselineFor(code, invoices);
            ImportCase c{code, invoices, std::nullopt, kind == 1};
            if (kind == 0) {
                // Anywhere from a full disk to room enough.
                c.limit = std::uniform_int_distribution<qint64>(0, baseline.largestFile * 6 / 5)(random);
            }
            importOnce(prefix, c, baseline, tally);
        } else {
            std::optional<qint64> limit;
            if (kind == 2)
                limit = std::uniform_int_distribution<qint64>(0, 1200)(random); // per mille of the new file
            settingOnce(prefix, limit, kind == 3, unsigned(round), tally);
        }
    }

    const qint64 lost = tally.earlierChanged + tally.torn + tally.doubled + tally.notOk + tally.documentsLost;
    QList<Figure> figures;
    figures.append({u"import, disk full half-way or data folder read-only"_s, tally.imports,
                    nothingOr(lost, u"invoices or documents torn, doubled or lost"_s), lost == 0 && tally.imports > 0});
    figures.append({u"  of which not stored (%1 told the user, %2 silent)"_s.arg(tally.importsFailed - tally.silentFailures)
                        .arg(tally.silentFailures),
                    tally.importsFailed, nothingOr(tally.silentFailures, u"failures not reported"_s),
                    tally.silentFailures == 0});
    figures.append({u"  document left for the next import / moved to the archive"_s,
                    tally.leftForNextImport,
                    tally.movedToArchive == 0 ? u"nothing"_s
                                              : QString::number(tally.movedToArchive) + u" moved to the archive"_s,
                    tally.movedToArchive == 0});
    figures.append({u"  next import with room again completes the document"_s, tally.imports,
                    nothingOr(tally.nextImportIncomplete, u"not completed"_s), tally.nextImportIncomplete == 0});
    figures.append({u"settings write, disk full or Windows folder read-only"_s, tally.settingsWrites,
                    nothingOr(tally.settingsTorn, u"Medrova.ini torn"_s), tally.settingsTorn == 0});
    figures.append({u"  of which refused with \"Unable to write to ...Medrova.ini\""_s, tally.settingsFailed,
                    nothingOr(tally.settingsWrongMessage, u"with another message"_s), tally.settingsWrongMessage == 0});
    figures.append({u"leftover files beside the document or Medrova.ini"_s, tally.leftovers, nothingOr(tally.leftovers, u"left"_s),
                    tally.leftovers == 0});
    return figures;
}

} // namespace soak
