// The main window driven as a user would: start-up stages, command state,
// the selector, "Dosya Onar", closing, and the layout.
#include "AppTestSupport.h"
#include "app/MedrovaApplication.h"
#include "TestPrefix.h"
#include "app/InvoiceDetailWindow.h"
#include "app/UiFonts.h"
#include "platform/Settings.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

// Also fixes the order enabledCommands reports in, so whole lists can be compared.
const QStringList allCommands = {"miImportInvoices", "miTransferInvoices", "miInvoiceDetail", "miDeleteInvoice",
                                 "miDeleteTransferredInvoices", "miRebuildData", "miHelp", "miClose"};
const QStringList switchedCommands = {"miImportInvoices", "miTransferInvoices", "miInvoiceDetail",
                                      "miDeleteInvoice", "miDeleteTransferredInvoices", "miRebuildData"};

// Keeps the order of allCommands. Before startup this gives just miHelp and miClose.
QStringList enabledCommands(TfrmInvoice &w)
{
    QStringList names;
    for (const QString &name : allCommands)
        if (command(w, name)->isEnabled())
            names << name;
    return names;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void creationFixesPathsVersionAndSettings();
    void startupRunsOnceAndSwitchesCommandsOn();
    void aboutIsShownModallyAtTheEnd();
    void firstStartCreatesDataFolderAndEmptyTable();
    void failedTableCreationIsReportedAndCommandsStayOff();
    void selectorMapsItemsToCodes_data();
    void selectorMapsItemsToCodes();
    void selectorRefiltersListAfterStart();
    void rebuildOnHealthyTableConfirms();
    void failingRebuildShowsErrorAndLeavesListEmpty();
    void closeWritesTaxNumberAlsoWhenEmpty_data();
    void closeWritesTaxNumberAlsoWhenEmpty();
    void failingSettingsWriteIsShownAndWindowCloses();
    void leftOverCompanionIsDeleted();
    void keyboardReachesControlsAndCommands();
    void layoutFollowsTheDesign();
    void totalsFollowTheSelection();
    void totalsFollowEveryMouseAndKeyAction();
    void totalsErrorIsShownAndListStaysUsable();
    void isAMainWindowForScreenReaders();
    void enterAndDoubleClickOpenTheDetail();
    void listCommandsWorkOnTheCurrentRow();
    void versionCheckOutcomes_data();
    void versionCheckOutcomes();
    void helpPageAddressComesFromTheSettings_data();
    void helpPageAddressComesFromTheSettings();
};

// Constructed without being shown, so only the constructor's work is checked. In the registry text
// each doubled backslash in C++ becomes the file format's escaped backslash.
void TestMainWindow::creationFixesPathsVersionAndSettings()
{
    TestPrefix prefix;
    prefix.writeFile("drive_c/windows/Medrova.ini", "[Dilek]\r\nVergiNo=1234567890\r\n");
    prefix.writeFile("system.reg", "WINE REGISTRY Version 2\n\n"
                                   "[Software\\\\Boyut\\\\e-selcuk\\\\Settings] 1700000000\n"
                                   "\"XMLPath\"=\"C:\\\\Agent\\\\Out\"\n\n"
                                   "[Software\\\\Boyut\\\\e-Depo\\\\Settings] 1700000001\n"
                                   "\"XMLPath\"=\"D:\\\\Depo\\\\\"\n");
    DialogSeam seam;
    TfrmInvoice w(&seam);

    // The version also appears as "1700", the four parts joined without dots.
    QCOMPARE(w.windowTitle(), QString("Kirvo Medrova Sürüm 1.7.0.0"));
    const MainWindowState &s = w.state();
    QCOMPARE(s.WindowCaption, w.windowTitle());
    QCOMPARE(s.CompactVersion, QString("1700"));
    QCOMPARE(s.DottedVersion, QString("1.7.0.0"));
    QCOMPARE(s.ProgramFolder, QCoreApplication::applicationDirPath() + "/");
    QCOMPARE(s.DataFolder, dataFolder);
    QCOMPARE(s.DilekTaxNumber, QString("1234567890"));
    // The first path has no trailing backslash and gains one; the second already ends with one and
    // keeps just that one.
    QCOMPARE(s.SelcukXmlFolder, QString("C:\\Agent\\Out\\"));
    QCOMPARE(s.NevzatXmlFolder, QString());
    QCOMPARE(s.DepoXmlFolder, QString("D:\\Depo\\"));
    // Code 4 is the default and matches selector item 0.
    QCOMPARE(int(s.WholesalerCode), 4);
    QCOMPARE(w.companySelector()->currentIndex(), 0);
    QVERIFY(!s.Activated);
    QVERIFY(!s.TotalsBusy);
    // Before startup only help and close are enabled, and the table is still closed.
    QCOMPARE(enabledCommands(w), QStringList({"miHelp", "miClose"}));
    QVERIFY(!w.invoiceTable().isOpen());
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
}

