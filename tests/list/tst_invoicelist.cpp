// The invoice list over a real table: filter and order, line counts, cell
// drawing, selection totals, the three commands, lazy reading of a large
// list, and changes made by another process.
#include "ListTestSupport.h"

#include "app/InvoiceGridDelegate.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceListActions.h"
#include "store/InvoiceListModel.h"
#include "store/SelectionTotals.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

// Re-exports the protected initStyleOption so cellDrawing can read the font and palette the
// delegate picks for a cell without painting it. The delegate's constructors are inherited
// unchanged.
class ExposedDelegate : public InvoiceGridDelegate
{
public:
    using InvoiceGridDelegate::InvoiceGridDelegate;
    using InvoiceGridDelegate::initStyleOption;
};

// The grid as the main window sets it up (the delegate ties the model to the
// grid's selection model).
std::unique_ptr<QTableView> makeGrid(InvoiceListModel &model)
{
    // The view becomes the delegate's parent and so owns it, and the unique_ptr owns the view. The
    // model is only referenced, so it must outlive the returned grid. The fixed size gives
    // visualRect and mouse clicks a stable viewport.
    auto view = std::make_unique<QTableView>();
    view->setModel(&model);
    view->setItemDelegate(new InvoiceGridDelegate(view.get()));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->resize(652, 307);
    return view;
}

// QItemSelectionModel::selectedRows reports only rows whose every column is selected, in no set
// order. Sorting lets tests compare the result with literal lists such as {0, 1, 2}.
QList<int> selectedRows(const QTableView &view)
{
    QList<int> rows;
    for (const QModelIndex &index : view.selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What the main window does on a click or key release.
SelectionTotalsTexts totalsOf(const QTableView &view, const InvoiceListModel &model, const InvoiceTable &table,
                              const RegionalSettings &regional, const TodayFunction &today = systemToday)
{
    // Maps each selected row to its record ID through the model. An empty selection gives the
    // cleared placeholder texts. Otherwise the totals are computed for those IDs, with today as
    // the date source; tests with due dates pass fixedToday so the average does not depend on the
    // clock.
    QList<qint64> ids;
    for (const int row : selectedRows(view))
        ids << model.recordId(row);
    return ids.isEmpty() ? clearedSelectionTotals() : computeSelectionTotals(table, ids, regional, today);
}

// Collects the display text of one column for every row, top to bottom, so list order and
// formatting can be compared with a literal list.
QStringList column(const InvoiceListModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// IDs of one wholesaler in list order, straight from the table.
QList<qint64> idsInListOrder(const QSqlDatabase &db, int code)
{
    // Builds the expected list order independently of the model, with the final ID as the
    // tie-breaker. SQLite sorts text binary and puts NULL first here. A failed query yields an
    // empty list, which the size check in largeListReadsLazily catches.
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT ID FROM Fatura WHERE VornType = %1 "
                              "ORDER BY Company, InvoiceDate, InvoiceNo, ID").arg(code));
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    return ids;
}

void selectRows(QTableView &view, const QList<int> &rows)
{
    // Each row is selected from column 0 to the last column so that selectedRows() reports it.
    // ClearAndSelect replaces the previous selection, so a second call switches to the new rows
    // instead of adding to them.
    QItemSelection selection;
    for (const int row : rows)
        selection.select(view.model()->index(row, 0), view.model()->index(row, InvoiceListModel::ColumnCount - 1));
    view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The fixed date of 1 March 2008 that totalsOfDueDates passes as today; unreadable short due dates
// are read as this day.
const QDate Today(2008, 3, 1);
QDate fixedToday()
{
    return Today;
}

} // namespace

// QtTest runs the private slots in the order they are declared. Each _data slot supplies the rows
// for the slot of the same name without the suffix.
class TestInvoiceList : public QObject
{
    Q_OBJECT

private slots:
    void filterAndOrder();
    void lineCounts_data();
    void lineCounts();
    void totalColumnFormat();
    void cellDrawing_data();
    void cellDrawing();

    void totals();
    void totalsOfDueDates();
    void totalsOfManyRows();
    void keyboardSelection();

    void deleteInvoice();
    void deleteTransferredInvoices();
    void makeTransferableAgain();
    void importShowsAtOnce();
    void closedTable();

    void largeListReadsLazily();
    void queriesUseTheIndex();
    void otherProcessMarksInvoices();
    void otherProcessAddsAndRemovesRows();
    void otherProcessWritesBeforeTheListNotices_data();
    void otherProcessWritesBeforeTheListNotices();
};

// Only rows with the chosen wholesaler code appear. Order is plain text comparison: "Alliance" <
// "Selçuk" < "alliance" because upper case sorts first. "02/02/2008" comes before "15/01/2008"
// because dates are compared as text. InvoiceNo "10" comes before "9" for the same reason.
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

    // Before any code is set the list is empty, but the headers and the fixed character widths are
    // already available.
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
    // rowOfRecord must be the exact inverse of recordId for every row.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.rowOfRecord(model.recordId(row)), row);
    // Rows outside 0..rowCount-1 give record ID 0 instead of failing.
    QCOMPARE(model.recordId(-1), 0);
    QCOMPARE(model.recordId(5), 0);

    model.setWholesalerCode(7);
    QCOMPARE(column(model, 0), QStringList{"Emek"});
    model.setWholesalerCode(15);
    QCOMPARE(column(model, 0), QStringList{"Lokman"});
    // A code with no rows gives an empty list, and rowOfRecord then returns -1 for any ID.
    model.setWholesalerCode(9);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.rowOfRecord(1), -1);
}

