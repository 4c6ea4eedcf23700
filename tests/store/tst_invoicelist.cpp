// The invoice list over a real table: filter and order, line counts, the
// transfer state, selection totals, the three commands, the current row,
// lazy reading of a large list, changes made by another process, and a
// table that another process holds locked.
#include "ListTestSupport.h"
#include "RecordingMessages.h"
#include "StoreTestSupport.h"

#include "platform/RegionalSettings.h"
#include "store/InvoiceListActions.h"
#include "store/InvoiceListModel.h"
#include "store/SelectionTotals.h"

#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;

namespace {

QList<int> selectedRows(const QItemSelectionModel &selection)
{
    QList<int> rows;
    for (const QModelIndex &index : selection.selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

SelectionTotalsTexts totalsOf(const QItemSelectionModel &grid, const InvoiceListModel &model, const InvoiceTable &table,
                              const RegionalSettings &regional, const TodayFunction &today = systemToday)
{
    QList<qint64> ids;
    for (const int row : selectedRows(grid))
        ids << model.recordId(row);
    return computeSelectionTotalsUnlessLocked(table, ids, regional, InvoiceListModel::LockWaitMs, today).value();
}

QStringList column(const InvoiceListModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

void selectRows(QItemSelectionModel &grid, const QList<int> &rows)
{
    QItemSelection selection;
    for (const int row : rows)
        selection.select(grid.model()->index(row, 0), grid.model()->index(row, InvoiceListModel::ColumnCount - 1));
    grid.select(selection, QItemSelectionModel::ClearAndSelect);
}

const QDate Today(2008, 3, 1);
QDate fixedToday()
{
    return Today;
}

} // namespace

class TestInvoiceList : public QObject
{
    Q_OBJECT

private slots:
    void filterAndOrder();
    void lineCounts_data();
    void lineCounts();
    void totalColumnFormat();
    void transferState_data();
    void transferState();

    void totals();
    void totalsOfDueDates();
    void totalsOfManyRows();

    void deleteInvoice();
    void deleteTransferredInvoices();
    void makeTransferableAgain();
    void importShowsAtOnce();
    void closedTable();
    void firstRowBecomesCurrent();

    void largeListReadsLazily();
    void otherProcessMarksInvoices();
    void otherProcessAddsAndRemovesRows();
    void otherProcessWritesBeforeTheListNotices_data();
    void otherProcessWritesBeforeTheListNotices();
    void refreshReadsWhatWasAskedMeanwhile();
    void lockedTableWhilePagingAndRefreshing();
    void lockedTableWhileSwitchingWholesaler();
};

void TestInvoiceList::filterAndOrder()
{
    ListFixture f;
    f.add(6, "Selçuk", "02/01/2008", "2");
    f.add(7, "Emek", "01/01/2008", "1");
    f.add(6, "Alliance", "15/01/2008", "9");
    f.add(6, "alliance", "01/01/2008", "1"); // lower case sorts after upper case (binary)
    f.add(6, "Alliance", "02/02/2008", "10"); // dates sort as text
    f.add(6, "Alliance", "15/01/2008", "10"); // "10" before "9" as text
    f.add(4, "Selçuk", "01/01/2008", "1");
    f.add(15, "Lokman", "01/01/2008", "1");

    InvoiceListModel model(f.table, RegionalSettings::turkish());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Firma"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Kalem Sayısı"));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Genel Toplam"));
    QCOMPARE(InvoiceListModel::displayWidthChars(0), 32);
    QCOMPARE(InvoiceListModel::displayWidthChars(3), 10);

    model.setWholesalerCode(6);
    QCOMPARE(model.wholesalerCode(), 6);
    QCOMPARE(column(model, 0), (QStringList{"Alliance", "Alliance", "Alliance", "Selçuk", "alliance"}));
    QCOMPARE(column(model, 1),
             (QStringList{"02/02/2008", "15/01/2008", "15/01/2008", "02/01/2008", "01/01/2008"}));
    QCOMPARE(column(model, 2), (QStringList{"10", "10", "9", "2", "1"}));
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.rowOfRecord(model.recordId(row)), row);
    QCOMPARE(model.recordId(-1), 0);
    QCOMPARE(model.recordId(5), 0);

    model.setWholesalerCode(7);
    QCOMPARE(column(model, 0), QStringList{"Emek"});
    model.setWholesalerCode(15);
    QCOMPARE(column(model, 0), QStringList{"Lokman"});
    model.setWholesalerCode(9);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.rowOfRecord(1), -1);
}

