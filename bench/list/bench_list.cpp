// The invoice list on a large table: a million invoices of twelve wholesalers
// (one of them rare). Measures, in one run, against the bare SQLite query that
// returns the same first screen:
//   - switching the filter and producing the first screen (model reset and
//     data() of the first 20 rows), for a large and the rare wholesaler;
//   - memory after scrolling a real grid to the end of the large list;
//   - the totals of 10,000 selected rows, the way the main window runs them.
//
//   bench_list [--rows N] [--table-folder DIR] [--runs N]
// With --table-folder an existing table there is used as it is (or made
// there once); otherwise it is generated into a temporary folder.
#include "app/InvoiceGridDelegate.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"
#include "store/SelectionTotals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

constexpr int LargeCode = 6;
constexpr int RareCode = 15;
constexpr int OtherCode = 9;
constexpr int RareRows = 1000;
constexpr int ScreenRows = 20;
constexpr int SelectedRows = 10000;

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

QByteArray drugLine(QRandomGenerator &random)
{
    return QByteArray::number(1 + random.bounded(2)) + "|PAROL 500 MG 20 TABLET|8699" + QByteArray::number(random.bounded(100000000))
        + "|A" + QByteArray::number(random.bounded(9999)) + "|12,50|9,80|10,20|" + QByteArray::number(1 + random.bounded(50))
        + "|" + QByteArray::number(random.bounded(5)) + "|0|0|0|0|25|0|8|1|01/2010|\r\n";
}

