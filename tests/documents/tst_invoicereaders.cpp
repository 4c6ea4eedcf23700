// The two invoice readers against a real invoice table in a temporary folder.
#include "RecordingMessages.h"
#include "TestPrefix.h"
#include "channels/WholesalerTable.h"
#include "documents/InvoiceReaders.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSink.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace Qt::Literals::StringLiterals;

// Runs the two invoice readers, ReadCommonInvoiceXml and ReadLorealInvoiceXml, end to end. Each
// test writes an XML document through the test prefix and runs a reader into an InvoiceTableSink
// over a freshly created invoice table in a temporary folder. It then reads the Fatura rows back
// and compares stored fields, outcome status and reported errors. init builds the table and
// cleanup tears down sink, table, folder and prefix in that order, so every test starts from an
// empty table. recordsOf returns rows in ID order, so records[0] is the first invoice stored;
// registering the status enum as a metatype lets it serve as a data-driven column.
Q_DECLARE_METATYPE(medrova::documents::ImportOutcome::Status)

namespace {

// Error text the readers report when a document is the no-invoices marker, or when a code 7
// document carries no invoice; tests compare it against RecordingMessages::errors.
const QString NoInvoices = u"Girilen Tarihte Fatura Bulunamadı!"_s;
// Error text reported for a document that cannot be parsed, and also when storing fails, as the
// StoreFailed tests expect.
const QString Faulty = u"Alınan Fatura Dosyası Hatalı!"_s;

// The reader's rules of the wholesaler with `code`, as its channel hands them over.
CommonReaderRules rulesOf(int code)
{
    const medrova::channels::Wholesaler *row = medrova::channels::findWholesaler(code);
    // When findWholesaler finds no row for the code, default-constructed rules are returned, so
    // the reader still runs with the common layout.
    return row ? row->readerRules : CommonReaderRules();
}

QByteArray fixture(const QString &name)
{
    // Fixtures are read from the source tree's fixtures folder, so a test's input does not depend
    // on the build directory.
    return readFixture(QStringLiteral(MEDROVA_TEST_SOURCE_DIR), u"fixtures/"_s + name);
}

QList<InvoiceRecord> recordsOf(const InvoiceTable &table)
{
    QList<InvoiceRecord> records;
    QSqlQuery query(table.database());
    // New rows get rising IDs and a re-read keeps a row's ID, so ID order is the order in which
    // invoices were first stored.
    query.exec(u"SELECT ID FROM Fatura ORDER BY ID"_s);
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    // The IDs are all collected and the query finished before record() is called, so this SELECT
    // is no longer active on the connection while record() does its own lookups.
    query.finish();
    for (qint64 id : ids)
        records << *table.record(id);
    return records;
}

// A common-layout document with one invoice, for the per-wholesaler rules.
QByteArray codesDocument()
{
    // Sayfano, takipno and faturano differ (S-1, T-1, F-1), so the data rows show which one each
    // wholesaler takes as the invoice number. The eight-digit dates, the iade type and the two
    // drug prices likewise expose each wholesaler's rewrites.
    return "<faturalar><sirket>Depo</sirket>"
           "<fatura><sayfano>S-1</sayfano><takipno>T-1</takipno><faturano>F-1</faturano>"
           "<tarih>20080315</tarih><faturatipi>iade</faturatipi>"
           "<vadeseldagilim><odemeplani><vade><vadetarihi>20080415</vadetarihi><vadetutari>10</vadetutari></vade>"
           "</odemeplani><ilac><isim>x</isim><depocufiyati>8,00</depocufiyati><eczacifiyati>7,50</eczacifiyati>"
           "<miad>20100131</miad></ilac></vadeseldagilim></fatura></faturalar>";
}

QByteArray invoicesDocument(const QList<QByteArray> &numbers)
{
    QByteArray xml = "<faturalar><sirket>Depo</sirket>";
    for (const QByteArray &number : numbers)
        xml += "<fatura><sayfano>" + number + "</sayfano><tarih>01.01.2008</tarih></fatura>";
    return xml + "</faturalar>";
}

// A document of about `megabytes` MB: invoices of two due entries and twenty drug lines.
QByteArray makeLargeDocument(int megabytes, int &invoices)
{
    QByteArray xml;
    // Reserving one MB beyond the target avoids reallocation, since the loop overshoots the target
    // by at most one invoice.
    xml.reserve(qsizetype(megabytes + 1) * 1024 * 1024);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<faturalar>\n<sirket>Büyük Depo</sirket>\n";
    // Counted here so the caller can compare it with storedInvoices and with the last invoice
    // number, B-<invoices>.
    invoices = 0;
    // For 50 MB the loop keeps appending whole invoices until the size reaches 52428800 bytes, so
    // the document ends a little over that.
    while (xml.size() < qsizetype(megabytes) * 1024 * 1024) {
        ++invoices;
        // The two due amounts are 100,25 and 50, so every invoice's expected total is 150.25.
        xml += "<fatura>\n  <sayfano>B-" + QByteArray::number(invoices) + "</sayfano>\n"
               "  <tarih>01.02.2008</tarih>\n  <vadeseldagilim>\n    <odemeplani>\n"
               "      <vade><vadetarihi>01.03.2008</vadetarihi><vadetutari>100,25</vadetutari></vade>\n"
               "      <vade><vadetarihi>01.04.2008</vadetarihi><vadetutari>50</vadetutari></vade>\n"
               "    </odemeplani>\n";
        // Twenty drug lines per invoice, so each stored drug list holds twenty CRLF-ended lines.
        for (int d = 0; d < 20; ++d)
            xml += "    <ilac><isim>İlaç " + QByteArray::number(d) + "</isim><barkodu>869900000000" + QByteArray::number(d)
                   + "</barkodu><ilackodu>K</ilackodu><etiketfiyati>10,50</etiketfiyati><depocufiyati>8,00</depocufiyati>"
                     "<eczacifiyati>7,50</eczacifiyati><miktar>10</miktar><mf>0</mf><iskontoorani1>0</iskontoorani1>"
                     "<iskontoorani2>0</iskontoorani2><iskontoorani3>0</iskontoorani3><iskontoorani4>0</iskontoorani4>"
                     "<eczkarorani>25</eczkarorani><ithal>H</ithal><kdv>8</kdv><ilactipi>R</ilactipi>"
                     "<miad>01.2010</miad></ilac>\n";
        xml += "  </vadeseldagilim>\n</fatura>\n";
    }
    return xml + "</faturalar>\n";
}

} // namespace