void TestMainWindow::startupRunsOnceAndSwitchesCommandsOn()
{
    TestPrefix prefix;
    DialogSeam seam;
    TfrmInvoice w(&seam);
    QStringList enabledWhileAboutShown;
    int aboutShown = 0;
    // Handles every About window, not just the next one. It records the commands enabled while
    // About is up, showing they are switched on before it appears.
    seam.answerEvery(TfrmAbout::staticMetaObject, [&](QDialog &dialog) {
        ++aboutShown;
        QCOMPARE(static_cast<TfrmAbout &>(dialog).versionLine(), QString("Medrova Modülü Sürüm 1.7.0.0"));
        enabledWhileAboutShown = enabledCommands(w);
        dialog.accept();
    });

    // showAndFinishStartup drives the window through showing and startup; the About handler above
    // runs during it.
    QVERIFY(showAndFinishStartup(w));
    QCOMPARE(aboutShown, 1);
    QCOMPARE(enabledWhileAboutShown, allCommands);
    QCOMPARE(enabledCommands(w), allCommands);
    QVERIFY(w.state().Activated);
    QVERIFY(w.invoiceTable().isOpen());

    // Activated again after a dialog and after another window had the
    // focus: nothing of the first activation is repeated.
    whenModalOpens([](QWidget *modal) { static_cast<QDialog *>(modal)->accept(); });
    QDialog dialog(&w);
    dialog.exec();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::qWait(50);

    // Still exactly one About, and the commands are unchanged.
    QCOMPARE(aboutShown, 1);
    QCOMPARE(enabledCommands(w), allCommands);
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
}

void TestMainWindow::aboutIsShownModallyAtTheEnd()
{
    // The real About window, modal over the main window, closed with "Devam!".
    TestPrefix prefix;
    DialogSeam seam;
    TfrmInvoice w(&seam);
    QString shownLine;
    bool commandsOnWhileShown = false;
    bool closedByDevam = false;
    seam.addNextWindow([&](QDialog &modal) {
        auto *about = qobject_cast<TfrmAbout *>(&modal);
        QVERIFY(about);
        QVERIFY(about->isVisible());
        // The About window is the active modal widget, so it blocks the main window while shown.
        QCOMPARE(QApplication::activeModalWidget(), about);
        shownLine = about->versionLine();
        commandsOnWhileShown = command(w, "miRebuildData")->isEnabled();
        // Visibility is read right after the click, so the button must hide the window
        // synchronously.
        QTest::mouseClick(about->continueButton(), Qt::LeftButton);
        closedByDevam = !about->isVisible();
    });
    QVERIFY(showAndFinishStartup(w));
    QCOMPARE(seam.pendingWindows(), 0);
    QCOMPARE(seam.shownWindows().size(), 1);
    QVERIFY(closedByDevam);
    QCOMPARE(shownLine, QString("Medrova Modülü Sürüm 1.7.0.0"));
    QVERIFY(commandsOnWhileShown);
    // Neither a child nor a top-level About remains, so the window is destroyed after closing
    // rather than hidden.
    QVERIFY(!w.findChild<TfrmAbout *>());
    QVERIFY(QApplication::topLevelWidgets().size() >= 1);
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<TfrmAbout *>(top), "the About window is destroyed after closing");
}

void TestMainWindow::firstStartCreatesDataFolderAndEmptyTable()
{
    TestPrefix prefix;
    // The data folder does not exist yet, so this start has to create it.
    QVERIFY(!QFileInfo::exists(prefix.onDriveC("vorn")));
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;

    QVERIFY(QFileInfo(prefix.onDriveC("vorn/tolmar/data")).isDir());
    QVERIFY(QFileInfo::exists(tableFile()));
    QVERIFY(w.invoiceTable().isOpen());
    QCOMPARE(w.listModel().rowCount(), 0);
    QCOMPARE(w.invoiceGrid()->model()->rowCount(), 0);
    QCOMPARE(enabledCommands(w), allCommands);
    // The About recorder saw exactly one version line.
    QCOMPARE(s.about.versionLines.size(), 1);
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
}

