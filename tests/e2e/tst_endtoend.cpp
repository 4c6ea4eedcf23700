// The whole road of one wholesaler's invoices: the agent leaves its file, the
// import reads it, the transfer hands over to the host's tool (the stand-in,
// a real second process on the shared table), the list shows them as taken
// over, and "Aktarılanları Sil" removes them.
#include "RecordingMessages.h"
#include "TestPrefix.h"

#include "app/StartupContext.h"
#include "channels/ImportDispatcher.h"
#include "channels/WholesalerTable.h"
#include "platform/SecretStore.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceListActions.h"
#include "store/InvoiceListModel.h"
#include "store/InvoiceTable.h"
#include "transfer/TransferCommand.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::channels;
using namespace medrova::transfer;

namespace {

const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");

InvoiceRecord otherInvoice(int code, qint32 vornId, const QString &number)
{
    InvoiceRecord record;
    record.vornType = code;
    record.vornId = vornId;
    record.company = "Başka Ecza Deposu";
    record.invoiceNo = number;
    record.invoiceDate = "01.03.2024";
    record.invoiceTotal = 100;
    return record;
}

// "InvoiceNo VornID" of every shown row.
QStringList shownRows(const InvoiceListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, InvoiceListModel::ColInvoiceNo).data().toString() + " "
                + model.index(row, 0).data(InvoiceListModel::VornIdRole).toString();
    return rows;
}

// Imports the wholesaler `code`'s invoices as the program does after its
// start-up: the dispatcher over what start-up assembled.
channels::JobOutcome importWith(const app::StartupContext &startup, InvoiceTable &table, int code)
{
    channels::ImportDispatcher dispatcher(startup.importContext(table));
    channels::JobOutcome outcome;
    QObject::connect(&dispatcher, &channels::ImportDispatcher::jobFinished,
                     [&](const channels::JobOutcome &finished) { outcome = finished; });
    dispatcher.start(code);
    return outcome;
}

QStringList messagesOf(const channels::JobOutcome &outcome)
{
    QStringList texts;
    for (const channels::JobMessage &message : outcome.messages)
        texts << message.text;
    return texts;
}

// "InvoiceNo VornType VornID" of every record of the table.
QStringList allRecords(const InvoiceTable &table)
{
    QStringList rows;
    QSqlQuery query(table.database());
    query.exec("SELECT InvoiceNo, VornType, VornID FROM Fatura ORDER BY ID");
    while (query.next())
        rows << query.value(0).toString() + " " + query.value(1).toString() + " " + query.value(2).toString();
    return rows;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void agentFileToHostAndOffTheList()
    {
        TestPrefix prefix;
        // The Selçuk agent is installed: its registry value names its folder.
        prefix.writeFile("system.reg",
                         "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                         "[Software\\\\Boyut\\\\e-selcuk\\\\Settings] 1710000000\n"
                         "\"XMLPath\"=\"c:\\\\Boyut\\\\e-selcuk\\\\out\"\n");
        const QString agentFile = prefix.writeFile(
            "drive_c/Boyut/e-selcuk/out/e-fatura.xml", readFixture(MEDROVA_TEST_SOURCE_DIR, "selcuk-efatura.xml"));
        // The host program is installed on this machine.
        QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
        QVERIFY(QFile::copy(AKTAR_PROGRAM_FILE, prefix.onDriveC("vorn/tovrik/aktar.exe")));

        // Start-up: settings, registry folders, library, the table made.
        platform::SecretStore secrets;
        app::StartupContext startup(secrets);
        startup.create();
        QCOMPARE(startup.state().SelcukXmlFolder, QString("c:\\Boyut\\e-selcuk\\out\\"));
        InvoiceTable table;
        startup.prepareInvoiceTable(table);
        table.open();
        // Other wholesalers' invoices: one taken over before, one waiting.
        table.store(otherInvoice(5, 7, "GL-1"));
        table.store(otherInvoice(9, -1, "NV-1"));
        InvoiceListModel model(table, RegionalSettings::turkish());
        model.setWholesalerCode(4);
        RecordingMessages sink;
        sink.answer = true;

        // Import.
        const channels::JobOutcome imported = importWith(startup, table, 4);
        QCOMPARE(imported.wholesalerCode, 4);
        QCOMPARE(imported.storedInvoices, 2);
        QVERIFY2(imported.messages.isEmpty(), qPrintable(messagesOf(imported).join('\n')));
        QVERIFY(!QFile::exists(agentFile));
        // The list follows the table's changes through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(model), QStringList({"SE2024000101 -1", "SE2024000102 -1"}), 30000);

        // Transfer: the tool runs beside us and marks what it took.
        TransferCommand(DataFolder, channels::hostNameList(), sink).run(4);
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(model), QStringList({"SE2024000101 8", "SE2024000102 9"}), 60000);
        QVERIFY2(sink.informations.isEmpty() && sink.errors.isEmpty(),
                 qPrintable((sink.informations + sink.errors).join('\n')));

        // "Aktarılanları Sil" removes the taken-over ones of this wholesaler only.
        InvoiceListActions(table, model, sink).deleteTransferredInvoices();
        QCOMPARE(sink.questions.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 30000);
        QCOMPARE(allRecords(table), QStringList({"GL-1 5 7", "NV-1 9 -1"}));
    }

    // The demo prefix of scripts/run.sh: seeded once, its documents import,
    // and a run after an import puts a fresh agent file back.
    void demoPrefix()
    {
        TestPrefix prefix;
        const QString seed = QString(MEDROVA_BINARY_DIR) + "/bin/medrova-demo-seed";
        const auto runSeed = [&] {
            QProcess process;
            process.start(seed, {prefix.root()});
            return process.waitForFinished(60000) && process.exitCode() == 0;
        };
        QVERIFY(runSeed());
        const QString agentFile = prefix.onDriveC("Boyut/e-selcuk/out/e-fatura.xml");
        QVERIFY(QFile::exists(agentFile));
        QVERIFY(QFileInfo(prefix.onDriveC("vorn/tovrik/aktar.exe")).isExecutable());
        QVERIFY(QDir(prefix.onDriveC("vorn/tovrik/set")).exists());
        QFile::remove(prefix.onDriveC("Belgeler/cinar-ornek.xml"));
        QVERIFY(runSeed());
        QVERIFY(!QFile::exists(prefix.onDriveC("Belgeler/cinar-ornek.xml"))); // seeded once only

        platform::SecretStore secrets;
        app::StartupContext startup(secrets);
        startup.create();
        InvoiceTable table;
        startup.prepareInvoiceTable(table);
        table.open();
        const channels::JobOutcome imported = importWith(startup, table, 4);
        QVERIFY2(imported.messages.isEmpty(), qPrintable(messagesOf(imported).join('\n')));
        QCOMPARE(allRecords(table), QStringList({"SE2024004711 4 -1", "SE2024004712 4 -1", "SE2024004730 4 -1"}));
        QVERIFY(table.record(1)->company == "Selcuk Ecza Deposu");
        QVERIFY(table.record(1)->distributionList.count("\r\n") == 2); // two due entries

        QVERIFY(!QFile::exists(agentFile));
        QVERIFY(runSeed());
        QVERIFY(QFile::exists(agentFile));
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