// Each slot is one test. init and cleanup run around every test function and every data row, so
// each row sees a fresh folder, table and message recorder.
class TestInvoiceReaders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commonDocument();
    void wholesalerRules_data();
    void wholesalerRules();
    void emekDateOfOtherLengthUnchanged();
    void emekWithoutInvoicesIsReported();
    void readingTwiceOverwrites();
    void galenosMatchedByTrackingNumber();
    void amountsFollowTheLocale_data();
    void amountsFollowTheLocale();
    void codePageDocument();
    void whiteSpace();
    void badInput_data();
    void badInput();
    void missingElements();
    void pipeInValue();
    void hugeValues();
    void deepNesting();
    void largeDocument();
    void documentIsOneTransaction();
    void invoicesBeforeAnErrorStay();
    void unwritableFileStoresNothing();

    void lorealDocument();
    void lorealTotals_data();
    void lorealTotals();
    void lorealSameInvoiceTwice();
    void lorealMarkerAndFaults();

private:
    // Writes under drive_c/vorn inside the test prefix and returns the path. readCommon always
    // uses fatura.xml, so each call replaces the previous document.
    QString writeDocument(const QByteArray &content, const QString &name = u"fatura.xml"_s);
    // Defaults to Turkish regional settings; the locale tests pass point-decimal settings to check
    // how amounts are written back.
    ImportOutcome readCommon(const QByteArray &content, int code,
                             const RegionalSettings &regional = RegionalSettings::turkish());
    // A fresh sink into m_table for one document.
    InvoiceTableSink &tableSink();

    // Teardown order is set by cleanup, not by this declaration order: the sink goes first because
    // it is built on *m_table.
    std::unique_ptr<TestPrefix> m_prefix;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<InvoiceTable> m_table;
    // Held in an optional so a new sink can be emplaced for each document and destroyed before the
    // table.
    std::optional<InvoiceTableSink> m_sink;
    // Collects reported errors. Tests that read more than once reset it between reads, so each
    // comparison sees only one read's messages.
    RecordingMessages m_messages;
};

void TestInvoiceReaders::init()
{
    m_prefix = std::make_unique<TestPrefix>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The table file is created in the folder first, so the InvoiceTable opened below finds it.
    CreateInvoiceTable(m_dir->path());
    m_table = std::make_unique<InvoiceTable>();
    m_table->setFolder(m_dir->path());
    m_table->open();
    // The test object lives across tests, so without this reset an earlier test's errors would
    // show up in this one's comparisons.
    m_messages = RecordingMessages();
}

void TestInvoiceReaders::cleanup()
{
    // The sink refers to the table, so it is destroyed first. The table's connection then closes
    // before its folder is removed.
    m_sink.reset();
    m_table.reset();
    m_dir.reset();
    m_prefix.reset();
}

QString TestInvoiceReaders::writeDocument(const QByteArray &content, const QString &name)
{
    return m_prefix->writeFile(u"drive_c/vorn/"_s + name, content);
}

InvoiceTableSink &TestInvoiceReaders::tableSink()
{
    // emplace destroys any sink left from an earlier read in this test, builds a new one over the
    // same table and returns a reference to it.
    return m_sink.emplace(*m_table);
}

ImportOutcome TestInvoiceReaders::readCommon(const QByteArray &content, int code, const RegionalSettings &regional)
{
    // rulesOf(code) passes the rules the wholesaler's channel would, so a test selects behaviour
    // by the code alone.
    return ReadCommonInvoiceXml(writeDocument(content), code, rulesOf(code), tableSink(), m_messages, regional);
}