// Lines are counted for CRLF, lone CR and lone LF breaks alike. A final line without a break still
// counts, an empty line between two others counts too, and an empty text counts 0.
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
    // Arguments after the invoice number are: total 0, VornID -1 (not taken over), and the drug
    // text under test.
    f.add(5, "Galenos", "01/01/2008", "1", 0, -1, drugs);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(5);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, InvoiceListModel::ColDrugCount).data().toInt(), count);
}

// The list column has two decimals, a comma, no thousands grouping and no leading zero: 0.5 gives
// ",50", 1234.5 gives "1234,50" and 0 gives ",00". The selection totals below do use grouping.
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

// A VornID of -1 draws bold navy (0, 0, 128). Both 0 and a positive ID draw plain blue (0, 0,
// 255), so only -1 counts as not taken over.
void TestInvoiceList::cellDrawing_data()
{
    QTest::addColumn<int>("vornId");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("not taken over") << -1 << true << QColor(0, 0, 128);
    QTest::newRow("zero") << 0 << false << QColor(0, 0, 255);
    QTest::newRow("taken over") << 25 << false << QColor(0, 0, 255);
}

void TestInvoiceList::cellDrawing()
{
    QFETCH(int, vornId);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    ListFixture f;
    // The long run of wide capitals leaves enough fully inked pixels for the colour check below.
    f.add(4, "HHHHHHHHHHHH", "01/01/2008", "1", 10, vornId);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    auto view = makeGrid(model);
    // A separate delegate is attached to the same view only to call initStyleOption. The painting
    // below goes through the grid's own delegate.
    ExposedDelegate delegate(view.get());
    const QModelIndex cell = model.index(0, 0);
    QCOMPARE(cell.data(InvoiceListModel::VornIdRole).toInt(), vornId);

    // Unselected: the weight and the Text colour depend on the VornID case.
    QStyleOptionViewItem option;
    option.initFrom(view.get());
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    delegate.initStyleOption(&option, cell);
    QCOMPARE(option.font.bold(), bold);
    QCOMPARE(option.palette.color(QPalette::Text), colour);

    // Selected: the weight from the unselected case is kept, while both Text and HighlightedText
    // become white.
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
        // The image starts white, and the highlight is set to black. This lets white text on a
        // selected row be told apart from the highlight behind it.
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
    // Compares only the red channel. For the darkest pixel it starts from white and keeps any
    // pixel with less red. The blue inks have red 0 or near it, so the first fully inked pixel
    // wins over the white background.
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
    // Anti-aliased edges blend with the background, so each channel may differ by up to 16. For
    // example, (0, 0, 140) passes for navy (0, 0, 128). On failure the found colour's name is
    // printed.
    const QColor ink = extreme(paintCell({}), true);
    QVERIFY2(qAbs(ink.red() - colour.red()) <= 16 && qAbs(ink.green() - colour.green()) <= 16
                 && qAbs(ink.blue() - colour.blue()) <= 16,
             qPrintable(ink.name()));
    QCOMPARE(extreme(paintCell(QStyle::State_Selected), false), QColor(Qt::white));
}

