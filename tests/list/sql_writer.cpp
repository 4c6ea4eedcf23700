// A second process writing the shared invoice table, the way the host's
// take-over tool does: runs the given SQL in one transaction and exits.
//
//   list_sql_writer <table file> <sql>
#include <sqlite3.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <table file> <sql>\n", argv[0]);
        return 2;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, &message) == SQLITE_OK
            && sqlite3_exec(db, argv[2], nullptr, nullptr, &message) == SQLITE_OK
            && sqlite3_exec(db, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK
        ? 0
        : 1;
    if (rc != 0)
        std::fprintf(stderr, "%s\n", message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return rc;
}