void TestInvoiceList::lineCounts_data()
{
    QTest::addColumn<QString>("drugs");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("three lines") << QStringLiteral("1|A|\r\n1|B|\r\n1|C|\r\n") << 3;
    QTest::newRow("no break after the last") << QStringLiteral("1|A|\r\n1|B|\r\n1|C|") << 3;
    QTest::newRow("CR only") << QStringLiteral("1|A|\r1|B|\r1|C|\r") << 3;
    QTest::newRow("LF only") << QStringLiteral("1|A|\n1|B|") << 2;
    QTest::newRow("empty line between") << QStringLiteral("1|A|\r\n\r\n1|C|\r\n") << 3;
}

void TestInvoiceList::lineCounts()
{
    QFETCH(QString, drugs);
    QFETCH(int, count);
    ListFixture f;
    f.add(5, "Galenos", "01/01/2008", "1", 0, -1, drugs);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(5);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, InvoiceListModel::ColDrugCount).data().toInt(), count);
}

void TestInvoiceList::totalColumnFormat()
{
    ListFixture f;
    f.add(4, "A", "1", "1", 0.5);
    f.add(4, "B", "1", "1", 1234.5);
    f.add(4, "C", "1", "1", 0);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    QCOMPARE(column(model, InvoiceListModel::ColInvoiceTotal), (QStringList{",50", "1234,50", ",00"}));
    const auto alignment = model.index(0, InvoiceListModel::ColInvoiceTotal).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    QVERIFY(alignment & Qt::AlignRight);
}

void TestInvoiceList::transferState_data()
{
    QTest::addColumn<int>("vornId");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("not taken over") << -1 << false;
    QTest::newRow("zero") << 0 << true;
    QTest::newRow("taken over") << 25 << true;
}

void TestInvoiceList::transferState()
{
    QFETCH(int, vornId);
    QFETCH(bool, takenOver);
    ListFixture f;
    f.add(4, "A", "01/01/2008", "1", 10, vornId);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    for (int column = 0; column < InvoiceListModel::ColumnCount; ++column) {
        const QModelIndex cell = model.index(0, column);
        QCOMPARE(cell.data(InvoiceListModel::VornIdRole).toInt(), vornId);
        QCOMPARE(cell.data(InvoiceListModel::TakenOverRole).toBool(), takenOver);
        // Plain values only: the grid chooses colours and fonts.
        QVERIFY(!cell.data(Qt::ForegroundRole).isValid());
        QVERIFY(!cell.data(Qt::FontRole).isValid());
    }
}

void TestInvoiceList::totals()
{
    ListFixture f;
    f.add(4, "A", "1", "1", 10.25);
    f.add(4, "B", "1", "1", 20);
    f.add(4, "C", "1", "1", 1234.5);
    f.add(4, "D", "1", "1", 99999);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);
    selectRows(grid, {0, 1, 2});
    const SelectionTotalsTexts texts = totalsOf(grid, model, f.table, RegionalSettings::turkish());
    QCOMPARE(texts.invoices, QStringLiteral("Toplam Fatura : 3"));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : 1.264,75"));
    // No due entries at all: the zero date.
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : 30.12.1899"));

    const SelectionTotalsTexts point = totalsOf(grid, model, f.table, RegionalSettings::pointDecimal());
    QCOMPARE(point.amount, QStringLiteral("Toplam Tutar : 1,264.75"));
    QCOMPARE(point.averageDue, QStringLiteral("Ort. Vade : 30/12/1899"));

    const SelectionTotalsTexts cleared = clearedSelectionTotals();
    QCOMPARE(cleared.invoices, QStringLiteral("Toplam Fatura : . . ."));
    QCOMPARE(cleared.amount, QStringLiteral("Toplam Tutar : . . ."));
    QCOMPARE(cleared.averageDue, QStringLiteral("Ort. Vade : . . ."));

    // Four decimals, added exactly: no drift over many additions.
    AmountSum sum;
    for (int i = 0; i < 1000; ++i)
        sum.add(0.1);
    QCOMPARE(sum.value(), 100.0);
    AmountSum rounded;
    rounded.add(1.00004);
    rounded.add(1.00006);
    QCOMPARE(rounded.value(), 2.0001);

    // A record gone meanwhile still counts as a selected row, adds nothing.
    const SelectionTotalsTexts withGone = computeSelectionTotalsUnlessLocked(
        f.table, {model.recordId(0), 987654}, RegionalSettings::turkish(), InvoiceListModel::LockWaitMs).value();
    QCOMPARE(withGone.amount, QStringLiteral("Toplam Tutar : 10,25"));
    QCOMPARE(withGone.invoices, QStringLiteral("Toplam Fatura : 2"));
}

