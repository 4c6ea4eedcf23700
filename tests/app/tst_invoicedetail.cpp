// The detail window of one invoice: memo reading, line computations, due
// plan, summary boxes, and the real window.
#include "app/InvoiceDetailWindow.h"
#include "documents/InvoiceDetail.h"
#include "documents/MemoLines.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"
#include "documents/InvoiceRecord.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::app;

namespace {

// A drug line of eighteen fields from the fields 2..18 given by number.
QString drugLine(const QMap<int, QString> &fields)
{
    // Builds one drug line with a field for each number from 1 up to DrugField::Count, each closed
    // by '|', then CRLF. Numbers missing from the map come out empty through QMap::value's
    // default, so {{2, "X"}} gives "|X|" followed by the remaining empty fields. None of the tests
    // fills field 1.
    QString line;
    for (int field = 1; field <= DrugField::Count; ++field)
        line += fields.value(field) + QLatin1Char('|');
    return line + QStringLiteral("\r\n");
}

// The company, date and number are fixed, and the window test and the compute tests compare
// against them. The drug and due memos come in as raw text. The stored total defaults to 0 and is
// what the total box shows, not a sum of the lines.
InvoiceRecord invoice(const QString &drugs, const QString &dues, double total = 0)
{
    InvoiceRecord r;
    r.company = QStringLiteral("Selçuk Ecza Deposu");
    r.invoiceDate = QStringLiteral("15/03/2008");
    r.invoiceNo = QStringLiteral("A123");
    r.drugList = drugs;
    r.distributionList = dues;
    r.invoiceTotal = total;
    return r;
}

// Finds a visible detail window among the top-level widgets, or returns null. The single-shot
// timers below call it while showFor's modal loop runs.
TfrmInvoiceDetail *openDetailWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *detail = qobject_cast<TfrmInvoiceDetail *>(w); detail && detail->isVisible())
            return detail;
    return nullptr;
}

} // namespace

class TestInvoiceDetail : public QObject
{
    Q_OBJECT

private slots:
    void memoLines_data();
    void memoLines();
    void memoFields_data();
    void memoFields();
    void dueDateLocalizing_data();
    void dueDateLocalizing();
    void dueEntries_data();
    void dueEntries();

    // Worked computations: line amounts, the due plan and its weighted average, and what happens
    // on short, missing or invalid input.
    void lineAmounts();
    void lorealLineAndDueDate();
    void shortDrugLineAndIgnoredFirstField();
    void noRecordAndNoDuePlan();
    void invalidDueDates_data();
    void invalidDueDates();
    void emptyDueDateIsNoDate();

    void window();
    void showForShowsModallyAndClosesOnEscape();
    void showForInvalidDateShowsNoWindow();
};

// CR, LF and CRLF each count as one break. LF followed by CR counts as two breaks, so it makes an
// empty line between them. A final break adds no empty line after it, but a memo made only of
// "\r\n" is one empty line.
void TestInvoiceDetail::memoLines_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("three CR LF") << QStringLiteral("a|\r\nb|\r\nc|\r\n") << QStringList{"a|", "b|", "c|"};
    QTest::newRow("no final break") << QStringLiteral("a|\r\nb|\r\nc|") << QStringList{"a|", "b|", "c|"};
    QTest::newRow("CR only") << QStringLiteral("a\rb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("LF only") << QStringLiteral("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("empty line kept") << QStringLiteral("a\r\n\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("only a break") << QStringLiteral("\r\n") << QStringList{""};
}

void TestInvoiceDetail::memoLines()
{
    QFETCH(QString, memo);
    QFETCH(QStringList, lines);
    QCOMPARE(splitMemoLines(memo), lines);
    QCOMPARE(countMemoLines(memo), lines.size());
    // The byte-view overload must count UTF-8 bytes the same way the QString overload counts
    // characters, for every row.
    const QByteArray utf8 = memo.toUtf8();
    QCOMPARE(countMemoLines(QByteArrayView(utf8)), lines.size());
}

// A field ends at its '|'. Text after the last bar is dropped, missing fields are padded with
// empty strings up to the asked count, and fields beyond it are cut. So "a|b" gives a, then three
// empties.
void TestInvoiceDetail::memoFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("all closed") << QStringLiteral("a|b|c|") << QStringList{"a", "b", "c", ""};
    QTest::newRow("empty field") << QStringLiteral("a||c|") << QStringList{"a", "", "c", ""};
    QTest::newRow("unclosed field and the rest empty") << QStringLiteral("a|b") << QStringList{"a", "", "", ""};
    QTest::newRow("no bar at all") << QStringLiteral("abc") << QStringList{"", "", "", ""};
    QTest::newRow("more bars than fields") << QStringLiteral("a|b|c|d|e|") << QStringList{"a", "b", "c", "d"};
}

