// Stand-in for the host's take-over tool: marks invoices in the shared table
// by writing VornID, one short transaction per invoice, until told to stop.
//
//   store_vornid_writer <table file> <stop file> <first ID> <last ID> <step>
//
// Round r writes VornID = r * 10000 + ID into every row from the first ID to
// the last in steps; after each round it stops once the stop file exists (and
// at least two rounds are done). Prints "ready" when the file is open and
// "rounds=<r>" at the end; any engine error ends it with exit code 1.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <table file> <stop file> <first ID> <last ID> <step>\n", argv[0]);
        return 2;
    }
    const char *stopFile = argv[2];
    const long first = std::atol(argv[3]);
    const long last = std::atol(argv[4]);
    const long step = std::atol(argv[5]);
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail("open");
    // Waits for the program's locks in 1 ms steps (up to 5 s), as the program
    // does for the tool's; SQLite's default back-off naps up to 100 ms and can
    // lose every race against a writer that commits in a loop.
    sqlite3_busy_handler(
        db, [](void *, int tries) -> int { return tries < 5000 ? (sqlite3_sleep(1), 1) : 0; }, nullptr);

    sqlite3_stmt *read = nullptr;
    sqlite3_stmt *mark = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT DrugList FROM Fatura WHERE ID = ?", -1, &read, nullptr) != SQLITE_OK)
        fail("prepare read");
    if (sqlite3_prepare_v2(db, "UPDATE Fatura SET VornID = ? WHERE ID = ?", -1, &mark, nullptr) != SQLITE_OK)
        fail("prepare mark");
    std::printf("ready\n");
    std::fflush(stdout);

    int round = 1;
    for (;; ++round) {
        for (long id = first; id <= last; id += step) {
            // Read the invoice as the tool would, then mark it as taken over.
            sqlite3_bind_int64(read, 1, id);
            if (sqlite3_step(read) != SQLITE_ROW)
                fail("read");
            sqlite3_reset(read);
            exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(mark, 1, round * 10000L + id);
            sqlite3_bind_int64(mark, 2, id);
            if (sqlite3_step(mark) != SQLITE_DONE)
                fail("mark");
            sqlite3_reset(mark);
            if (sqlite3_changes(db) != 1)
                fail("row missing");
            exec("COMMIT");
        }
        if (round >= 2 && std::filesystem::exists(stopFile))
            break;
    }
    sqlite3_finalize(read);
    sqlite3_finalize(mark);
    if (sqlite3_close(db) != SQLITE_OK)
        fail("close");
    std::printf("rounds=%d\n", round);
    return 0;
}