void TestInvoiceList::totalsOfDueDates()
{
    ListFixture f;
    // Due dates with any separator; amounts in the locale's notation.
    f.add(4, "A", "1", "1", 100, -1, {}, QStringLiteral("01/03/2008|100|\r\n"));
    f.add(4, "B", "1", "1", 300, -1, {}, QStringLiteral("31-03-2008|300|\r\n"));
    // An empty due date does not count; a short unreadable one counts as today.
    f.add(4, "C", "1", "1", 50, -1, {}, QStringLiteral("|50|\r\n"));
    f.add(4, "D", "1", "1", 50, -1, {}, QStringLiteral("1/3|100|\r\n"));
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);

    selectRows(grid, {0, 1, 2});
    const SelectionTotalsTexts texts = totalsOf(grid, model, f.table, RegionalSettings::turkish(), fixedToday);
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : 23.03.2008"));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : 450,00"));

    // 100 on 1 March (the short date, read as today) and 100 + 300 as above:
    // (100*1 + 100*1 + 300*31) / 500 = 19 -> 19 March.
    selectRows(grid, {0, 1, 3});
    QCOMPARE(totalsOf(grid, model, f.table, RegionalSettings::turkish(), fixedToday).averageDue,
             QStringLiteral("Ort. Vade : 19.03.2008"));
}

void TestInvoiceList::totalsOfManyRows()
{
    ListFixture f;
    {
        InvoiceTable::WriteTransaction transaction(f.table);
        for (int i = 0; i < 1200; ++i)
            f.add(4, QStringLiteral("Firma %1").arg(i, 4, 10, QLatin1Char('0')), "01/01/2008", "1", 1.25, -1, {},
                  QStringLiteral("15/03/2008|1,25|\r\n"));
        transaction.commit();
    }
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowCount(), 1200);
    const QList<qint64> ids = model.recordIds(0, 1199);
    QCOMPARE(ids.size(), 1200);
    QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 1200);
    const SelectionTotalsTexts texts =
        computeSelectionTotalsUnlessLocked(f.table, ids, RegionalSettings::turkish(), InvoiceListModel::LockWaitMs)
            .value();
    QCOMPARE(texts.invoices, QStringLiteral("Toplam Fatura : 1200"));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : 1.500,00"));
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : 15.03.2008"));
}

void TestInvoiceList::deleteInvoice()
{
    ListFixture f;
    RecordingMessages messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);

    // Empty list: no question, nothing happens.
    model.setWholesalerCode(4);
    actions.deleteInvoice(0);
    QVERIFY(messages.questions.isEmpty());

    for (int i = 0; i < 4; ++i)
        f.add(4, QStringLiteral("Firma %1").arg(i), "01/01/2008", "1");
    f.add(5, "Başka", "01/01/2008", "1");
    model.reload();
    QCOMPARE(model.rowCount(), 4);
    // A row outside the list: no question either.
    actions.deleteInvoice(-1);
    actions.deleteInvoice(4);
    QVERIFY(messages.questions.isEmpty());
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);
    selectRows(grid, {1, 2});
    grid.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);

    messages.answer = false;
    actions.deleteInvoice(1);
    QCOMPARE(messages.questions, QStringList{"Faturayı Listeden Çıkartmak İstiyormusunuz?"});
    QCOMPARE(model.rowCount(), 4);

    // Only the current record goes, even with several selected; the list
    // shows it at once and the record after it becomes current.
    messages.answer = true;
    actions.deleteInvoice(1);
    QCOMPARE(messages.questions.size(), 2);
    QCOMPARE(column(model, 0), (QStringList{"Firma 0", "Firma 2", "Firma 3"}));
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(model.index(grid.currentIndex().row(), 0).data().toString(), QStringLiteral("Firma 2"));
    QCOMPARE(selectedRows(grid), QList<int>{1}); // "Firma 2" stays selected
    QCOMPARE(f.table.database().isOpen(), true);
    QSqlQuery count(f.table.database());
    count.exec(QStringLiteral("SELECT COUNT(*) FROM Fatura"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 4);
}