// One transaction through the C API: fast enough for a million rows.
void generate(const QString &folder, int rows)
{
    QDir().mkpath(folder);
    CreateInvoiceTable(folder);
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(invoiceTableFile(folder)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
          db, "open");
    exec(db, "PRAGMA cache_size = -400000");
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Fatura (VornID, VornType, Company, TaxID, eMail, AccountNo, InvoiceNo, "
                             "InvoiceDate, InvoiceType, RoundType, InvoiceTotal, DistributionList, DrugList) "
                             "VALUES (?, ?, ?, '1234567890', 'fatura@depo.com.tr', 'H1', ?, ?, 'NORMAL', '', ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    QRandomGenerator random(42);
    const int rareEvery = std::max(1, rows / RareRows);
    for (int i = 0; i < rows; ++i) {
        const int code = i % rareEvery == 0 ? RareCode : 4 + i % 11;
        const QByteArray company = "Ecza Deposu " + QByteArray::number(random.bounded(40));
        const QByteArray number = QByteArray::number(10000000 + random.bounded(89999999));
        const QByteArray date = QByteArray::number(10 + random.bounded(18)) + "/0" + QByteArray::number(1 + random.bounded(9))
            + "/2008";
        const double total = random.bounded(100000) / 100.0;
        QByteArray dues;
        for (int d = 1 + random.bounded(3); d > 0; --d)
            dues += QByteArray::number(10 + random.bounded(18)) + "/0" + QByteArray::number(1 + random.bounded(9))
                + "/2008|" + QByteArray::number(random.bounded(10000)) + "," + QByteArray::number(random.bounded(10))
                + "|\r\n";
        QByteArray drugs;
        for (int d = 1 + random.bounded(8); d > 0; --d)
            drugs += drugLine(random);
        sqlite3_bind_int(insert, 1, random.bounded(3) == 0 ? 1000 + i : -1);
        sqlite3_bind_int(insert, 2, code);
        sqlite3_bind_text(insert, 3, company.constData(), int(company.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, total);
        sqlite3_bind_text(insert, 7, dues.constData(), int(dues.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, drugs.constData(), int(drugs.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    // The list's index, as the table makes it when it opens.
    exec(db, "CREATE INDEX IF NOT EXISTS IndexList ON Fatura (VornType, Company, InvoiceDate, InvoiceNo)");
    sqlite3_close(db);
}

// The first screen straight from SQLite: same rows, same columns, the line
// count of the drug list computed the same way.
class BareFirstScreen
{
public:
    explicit BareFirstScreen(const QString &file)
    {
        check(sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr), m_db, "open");
        check(sqlite3_prepare_v2(m_db,
                                 "SELECT ID, Company, InvoiceDate, InvoiceNo, VornID, InvoiceTotal, DrugList FROM Fatura "
                                 "WHERE VornType = ? ORDER BY Company, InvoiceDate, InvoiceNo, ID LIMIT ?",
                                 -1, &m_screen, nullptr),
              m_db, "prepare");
        check(sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM Fatura WHERE VornType = ?", -1, &m_count, nullptr), m_db,
              "prepare");
        check(sqlite3_prepare_v2(m_db,
                                 "SELECT ID, InvoiceTotal, DistributionList FROM Fatura WHERE VornType = ? "
                                 "ORDER BY Company, InvoiceDate, InvoiceNo, ID LIMIT ?",
                                 -1, &m_totals, nullptr),
              m_db, "prepare");
    }
    ~BareFirstScreen()
    {
        sqlite3_finalize(m_screen);
        sqlite3_finalize(m_count);
        sqlite3_finalize(m_totals);
        sqlite3_close(m_db);
    }

    long long screen(int code, int rows)
    {
        long long checksum = 0;
        sqlite3_bind_int(m_screen, 1, code);
        sqlite3_bind_int(m_screen, 2, rows);
        while (sqlite3_step(m_screen) == SQLITE_ROW) {
            checksum += sqlite3_column_int64(m_screen, 0) + sqlite3_column_int(m_screen, 4);
            for (int c = 1; c <= 3; ++c)
                checksum += sqlite3_column_bytes(m_screen, c) + (sqlite3_column_text(m_screen, c) ? 1 : 0);
            checksum += (long long)sqlite3_column_double(m_screen, 5);
            const char *drugs = reinterpret_cast<const char *>(sqlite3_column_text(m_screen, 6));
            const int size = sqlite3_column_bytes(m_screen, 6);
            int lines = 0;
            for (int i = 0; i < size; ++i) {
                if (drugs[i] == '\r') {
                    ++lines;
                    if (i + 1 < size && drugs[i + 1] == '\n')
                        ++i;
                } else if (drugs[i] == '\n') {
                    ++lines;
                }
            }
            if (size > 0 && drugs[size - 1] != '\r' && drugs[size - 1] != '\n')
                ++lines;
            checksum += lines;
        }
        sqlite3_reset(m_screen);
        return checksum;
    }

    long long count(int code)
    {
        sqlite3_bind_int(m_count, 1, code);
        sqlite3_step(m_count);
        const long long rows = sqlite3_column_int64(m_count, 0);
        sqlite3_reset(m_count);
        return rows;
    }

    // The records of the first `rows` rows with what the totals read.
    long long totalsRead(int code, int rows)
    {
        long long checksum = 0;
        sqlite3_bind_int(m_totals, 1, code);
        sqlite3_bind_int(m_totals, 2, rows);
        while (sqlite3_step(m_totals) == SQLITE_ROW)
            checksum += sqlite3_column_int64(m_totals, 0) + sqlite3_column_bytes(m_totals, 2);
        sqlite3_reset(m_totals);
        return checksum;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_screen = nullptr, *m_count = nullptr, *m_totals = nullptr;
};

long vmRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double ms(qint64 ns)
{
    return ns / 1e6;
}

void waitForCount(InvoiceListModel &model)
{
    QElapsedTimer timer;
    timer.start();
    while (!model.hasExactRowCount() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The first screen through the model: reset to the code, then what a grid
// reads for its first rows.
qint64 modelFirstScreen(InvoiceListModel &model, int code)
{
    QElapsedTimer timer;
    timer.start();
    model.setWholesalerCode(code);
    const int rows = std::min(ScreenRows, model.rowCount());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < InvoiceListModel::ColumnCount; ++column)
            model.index(row, column).data();
        model.index(row, 0).data(InvoiceListModel::VornIdRole);
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 1000000;
    int runs = 25;
    QString tableFolder;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--table-folder"))
            tableFolder = args[i + 1];
    }
    QTemporaryDir temporary;
    if (tableFolder.isEmpty())
        tableFolder = temporary.path() + QStringLiteral("/data/");
    if (!tableFolder.endsWith(QLatin1Char('/')))
        tableFolder += QLatin1Char('/');

    if (!QFileInfo::exists(invoiceTableFile(tableFolder))) {
        QElapsedTimer generation;
        generation.start();
        generate(tableFolder, rows);
        std::printf("generated %d invoices in %.1f s (%.0f MB)\n", rows, generation.elapsed() / 1000.0,
                    QFileInfo(invoiceTableFile(tableFolder)).size() / 1e6);
    }

    InvoiceTable table;
    table.setFolder(tableFolder);
    table.open();
    const RegionalSettings regional = RegionalSettings::turkish();
    BareFirstScreen bare(invoiceTableFile(tableFolder));
    std::printf("large wholesaler: %lld invoices, rare wholesaler: %lld invoices\n", bare.count(LargeCode),
                bare.count(RareCode));

    const int Runs = runs;
    long long sink = 0;
    // Warm both paths once (file cache, prepared statements).
    sink += bare.screen(LargeCode, ScreenRows) + bare.screen(RareCode, ScreenRows);
    {
        InvoiceListModel warm(table, regional);
        modelFirstScreen(warm, LargeCode);
        waitForCount(warm);
    }

    // ---- first screen
    InvoiceListModel model(table, regional);
    for (const int code : {LargeCode, RareCode}) {
        QList<double> modelTimes, bareTimes, settleTimes, countTimes;
        for (int run = 0; run < Runs; ++run) {
            model.setWholesalerCode(OtherCode); // a real switch each time
            waitForCount(model);
            QElapsedTimer settle;
            settle.start();
            modelTimes << ms(modelFirstScreen(model, code));
            waitForCount(model);
            settleTimes << ms(settle.nsecsElapsed());

            QElapsedTimer timer;
            timer.start();
            sink += bare.screen(code, ScreenRows);
            bareTimes << ms(timer.nsecsElapsed());
            timer.restart();
            sink += bare.count(code);
            countTimes << ms(timer.nsecsElapsed());
        }
        const double m = median(modelTimes), b = median(bareTimes);
        std::printf("\nfirst screen, %s wholesaler (code %d, %d rows):\n", code == LargeCode ? "large" : "rare", code,
                    model.rowCount());
        std::printf("  model: switch + first %d rows   %8.3f ms (median of %d)\n", ScreenRows, m, Runs);
        std::printf("  bare SQLite first screen         %8.3f ms\n", b);
        std::printf("  ratio model / bare               %8.2f   (goal <= 2, and under 100 ms)\n", m / b);
        std::printf("  exact row count known after      %8.3f ms (background; bare COUNT(*) %.3f ms)\n",
                    median(settleTimes), median(countTimes));
    }

    // ---- memory: a real grid scrolled screen by screen to the end
    {
        QTableView view;
        view.setModel(&model);
        view.setItemDelegate(new InvoiceGridDelegate(&view));
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(652, 307);
        view.show();
        model.setSelectionModel(view.selectionModel());
        model.setWholesalerCode(LargeCode);
        waitForCount(model);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        const long before = vmRssKb();
        QScrollBar *bar = view.verticalScrollBar();
        const int step = std::max(1, bar->pageStep());
        QElapsedTimer timer;
        timer.start();
        int screens = 0;
        for (int value = 0; value <= bar->maximum(); value += step, ++screens) {
            bar->setValue(value);
            view.viewport()->repaint();
        }
        bar->setValue(bar->maximum());
        view.viewport()->repaint();
        const long after = vmRssKb();
        const QModelIndex last = view.indexAt(QPoint(5, view.viewport()->height() - 5));
        std::printf("\nmemory, scrolling a grid through %d rows (%d screens) to the end (last row shown: %d):\n",
                    model.rowCount(), screens, last.row());
        std::printf("  VmRSS before %ld kB, after %ld kB, delta %ld kB\n", before, after, after - before);
        std::printf("  rows held %d (cap %d), IDs held %d; %.1f s for the scroll (%.2f ms a screen)\n",
                    model.cachedRows(), InvoiceListModel::MaxPages * InvoiceListModel::PageSize, model.cachedIds(),
                    timer.elapsed() / 1000.0, double(timer.elapsed()) / std::max(1, screens));

        // ---- totals of 10,000 selected rows, as the main window runs them
        QList<double> totalsTimes, bareTimes, bareTotalsTimes, selectionTimes, idTimes, computeTimes;
        SelectionTotalsTexts texts;
        // A small table (--rows) has fewer rows: an index past the end would select nothing.
        const int selectedRows = std::min(SelectedRows, model.rowCount());
        for (int run = 0; run < 7; ++run) {
            model.setWholesalerCode(LargeCode); // nothing cached beyond the first page
            waitForCount(model);
            view.selectionModel()->select(
                QItemSelection(model.index(0, 0), model.index(selectedRows - 1, InvoiceListModel::ColumnCount - 1)),
                QItemSelectionModel::ClearAndSelect);
            QElapsedTimer totals;
            totals.start();
            QList<int> selected;
            for (const QModelIndex &index : view.selectionModel()->selectedRows())
                selected << index.row();
            std::sort(selected.begin(), selected.end());
            const qint64 selectionDone = totals.nsecsElapsed();
            QList<qint64> ids;
            ids.reserve(selected.size());
            for (const int row : std::as_const(selected))
                ids << model.recordId(row);
            const qint64 idsDone = totals.nsecsElapsed();
            texts = computeSelectionTotals(table, ids, regional);
            totalsTimes << ms(totals.nsecsElapsed());
            selectionTimes << ms(selectionDone);
            idTimes << ms(idsDone - selectionDone);
            computeTimes << ms(totals.nsecsElapsed() - idsDone);

            QElapsedTimer timer2;
            timer2.start();
            sink += bare.screen(LargeCode, ScreenRows);
            bareTimes << ms(timer2.nsecsElapsed());
            timer2.restart();
            sink += bare.totalsRead(LargeCode, selectedRows);
            bareTotalsTimes << ms(timer2.nsecsElapsed());
        }
        const double t = median(totalsTimes);
        std::printf("\ntotals of %d selected rows: %s | %s | %s\n", selectedRows, qPrintable(texts.invoices),
                    qPrintable(texts.amount), qPrintable(texts.averageDue));
        std::printf("  selection -> IDs -> totals       %8.3f ms (goal under 100 ms)\n", t);
        std::printf("    selected rows %.3f ms, their IDs %.3f ms, totals %.3f ms\n", median(selectionTimes),
                    median(idTimes), median(computeTimes));
        std::printf("  ratio to the bare first screen   %8.1f   (bare %.3f ms)\n", t / median(bareTimes),
                    median(bareTimes));
        std::printf("  ratio to a bare read of the same %d records in list order: %.2f (bare %.3f ms)\n", selectedRows,
                    t / median(bareTotalsTimes), median(bareTotalsTimes));
    }
    std::printf("\n(checksum %lld)\n", sink % 1000);
    return 0;
}
