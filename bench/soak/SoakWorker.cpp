// The program's side of a soak run, as a process of its own that the
// driver (bench_soak) starts, watches and kills. It does what the main
// window does for one user action, with the real libraries, in the prefix
// named by $WINEPREFIX, and prints every message the user would see:
//
//   bench_soak_worker import <wholesaler code> [<picked file>]
//       start-up's table steps, then "Faturaları Al" for the code (the
//       program's folder is c:\medrova\, Dilek's tax number 1234567890)
//   bench_soak_worker setting <section> <key> <value>
//       one write to the settings file "Medrova.ini"
//   bench_soak_worker download
//       "Faturaları Al" for Dilek (code 6) from the server in the settings
//       file: the real download job, its limits and its reader; prints the
//       outcome and the messages, the longest stall of the event loop during
//       the transfer and while the document was read, and the peak memory
//   bench_soak_worker host <table file> <marks> <long every> <hold ms> <log file>
//       the host's take-over tool: marks VornID of pending invoices, one
//       per short transaction, every <long every>th transaction a long one
//       (up to 50 marks, the lock held <hold ms>); appends "ID VornID" of
//       every committed mark to <log file>
//
// Output lines: "information: ...", "error: ..." (the two message
// dialogs), "standard error: ..." (the standard error box).
#include "BenchSupport.h"
#include "channels/ImportDispatcher.h"
#include "channels/WholesalerTable.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/RegionalSettings.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace medrova;