void TestInvoiceList::deleteTransferredInvoices()
{
    ListFixture f;
    RecordingMessages messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);
    model.setWholesalerCode(6);
    actions.deleteTransferredInvoices();
    QVERIFY(messages.questions.isEmpty());

    f.add(6, "A", "1", "1", 0, -1);
    f.add(6, "B", "1", "1", 0, 0);
    f.add(6, "C", "1", "1", 0, 25);
    f.add(6, "D", "1", "1", 0, 30);
    f.add(7, "E", "1", "1", 0, 25); // another wholesaler's: untouched
    model.reload();
    QCOMPARE(model.rowCount(), 4);

    messages.answer = false;
    actions.deleteTransferredInvoices();
    QCOMPARE(messages.questions, QStringList{"Aktarılan Faturaları Listeden Çıkartmak İstiyormusunuz?"});
    QCOMPARE(model.rowCount(), 4);

    messages.answer = true;
    actions.deleteTransferredInvoices();
    QCOMPARE(column(model, 0), (QStringList{"A", "B"}));
    model.setWholesalerCode(7);
    QCOMPARE(column(model, 0), QStringList{"E"});

    // Nothing taken over: the question, then nothing deleted.
    model.setWholesalerCode(6);
    actions.deleteTransferredInvoices();
    QCOMPARE(messages.questions.size(), 3);
    QCOMPARE(column(model, 0), (QStringList{"A", "B"}));
}

void TestInvoiceList::makeTransferableAgain()
{
    ListFixture f;
    RecordingMessages messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);
    model.setWholesalerCode(4);
    actions.makeTransferableAgain(0); // empty list: nothing

    const qint64 a = f.add(4, "A", "1", "1", 0, 25);
    const qint64 b = f.add(4, "B", "1", "1", 0, 26);
    model.reload();
    // A row outside the list changes nothing.
    actions.makeTransferableAgain(-1);
    actions.makeTransferableAgain(2);
    QCOMPARE(f.table.record(a)->vornId, 25);
    QCOMPARE(f.table.record(b)->vornId, 26);
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);
    selectRows(grid, {0, 1});
    grid.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    // On the screen: read as a grid does.
    QCOMPARE(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), 26);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    actions.makeTransferableAgain(1);
    QVERIFY(messages.questions.isEmpty());
    QCOMPARE(model.index(0, 0).data(InvoiceListModel::VornIdRole).toInt(), 25);
    QCOMPARE(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(selectedRows(grid), (QList<int>{0, 1}));
    QCOMPARE(f.table.record(model.recordId(1))->vornId, -1);
}

void TestInvoiceList::importShowsAtOnce()
{
    ListFixture f;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QCOMPARE(model.rowCount(), 0);
    // A reader stores through the table: the list follows without a call.
    f.add(6, "Dilek", "01/01/2008", "1");
    f.add(6, "Dilek", "02/01/2008", "2");
    QTRY_COMPARE(model.rowCount(), 2);
}

void TestInvoiceList::closedTable()
{
    ListFixture f;
    f.add(4, "A", "1", "1");
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    QCOMPARE(model.rowCount(), 1);
    f.table.close();
    model.reload();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.recordId(0), 0);
    f.table.open();
    model.setWholesalerCode(4);
    QCOMPARE(model.rowCount(), 1);
    // Closed and opened again on another file before the list looks again:
    // the list reads the file the table has open now.
    const QString otherFolder = QStringLiteral("c:\\vorn\\other\\data\\");
    QVERIFY(QDir().mkpath(f.prefix.onDriveC(QStringLiteral("vorn/other/data"))));
    CreateInvoiceTable(otherFolder);
    f.table.close();
    f.table.setFolder(otherFolder);
    f.table.open();
    f.add(4, "B", "1", "1");
    model.reload();
    QCOMPARE(column(model, 0), QStringList{"B"});
    // Closed and opened behind the model's back: the poll notices.
    f.table.close();
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 5000);
}