// Rows 0 to 2 give 10.25 + 20 + 1234.5 = 1264.75, shown as "1.264,75" in Turkish and "1,264.75"
// with a decimal point. Row 3, with 99999, is not selected.
void TestInvoiceList::totals()
{
    ListFixture f;
    f.add(4, "A", "1", "1", 10.25);
    f.add(4, "B", "1", "1", 20);
    f.add(4, "C", "1", "1", 1234.5);
    f.add(4, "D", "1", "1", 99999);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    auto view = makeGrid(model);
    selectRows(*view, {0, 1, 2});
    const SelectionTotalsTexts texts = totalsOf(*view, model, f.table, RegionalSettings::turkish());
    QCOMPARE(texts.invoices, QStringLiteral("Toplam Fatura : 3"));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : 1.264,75"));
    // No due entries at all: the zero date.
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : 30.12.1899"));

    // The same selection with point-decimal settings changes the grouping, the decimal mark and
    // the date separator.
    const SelectionTotalsTexts point = totalsOf(*view, model, f.table, RegionalSettings::pointDecimal());
    QCOMPARE(point.amount, QStringLiteral("Toplam Tutar : 1,264.75"));
    QCOMPARE(point.averageDue, QStringLiteral("Ort. Vade : 30/12/1899"));

    // The cleared texts show " . . ." in place of each value, and are used whenever nothing is
    // selected.
    const SelectionTotalsTexts cleared = clearedSelectionTotals();
    QCOMPARE(cleared.invoices, QStringLiteral("Toplam Fatura : . . ."));
    QCOMPARE(cleared.amount, QStringLiteral("Toplam Tutar : . . ."));
    QCOMPARE(cleared.averageDue, QStringLiteral("Ort. Vade : . . ."));

    // Four decimals, added exactly: no drift over many additions.
    AmountSum sum;
    // 0.1 added 1000 times in plain doubles does not give exactly 100.0, but AmountSum must. The
    // second sum of 1.00004 and 1.00006 must come out at four decimals as 2.0001.
    for (int i = 0; i < 1000; ++i)
        sum.add(0.1);
    QCOMPARE(sum.value(), 100.0);
    AmountSum rounded;
    rounded.add(1.00004);
    rounded.add(1.00006);
    QCOMPARE(rounded.value(), 2.0001);

    // A record gone meanwhile still counts as a selected row, adds nothing.
    const QList<qint64> ids{model.recordId(0), 987654};
    // 987654 is an ID not in the table. It still counts as a selected invoice (2 in all) but adds
    // nothing, so the amount stays 10,25.
    QCOMPARE(computeSelectionTotals(f.table, ids, RegionalSettings::turkish()).amount,
             QStringLiteral("Toplam Tutar : 10,25"));
    QCOMPARE(computeSelectionTotals(f.table, ids, RegionalSettings::turkish()).invoices,
             QStringLiteral("Toplam Fatura : 2"));
}

// Each row's due text holds "date|amount|" lines. The average date is weighted by the due amounts,
// and the amount total uses the invoice totals.
void TestInvoiceList::totalsOfDueDates()
{
    ListFixture f;
    // Due dates with any separator; amounts in the locale's notation.
    f.add(4, "A", "1", "1", 100, -1, {}, QStringLiteral("01/03/2008|100|\r\n"));
    // The 31-03-2008 line has a dash separator and must be read like the slash date.
    f.add(4, "B", "1", "1", 300, -1, {}, QStringLiteral("31-03-2008|300|\r\n"));
    // An empty due date does not count; a short unreadable one counts as today.
    f.add(4, "C", "1", "1", 50, -1, {}, QStringLiteral("|50|\r\n"));
    // D's due amount (100) differs from its invoice total (50). The weighting in the second check
    // uses the due amount.
    f.add(4, "D", "1", "1", 50, -1, {}, QStringLiteral("1/3|100|\r\n"));
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    auto view = makeGrid(model);

    selectRows(*view, {0, 1, 2});
    const SelectionTotalsTexts texts = totalsOf(*view, model, f.table, RegionalSettings::turkish(), fixedToday);
    // C's empty date carries no weight, so (100*1 + 300*31) / 400 = 23.5 days into March, shown as
    // 23 March. The amount is 100 + 300 + 50 = 450 from the invoice totals.
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : 23.03.2008"));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : 450,00"));

    // 100 on 1 March (the short date, read as today) and 100 + 300 as above:
    // (100*1 + 100*1 + 300*31) / 500 = 19 -> 19 March.
    selectRows(*view, {0, 1, 3});
    // Per the comment above: the short date "1/3" counts as today, 1 March.
    QCOMPARE(totalsOf(*view, model, f.table, RegionalSettings::turkish(), fixedToday).averageDue,
             QStringLiteral("Ort. Vade : 19.03.2008"));
}

