// "Faturaları Aktar" on the Wine road: the host's take-over tool is a
// Windows program (the mingw-w64 stand-in of aktar.exe) that starts through
// wine in the prefix, in its own folder, with "F" and the wholesaler's code.
#include "RecordingMessages.h"
#include "TestPrefix.h"

#include "documents/InvoiceRecord.h"
#include "channels/WholesalerTable.h"
#include "store/InvoiceTable.h"
#include "transfer/TransferCommand.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace medrova::store;
using namespace medrova::transfer;
using medrova::documents::InvoiceRecord;

namespace {

// Same host-style data folder; CreateInvoiceTable, the table and the command all take it.
const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");

// An invoice not yet taken over by the host; vornType holds the wholesaler's code.
InvoiceRecord invoice(int code, const QString &number)
{
    InvoiceRecord r;
    // -1 shows as "-" in invoiceMarks: only a VornID above 0 counts as taken over.
    r.vornId = -1;
    r.vornType = code;
    r.company = QStringLiteral("Dilek Ecza Deposu");
    r.invoiceNo = number;
    r.invoiceDate = QStringLiteral("05.03.2024");
    r.invoiceTotal = 10;
    return r;
}

// The lines of the stand-in's record: working folder, command line, outcome.
QList<QStringList> records(const SharedWinePrefix &prefix)
{
    QList<QStringList> lines;
    const QString text = QString::fromUtf8(readFileBytes(prefix.onDriveC("vorn/tovrik/aktar-kayit.txt")));
    // Records are CR LF lines of tab-separated fields; empty parts are skipped so a trailing line
    // end adds no record.
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.append(line.split(u'\t'));
    return lines;
}

// "InvoiceNo:VornID" of every invoice, in order.
QStringList invoiceMarks(InvoiceTable &table)
{
    QSqlQuery query(table.database());
    query.exec(QStringLiteral("SELECT InvoiceNo, VornID FROM Fatura ORDER BY ID"));
    QStringList marks;
    while (query.next())
        marks.append(query.value(0).toString() + u':' + (query.value(1).toInt() > 0 ? u'+' : u'-'));
    return marks;
}

} // namespace

class TestTransferWine : public QObject
{
    Q_OBJECT

private slots:
    void toolStartsThroughWine_data()
    {
        QTest::addColumn<bool>("withMarker");
        QTest::addColumn<int>("code");
        QTest::newRow("table out of the tool's reach: it only records") << false << 10;
        QTest::newRow("the tool takes the invoices over") << true << 6;
    }
    void toolStartsThroughWine()
    {
        QFETCH(bool, withMarker);
        QFETCH(int, code);
        SharedWinePrefix prefix({QStringLiteral("vorn")});
        // Skips with the prefix's own reason when no usable wine prefix could be set up.
        if (!prefix.isReady())
            QSKIP(qPrintable(prefix.problem()));
        if (!QFile::exists(WINDOWS_AKTAR))
            QSKIP("the Windows stand-in of aktar.exe was not built (no mingw-w64)");

        QDir().mkpath(prefix.onDriveC("vorn/tovrik/set"));
        QDir().mkpath(prefix.onDriveC("vorn/tolmar/data"));
        QVERIFY(QFile::copy(WINDOWS_AKTAR, prefix.onDriveC("vorn/tovrik/aktar.exe")));
        if (withMarker) {
            // The native stand-in reaches the table, as Z: sees it.
            QFile marker(prefix.onDriveC("vorn/tovrik/aktar-isaretci.txt"));
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.write("Z:" + QDir::toNativeSeparators(NATIVE_AKTAR).toUtf8() + "\r\n");
        }
        // Three invoices, two for code 6 and one for code 7, none taken over yet.
        CreateInvoiceTable(DataFolder);
        InvoiceTable table;
        table.setFolder(DataFolder);
        table.open();
        table.store(invoice(6, QStringLiteral("DL-1")));
        table.store(invoice(7, QStringLiteral("EM-1")));
        table.store(invoice(6, QStringLiteral("DL-2")));

        RecordingMessages sink;
        // run returns while the tool may still be starting, so the record is polled below.
        TransferCommand(DataFolder, medrova::channels::hostNameList(), sink).run(code);
        QVERIFY(sink.informations.isEmpty());
        QVERIFY(QFile::exists(prefix.onDriveC("vorn/tovrik/set/depo.ini")));

        // The tool runs beside the program; its record says when it ran.
        QTRY_COMPARE_WITH_TIMEOUT(records(prefix).size(), 1, 120000);
        const QStringList record = records(prefix).first();
        QCOMPARE(record.size(), 3);
        // Compared in lower case, since the path's letter case may differ as reported inside wine.
        QCOMPARE(record[0].toLower(), QStringLiteral("c:\\vorn\\tovrik"));
        QString commandLine = record[1];
        // Quotes are dropped so a quoted program path compares the same; code 6 gives
        // "c:\vorn\tovrik\aktar.exe f6".
        commandLine.remove(u'"');
        QCOMPARE(commandLine.toLower(), QStringLiteral("c:\\vorn\\tovrik\\aktar.exe f%1").arg(code));
        if (!withMarker) {
            QCOMPARE(record[2], QStringLiteral("tablo-yok"));
            QCOMPARE(invoiceMarks(table), QStringList({"DL-1:-", "EM-1:-", "DL-2:-"}));
            return;
        }
        QCOMPARE(record[2], QStringLiteral("isaretci-baslatildi"));
        // The table is changed by another process after the record is written, so it is polled as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(invoiceMarks(table), QStringList({"DL-1:+", "EM-1:-", "DL-2:+"}), 120000);
    }
};

QTEST_GUILESS_MAIN(TestTransferWine)
#include "tst_transferwine.moc"
