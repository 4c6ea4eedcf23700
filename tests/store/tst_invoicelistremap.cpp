// Where the list's rows go when it is numbered anew: the re-mapping of the
// current row and the selection on its own.
#include "store/InvoiceListRemap.h"

#include <QTest>
#include <map>

using medrova::store::RowRemap;

using OldIds = std::map<int, qint64>;
using NewRows = QHash<qint64, int>;
using Probes = QList<QPair<int, int>>; // old row -> expected new row
// Needed for the QTest data column: QHash, QList and QPair of known types get a metatype from Qt
// itself, but a std::map does not.
Q_DECLARE_METATYPE(OldIds)

class TestInvoiceListRemap : public QObject
{
    Q_OBJECT

private slots:
    void map_data();
    void map();
    void successor_data();
    void successor();
};

void TestInvoiceListRemap::map_data()
{
    // Each row gives old row to record ID, the new row of each surviving ID, the new row count,
    // and probes of old row against expected new row, where -1 means the row has no place.
    QTest::addColumn<OldIds>("oldIds");
    QTest::addColumn<NewRows>("newRows");
    QTest::addColumn<int>("newRowCount");
    QTest::addColumn<Probes>("probes");

    // Row 2 maps to -1 because ID 12 has no new row; rows 1 and 3 follow their IDs to 0 and 1.
    QTest::newRow("known records follow, gone ones drop")
        << OldIds{{1, 11}, {2, 12}, {3, 13}} << NewRows{{11, 0}, {13, 1}} << 2 << Probes{{1, 0}, {2, -1}, {3, 1}};
    // Two rows gone above the selection and one come above it: all move up one.
    QTest::newRow("rows above came and went")
        << OldIds{{2000, 2011}, {2001, 2012}, {2002, 2013}, {2500, 2511}}
        << NewRows{{2011, 1999}, {2012, 2000}, {2013, 2001}, {2511, 2499}} << 2999
        << Probes{{2000, 1999}, {2002, 2001}, {2500, 2499}, {2100, 2099}, {2700, 2699}, {1990, 1989}};
    // Row 12 lies 2 past known row 10, which moved to 5, so it goes to 7; row 8 goes to 3; row 3
    // would land on -2, so it drops.
    QTest::newRow("unknown rows keep their distance to the nearest known one")
        << OldIds{{10, 110}} << NewRows{{110, 5}} << 100 << Probes{{12, 7}, {8, 3}, {3, -1}, {10, 5}};
    // Row 15 is 5 from both known rows: from 10 it would reach 15, past 12 where row 20 now is,
    // and from 20 it would reach 7, before 10, so it drops; row 25 follows row 20 to 17.
    QTest::newRow("never past the next known row")
        << OldIds{{10, 110}, {20, 120}} << NewRows{{110, 10}, {120, 12}} << 50
        << Probes{{11, 11}, {15, -1}, {25, 17}, {20, 12}};
    // Row 11 reaches 49, the last of 50 rows; row 12 would reach 50, so it drops, as does the
    // negative old row.
    QTest::newRow("never past the end") << OldIds{{10, 110}} << NewRows{{110, 48}} << 50
                                        << Probes{{11, 49}, {12, -1}, {-1, -1}};
    QTest::newRow("nothing known: rows stay where the list still reaches")
        << OldIds{} << NewRows{} << 5 << Probes{{0, 0}, {3, 3}, {4, 4}, {7, -1}};
    // Record 104's new row 7 lies past a count of 5, so row 4 drops and row 3 keeps its place as
    // if nothing were known.
    QTest::newRow("a known record beyond the new end drops")
        << OldIds{{4, 104}} << NewRows{{104, 7}} << 5 << Probes{{4, -1}, {3, 3}};
    QTest::newRow("empty list") << OldIds{{1, 11}} << NewRows{} << 0 << Probes{{0, -1}, {1, -1}};
}

void TestInvoiceListRemap::map()
{
    QFETCH(OldIds, oldIds);
    QFETCH(NewRows, newRows);
    QFETCH(int, newRowCount);
    QFETCH(Probes, probes);
    const RowRemap remap(oldIds, newRows, newRowCount);
    QCOMPARE(remap.newRowCount(), newRowCount);
    for (const auto &[oldRow, newRow] : probes)
        QVERIFY2(remap.map(oldRow) == newRow,
                 qPrintable(QStringLiteral("row %1 -> %2, expected %3").arg(oldRow).arg(remap.map(oldRow)).arg(newRow)));
    // Each survivor pair has to come from oldIds and agree with newRows, so survivors() can report
    // only known records that still have a row.
    for (const auto &[oldRow, newRow] : remap.survivors()) {
        QVERIFY(oldIds.count(oldRow));
        QCOMPARE(newRows.value(oldIds.at(oldRow)), newRow);
    }
}

void TestInvoiceListRemap::successor_data()
{
    // Each row gives the old current row, whose record is gone, and the row expected to take its
    // place.
    QTest::addColumn<OldIds>("oldIds");
    QTest::addColumn<NewRows>("newRows");
    QTest::addColumn<int>("newRowCount");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("expected");

    // Record 105 at old row 5 is gone; record 106, which came after it, now sits at row 5.
    QTest::newRow("the record after it") << OldIds{{4, 104}, {5, 105}, {6, 106}} << NewRows{{104, 4}, {106, 5}} << 9
                                         << 5 << 5;
    QTest::newRow("known only above") << OldIds{{4, 104}, {5, 105}} << NewRows{{104, 4}} << 9 << 5 << 5;
    QTest::newRow("known only below") << OldIds{{5, 105}, {6, 106}} << NewRows{{106, 5}} << 9 << 5 << 5;
    QTest::newRow("the first row gone") << OldIds{{0, 100}, {1, 101}} << NewRows{{101, 0}} << 3 << 0 << 0;
    // Row 9 held the last record; the row after known row 8 would be 9, past the new end, so the
    // new last row 8 is chosen.
    QTest::newRow("the last row gone: the new last")
        << OldIds{{8, 108}, {9, 109}} << NewRows{{108, 8}} << 9 << 9 << 8;
    // Record 3000 at row 2000 is gone, and the next record, 3001, now sits two rows higher at
    // 1998.
    QTest::newRow("rows above went too") << OldIds{{1, 101}, {2000, 3000}, {2001, 3001}}
                                         << NewRows{{101, 1}, {3001, 1998}} << 2500 << 2000 << 1998;
    // With nothing known, row 7 is clamped to 2, the last of 3 rows.
    QTest::newRow("nothing known") << OldIds{} << NewRows{} << 3 << 7 << 2;
    // With no rows at all there is no successor, so the result is -1.
    QTest::newRow("empty list") << OldIds{{0, 100}} << NewRows{} << 0 << 0 << -1;
}

void TestInvoiceListRemap::successor()
{
    QFETCH(OldIds, oldIds);
    QFETCH(NewRows, newRows);
    QFETCH(int, newRowCount);
    QFETCH(int, currentRow);
    QFETCH(int, expected);
    QCOMPARE(RowRemap(oldIds, newRows, newRowCount).successor(currentRow), expected);
}

QTEST_GUILESS_MAIN(TestInvoiceListRemap)
#include "tst_invoicelistremap.moc"