void TestInvoiceReaders::commonDocument()
{
    const QString path = writeDocument(fixture(u"common_basic.xml"_s));
    const ImportOutcome outcome =
        ReadCommonInvoiceXml(path, 4, rulesOf(4), tableSink(), m_messages, RegionalSettings::turkish());
    QCOMPARE(outcome.status, ImportOutcome::Status::Imported);
    QCOMPARE(outcome.storedInvoices, 2);
    QVERIFY(m_messages.errors.isEmpty());
    // The file was cleaned in place.
    QVERIFY(readFileBytes(path).contains("<sirket>Selcuk Ecza Deposu</sirket>\r\n"));

    const QList<InvoiceRecord> records = recordsOf(*m_table);
    QCOMPARE(records.size(), 2);
    const InvoiceRecord &first = records[0];
    // A freshly stored invoice has vornId -1; readingTwiceOverwrites shows that a re-read puts it
    // back to -1.
    QCOMPARE(first.vornId, -1);
    QCOMPARE(first.vornType, 4);
    QCOMPARE(first.company, u"Selcuk Ecza Deposu"_s);
    QCOMPARE(first.taxId, u"1234567890"_s);
    QCOMPARE(first.eMail, u"info@selcuk.example"_s);
    QCOMPARE(first.accountNo, u"120.01.555"_s);
    QCOMPARE(first.invoiceNo, u"A-1001"_s);
    QCOMPARE(first.invoiceDate, u"15.03.2008"_s);
    QCOMPARE(first.invoiceType, u"NORMAL"_s);
    QCOMPARE(first.roundType, u"YOK"_s);
    // The total is the sum of the due amounts: 1234.56 + 100 + 0.5.
    QCOMPARE(first.invoiceTotal, 1234.56 + 100 + 0.5);
    // Each due entry becomes date|amount| ended by CRLF. The fixture's 1.234,56 loses its grouping
    // dot and is stored as 1234,56.
    QCOMPARE(first.distributionList, u"15.04.2008|1234,56|\r\n15.05.2008|100|\r\n15.06.2008|0,5|\r\n"_s);
    // The second group's line begins with 2; the drug outside every group is not read.
    QCOMPARE(first.drugList, u"1|ILAC SURUP 100 ml|8699000000001|K1|10,50|8,00|7,50|10|2|5|3|0|0|12,5|H|8|R|01.2010|\r\n"
                             u"2|agri kesici|||||2,25|1||||0|1|||18||02.2011|\r\n"_s);

    const InvoiceRecord &second = records[1];
    QCOMPARE(second.invoiceNo, u"A-1002"_s);
    QCOMPARE(second.invoiceDate, u"16.03.2008"_s);
    QCOMPARE(second.company, u"Selcuk Ecza Deposu"_s);
    // The second invoice has no due entries and no drugs, so both lists are null strings and the
    // total is 0.
    QCOMPARE(second.invoiceTotal, 0.0);
    QCOMPARE(second.distributionList, QString());
    QCOMPARE(second.drugList, QString());
}

void TestInvoiceReaders::wholesalerRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("dueLine");
    QTest::addColumn<QString>("drugLine");
    // The common form keeps date and amount as read. In the drug line, absent fields stay as empty
    // slots between pipes, and two slots read 0.
    const QString plainDue = u"20080415|10|\r\n"_s;
    const QString plainDrug = u"1|x||||8,00|7,50|||||0|0|||||20100131|\r\n"_s;
    QTest::newRow("4 Selçuk") << 4 << u"Depo"_s << u"S-1"_s << u"20080315"_s << u"NORMAL"_s << plainDue << plainDrug;
    // Code 4 takes the page number S-1 as the invoice number, while code 5 takes the tracking
    // number T-1.
    QTest::newRow("5 Galenos") << 5 << u"Depo"_s << u"T-1"_s << u"20080315"_s << u"NORMAL"_s << plainDue << plainDrug;
    QTest::newRow("6 Dilek") << 6 << u"Depo"_s << u"S-1"_s << u"20080315"_s << u"NORMAL"_s << plainDue << plainDrug;
    // Code 7 stores a fixed company name and takes faturano F-1. It rewrites eight-digit dates as
    // day/month/year (20080315 to 15/03/2008, 20100131 to 31/01/2010) and replaces the pharmacist
    // price 7,50 with the depot price 8,00.
    QTest::newRow("7 Emek") << 7 << u"Emek Ecza Deposu"_s << u"F-1"_s << u"15/03/2008"_s << u"NORMAL"_s
                            << u"15/04/2008|10|\r\n"_s << u"1|x||||8,00|8,00|||||0|0|||||31/01/2010|\r\n"_s;
    // Codes 8 and 12 to 15 store the iade type as IADE; every other code stores NORMAL for the
    // same document.
    QTest::newRow("8 Vet-iş") << 8 << u"Depo"_s << u"S-1"_s << u"20080315"_s << u"IADE"_s << plainDue << plainDrug;
    QTest::newRow("9 Nevzat") << 9 << u"Depo"_s << u"S-1"_s << u"20080315"_s << u"NORMAL"_s << plainDue << plainDrug;
    QTest::newRow("10 Vetilpa") << 10 << u"Depo"_s << u"S-1"_s << u"20080315"_s << u"NORMAL"_s << plainDue << plainDrug;
    for (int code : {12, 13, 14, 15})
        QTest::addRow("%d", code) << code << u"Depo"_s << u"S-1"_s << u"20080315"_s << u"IADE"_s << plainDue << plainDrug;
}