void TestInvoiceList::firstRowBecomesCurrent()
{
    ListFixture f;
    RecordingMessages messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);
    QItemSelectionModel grid(&model);
    model.setSelectionModel(&grid);

    // An empty list has no current row; an import into it makes its first
    // row current, as soon as the list shows the rows.
    model.setWholesalerCode(6);
    QVERIFY(!grid.currentIndex().isValid());
    f.add(6, "B", "01/01/2008", "2");
    f.add(6, "A", "01/01/2008", "1");
    QTRY_COMPARE(model.rowCount(), 2);
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(model.recordId(grid.currentIndex().row()), model.recordId(0));
    QCOMPARE(grid.currentIndex().data().toString(), QStringLiteral("A"));

    // A refresh caused by another process, into an empty list.
    model.setWholesalerCode(7);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!grid.currentIndex().isValid());
    QVERIFY(f.writeFromOtherProcess(QStringLiteral(
        "INSERT INTO Fatura (VornID, VornType, Company, InvoiceDate, InvoiceNo, InvoiceTotal, DistributionList, DrugList) "
        "VALUES (-1, 7, 'Emek', '01/01/2008', '1', 1, '', '')")));
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 10000);
    QCOMPARE(grid.currentIndex().row(), 0);

    // A switch to a list with rows.
    model.setWholesalerCode(6);
    QCOMPARE(grid.currentIndex().row(), 0);

    // The current row deleted, the last one: the new last row is current;
    // then the only one left: no rows, no current row.
    grid.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    messages.answer = true;
    actions.deleteInvoice(1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(grid.currentIndex().row(), 0);
    actions.deleteInvoice(grid.currentIndex().row());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!grid.currentIndex().isValid());

    // Whatever leaves the list without a current row.
    f.add(6, "C", "01/01/2008", "3");
    f.add(6, "D", "01/01/2008", "4");
    QTRY_COMPARE(model.rowCount(), 2);
    grid.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    grid.clearCurrentIndex();
    QTRY_VERIFY(grid.currentIndex().isValid());
    QCOMPARE(grid.currentIndex().row(), 0);

    // A selection model handed over later: its first row at once.
    QItemSelectionModel other(&model);
    model.setSelectionModel(&other);
    QCOMPARE(other.currentIndex().row(), 0);
}

void TestInvoiceList::largeListReadsLazily()
{
    ListFixture f;
    const int rows = 5000;
    {
        InvoiceTable::WriteTransaction transaction(f.table);
        auto *random = QRandomGenerator::global();
        for (int i = 0; i < rows; ++i) {
            // Many ties in the key, so the ID decides the order among them.
            f.add(8, QStringLiteral("Firma %1").arg(random->bounded(20)),
                  QStringLiteral("%1/01/2008").arg(random->bounded(1, 5), 2, 10, QLatin1Char('0')),
                  QString::number(random->bounded(3)), i, -1, QStringLiteral("1|A|\r\n"));
            if (i % 10 == 0)
                f.add(9, "Other", "01/01/2008", "1");
        }
        transaction.commit();
    }
    // A key with an empty (NULL) part cannot anchor a range: still in order.
    QSqlQuery(f.table.database()).exec(QStringLiteral("UPDATE Fatura SET Company = NULL WHERE ID IN (100, 2000)"));

    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(8);
    QVERIFY(model.rowCount() > 0);
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowCount(), rows);

    const QList<qint64> expected = idsInListOrder(f.table.database(), 8);
    QCOMPARE(expected.size(), rows);
    // Jumps in every direction, then a walk to the end.
    for (const int row : {4999, 2500, 17, 3001, 2999, 31, 32, 4968, 1024, 1023, 0})
        QCOMPARE(model.index(row, 0).data(InvoiceListModel::RecordIdRole).toLongLong(), expected[row]);
    for (int row = 0; row < rows; ++row) {
        if (model.index(row, 0).data(InvoiceListModel::RecordIdRole).toLongLong() != expected[row])
            QFAIL(qPrintable(QStringLiteral("row %1").arg(row)));
        QVERIFY(model.cachedRows() <= InvoiceListModel::MaxPages * InvoiceListModel::PageSize);
    }
    QCOMPARE(model.index(rows - 1, InvoiceListModel::ColDrugCount).data().toInt(), 1);
    for (int row = rows - 1; row >= 0; row -= 7)
        QCOMPARE(model.recordId(row), expected[row]);
    QVERIFY(model.cachedIds() <= InvoiceListModel::MaxChunks * InvoiceListModel::ChunkSize + 64);
    QCOMPARE(model.recordIds(10, 20), expected.mid(10, 11));
    QCOMPARE(model.rowOfRecord(expected[3777]), 3777);
    model.setWholesalerCode(9); // drops the ID cache
    model.setWholesalerCode(8);
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowOfRecord(expected[4321]), 4321);
}