void TestMainWindow::failedTableCreationIsReportedAndCommandsStayOff()
{
    // "c:\vorn\tolmar" is a file: neither the folder nor, after the repair,
    // the table can be made. The error reaches the standard error box, the
    // About window is not shown and the commands stay off.
    TestPrefix prefix;
    // A plain file where the folder should go makes both folder and table creation fail.
    prefix.writeFile("drive_c/vorn/tolmar", "not a folder");
    DialogSeam seam;
    // The answer for the single error box.
    seam.setNextAnswers({DialogAnswer::Ok});
    TfrmInvoice w(&seam);
    AboutRecorder about;
    about.install(w);
    w.show();
    // Polled until one dialog has been shown after show().
    QTRY_COMPARE(seam.shown().size(), 1);
    QCOMPARE(seam.shown().first().kind, DialogKind::StandardError);
    QVERIFY(!seam.shown().first().text.isEmpty());
    QCOMPARE(about.versionLines.size(), 0);
    QCOMPARE(enabledCommands(w), QStringList({"miHelp", "miClose"}));
    // The window stays open after the error; only the commands remain off.
    QVERIFY(w.isVisible());
    QVERIFY(!w.invoiceTable().isOpen());
}

// Twelve items map to consecutive codes starting at 4: item 0 gives 4, item 7 gives 11, item 11
// gives 15.
void TestMainWindow::selectorMapsItemsToCodes_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    const QStringList texts = {"Selçuk Ecza Deposu Fatura Aktarımı", "Galenos Ecza Deposu Fatura Aktarımı",
                               "Dilek Ecza Deposu Fatura Aktarımı",  "Emek Ecza Deposu Fatura Aktarımı",
                               "Vet-iş Ecza Deposu Fatura Aktarımı", "Nevzat Ecza Deposu Fatura Aktarımı",
                               "Vetilpa Ecza Deposu Fatura Aktarımı", "Loreal Fatura Aktarımı",
                               "Çınar Ecza Deposu Fatura Aktarımı",  "Yusufpaşa Ecza Deposu",
                               "Meltem Ecza Deposu",                 "Lokman Ecza Deposu"};
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%d %s", i, qPrintable(texts[i])) << i << texts[i] << i + 4;
}

void TestMainWindow::selectorMapsItemsToCodes()
{
    QFETCH(int, item);
    QFETCH(QString, text);
    QFETCH(int, code);
    TestPrefix prefix;
    DialogSeam seam;
    TfrmInvoice w(&seam);
    QComboBox *selector = w.companySelector();
    QCOMPARE(selector->count(), 12);
    QCOMPARE(selector->itemText(item), text);

    // Before FinishStartup the table has no folder: choosing sets the code only.
    chooseItem(selector, item);
    QCOMPARE(int(w.state().WholesalerCode), code);
    QVERIFY(!w.invoiceTable().isOpen());
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
}

void TestMainWindow::selectorRefiltersListAfterStart()
{
    TestPrefix prefix;
    // Two rows under code 4, one under 11 and one under 6. The list starts on code 4 and shows 2
    // rows.
    seedTable({invoice(4, "SELCUK A", "S1"), invoice(4, "SELCUK B", "S2"), invoice(11, "LOREAL", "L1"),
               invoice(6, "DILEK", "D1")});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->currentIndex().row(), 0);

    // Item 7 is code 11, which has one row. Item 11 is code 15, which has none, yet the table
    // stays open.
    chooseItem(w.companySelector(), 7); // Loreal
    QCOMPARE(int(w.state().WholesalerCode), 11);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, InvoiceListModel::ColCompany).data().toString(), QString("LOREAL"));
    QCOMPARE(grid->currentIndex().row(), 0);

    chooseItem(w.companySelector(), 11); // Lokman
    QCOMPARE(int(w.state().WholesalerCode), 15);
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(w.invoiceTable().isOpen());
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
}

// Repairing a table that opens fine reports success in an information box and keeps both rows.
void TestMainWindow::rebuildOnHealthyTableConfirms()
{
    TestPrefix prefix;
    seedTable({invoice(4, "SELCUK A", "S1"), invoice(4, "SELCUK B", "S2")});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;

    s.seam.setNextAnswers({DialogAnswer::Ok});
    command(w, "miRebuildData")->trigger();
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::Information);
    QCOMPARE(s.seam.shown().first().text, QString("Fatura Dosyası Onarıldı!"));
    QVERIFY(s.seam.unexpected().isEmpty());
    QVERIFY(w.invoiceTable().isOpen());
    QCOMPARE(w.invoiceGrid()->model()->rowCount(), 2);
}