namespace {

void print(const char *kind, const QString &text)
{
    std::printf("%s: %s\n", kind, text.toUtf8().constData());
    std::fflush(stdout);
}

const QString DataFolder = u"c:\\vorn\\tolmar\\data\\"_s;

// Start-up's table steps: create when missing, repair once on failure.
// False, the standard error box printed, when the table cannot be opened.
bool openTable(store::InvoiceTable &table)
{
    try {
        try {
            platform::ensureFolder(DataFolder);
            table.setFolder(DataFolder);
            store::CreateInvoiceTable(DataFolder);
        } catch (const std::exception &) {
            table.setFolder(DataFolder);
            store::repairInvoiceTable(DataFolder);
            store::CreateInvoiceTable(DataFolder);
        }
        table.open();
    } catch (const platform::Error &error) {
        print("standard error", error.message());
        return false;
    }
    return true;
}

// What the window gives "Faturaları Al": the agents' folders, the picked
// file, the program's folder c:\medrova\ for downloads, and Dilek's prompt
// answered with the simulator's tax number.
channels::ImportContext importContext(store::InvoiceTable &table, const QString &picked = {})
{
    channels::ImportContext context;
    context.dataFolder = DataFolder;
    for (const QString &key : channels::agentRegistryKeys())
        context.agentFolders.insert(
            key, platform::readRegistryFolder({u"Software"_s, u"Boyut"_s, key, u"Settings"_s}, u"XMLPath"_s));
    context.table = &table;
    context.regional = platform::RegionalSettings::turkish();
    context.pickFile = [picked](const QString &, const QString &) { return picked; };
    context.programFolder = u"c:\\medrova\\"_s;
    context.dialogs.askTaxNumber = [] { return std::optional<QString>(u"1234567890"_s); };
    return context;
}

// The job of wholesaler `code` to its end; none when it did not start.
std::optional<channels::JobOutcome> runJob(channels::ImportDispatcher &dispatcher, int code)
{
    std::optional<channels::JobOutcome> outcome;
    QObject context;
    QObject::connect(&dispatcher, &channels::ImportDispatcher::jobFinished, &context,
                     [&outcome](const channels::JobOutcome &finished) { outcome = finished; });
    if (!dispatcher.start(code))
        return std::nullopt;
    while (!outcome)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return outcome;
}

int runImport(int code, const QString &picked)
{
    store::InvoiceTable table;
    if (!openTable(table))
        return 0;
    // "Faturaları Al": the job, and its outcome's messages as the window shows them.
    channels::ImportDispatcher dispatcher(importContext(table, picked));
    const std::optional<channels::JobOutcome> outcome = runJob(dispatcher, code);
    if (!outcome)
        return 0;
    for (const channels::JobMessage &message : outcome->messages) {
        switch (message.kind) {
        case channels::JobMessage::Kind::Information:
            print("information", message.text);
            break;
        case channels::JobMessage::Kind::Error:
            print("error", message.text);
            break;
        case channels::JobMessage::Kind::StandardError:
            print("standard error", message.text);
            break;
        }
    }
    return 0;
}

// The longest gap between ticks of a 5 ms timer: how long the window would
// not have answered.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        m_clock.start();
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    // Starts a new measurement; returns the longest stall so far, in ms.
    double take()
    {
        tick();
        const double longest = double(m_longest) / 1e6;
        m_longest = 0;
        return longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

int runDownload()
{
    store::InvoiceTable table;
    if (!openTable(table))
        return 0;
    constexpr int Dilek = 6;
    channels::ImportDispatcher dispatcher(importContext(table));

    // The transfer's stalls are taken at each progress report; what comes
    // after the last one is the reading and storing of the document.
    StallMeter stalls;
    double transferStall = 0;
    QObject::connect(&dispatcher, &channels::ImportDispatcher::jobProgress,
                     [&] { transferStall = std::max(transferStall, stalls.take()); });
    QElapsedTimer clock;
    clock.start();
    const std::optional<channels::JobOutcome> outcome = runJob(dispatcher, Dilek);
    if (!outcome)
        return 0;
    const double lastStall = stalls.take();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    QStringList said;
    for (const channels::JobMessage &message : outcome->messages)
        said << message.text;
    const QString failure = channels::findWholesaler(Dilek)->failureMessage;
    const bool transportFailed = std::any_of(said.cbegin(), said.cend(),
                                             [&failure](const QString &text) { return text.startsWith(failure); });
    std::printf("transfer: %.3f s, longest stall %.1f ms\n", seconds, transportFailed ? std::max(transferStall, lastStall) : transferStall);
    if (transportFailed) {
        std::printf("outcome: transport failure (%s)\n", qPrintable(said.join(u" / "_s)));
    } else {
        std::printf("outcome: read, %d invoices stored%s%s\n", outcome->storedInvoices, said.isEmpty() ? "" : ", user told: ",
                    qPrintable(said.join(u" / "_s)));
        std::printf("read: longest stall %.1f ms\n", lastStall);
    }
    std::printf("peak: %lld kB\n", bench::statusKb("VmHWM"));
    std::fflush(stdout);
    return 0;
}

int runSetting(const QString &section, const QString &key, const QString &value)
{
    try {
        platform::ProfileFile(platform::windowsFolder() + u"/Medrova.ini"_s).write(section, key, value);
    } catch (const platform::Error &error) {
        print("standard error", error.message());
    }
    return 0;
}

// The take-over tool's way with the table: its own connection, IMMEDIATE
// transactions, a busy timeout of 5 s, one invoice after the other. Every
// <long every>th transaction is a long one: up to 50 invoices, the lock
// held for <hold ms>.
int runHost(const QString &tableFile, int marks, int longEvery, int holdMs, const QString &logFile)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(tableFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "host: cannot open %s\n", qPrintable(tableFile));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    QFile log(logFile);
    if (!log.open(QIODevice::Append)) {
        std::fprintf(stderr, "host: cannot write %s\n", qPrintable(logFile));
        return 1;
    }
    sqlite3_stmt *next = nullptr;
    sqlite3_stmt *mark = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID FROM Fatura WHERE VornID < 0 ORDER BY ID LIMIT ?", -1, &next, nullptr);
    sqlite3_prepare_v2(db, "UPDATE Fatura SET VornID = ? WHERE ID = ?", -1, &mark, nullptr);
    int done = 0;
    int failures = 0;
    int transactions = 0;
    int longOnes = 0;
    qint64 vornId = 0;
    QElapsedTimer idle;
    idle.start();
    while (done < marks && idle.elapsed() < 120000) {
        const bool held = longEvery > 0 && (transactions + 1) % longEvery == 0;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            ++failures;
            continue;
        }
        QList<qint64> ids;
        sqlite3_bind_int(next, 1, held ? 50 : 1);
        while (sqlite3_step(next) == SQLITE_ROW)
            ids.append(sqlite3_column_int64(next, 0));
        sqlite3_reset(next);
        if (ids.isEmpty()) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            QThread::msleep(2); // nothing pending: the program imports more
            continue;
        }
        idle.restart();
        QByteArray lines;
        bool marked = true;
        const qint64 first = vornId;
        for (const qint64 id : std::as_const(ids)) {
            sqlite3_bind_int64(mark, 1, ++vornId);
            sqlite3_bind_int64(mark, 2, id);
            marked = marked && sqlite3_step(mark) == SQLITE_DONE;
            sqlite3_reset(mark);
            lines += QByteArray::number(id) + ' ' + QByteArray::number(vornId) + '\n';
        }
        if (held)
            QThread::msleep(ulong(holdMs));
        if (!marked || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            vornId = first;
            ++failures;
            continue;
        }
        log.write(lines);
        log.flush();
        done += int(ids.size());
        ++transactions;
        longOnes += held;
    }
    sqlite3_finalize(next);
    sqlite3_finalize(mark);
    sqlite3_close(db);
    std::printf("host: %d marks in %d transactions (%d long), %d failed attempts\n", done, transactions, longOnes,
                failures);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == u"import"_s && arguments.size() >= 2)
        return runImport(arguments[1].toInt(), arguments.value(2));
    if (mode == u"download"_s && arguments.size() == 1)
        return runDownload();
    if (mode == u"setting"_s && arguments.size() == 4)
        return runSetting(arguments[1], arguments[2], arguments[3]);
    if (mode == u"host"_s && arguments.size() == 6)
        return runHost(arguments[1], arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5]);
    std::fprintf(stderr, "usage: see the top of bench/soak/SoakWorker.cpp\n");
    return 2;
}
