// bench_import [--invoices N] [--runs N] [--cp1254]
// bench_import --generate <file> [N] [--cp1254]
// bench_import --phase import|floor|tuned <file> <table folder>
//
// Writes a synthetic common-layout document (N invoices, each with two due
// entries and twenty drug lines; 10000 make about 80 MB), then measures in
// child processes, so that each phase has its own peak memory:
//   import: ReadCommonInvoiceXml into a fresh table;
//   floor:  a bare pugixml DOM parse with the values pulled out, plus a bare
//           prepared-statement insert of the same rows in one transaction;
//   tuned:  the same floor with pugixml's in-place parse and embedded text,
//           the parse settings the reader itself uses.
// Prints the best time of each over the runs, their ratio and the peak
// resident memory (VmHWM) against the file size.
#include "BenchSupport.h"
#include "channels/WholesalerTable.h"
#include "documents/InvoiceReaders.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <pugixml.hpp>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the document in a QByteArray and appends it to the file in chunks, so the file holds the
// declaration, the header fields, `invoices` fatura blocks and the closing root tag. The date day
// is 1 + i % 28: i = 27 gives 28.03.2008 and i = 28 gives 01.03.2008.
void generate(const QString &path, int invoices, bool cp1254)
{
    QFile file(path);
    // Any open failure ends the process; no partial document is expected by later steps.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // Turkish letters as the file's encoding writes them.
    const QByteArray ilac = cp1254 ? QByteArray("\xDDla\xE7") : QByteArray("İlaç");
    const QByteArray depo = cp1254 ? QByteArray("Sel\xE7uk Ecza Deposu") : QByteArray("Selçuk Ecza Deposu");
    QByteArray xml;
    // The declaration names the same encoding that the ilac and depo bytes above are written in,
    // so both variants stay consistent.
    xml += cp1254 ? "<?xml version=\"1.0\" encoding=\"windows-1254\"?>\r\n" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    xml += "<faturalar>\r\n  <versiyon>1.0</versiyon>\r\n  <sirket>" + depo + "</sirket>\r\n"
           "  <vergino>1234567890</vergino>\r\n  <email>fatura@depo.example</email>\r\n  <hesapno>120.01.555</hesapno>\r\n";
    for (int i = 1; i <= invoices; ++i) {
        const QByteArray n = QByteArray::number(i);
        // sayfano and takipno carry the 1-based index, so each invoice number is unique in the
        // document; the second due amount varies as 500 + i % 100, from 500,25 to 599,25.
        xml += "  <fatura>\r\n    <sayfano>S" + n + "</sayfano>\r\n    <takipno>T" + n + "</takipno>\r\n"
               "    <tarih>" + QByteArray::number(1 + i % 28).rightJustified(2, '0') + ".03.2008</tarih>\r\n"
               "    <faturatipi>SATIS</faturatipi>\r\n    <yuvarlama>YOK</yuvarlama>\r\n"
               "    <vadeseldagilim>\r\n      <odemetarih>01.03.2008</odemetarih>\r\n"
               "      <vadeseltoplam>1.500,75</vadeseltoplam>\r\n      <mfiskonto>0</mfiskonto>\r\n"
               "      <geneliskonto>0</geneliskonto>\r\n      <taksitsayisi>2</taksitsayisi>\r\n"
               "      <taksitaralik>30</taksitaralik>\r\n      <odemeplani>\r\n"
               "        <vade>\r\n          <vadetarihi>01.04.2008</vadetarihi>\r\n"
               "          <vadetutari>1.000,50</vadetutari>\r\n        </vade>\r\n"
               "        <vade>\r\n          <vadetarihi>01.05.2008</vadetarihi>\r\n"
               "          <vadetutari>" + QByteArray::number(500 + i % 100) + ",25</vadetutari>\r\n        </vade>\r\n"
               "      </odemeplani>\r\n";
        // Twenty drug lines per invoice, each a child of vadeseldagilim, not of fatura. Barcodes
        // run from 8699000010000 to 8699000010019 and the quantity is 1 + d % 7.
        for (int d = 0; d < 20; ++d) {
            const QByteArray k = QByteArray::number(d);
            xml += "<ilac><isim>" + ilac + " " + k + "</isim><barkodu>86990000"
                   + QByteArray::number(10000 + d) + "</barkodu><ilackodu>K" + k + "</ilackodu>"
                   "<etiketfiyati>12,50</etiketfiyati><depocufiyati>8,75</depocufiyati>"
                   "<eczacifiyati>9,40</eczacifiyati><miktar>" + QByteArray::number(1 + d % 7) + "</miktar><mf>0</mf>"
                   "<iskontoorani1>5</iskontoorani1><iskontoorani2>0</iskontoorani2><iskontoorani3>0</iskontoorani3>"
                   "<iskontoorani4>0</iskontoorani4><eczkarorani>25</eczkarorani><ithal>H</ithal><kdv>8</kdv>"
                   "<ilactipi>R</ilactipi><miad>01.2011</miad></ilac>\r\n";
        }
        // Closes vadeseldagilim after the drug lines, which is why parseFloor looks for ilac
        // inside each plan.
        xml += "    </vadeseldagilim>\r\n  </fatura>\r\n";
        // Flushes once the buffer passes 1 << 24 bytes (16 MiB). Memory therefore stays near that
        // size plus one invoice, whatever N is. The remainder goes out at 381 with the closing
        // tag.
        if (xml.size() > (1 << 24)) {
            file.write(xml);
            xml.clear();
        }
    }
    xml += "</faturalar>\r\n";
    file.write(xml);
}