void TestMainWindow::failingRebuildShowsErrorAndLeavesListEmpty()
{
    TestPrefix prefix;
    seedTable({invoice(4, "SELCUK A", "S1")});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QCOMPARE(w.invoiceGrid()->model()->rowCount(), 1);

    // A folder where the table file should be: the engine cannot open it.
    const QString file = tableFile();
    // The table file is moved aside and a folder of the same name takes its place.
    QVERIFY(QFile::rename(file, file + ".saved"));
    QVERIFY(QDir().mkdir(file));

    s.seam.setNextAnswers({DialogAnswer::Ok});
    command(w, "miRebuildData")->trigger();
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
    QVERIFY(!s.seam.shown().first().text.isEmpty());
    QVERIFY(!s.seam.shownTexts().contains("Fatura Dosyası Onarıldı!"));
    QVERIFY(!w.invoiceTable().isOpen());
    // After the failure the table is closed and the grid is empty.
    QCOMPARE(w.invoiceGrid()->model()->rowCount(), 0);

    // The table stays closed until the selector is changed.
    QVERIFY(QDir().rmdir(file));
    QVERIFY(QFile::rename(file + ".saved", file));
    QCOMPARE(w.invoiceGrid()->model()->rowCount(), 0);
    chooseItem(w.companySelector(), 1);
    chooseItem(w.companySelector(), 0);
    QVERIFY(w.invoiceTable().isOpen());
    QCOMPARE(w.invoiceGrid()->model()->rowCount(), 1);
    QCOMPARE(s.seam.shown().size(), 1);
}

// One row with no tax number ever entered and one with a number set in this run.
void TestMainWindow::closeWritesTaxNumberAlsoWhenEmpty_data()
{
    QTest::addColumn<QString>("entered");
    QTest::newRow("never entered") << QString();
    QTest::newRow("entered for Dilek") << QString("4560012345");
}

void TestMainWindow::closeWritesTaxNumberAlsoWhenEmpty()
{
    QFETCH(QString, entered);
    TestPrefix prefix;
    DialogSeam seam;
    {
        TfrmInvoice w(&seam);
        AboutRecorder about;
        about.install(w);
        QVERIFY(showAndFinishStartup(w));
        if (!entered.isEmpty())
            w.setDilekTaxNumber(entered);
        // No ini exists before closing, so any file found afterwards was written by the close.
        QVERIFY(!QFileInfo::exists(platform::Settings::defaultIniFileName()));
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.invoiceTable().isOpen());
    }
    QFile ini(platform::Settings::defaultIniFileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray content = ini.readAll();
    // The close writes the tax-number section even when the number is empty.
    QVERIFY2(content.contains("[Dilek]"), content.constData());
    // In the empty row this only requires the key to be present.
    QVERIFY2(content.contains(QByteArray(QByteArray("VergiNo=") + entered.toLatin1())), content.constData());
    platform::SecretStore secrets;
    // Reading back through Settings gives the same value, empty or not.
    QCOMPARE(platform::Settings(secrets).read(platform::SettingId::DilekVergiNo), entered);
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
}

void TestMainWindow::failingSettingsWriteIsShownAndWindowCloses()
{
    TestPrefix prefix;
    // A folder in place of the settings file: reading gives nothing, writing fails.
    QVERIFY(QDir().mkpath(prefix.onDriveC("windows/Medrova.ini")));
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;

    s.seam.setNextAnswers({DialogAnswer::Ok});
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
    // The error text starts with "Unable to write to"; the full text is printed on failure.
    QVERIFY2(s.seam.shown().first().text.startsWith("Unable to write to"), qPrintable(s.seam.shown().first().text));
    // The window still closes and the table is closed despite the failed write.
    QVERIFY(!w.invoiceTable().isOpen());
}

void TestMainWindow::leftOverCompanionIsDeleted()
{
    TestPrefix prefix;
    // A two-byte file placed next to the executable before the window exists.
    const QString companion = QCoreApplication::applicationDirPath() + "/delfile.exe";
    {
        QFile f(companion);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MZ");
    }
    DialogSeam seam;
    TfrmInvoice w(&seam);
    // Constructing the window alone removes the file, with no dialog.
    QVERIFY(!QFileInfo::exists(companion));
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
}