void TestInvoiceReaders::wholesalerRules()
{
    QFETCH(int, code);
    QFETCH(QString, company);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(QString, type);
    QFETCH(QString, dueLine);
    QFETCH(QString, drugLine);
    // codesDocument holds one invoice, so exactly one row is expected and value(0) yields it.
    QCOMPARE(readCommon(codesDocument(), code).storedInvoices, 1);
    const InvoiceRecord record = recordsOf(*m_table).value(0);
    QCOMPARE(record.vornType, code);
    QCOMPARE(record.company, company);
    QCOMPARE(record.invoiceNo, number);
    QCOMPARE(record.invoiceDate, date);
    QCOMPARE(record.invoiceType, type);
    QCOMPARE(record.distributionList, dueLine);
    QCOMPARE(record.drugList, drugLine);
}

void TestInvoiceReaders::emekDateOfOtherLengthUnchanged()
{
    QByteArray xml = codesDocument();
    // A seven-digit date does not fit the eight-digit shape that code 7 rewrites, so it is stored
    // as read.
    xml.replace("<tarih>20080315</tarih>", "<tarih>2008315</tarih>");
    readCommon(xml, 7);
    QCOMPARE(recordsOf(*m_table).value(0).invoiceDate, u"2008315"_s);
}

void TestInvoiceReaders::emekWithoutInvoicesIsReported()
{
    // The root carries company data but no fatura element.
    const QByteArray xml = "<faturalar><sirket>Emek</sirket><vergino>1</vergino></faturalar>";
    ImportOutcome outcome = readCommon(xml, 7);
    QCOMPARE(outcome.status, ImportOutcome::Status::NoInvoices);
    QCOMPARE(m_messages.errors, QStringList{NoInvoices});

    // Any other wholesaler says nothing.
    m_messages = RecordingMessages();
    outcome = readCommon(xml, 6);
    QCOMPARE(outcome.status, ImportOutcome::Status::Imported);
    QCOMPARE(outcome.storedInvoices, 0);
    QVERIFY(m_messages.errors.isEmpty());
    QVERIFY(recordsOf(*m_table).isEmpty());
}

void TestInvoiceReaders::readingTwiceOverwrites()
{
    const QByteArray original = fixture(u"common_basic.xml"_s);
    readCommon(original, 4);
    const QList<InvoiceRecord> before = recordsOf(*m_table);
    QCOMPARE(before.size(), 2);
    m_table->setVornId(before[0].id, 25); // taken over by the host program

    QByteArray changed = original;
    changed.replace("<vadetutari>1.234,56</vadetutari>", "<vadetutari>2.000</vadetutari>");
    changed.replace("<miktar>10</miktar>", "<miktar>12</miktar>");
    changed.replace("<vergino>1234567890</vergino>", "<vergino>99</vergino>");
    // The invoice numbers are the same as before, so both invoices update their rows instead of
    // adding new ones.
    QCOMPARE(readCommon(changed, 4).storedInvoices, 2);

    const QList<InvoiceRecord> after = recordsOf(*m_table);
    QCOMPARE(after.size(), 2);
    // The row keeps its id, but vornId returns to -1 and every changed field takes the new value.
    QCOMPARE(after[0].id, before[0].id);
    QCOMPARE(after[0].vornId, -1);
    QCOMPARE(after[0].taxId, u"99"_s);
    // 2.000 is read as 2000, so the total becomes 2000 + 100 + 0.5.
    QCOMPARE(after[0].invoiceTotal, 2000 + 100 + 0.5);
    QVERIFY(after[0].distributionList.startsWith(u"15.04.2008|2000|\r\n"_s));
    QVERIFY(after[0].drugList.contains(u"|7,50|12|2|"_s));
}

void TestInvoiceReaders::galenosMatchedByTrackingNumber()
{
    QByteArray xml = codesDocument();
    readCommon(xml, 5);
    // Only the page number changes. Code 5 matches invoices on the tracking number T-1, so the
    // second read updates the one row instead of adding another.
    xml.replace("<sayfano>S-1</sayfano>", "<sayfano>S-2</sayfano>");
    readCommon(xml, 5);
    const QList<InvoiceRecord> records = recordsOf(*m_table);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].invoiceNo, u"T-1"_s);
}

void TestInvoiceReaders::amountsFollowTheLocale_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<bool>("pointLocale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("total");
    // Dots group thousands in the document. The stored amount is written with the settings'
    // decimal mark: a comma for Turkish, a point for pointDecimal.
    QTest::newRow("grouped, comma locale") << QByteArray("1.234,56") << false << u"1234,56"_s << 1234.56;
    QTest::newRow("grouped, point locale") << QByteArray("1.234,56") << true << u"1234.56"_s << 1234.56;
    // \xC2\xA0 is a UTF-8 non-breaking space; it is dropped like a grouping mark.
    QTest::newRow("non-breaking space in a number") << QByteArray("1\xC2\xA0" "234,56") << false << u"1234,56"_s << 1234.56;
    // An unreadable amount is stored as 0 and adds nothing to the total.
    QTest::newRow("unreadable") << QByteArray("yok") << false << u"0"_s << 0.0;
    // Newlines and spaces around the amount are trimmed before it is parsed.
    QTest::newRow("indented") << QByteArray("\n      12,5\n    ") << false << u"12,5"_s << 12.5;
}

