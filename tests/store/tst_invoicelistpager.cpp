// The list's keyset pager on its own, over a real table: every way into the
// list reads the same rows as a plain OFFSET query, the choice of the way,
// locating records, the index behind every statement, and a table locked by
// another process.
#include "ListTestSupport.h"
#include "StoreTestSupport.h"

#include "store/InvoiceListPager.h"
#include "store/SqliteFile.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>
#include <optional>

using namespace medrova::store;

// Registers the enum as a metatype so that QTest::addColumn and QFETCH can carry it as a data
// column.
Q_DECLARE_METATYPE(KeysetPager::Shape)

namespace {

// The code whose invoices every test pages through; fillTable mixes invoices of code 9 in between
// them.
constexpr int Code = 8;
// Passed to each KeysetPager as its lock wait in milliseconds, so a read against a locked table
// gives up after this short time.
constexpr int LockWaitMs = 20;

// Reduces rows to their IDs in list order, so a pager read can be compared with a slice of
// idsInListOrder.
QList<qint64> idsOf(const QList<ListRow> &rows)
{
    QList<qint64> ids;
    for (const ListRow &row : rows)
        ids << row.key.id;
    return ids;
}

// 1,500 invoices of `Code` with many ties in the key (the ID decides among
// them) and a few with an empty key part, between invoices of another code.
void fillTable(ListFixture &f)
{
    // A fixed seed gives the same table on every run, so a failing round can be repeated.
    QRandomGenerator random(7);
    // A single transaction covers all 1,650 inserts: 1,500 of Code and 150 of code 9.
    InvoiceTable::WriteTransaction transaction(f.table);
    // 15 companies × 4 days × 3 invoice numbers make 180 key triples, so about 8 invoices share
    // each one and the ID orders them.
    for (int i = 0; i < 1500; ++i) {
        f.add(Code, QStringLiteral("Firma %1").arg(random.bounded(15)),
              QStringLiteral("%1/01/2008").arg(random.bounded(1, 5), 2, 10, QLatin1Char('0')),
              QString::number(random.bounded(3)), i, -1, QStringLiteral("1|A|\r\n2|B|\r\n"));
        // Every tenth invoice is followed by one of code 9, so the IDs of Code are not contiguous:
        // ID 1 is of Code and ID 2 is of code 9.
        if (i % 10 == 0)
            f.add(9, "Other", "01/01/2008", "1");
    }
    transaction.commit();
    // The NULLs are set after the commit, giving rows whose key has an empty part.
    QSqlQuery(f.table.database())
        .exec(QStringLiteral("UPDATE Fatura SET Company = NULL WHERE ID IN (100, 900)"));
    QSqlQuery(f.table.database())
        .exec(QStringLiteral("UPDATE Fatura SET InvoiceDate = NULL WHERE ID IN (300)"));
}

// Pairs a row number with the key the full read returned for that row, as an anchor the pager
// could have kept.
ListAnchor anchorAt(const QList<ListRow> &all, int row)
{
    return {row, all[row].key};
}

} // namespace

class TestInvoiceListPager : public QObject
{
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void everyWayReadsTheSameRows();
    void rowsAndCounts();
    void locate();
    void queriesUseTheIndex();
    void lockedTableEndsTheReadAtOnce();
};