void TestMainWindow::keyboardReachesControlsAndCommands()
{
    TestPrefix prefix;
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Tab goes from the selector to the grid (and the grid does not keep it).
    w.companySelector()->setFocus();
    QTRY_VERIFY(w.companySelector()->hasFocus());
    // Keys go to the widget that has focus at that moment. The grid has Tab navigation off, so Tab
    // leaves it instead of moving between cells.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(w.invoiceGrid()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(w.companySelector()->hasFocus());

    // Every command has a shortcut; "Dosya Onar" by its shortcut repairs.
    for (const QString &name : allCommands)
        QVERIFY2(!command(w, name)->shortcut().isEmpty(), qPrintable(name));
    s.seam.setNextAnswers({DialogAnswer::Ok});
    // The shortcut reaches the repair command through the window. The queued Ok closes its success
    // box.
    QTest::keySequence(&w, command(w, "miRebuildData")->shortcut());
    QCOMPARE(s.seam.shownTexts(), QStringList({"Fatura Dosyası Onarıldı!"}));

    // "Çıkış" by its shortcut closes the window.
    QTest::keySequence(&w, command(w, "miClose")->shortcut());
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::layoutFollowsTheDesign()
{
    TestPrefix prefix;
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;

    // The size is fixed: the minimum equals the maximum, and neither minimize nor maximize is
    // offered.
    QCOMPARE(w.size(), QSize(659, 398));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    // The font family is checked only where that font is installed; the point size 9 is always
    // checked.
    if (tahomaAvailable())
        QCOMPARE(w.font().family(), QString("Tahoma"));
    QCOMPARE(w.font().pointSize(), 9);

    // Toolbar: full width, 26 high, nine entries, each with icon and caption.
    auto *toolBar = w.findChild<QToolBar *>("MainToolBar");
    QVERIFY(toolBar);
    QCOMPARE(toolBar->geometry(), QRect(0, 0, 659, 26));
    QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QStringList entries;
    for (QAction *a : toolBar->actions())
        entries << (a->isSeparator() ? QString("|") : a->objectName() + "=" + a->text());
    // Separators show as "|"; every other entry is objectName=text.
    QCOMPARE(entries, QStringList({"miImportInvoices=Faturaları Al", "miTransferInvoices=Faturaları Aktar", "|",
                                   "miInvoiceDetail=Fatura Detay", "miDeleteInvoice=Fatura Sil",
                                   "miDeleteTransferredInvoices=Aktarılanları Sil", "|",
                                   "miRebuildData=Dosya Onar", "miHelp=Yardım", "miClose=Çıkış"}));
    for (QAction *a : toolBar->actions()) {
        if (a->isSeparator())
            continue;
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        QWidget *button = toolBar->widgetForAction(a);
        QVERIFY(button);
        // Every command fits on the bar: none is pushed into an overflow menu.
        QVERIFY2(button->isVisible(), qPrintable(a->objectName()));
        // Each button lies inside the bar's rectangle and is visible, so nothing went to the
        // overflow menu.
        QVERIFY2(toolBar->rect().contains(button->geometry()), qPrintable(a->objectName()));
        // The accessible name of each button is its caption.
        QCOMPARE(button->accessibleName(), a->text());
    }

    auto *selector = w.findChild<QComboBox *>("cbCompany");
    QCOMPARE(selector->pos(), QPoint(4, 30));
    QCOMPARE(selector->width(), 289);
    QVERIFY(!selector->isEditable());
    QVERIFY(!selector->accessibleName().isEmpty());

    auto *grid = w.findChild<QTableView *>("InvoiceGrid");
    // The grid's size matches the 652 by 307 used by the grid test's makeGrid.
    QCOMPARE(grid->geometry(), QRect(3, 56, 652, 307));
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(grid->showGrid());
    QVERIFY(!grid->tabKeyNavigation());
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    const QStringList titles = {"Firma", "Fatura Tarihi", "Fatura No", "Kalem Sayısı", "Genel Toplam"};
    // Widths in average character widths: with an average of 7 pixels, the first column is 32 × 7
    // = 224 pixels.
    const int widths[] = {32, 15, 15, 10, 15};
    const int charWidth = grid->fontMetrics().averageCharWidth();
    for (int c = 0; c < titles.size(); ++c) {
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        QCOMPARE(grid->columnWidth(c), widths[c] * charWidth);
    }
    auto *popup = w.findChild<QMenu *>("PopupMenu");
    QVERIFY(popup);
    QCOMPARE(popup->actions().size(), 1);
    QCOMPARE(popup->actions().first()->text(), QString("Tekrar Aktarılabilir Hale Getir"));

    auto *strip = w.findChild<QFrame *>("Panel1");
    QCOMPARE(strip->geometry(), QRect(3, 367, 651, 29));
    QCOMPARE(strip->frameShadow(), QFrame::Sunken);
    // At startup each label has two blanks after the colon, while a cleared selection gives one
    // (see totalsFollowTheSelection).
    const struct
    {
        const char *name;
        int x;
        const char *text;
    } labels[] = {{"lblToplamFatura", 4, "Toplam Fatura :  . . ."},
                  {"lblToplamTutar", 260, "Toplam Tutar :  . . ."},
                  {"lblOrtalamaVade", 504, "Ort. Vade :  . . ."}};
    for (const auto &expected : labels) {
        auto *label = strip->findChild<QLabel *>(expected.name);
        QVERIFY2(label, expected.name);
        QCOMPARE(label->x(), expected.x);
        QCOMPARE(label->text(), QString(expected.text));
        QCOMPARE(label->accessibleName(), QString(expected.text));
        QVERIFY(label->font().bold());
        // Bold, 8 point and white, for all three labels.
        QCOMPARE(label->font().pointSize(), 8);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        QVERIFY(label->isVisible());
    }

    auto *panel = w.findChild<QFrame *>("DisplayPanel");
    QCOMPARE(panel->geometry(), QRect(193, 157, 273, 85));
    // The display panel is hidden unless a status is shown; its label, progress bar and cancel
    // button have fixed sizes.
    QVERIFY(!panel->isVisible());
    QCOMPARE(panel->findChild<QLabel *>("DisplayLabel")->width(), 265);
    QVERIFY(panel->findChild<QLabel *>("DisplayLabel")->font().bold());
    QCOMPARE(panel->findChild<QProgressBar *>("ProgressBar")->size(), QSize(258, 16));
    auto *cancel = panel->findChild<QPushButton *>("btnCancelMail");
    QCOMPARE(cancel->text(), QString("İptal"));
    QCOMPARE(cancel->size(), QSize(75, 23));

    // The status panel shows over the grid with its text and hides again.
    w.showStatusPanel("Faturalar Alınıyor!");
    QVERIFY(panel->isVisible());
    QCOMPARE(w.displayLabel()->text(), QString("Faturalar Alınıyor!"));
    w.hideStatusPanel();
    QVERIFY(!panel->isVisible());
}

void TestMainWindow::totalsFollowTheSelection()
{
    TestPrefix prefix;
    // Amounts 10.25, 20 and 1234.5 add up to 1264.75, shown with the thousands and decimal
    // separators as "1", "264" and "75".
    InvoiceRecord a = invoice(4, "A DEPO", "1", 10.25), b = invoice(4, "B DEPO", "2", 20),
                  c = invoice(4, "C DEPO", "3", 1234.5);
    // Due amounts are held in the locale's decimal notation.
    a.distributionList = QString("01.03.2024|10") + RegionalSettings::system().decimalSeparator + "25|\r\n";
    b.distributionList = "";
    c.distributionList = "";
    seedTable({a, b, c});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    // Two blanks after the colon at startup.
    QCOMPARE(totalsTexts(w), QStringList({"Toplam Fatura :  . . .", "Toplam Tutar :  . . .", "Ort. Vade :  . . ."}));

    clickRow(grid, 0);
    QCOMPARE(totalsTexts(w).at(0), QString("Toplam Fatura : 1"));
    clickRow(grid, 1, Qt::ControlModifier);
    clickRow(grid, 2, Qt::ControlModifier);
    QCOMPARE(totalsTexts(w).at(0), QString("Toplam Fatura : 3"));
    const RegionalSettings &regional = w.regional();
    QCOMPARE(totalsTexts(w).at(1),
             QString("Toplam Tutar : 1") + regional.thousandSeparator + "264" + regional.decimalSeparator + "75");
    QCOMPARE(totalsTexts(w).at(2), "Ort. Vade : " + QDate(2024, 3, 1).toString(regional.shortDateFormat));

    // Ctrl-click takes a row out again.
    clickRow(grid, 1, Qt::ControlModifier);
    QCOMPARE(totalsTexts(w).at(0), QString("Toplam Fatura : 2"));

    // Keyboard selection: the totals follow on the key's release.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(totalsTexts(w).at(0), QString("Toplam Fatura : 3"));

    // Nothing selected: the texts end in " . . ." (one blank after the colon).
    for (int row = 0; row < 3; ++row)
        clickRow(grid, row, Qt::ControlModifier);
    QCOMPARE(totalsTexts(w), QStringList({"Toplam Fatura : . . .", "Toplam Tutar : . . .", "Ort. Vade : . . ."}));

    // A change of wholesaler leaves the texts as they are.
    clickRow(grid, 0);
    const QStringList before = totalsTexts(w);
    // Item 1 shows another wholesaler's list, yet the totals keep the earlier texts.
    chooseItem(w.companySelector(), 1);
    QCOMPARE(totalsTexts(w), before);
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
}

void TestMainWindow::totalsFollowEveryMouseAndKeyAction()
{
    // Whatever the user does with mouse or keys in the grid, once the
    // action is over the labels equal what is highlighted.
    TestPrefix prefix;
    // The amounts 1, 2 and 4 give each selection a unique sum: row 0 alone is 1, row 2 alone is 4,
    // all rows 7, rows 1 and 2 give 6.
    seedTable({invoice(4, "A DEPO", "1", 1), invoice(4, "B DEPO", "2", 2), invoice(4, "C DEPO", "3", 4)});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    const QString decimal = w.regional().decimalSeparator;
    // The amount text without a thousands separator, which holds only while the sums stay below
    // 1000.
    const auto amount = [&](int whole) { return "Toplam Tutar : " + QString::number(whole) + decimal + "00"; };
    const auto centre = [&](int row) { return grid->visualRect(grid->model()->index(row, 0)).center(); };
    const QStringList nothing = {"Toplam Fatura : . . .", "Toplam Tutar : . . .", "Ort. Vade : . . ."};

    // A right-click on another row highlights it alone.
    clickRow(grid, 0);
    QCOMPARE(totalsTexts(w).at(1), amount(1));
    // A right-click replaces the one-row selection with row 2 alone.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, centre(2));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(totalsTexts(w).mid(0, 2), QStringList({"Toplam Fatura : 1", amount(4)}));

    // A click on the empty area below the rows takes the highlight away.
    const QPoint below(centre(2).x(), grid->visualRect(grid->model()->index(2, 0)).bottom() + 40);
    QVERIFY(grid->viewport()->rect().contains(below));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, below);
    QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(totalsTexts(w), nothing);

    // A drag from the first row to the third highlights all three.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(0));
    QTest::mouseMove(grid->viewport(), centre(1));
    QTest::mouseMove(grid->viewport(), centre(2));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(2));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 3);
    QCOMPARE(totalsTexts(w).mid(0, 2), QStringList({"Toplam Fatura : 3", amount(7)}));

    // Keys: an arrow alone moves the cursor and clears the highlight,
    // Shift with an arrow highlights from there.
    grid->setFocus();
    // The drag left row 2 current. Up moves to row 1 and clears the selection, and Shift+Down then
    // selects rows 1 and 2, sum 2 + 4 = 6.
    QTest::keyClick(grid, Qt::Key_Up);
    QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(totalsTexts(w), nothing);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 2);
    QCOMPARE(totalsTexts(w).mid(0, 2), QStringList({"Toplam Fatura : 2", amount(6)}));

    // Neither a change of wholesaler nor an import touches them.
    const QStringList before = totalsTexts(w);
    // Switching to item 1 and back reloads the list but leaves the totals texts alone.
    chooseItem(w.companySelector(), 1);
    chooseItem(w.companySelector(), 0);
    QCOMPARE(totalsTexts(w), before);
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
}