void TestInvoiceList::otherProcessMarksInvoices()
{
    ListFixture f;
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i)
        ids << f.add(6, QStringLiteral("Firma %1").arg(i), "01/01/2008", "1", 10);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);
    selectRows(grid, {2, 3});
    grid.setCurrentIndex(model.index(3, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(model.index(3, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);

    // The host's tool takes two invoices over.
    QVERIFY(f.writeFromOtherProcess(
        QStringLiteral("UPDATE Fatura SET VornID = ID + 100 WHERE ID IN (%1, %2)").arg(ids[3]).arg(ids[4])));
    QTRY_COMPARE_WITH_TIMEOUT(model.index(3, 0).data(InvoiceListModel::VornIdRole).toInt(), int(ids[3] + 100), 10000);
    QCOMPARE(model.index(4, 0).data(InvoiceListModel::VornIdRole).toInt(), int(ids[4] + 100));
    QCOMPARE(model.index(2, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);
    QCOMPARE(grid.currentIndex().row(), 3);
    QCOMPARE(selectedRows(grid), (QList<int>{2, 3}));
}

void TestInvoiceList::otherProcessAddsAndRemovesRows()
{
    ListFixture f;
    const int rows = 3000;
    f.addNumbered(6, rows);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QTRY_VERIFY(model.hasExactRowCount());
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);

    // A selection far down, away from the rows read for the screen.
    selectRows(grid, {2000, 2001, 2002, 2500});
    grid.setCurrentIndex(model.index(2001, 1), QItemSelectionModel::NoUpdate);
    const QList<qint64> selectedIds{model.recordId(2000), model.recordId(2001), model.recordId(2002),
                                    model.recordId(2500)};

    // Another process removes two rows above the selection and adds one above.
    QVERIFY(f.writeFromOtherProcess(QStringLiteral(
        "DELETE FROM Fatura WHERE Company IN ('Firma 00010', 'Firma 00011');"
        "INSERT INTO Fatura (VornID, VornType, Company, InvoiceDate, InvoiceNo, InvoiceTotal, DistributionList, DrugList) "
        "VALUES (-1, 6, 'Firma 00000a', '01/01/2008', '1', 1, '', '')")));
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), rows - 1, 10000);
    QCOMPARE(selectedRows(grid), (QList<int>{1999, 2000, 2001, 2499}));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(model.recordId(selectedRows(grid)[i]), selectedIds[i]);
    QCOMPARE(grid.currentIndex().row(), 2000);
    QCOMPARE(grid.currentIndex().column(), 1);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Firma 00000a"));

    // The current record itself is removed: the one after it takes its place.
    const qint64 next = model.recordId(2001);
    QVERIFY(f.writeFromOtherProcess(QStringLiteral("DELETE FROM Fatura WHERE ID = %1").arg(selectedIds[1])));
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), rows - 2, 10000);
    QCOMPARE(grid.currentIndex().row(), 2000);
    QCOMPARE(model.recordId(2000), next);
    QCOMPARE(selectedRows(grid), (QList<int>{1999, 2000, 2498}));
}

void TestInvoiceList::otherProcessWritesBeforeTheListNotices_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("drawAtOnce"); // the grid draws the current row before the poll comes
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("currentCompany");
    const QString insert = QStringLiteral(
        "INSERT INTO Fatura (VornID, VornType, Company, InvoiceDate, InvoiceNo, InvoiceTotal, DistributionList, DrugList) "
        "VALUES (-1, 6, 'Firma 02500a', '01/01/2008', '1', 1, '', '');");
    QTest::newRow("current removed") << QStringLiteral("DELETE FROM Fatura WHERE Company = 'Firma 02000'") << true
                                     << 4999 << 2000 << QStringLiteral("Firma 02001");
    QTest::newRow("row below removed") << QStringLiteral("DELETE FROM Fatura WHERE Company = 'Firma 02500'") << true
                                       << 4999 << 2000 << QStringLiteral("Firma 02000");
    QTest::newRow("row above removed") << QStringLiteral("DELETE FROM Fatura WHERE Company = 'Firma 01500'") << true
                                       << 4999 << 1999 << QStringLiteral("Firma 02000");
    // The count and the rows on the screen stay as they were.
    QTest::newRow("one row above gone, one below come")
        << QStringLiteral("DELETE FROM Fatura WHERE Company = 'Firma 01000';") + insert << false << 5000 << 1999
        << QStringLiteral("Firma 02000");
}