void TestInvoiceReaders::amountsFollowTheLocale()
{
    QFETCH(QByteArray, amount);
    QFETCH(bool, pointLocale);
    QFETCH(QString, stored);
    QFETCH(double, total);
    // One due entry and nothing else, so the distribution list is a single line and the total
    // equals that amount.
    const QByteArray xml = "<faturalar><fatura><sayfano>1</sayfano><vadeseldagilim><odemeplani><vade>"
                           "<vadetarihi>01.03.2008</vadetarihi><vadetutari>" + amount + "</vadetutari></vade>"
                           "</odemeplani></vadeseldagilim></fatura></faturalar>";
    readCommon(xml, 4, pointLocale ? RegionalSettings::pointDecimal() : RegionalSettings::turkish());
    const InvoiceRecord record = recordsOf(*m_table).value(0);
    QCOMPARE(record.distributionList, u"01.03.2008|"_s + stored + u"|\r\n"_s);
    QCOMPARE(record.invoiceTotal, total);
}

void TestInvoiceReaders::codePageDocument()
{
    // The declaration names windows-1254, so the bytes have to be decoded with that code page
    // rather than as UTF-8. The expected company and drug name below show the text as it is
    // stored.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1254\"?>\n<faturalar><sirket>\xDE\xFD\xF0 Ecza \x80</sirket>"
                           "<fatura><sayfano>1</sayfano><vadeseldagilim><odemeplani><vade><vadetarihi>01.03.2008"
                           "</vadetarihi><vadetutari>1\xA0" "234,5</vadetutari></vade></odemeplani><ilac><isim>\xDD\xE7"
                           "\xE9</isim></ilac></vadeseldagilim></fatura></faturalar>";
    QCOMPARE(readCommon(xml, 4).storedInvoices, 1);
    const InvoiceRecord record = recordsOf(*m_table).value(0);
    QCOMPARE(record.company, u"Sig Ecza \u20AC"_s);
    // The byte between 1 and 234,5 is dropped as a grouping mark, giving 1234.5.
    QCOMPARE(record.invoiceTotal, 1234.5);
    QVERIFY(record.drugList.startsWith(u"1|Ic\u00E9|"_s));
}

void TestInvoiceReaders::whiteSpace()
{
    // The expected values show that each text piece is trimmed unless an xml:space="preserve" is
    // in effect, and the pieces are joined without a separator. So "a ", "  b  c " and " d" become
    // ab cd, and 1, "2 " and a preserved " 3 " become 12 3. The fatura's default switches off the
    // root's preserve.
    const QByteArray xml = "<faturalar xml:space=\"preserve\"><sirket>  Depo   A </sirket>"
                           "<fatura xml:space=\"default\"><sayfano>\n    N-1\n</sayfano>"
                           "<yuvarlama xml:space=\"preserve\"> a\tb </yuvarlama><tarih> 01.01.2008 </tarih>"
                           "<vadeseldagilim><ilac><isim>a <![CDATA[  b  c ]]> d</isim>"
                           "<barkodu>   </barkodu><ilackodu xml:space=\"preserve\">   </ilackodu>"
                           "<etiketfiyati>1<x>2 <y xml:space=\"preserve\"> 3 </y></x></etiketfiyati>"
                           "</ilac></vadeseldagilim></fatura></faturalar>";
    readCommon(xml, 4);
    const InvoiceRecord record = recordsOf(*m_table).value(0);
    QCOMPARE(record.company, u"  Depo   A "_s); // preserved from the root
    QCOMPARE(record.invoiceNo, u"N-1"_s);
    QCOMPARE(record.roundType, u" a\tb "_s);
    QCOMPARE(record.invoiceDate, u"01.01.2008"_s);
    // The blank barkodu trims to empty, while the preserved ilackodu keeps its three spaces.
    QVERIFY2(record.drugList.startsWith(u"1|ab cd||   |12 3 |"_s), qPrintable(record.drugList));
}

void TestInvoiceReaders::badInput_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<ImportOutcome::Status>("status");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("company");
    using S = ImportOutcome::Status;
    // Empty, non-XML, truncated or two-root files are Faulty, report the Faulty text and store
    // nothing.
    QTest::newRow("empty file") << u"bad_empty.xml"_s << S::Faulty << QStringList{Faulty} << 0 << QString();
    QTest::newRow("not XML") << u"bad_not_xml.txt"_s << S::Faulty << QStringList{Faulty} << 0 << QString();
    QTest::newRow("truncated") << u"bad_truncated.xml"_s << S::Faulty << QStringList{Faulty} << 0 << QString();
    QTest::newRow("two roots") << u"bad_two_roots.xml"_s << S::Faulty << QStringList{Faulty} << 0 << QString();
    // The root's name is not checked: a document under another root still imports its invoice. A
    // root that is itself a fatura yields no invoice.
    QTest::newRow("root of another name") << u"common_other_root_name.xml"_s << S::Imported << QStringList{} << 1
                                          << QString();
    QTest::newRow("root is an invoice") << u"common_root_is_fatura.xml"_s << S::Imported << QStringList{} << 0
                                        << QString();
    // A file that is exactly the ERROR marker means no invoices for the date. A leading blank or
    // other casing makes it an ordinary faulty file.
    QTest::newRow("ERROR marker") << u"marker_error.txt"_s << S::NoInvoices << QStringList{NoInvoices} << 0
                                  << QString();
    QTest::newRow("blank before ERROR") << u"marker_leading_blank.txt"_s << S::Faulty << QStringList{Faulty} << 0
                                        << QString();
    QTest::newRow("Error in mixed case") << u"marker_mixed_case.txt"_s << S::Faulty << QStringList{Faulty} << 0
                                         << QString();
    // Entity references are not expanded: the company holds the reference text as written, and the
    // invoice is still stored.
    QTest::newRow("entity expansion") << u"common_billion_laughs.xml"_s << S::Imported << QStringList{} << 1
                                      << u"&lol9;"_s;
    QTest::newRow("external entity and DTD") << u"common_external_entity.xml"_s << S::Imported << QStringList{} << 1
                                             << u"&xxe;"_s;
}