void TestInvoiceDetail::memoFields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(readMemoFields(line, 4), fields);
}

// The characters at positions 2 and 5 become the regional date separator, whatever they were.
// "15-03x2008" becomes "15.03.2008". In "1/3" only position 2 exists, so its '3' becomes '.' and
// gives "1/.". In "15/03" position 5 is past the end.
void TestInvoiceDetail::dueDateLocalizing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("localized");
    QTest::newRow("slashes") << QStringLiteral("15/03/2008") << QStringLiteral("15.03.2008");
    QTest::newRow("any separator") << QStringLiteral("15-03x2008") << QStringLiteral("15.03.2008");
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("short: only what exists") << QStringLiteral("1/3") << QStringLiteral("1/.");
    QTest::newRow("five characters") << QStringLiteral("15/03") << QStringLiteral("15.03");
}

void TestInvoiceDetail::dueDateLocalizing()
{
    QFETCH(QString, text);
    QFETCH(QString, localized);
    QCOMPARE(localizeDueDate(text, RegionalSettings::turkish()), localized);
}

// Each entry reads as "date=amount". The date is localized, and the amount is kept as typed, so
// "12,5" stays "12,5". An amount with no closing bar reads as empty, and an empty line still
// yields "=".
void TestInvoiceDetail::dueEntries_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("two lines") << QStringLiteral("15/03/2008|100|\r\n01-04-2008|12,5|\r\n")
                               << QStringList{"15.03.2008=100", "01.04.2008=12,5"};
    QTest::newRow("no final break, CR only") << QStringLiteral("15/03/2008|1|\r31/03/2008|2|")
                                             << QStringList{"15.03.2008=1", "31.03.2008=2"};
    QTest::newRow("empty date") << QStringLiteral("|50|\r\n") << QStringList{"=50"};
    QTest::newRow("short date") << QStringLiteral("1/3|50|\r\n") << QStringList{"1/.=50"};
    QTest::newRow("amount without bar") << QStringLiteral("15/03/2008|50\r\n") << QStringList{"15.03.2008="};
    QTest::newRow("no bar at all") << QStringLiteral("15/03/2008\r\n") << QStringList{"="};
    QTest::newRow("empty line") << QStringLiteral("15/03/2008|1|\r\n\r\n") << QStringList{"15.03.2008=1", "="};
}

void TestInvoiceDetail::dueEntries()
{
    QFETCH(QString, memo);
    QFETCH(QStringList, entries);
    QStringList read;
    for (const DueEntry &entry : readDueEntries(memo, RegionalSettings::turkish()))
        read << entry.entry();
    QCOMPARE(read, entries);
    // appendDueEntryTexts adds to the list it is given rather than replacing it, so "before" must
    // stay first.
    QStringList appended{"before"};
    appendDueEntryTexts(memo, RegionalSettings::turkish(), appended);
    QCOMPARE(appended, QStringList{"before"} + entries);
}

