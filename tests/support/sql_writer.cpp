// A second process writing the shared invoice table, the way the host's
// take-over tool does.
//
//   medrova-sql-writer <table file> <sql>
//       runs the SQL in one short transaction and exits.
//   medrova-sql-writer <table file> <sql> <stop file>
//       takes the table's exclusive lock (no other connection can read it),
//       runs the SQL, prints "locked", and commits once the stop file exists
//       (at the latest after a minute, so a failed test leaves no process
//       behind); then prints "committed".
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <table file> <sql> [<stop file>]\n", argv[0]);
        return 2;
    }
    const bool hold = argc == 4;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    char *message = nullptr;
    bool ok = sqlite3_exec(db, hold ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr, &message) == SQLITE_OK
        && sqlite3_exec(db, argv[2], nullptr, nullptr, &message) == SQLITE_OK;
    if (ok && hold) {
        std::printf("locked\n");
        std::fflush(stdout);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(argv[3]) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK;
    if (ok && hold) {
        std::printf("committed\n");
        std::fflush(stdout);
    }
    if (!ok)
        std::fprintf(stderr, "%s\n", message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return ok ? 0 : 1;
}