void TestInvoiceReaders::badInput()
{
    QFETCH(QString, file);
    QFETCH(ImportOutcome::Status, status);
    QFETCH(QStringList, errors);
    QFETCH(int, stored);
    QFETCH(QString, company);
    const QByteArray original = fixture(file);
    const QString path = writeDocument(original);
    const ImportOutcome outcome =
        ReadCommonInvoiceXml(path, 4, rulesOf(4), tableSink(), m_messages, RegionalSettings::turkish());
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.storedInvoices, stored);
    QCOMPARE(m_messages.errors, errors);
    const QList<InvoiceRecord> records = recordsOf(*m_table);
    QCOMPARE(records.size(), stored);
    // A null company means that row skips the company check. Below, the file is compared byte for
    // byte only for the marker; every other non-empty input must have been rewritten to end with
    // CRLF.
    if (!company.isNull())
        QCOMPARE(records.value(0).company, company);
    // Only the marker leaves the file as it was.
    if (status == ImportOutcome::Status::NoInvoices)
        QCOMPARE(readFileBytes(path), original);
    else if (!original.isEmpty())
        QVERIFY(readFileBytes(path).endsWith("\r\n"));
}

void TestInvoiceReaders::missingElements()
{
    const ImportOutcome outcome = readCommon(fixture(u"common_missing_elements.xml"_s), 4);
    QCOMPARE(outcome.storedInvoices, 1);
    const InvoiceRecord record = recordsOf(*m_table).value(0);
    QCOMPARE(record.company, QString());
    QCOMPARE(record.invoiceNo, QString());
    QCOMPARE(record.invoiceDate, QString());
    QCOMPARE(record.invoiceTotal, 0.0);
    // A due entry with no child elements still gives a line: an empty date and an amount of 0.
    QCOMPARE(record.distributionList, u"|0|\r\n"_s);
    // Every drug slot stays empty except the two that read 0 when absent, as in codesDocument's
    // line.
    QCOMPARE(record.drugList, u"1|||||||||||0|0||||||\r\n"_s);
}

void TestInvoiceReaders::pipeInValue()
{
    readCommon(fixture(u"common_pipe_in_value.xml"_s), 6);
    QCOMPARE(recordsOf(*m_table).value(0).drugList, u"1|A|B|123|||||||||0|0||||||\r\n"_s);
}

void TestInvoiceReaders::hugeValues()
{
    QCOMPARE(readCommon(fixture(u"common_huge_numbers.xml"_s), 4).storedInvoices, 1);
    const InvoiceRecord record = recordsOf(*m_table).value(0);
    QCOMPARE(record.company, u"Firma adi otuz karakterden dah"_s); // cut to 30
    QCOMPARE(record.invoiceNo, u"12345678901234567890"_s);         // cut to 20
    QCOMPARE(record.invoiceDate, u"01.02.2008"_s);                 // cut to 10
    // 400 digits are out of range (0); six trailing digits make a whole number.
    QCOMPARE(record.distributionList, u"01.03.2008|0|\r\n01.04.2008|1E20|\r\n01.05.2008|1|\r\n"_s);
    // The out-of-range amount adds 0, so the total is 1e20 + 1.
    QCOMPARE(record.invoiceTotal, 1e20 + 1);
    // Drug fields are not cut to a length: all 400 nines reach the drug list.
    QVERIFY(record.drugList.contains(QString(400, u'9')));
}

void TestInvoiceReaders::deepNesting()
{
    // Two hundred thousand levels of elements nested inside a drug name.
    constexpr int Depth = 200000;
    QByteArray xml = "<faturalar><fatura><sayfano>D-1</sayfano><vadeseldagilim><ilac><isim>";
    for (int i = 0; i < Depth; ++i)
        xml += "<a>";
    xml += " z ";
    for (int i = 0; i < Depth; ++i)
        xml += "</a>";
    xml += "</isim></ilac></vadeseldagilim></fatura></faturalar>";
    // The text of the nested elements is gathered into the name and trimmed, giving z.
    QCOMPARE(readCommon(xml, 4).storedInvoices, 1);
    QVERIFY(recordsOf(*m_table).value(0).drugList.startsWith(u"1|z|"_s));

    // Unclosed deep nesting is a faulty file, not a crash.
    m_messages = RecordingMessages();
    QCOMPARE(readCommon(QByteArray("<faturalar>") + QByteArray("<x>").repeated(Depth), 4).status,
             ImportOutcome::Status::Faulty);
    // So is a document type declaration nested without end.
    QCOMPARE(readCommon("<!DOCTYPE faturalar [" + QByteArray("<![").repeated(Depth) + "]><faturalar/>", 4).status,
             ImportOutcome::Status::Faulty);
}