void TestInvoiceDetail::lineAmounts()
{
    // quantity 10, free goods 2, pharmacist price 5, VAT 18: base 60, VAT 10.80.
    const QString drugs = drugLine({{2, "PAROL"}, {5, "7,50"}, {7, "5"}, {8, "10"}, {9, "2"}, {16, "18"},
                                    {14, "25"}, {10, "1"}, {11, "2"}, {12, "3"}, {13, "4"}, {18, "01/2010"}})
        + drugLine({{2, "MAJEZIK"}, {5, "1.234,5"}, {7, "100"}, {8, "12"}, {9, "0"}, {16, "8"}});
    const InvoiceRecord r = invoice(drugs, QString(), 1234.5);
    const InvoiceDetail d = InvoiceDetail::compute(&r, RegionalSettings::turkish());

    QCOMPARE(d.drugRows.size(), 2);
    const InvoiceDetail::DrugRow &first = d.drugRows[0];
    QCOMPARE(first.base, 60.0);
    QCOMPARE(first.vat, 10.8);
    QCOMPARE(first.cells, (QStringList{"PAROL", "10", "2", "01/2010", "7,50", "18", "25", "1", "2", "3", "4", "70,80"}));
    QCOMPARE(d.drugRows[1].cells.last(), QStringLiteral("1.296,00")); // 1200 + 8 %
    QCOMPARE(d.drugRows[1].cells[4], QStringLiteral("1.234,50"));
    // Totals add up the lines. Pharmacist prices give 60 + 1200 = 1260, and VAT gives 10.80 + 96 =
    // 106.80.
    QCOMPARE(d.pharmacistPriceTotalText, QStringLiteral("1.260,00"));
    QCOMPARE(d.vatTotalText, QStringLiteral("106,80"));
    // The stored total, not the sum of the lines.
    QCOMPARE(d.invoiceTotalText, QStringLiteral("1.234,50"));
    QCOMPARE(d.company, QStringLiteral("Selçuk Ecza Deposu"));
    QCOMPARE(d.invoiceDate, QStringLiteral("15/03/2008"));
    QCOMPARE(d.invoiceNo, QStringLiteral("A123"));

    // Point-decimal settings format the same numbers their way.
    const InvoiceDetail p = InvoiceDetail::compute(&r, RegionalSettings::pointDecimal());
    QCOMPARE(p.drugRows[0].cells.last(), QStringLiteral("70.80"));
    QCOMPARE(p.pharmacistPriceTotalText, QStringLiteral("1,260.00"));
}

void TestInvoiceDetail::lorealLineAndDueDate()
{
    // Price 10, quantity 3 and no free goods give 30. Adding 18 % VAT makes 35,40. A single due of
    // 100 is also its own average date.
    const QString drugs = drugLine({{2, "ELSEVE"}, {7, "10"}, {8, "3"}, {9, "0"}, {16, "18"}});
    const InvoiceRecord r = invoice(drugs, QStringLiteral("15/03/2008|100|\r\n"), 100);
    const InvoiceDetail d = InvoiceDetail::compute(&r, RegionalSettings::turkish());
    QCOMPARE(d.drugRows[0].cells.last(), QStringLiteral("35,40"));
    QCOMPARE(d.dueRows.size(), 1);
    QCOMPARE(d.dueRows[0].cells, (QStringList{"1", "15.03.2008", "100,00"}));
    QCOMPARE(d.averageDueText, QStringLiteral("15.03.2008"));
}

void TestInvoiceDetail::shortDrugLineAndIgnoredFirstField()
{
    // Only five fields are present. Field 1 "GRUP 9" and fields 3 and 4 appear in no cell. Field 5
    // is formatted as "12,50". The absent quantity and price leave empty cells and an amount of
    // 0,00.
    const QString drugs = QStringLiteral("GRUP 9|KISA ILAC|869|K1|12,5|\r\n");
    const InvoiceRecord r = invoice(drugs, QString());
    const InvoiceDetail d = InvoiceDetail::compute(&r, RegionalSettings::turkish());
    QCOMPARE(d.drugRows.size(), 1);
    QCOMPARE(d.drugRows[0].cells,
             (QStringList{"KISA ILAC", "", "", "", "12,50", "", "", "", "", "", "", "0,00"}));
    QCOMPARE(d.pharmacistPriceTotalText, QStringLiteral("0,00"));
}

void TestInvoiceDetail::noRecordAndNoDuePlan()
{
    // A null record gives an empty detail with zero totals. The average due text then falls back
    // to "30.12.1899", the same text as for a record whose due plan is empty.
    const InvoiceDetail none = InvoiceDetail::compute(nullptr, RegionalSettings::turkish());
    QVERIFY(none.company.isEmpty() && none.drugRows.isEmpty() && none.dueRows.isEmpty());
    QCOMPARE(none.averageDueText, QStringLiteral("30.12.1899"));
    QCOMPARE(none.invoiceTotalText, QStringLiteral("0,00"));

    const InvoiceRecord r = invoice(drugLine({{2, "X"}}), QString(), 5);
    const InvoiceDetail d = InvoiceDetail::compute(&r, RegionalSettings::turkish());
    QVERIFY(d.dueRows.isEmpty());
    QCOMPARE(d.averageDueText, QStringLiteral("30.12.1899"));
}

