// "Dosya Onar": check the table file, rebuild its indexes, and recover a
// damaged file into a fresh one, keeping the damaged file beside it.
#include "InvoiceTable.h"
#include "SqliteFile.h"

#include "platform/Error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using platform::Error;

namespace {

bool isDamage(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Result of PRAGMA integrity_check: true when "ok". Damage found while
// checking counts as not ok; other engine errors (busy, I/O) throw.
bool isIntact(sqlite::File &file)
{
    try {
        sqlite::Statement check(file, u"PRAGMA integrity_check"_s);
        bool ok = true;
        bool first = true;
        while (check.next()) {
            if (!first || check.textAt(0) != "ok"_L1)
                ok = false;
            first = false;
        }
        return ok;
    } catch (const sqlite::EngineError &e) {
        if (isDamage(e.code()))
            return false;
        throw;
    }
}

struct SchemaEntry
{
    QString type;
    QString name;
    QString sql;
};

// Copies what can be read of one table. Rows are read in rowid order; after a
// read error the scan resumes behind the damaged part, found by searching for
// the lowest rowid from which reading works again.
void copyRows(sqlite::File &from, sqlite::File &to, const QString &table)
{
    const QString quoted = sqlite::quoteIdentifier(table);
    QStringList columns;
    {
        sqlite::Statement info(to, u"PRAGMA table_info("_s + quoted + u')');
        while (info.next())
            columns << sqlite::quoteIdentifier(info.textAt(1));
    }
    if (columns.isEmpty())
        return;
    const QString columnList = columns.join(u", "_s);
    QStringList marks;
    for (int i = 0; i <= columns.size(); ++i)
        marks << u"?"_s;

    bool hasRowid = true;
    std::unique_ptr<sqlite::Statement> scan;
    try {
        scan = std::make_unique<sqlite::Statement>(from,
            u"SELECT rowid, "_s + columnList + u" FROM "_s + quoted + u" WHERE rowid >= ? ORDER BY rowid"_s);
    } catch (const Error &) {
        hasRowid = false; // WITHOUT ROWID table, or unreadable schema
    }
    if (!hasRowid) {
        try {
            scan = std::make_unique<sqlite::Statement>(from, u"SELECT NULL, "_s + columnList + u" FROM "_s + quoted);
        } catch (const Error &) {
            return;
        }
    }
    // The rowid is copied too, so IDs stay what they were.
    sqlite::Statement insert(to,
        hasRowid ? u"INSERT OR IGNORE INTO "_s + quoted + u" (rowid, "_s + columnList + u") VALUES ("_s
                + marks.join(u", "_s) + u')'
                 : u"INSERT OR IGNORE INTO "_s + quoted + u" ("_s + columnList + u") VALUES ("_s
                + marks.mid(1).join(u", "_s) + u')');
    const auto copyRow = [&] {
        const int first = hasRowid ? 0 : 1;
        for (int c = first; c <= columns.size(); ++c)
            sqlite3_bind_value(insert.handle(), c - first + 1, sqlite3_column_value(scan->handle(), c));
        insert.next();
        insert.reset();
    };
    // Reads from rowid `start`: SQLITE_DONE at the end, SQLITE_ROW for a good
    // first row, or the error.
    const auto startAt = [&](qint64 start) {
        scan->reset();
        if (hasRowid)
            scan->bind(1, start);
        return scan->step();
    };

    qint64 next = std::numeric_limits<qint64>::min();
    int rc = startAt(next);
    for (;;) {
        while (rc == SQLITE_ROW) {
            copyRow();
            next = scan->int64At(0) + 1;
            rc = scan->step();
        }
        if (rc == SQLITE_DONE || !hasRowid || !isDamage(rc))
            return;
        // Find a rowid beyond the damage from which reading works again.
        qint64 bad = next;
        qint64 good = 0;
        bool found = false;
        for (qint64 step = 1; step > 0 && bad <= std::numeric_limits<qint64>::max() - step; step *= 2) {
            const qint64 candidate = bad + step;
            const int probe = startAt(candidate);
            if (probe == SQLITE_ROW || probe == SQLITE_DONE) {
                good = candidate;
                found = true;
                break;
            }
            if (!isDamage(probe))
                return;
        }
        if (!found)
            return;
        while (good - bad > 1) {
            const qint64 middle = bad + (good - bad) / 2;
            const int probe = startAt(middle);
            if (probe == SQLITE_ROW || probe == SQLITE_DONE)
                good = middle;
            else
                bad = middle;
        }
        rc = startAt(good);
    }
}

// Builds `target` from what can be read of `damaged`. False when not even
// the list of tables can be read.
bool recoverInto(const QString &damaged, const QString &target)
{
    sqlite::File from(damaged, sqlite::File::Mode::ReadOnly);
    QList<SchemaEntry> schema;
    try {
        sqlite::Statement master(from, u"SELECT type, name, sql FROM sqlite_master"_s);
        while (master.next())
            schema.append({master.textAt(0), master.textAt(1), master.textAt(2)});
    } catch (const sqlite::EngineError &e) {
        if (isDamage(e.code()))
            return false;
        throw;
    }
    // A read transaction holds the damaged file still while it is copied.
    from.tryExec(u"BEGIN"_s);

    sqlite::File to(target, sqlite::File::Mode::ReadWriteCreate);
    to.exec("BEGIN");
    QStringList tables;
    for (const SchemaEntry &entry : schema) {
        if (entry.type != "table"_L1 || entry.sql.isEmpty() || entry.name.startsWith("sqlite_"_L1))
            continue;
        if (to.tryExec(entry.sql) == SQLITE_OK)
            tables << entry.name;
    }
    for (const QString &table : tables)
        copyRows(from, to, table);
    // Keep the auto-increment counters, so no ID is ever given out twice.
    try {
        sqlite::Statement sequence(from, u"SELECT name, seq FROM sqlite_sequence"_s);
        sqlite::Statement raise(to, u"UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"_s);
        sqlite::Statement add(to,
            u"INSERT INTO sqlite_sequence (name, seq) SELECT ?2, ?1 "
            u"WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?2)"_s);
        while (sequence.next()) {
            for (sqlite::Statement *s : {&raise, &add}) {
                s->bind(1, sequence.int64At(1));
                s->bind(2, sequence.textAt(0));
                s->next();
                s->reset();
            }
        }
    } catch (const sqlite::EngineError &e) {
        // No counters (no AUTOINCREMENT table) or unreadable ones: the
        // copied rows have set them as far as they go.
        if (!isDamage(e.code()) && e.code() != SQLITE_ERROR)
            throw;
    }
    // Indexes, views and triggers after the rows: building an index once is
    // faster than keeping it up to date row by row.
    for (const SchemaEntry &entry : schema) {
        if (entry.type != "table"_L1 && !entry.sql.isEmpty() && !entry.name.startsWith("sqlite_"_L1))
            to.tryExec(entry.sql);
    }
    to.exec("COMMIT");
    from.tryExec(u"ROLLBACK"_s);
    return true;
}

QString unusedName(const QString &base)
{
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + u"-journal"_s); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

void renameFile(const QString &from, const QString &to)
{
    QFile file(from);
    if (!file.rename(to))
        throw Error(file.errorString() + u": "_s + from);
}

// Moves the damaged file (and a journal of it) aside; returns the new name.
QString moveAside(const QString &path)
{
    const QString aside =
        unusedName(path + u".damaged-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s));
    renameFile(path, aside);
    const QString journal = path + u"-journal"_s;
    if (QFileInfo::exists(journal))
        renameFile(journal, aside + u"-journal"_s);
    return aside;
}

void recover(const QString &path)
{
    const QString fresh = path + u".recovering"_s;
    QFile::remove(fresh);
    QFile::remove(fresh + u"-journal"_s);
    bool readable = false;
    try {
        readable = recoverInto(path, fresh);
    } catch (const Error &) {
        QFile::remove(fresh);
        QFile::remove(fresh + u"-journal"_s);
        throw;
    }
    const QString aside = moveAside(path);
    if (!readable) {
        QFile::remove(fresh);
        return;
    }
    try {
        renameFile(fresh, path);
    } catch (const Error &) {
        QFile::rename(aside, path); // leave things as they were found
        throw;
    }
}

} // namespace

void repairInvoiceTable(const QString &folder)
{
    const QString path = invoiceTableFile(folder);
    if (!QFileInfo::exists(path))
        return;
    bool damaged = false;
    {
        sqlite::File file(path, sqlite::File::Mode::ReadWrite);
        // A damaged file is not written to, not even to rebuild an index:
        // writes into broken pages can spread the damage. Its copy gets
        // fresh indexes anyway.
        damaged = !isIntact(file);
        if (!damaged) {
            const int rc = file.tryExec(u"REINDEX"_s);
            if (rc != SQLITE_OK && !isDamage(rc))
                throw Error(file.errorMessage());
            damaged = rc != SQLITE_OK;
        }
    }
    if (damaged)
        recover(path);
}

} // namespace medrova::store