void TestMainWindow::isAMainWindowForScreenReaders()
{
    // Announced as a window (a frame on the accessibility bus), named by
    // its caption, with the layout numbers kept (layoutFollowsTheDesign).
    TestPrefix prefix;
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(window);
    // Screen readers see a window named by its caption, and it is a QMainWindow.
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), w.windowTitle());
    QVERIFY(qobject_cast<QMainWindow *>(&w));
    QCOMPARE(w.size(), QSize(659, 398));
}

void TestMainWindow::totalsErrorIsShownAndListStaysUsable()
{
    TestPrefix prefix;
    seedTable({invoice(4, "A DEPO", "1", 5), invoice(4, "B DEPO", "2", 7)});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    clickRow(grid, 0);
    const QStringList before = totalsTexts(w);
    QCOMPARE(before.at(0), QString("Toplam Fatura : 1"));

    // The table goes away under the list: the totals cannot be read.
    w.invoiceTable().close();
    s.seam.setNextAnswers({DialogAnswer::Ok});
    // The Ctrl-click triggers the totals; the error box is answered by the queued Ok.
    clickRow(grid, 1, Qt::ControlModifier);
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
    QCOMPARE(totalsTexts(w), before);
    // The busy flag is cleared after the failure, so later selections can compute totals again.
    QVERIFY(!w.state().TotalsBusy);

    // Reopened by the selector, the totals work again.
    chooseItem(w.companySelector(), 1);
    chooseItem(w.companySelector(), 0);
    clickRow(grid, 0);
    clickRow(grid, 1, Qt::ControlModifier);
    QCOMPARE(totalsTexts(w).at(0), QString("Toplam Fatura : 2"));
    QCOMPARE(totalsTexts(w).at(1), QString("Toplam Tutar : 12") + w.regional().decimalSeparator + "00");
}