void TestInvoiceDetail::invalidDueDates_data()
{
    QTest::addColumn<QString>("dues");
    QTest::addColumn<QString>("message");
    // One bad date makes compute throw even though an earlier line is valid. The message quotes
    // the date after localizing, so "32/13/2008" appears as '32.13.2008' and "1/3" as '1/.'.
    QTest::newRow("no such day") << QStringLiteral("01/03/2008|10|\r\n32/13/2008|100|\r\n")
                                 << QStringLiteral("'32.13.2008' is not a valid date");
    QTest::newRow("letters") << QStringLiteral("aa/bb/cccc|100|\r\n") << QStringLiteral("'aa.bb.cccc' is not a valid date");
    QTest::newRow("shorter than six characters") << QStringLiteral("1/3|100|\r\n") << QStringLiteral("'1/.' is not a valid date");
}

// compute must throw Error. Returning normally reaches QFAIL.
void TestInvoiceDetail::invalidDueDates()
{
    QFETCH(QString, dues);
    QFETCH(QString, message);
    const InvoiceRecord r = invoice(QString(), dues);
    try {
        InvoiceDetail::compute(&r, RegionalSettings::turkish());
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestInvoiceDetail::emptyDueDateIsNoDate()
{
    // A due without a date: shown, but it has no day to weigh.
    const InvoiceRecord r = invoice(QString(), QStringLiteral("|500|\r\n01/03/2008|100|\r\n31/03/2008|300|\r\n"));
    const InvoiceDetail d = InvoiceDetail::compute(&r, RegionalSettings::turkish());
    QCOMPARE(d.dueRows.size(), 3);
    QCOMPARE(d.dueRows[0].cells, (QStringList{"1", "", "500,00"}));
    QCOMPARE(d.averageDueText, QStringLiteral("23.03.2008"));
}

void TestInvoiceDetail::window()
{
    // This is the lineAmounts first line without its optional fields: 5 × (10 + 2) = 60, VAT
    // 10.80, total 70,80. The single due of 70,8 sets the average date to 15.03.2008.
    const QString drugs = drugLine({{2, "PAROL"}, {7, "5"}, {8, "10"}, {9, "2"}, {16, "18"}});
    const InvoiceRecord r = invoice(drugs, QStringLiteral("15/03/2008|70,8|\r\n"), 70.8);
    TfrmInvoiceDetail w(InvoiceDetail::compute(&r, RegionalSettings::turkish()));

    QCOMPARE(w.windowTitle(), QStringLiteral("Fatura Detay"));
    // Equal minimum and maximum sizes pin the window at 687×411, so the user cannot resize it.
    QCOMPARE(w.size(), QSize(687, 411));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.isModal());

    // Each summary box is read-only and carries white text. Its accessible name equals the caption
    // of a QLabel in the window, which checks that the label actually exists.
    const QList<std::pair<QLineEdit *, QString>> boxes = {
        {w.Edit1, "Depo Adı"}, {w.Edit2, "Fatura Tarihi"}, {w.Edit3, "Fatura No"},
        {w.Edit4, "Ortalama Vade Tarihi"}, {w.Edit5, "Eczacı Fiyatı Toplamı"}, {w.Edit6, "KDV Toplamı"},
        {w.Edit7, "Fatura Toplamı"}};
    QStringList labels;
    for (QLabel *label : w.findChildren<QLabel *>())
        labels << label->text();
    for (const auto &[box, label] : boxes) {
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->accessibleName(), label);
        QVERIFY2(labels.contains(label), qPrintable(label));
        QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::white));
    }
    QCOMPARE(w.Edit1->text(), QStringLiteral("Selçuk Ecza Deposu"));
    QCOMPARE(w.Edit2->text(), QStringLiteral("15/03/2008"));
    QCOMPARE(w.Edit3->text(), QStringLiteral("A123"));
    QCOMPARE(w.Edit4->text(), QStringLiteral("15.03.2008"));
    QCOMPARE(w.Edit5->text(), QStringLiteral("60,00"));
    QCOMPARE(w.Edit6->text(), QStringLiteral("10,80"));
    QCOMPARE(w.Edit7->text(), QStringLiteral("70,80"));
    QCOMPARE(w.Button1->text(), QStringLiteral("Kapat"));

    // Drug list: captions, widths and alignment of the twelve columns.
    const QStringList captions{"Urun Adı", "Adedi", "MF", "Miad", "B.Fiyat", "Kdv", "E.Kârı",
                               "İs-1", "İs-2", "İs-3", "İs-4", "Tutar"};
    const QList<int> widths{110, 40, 30, 60, 70, 30, 60, 40, 40, 40, 40, 100};
    // l, c and rt are left, centre and right alignment, each vertically centred. Price and amount
    // columns are right-aligned, while İs-3 and İs-4 are left-aligned.
    const Qt::Alignment l = Qt::AlignLeft | Qt::AlignVCenter, c = Qt::AlignHCenter | Qt::AlignVCenter,
                        rt = Qt::AlignRight | Qt::AlignVCenter;
    const QList<Qt::Alignment> alignments{l, c, c, c, rt, c, c, c, c, l, l, rt};
    QCOMPARE(w.DrugList->columnCount(), 12);
    QCOMPARE(w.DrugList->topLevelItemCount(), 1);
    QTreeWidgetItem *drug = w.DrugList->topLevelItem(0);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(w.DrugList->headerItem()->text(i), captions[i]);
        QCOMPARE(w.DrugList->columnWidth(i), widths[i]);
        QCOMPARE(Qt::Alignment(drug->textAlignment(i)), alignments[i]);
    }
    QCOMPARE(drug->text(0), QStringLiteral("PAROL"));
    QCOMPARE(drug->text(11), QStringLiteral("70,80"));
    QCOMPARE(w.DrugList->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w.DrugList->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Due plan: untitled row number, date, amount.
    QCOMPARE(w.DistributionList->columnCount(), 3);
    QCOMPARE(w.DistributionList->headerItem()->text(0), QString());
    QCOMPARE(w.DistributionList->headerItem()->text(1), QStringLiteral("Ödeme Tarihi"));
    QCOMPARE(w.DistributionList->headerItem()->text(2), QStringLiteral("Tutarı"));
    QCOMPARE(w.DistributionList->columnWidth(0), 20);
    QCOMPARE(w.DistributionList->columnWidth(1), 300);
    QCOMPARE(w.DistributionList->columnWidth(2), 340);
    QTreeWidgetItem *due = w.DistributionList->topLevelItem(0);
    QCOMPARE(due->text(0), QStringLiteral("1"));
    QCOMPARE(due->text(1), QStringLiteral("15.03.2008"));
    QCOMPARE(due->text(2), QStringLiteral("70,80"));
    QCOMPARE(Qt::Alignment(due->textAlignment(1)), c);
    QCOMPARE(Qt::Alignment(due->textAlignment(2)), rt);

    // "Kapat" closes.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
}

