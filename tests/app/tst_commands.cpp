// "Faturaları Al" and "Faturaları Aktar" driven through the main window: the
// branches reach the table and the list, the messages reach the dialogs.
#include "AppTestSupport.h"
#include "TestPrefix.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

const QString tolmarinMessage =
    "Aktarma İşlemini VORN Eczane Programının Yüklü Olduğu Makinada Çalışan Tolmarin Programından Yapabilirsiniz!";

QByteArray selcukDocument()
{
    return readFixture(MEDROVA_TEST_SOURCE_DIR, "selcuk-efatura.xml");
}

// The Selçuk agent's folder named in the registry, with its document
// waiting there; the document's path.
QString writeSelcukAgentFile(const TestPrefix &prefix)
{
    prefix.writeFile("system.reg",
                     "WINE REGISTRY Version 2\n\n[Software\\\\Boyut\\\\e-selcuk\\\\Settings] 1710000000\n"
                     "\"XMLPath\"=\"c:\\\\Boyut\\\\e-selcuk\\\\out\"\n");
    return prefix.writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", selcukDocument());
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void agentFileIsImportedIntoTheListAndArchived();
    void missingAgentFileIsReported();
    void importErrorReachesTheStandardErrorBox();
    void pickedFileIsImportedAndKept();
    void galenosLibraryIsWrittenAndLoadedAtStart();
    void transferWithoutToolTellsWhereToTransfer();
    void transferWithoutSetFolderShowsOnlyTheFileError();
    void webBranchWithoutServerNamesTheSetting();
};

void TestCommands::agentFileIsImportedIntoTheListAndArchived()
{
    TestPrefix prefix;
    const QString agentFile = writeSelcukAgentFile(prefix);

    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QCOMPARE(w.state().SelcukXmlFolder, QString("c:\\Boyut\\e-selcuk\\out\\"));

    trigger(w, "miImportInvoices");
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
    // The list shows the new invoices at once, untransferred.
    QTRY_COMPARE(w.listModel().rowCount(), 2);
    QCOMPARE(w.listModel().data(w.listModel().index(0, 0), InvoiceListModel::VornIdRole).toInt(), -1);
    // The agent's file has left its folder and is kept in the archive.
    QVERIFY(!QFileInfo::exists(agentFile));
    const QString archive = platform::hostPath(dataFolder + "Arsiv\\");
    QDirIterator it(archive, {"*.xml"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());

    // A second press finds nothing until the agent writes again.
    s.seam.setNextAnswers({DialogAnswer::Ok});
    trigger(w, "miImportInvoices");
    QCOMPARE(s.seam.shownTexts(), QStringList{"Fatura Dosyası Bulunamadı!"});
    QTRY_COMPARE(w.listModel().rowCount(), 2);
}

void TestCommands::missingAgentFileIsReported()
{
    TestPrefix prefix;
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    selectWholesaler(w, 9); // Nevzat, no registry value: the bare file name
    s.seam.setNextAnswers({DialogAnswer::Ok});
    trigger(w, "miImportInvoices");
    QCOMPARE(s.seam.shownTexts(), QStringList{"Fatura Dosyası Bulunamadı! [e-fatura.xml]"});
}

void TestCommands::importErrorReachesTheStandardErrorBox()
{
    // The archive cannot be made: the invoices are stored, the error is
    // shown in the standard error box, the agent's file stays.
    TestPrefix prefix;
    const QString agentFile = writeSelcukAgentFile(prefix);
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    prefix.writeFile("drive_c/vorn/tolmar/data/Arsiv", "a file where the folder should be");

    s.seam.setNextAnswers({DialogAnswer::Ok});
    trigger(w, "miImportInvoices");
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
    QVERIFY2(s.seam.shown().first().text.contains("Arsiv"), qPrintable(s.seam.shown().first().text));
    QVERIFY(QFileInfo::exists(agentFile));
    QTRY_COMPARE(w.listModel().rowCount(), 2);
    // The command stays enabled, as ever.
    QVERIFY(w.findChild<QAction *>("miImportInvoices")->isEnabled());
}

void TestCommands::pickedFileIsImportedAndKept()
{
    TestPrefix prefix;
    const QString picked = prefix.writeFile("drive_c/Belgeler/cinar.xml", selcukDocument());
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    QString askedTitle;
    answerFileDialog(s.seam, picked, &askedTitle);
    selectWholesaler(w, 12);
    trigger(w, "miImportInvoices");
    QCOMPARE(askedTitle, QString("Koç Ecza Deposu Fatura Dosyasını Seçiniz"));
    QVERIFY2(s.seam.shown().isEmpty(), qPrintable(describe(s.seam.shown())));
    QTRY_COMPARE(w.listModel().rowCount(), 2);
    QVERIFY(QFileInfo::exists(picked));
}

void TestCommands::galenosLibraryIsWrittenAndLoadedAtStart()
{
    TestPrefix prefix;
    DialogSeam seam;
    TfrmInvoice w(&seam);
    QVERIFY2(seam.shown().isEmpty(), qPrintable(describe(seam.shown())));
    QVERIFY(QFileInfo::exists(w.state().ProgramFolder + "Galenos.dll"));
    QVERIFY(w.galenosLibrary().isLoaded());
    QVERIFY(w.galenosLibrary().resolve("Ayarlar"));
    QVERIFY(w.galenosLibrary().resolve("FaturalariYukle"));
}

void TestCommands::transferWithoutToolTellsWhereToTransfer()
{
    TestPrefix prefix;
    QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    selectWholesaler(w, 10);
    s.seam.setNextAnswers({DialogAnswer::Ok});
    trigger(w, "miTransferInvoices");
    QCOMPARE(s.seam.shownTexts(), QStringList{tolmarinMessage});
    // The name list is written before the tool is looked for.
    QFile list(prefix.onDriveC("vorn/tovrik/set/depo.ini"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll().count("\r\n"), 16);
}

void TestCommands::transferWithoutSetFolderShowsOnlyTheFileError()
{
    TestPrefix prefix;
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    s.seam.setNextAnswers({DialogAnswer::Ok});
    trigger(w, "miTransferInvoices");
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
    QVERIFY2(s.seam.shown().first().text.contains("depo.ini"), qPrintable(s.seam.shown().first().text));
}

void TestCommands::webBranchWithoutServerNamesTheSetting()
{
    TestPrefix prefix;
    StartedWindow s;
    QVERIFY(s.started);
    TfrmInvoice &w = s.window;
    selectWholesaler(w, 6);
    // The tax number is asked first; then the missing server is said, with
    // the place to write it, and nothing is requested.
    s.seam.addNextWindow([](QDialog &prompt) { prompt.accept(); });
    s.seam.setNextAnswers({DialogAnswer::Ok});
    trigger(w, "miImportInvoices");
    QCOMPARE(s.seam.shown().size(), 1);
    QCOMPARE(s.seam.shown().first().kind, DialogKind::StandardError);
    const QString text = s.seam.shown().first().text;
    QVERIFY2(text.contains("[Sunucular]") && text.contains("\"Dilek\""), qPrintable(text));
    QVERIFY(!w.displayPanel()->isVisible());
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