void TestMainWindow::enterAndDoubleClickOpenTheDetail()
{
    TestPrefix prefix;
    seedTable({invoice(4, "A DEPO", "F-1"), invoice(4, "B DEPO", "F-2")});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();

    QStringList shownInvoices;
    // The detail's invoice-number field is recorded, then the dialog is closed so the next trigger
    // can open it again.
    auto readAndClose = [&](QDialog &modal) {
        auto *detail = qobject_cast<TfrmInvoiceDetail *>(&modal);
        QVERIFY(detail);
        shownInvoices << detail->Edit3->text();
        detail->close();
    };

    // Enter works also while the command is switched off.
    clickRow(grid, 1);
    // With commands switched off, Enter on the grid still opens the detail of row 1.
    w.SetCommandsEnabled(false);
    s.seam.addNextWindow(readAndClose);
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_COMPARE(shownInvoices, QStringList({"F-2"}));
    w.SetCommandsEnabled(true);

    // A double-click: its first click makes the row current.
    s.seam.addNextWindow(readAndClose);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QTRY_COMPARE(shownInvoices, QStringList({"F-2", "F-1"}));

    // The menu command opens the detail of the current row as well, a third time.
    s.seam.addNextWindow(readAndClose);
    command(w, "miInvoiceDetail")->trigger();
    QTRY_COMPARE(shownInvoices.size(), 3);
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
}

