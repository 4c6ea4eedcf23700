/*
 * Drives the main window and its dialogs the way the GUI tests need. Modal windows are answered
 * through the window's dialog seam, the window is shown and start-up waited for, and commands and
 * combo-box items are pressed with keys and clicks. The invoice table in dataFolder can be seeded
 * before a window opens. A failing QVERIFY or QCOMPARE inside a helper only returns from that
 * helper, while command() ends the whole run with qFatal.
 */
#include "AppTestSupport.h"

#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

using medrova::app::TfrmInvoice;
using medrova::documents::InvoiceRecord;

void AboutRecorder::install(medrova::app::TfrmInvoice &window)
{
    // Registered for every About window, not only the next one: each is read and accepted so that
    // start-up is not held up by it.
    window.dialogs().seam()->answerEvery(medrova::app::TfrmAbout::staticMetaObject, [this](QDialog &about) {
        versionLines << static_cast<medrova::app::TfrmAbout &>(about).versionLine();
        about.accept();
    });
}

void answerFileDialog(medrova::app::DialogSeam &seam, const QString &path, QString *title)
{
    seam.addNextWindow([path, title](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        QVERIFY2(files, "a file dialog");
        if (title)
            *title = files->windowTitle();
        files->selectFile(path);
        dialog.accept(); // QFileDialog::accept: checks the choice, then closes
    });
}

bool showAndFinishStartup(medrova::app::TfrmInvoice &window)
{
    QSignalSpy finished(&window, &medrova::app::TfrmInvoice::startupFinished);
    window.show();
    // The count check covers a start-up that already signalled during show(); only otherwise does
    // it wait, for up to ten seconds.
    return finished.count() > 0 || finished.wait(10000);
}

void whenModalOpens(const std::function<void(QWidget *)> &check)
{
    // Polls every 10 ms instead of blocking, because the caller goes on into exec(). The timer
    // deletes itself, and once the ten-second deadline has passed it stops without calling
    // `check`.
    auto *poll = new QTimer;
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (modal)
            check(modal);
    });
    poll->start(10);
}

QString describe(const QList<medrova::app::ShownDialog> &dialogs)
{
    QStringList lines;
    for (const medrova::app::ShownDialog &d : dialogs)
        lines << QString::number(int(d.kind)) + ": " + d.text;
    return lines.join('\n');
}

QAction *command(TfrmInvoice &window, const QString &name)
{
    auto *action = window.findChild<QAction *>(name);
    if (!action)
        qFatal("no command %s", qPrintable(name));
    return action;
}

void trigger(TfrmInvoice &window, const char *name)
{
    auto *action = window.findChild<QAction *>(name);
    QVERIFY(action && action->isEnabled());
    action->trigger();
}

void chooseItem(QComboBox *selector, int index)
{
    // End selects the last item, then one Up per step down to `index`: with 12 items and index 5,
    // that is six presses.
    QTest::keyClick(selector, Qt::Key_End);
    for (int i = selector->count() - 1; i > index; --i)
        QTest::keyClick(selector, Qt::Key_Up);
    QCOMPARE(selector->currentIndex(), index);
}

void selectWholesaler(TfrmInvoice &window, int code)
{
    // Code 4 is the first item, so code 9 is item 5.
    chooseItem(window.findChild<QComboBox *>("cbCompany"), code - 4);
    QCOMPARE(window.state().WholesalerCode, code);
}

InvoiceRecord invoice(int vornType, const QString &company, const QString &no, double total)
{
    InvoiceRecord r;
    r.vornType = vornType;
    r.vornId = -1;
    r.company = company;
    r.invoiceNo = no;
    r.invoiceDate = "01.02.2024";
    r.invoiceTotal = total;
    r.drugList = "a|\r\nb|\r\n";
    r.distributionList = "01.03.2024|" + QString::number(total) + "|\r\n";
    return r;
}

void seedTable(const QList<InvoiceRecord> &records)
{
    // The folder and the table are made first so that open() finds them.
    medrova::platform::ensureFolder(dataFolder);
    medrova::store::CreateInvoiceTable(dataFolder);
    medrova::store::InvoiceTable table;
    table.setFolder(dataFolder);
    table.open();
    for (const InvoiceRecord &r : records)
        table.store(r);
    table.close();
}

QString tableFile()
{
    return medrova::store::invoiceTableFile(dataFolder);
}

void clickRow(QTableView *grid, int row, Qt::KeyboardModifiers modifiers)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
}

QStringList totalsTexts(TfrmInvoice &window)
{
    QStringList texts;
    for (const char *name : {"lblToplamFatura", "lblToplamTutar", "lblOrtalamaVade"})
        texts << window.findChild<QLabel *>(name)->text();
    return texts;
}