void TestInvoiceListPager::plan_data()
{
    // Anchors by row; a negative row stands for an anchor of that row whose
    // key has an empty part.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("exactCount");
    QTest::addColumn<QList<int>>("anchors");
    // The expected forward read is given as shape, rows to skip and anchor row, with -1 for none;
    // backward tells whether a second read from the other side is planned.
    QTest::addColumn<KeysetPager::Shape>("forwardShape");
    QTest::addColumn<int>("forwardOffset");
    QTest::addColumn<int>("forwardAnchor");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<KeysetPager::Shape>("backwardShape");
    QTest::addColumn<int>("backwardOffset");
    QTest::addColumn<int>("backwardAnchor");
    using S = KeysetPager::Shape;
    // 1,000 rows in all.
    QTest::newRow("nothing known: from the start") << 100 << 120 << true << QList<int>{} << S::FromStart << 100 << -1
                                                   << false << S::FromEnd << 0 << -1;
    // Exact count: the backward read skips 1000 - 980 = 20 rows from the end.
    QTest::newRow("near the end: from the end") << 960 << 980 << true << QList<int>{} << S::FromStart << 960 << -1
                                                << true << S::FromEnd << 20 << -1;
    QTest::newRow("count not final: never from the end")
        << 960 << 980 << false << QList<int>{} << S::FromStart << 960 << -1 << false << S::FromEnd << 0 << -1;
    // 950 is the closest anchor below 960, so After 950 skips 960 - 950 - 1 = 9 rows; 940 is
    // farther and 500 farther still.
    QTest::newRow("after the nearest key above") << 960 << 980 << true << QList<int>{500, 950, 940} << S::After << 9
                                                 << 950 << false << S::FromEnd << 0 << -1;
    // Forward from 10 skips 500 - 10 - 1 = 489 rows; backward from 530, the nearest key above,
    // skips 530 - 520 = 10.
    QTest::newRow("before the nearest key below") << 500 << 520 << true << QList<int>{10, 530, 600} << S::After
                                                  << 489 << 10 << true << S::Before << 10 << 530;
    // Anchor 499 needs no skip forward, and no backward read is expected.
    QTest::newRow("right next to the range: forward first")
        << 500 << 520 << true << QList<int>{499, 520} << S::After << 0 << 499 << false << S::FromEnd << 0 << -1;
    // Anchor 498 leaves one row to skip forward, and a backward read from 520 with no skip is
    // expected as well.
    QTest::newRow("right below the range") << 500 << 520 << true << QList<int>{498, 520} << S::After << 1 << 498
                                           << true << S::Before << 0 << 520;
    // Both anchors lie inside 500..519, so the plan falls back to skipping 500 rows from the
    // start.
    QTest::newRow("keys inside the range do not count") << 500 << 520 << false << QList<int>{505, 519} << S::FromStart
                                                        << 500 << -1 << false << S::FromEnd << 0 << -1;
    // Row 959 would anchor After with no skip, but its empty invoice number keeps it out, and the
    // plan reads from the start.
    QTest::newRow("a key with an empty part cannot anchor")
        << 960 << 980 << false << QList<int>{-959} << S::FromStart << 960 << -1 << false << S::FromEnd << 0 << -1;
}

void TestInvoiceListPager::plan()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, exactCount);
    QFETCH(QList<int>, anchors);
    QFETCH(KeysetPager::Shape, forwardShape);
    QFETCH(int, forwardOffset);
    QFETCH(int, forwardAnchor);
    QFETCH(bool, backward);
    QFETCH(KeysetPager::Shape, backwardShape);
    QFETCH(int, backwardOffset);
    QFETCH(int, backwardAnchor);

    QList<ListAnchor> known;
    for (const int row : anchors) {
        ListAnchor anchor;
        anchor.row = std::abs(row);
        // Keys are built by hand with ID row + 1; a negative row leaves the invoice number empty.
        anchor.key.id = anchor.row + 1;
        anchor.key.company = {3, QByteArray("Firma"), 0, 0}; // SQLITE_TEXT
        anchor.key.invoiceDate = {3, QByteArray("01/01/2008"), 0, 0};
        anchor.key.invoiceNo = row < 0 ? KeyPart{} : KeyPart{3, QByteArray("1"), 0, 0};
        known << anchor;
    }
    const KeysetPager::Plan plan = KeysetPager::plan(start, end, 1000, exactCount, known);
    QCOMPARE(plan.forward.shape, forwardShape);
    QCOMPARE(plan.forward.offset, forwardOffset);
    // A missing anchor is compared as -1, matching the data columns.
    QCOMPARE(plan.forward.anchor ? plan.forward.anchor->row : -1, forwardAnchor);
    QCOMPARE(plan.backward.has_value(), backward);
    if (backward) {
        QCOMPARE(plan.backward->shape, backwardShape);
        QCOMPARE(plan.backward->offset, backwardOffset);
        QCOMPARE(plan.backward->anchor ? plan.backward->anchor->row : -1, backwardAnchor);
    }
}