// ---- the floor ----

struct Row
{
    // One Fatura row; the four header fields are read once and copied into every invoice row.
    std::string company, taxId, eMail, accountNo, invoiceNo, invoiceDate, invoiceType, roundType;
    double total = 0;
    // distribution holds "date|amount|\r\n" per due entry; drugs holds "group|" followed by the 17
    // DrugFields values, each ended by '|', then "\r\n".
    std::string distribution, drugs;
};

// The order of this list is the column order of each drug line built in parseFloor.
const char *const DrugFields[] = {"isim", "barkodu", "ilackodu", "etiketfiyati", "depocufiyati", "eczacifiyati",
                                  "miktar", "mf", "iskontoorani1", "iskontoorani2", "iskontoorani3",
                                  "iskontoorani4", "eczkarorani", "ithal", "kdv", "ilactipi", "miad"};

// The plain floor loads the file with pugixml's defaults; the tuned one
// parses a buffer in place with the text kept inside the element nodes, as
// the reader does.
std::vector<Row> parseFloor(const char *path, bool tuned)
{
    // In tuned mode the DOM points into buffer, so buffer must stay alive while nodes are read.
    // Both are locals, and every value is copied into std::string before the function returns.
    pugi::xml_document document;
    QByteArray buffer;
    if (tuned) {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("floor: cannot read");
        buffer = file.readAll();
        // parse_embed_pcdata keeps each element's text inside the element node. The encoding is
        // forced to UTF-8 whatever the declaration says.
        if (!document.load_buffer_inplace(buffer.data(), size_t(buffer.size()),
                                          pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_utf8))
            qFatal("floor: parse failed");
    } else if (!document.load_file(path)) {
        qFatal("floor: parse failed");
    }
    const pugi::xml_node root = document.document_element();
    Row header;
    header.company = root.child_value("sirket");
    header.taxId = root.child_value("vergino");
    header.eMail = root.child_value("email");
    header.accountNo = root.child_value("hesapno");
    std::vector<Row> rows;
    // A missing child makes child_value return an empty string, so absent fields become empty
    // columns rather than errors.
    for (pugi::xml_node invoice : root.children("fatura")) {
        Row row = header;
        row.invoiceNo = invoice.child_value("sayfano");
        row.invoiceDate = invoice.child_value("tarih");
        row.invoiceType = invoice.child_value("faturatipi");
        row.roundType = invoice.child_value("yuvarlama");
        // group counts vadeseldagilim blocks from 1 and prefixes each drug line. A generated
        // invoice has one block, so its drug lines all start with "1|".
        int group = 0;
        for (pugi::xml_node plan : invoice.children("vadeseldagilim")) {
            ++group;
            for (pugi::xml_node payment : plan.children("odemeplani"))
                for (pugi::xml_node due : payment.children("vade")) {
                    // The pointer is kept so the same text feeds both the distribution line and
                    // the running total.
                    const char *amount = due.child_value("vadetutari");
                    row.distribution += due.child_value("vadetarihi");
                    row.distribution += '|';
                    row.distribution += amount;
                    row.distribution += "|\r\n";
                    row.total += std::atof(amount);
                }
            for (pugi::xml_node drug : plan.children("ilac")) {
                row.drugs += std::to_string(group);
                row.drugs += '|';
                for (const char *field : DrugFields) {
                    row.drugs += drug.child_value(field);
                    row.drugs += '|';
                }
                row.drugs += "\r\n";
            }
        }
        // Moving avoids copying the two long strings; row is not used after this.
        rows.push_back(std::move(row));
    }
    return rows;
}

