// aktar F<code>
// Takes over the invoices of wholesaler <code> that are not taken over yet
// (VornID < 0) from the shared table in c:\vorn\tolmar\data\ of $WINEPREFIX,
// and marks each with a positive VornID, the number the host gives it:
// the largest VornID so far (at least 0) plus 1, 2, ...
#include "store/InvoiceTable.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Closes the connection on every return, including after a failed open, since sqlite3_close
// accepts a null handle. Closing with a transaction still open rolls it back, so an early `return
// fail(...)` commits nothing.
struct Database
{
    sqlite3 *db = nullptr;
    ~Database() { sqlite3_close(db); }
};

// stmt stays null when preparation fails, and each caller checks for that. sqlite3_finalize of
// null does nothing.
struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
};

// Returns 1 so callers can `return fail(...)` directly. Exit code 2 is kept for a wrong argument.
int fail(sqlite3 *db, const char *what)
{
    std::fprintf(stderr, "aktar: %s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray parameter = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    bool ok = false;
    // "F12" gives 12. "F", "Fx" or "G12" leave ok false, and "F-3" is refused by the check below.
    const int code = parameter.startsWith('F') ? parameter.mid(1).toInt(&ok) : 0;
    if (!ok || code < 0) {
        std::fprintf(stderr, "usage: aktar F<wholesaler code>\n");
        return 2;
    }

    const QString path = medrova::store::invoiceTableFile(u"c:\\vorn\\tolmar\\data\\"_s);
    Database database;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(database.db, QFile::encodeName(path).constData());
    // A connection that finds the table locked by another writer waits up to 5 seconds instead of
    // failing at once.
    sqlite3_busy_timeout(database.db, 5000);
    // IMMEDIATE takes the write lock before the maximum is read, so no other writer can hand out
    // the same numbers between the SELECT and the UPDATEs.
    if (sqlite3_exec(database.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(database.db, "BEGIN IMMEDIATE");

    sqlite3_int64 next = 0;
    {
        // The inner MAX is NULL for an empty table or all-NULL VornIDs, and COALESCE turns that
        // into 0. The outer MAX raises negative maxima to 0, so when every VornID is -1 the first
        // invoice gets 1.
        Statement highest(database.db, "SELECT MAX(COALESCE(MAX(VornID), 0), 0) FROM Fatura");
        if (!highest.stmt || sqlite3_step(highest.stmt) != SQLITE_ROW)
            return fail(database.db, "SELECT");
        next = sqlite3_column_int64(highest.stmt, 0);
    }
    std::vector<sqlite3_int64> ids;
    {
        // All IDs are collected before any UPDATE, so no row is changed while this SELECT is still
        // stepping. ORDER BY ID hands numbers out in ID order.
        Statement pending(database.db, "SELECT ID FROM Fatura WHERE VornType = ? AND VornID < 0 ORDER BY ID");
        if (!pending.stmt)
            return fail(database.db, "SELECT");
        sqlite3_bind_int(pending.stmt, 1, code);
        while (sqlite3_step(pending.stmt) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(pending.stmt, 0));
    }
    {
        Statement mark(database.db, "UPDATE Fatura SET VornID = ? WHERE ID = ?");
        if (!mark.stmt)
            return fail(database.db, "UPDATE");
        for (const sqlite3_int64 id : ids) {
            // The pre-increment gives the first invoice the maximum plus 1.
            sqlite3_bind_int64(mark.stmt, 1, ++next);
            sqlite3_bind_int64(mark.stmt, 2, id);
            if (sqlite3_step(mark.stmt) != SQLITE_DONE)
                return fail(database.db, "UPDATE");
            // The reset lets the statement run again. Both parameters are bound afresh on each
            // pass.
            sqlite3_reset(mark.stmt);
        }
    }
    if (sqlite3_exec(database.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(database.db, "COMMIT");

    // This is printed only after COMMIT. With 3 invoices and `next` ending at 12, the range shown
    // is 10-12.
    if (ids.empty())
        std::printf("aktar F%d: aktarılacak fatura yok.\n", code);
    else
        std::printf("aktar F%d: %zu fatura aktarıldı (VornID %lld-%lld).\n", code, ids.size(),
                    static_cast<long long>(next - sqlite3_int64(ids.size()) + 1), static_cast<long long>(next));
    return 0;
}
