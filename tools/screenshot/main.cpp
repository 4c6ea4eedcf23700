// Renders the main window offscreen to a PNG, and optionally the About window
// and the current invoice's detail window:
//   screenshot <file.png> [<about.png> [<detail.png>]]
// With WINEPREFIX set, the window shows that prefix's invoices; otherwise a
// temporary prefix with a few demo invoices is made for the picture, shown
// with Turkish regional settings. Start-up runs to its end without showing
// the About window.
#include "app/AboutWindow.h"
#include "app/InvoiceDetailWindow.h"
#include "app/InvoiceWindow.h"
#include "documents/InvoiceDetail.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"
#include "app/MedrovaApplication.h"
#include "platform/RegionalSettings.h"
#include "platform/WindowsPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString dataFolder = u"c:\\vorn\\tolmar\\data\\"_s;

// One drug line: 18 fields, each closed by "|".
QString drugLine(int n)
{
    QStringList fields = {u"869%1"_s.arg(100000 + n), u"ILAC %1"_s.arg(n), u"2"_s, u"45,60"_s, u"8"_s};
    while (fields.size() < 18)
        fields << u"0"_s;
    return fields.join(u'|') + u"|\r\n"_s;
}

medrova::documents::InvoiceRecord demoInvoice(const QString &date, const QString &no, int lines, double total,
                                              qint32 vornId)
{
    medrova::documents::InvoiceRecord r;
    r.vornType = 4;
    r.vornId = vornId;
    r.company = u"SELÇUK ECZA DEPOSU A.Ş."_s;
    r.taxId = u"7600012345"_s;
    r.invoiceNo = no;
    r.invoiceDate = date;
    r.invoiceType = u"NORMAL"_s;
    r.invoiceTotal = total;
    for (int i = 1; i <= lines; ++i)
        r.drugList += drugLine(i);
    // Due amounts are held in the locale's decimal notation.
    QString half = QString::number(total / 2, 'f', 2);
    half.replace(u'.', medrova::platform::RegionalSettings::system().decimalSeparator);
    r.distributionList = u"15.04.2024|"_s + half + u"|\r\n"_s + u"15.05.2024|"_s + half + u"|\r\n"_s;
    return r;
}

void seedDemoInvoices()
{
    medrova::platform::ensureFolder(dataFolder);
    medrova::store::CreateInvoiceTable(dataFolder);
    medrova::store::InvoiceTable table;
    table.setFolder(dataFolder);
    table.open();
    table.store(demoInvoice(u"01.03.2024"_s, u"SLC2024000117"_s, 12, 4815.40, 341));
    table.store(demoInvoice(u"05.03.2024"_s, u"SLC2024000162"_s, 7, 1290.75, 342));
    table.store(demoInvoice(u"11.03.2024"_s, u"SLC2024000208"_s, 23, 9874.10, -1));
    table.store(demoInvoice(u"14.03.2024"_s, u"SLC2024000251"_s, 4, 612.00, -1));
    table.store(demoInvoice(u"19.03.2024"_s, u"SLC2024000297"_s, 15, 3308.25, -1));
    table.store(demoInvoice(u"22.03.2024"_s, u"SLC2024000330"_s, 9, 2045.90, -1));
    table.close();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QTemporaryDir> demoPrefix;
    if (qEnvironmentVariableIsEmpty("WINEPREFIX")) {
        demoPrefix = std::make_unique<QTemporaryDir>();
        QDir(demoPrefix->path()).mkpath(u"drive_c/windows"_s);
        qputenv("WINEPREFIX", QFile::encodeName(demoPrefix->path()));
        // The demo is shown as a Turkish pharmacy sees it.
        qputenv("LC_ALL", "tr_TR.UTF-8");
    }

    medrova::app::MedrovaApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: screenshot <file.png> [<about.png> [<detail.png>]]\n");
        return 2;
    }
    if (demoPrefix)
        seedDemoInvoices();

    // Messages are written to stderr instead of waiting for a person.
    medrova::app::DialogSeam seam;
    medrova::app::TfrmInvoice window(&seam);
    // The About window is not shown; with a second file name it is drawn there.
    const QString aboutFile = args.size() >= 3 ? args.at(2) : QString();
    seam.answerEvery(medrova::app::TfrmAbout::staticMetaObject, [&aboutFile](QDialog &about) {
        if (!aboutFile.isEmpty() && !about.grab().save(aboutFile, "PNG"))
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(aboutFile));
        about.accept();
    });
    QEventLoop started;
    QObject::connect(&window, &medrova::app::TfrmInvoice::startupFinished, &started, &QEventLoop::quit);
    QTimer::singleShot(30000, &started, &QEventLoop::quit);
    window.show();
    started.exec();

    // Two invoices selected, so the status strip shows its totals.
    QTableView *grid = window.invoiceGrid();
    if (grid->model()->rowCount() >= 4) {
        QItemSelectionModel *selection = grid->selectionModel();
        for (int row : {2, 3})
            selection->select(grid->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(grid->model()->index(3, 0), QItemSelectionModel::NoUpdate);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &release);
    }
    QCoreApplication::processEvents();

    for (const medrova::app::ShownDialog &d : seam.shown())
        std::fprintf(stderr, "message: %s\n", qUtf8Printable(d.text));

    const QString file = args.at(1);
    if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(file));
        return 1;
    }
    std::printf("%s\n", qUtf8Printable(file));

    // The detail window of the current invoice, drawn without being run.
    if (args.size() == 4) {
        const qint64 id = window.listModel().recordId(grid->currentIndex().row());
        const std::optional<medrova::documents::InvoiceRecord> record = window.invoiceTable().record(id);
        medrova::app::TfrmInvoiceDetail detail(
            medrova::documents::InvoiceDetail::compute(record ? &*record : nullptr, window.regional()), &window);
        if (!detail.grab().save(args.at(3), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(args.at(3)));
            return 1;
        }
    }
    return 0;
}