// Most calls expect SQLITE_OK; a step passes SQLITE_DONE. Any other code ends the process with
// SQLite's current error message.
void check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected)
        qFatal("sqlite: %s", sqlite3_errmsg(db));
}

void insertFloor(const std::vector<Row> &rows, const QString &folder)
{
    sqlite3 *db = nullptr;
    // The table file was made by CreateInvoiceTable in runPhase, so the insert finds the Fatura
    // schema already there.
    check(sqlite3_open(medrova::store::invoiceTableFile(folder).toUtf8().constData(), &db), db);
    // The table's own settings: rollback journal, full sync.
    check(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *insert = nullptr;
    // Thirteen placeholders, bound below as 1 to 13 in the same column order.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Fatura (VornID, VornType, Company, TaxID, eMail, AccountNo, InvoiceNo, "
                             "InvoiceDate, InvoiceType, RoundType, InvoiceTotal, DistributionList, DrugList) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &insert, nullptr),
          db);
    // BEGIN IMMEDIATE takes the write lock up front. All rows then commit at 495 as one
    // transaction, so with full sync the cost of syncing is paid once, not per row.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    auto text = [&](int index, const std::string &value) {
        // SQLITE_STATIC lets SQLite use the strings in place without copying. The row they come
        // from is const and outlives the step and reset of its own iteration.
        sqlite3_bind_text(insert, index, value.data(), int(value.size()), SQLITE_STATIC);
    };
    for (const Row &row : rows) {
        // VornID -1 and VornType 4 are constants for every row; 4 is also the wholesaler code the
        // import phase passes to the reader.
        sqlite3_bind_int(insert, 1, -1);
        sqlite3_bind_int(insert, 2, 4);
        text(3, row.company);
        text(4, row.taxId);
        text(5, row.eMail);
        text(6, row.accountNo);
        text(7, row.invoiceNo);
        text(8, row.invoiceDate);
        text(9, row.invoiceType);
        text(10, row.roundType);
        sqlite3_bind_double(insert, 11, row.total);
        text(12, row.distribution);
        text(13, row.drugs);
        // An insert must finish with SQLITE_DONE, not SQLITE_OK.
        check(sqlite3_step(insert), db, SQLITE_DONE);
        // Reset keeps the bindings, but every one of the 13 is bound again on the next row anyway.
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// ---- the phases, each in its own process ----

int runPhase(const QString &phase, const QString &file, const QString &folder)
{
    // The table is created before any timer starts, in every phase, so each phase begins from the
    // same empty schema.
    medrova::store::CreateInvoiceTable(folder);
    QElapsedTimer timer;
    if (phase == u"import") {
        medrova::store::InvoiceTable table;
        table.setFolder(folder);
        table.open();
        medrova::store::InvoiceTableSink sink(table);
        bench::PrintingSink messages;
        // The rules are copied before timer.start(), so the lookup is not part of the measured
        // time.
        const medrova::documents::CommonReaderRules selcukRules = medrova::channels::findWholesaler(4)->readerRules;
        timer.start();
        const medrova::documents::ImportOutcome outcome =
            medrova::documents::ReadCommonInvoiceXml(file, 4, selcukRules, sink, messages,
                                                     medrova::platform::RegionalSettings::turkish());
        const qint64 ns = timer.nsecsElapsed();
        // Prints "ns peakKb invoices". Unlike the floor phases there is no fourth field, so
        // runChild's parts.value(3) is empty and parseSeconds becomes 0 for import.
        printf("%lld %lld %d\n", ns, bench::statusKb("VmHWM"), outcome.storedInvoices);
    } else {
        timer.start();
        // QFile::encodeName gives pugixml's load_file the path in the local file-system encoding.
        const std::vector<Row> rows = parseFloor(QFile::encodeName(file).constData(), phase == u"tuned");
        // parsed is the parse-and-values time; ns at 524 also includes the insert, so main derives
        // the insert time as seconds minus parseSeconds.
        const qint64 parsed = timer.nsecsElapsed();
        insertFloor(rows, folder);
        const qint64 ns = timer.nsecsElapsed();
        // Prints "ns peakKb rows parsedNs". VmHWM here is the child's whole peak, not a growth
        // against a baseline.
        printf("%lld %lld %zu %lld\n", ns, bench::statusKb("VmHWM"), rows.size(), parsed);
    }
    return 0;
}

// All times are seconds converted from the child's nanoseconds; peakKb is the child's VmHWM and
// rows its stored invoice or row count.
struct Measurement
{
    double seconds = 0;
    double parseSeconds = 0;
    long peakKb = 0;
    long rows = 0;
};

Measurement runChild(const QString &phase, const QString &file, const QString &workDir, int run)
{
    // A fresh copy (the reader rewrites its file) and a fresh table folder.
    const QString copy = workDir + u"/run-%1-%2.xml"_s.arg(phase).arg(run);
    const QString folder = workDir + u"/table-%1-%2"_s.arg(phase).arg(run);
    // QFile::copy refuses to overwrite an existing file, so a leftover copy from an earlier crash
    // is removed first.
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        qFatal("cannot copy the document");
    // The table folder must exist before the child's CreateInvoiceTable writes into it.
    QDir().mkpath(folder);
#ifdef Q_OS_UNIX
    ::sync(); // the previous phase's dirty pages are not this one's to write
#endif
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same executable started with --phase, so its peak memory belongs to that
    // one phase alone.
    child.start(QCoreApplication::applicationFilePath(), {u"--phase"_s, phase, copy, folder});
    // waitForFinished(-1) waits without limit. A crash or any non-zero exit ends the whole
    // benchmark.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("phase %s failed", qPrintable(phase));
    // Missing fields become empty byte arrays through value(), and therefore 0 after conversion,
    // instead of an out-of-range access.
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    Measurement m;
    m.seconds = parts.value(0).toDouble() / 1e9;
    m.peakKb = parts.value(1).toLong();
    m.rows = parts.value(2).toLong();
    m.parseSeconds = parts.value(3).toDouble() / 1e9;
    // Each run's copy and table are deleted, so disk use does not grow with the number of runs.
    QFile::remove(copy);
    QDir(folder).removeRecursively();
    return m;
}

} // namespace

