// The invoice grid as the main window sets it up: how the delegate draws the
// list's rows (colour and weight from the transfer state), the grid's
// keyboard rule, and a grid over a table that another process holds locked.
#include "ListTestSupport.h"

#include "app/InvoiceGridDelegate.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceListModel.h"
#include "store/SelectionTotals.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace medrova::platform;
using namespace medrova::store;
using namespace medrova::app;

namespace {

// Re-exports the protected initStyleOption so the test can read the font and palette the delegate
// picks for a cell without painting it. The inherited constructors let it be parented to the view
// like the real delegate.
class ExposedDelegate : public InvoiceGridDelegate
{
public:
    using InvoiceGridDelegate::InvoiceGridDelegate;
    using InvoiceGridDelegate::initStyleOption;
};

// The grid as the main window sets it up.
std::unique_ptr<QTableView> makeGrid(InvoiceListModel &model)
{
    // setModel has to come first: the view creates its selection model there, and that object is
    // the one handed to the list model next.
    auto view = std::make_unique<QTableView>();
    view->setModel(&model);
    model.setSelectionModel(view->selectionModel());
    // The delegate is parented to the view, so it is deleted with the view, which the returned
    // unique_ptr owns.
    view->setItemDelegate(new InvoiceGridDelegate(view.get()));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The same 652 by 307 size that layoutFollowsTheDesign expects for the grid in the real
    // window.
    view->resize(652, 307);
    return view;
}

// selectedRows() lists the rows in the order they were selected, which need not be ascending. With
// SelectRows behaviour every selected row is fully selected and so appears here.
QList<int> selectedRows(const QTableView &view)
{
    QList<int> rows;
    for (const QModelIndex &index : view.selectionModel()->selectedRows())
        rows << index.row();
    // Sorting lets callers compare against fixed lists such as {0, 1, 2} whatever the selection
    // order was.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What the main window does on a click or key release.
SelectionTotalsTexts totalsOf(const QTableView &view, const InvoiceListModel &model, const InvoiceTable &table,
                              const RegionalSettings &regional)
{
    // Each selected row is turned into its record id through the model, so the totals are read
    // from the table by id rather than from the grid's texts.
    QList<qint64> ids;
    for (const int row : selectedRows(view))
        ids << model.recordId(row);
    // value() reads the result directly; this helper is only called in keyboardSelection, where no
    // TableLock is held.
    return computeSelectionTotalsUnlessLocked(table, ids, regional, InvoiceListModel::LockWaitMs).value();
}

// The texts of the rows the grid shows, top to bottom.
QStringList shownCompanies(QTableView &view)
{
    // Probes one point per default row height, 5 pixels in, which falls in column 0. For example,
    // with a 30-pixel section size and a 280-pixel viewport, y runs 2, 32, … 272 and probes ten
    // rows. Points below the last row give invalid indices and are skipped, so an empty result
    // means no row is drawn there.
    QStringList texts;
    for (int y = 2; y < view.viewport()->height(); y += view.verticalHeader()->defaultSectionSize()) {
        const QModelIndex index = view.indexAt(QPoint(5, y));
        if (index.isValid())
            texts << index.data().toString();
    }
    return texts;
}

} // namespace

class TestInvoiceGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellDrawing_data();
    void cellDrawing();
    void keyboardSelection();
    void lockedTableWhileScrolling();
};

// VornID -1 is the not-taken-over state: bold text in (0, 0, 128). Both 0 and a positive id such
// as 25 draw in normal weight and (0, 0, 255).
void TestInvoiceGrid::cellDrawing_data()
{
    QTest::addColumn<int>("vornId");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("not taken over") << -1 << true << QColor(0, 0, 128);
    QTest::newRow("zero") << 0 << false << QColor(0, 0, 255);
    QTest::newRow("taken over") << 25 << false << QColor(0, 0, 255);
}

void TestInvoiceGrid::cellDrawing()
{
    QFETCH(int, vornId);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    ListFixture f;
    // The long run of capital H gives the painted text many fully covered pixels. The
    // darkest-pixel search below relies on those pixels to reach the pure ink colour.
    f.add(4, "HHHHHHHHHHHH", "01/01/2008", "1", 10, vornId);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    // The fixture row is added under code 4. With the list set to that code, the row is row 0,
    // which the cell index below assumes.
    model.setWholesalerCode(4);
    auto view = makeGrid(model);
    // A second delegate, used only to call initStyleOption. The painting below goes through the
    // view's own delegate.
    ExposedDelegate delegate(view.get());
    const QModelIndex cell = model.index(0, 0);
    QCOMPARE(cell.data(InvoiceListModel::VornIdRole).toInt(), vornId);
    // The static weight rule, fed with the model's taken-over flag, must agree with the data table
    // before the style option itself is checked.
    QCOMPARE(InvoiceGridDelegate::boldText(cell.data(InvoiceListModel::TakenOverRole).toBool()), bold);

    // Built the way a view prepares an unselected cell: enabled and active, with the view's font
    // and palette.
    QStyleOptionViewItem option;
    option.initFrom(view.get());
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    delegate.initStyleOption(&option, cell);
    QCOMPARE(option.font.bold(), bold);
    QCOMPARE(option.palette.color(QPalette::Text), colour);

    // On a selected cell both Text and HighlightedText become white, while the bold or normal
    // weight is kept.
    QStyleOptionViewItem selected;
    selected.initFrom(view.get());
    selected.state = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected;
    delegate.initStyleOption(&selected, cell);
    QCOMPARE(selected.font.bold(), bold); // the weight stays
    QCOMPARE(selected.palette.color(QPalette::Text), QColor(Qt::white));
    QCOMPARE(selected.palette.color(QPalette::HighlightedText), QColor(Qt::white));

    // Drawn: the fullest pixel of the text has the colour (edges are blended
    // with the background); white on the selection.
    auto paintCell = [&](QStyle::State state) {
        // A white RGB32 image the size of the cell rectangle. The selection is painted on black,
        // so the white selected text can be told apart from it.
        QImage image(200, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem paintOption;
        paintOption.initFrom(view.get());
        paintOption.rect = image.rect();
        paintOption.state = QStyle::State_Enabled | QStyle::State_Active | state;
        paintOption.palette.setColor(QPalette::Highlight, Qt::black);
        view->itemDelegate()->paint(&painter, paintOption, cell);
        return image;
    };
    // Only the red channel is compared. Every expected ink colour has red 0, so the pixel with the
    // lowest red is the fullest text pixel. A blended edge halfway to white, about (128, 128,
    // 192), has red 128 and loses. The brightest search starts from black and keeps the highest
    // red.
    auto extreme = [](const QImage &image, bool darkest) {
        QColor best = darkest ? QColor(Qt::white) : QColor(Qt::black);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (darkest ? c.red() < best.red() : c.red() > best.red())
                    best = c;
            }
        return best;
    };
    const QColor ink = extreme(paintCell({}), true);
    // Allows 16 per channel for the renderer's shading. On failure the colour actually found is
    // printed.
    QVERIFY2(qAbs(ink.red() - colour.red()) <= 16 && qAbs(ink.green() - colour.green()) <= 16
                 && qAbs(ink.blue() - colour.blue()) <= 16,
             qPrintable(ink.name()));
    // On the selection the brightest pixel must be exactly white.
    QCOMPARE(extreme(paintCell(QStyle::State_Selected), false), QColor(Qt::white));
}

