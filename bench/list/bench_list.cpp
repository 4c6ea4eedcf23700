// The invoice list on a large table: a million invoices of twelve wholesalers
// (one of them rare). Measures, in one run, against the bare SQLite query that
// returns the same first screen:
//   - switching the filter and producing the first screen (model reset and
//     data() of the first 20 rows), for a large and the rare wholesaler;
//   - memory after scrolling a real grid to the end of the large list;
//   - the totals of 10,000 selected rows, the way the main window runs them;
//   - a busy host: the longest stall of the event loop while the list pages,
//     refreshes and totals and a second process (bench_list_host) marks
//     VornID in short transactions, then holds the table's exclusive lock
//     for 5 s.
//
//   bench_list [--rows N] [--table-folder DIR] [--runs N] [--only first|memory|busy]
// (--only memory runs the totals too)
// With --table-folder an existing table there is used as it is (or made
// there once); otherwise it is generated into a temporary folder.
#include "BenchSupport.h"
#include "app/InvoiceGridDelegate.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"
#include "store/SelectionTotals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <cstring>
#include <sqlite3.h>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

// The VornType of a common wholesaler, whose rows generate spreads evenly over codes 4 to 14.
constexpr int LargeCode = 6;
// The code generate gives to one row in every rareEvery, about RareRows rows in all.
constexpr int RareCode = 15;
// A third code, switched to before each timed switch, so every measured setWholesalerCode is a
// real change of filter.
constexpr int OtherCode = 9;
constexpr int RareRows = 1000;
constexpr int ScreenRows = 20;
// The selection size for the totals case, capped later at the model's row count.
constexpr int SelectedRows = 10000;

// Accepts OK, DONE and ROW so it can check exec, step and open alike. Anything else prints `what`
// with SQLite's message and exits with status 1.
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

// Returns one pipe-separated drug line ending in "\r\n". Its first field is 1 or 2, and its other
// random parts come from the shared generator, so line contents depend on call order.
QByteArray drugLine(QRandomGenerator &random)
{
    return QByteArray::number(1 + random.bounded(2)) + "|PAROL 500 MG 20 TABLET|8699" + QByteArray::number(random.bounded(100000000))
        + "|A" + QByteArray::number(random.bounded(9999)) + "|12,50|9,80|10,20|" + QByteArray::number(1 + random.bounded(50))
        + "|" + QByteArray::number(random.bounded(5)) + "|0|0|0|0|25|0|8|1|01/2010|\r\n";
}