void TestInvoiceListPager::everyWayReadsTheSameRows()
{
    ListFixture f;
    fillTable(f);
    // The reference order from the support code; every pager read must equal a slice of it.
    const QList<qint64> expected = idsInListOrder(f.table.database(), Code);
    QCOMPARE(expected.size(), 1500);
    KeysetPager pager(f.file(), LockWaitMs);
    pager.setCode(Code);
    // A FromStart run with a limit far above 1,500 returns every row, and with it each row's key
    // for anchoring.
    const QList<ListRow> all =
        pager.run(KeysetPager::Kind::Ids, KeysetPager::Shape::FromStart, nullptr, 100000, 0);
    QCOMPARE(idsOf(all), expected);
    const int rows = int(expected.size());

    // Pages near the rows with empty key parts, at both ends and in between,
    // from every kind of anchor: the same rows as the plain query.
    QRandomGenerator random(11);
    for (int round = 0; round < 300; ++round) {
        // Every third round reads a single row; the others read 1 to 40.
        const int count = round % 3 == 0 ? 1 : 1 + random.bounded(40);
        // Rounds 0–9 start at rows 0–9 and rounds 10–19 at rows 1,470–1,479; the rest start
        // anywhere.
        const int start = round < 10 ? round : round < 20 ? rows - 30 + round % 10 : random.bounded(rows);
        QList<ListAnchor> anchors;
        // Zero to three anchors, taken from the full read so their keys match their rows.
        for (int a = random.bounded(4); a > 0; --a)
            anchors << anchorAt(all, random.bounded(rows));
        const bool exact = round % 2 == 0;
        // exact alternates by round and kind changes every two rounds, so every pairing of the two
        // occurs.
        const auto kind = round % 4 < 2 ? KeysetPager::Kind::Full : KeysetPager::Kind::Ids;
        const QList<ListRow> read = pager.read(kind, start, count, rows, exact, anchors);
        const QList<qint64> want = expected.mid(start, count);
        // The failure names the round and the row range; with seed 11 the same round comes back on
        // a rerun.
        if (idsOf(read) != want)
            QFAIL(qPrintable(QStringLiteral("round %1: rows %2..%3").arg(round).arg(start).arg(start + count - 1)));
    }
    // Every shape on its own, anchored on each side of a NULL row.
    const int nullRow = int(expected.indexOf(300));
    QVERIFY(nullRow > 0);
    for (const int anchorRow : {nullRow - 1, nullRow + 1, nullRow + 25}) {
        const ListKey &key = all[anchorRow].key;
        // Keys the pager would not accept as anchors are skipped.
        if (!key.usable())
            continue;
        // After starts just past the anchor, while AtOrAfter counts the anchor row itself, so a
        // skip of 2 starts at anchorRow + 2.
        QCOMPARE(idsOf(pager.run(KeysetPager::Kind::Ids, KeysetPager::Shape::After, &key, 5, 0)),
                 expected.mid(anchorRow + 1, 5));
        QCOMPARE(idsOf(pager.run(KeysetPager::Kind::Ids, KeysetPager::Shape::AtOrAfter, &key, 5, 2)),
                 expected.mid(anchorRow + 2, 5));
    }
    // From the end, skipping 3 and taking 7 of 1,500 rows gives rows 1,490–1,496, returned in list
    // order.
    QCOMPARE(idsOf(pager.run(KeysetPager::Kind::Ids, KeysetPager::Shape::FromEnd, nullptr, 7, 3)),
             expected.mid(rows - 10, 7));
    // Reads past the end are cut to the rows there are.
    QCOMPARE(idsOf(pager.read(KeysetPager::Kind::Ids, rows - 3, 20, rows, true, {})), expected.mid(rows - 3));
    // A start at the total or below zero reads nothing.
    QVERIFY(pager.read(KeysetPager::Kind::Ids, rows, 20, rows, true, {}).isEmpty());
    QVERIFY(pager.read(KeysetPager::Kind::Ids, -1, 20, rows, true, {}).isEmpty());
}

