// The host's take-over tool at work on the shared table, for the list
// benchmark: marks VornID of one wholesaler's invoices, in list order.
//
//   bench_list_host <table file> <code> short <milliseconds>
//       one short transaction per invoice, for that long;
//   bench_list_host <table file> <code> long <milliseconds> <invoices>
//       one transaction holding the table's exclusive lock (nobody else can
//       read it) for that long, marking that many invoices.
//
// Prints "locked" when the long transaction holds the lock, and
// "marks=<n> longest-commit-wait-ms=<ms>" at the end. Exit code 1 on an
// engine error.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

sqlite3 *db = nullptr;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

void exec(const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const bool longMode = argc == 6 && std::strcmp(argv[3], "long") == 0;
    if (!(argc == 5 && std::strcmp(argv[3], "short") == 0) && !longMode) {
        std::fprintf(stderr, "usage: %s <table file> <code> short <ms> | long <ms> <invoices>\n", argv[0]);
        return 2;
    }
    const int code = std::atoi(argv[2]);
    const int milliseconds = std::atoi(argv[4]);
    const int invoices = longMode ? std::atoi(argv[5]) : 0;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail("open");
    // The program's readers hold their locks briefly: wait for them in 1 ms
    // steps, up to 5 s, as the take-over tool does.
    sqlite3_busy_handler(
        db, [](void *, int tries) -> int { return tries < 5000 ? (sqlite3_sleep(1), 1) : 0; }, nullptr);

    std::vector<sqlite3_int64> ids;
    {
        sqlite3_stmt *list = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT ID FROM Fatura WHERE VornType = ? "
                               "ORDER BY Company, InvoiceDate, InvoiceNo, ID LIMIT 5000",
                               -1, &list, nullptr)
            != SQLITE_OK)
            fail("prepare list");
        sqlite3_bind_int(list, 1, code);
        while (sqlite3_step(list) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(list, 0));
        sqlite3_finalize(list);
    }
    if (ids.empty())
        fail("no invoices");
    sqlite3_stmt *mark = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE Fatura SET VornID = ? WHERE ID = ?", -1, &mark, nullptr) != SQLITE_OK)
        fail("prepare mark");
    auto markOne = [&](int n) {
        sqlite3_bind_int(mark, 1, 1000000 + n);
        sqlite3_bind_int64(mark, 2, ids[size_t(n) % ids.size()]);
        if (sqlite3_step(mark) != SQLITE_DONE)
            fail("mark");
        sqlite3_reset(mark);
    };

    const auto start = std::chrono::steady_clock::now();
    int marks = 0;
    double longestCommitWait = 0;
    if (longMode) {
        exec("BEGIN EXCLUSIVE");
        std::printf("locked\n");
        std::fflush(stdout);
        for (; marks < invoices; ++marks)
            markOne(marks);
        while (msSince(start) < milliseconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        exec("COMMIT");
    } else {
        while (msSince(start) < milliseconds) {
            const auto begin = std::chrono::steady_clock::now();
            exec("BEGIN IMMEDIATE");
            markOne(marks++);
            exec("COMMIT");
            longestCommitWait = std::max(longestCommitWait, msSince(begin));
        }
    }
    sqlite3_finalize(mark);
    sqlite3_close(db);
    std::printf("marks=%d longest-commit-wait-ms=%.1f\n", marks, longestCommitWait);
    return 0;
}