void TestInvoiceList::otherProcessWritesBeforeTheListNotices()
{
    QFETCH(QString, sql);
    QFETCH(bool, drawAtOnce);
    QFETCH(int, rowCount);
    QFETCH(int, currentRow);
    QFETCH(QString, currentCompany);
    ListFixture f;
    const int rows = 5000;
    f.addNumbered(6, rows);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QTRY_VERIFY(model.hasExactRowCount());
    // Not shown: the test reads rows where and when the grid would draw them.
    QItemSelectionModel grid(&model); // the grid's selection and current row
    model.setSelectionModel(&grid);
    grid.setCurrentIndex(model.index(2000, 1), QItemSelectionModel::NoUpdate);
    QCOMPARE(model.index(2000, 0).data().toString(), QStringLiteral("Firma 02000"));
    // Scrolled to the end: the current row's page leaves the cache.
    for (int row = rows - 2 * InvoiceListModel::MaxPages * InvoiceListModel::PageSize; row < rows;
         row += InvoiceListModel::PageSize)
        model.index(row, 0).data();

    QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
    QVERIFY(f.writeFromOtherProcess(sql));
    if (drawAtOnce) {
        // Back at the current row before the list has noticed: the row never
        // shows another record in the meantime.
        const QString shown = model.index(2000, 0).data().toString();
        QVERIFY2(shown.isEmpty() || shown == QLatin1String("Firma 02000"), qPrintable(shown));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), 10000);
    QCOMPARE(model.rowCount(), rowCount);
    QCOMPARE(grid.currentIndex().row(), currentRow);
    QCOMPARE(grid.currentIndex().column(), 1);
    QCOMPARE(model.index(currentRow, 0).data().toString(), currentCompany);
    QCOMPARE(model.index(currentRow - 1, 0).data().toString(), QStringLiteral("Firma 01999"));
}

void TestInvoiceList::refreshReadsWhatWasAskedMeanwhile()
{
    ListFixture f;
    const int rows = 3000;
    f.addNumbered(6, rows);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QTRY_VERIFY(model.hasExactRowCount());
    QItemSelectionModel grid(&model);
    model.setSelectionModel(&grid);
    selectRows(grid, {1500});
    grid.setCurrentIndex(model.index(1500, 0), QItemSelectionModel::NoUpdate);
    // Many pages in memory, from a walk down the list.
    for (int row = 0; row < 2000; row += InvoiceListModel::PageSize)
        QVERIFY(model.index(row, 0).data().isValid());
    QCOMPARE(model.cachedRows(), InvoiceListModel::MaxPages * InvoiceListModel::PageSize);

    // Another process changes the file: rows not in memory cannot be read
    // until the list has caught up, neither for the screen nor the totals.
    QVERIFY(f.writeFromOtherProcess(QStringLiteral("UPDATE Fatura SET VornID = 3 WHERE Company = 'Firma 02500'")));
    QVERIFY(!model.index(2500, 0).data().isValid());
    QVERIFY(!model.readRecordIds({1500, 2900}).has_value());
    // The refresh reads them, with the pages around the screen; older pages go.
    model.reload();
    QVERIFY(model.cachedRows() <= (InvoiceListModel::RefreshPages + 1) * InvoiceListModel::PageSize);
    // So they are there even while another process keeps the table locked.
    TableLock lock(f.file());
    QVERIFY(lock.isHeld());
    QCOMPARE(model.index(2500, 0).data().toString(), QStringLiteral("Firma 02500"));
    QCOMPARE(model.index(2500, 0).data(InvoiceListModel::VornIdRole).toInt(), 3);
    const std::optional<QList<qint64>> ids = model.readRecordIds({1500, 2900});
    QVERIFY(ids.has_value());
    QVERIFY(model.index(1990, 0).data().isValid()); // a page around the screen
    QVERIFY(!model.index(100, 0).data().isValid()); // an older one
    QVERIFY(model.waitsForLock());
    QVERIFY(lock.release());
    QCOMPARE(grid.currentIndex().row(), 1500);
    QCOMPARE(selectedRows(grid), QList<int>{1500});
    QTRY_COMPARE(model.index(100, 0).data().toString(), QStringLiteral("Firma 00100"));
    QCOMPARE(model.recordId(1500), ids->at(0));
    QCOMPARE(model.recordId(2900), ids->at(1));
    QCOMPARE(model.index(1500, 0).data().toString(), QStringLiteral("Firma 01500"));
}