void TestInvoiceListPager::rowsAndCounts()
{
    ListFixture f;
    f.add(4, "B", "01/01/2008", "2", 12.5, 25, QStringLiteral("1|A|\r\n1|B|\r\n1|C|"));
    f.add(4, "A", "01/01/2008", "1", 0.5);
    f.add(5, "A", "01/01/2008", "1");
    // The VornID of both company A invoices, of codes 4 and 5, is emptied.
    QSqlQuery(f.table.database()).exec(QStringLiteral("UPDATE Fatura SET VornID = NULL WHERE Company = 'A'"));
    KeysetPager pager(f.file(), LockWaitMs);
    pager.setCode(4);
    // The code 5 invoice is not counted.
    QCOMPARE(pager.countRows(), 2);
    const QList<ListRow> rows = pager.run(KeysetPager::Kind::Full, KeysetPager::Shape::FromStart, nullptr, 20, 0);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].key.company.text(), QStringLiteral("A"));
    QCOMPARE(rows[0].vornId, 0); // an empty field reads as 0
    QCOMPARE(rows[0].drugCount, 0);
    QCOMPARE(rows[0].invoiceTotal, 0.5);
    QCOMPARE(rows[1].key.invoiceNo.text(), QStringLiteral("2"));
    QCOMPARE(rows[1].vornId, 25);
    // The count follows the three lines in the first invoice's drug field.
    QCOMPARE(rows[1].drugCount, 3);
    QVERIFY(rows[0].sameDisplay(rows[0]));
    QVERIFY(!rows[0].sameDisplay(rows[1]));
    // With a key, countRows gives the number of rows that sort before it, which is that row's
    // position: 1 for B and 0 for A.
    QCOMPARE(pager.countRows(rows[1].key), 1);
    QCOMPARE(pager.countRows(rows[0].key), 0);

    // The data version moves with another connection's commit only.
    const qint64 version = pager.dataVersion();
    QCOMPARE(pager.dataVersion(), version);
    // The fixture writes through its own table connection, not the pager's.
    f.add(4, "C", "01/01/2008", "3");
    QVERIFY(pager.dataVersion() != version);
    QCOMPARE(pager.countRows(), 3);
}

void TestInvoiceListPager::locate()
{
    ListFixture f;
    fillTable(f);
    const QList<qint64> expected = idsInListOrder(f.table.database(), Code);
    KeysetPager pager(f.file(), LockWaitMs);
    pager.setCode(Code);
    const qint64 otherCode = 2; // the second record is of code 9 (fillTable)
    // The last, first and a middle row, ID 100, an invoice of code 9 and an ID that does not
    // exist; only the first four are found.
    const QList<qint64> asked{expected[1499], expected[0], expected[731], 100, otherCode, 999999};
    const QHash<qint64, int> rows = pager.locate(asked);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.value(expected[1499]), 1499);
    QCOMPARE(rows.value(expected[0]), 0);
    QCOMPARE(rows.value(expected[731]), 731);
    QCOMPARE(rows.value(100), int(expected.indexOf(100))); // a NULL company sorts first
    QVERIFY(!rows.contains(otherCode));
    QVERIFY(!rows.contains(999999));
    // An empty request gives an empty hash.
    QVERIFY(pager.locate({}).isEmpty());
}