// The 1200 inserts share one write transaction. The zero-padded names ("Firma 0007") make text
// order match the insert order.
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
    // The count may settle after the first answer, so the test waits until it is exact before
    // comparing 1200.
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowCount(), 1200);
    // recordIds takes an inclusive range, so 0..1199 gives all 1200 IDs, and all of them must be
    // distinct.
    const QList<qint64> ids = model.recordIds(0, 1199);
    QCOMPARE(ids.size(), 1200);
    QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 1200);
    const SelectionTotalsTexts texts = computeSelectionTotals(f.table, ids, RegionalSettings::turkish());
    QCOMPARE(texts.invoices, QStringLiteral("Toplam Fatura : 1200"));
    // 1200 × 1.25 = 1500. Every due line is 15 March, so the weighted average is that day.
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : 1.500,00"));
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : 15.03.2008"));
}

void TestInvoiceList::keyboardSelection()
{
    ListFixture f;
    for (int i = 0; i < 5; ++i)
        f.add(4, QStringLiteral("Firma %1").arg(i), "01/01/2008", "1", 10);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(4);
    auto view = makeGrid(model);
    // The grid must be shown and exposed for key and mouse events to reach it.
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setFocus();
    view->setCurrentIndex(model.index(0, 0));
    QCOMPARE(selectedRows(*view), QList<int>{0});

    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    // Two Shift+Down presses extend the selection from row 0 to row 2: three rows of 10 each give
    // 30,00.
    QCOMPARE(selectedRows(*view), (QList<int>{0, 1, 2}));
    QCOMPARE(totalsOf(*view, model, f.table, RegionalSettings::turkish()).amount,
             QStringLiteral("Toplam Tutar : 30,00"));

    // A plain arrow moves the cursor and clears the selection.
    QTest::keyClick(view.get(), Qt::Key_Down);
    // A plain Down moves the current row to 3 and leaves nothing selected, so the totals go back
    // to placeholders.
    QCOMPARE(view->currentIndex().row(), 3);
    QVERIFY(selectedRows(*view).isEmpty());
    const SelectionTotalsTexts texts = totalsOf(*view, model, f.table, RegionalSettings::turkish());
    QCOMPARE(texts.invoices, QStringLiteral("Toplam Fatura : . . ."));
    QCOMPARE(texts.amount, QStringLiteral("Toplam Tutar : . . ."));
    QCOMPARE(texts.averageDue, QStringLiteral("Ort. Vade : . . ."));

    // A click selects the clicked row only.
    const QRect rect = view->visualRect(model.index(1, 0));
    // visualRect gives row 1's cell in viewport coordinates. Clicking its centre replaces the
    // selection with row 1 alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(selectedRows(*view), QList<int>{1});
}

