// The table is shared with the host's take-over tool, a separate process
// that writes VornID while the program runs: neither side may lose a write.
#include "StoreTestSupport.h"
#include "TestPrefix.h"

#include "platform/Error.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;

// One test: the program's own connection and the VORNID_WRITER process write the same table file
// at once, and afterwards a fresh connection must show every write that either side committed.
class InvoiceTableSharedTest : public QObject
{
    Q_OBJECT

private slots:
    void takeOverToolWritesWhileProgramWrites()
    {
        TestPrefix prefix;
        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        const QString file = invoiceTableFile(DataFolder);
        const QString stopFile = prefix.root() + QStringLiteral("/stop");

        constexpr int Rows = 100;
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        QMap<qint64, InvoiceRecord> expected;
        {
            // The 100 rows go into the empty table in one transaction, so store() hands out IDs 1
            // to 100 in order and each must equal n.
            InvoiceTable::WriteTransaction t(table);
            for (int n = 1; n <= Rows; ++n) {
                InvoiceRecord r = sampleInvoice(n);
                r.id = table.store(r);
                QCOMPARE(r.id, qint64(n));
                expected.insert(r.id, r);
            }
            t.commit();
        }

        // The tool marks the odd rows; the program keeps to the even ones and new rows.
        QProcess tool;
        // Arguments are the table file, the stop file, first ID 1, last ID 100 and step 2, so the
        // tool updates only rows 1, 3, ..., 99.
        tool.start(QStringLiteral(VORNID_WRITER),
            {file, stopFile, QStringLiteral("1"), QString::number(Rows), QStringLiteral("2")});
        QVERIFY(tool.waitForStarted());
        // The program's writes start only after "ready", once the tool has the file open and its
        // statements prepared.
        QVERIFY(tool.waitForReadyRead(10000));
        QCOMPARE(tool.readLine().trimmed(), QByteArray("ready"));

        int writesWhileToolRan = 0;
        for (int i = 0; i < 150; ++i) {
            // Every tenth pass (i = 9, 19, ..., 149) is an import, 15 of them with 5 new rows
            // each.
            if (i % 10 == 9) {
                // A small import: find by key and append, in one transaction.
                InvoiceTable::WriteTransaction t(table);
                for (int k = 0; k < 5; ++k) {
                    InvoiceRecord r = sampleInvoice(1000 + i * 5 + k, 5);
                    // The key lookup must find nothing (0) before each new row is stored.
                    QCOMPARE(table.findByKey(r.company, r.invoiceDate, r.invoiceNo), 0);
                    r.id = table.store(r);
                    expected.insert(r.id, r);
                }
                t.commit();
            } else {
                // i % 50 runs from 0 to 49, so id runs over the even rows 2 to 100; for example, i
                // = 37 gives 2 + 74 = 76. It never reaches an odd row that the tool writes.
                const qint64 id = 2 + 2 * (i % (Rows / 2));
                InvoiceRecord r = *table.record(id);
                r.invoiceTotal = i + 0.5;
                // The text has non-ASCII letters, a pipe and CR LF, so that such content must
                // survive the round trip.
                r.drugList = QStringLiteral("yazım %1|\r\n").arg(i);
                // Storing a record that already has an ID updates that row and returns the same
                // ID.
                QCOMPARE(table.store(r), id);
                expected[id] = r;
            }
            // At i = 24, 49, ..., 149 (6 times), the newest row is deleted. Earlier imports have
            // always added more rows than the deletions removed, so lastKey() is an imported row
            // above 100.
            if (i % 25 == 24) {
                // Deletions of the program's own rows go on as well.
                const qint64 id = expected.lastKey();
                table.deleteRecord(id);
                expected.remove(id);
            }
            if (tool.state() == QProcess::Running)
                ++writesWhileToolRan;
        }
        // Creating the stop file lets the tool end after its current round.
        QFile(stopFile).open(QIODevice::WriteOnly);
        QVERIFY(tool.waitForFinished(60000));
        const QByteArray output = tool.readAllStandardOutput().trimmed();
        QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
            tool.readAllStandardError().constData());
        QVERIFY2(output.startsWith("rounds="), output.constData());
        // "rounds=" is 7 characters, so the count starts at offset 7.
        const int rounds = output.mid(7).toInt();
        QVERIFY(rounds >= 2);
        qInfo() << "rounds of the tool" << rounds;
        QCOMPARE(writesWhileToolRan, 150); // the tool ran through all of the program's writes
        table.close();

        // Read back through a fresh connection: what both sides committed is there.
        InvoiceTable check;
        check.setFolder(DataFolder);
        check.open();
        for (qint64 id = 1; id <= Rows; id += 2) {
            InvoiceRecord marked = expected.value(id);
            // The odd rows end with the last round's mark: with 3 rounds, row 7 must carry VornID
            // 30007, and every other field as the program last stored it.
            marked.vornId = int(rounds * 10000 + id);
            const std::optional<InvoiceRecord> r = check.record(id);
            QVERIFY(r);
            QVERIFY2(sameContent(*r, marked), qPrintable(QStringLiteral("row %1 VornID %2").arg(id).arg(r->vornId)));
        }
        // This checks the even rows and the imported rows; the odd rows up to 100 were checked
        // above.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.key() <= Rows && it.key() % 2 == 1)
                continue;
            const std::optional<InvoiceRecord> r = check.record(it.key());
            QVERIFY2(r, qPrintable(QStringLiteral("row %1 missing").arg(it.key())));
            QVERIFY2(sameContent(*r, it.value()), qPrintable(QStringLiteral("row %1 differs").arg(it.key())));
        }
        // The count catches rows that are in the file but not in expected, such as a deleted row
        // that came back.
        QSqlQuery count(QStringLiteral("SELECT count(*) FROM Fatura"), check.database());
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), int(expected.size()));
    }
};

QTEST_GUILESS_MAIN(InvoiceTableSharedTest)
#include "tst_invoicetableshared.moc"