void TestInvoiceListPager::queriesUseTheIndex()
{
    ListFixture f;
    {
        InvoiceTable::WriteTransaction transaction(f.table);
        // 12 invoices of code 15 (every 500th) and the rest spread over codes 4–14, so code 4 has
        // hundreds.
        for (int i = 0; i < 6000; ++i)
            f.add(i % 500 == 0 ? 15 : 4 + i % 11, QStringLiteral("Firma %1").arg(i % 37), "01/01/2008",
                  QString::number(i));
        transaction.commit();
    }
    // Planner statistics, so that the chosen plans reflect the sizes of the large and the rare
    // code.
    QSqlQuery(f.table.database()).exec(QStringLiteral("ANALYZE"));
    for (const int code : {4, 15}) { // a large and a rare wholesaler
        for (const QString &sql : KeysetPager::readingStatements()) {
            QSqlQuery plan(f.table.database());
            QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
            // Statements with a row-value comparison take the key; text goes to parameters 1–3 and
            // the value 1 to the rest.
            const bool keyed = sql.contains(QStringLiteral("(?, ?, ?, ?)"));
            plan.bindValue(0, code);
            // Parameter 0 is always the code, and the number of '?' gives the parameter count.
            for (int i = 1; i < sql.count(QLatin1Char('?')); ++i)
                plan.bindValue(i, keyed && i <= 3 ? QVariant(QStringLiteral("Firma 1")) : QVariant(1));
            QVERIFY2(plan.exec(), qPrintable(sql));
            QStringList details;
            while (plan.next())
                details << plan.value(3).toString();
            const QString text = details.join(QLatin1Char('\n'));
            // Each statement must use an index, must not sort in a temporary B-tree, and must not
            // scan anything except a constant row.
            QVERIFY2(text.contains(QStringLiteral("USING COVERING INDEX")) || text.contains(QStringLiteral("USING INDEX IndexList")),
                     qPrintable(sql + QStringLiteral("\n") + text));
            QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(sql + QStringLiteral("\n") + text));
            QVERIFY2(!QString(text).remove(QStringLiteral("SCAN CONSTANT ROW")).contains(QStringLiteral("SCAN")),
                     qPrintable(sql + QStringLiteral("\n") + text));
        }
    }
}

void TestInvoiceListPager::lockedTableEndsTheReadAtOnce()
{
    ListFixture f;
    // 50 invoices of Code, all reachable before the lock is taken.
    f.addNumbered(Code, 50);
    KeysetPager pager(f.file(), LockWaitMs);
    pager.setCode(Code);
    const qint64 version = pager.dataVersion();
    QCOMPARE(pager.countRows(), 50);

    // Another process holds an uncommitted write; once released, its update shows in row 3 of the
    // list.
    TableLock lock(f.file(), QStringLiteral("UPDATE Fatura SET VornID = 7 WHERE Company = 'Firma 00003'"));
    QVERIFY(lock.isHeld());
    // True only if the read throws an EngineError that reports a lock; a normal return gives
    // false, and any other exception propagates.
    auto lockedOut = [](const auto &read) {
        try {
            read();
        } catch (const sqlite::EngineError &error) {
            return error.isLocked();
        }
        return false;
    };
    QVERIFY(lockedOut([&] { pager.countRows(); }));
    QVERIFY(lockedOut([&] { pager.run(KeysetPager::Kind::Full, KeysetPager::Shape::FromStart, nullptr, 20, 0); }));
    QVERIFY(lockedOut([&] { pager.locate({1, 2}); }));
    // A read transaction around the calls is refused in the same way.
    QVERIFY(lockedOut([&] {
        const KeysetPager::ReadTransaction transaction(pager);
        pager.dataVersion();
        pager.countRows();
    }));

    // Once the other process has committed, its change is there.
    QVERIFY(lock.release());
    // The released commit moves the data version on the pager's own connection.
    QVERIFY(pager.dataVersion() != version);
    const QList<ListRow> rows = pager.run(KeysetPager::Kind::Full, KeysetPager::Shape::FromStart, nullptr, 5, 0);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[3].vornId, 7);
    // The row before it keeps -1, so the update reached only the row at index 3.
    QCOMPARE(rows[2].vornId, -1);
}

QTEST_GUILESS_MAIN(TestInvoiceListPager)
#include "tst_invoicelistpager.moc"