// Five rows of total 10 each under code 4, so any three selected rows add up to 30.
void TestInvoiceGrid::keyboardSelection()
{
    ListFixture f;
    for (int i = 0; i < 5; ++i)
        f.add(4, QStringLiteral("Firma %1").arg(i), "01/01/2008", "1", 10);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    auto view = makeGrid(model);
    // Shown and exposed so that the key and mouse events reach a visible widget with focus.
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setFocus();
    // Making row 0 current also selects it, as the next check requires.
    view->setCurrentIndex(model.index(0, 0));
    QCOMPARE(selectedRows(*view), QList<int>{0});

    // Two Shift+Down presses extend the selection from row 0 to row 2.
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(selectedRows(*view), (QList<int>{0, 1, 2}));
    // 3 × 10 = 30, written with the comma decimal of the Turkish regional settings.
    QCOMPARE(totalsOf(*view, model, f.table, RegionalSettings::turkish()).amount,
             QStringLiteral("Toplam Tutar : 30,00"));

    // A plain arrow moves the cursor and clears the selection.
    QTest::keyClick(view.get(), Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 3);
    QVERIFY(selectedRows(*view).isEmpty());
    // With nothing selected, each of the three texts ends in the " . . ." placeholder instead of a
    // number.
    const SelectionTotalsTexts texts = totalsOf(*view, model, f.table, RegionalSettings::turkish());
    QCOMPARE(texts.invoices, QStringLiteral("Toplam Fatura : . . ."));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : . . ."));
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : . . ."));

    // A click selects the clicked row only.
    const QRect rect = view->visualRect(model.index(1, 0));
    // The click lands on the centre of row 1's first cell and replaces whatever was current
    // before.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(selectedRows(*view), QList<int>{1});
}

void TestInvoiceGrid::lockedTableWhileScrolling()
{
    // Any warning mentioning "locked" or "busy", in any case, fails the test, so the model must
    // not log the lock.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("locked|busy"), QRegularExpression::CaseInsensitiveOption));
    ListFixture f;
    // 2000 numbered rows; row n shows "Firma" with n padded to five digits.
    f.addNumbered(4, 2000);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    auto view = makeGrid(model);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Polls until the model knows its exact row count, so the count is settled before the lock is
    // taken.
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(view->currentIndex().row(), 0);
    QCOMPARE(shownCompanies(*view).value(0), QStringLiteral("Firma 00000"));

    TableLock lock(f.file());
    QVERIFY(lock.isHeld());
    // Down to rows the list has not read: drawn empty for now, not waited for.
    QScrollBar *bar = view->verticalScrollBar();
    // Half the scroll range lands around row 1000 of 2000, beyond what the list has read.
    bar->setValue(bar->maximum() / 2);
    // repaint() paints at once, so the view asks the model for these rows while the lock is held.
    view->viewport()->repaint();
    QVERIFY(model.waitsForLock());
    // Either no row is drawn at the top or its text is empty; both count as drawn empty.
    QVERIFY(shownCompanies(*view).isEmpty() || shownCompanies(*view).value(0).isEmpty());
    // Scrolling leaves the current row at 0.
    QCOMPARE(view->currentIndex().row(), 0);

    // Once the lock is gone the rows appear without anyone asking.
    QVERIFY(lock.release());
    // The row at the top of the viewport after scrolling. The expected text pads it to five
    // digits: top row 983 gives "Firma 00983".
    const int top = view->indexAt(QPoint(5, 2)).row();
    // Polled for up to 10 seconds with no scrolling or repaint by the test, so the view has to
    // refresh by itself.
    QTRY_COMPARE_WITH_TIMEOUT(shownCompanies(*view).value(0), QStringLiteral("Firma %1").arg(top, 5, 10, QLatin1Char('0')),
                              10000);
}

// Uses the standard test main with a plain application object, unlike the window tests, which
// construct MedrovaApplication themselves.
QTEST_MAIN(TestInvoiceGrid)
#include "tst_invoicegrid.moc"
