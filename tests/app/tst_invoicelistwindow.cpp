// The invoice list in the main window: after an import into an empty list
// the first invoice is current and the list commands act on it; and while
// another process holds the table locked the window neither waits nor
// reports the lock, and shows the rows and totals once it is gone.
#include "AppTestSupport.h"
#include "TableWriter.h"
#include "TestPrefix.h"
#include "app/InvoiceDetailWindow.h"
#include "documents/TextHelpers.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QtTest>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

QAction *popupItem(TfrmInvoice &w)
{
    return w.findChild<QMenu *>("PopupMenu")->actions().first();
}

// `rows` invoices of code 4 ("Firma 00000", ... in list order) in DataFolder,
// made before the program starts.
void seedNumberedTable(int rows)
{
    ensureFolder(dataFolder);
    CreateInvoiceTable(dataFolder);
    InvoiceTable table;
    table.setFolder(dataFolder);
    table.open();
    InvoiceTable::WriteTransaction transaction(table);
    for (int i = 0; i < rows; ++i) {
        InvoiceRecord r;
        r.vornType = 4;
        r.vornId = -1;
        r.company = QString("Firma %1").arg(i, 5, 10, QChar('0'));
        r.invoiceNo = QString("%1").arg(i, 4, 10, QChar('0'));
        r.invoiceDate = "01.02.2024";
        r.invoiceTotal = 1;
        table.store(r);
    }
    transaction.commit();
    table.close();
}

} // namespace

class TestInvoiceListWindow : public QObject
{
    Q_OBJECT

private slots:
    void importIntoAnEmptyListMakesTheFirstInvoiceCurrent();
    void lockedTableNeverHoldsOrTroublesTheUser();
};

void TestInvoiceListWindow::importIntoAnEmptyListMakesTheFirstInvoiceCurrent()
{
    TestPrefix prefix;
    prefix.writeFile("system.reg",
                     "WINE REGISTRY Version 2\n\n[Software\\\\Boyut\\\\e-selcuk\\\\Settings] 1710000000\n"
                     "\"XMLPath\"=\"c:\\\\Boyut\\\\e-selcuk\\\\out\"\n");
    prefix.writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml",
                     readFixture(MEDROVA_TEST_SOURCE_DIR, "selcuk-efatura.xml"));
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    InvoiceListModel &model = w.listModel();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!grid->currentIndex().isValid());

    trigger(w, "miImportInvoices");
    QTRY_COMPARE(model.rowCount(), 2);
    QCOMPARE(grid->currentIndex().row(), 0);

    // "Fatura Detay" shows that invoice, not an empty one.
    QStringList shown;
    s.seam.addNextWindow([&](QDialog &modal) {
        auto *detail = qobject_cast<TfrmInvoiceDetail *>(&modal);
        QVERIFY(detail);
        shown << detail->Edit3->text() << detail->Edit2->text() << detail->Edit7->text() << detail->Edit4->text();
        detail->close();
    });
    trigger(w, "miInvoiceDetail");
    QTRY_COMPARE(shown.size(), 4);
    QCOMPARE(shown[0], QString("SE2024000101"));
    QCOMPARE(shown[1], QString("05.03.2024"));
    QCOMPARE(shown[2], formatAmountGrouped(2000, w.regional()));
    QVERIFY2(!shown[3].contains("1899"), qPrintable(shown[3]));

    // The host takes it over; "Tekrar Aktarılabilir Hale Getir" gives it back.
    const qint64 first = model.recordId(0);
    QVERIFY(writeFromOtherProcess(tableFile(),
                                  QString("UPDATE Fatura SET VornID = 42 WHERE ID = %1").arg(first)));
    QTRY_COMPARE_WITH_TIMEOUT(model.index(0, 0).data(InvoiceListModel::VornIdRole).toInt(), 42, 10000);
    popupItem(w)->trigger();
    QCOMPARE(w.invoiceTable().record(first)->vornId, -1);
    QCOMPARE(model.index(0, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);
    QCOMPARE(grid->currentIndex().row(), 0);

    // "Fatura Sil" deletes it; the other invoice becomes current.
    s.seam.setNextAnswers({DialogAnswer::Yes});
    trigger(w, "miDeleteInvoice");
    QCOMPARE(s.seam.shownTexts(), QStringList{"Faturayı Listeden Çıkartmak İstiyormusunuz?"});
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!w.invoiceTable().record(first));
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(model.index(0, InvoiceListModel::ColInvoiceNo).data().toString(), QString("SE2024000102"));
    QVERIFY(s.seam.unexpected().isEmpty());
}

void TestInvoiceListWindow::lockedTableNeverHoldsOrTroublesTheUser()
{
    TestPrefix prefix;
    const int rows = 300;
    seedNumberedTable(rows);
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    InvoiceListModel &model = w.listModel();
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowCount(), rows);
    grid->setFocus();
    QCOMPARE(grid->currentIndex().row(), 0);

    // The host's tool takes an invoice over, holding the table locked.
    TableLock lock(tableFile(), "UPDATE Fatura SET VornID = 7 WHERE InvoiceNo = '0250'");
    QVERIFY(lock.isHeld());
    // Paging down to rows the list has not read, selecting everything for
    // the totals, a refresh: nothing waits for the lock, nothing reports it.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_PageUp);
    QTest::keyClick(grid, Qt::Key_PageUp);
    QVERIFY2(grid->currentIndex().row() > 200, qPrintable(QString::number(grid->currentIndex().row())));
    const QStringList cleared = totalsTexts(w); // a plain move leaves nothing selected
    QCOMPARE(cleared.at(0), QString("Toplam Fatura : . . ."));
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    model.reload();
    QTRY_VERIFY(model.waitsForLock());
    QCOMPARE(totalsTexts(w), cleared);
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));

    // The lock ends: rows, the taken-over mark and the totals arrive.
    QVERIFY(lock.release());
    QTRY_COMPARE_WITH_TIMEOUT(totalsTexts(w).at(0), QString("Toplam Fatura : %1").arg(rows), 10000);
    QCOMPARE(totalsTexts(w).at(1), "Toplam Tutar : " + formatAmountGrouped(rows, w.regional()));
    QTRY_COMPARE_WITH_TIMEOUT(model.index(250, 0).data(InvoiceListModel::VornIdRole).toInt(), 7, 10000);
    QCOMPARE(model.index(grid->currentIndex().row(), InvoiceListModel::ColInvoiceNo).data().toString(),
             QString("%1").arg(grid->currentIndex().row(), 4, 10, QChar('0')));
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
}

QTEST_MAIN(TestInvoiceListWindow)
#include "tst_invoicelistwindow.moc"