void TestInvoiceList::deleteInvoice()
{
    ListFixture f;
    AnsweringMessageSink messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);

    // Empty list: no question, nothing happens.
    model.setWholesalerCode(4);
    // Row 0 of an empty list is out of range, so no confirmation is asked.
    actions.deleteInvoice(0);
    QVERIFY(messages.confirmations.isEmpty());

    for (int i = 0; i < 4; ++i)
        f.add(4, QStringLiteral("Firma %1").arg(i), "01/01/2008", "1");
    f.add(5, "Başka", "01/01/2008", "1");
    // reload reads the new rows at once instead of waiting for the list to notice them.
    model.reload();
    QCOMPARE(model.rowCount(), 4);
    // A row outside the list: no question either.
    actions.deleteInvoice(-1);
    // With four rows, both -1 and 4 are outside the list and return before any question.
    actions.deleteInvoice(4);
    QVERIFY(messages.confirmations.isEmpty());
    auto view = makeGrid(model);
    selectRows(*view, {1, 2});
    // NoUpdate moves the current index to row 1 without changing the selected rows 1 and 2.
    view->selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);

    messages.answer = false;
    actions.deleteInvoice(1);
    QCOMPARE(messages.confirmations, QStringList{"Faturayı Listeden Çıkartmak İstiyormusunuz?"});
    QCOMPARE(model.rowCount(), 4);

    // Only the current record goes, even with several selected; the list
    // shows it at once and the record after it becomes current.
    messages.answer = true;
    // The refusal above left four rows. After yes, "Firma 1" is removed and "Firma 2" moves up
    // into row 1, which stays current and selected. The table then holds 3 + 1 rows: the other
    // code's row stays.
    actions.deleteInvoice(1);
    QCOMPARE(messages.confirmations.size(), 2);
    QCOMPARE(column(model, 0), (QStringList{"Firma 0", "Firma 2", "Firma 3"}));
    QCOMPARE(view->currentIndex().row(), 1);
    QCOMPARE(model.index(view->currentIndex().row(), 0).data().toString(), QStringLiteral("Firma 2"));
    QCOMPARE(selectedRows(*view), QList<int>{1}); // "Firma 2" stays selected
    // The database must stay open after a deletion.
    QCOMPARE(f.table.database().isOpen(), true);
    QSqlQuery count(f.table.database());
    count.exec(QStringLiteral("SELECT COUNT(*) FROM Fatura"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 4);
}

void TestInvoiceList::deleteTransferredInvoices()
{
    ListFixture f;
    AnsweringMessageSink messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);
    model.setWholesalerCode(6);
    // Without rows for code 6, no question is asked.
    actions.deleteTransferredInvoices();
    QVERIFY(messages.confirmations.isEmpty());

    f.add(6, "A", "1", "1", 0, -1);
    f.add(6, "B", "1", "1", 0, 0);
    f.add(6, "C", "1", "1", 0, 25);
    f.add(6, "D", "1", "1", 0, 30);
    f.add(7, "E", "1", "1", 0, 25); // another wholesaler's: untouched
    model.reload();
    QCOMPARE(model.rowCount(), 4);

    messages.answer = false;
    actions.deleteTransferredInvoices();
    // A refusal deletes nothing, but the question is recorded.
    QCOMPARE(messages.confirmations, QStringList{"Aktarılan Faturaları Listeden Çıkartmak İstiyormusunuz?"});
    QCOMPARE(model.rowCount(), 4);

    messages.answer = true;
    actions.deleteTransferredInvoices();
    // Only rows of the current code with a positive VornID go. Both -1 and 0 stay, and code 7's
    // row 25 is untouched.
    QCOMPARE(column(model, 0), (QStringList{"A", "B"}));
    model.setWholesalerCode(7);
    QCOMPARE(column(model, 0), QStringList{"E"});

    // Nothing taken over: the question, then nothing deleted.
    model.setWholesalerCode(6);
    // Even with no taken-over rows left, the question is still asked, which makes three, and
    // nothing changes.
    actions.deleteTransferredInvoices();
    QCOMPARE(messages.confirmations.size(), 3);
    QCOMPARE(column(model, 0), (QStringList{"A", "B"}));
}