void TestInvoiceList::lockedTableWhilePagingAndRefreshing()
{
    // Nothing about a lock may reach anyone: the list waits it out quietly.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("locked|busy"), QRegularExpression::CaseInsensitiveOption));
    ListFixture f;
    const int rows = 3000;
    f.addNumbered(6, rows);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QTRY_VERIFY(model.hasExactRowCount());
    QItemSelectionModel grid(&model);
    model.setSelectionModel(&grid);
    selectRows(grid, {0, 1});
    grid.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Firma 00001"));
    QCOMPARE(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);
    QVERIFY(!model.waitsForLock());

    // The host's tool takes two invoices over, holding the table locked.
    TableLock lock(f.file(), QStringLiteral("UPDATE Fatura SET VornID = 5 WHERE Company IN ('Firma 00001', 'Firma 02500')"));
    QVERIFY(lock.isHeld());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Paging down: rows not in memory come empty, the rows read before stay.
    QVERIFY(!model.index(2500, 0).data().isValid());
    QVERIFY(model.waitsForLock());
    QVERIFY(!model.index(2501, 0).data().isValid());
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Firma 00001"));
    QCOMPARE(model.recordId(2500), 0);
    QVERIFY(!model.readRecordIds({1, 2500}).has_value());
    QCOMPARE(*model.readRecordIds({0, 1}), (QList<qint64>{model.recordId(0), model.recordId(1)}));
    // The totals do not wait either.
    QVERIFY(!computeSelectionTotalsUnlessLocked(f.table, {model.recordId(0)}, RegionalSettings::turkish(),
                                                InvoiceListModel::LockWaitMs)
                 .has_value());
    // A refresh (this program's own change, or the poll) keeps what is shown.
    model.reload();
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(selectedRows(grid), (QList<int>{0, 1}));
    QCOMPARE(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);

    // The lock ends: the rows left empty are drawn again, with the change.
    QVERIFY(lock.release());
    QTRY_VERIFY_WITH_TIMEOUT(!model.waitsForLock() && model.index(2500, 0).data().isValid(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), 5, 10000);
    QCOMPARE(model.index(2500, 0).data().toString(), QStringLiteral("Firma 02500"));
    QCOMPARE(model.index(2500, 0).data(InvoiceListModel::VornIdRole).toInt(), 5);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(selectedRows(grid), (QList<int>{0, 1}));
    QVERIFY(model.readRecordIds({1, 2500}).has_value());
    const std::optional<SelectionTotalsTexts> totals = computeSelectionTotalsUnlessLocked(
        f.table, *model.readRecordIds({0, 1}), RegionalSettings::turkish(), InvoiceListModel::LockWaitMs);
    QVERIFY(totals.has_value());
    QCOMPARE(totals->invoices, QStringLiteral("Toplam Fatura : 2"));
}

void TestInvoiceList::lockedTableWhileSwitchingWholesaler()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("locked|busy"), QRegularExpression::CaseInsensitiveOption));
    ListFixture f;
    f.addNumbered(6, 500);
    f.add(7, "Emek", "01/01/2008", "1");
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    QItemSelectionModel grid(&model);
    model.setSelectionModel(&grid);
    model.setWholesalerCode(7);
    QCOMPARE(model.rowCount(), 1);

    TableLock lock(f.file(), QStringLiteral("UPDATE Fatura SET VornID = 9 WHERE Company = 'Firma 00000'"));
    QVERIFY(lock.isHeld());
    // The switch cannot read the new list yet: it is empty meanwhile.
    model.setWholesalerCode(6);
    QCOMPARE(model.wholesalerCode(), 6);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.waitsForLock());
    QCOMPARE(model.recordId(0), 0);
    QCOMPARE(model.rowOfRecord(1), -1);
    model.reload();
    QCOMPARE(model.rowCount(), 0);

    QVERIFY(lock.release());
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 500, 10000);
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Firma 00000"));
    QCOMPARE(model.index(0, 0).data(InvoiceListModel::VornIdRole).toInt(), 9);
    QCOMPARE(model.index(499, 0).data().toString(), QStringLiteral("Firma 00499"));
}

QTEST_MAIN(TestInvoiceList)
#include "tst_invoicelist.moc"