void TestInvoiceReaders::largeDocument()
{
    int invoices = 0;
    // About 50 MB; invoices receives how many invoices were written.
    const QByteArray xml = makeLargeDocument(50, invoices);
    const ImportOutcome outcome = readCommon(xml, 6);
    QCOMPARE(outcome.status, ImportOutcome::Status::Imported);
    QCOMPARE(outcome.storedInvoices, invoices);
    const QList<InvoiceRecord> records = recordsOf(*m_table);
    QCOMPARE(records.size(), invoices);
    const InvoiceRecord &last = records.last();
    QCOMPARE(last.invoiceNo, u"B-"_s + QString::number(invoices));
    // Büyük Depo in the document is stored as Buyuk Depo, so the company text loses the marks on
    // its letters.
    QCOMPARE(last.company, u"Buyuk Depo"_s);
    // 100,25 + 50 from the last invoice's two due entries.
    QCOMPARE(last.invoiceTotal, 150.25);
    QCOMPARE(last.drugList.count(u"\r\n"_s), 20);
}

void TestInvoiceReaders::documentIsOneTransaction()
{
    int commits = 0;
    // The listener counts changes reported by the table, so a count of 1 for four invoices shows
    // the whole document was committed as one transaction.
    m_table->setChangeListener([&commits] { ++commits; });
    QCOMPARE(readCommon(invoicesDocument({"1", "2", "3", "4"}), 4).storedInvoices, 4);
    QCOMPARE(commits, 1);
}

void TestInvoiceReaders::invoicesBeforeAnErrorStay()
{
    // The engine refuses one invoice in the middle of the document.
    QSqlQuery trigger(m_table->database());
    // The trigger aborts any insert whose InvoiceNo is BOOM, so the third of the four invoices
    // fails inside the sink.
    QVERIFY(trigger.exec(u"CREATE TRIGGER Refuse BEFORE INSERT ON Fatura WHEN NEW.InvoiceNo = 'BOOM' "
                         u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    const ImportOutcome outcome = readCommon(invoicesDocument({"A", "B", "BOOM", "C"}), 4);
    // The document is not at fault: reading it again completes it.
    QCOMPARE(outcome.status, ImportOutcome::Status::StoreFailed);
    QVERIFY2(outcome.storeProblem.contains(u"refused"_s), qPrintable(outcome.storeProblem));
    // A and B were committed before the failure and C is never stored, so two are counted. The
    // user sees the Faulty text, while storeProblem carries the database's message.
    QCOMPARE(outcome.storedInvoices, 2);
    QCOMPARE(m_messages.errors, QStringList{Faulty});

    // Another connection sees them: they are committed.
    InvoiceTable other;
    other.setFolder(m_dir->path());
    other.open();
    const QList<InvoiceRecord> records = recordsOf(other);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].invoiceNo, u"A"_s);
    QCOMPARE(records[1].invoiceNo, u"B"_s);
}

void TestInvoiceReaders::unwritableFileStoresNothing()
{
    const QString path = writeDocument(invoicesDocument({"1", "2"}));
    // The file is made read-only. The assertions below expect the read to fail with StoreFailed
    // before any invoice is stored.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Opening for append checks writability without truncating the document.
    auto writable = [&path] { return QFile(path).open(QIODevice::WriteOnly | QIODevice::Append); };
    // Permissions do not stop the super-user; the immutable flag does.
    bool immutable = false;
    if (writable())
        immutable = QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
    // The guard is created before the skip, so the immutable flag is cleared on every exit and the
    // temporary folder can be removed.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(u"chattr"_s, {u"-i"_s, path});
    });
    if (writable())
        QSKIP("no way to make a file unwritable here");

    const ImportOutcome outcome =
        ReadCommonInvoiceXml(path, 4, rulesOf(4), tableSink(), m_messages, RegionalSettings::turkish());
    QCOMPARE(outcome.status, ImportOutcome::Status::StoreFailed);
    QVERIFY(!outcome.storeProblem.isEmpty());
    QCOMPARE(outcome.storedInvoices, 0);
    QCOMPARE(m_messages.errors, QStringList{Faulty});
    QVERIFY(recordsOf(*m_table).isEmpty());
}

void TestInvoiceReaders::lorealDocument()
{
    const QString path = writeDocument(fixture(u"loreal_basic.xml"_s));
    // This reader takes no wholesaler code or rules; its rows are stored with vornType 11 and
    // without tax, e-mail or account data.
    const ImportOutcome outcome = ReadLorealInvoiceXml(path, tableSink(), m_messages, RegionalSettings::turkish());
    QCOMPARE(outcome.status, ImportOutcome::Status::Imported);
    QCOMPARE(outcome.storedInvoices, 2);
    QVERIFY(m_messages.errors.isEmpty());
    const QList<InvoiceRecord> records = recordsOf(*m_table);
    QCOMPARE(records.size(), 2);
    const InvoiceRecord &first = records[0];
    QCOMPARE(first.vornId, -1);
    QCOMPARE(first.vornType, 11);
    QCOMPARE(first.company, u"LOREAL"_s);
    QCOMPARE(first.taxId, QString());
    QCOMPARE(first.eMail, QString());
    QCOMPARE(first.accountNo, QString());
    QCOMPARE(first.invoiceNo, u"L-100"_s);
    // The date is stored in the year-month-day form it has in the document, with no rewrite.
    QCOMPARE(first.invoiceDate, u"2008-03-15"_s);
    QCOMPARE(first.invoiceType, u"NORMAL"_s);
    QCOMPARE(first.roundType, QString());
    QCOMPARE(first.invoiceTotal, 1234.56);
    QCOMPARE(first.distributionList, QString());
    // Every detail line starts with 1, and prices keep a point decimal (4.125) in the drug list.
    QCOMPARE(first.drugList, u"1|Sampuan 250 ml|3600000000001||10|10|10|3|0|0|0|0|0|0|0|18|||\r\n"
                             u"1|Krem|||4.125|4.125|4.125|1|0|0|0|0|0|0|0|18|||\r\n"_s);
    const InvoiceRecord &second = records[1];
    QCOMPARE(second.invoiceNo, u"L-101"_s);
    QCOMPARE(second.invoiceTotal, 99.5); // no detail lines: keeps its stated total
    QCOMPARE(second.drugList, QString());
}