// One transaction through the C API: fast enough for a million rows.
void generate(const QString &folder, int rows)
{
    // CreateInvoiceTable makes the file first, because sqlite3_open_v2 is called with READWRITE
    // but without CREATE.
    QDir().mkpath(folder);
    CreateInvoiceTable(folder);
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(invoiceTableFile(folder)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
          db, "open");
    // A negative cache_size is in KiB, so about 400 MB of page cache. With synchronous OFF and one
    // BEGIN to COMMIT, the million inserts avoid per-row syncs.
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
    // A fixed seed makes the same --rows always produce the same table.
    QRandomGenerator random(42);
    // For 1,000,000 rows rareEvery is 1000, so rows 0, 1000, 2000 and so on get RareCode (1000
    // rows), and the rest get 4 + i % 11. Below 1000 rows the max(1, …) makes rareEvery 1, so
    // every row is rare.
    const int rareEvery = std::max(1, rows / RareRows);
    for (int i = 0; i < rows; ++i) {
        const int code = i % rareEvery == 0 ? RareCode : 4 + i % 11;
        const QByteArray company = "Ecza Deposu " + QByteArray::number(random.bounded(40));
        const QByteArray number = QByteArray::number(10000000 + random.bounded(89999999));
        // Day 10 to 27 and month 1 to 9 with a literal leading zero, so every date has the form
        // dd/0m/2008.
        const QByteArray date = QByteArray::number(10 + random.bounded(18)) + "/0" + QByteArray::number(1 + random.bounded(9))
            + "/2008";
        const double total = random.bounded(100000) / 100.0;
        QByteArray dues;
        // One to three due lines and, at 742, one to eight drug lines per invoice.
        for (int d = 1 + random.bounded(3); d > 0; --d)
            dues += QByteArray::number(10 + random.bounded(18)) + "/0" + QByteArray::number(1 + random.bounded(9))
                + "/2008|" + QByteArray::number(random.bounded(10000)) + "," + QByteArray::number(random.bounded(10))
                + "|\r\n";
        QByteArray drugs;
        for (int d = 1 + random.bounded(8); d > 0; --d)
            drugs += drugLine(random);
        // About one row in three gets a VornID of 1000 + i; the rest get -1.
        sqlite3_bind_int(insert, 1, random.bounded(3) == 0 ? 1000 + i : -1);
        sqlite3_bind_int(insert, 2, code);
        // SQLITE_TRANSIENT makes SQLite copy each value, so the local QByteArrays may die after
        // the step.
        sqlite3_bind_text(insert, 3, company.constData(), int(company.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, total);
        sqlite3_bind_text(insert, 7, dues.constData(), int(dues.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, drugs.constData(), int(drugs.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    // The statement is finalized before the commit, and the list index is built afterwards in one
    // pass over the finished table.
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
    // Opens read-only and prepares the three queries once, so the timed calls measure stepping
    // only, not preparing.
    explicit BareFirstScreen(const QString &file)
    {
        check(sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr), m_db, "open");
        // The ORDER BY matches the list's sort with ID as the last tiebreaker, so the rows come
        // back in a fixed order.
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

    // Folds every read column into a checksum so the reads have an effect. A "\r\n" pair counts as
    // one line, a lone '\r' or '\n' as one, and trailing text without an ending as one more. For
    // example, "a\r\nb" gives 2 and "a\r\n" gives 1.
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
        // Reset leaves the statement ready for the next code and row count.
        sqlite3_reset(m_screen);
        return checksum;
    }

    // Steps once and reads the single COUNT(*) value; the step's result code is not checked.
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
        // Sums each ID and the byte length of its DistributionList, which is what a totals pass
        // has to fetch.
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

double ms(qint64 ns)
{
    return ns / 1e6;
}

// Pumps events in waits of up to 50 ms until the model's background count is exact, giving up
// silently after 60 s.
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
    // rowCount is read right after the switch, whatever the model reports at that moment, capped
    // at ScreenRows.
    const int rows = std::min(ScreenRows, model.rowCount());
    for (int row = 0; row < rows; ++row) {
        // Every column of each row, plus VornIdRole on column 0, so the model serves all the data
        // a grid paints.
        for (int column = 0; column < InvoiceListModel::ColumnCount; ++column)
            model.index(row, column).data();
        model.index(row, 0).data(InvoiceListModel::VornIdRole);
    }
    return timer.nsecsElapsed();
}

// A grid as the main window sets it up, shown.
void showGrid(QTableView &view, InvoiceListModel &model)
{
    view.setModel(&model);
    // setModel creates the view's selection model, so it can only be handed to the model after
    // that call.
    model.setSelectionModel(view.selectionModel());
    // The delegate is parented to the view and deleted with it.
    view.setItemDelegate(new InvoiceGridDelegate(&view));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The fixed size sets how many rows one screen shows, and so the scroll bar's pageStep used by
    // the paging below.
    view.resize(652, 307);
    view.show();
}

// ---- busy host

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The longest pause of the event loop: a 1 ms timer notes the gaps between
// its ticks.
class StallMeter
{
public:
    // A precise 1 ms timer makes an idle loop tick about every millisecond. A call that blocks for
    // 150 ms then shows up as one gap of about 150 ms, counted in longest, over100 and over16.
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            const double gap = msBetween(m_last, now);
            m_last = now;
            longest = std::max(longest, gap);
            over100 += gap > 100;
            over16 += gap > 16;
        });
    }
    void start()
    {
        // Resets the counters and the last tick, so the first gap is measured from start() and not
        // from the previous phase.
        longest = 0;
        over100 = over16 = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double longest = 0;
    int over100 = 0;
    int over16 = 0;

private:
    QTimer m_timer;
    Clock::time_point m_last;
};

// Lock messages anyone logged (the list logs what it cannot report).
int lockMessages = 0;
QtMessageHandler previousHandler = nullptr;
// Counts any message that mentions "locked" or "busy" in any case and swallows it. All other
// messages go on to the handler that was installed before, if there was one.
void countLockMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("locked"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        ++lockMessages;
    else if (previousHandler)
        previousHandler(type, context, message);
}

enum class TotalsOutcome { Shown, Deferred };

// The totals of `rows` the way the main window runs them on a click.
TotalsOutcome windowTotals(const InvoiceListModel &model, const InvoiceTable &table, const QList<int> &rows,
                           const RegionalSettings &regional)
{
    // No IDs (nullopt) and no totals both count as Deferred; only a computed result counts as
    // Shown.
    const std::optional<QList<qint64>> ids = model.readRecordIds(rows);
    if (!ids)
        return TotalsOutcome::Deferred;
    const std::optional<SelectionTotalsTexts> texts =
        computeSelectionTotalsUnlessLocked(table, *ids, regional, InvoiceListModel::LockWaitMs);
    return texts ? TotalsOutcome::Shown : TotalsOutcome::Deferred;
}

// A user paging down a screen every 40 ms (from the top again at the end),
// with a refresh every 10th page and the totals of 200 rows every 25th.
class BusyUser
{
public:
    // The 40 ms timer drives tick(), which pages, refreshes and totals on the GUI thread, so each
    // step's cost shows up in the StallMeter.
    BusyUser(QTableView &view, InvoiceListModel &model, const InvoiceTable &table, const RegionalSettings &regional)
        : m_view(view)
        , m_model(model)
        , m_table(table)
        , m_regional(regional)
    {
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        // Counters and the last empty time are reset per phase, so each printed line covers one
        // phase only.
        pages = refreshes = totalsShown = totalsDeferred = errors = emptyScreens = 0;
        lastEmptyScreen.reset();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    int pages = 0, refreshes = 0, totalsShown = 0, totalsDeferred = 0, errors = 0, emptyScreens = 0;
    std::optional<Clock::time_point> lastEmptyScreen;

private:
    void tick()
    {
        // The page shown at the last tick, 40 ms on: still empty?
        const QModelIndex shown = m_view.indexAt(QPoint(5, 5));
        // The top-left cell of the screen shown at the previous tick still has no data; pages > 0
        // skips the first tick, which has no previous screen.
        if (pages > 0 && shown.isValid() && !shown.data().isValid()) {
            ++emptyScreens;
            lastEmptyScreen = Clock::now();
        }
        ++pages;
        QScrollBar *bar = m_view.verticalScrollBar();
        // Moves down one pageStep and wraps to the top once past the maximum.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        // A synchronous repaint makes the view ask the model for the new screen's data inside this
        // tick.
        m_view.viewport()->repaint();
        // indexAt returns an invalid index, with row -1, when no row is under the point; max(…, 0)
        // at 1006 handles that case.
        const QModelIndex top = m_view.indexAt(QPoint(5, 5));
        try {
            // Every 10th page reloads the model and every 25th computes totals. Page 50 does both,
            // page 100 does both again.
            if (pages % 10 == 0) {
                ++refreshes;
                m_model.reload();
            }
            if (pages % 25 == 0) {
                QList<int> rows;
                // Up to 200 rows from the top of the screen, stopping at the model's row count.
                for (int row = std::max(top.row(), 0); row < std::min(top.row() + 200, m_model.rowCount()); ++row)
                    rows << row;
                if (windowTotals(m_model, m_table, rows, m_regional) == TotalsOutcome::Shown)
                    ++totalsShown;
                else
                    ++totalsDeferred;
            }
        } catch (const std::exception &) {
            ++errors; // the window would show it in the error box
        }
    }

    QTableView &m_view;
    InvoiceListModel &m_model;
    const InvoiceTable &m_table;
    const RegionalSettings &m_regional;
    QTimer m_timer;
};

void busyHost(InvoiceTable &table, const RegionalSettings &regional, const QString &host)
{
    // A model and grid of its own, separate from main's, filtered to LargeCode and counted before
    // the phases start.
    InvoiceListModel model(table, regional);
    QTableView view;
    showGrid(view, model);
    model.setWholesalerCode(LargeCode);
    waitForCount(model);
    StallMeter meter;
    BusyUser user(view, model, table, regional);
    // The lock-message handler is installed for all three phases and restored at 1099.
    previousHandler = qInstallMessageHandler(countLockMessages);
    const QString file = invoiceTableFile(table.folder());
    const QString code = QString::number(LargeCode);

    std::printf("\nbusy host (code %d, %d rows): the list pages a screen every 40 ms, refreshes every 10th page,\n"
                "totals of 200 rows every 25th; bench_list_host marks VornID in list order\n",
                LargeCode, model.rowCount());
    struct Phase
    {
        const char *name;
        QStringList hostArguments; // none: a quiet host
        int milliseconds;
    };
    // Empty host arguments mean no process is started, so the first phase measures the list alone.
    const Phase phases[] = {
        {"quiet host", {}, 3000},
        {"short transactions", {file, code, QStringLiteral("short"), QStringLiteral("5000")}, 5500},
        {"5 s exclusive lock", {file, code, QStringLiteral("long"), QStringLiteral("5000"), QStringLiteral("1000")},
         7000},
    };
    double worst = 0;
    int worstErrors = 0;
    for (const Phase &phase : phases) {
        QProcess process;
        std::optional<Clock::time_point> hostDone;
        // The finish time is recorded when the finished signal is delivered, during the phase's
        // loop or in waitForFinished.
        QObject::connect(&process, &QProcess::finished, [&] { hostDone = Clock::now(); });
        if (!phase.hostArguments.isEmpty()) {
            process.start(host, phase.hostArguments);
            if (!process.waitForStarted()) {
                std::printf("  %s: could not start %s\n", phase.name, qPrintable(host));
                return;
            }
            if (phase.hostArguments.value(2) == QLatin1String("long")) {
                // Measured from the moment the lock is held.
                process.waitForReadyRead(30000);
                // The host's first line is read and discarded, so the phase starts only once that
                // line has arrived, or after the 30 s wait.
                process.readLine();
            }
        }
        // Lock messages are counted per phase, like the user's counters.
        lockMessages = 0;
        meter.start();
        user.start();
        QEventLoop loop;
        // The loop runs for the phase's length, while the meter's and the user's timers fire
        // inside it.
        QTimer::singleShot(phase.milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        user.stop();
        meter.stop();
        QByteArray hostReport;
        if (!phase.hostArguments.isEmpty()) {
            // The host gets up to 60 s to finish before its output is read.
            process.waitForFinished(60000);
            hostReport = process.readAll().trimmed();
        }
        std::printf("  %-20s longest stall %8.1f ms   stalls > 100 ms: %3d, > 16 ms: %4d   (%d pages)\n", phase.name,
                    meter.longest, meter.over100, meter.over16, user.pages);
        std::printf("  %-20s screens still empty 40 ms on %d, refreshes %d, totals shown %d / deferred %d, errors %d, "
                    "lock messages %d\n",
                    "", user.emptyScreens, user.refreshes, user.totalsShown, user.totalsDeferred, user.errors,
                    lockMessages);
        if (!hostReport.isEmpty())
            std::printf("  %-20s host: %s%s\n", "", hostReport.constData(),
                        process.exitCode() != 0 ? " (failed)" : "");
        // Printed only when an empty screen was still seen after the host had ended; both times
        // must exist.
        if (hostDone && user.lastEmptyScreen && *user.lastEmptyScreen > *hostDone)
            std::printf("  %-20s last empty screen %.0f ms after the host's commit\n", "",
                        msBetween(*hostDone, *user.lastEmptyScreen));
        worst = std::max(worst, meter.longest);
        // Sums the exceptions and lock messages of all phases, printed against the goal of 0.
        worstErrors += user.errors + lockMessages;
    }
    qInstallMessageHandler(previousHandler);
    std::printf("  longest stall of all phases %8.1f ms (goal under 100 ms); errors and lock messages %d (goal 0)\n",
                worst, worstErrors);
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is built, so the grids can be shown and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 1000000;
    int runs = 25;
    QString tableFolder;
    QString only; // one case, or all
    const QStringList args = app.arguments();
    // Each option reads the following argument; a flag given last, with nothing after it, is
    // ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--table-folder"))
            tableFolder = args[i + 1];
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }
    // An empty --only selects every case.
    auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    QTemporaryDir temporary;
    if (tableFolder.isEmpty())
        tableFolder = temporary.path() + QStringLiteral("/data/");
    // The folder always ends in '/', so the same folder string is passed to every call that takes
    // it.
    if (!tableFolder.endsWith(QLatin1Char('/')))
        tableFolder += QLatin1Char('/');

    // An existing table file is used as it is, so --rows only takes effect when the table is
    // generated here.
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
    // Every bare checksum is added here and printed at the end, so the bare reads have a visible
    // result.
    long long sink = 0;
    // Warm both paths once (file cache, prepared statements).
    sink += bare.screen(LargeCode, ScreenRows) + bare.screen(RareCode, ScreenRows);
    {
        // The warm-up model is destroyed before the measured model is created, once its count has
        // finished.
        InvoiceListModel warm(table, regional);
        modelFirstScreen(warm, LargeCode);
        waitForCount(warm);
    }

    // ---- first screen
    InvoiceListModel model(table, regional);
    // The same loop serves LargeCode and then RareCode; it ends at once when "first" is not
    // wanted.
    for (const int code : {LargeCode, RareCode}) {
        if (!wanted("first"))
            break;
        QList<double> modelTimes, bareTimes, settleTimes, countTimes;
        for (int run = 0; run < Runs; ++run) {
            model.setWholesalerCode(OtherCode); // a real switch each time
            // Waiting for the count after the switch keeps the previous filter's background count
            // from running into the timed switch.
            waitForCount(model);
            QElapsedTimer settle;
            settle.start();
            // modelTimes covers only the switch and the first screen; settleTimes runs on until
            // the exact count is known.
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
        // Medians of Runs timings each, so a single slow run does not move the result.
        const double m = bench::median(modelTimes), b = bench::median(bareTimes);
        std::printf("\nfirst screen, %s wholesaler (code %d, %d rows):\n", code == LargeCode ? "large" : "rare", code,
                    model.rowCount());
        std::printf("  model: switch + first %d rows   %8.3f ms (median of %d)\n", ScreenRows, m, Runs);
        std::printf("  bare SQLite first screen         %8.3f ms\n", b);
        std::printf("  ratio model / bare               %8.2f   (goal <= 2, and under 100 ms)\n", m / b);
        std::printf("  exact row count known after      %8.3f ms (background; bare COUNT(*) %.3f ms)\n",
                    bench::median(settleTimes), bench::median(countTimes));
    }

    // ---- memory: a real grid scrolled screen by screen to the end
    if (wanted("memory")) {
        QTableView view;
        showGrid(view, model);
        // The same model as the first-screen case, now shown in a grid and reset to LargeCode
        // before memory is read.
        model.setWholesalerCode(LargeCode);
        waitForCount(model);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        // The baseline is taken after the first screen is painted and pending events have run.
        const long before = long(bench::statusKb("VmRSS"));
        QScrollBar *bar = view.verticalScrollBar();
        const int step = std::max(1, bar->pageStep());
        QElapsedTimer timer;
        timer.start();
        int screens = 0;
        // Steps by pageStep and repaints at each value, so the model pages in every screen on the
        // way down.
        for (int value = 0; value <= bar->maximum(); value += step, ++screens) {
            bar->setValue(value);
            view.viewport()->repaint();
        }
        // The last value may fall short of the maximum. With a maximum of 100 and a step of 15 the
        // loop stops at 90, so the bar is set to the maximum once more.
        bar->setValue(bar->maximum());
        view.viewport()->repaint();
        const long after = long(bench::statusKb("VmRSS"));
        const QModelIndex last = view.indexAt(QPoint(5, view.viewport()->height() - 5));
        std::printf("\nmemory, scrolling a grid through %d rows (%d screens) to the end (last row shown: %d):\n",
                    model.rowCount(), screens, last.row());
        std::printf("  VmRSS before %ld kB, after %ld kB, delta %ld kB\n", before, after, after - before);
        // Rows and IDs held after the scroll, shown against the cap of MaxPages pages of PageSize
        // rows.
        std::printf("  rows held %d (cap %d), IDs held %d; %.1f s for the scroll (%.2f ms a screen)\n",
                    model.cachedRows(), InvoiceListModel::MaxPages * InvoiceListModel::PageSize, model.cachedIds(),
                    timer.elapsed() / 1000.0, double(timer.elapsed()) / std::max(1, screens));

        // ---- totals of 10,000 selected rows, as the main window runs them
        QList<double> totalsTimes, bareTimes, bareTotalsTimes, selectionTimes, idTimes, computeTimes;
        SelectionTotalsTexts texts;
        // A small table (--rows) has fewer rows: an index past the end would select nothing.
        const int selectedRows = std::min(SelectedRows, model.rowCount());
        // Seven runs, reported by median.
        for (int run = 0; run < 7; ++run) {
            model.setWholesalerCode(LargeCode); // nothing cached beyond the first page
            waitForCount(model);
            // Selects rows 0 to selectedRows - 1 across all columns and replaces any earlier
            // selection.
            view.selectionModel()->select(
                QItemSelection(model.index(0, 0), model.index(selectedRows - 1, InvoiceListModel::ColumnCount - 1)),
                QItemSelectionModel::ClearAndSelect);
            QElapsedTimer totals;
            totals.start();
            QList<int> selected;
            // selectedRows lists rows whose every column is selected; the sort puts them in list
            // order for readRecordIds.
            for (const QModelIndex &index : view.selectionModel()->selectedRows())
                selected << index.row();
            std::sort(selected.begin(), selected.end());
            const qint64 selectionDone = totals.nsecsElapsed();
            const std::optional<QList<qint64>> ids = model.readRecordIds(selected);
            const qint64 idsDone = totals.nsecsElapsed();
            // Nobody else holds the table here: the IDs and the totals are read at once.
            const std::optional<SelectionTotalsTexts> shown =
                ids ? computeSelectionTotalsUnlessLocked(table, *ids, regional, InvoiceListModel::LockWaitMs)
                    : std::nullopt;
            // When the IDs or the totals are not available, the cleared texts are printed instead.
            texts = shown.value_or(clearedSelectionTotals());
            totalsTimes << ms(totals.nsecsElapsed());
            selectionTimes << ms(selectionDone);
            idTimes << ms(idsDone - selectionDone);
            computeTimes << ms(totals.nsecsElapsed() - idsDone);

            QElapsedTimer timer2;
            timer2.start();
            sink += bare.screen(LargeCode, ScreenRows);
            bareTimes << ms(timer2.nsecsElapsed());
            timer2.restart();
            // Reads the same number of records, in list order, straight from SQLite, as the bare
            // reference for the totals.
            sink += bare.totalsRead(LargeCode, selectedRows);
            bareTotalsTimes << ms(timer2.nsecsElapsed());
        }
        const double t = bench::median(totalsTimes);
        std::printf("\ntotals of %d selected rows: %s | %s | %s\n", selectedRows, qPrintable(texts.invoices),
                    qPrintable(texts.amount), qPrintable(texts.averageDue));
        std::printf("  selection -> IDs -> totals       %8.3f ms (goal under 100 ms)\n", t);
        std::printf("    selected rows %.3f ms, their IDs %.3f ms, totals %.3f ms\n", bench::median(selectionTimes),
                    bench::median(idTimes), bench::median(computeTimes));
        std::printf("  ratio to the bare first screen   %8.1f   (bare %.3f ms)\n", t / bench::median(bareTimes),
                    bench::median(bareTimes));
        std::printf("  ratio to a bare read of the same %d records in list order: %.2f (bare %.3f ms)\n", selectedRows,
                    t / bench::median(bareTotalsTimes), bench::median(bareTotalsTimes));
    }
    if (wanted("busy"))
        busyHost(table, regional, QStringLiteral(BENCH_LIST_HOST));

    // Only the checksum's last three digits are printed; its role is to make the bare results
    // used.
    std::printf("\n(checksum %lld)\n", sink % 1000);
    return 0;
}