void TestInvoiceList::makeTransferableAgain()
{
    ListFixture f;
    AnsweringMessageSink messages;
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    InvoiceListActions actions(f.table, model, messages);
    model.setWholesalerCode(4);
    // No confirmation is involved: on an empty list this call does nothing.
    actions.makeTransferableAgain(0); // empty list: nothing

    const qint64 a = f.add(4, "A", "1", "1", 0, 25);
    const qint64 b = f.add(4, "B", "1", "1", 0, 26);
    model.reload();
    // A row outside the list changes nothing.
    actions.makeTransferableAgain(-1);
    // Rows -1 and 2 are outside the two-row list, so both VornIDs stay unchanged.
    actions.makeTransferableAgain(2);
    QCOMPARE(f.table.record(a)->vornId, 25);
    QCOMPARE(f.table.record(b)->vornId, 26);
    auto view = makeGrid(model);
    selectRows(*view, {0, 1});
    view->selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
    // On the screen: read as a view does.
    QCOMPARE(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), 26);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Resets only row 1's VornID to -1, with no question asked. The model must emit dataChanged,
    // and the current row and the selection of both rows stay as they were.
    actions.makeTransferableAgain(1);
    QVERIFY(messages.confirmations.isEmpty());
    QCOMPARE(model.index(0, 0).data(InvoiceListModel::VornIdRole).toInt(), 25);
    QCOMPARE(model.index(1, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(view->currentIndex().row(), 1);
    QCOMPARE(selectedRows(*view), (QList<int>{0, 1}));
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
    // No reload is called; QTRY gives the event loop time to deliver the table's change to the
    // model.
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
    // reload on a closed table empties the list, and recordId then gives 0.
    model.reload();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.recordId(0), 0);
    f.table.open();
    // After reopening, setting the code reads the rows again.
    model.setWholesalerCode(4);
    QCOMPARE(model.rowCount(), 1);
    // Closed and opened behind the model's back: the poll notices.
    f.table.close();
    // Without reload, only the model's own polling can notice the closed table, so the test waits
    // up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 5000);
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
            // Every tenth i adds a code 9 row, so 500 other rows are interleaved with the 5000
            // rows of code 8. With 20 companies, 4 days and 3 numbers, only 240 keys exist, so
            // ties are common.
            if (i % 10 == 0)
                f.add(9, "Other", "01/01/2008", "1");
        }
        transaction.commit();
    }
    // A key with an empty (NULL) part cannot anchor a range: still in order.
    QSqlQuery(f.table.database()).exec(QStringLiteral("UPDATE Fatura SET Company = NULL WHERE ID IN (100, 2000)"));

    // The two NULL companies sort first in idsInListOrder, as SQLite puts NULL before text in
    // ascending order.
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    QSignalSpy settled(&model, &InvoiceListModel::rowCountSettled);
    model.setWholesalerCode(8);
    // A positive count is available at once. The exact count follows later and must equal 5000.
    QVERIFY(model.rowCount() > 0);
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowCount(), rows);

    const QList<qint64> expected = idsInListOrder(f.table.database(), 8);
    QCOMPARE(expected.size(), rows);
    // Jumps in every direction, then a walk to the end.
    for (const int row : {4999, 2500, 17, 3001, 2999, 31, 32, 4968, 1024, 1023, 0})
        QCOMPARE(model.index(row, 0).data(InvoiceListModel::RecordIdRole).toLongLong(), expected[row]);
    // Jumps to both ends and to neighbouring rows, then a full walk. At every step the row cache
    // must stay within MaxPages pages of PageSize rows.
    for (int row = 0; row < rows; ++row) {
        if (model.index(row, 0).data(InvoiceListModel::RecordIdRole).toLongLong() != expected[row])
            QFAIL(qPrintable(QStringLiteral("row %1").arg(row)));
        QVERIFY(model.cachedRows() <= InvoiceListModel::MaxPages * InvoiceListModel::PageSize);
    }
    QCOMPARE(model.index(rows - 1, InvoiceListModel::ColDrugCount).data().toInt(), 1);
    for (int row = rows - 1; row >= 0; row -= 7)
        QCOMPARE(model.recordId(row), expected[row]);
    // The ID cache is bounded by MaxChunks chunks of ChunkSize, with 64 IDs of slack.
    QVERIFY(model.cachedIds() <= InvoiceListModel::MaxChunks * InvoiceListModel::ChunkSize + 64);
    // recordIds(10, 20) is inclusive: 11 IDs, matching expected.mid(10, 11).
    QCOMPARE(model.recordIds(10, 20), expected.mid(10, 11));
    QCOMPARE(model.rowOfRecord(expected[3777]), 3777);
    // Switching codes drops the ID cache, so rowOfRecord afterwards must work from a rebuilt one.
    model.setWholesalerCode(9); // drops the ID cache
    model.setWholesalerCode(8);
    QTRY_VERIFY(model.hasExactRowCount());
    QCOMPARE(model.rowOfRecord(expected[4321]), 4321);
}