// Dispatches three ways: --phase runs one measured phase as a child, --generate only writes the
// document, and anything else drives the full comparison.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--phase")
        return runPhase(args.value(2), args.value(3), args.value(4));
    if (args.value(1) == u"--generate") { // the document alone, for profiling
        // The invoice count defaults to 10000 when no third argument is given.
        generate(args.value(2), args.value(3, u"10000"_s).toInt(), args.contains(u"--cp1254"_s));
        return 0;
    }

    int invoices = 10000, runs = 3;
    bool cp1254 = false;
    // Each option that takes a value consumes the next argument with ++i. A missing value reads as
    // an empty string and converts to 0, and unknown arguments are ignored.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--invoices")
            invoices = args.value(++i).toInt();
        else if (args[i] == u"--runs")
            runs = std::max(1, args.value(++i).toInt());
        else if (args[i] == u"--cp1254")
            cp1254 = true;
    }

    QTemporaryDir work;
    const QString document = work.filePath(u"faturalar.xml"_s);
    generate(document, invoices, cp1254);
    const double megabytes = double(QFileInfo(document).size()) / (1024 * 1024);
    printf("document: %d invoices, %.1f MB (%s)\n", invoices, megabytes, cp1254 ? "windows-1254" : "UTF-8");

    Measurement floor, tuned, import;
    // Starting from 1e300 makes the first run of each phase always become its best.
    floor.seconds = tuned.seconds = import.seconds = 1e300;
    // Time and parse time come from the fastest run, but the peak is the largest over all runs.
    // For example, runs of 2.0 s at 500 MB and 1.8 s at 450 MB keep 1.8 s with a 500 MB peak.
    auto keepBest = [](Measurement &best, const Measurement &m) {
        const long peak = std::max(best.peakKb, m.peakKb);
        if (m.seconds < best.seconds)
            best = m;
        best.peakKb = peak;
    };
    for (int run = 0; run < runs; ++run) {
        // Interleaved, so all of them see the same machine load.
        const Measurement f = runChild(u"floor"_s, document, work.path(), run);
        const Measurement t = runChild(u"tuned"_s, document, work.path(), run);
        const Measurement r = runChild(u"import"_s, document, work.path(), run);
        // Every phase must store exactly one row per generated invoice, otherwise the timings are
        // not comparable.
        if (r.rows != invoices || f.rows != invoices || t.rows != invoices)
            qFatal("expected %d rows, got %ld (import), %ld (floor) and %ld (tuned floor)", invoices, r.rows, f.rows,
                   t.rows);
        printf("run %d: floor %.3f s (parse %.3f s), tuned floor %.3f s (parse %.3f s), import %.3f s\n", run + 1,
               f.seconds, f.parseSeconds, t.seconds, t.parseSeconds, r.seconds);
        keepBest(floor, f);
        keepBest(tuned, t);
        keepBest(import, r);
    }
    // The file size in KB, so that peakKb / fileKb is the peak as a multiple of the document size.
    const double fileKb = megabytes * 1024;
    printf("floor:  %.3f s (parse and values %.3f s, insert %.3f s), peak %.0f MB = %.2f x file\n", floor.seconds,
           floor.parseSeconds, floor.seconds - floor.parseSeconds, floor.peakKb / 1024.0, floor.peakKb / fileKb);
    printf("tuned floor: %.3f s (parse and values %.3f s, insert %.3f s), peak %.0f MB = %.2f x file\n",
           tuned.seconds, tuned.parseSeconds, tuned.seconds - tuned.parseSeconds, tuned.peakKb / 1024.0,
           tuned.peakKb / fileKb);
    printf("import: %.3f s, peak %.0f MB = %.2f x file\n", import.seconds, import.peakKb / 1024.0,
           import.peakKb / fileKb);
    // The ratios use the best time of each phase and import's largest peak.
    printf("import / floor time: %.2f (goal <= 1.5); import / tuned floor: %.2f; import peak / file size: %.2f "
           "(goal <= 8)\n",
           import.seconds / floor.seconds, import.seconds / tuned.seconds, import.peakKb / fileKb);
    return 0;
}
