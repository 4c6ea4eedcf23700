// "Dosya Onar": a healthy file keeps its data; a damaged one is recovered
// into a fresh file with every readable row, the damaged file kept beside it.
#include "StoreTestSupport.h"
#include "TestPrefix.h"

#include "platform/Error.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSchema.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <sqlite3.h>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;

namespace {

// Enough invoices to fill many pages, so that damage to one or two pages loses only a few of them.
constexpr int Rows = 2000;

// Creates the data folder and the table and stores invoices 1 to rows in one transaction; the
// QCOMPARE requires each ID to equal n, so record(n) can later be checked against
// sampleInvoice(n).
void fillTable(int rows)
{
    platform::ensureFolder(DataFolder);
    CreateInvoiceTable(DataFolder);
    InvoiceTable table;
    table.setFolder(DataFolder);
    table.open();
    InvoiceTable::WriteTransaction t(table);
    for (int n = 1; n <= rows; ++n)
        QCOMPARE(table.store(sampleInvoice(n)), qint64(n));
    t.commit();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Gives an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // Truncate, so the new content replaces the whole file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Files the repair left beside the table.
QStringList damagedFiles(const QString &tableFile)
{
    const QFileInfo info(tableFile);
    // Matches the table file's name followed by .damaged- in the same directory.
    return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

class InvoiceTableRepairTest : public QObject
{
    Q_OBJECT

private slots:
    void missingFileIsNothingToRepair()
    {
        TestPrefix prefix;
        platform::ensureFolder(DataFolder);
        // Repairing when there is no table file must not create one.
        repairInvoiceTable(DataFolder);
        QVERIFY(!QFile::exists(invoiceTableFile(DataFolder)));
    }

    void healthyTableKeepsEverything()
    {
        TestPrefix prefix;
        fillTable(100);
        const QString file = invoiceTableFile(DataFolder);
        // A readable file stays in place: nothing is moved aside, and the data, indexes and
        // options are as before.
        repairInvoiceTable(DataFolder);
        QVERIFY(damagedFiles(file).isEmpty());
        // Must still find the table and change nothing.
        CreateInvoiceTable(DataFolder);

        TestConnection c(file);
        QCOMPARE(c.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(c.value(QStringLiteral("SELECT count(*) FROM Fatura")).toInt(), 100);
        QCOMPARE(c.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('Index1', 'Index2')")).toInt(), 2);
        QCOMPARE(*readInvoiceTableOptions(DataFolder), invoiceTableOptions());
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        QVERIFY(sameContent(*table.record(100), sampleInvoice(100)));
    }

    void damagedFileKeepsReadableRows_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("page of one invoice") << QStringLiteral("row");
        QTest::newRow("pages in the middle") << QStringLiteral("middle");
        QTest::newRow("page of an index") << QStringLiteral("index");
    }

    void damagedFileKeepsReadableRows()
    {
        QFETCH(QString, damage);
        TestPrefix prefix;
        fillTable(Rows);
        const QString file = invoiceTableFile(DataFolder);
        {
            // Every table of the file is copied, also one without rowids.
            TestConnection c(file);
            QSqlQuery q(c.db());
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE Ekler (Kod TEXT PRIMARY KEY, Deger TEXT) WITHOUT ROWID")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Ekler VALUES ('a', 'bir'), ('b', 'iki')")));
        }
        QByteArray bytes = readAll(file);
        constexpr int PageSize = 4096;
        // Bytes 16 and 17 of the SQLite header hold the page size, big-endian; byte 16 is 16 for
        // 4096, so the offsets below fall on whole pages.
        QCOMPARE(bytes.at(16), char(PageSize >> 8)); // page size field of the header
        qsizetype offset = 0;
        qsizetype length = 2 * PageSize;
        if (damage == QLatin1String("row")) {
            // A drug line only invoice 1000 has, found in its table page.
            offset = bytes.indexOf(QByteArray("8699000100005|"));
            QVERIFY(offset > 0);
            // Round down to the start of the page that holds the line.
            offset -= offset % PageSize;
            length = PageSize;
        } else if (damage == QLatin1String("index")) {
            TestConnection c(file);
            // dbstat lists the pages of each b-tree; this picks the leaf page of Index1 halfway
            // through its leaf count.
            const QVariant page = c.value(QStringLiteral(
                "SELECT pageno FROM dbstat WHERE name = 'Index1' AND pagetype = 'leaf' ORDER BY pageno "
                "LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name = 'Index1' AND pagetype = 'leaf')"));
            // dbstat is an optional SQLite module, and without it no page number comes back.
            if (!page.isValid())
                QSKIP("the engine has no dbstat table to find an index page");
            // Pages are numbered from 1, so page p begins at (p - 1) * PageSize.
            offset = (page.toLongLong() - 1) * PageSize;
            length = PageSize;
        } else {
            // Two whole pages from the middle of the file.
            offset = (bytes.size() / PageSize / 2) * PageSize;
        }
        // A fixed seed makes the same damage on every run.
        QRandomGenerator random(42);
        for (qsizetype i = offset; i < offset + length; ++i)
            bytes[i] = char(random.bounded(256));
        writeAll(file, bytes);

        repairInvoiceTable(DataFolder);

        const QStringList aside = damagedFiles(file);
        QCOMPARE(aside.size(), 1);
        // The damaged file is kept aside byte for byte.
        QCOMPARE(readAll(QFileInfo(file).dir().filePath(aside.first())), bytes);
        {
            TestConnection c(file);
            // The new file passes the integrity check, and both indexes were built again.
            QCOMPARE(c.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            QCOMPARE(c.value(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                            "WHERE type = 'index' AND name LIKE 'Index_' ORDER BY name)"))
                         .toString(),
                QStringLiteral("Index1,Index2"));
            QCOMPARE(c.value(QStringLiteral("SELECT group_concat(Kod || Deger) FROM Ekler")).toString(),
                QStringLiteral("abir,biki"));
        }
        // The options come over unchanged.
        QCOMPARE(*readInvoiceTableOptions(DataFolder), invoiceTableOptions());
        CreateInvoiceTable(DataFolder); // finds the recovered table

        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        QList<int> lost;
        for (int n = 1; n <= Rows; ++n) {
            // Records are read by ID, which equals n from fillTable.
            const std::optional<InvoiceRecord> r = table.record(n);
            if (!r)
                lost << n;
            else
                QVERIFY2(sameContent(*r, sampleInvoice(n)), qPrintable(QStringLiteral("invoice %1").arg(n)));
        }
        qInfo() << "lost invoices" << lost;
        if (damage == QLatin1String("row"))
            QVERIFY(lost.contains(1000));
        // Damage to an index page costs no rows, because the rows are read from the table itself.
        if (damage == QLatin1String("index"))
            QCOMPARE(lost, QList<int>()); // the rows themselves were whole
        // Only what the damaged pages held is gone; the rows behind them are read again.
        QVERIFY2(lost.size() <= 10, qPrintable(QString::number(lost.size())));
        // The last invoice lies past the damaged pages and must still be there.
        QVERIFY(table.record(Rows));
        // IDs go on from where they were, never given out twice.
        QCOMPARE(table.store(sampleInvoice(Rows + 1)), qint64(Rows + 1));
        // The lookup goes through the rebuilt index and finds invoice 7 unless its row was among
        // the lost.
        QCOMPARE(table.findByKey(sampleInvoice(7).company, sampleInvoice(7).invoiceDate, sampleInvoice(7).invoiceNo),
            lost.contains(7) ? 0 : 7);
    }

    void fileThatIsNoDatabaseIsMovedAside()
    {
        TestPrefix prefix;
        platform::ensureFolder(DataFolder);
        const QString file = invoiceTableFile(DataFolder);
        // Text with no SQLite header, repeated so that it spans several pages.
        const QByteArray junk = QByteArray("Bu bir veritabanı değil.\r\n").repeated(500);
        writeAll(file, junk);

        // What start-up meets first: the engine's own message.
        try {
            CreateInvoiceTable(DataFolder);
            QFAIL("no error");
        } catch (const Error &e) {
            // CreateInvoiceTable passes on the engine's own text.
            QCOMPARE(e.message(), QStringLiteral("file is not a database"));
        }
        repairInvoiceTable(DataFolder);
        // A file that is no database at all is only moved aside; no new table file is made in its
        // place.
        QVERIFY(!QFile::exists(file));
        const QStringList aside = damagedFiles(file);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(QFileInfo(file).dir().filePath(aside.first())), junk);

        // Start-up then creates a fresh table, whose IDs begin at 1 again.
        CreateInvoiceTable(DataFolder);
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        QCOMPARE(table.store(sampleInvoice(1)), qint64(1));

        // A second damaged file gets a name of its own beside the first.
        table.close();
        writeAll(file, junk);
        repairInvoiceTable(DataFolder);
        QCOMPARE(damagedFiles(file).size(), 2);
    }

    void lockedFileFailsWithEngineMessage()
    {
        TestPrefix prefix;
        fillTable(3);
        const QString file = invoiceTableFile(DataFolder);
        // A second, raw SQLite connection holds an exclusive lock for the whole repair.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QString message;
        try {
            repairInvoiceTable(DataFolder); // waits out the busy timeout
        } catch (const Error &e) {
            message = e.message();
        }
        // The lock is released before the checks, so the connection below can read.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(message, QStringLiteral("database is locked"));
        // A failed repair moves nothing aside, and the three rows stay readable.
        QVERIFY(damagedFiles(file).isEmpty());
        TestConnection c(file);
        QCOMPARE(c.value(QStringLiteral("SELECT count(*) FROM Fatura")).toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(InvoiceTableRepairTest)
#include "tst_invoicetablerepair.moc"