void TestInvoiceReaders::lorealTotals_data()
{
    QTest::addColumn<QByteArray>("total");
    QTest::addColumn<bool>("pointLocale");
    QTest::addColumn<double>("expected");
    // With Turkish settings, either a point or a comma is taken as the decimal mark.
    QTest::newRow("point") << QByteArray("1234.56") << false << 1234.56;
    QTest::newRow("comma") << QByteArray("1234,56") << false << 1234.56;
    // Two different marks make the total unreadable, so it is stored as 0.
    QTest::newRow("two marks") << QByteArray("1,234.56") << false << 0.0;
    // The minus is read as a mark too, so -5 is stored as 0.5.
    QTest::newRow("sign becomes a mark") << QByteArray("-5") << false << 0.5;
    QTest::newRow("empty") << QByteArray() << false << 0.0;
    // Point-decimal settings also accept a comma as the decimal mark.
    QTest::newRow("point locale") << QByteArray("1234,56") << true << 1234.56;
}

void TestInvoiceReaders::lorealTotals()
{
    QFETCH(QByteArray, total);
    QFETCH(bool, pointLocale);
    QFETCH(double, expected);
    // The smallest document this reader stores: one Invoice with a number and a stated total,
    // under a root named x.
    const QString path = writeDocument("<x><Invoice><strInvoiceNumber>1</strInvoiceNumber><ToplamTutar>" + total
                                       + "</ToplamTutar></Invoice></x>");
    ReadLorealInvoiceXml(path, tableSink(), m_messages,
                         pointLocale ? RegionalSettings::pointDecimal() : RegionalSettings::turkish());
    QCOMPARE(recordsOf(*m_table).value(0).invoiceTotal, expected);
}

void TestInvoiceReaders::lorealSameInvoiceTwice()
{
    const QString path = writeDocument(
        "<x><Invoice><strInvoiceNumber>7</strInvoiceNumber><dtInvoiceDate>2008-01-01</dtInvoiceDate>"
        "<ToplamTutar>1</ToplamTutar></Invoice><Invoice><strInvoiceNumber>7</strInvoiceNumber>"
        "<dtInvoiceDate>2008-01-01</dtInvoiceDate><ToplamTutar>2</ToplamTutar><InvoiceDetail><strProductName>P"
        "</strProductName></InvoiceDetail></Invoice></x>");
    // Both Invoice elements are written, so storedInvoices is 2. They share number and date, so
    // the second overwrites the first, leaving one row with total 2 and the P drug line.
    QCOMPARE(ReadLorealInvoiceXml(path, tableSink(), m_messages, RegionalSettings::turkish()).storedInvoices, 2);
    const QList<InvoiceRecord> records = recordsOf(*m_table);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].invoiceTotal, 2.0);
    QVERIFY(records[0].drugList.startsWith(u"1|P|"_s));
}

void TestInvoiceReaders::lorealMarkerAndFaults()
{
    const RegionalSettings turkish = RegionalSettings::turkish();
    // The bare ERROR line, ended by CRLF, is the no-invoices marker for this reader too.
    ImportOutcome outcome = ReadLorealInvoiceXml(writeDocument("ERROR\r\n"), tableSink(), m_messages, turkish);
    QCOMPARE(outcome.status, ImportOutcome::Status::NoInvoices);
    QCOMPARE(m_messages.errors, QStringList{NoInvoices});

    m_messages = RecordingMessages();
    // An unclosed Invoice element makes the document Faulty.
    outcome = ReadLorealInvoiceXml(writeDocument("<x><Invoice>"), tableSink(), m_messages, turkish);
    QCOMPARE(outcome.status, ImportOutcome::Status::Faulty);
    QCOMPARE(m_messages.errors, QStringList{Faulty});

    // No invoices: nothing to report.
    m_messages = RecordingMessages();
    // A root with no Invoice is a successful import of nothing and reports no error.
    outcome = ReadLorealInvoiceXml(writeDocument("<x/>"), tableSink(), m_messages, turkish);
    QCOMPARE(outcome.status, ImportOutcome::Status::Imported);
    QVERIFY(m_messages.errors.isEmpty());
    QVERIFY(recordsOf(*m_table).isEmpty());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestInvoiceReaders)
#include "tst_invoicereaders.moc"