// Codes 4 to 14 get about 545 rows each, while code 15 gets only the 12 rows where i is a multiple
// of 500. ANALYZE gives the planner statistics, so the plan reflects real sizes.
void TestInvoiceList::queriesUseTheIndex()
{
    ListFixture f;
    {
        InvoiceTable::WriteTransaction transaction(f.table);
        for (int i = 0; i < 6000; ++i)
            f.add(i % 500 == 0 ? 15 : 4 + i % 11, QStringLiteral("Firma %1").arg(i % 37), "01/01/2008",
                  QString::number(i));
        transaction.commit();
    }
    QSqlQuery(f.table.database()).exec(QStringLiteral("ANALYZE"));
    for (const int code : {4, 15}) { // a large and a rare wholesaler
        for (const QString &sql : InvoiceListModel::readingStatements()) {
            QSqlQuery plan(f.table.database());
            QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
            // Statements with a four-value row comparison get company text in parameters 1 to 3.
            // All other parameters after the code are bound to 1.
            const bool keyed = sql.contains(QStringLiteral("(?, ?, ?, ?)"));
            plan.bindValue(0, code);
            for (int i = 1; i < sql.count(QLatin1Char('?')); ++i)
                plan.bindValue(i, keyed && i <= 3 ? QVariant(QStringLiteral("Firma 1")) : QVariant(1));
            QVERIFY2(plan.exec(), qPrintable(sql));
            QStringList details;
            while (plan.next())
                details << plan.value(3).toString();
            // Column 3 of EXPLAIN QUERY PLAN is the detail text. Every statement must use a
            // covering index or IndexList, build no temporary B-tree for sorting, and do no scan
            // except the constant row.
            const QString text = details.join(QLatin1Char('\n'));
            QVERIFY2(text.contains(QStringLiteral("USING COVERING INDEX")) || text.contains(QStringLiteral("USING INDEX IndexList")),
                     qPrintable(sql + QStringLiteral("\n") + text));
            QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(sql + QStringLiteral("\n") + text));
            QVERIFY2(!QString(text).remove(QStringLiteral("SCAN CONSTANT ROW")).contains(QStringLiteral("SCAN")),
                     qPrintable(sql + QStringLiteral("\n") + text));
        }
    }
}

