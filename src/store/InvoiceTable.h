#pragma once
// Table Fatura: a SQLite file in DataFolder, opened through Qt SQL and shared
// with the host program's take-over tool (a second process that writes
// VornID). Rollback journal, 5 s busy timeout, short IMMEDIATE write
// transactions, updates of named columns only.
#include "documents/InvoiceRecord.h"

#include <QSqlDatabase>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace medrova::store {

// File name of the table inside its folder.
inline constexpr char InvoiceTableFileName[] = "fatura.db";

// Host path of the table file in `folder` (Windows or host path). An empty
// folder throws medrova::platform::Error.
QString invoiceTableFile(const QString &folder);

// Ensures table Fatura exists in `folder` (which must exist); an existing
// table is left untouched whatever its structure. A new table gets its two
// indexes and its options (InvoiceTableSchema.h) in one exclusive
// transaction. Engine errors throw medrova::platform::Error.
void CreateInvoiceTable(const QString &folder);

// "Dosya Onar": integrity check and rebuild of every index; a damaged file is
// recovered into a fresh one with every readable row (the damaged file is
// kept beside it as fatura.db.damaged-<time>). When nothing can be read, the
// file is only moved aside and no table is left. A missing file is nothing
// to repair. Call it with the program's own InvoiceTable closed. Throws
// medrova::platform::Error with the engine's message on failure.
void repairInvoiceTable(const QString &folder);

// Whether `error` is the engine saying that another connection holds the
// table's lock (it was waited for as long as the connection waits).
bool isTableLocked(const std::exception &error);

class InvoiceTable
{
public:
    // How long a statement waits for another connection's lock by default.
    static constexpr int DefaultLockWaitMs = 5000;

    InvoiceTable();
    ~InvoiceTable();
    InvoiceTable(const InvoiceTable &) = delete;
    InvoiceTable &operator=(const InvoiceTable &) = delete;

    void setFolder(const QString &folder);
    const QString &folder() const { return m_folder; }

    // Opens the table file in folder() (shared access); does nothing when
    // open. A missing file is an error, not created here. Throws medrova::platform::Error.
    void open();
    void close();
    bool isOpen() const;
    // How many times open() has opened the file. A reader with a connection
    // of its own beside the table tells from it that the table was closed and
    // opened again meanwhile (the file may have been replaced in between).
    quint64 openings() const { return m_openings; }

    // The open connection, for views that read the table. Finish every
    // query soon (read them to the end, or QSqlQuery::finish()): an active
    // query holds a read lock that keeps the take-over tool from committing.
    // Write through this class, not through the connection's transactions.
    QSqlDatabase database() const;

    // A short write transaction (BEGIN IMMEDIATE). Commits on commit();
    // rolls back when destroyed without it. Nested ones are savepoints. The
    // change listener hears of the writes once, at the outer commit.
    class WriteTransaction
    {
    public:
        explicit WriteTransaction(InvoiceTable &table);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction &) = delete;
        WriteTransaction &operator=(const WriteTransaction &) = delete;
        void commit();

    private:
        InvoiceTable &m_table;
        bool m_open = false;
    };

    // ID of the first record (in index order) with this key, or 0. The values
    // are cut to the field sizes before the lookup.
    qint64 findByKey(const QString &company, const QString &invoiceDate, const QString &invoiceNo) const;

    // Stores `record` (cut to field sizes): updates the named columns of the
    // row `record.id` when it is not 0, otherwise inserts. A row that no
    // longer exists is inserted anew rather than lost. Returns the ID. Outside
    // a WriteTransaction it runs in a short one of its own.
    qint64 store(documents::InvoiceRecord record);

    std::optional<documents::InvoiceRecord> record(qint64 id) const;
    void setVornId(qint64 id, qint32 vornId);
    void deleteRecord(qint64 id);
    // Deletes the records of `vornType` whose VornID is above 0. Returns how many.
    int deleteTransferred(qint32 vornType);

    // How long the statements of this open connection wait for another
    // connection's lock before they fail (isTableLocked()).
    void setLockWait(int milliseconds);

    // Called after every write of this program, so views can refresh at once.
    void setChangeListener(std::function<void()> listener);

private:
    struct Statements;
    void notifyChanged();
    Statements &statements() const;
    // Runs `write` inside the open write transaction, or in a short one of its own.
    template<typename Write>
    auto writeWith(Write write);
    void begin();
    void finish(bool commit);

    QString m_folder;
    QString m_connectionName;
    std::function<void()> m_changeListener;
    mutable std::unique_ptr<Statements> m_statements; // prepared once per open connection
    int m_writeDepth = 0;        // nesting of write transactions; 0: none
    bool m_changePending = false; // a write inside the open transaction, to notify on commit
    quint64 m_openings = 0;
};

} // namespace medrova::store