void TestInvoiceDetail::showForShowsModallyAndClosesOnEscape()
{
    const InvoiceRecord r = invoice(QString(), QStringLiteral("15/03/2008|100|\r\n"), 100);
    bool seen = false;
    QString average;
    // showFor blocks in its modal loop. This zero-delay timer fires inside that loop, reads the
    // average box of the open window and presses Escape to close it, which lets showFor return.
    QTimer::singleShot(0, [&] {
        TfrmInvoiceDetail *w = openDetailWindow();
        if (!w)
            return;
        seen = true;
        average = w->Edit4->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    TfrmInvoiceDetail::showFor(&r, RegionalSettings::turkish(), nullptr);
    QVERIFY(seen);
    QCOMPARE(average, QStringLiteral("15.03.2008"));
    // After showFor returns, no detail window may remain visible.
    QVERIFY(!openDetailWindow());
}

void TestInvoiceDetail::showForInvalidDateShowsNoWindow()
{
    // 31 February does not exist, so showFor must throw while computing, before any window is
    // built.
    const InvoiceRecord r = invoice(QString(), QStringLiteral("31/02/2008|100|\r\n"));
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (TfrmInvoiceDetail *w = openDetailWindow()) {
            shown = true;
            w->reject();
        }
    });
    QVERIFY_THROWS_EXCEPTION(Error, TfrmInvoiceDetail::showFor(&r, RegionalSettings::turkish(), nullptr));
    // Runs the pending timer after the throw. It must find no visible window, and the loop below
    // checks that no detail widget exists at all, hidden or not.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmInvoiceDetail *>(w));
}

QTEST_MAIN(TestInvoiceDetail)
#include "tst_invoicedetail.moc"