void TestMainWindow::listCommandsWorkOnTheCurrentRow()
{
    TestPrefix prefix;
    InvoiceRecord taken = invoice(4, "B DEPO", "2");
    // VornID 25 marks row 1 as taken over.
    taken.vornId = 25;
    seedTable({invoice(4, "A DEPO", "1"), taken, invoice(4, "C DEPO", "3")});
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QTableView *grid = w.invoiceGrid();
    InvoiceListModel &model = w.listModel();

    // "Tekrar Aktarılabilir Hale Getir" on the taken-over invoice: no
    // question, VornID -1, the cursor stays on it.
    clickRow(grid, 1);
    const qint64 takenId = model.recordId(1);
    auto *popupItem = w.findChild<QMenu *>("PopupMenu")->actions().first();
    // Sets VornID to -1 without asking, and row 1 stays current.
    popupItem->trigger();
    QCOMPARE(w.invoiceTable().record(takenId)->vornId, -1);
    QCOMPARE(grid->currentIndex().row(), 1);

    // "Fatura Sil": "&Hayır" keeps it, "&Evet" deletes only the current one.
    s.seam.setNextAnswers({DialogAnswer::No, DialogAnswer::Yes});
    command(w, "miDeleteInvoice")->trigger();
    QCOMPARE(model.rowCount(), 3);
    command(w, "miDeleteInvoice")->trigger();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOfRecord(takenId), -1);
    QCOMPARE(s.seam.shownTexts(), QStringList(2, "Faturayı Listeden Çıkartmak İstiyormusunuz?"));
    // After the deletion the cursor stays on row 1, which is now the former third invoice.
    QCOMPARE(grid->currentIndex().row(), 1);
    QVERIFY(s.seam.unexpected().isEmpty());
}

// Three outcomes go on with startup; self-replacement does not.
void TestMainWindow::versionCheckOutcomes_data()
{
    QTest::addColumn<VersionCheckOutcome>("outcome");
    QTest::addColumn<bool>("started");
    QTest::newRow("current") << VersionCheckOutcome::Current << true;
    QTest::newRow("failed") << VersionCheckOutcome::Failed << true;
    QTest::newRow("not checked") << VersionCheckOutcome::NotChecked << true;
    QTest::newRow("self-replacement") << VersionCheckOutcome::SelfReplacement << false;
}

void TestMainWindow::versionCheckOutcomes()
{
    // The outcome reported by the version check decides between going on
    // with FinishStartup and closing for the self-replacement.
    QFETCH(VersionCheckOutcome, outcome);
    QFETCH(bool, started);
    TestPrefix prefix;
    DialogSeam seam;
    TfrmInvoice w(&seam);
    AboutRecorder about;
    about.install(w);
    // Counts startupFinished emissions, which happen once on the startup path.
    QSignalSpy finished(&w, &TfrmInvoice::startupFinished);
    w.onVersionCheckFinished(outcome);
    QCOMPARE(finished.size(), started ? 1 : 0);
    QCOMPARE(about.versionLines.size(), started ? 1 : 0);
    QCOMPARE(w.invoiceTable().isOpen(), started);
    // On the startup path the table is open and every command is on. For self-replacement only
    // help and close remain, and the table stays closed.
    QCOMPARE(enabledCommands(w), started ? allCommands : QStringList({"miHelp", "miClose"}));
    // Closing went through FormClose: the tax number was written.
    QCOMPARE(QFileInfo::exists(platform::Settings::defaultIniFileName()), !started);
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
}

// Without the setting, or with it empty, the default address is used. A set server gets the page
// path appended after its trailing slash.
void TestMainWindow::helpPageAddressComesFromTheSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("address");
    QTest::newRow("no setting") << QByteArray() << "http://www.kirvo.com.tr/medrova/index.html";
    QTest::newRow("own server") << QByteArray("[Medrova]\r\nYardimSunucusu=https://yardim.eczane.test/\r\n")
                                << "https://yardim.eczane.test/medrova/index.html";
    QTest::newRow("empty setting") << QByteArray("[Medrova]\r\nYardimSunucusu=\r\n")
                                   << "http://www.kirvo.com.tr/medrova/index.html";
}

void TestMainWindow::helpPageAddressComesFromTheSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, address);
    TestPrefix prefix;
    // The "no setting" row writes no ini at all.
    if (!ini.isEmpty())
        prefix.writeFile("drive_c/windows/Medrova.ini", ini);
    platform::SecretStore secrets;
    QCOMPARE(TfrmInvoice::helpPageAddress(platform::Settings(secrets)), address);
}

int main(int argc, char *argv[])
{
    // MedrovaApplication is constructed before the test object, so every test runs under the
    // program's own application class.
    MedrovaApplication app(argc, argv);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