void TestInvoiceList::otherProcessMarksInvoices()
{
    ListFixture f;
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i)
        ids << f.add(6, QStringLiteral("Firma %1").arg(i), "01/01/2008", "1", 10);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    auto view = makeGrid(model);
    view->show();
    selectRows(*view, {2, 3});
    view->selectionModel()->setCurrentIndex(model.index(3, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(model.index(3, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);

    // The host's tool takes two invoices over.
    QVERIFY(f.writeFromOtherProcess(
        QStringLiteral("UPDATE Fatura SET VornID = ID + 100 WHERE ID IN (%1, %2)").arg(ids[3]).arg(ids[4])));
    // The change reaches the model only through its polling, hence the 10 s wait. VornID becomes
    // ID + 100 for rows 3 and 4, row 2 keeps -1, and the current row and the selection must not
    // move.
    QTRY_COMPARE_WITH_TIMEOUT(model.index(3, 0).data(InvoiceListModel::VornIdRole).toInt(), int(ids[3] + 100), 10000);
    QCOMPARE(model.index(4, 0).data(InvoiceListModel::VornIdRole).toInt(), int(ids[4] + 100));
    QCOMPARE(model.index(2, 0).data(InvoiceListModel::VornIdRole).toInt(), -1);
    QCOMPARE(view->currentIndex().row(), 3);
    QCOMPARE(selectedRows(*view), (QList<int>{2, 3}));
}

void TestInvoiceList::otherProcessAddsAndRemovesRows()
{
    ListFixture f;
    const int rows = 3000;
    // addNumbered names the rows so that "Firma 00010" and similar match single rows in the SQL
    // below.
    f.addNumbered(6, rows);
    InvoiceListModel model(f.table, RegionalSettings::turkish());
    model.setWholesalerCode(6);
    QTRY_VERIFY(model.hasExactRowCount());
    auto view = makeGrid(model);
    view->show();

    // A selection far down, away from the rows read for the screen.
    selectRows(*view, {2000, 2001, 2002, 2500});
    // Column 1 is current, and the test checks later that the column survives the move.
    view->selectionModel()->setCurrentIndex(model.index(2001, 1), QItemSelectionModel::NoUpdate);
    const QList<qint64> selectedIds{model.recordId(2000), model.recordId(2001), model.recordId(2002),
                                    model.recordId(2500)};

    // Another process removes two rows above the selection and adds one above.
    QVERIFY(f.writeFromOtherProcess(QStringLiteral(
        "DELETE FROM Fatura WHERE Company IN ('Firma 00010', 'Firma 00011');"
        "INSERT INTO Fatura (VornID, VornType, Company, InvoiceDate, InvoiceNo, InvoiceTotal, DistributionList, DrugList) "
        "VALUES (-1, 6, 'Firma 00000a', '01/01/2008', '1', 1, '', '')")));
    // Two rows are deleted and one added, net -1. "Firma 00000a" sorts right after "Firma 00000",
    // into row 1. Each selected row moves up by one, 2000 to 1999 and so on, and still holds the
    // same record ID.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), rows - 1, 10000);
    QCOMPARE(selectedRows(*view), (QList<int>{1999, 2000, 2001, 2499}));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(model.recordId(selectedRows(*view)[i]), selectedIds[i]);
    QCOMPARE(view->currentIndex().row(), 2000);
    QCOMPARE(view->currentIndex().column(), 1);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Firma 00000a"));

    // The current record itself is removed: the one after it takes its place.
    const qint64 next = model.recordId(2001);
    // Row 2000 now holds selectedIds[1]. Deleting it moves the next record into row 2000, where it
    // stays current and selected, and row 2499 becomes 2498.
    QVERIFY(f.writeFromOtherProcess(QStringLiteral("DELETE FROM Fatura WHERE ID = %1").arg(selectedIds[1])));
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), rows - 2, 10000);
    QCOMPARE(view->currentIndex().row(), 2000);
    QCOMPARE(model.recordId(2000), next);
    QCOMPARE(selectedRows(*view), (QList<int>{1999, 2000, 2498}));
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
    // With 5000 rows and row 2000 current, the rows are: current removed gives 4999 rows, with
    // "Firma 02001" now at row 2000; a row below removed leaves the current row as it was; a row
    // above removed moves "Firma 02000" to 1999. The last case deletes above and inserts "Firma
    // 02500a" below, so the count stays 5000 while the current record moves to 1999.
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
    auto view = makeGrid(model);
    // Row 2000 is read once here, as the grid would draw it, before the scroll.
    view->selectionModel()->setCurrentIndex(model.index(2000, 1), QItemSelectionModel::NoUpdate);
    QCOMPARE(model.index(2000, 0).data().toString(), QStringLiteral("Firma 02000"));
    // Scrolled to the end: the current row's page leaves the cache.
    for (int row = rows - 2 * InvoiceListModel::MaxPages * InvoiceListModel::PageSize; row < rows;
         row += InvoiceListModel::PageSize)
        model.index(row, 0).data();

    // layoutChanged is taken as the sign that the list has applied the other process's change.
    QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
    QVERIFY(f.writeFromOtherProcess(sql));
    if (drawAtOnce) {
        // Back at the current row before the list has noticed: the row never
        // shows another record in the meantime.
        const QString shown = model.index(2000, 0).data().toString();
        // Read right after the write, before the poll: the row may be blank or still the old
        // record, but never a different one.
        QVERIFY2(shown.isEmpty() || shown == QLatin1String("Firma 02000"), qPrintable(shown));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), 10000);
    QCOMPARE(model.rowCount(), rowCount);
    QCOMPARE(view->currentIndex().row(), currentRow);
    QCOMPARE(view->currentIndex().column(), 1);
    QCOMPARE(model.index(currentRow, 0).data().toString(), currentCompany);
    // In every case the row just above the current one holds "Firma 01999".
    QCOMPARE(model.index(currentRow - 1, 0).data().toString(), QStringLiteral("Firma 01999"));
}

// Creates the application object and runs the slots. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestInvoiceList)
#include "tst_invoicelist.moc"
