// The wholesaler table against the program's fixed facts: codes and
// selector items, the host's names, where each wholesaler's document comes
// from, and the rules its reader follows.
#include "channels/WholesalerTable.h"

#include <QTest>

using namespace medrova;
using namespace medrova::channels;
using documents::InvoiceNumberSource;

Q_DECLARE_METATYPE(medrova::channels::SourceKind)
Q_DECLARE_METATYPE(medrova::channels::AfterReading)
Q_DECLARE_METATYPE(medrova::documents::InvoiceNumberSource)

class TestWholesalerTable : public QObject
{
    Q_OBJECT
private slots:
    // The table holds 12 rows in code order. Because row item has code item + 4, the loop also
    // fixes FirstWholesalerCode at 4. Selector item and code convert both ways, and findWholesaler
    // returns the address of the row inside wholesalers(), compared by pointer here.
    void selectorItemsAreCodesFromFour()
    {
        const QList<Wholesaler> &rows = wholesalers();
        QCOMPARE(rows.size(), 12);
        QCOMPARE(selectorTexts().size(), rows.size());
        for (int item = 0; item < rows.size(); ++item) {
            QCOMPARE(rows[item].code, item + FirstWholesalerCode);
            QCOMPARE(codeOfSelectorItem(item), std::optional<int>(item + 4));
            QCOMPARE(selectorItemOfCode(item + 4), item);
            QCOMPARE(findWholesaler(item + 4), &rows[item]);
            QVERIFY(!rows[item].selectorText.isEmpty());
        }
        // -1 and 12 lie just outside the 12 selector items and give no code.
        for (int outside : {-1, 12})
            QCOMPARE(codeOfSelectorItem(outside), std::nullopt);
        // Code 0 and code 3 lie below the first code, and 16 lies past the last code, 15, so no
        // row is found for any of them.
        for (int code : {0, 3, 16})
            QVERIFY(!findWholesaler(code));
        // A code with no row has no selector item and is reported as -1.
        QCOMPARE(selectorItemOfCode(3), -1);
    }

    // hostNameList has 16 entries indexed by code, so codes 0 to 3 have host names although they
    // have no wholesaler row. The host name is not the text the selector shows, as code 11 proves.
    void hostNamesAreNotTheSelectorTexts()
    {
        const QStringList names = hostNameList();
        QCOMPARE(names.size(), 16);
        QCOMPARE(names.mid(0, 4), QStringList({"Hedef Ecza Deposu", "İzmir Ecza Koop.", "İstanbul Ecza Koop.",
                                               "Bursa Ecza Koop."}));
        QCOMPARE(names.at(11), QString("Loreal Ecza Deposu"));
        QCOMPARE(findWholesaler(11)->selectorText, QString("Loreal Fatura Aktarımı"));
        QCOMPARE(names.at(15), QString("Lokman Ecza Deposu"));
    }

    // There is one row for each code from 4 to 15. Each row gives how the document is obtained,
    // its file name (empty where the source supplies none), what happens to the file after
    // reading, and the failure and status texts. The agent-file and fixed-file rows share one
    // not-found message and show no status text.
    void sources_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<SourceKind>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<AfterReading>("after");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("status");
        const QString notFound = "Fatura Dosyası Bulunamadı!";
        QTest::newRow("Selçuk") << 4 << SourceKind::AgentFile << "e-fatura.xml" << AfterReading::Consume << notFound
                                << "";
        QTest::newRow("Galenos") << 5 << SourceKind::Library << "" << AfterReading::Consume << notFound << "";
        QTest::newRow("Dilek") << 6 << SourceKind::HttpDownload << "dilek.xml" << AfterReading::Delete
                               << "Fatura Dosyası Dilek Ecza Deposundan Alınamadı!"
                               << "Dilek Ecza Deposu Bağlantısı Yapılıyor!";
        QTest::newRow("Emek") << 7 << SourceKind::HttpDownload << "emek.xml" << AfterReading::Delete
                              << "Fatura Dosyası Emek Ecza Deposundan Alınamadı!"
                              << "Emek Ecza Deposu Bağlantısı Yapılıyor!";
        QTest::newRow("Vet-iş") << 8 << SourceKind::FixedFile << "c:\\vetis\\efatura.xml" << AfterReading::Consume
                                << notFound << "";
        QTest::newRow("Nevzat") << 9 << SourceKind::AgentFile << "e-fatura.xml" << AfterReading::Consume << notFound
                                << "";
        QTest::newRow("Vetilpa") << 10 << SourceKind::AgentFile << "e-fatura.xml" << AfterReading::Consume
                                 << notFound << "";
        QTest::newRow("Loreal") << 11 << SourceKind::LoginService << "loreal.xml" << AfterReading::Keep
                                << "Fatura Dosyası Lorealden Alınamadı!" << "Loreal Bağlantısı Yapılıyor!";
        // Code 12 lets the user pick the file, so it has no fixed file name and no message.
        QTest::newRow("Çınar") << 12 << SourceKind::PickedFile << "" << AfterReading::Keep << "" << "";
        QTest::newRow("Yusufpaşa") << 13 << SourceKind::HttpDownload << "ypasa.xml" << AfterReading::Keep
                                   << "Fatura Dosyası YusufPaşa Ecza Deposundan Alınamadı!"
                                   << "Yusuf Paşa Bağlantısı Yapılıyor!";
        QTest::newRow("Meltem") << 14 << SourceKind::HttpDownload << "meltem.xml" << AfterReading::Delete
                                << "Fatura Dosyası Meltem Ecza Deposundan Alınamadı!"
                                << "Meltem Ecza Deposu Bağlantısı Yapılıyor!";
        QTest::newRow("Lokman") << 15 << SourceKind::HttpDownload << "lokman.xml" << AfterReading::Keep
                                << "Fatura Dosyası Lokman Ecza Deposundan Alınamadı!" << "Lokman Bağlantısı Yapılıyor!";
    }
    void sources()
    {
        QFETCH(int, code);
        QFETCH(SourceKind, source);
        QFETCH(QString, file);
        QFETCH(AfterReading, after);
        QFETCH(QString, failure);
        QFETCH(QString, status);
        // Every code in these rows lies in 4..15, which the first slot shows findWholesaler
        // resolves, so the result is dereferenced directly.
        const Wholesaler &row = *findWholesaler(code);
        QCOMPARE(row.source, source);
        QCOMPARE(row.file, file);
        QCOMPARE(row.afterReading, after);
        QCOMPARE(row.failureMessage, failure);
        QCOMPARE(row.statusText, status);
        // Only codes 9 and 10 put the path into their failure message. Only code 11 uses its own
        // document layout; every other code reads the common layout.
        QCOMPARE(row.failureNamesPath, code == 9 || code == 10);
        QCOMPARE(row.layout, code == 11 ? documents::DocumentLayout::Loreal : documents::DocumentLayout::Common);
    }

    // agentRegistryKeys lists three keys in a fixed order, and code 10 uses the third.
    void agentsAndDialogs()
    {
        QCOMPARE(agentRegistryKeys(), QStringList({"e-selcuk", "e-nevzat", "e-Depo"}));
        QCOMPARE(findWholesaler(10)->registryKey, QString("e-Depo"));
        // Code 12's picked-file dialog has its own caption.
        QCOMPARE(findWholesaler(12)->dialogCaption, QString("Koç Ecza Deposu Fatura Dosyasını Seçiniz"));
        // The date-range dialog the three wholesalers share.
        const struct
        {
            int code;
            const char *section;
            const char *caption;
            bool approval;
            bool stale;
        } ranges[] = {{13, "Yusufpasa", "Yusufpaşa Ecza Deposu", false, true},
                      {14, "Meltem", "", true, false},
                      {15, "Lokman", "Lokman Ecza Deposu", false, true}};
        // Codes 13, 14 and 15 all use the customer date-range dialog and each keeps its own
        // settings section. Code 14 alone sends an approval code, leaves the caption empty and
        // does not delete a stale file.
        for (const auto &expected : ranges) {
            const Wholesaler &row = *findWholesaler(expected.code);
            QCOMPARE(row.dialog, SourceDialog::CustomerDateRange);
            QCOMPARE(row.settingsSection, QString(expected.section));
            QCOMPARE(row.dialogCaption, QString(expected.caption));
            QCOMPARE(row.sendsApprovalCode, expected.approval);
            QCOMPARE(row.staleFileDeleted, expected.stale);
        }
        // Each of the other dialogs belongs to one code: 6 asks for a tax number, 7 for its own
        // connection, and 11 for its own date range.
        QCOMPARE(findWholesaler(6)->dialog, SourceDialog::TaxNumber);
        QCOMPARE(findWholesaler(7)->dialog, SourceDialog::EmekConnection);
        QCOMPARE(findWholesaler(11)->dialog, SourceDialog::LorealDateRange);
    }

    // Codes 4, 6, 9 and 10 require invoice type NORMAL and number invoices from sayfano. Codes 5
    // and 7 also require NORMAL but number from takipno and faturano. Codes 8 and 12 to 15 expect
    // an empty type with sayfano. Code 11 has no row because it does not use the common rules.
    void readerRules_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("normalType");
        QTest::addColumn<InvoiceNumberSource>("number");
        // addRow names each of these rows by its code alone.
        for (int code : {4, 6, 9, 10})
            QTest::addRow("%d", code) << code << true << InvoiceNumberSource::Sayfano;
        QTest::newRow("5 Galenos") << 5 << true << InvoiceNumberSource::Takipno;
        QTest::newRow("7 Emek") << 7 << true << InvoiceNumberSource::Faturano;
        for (int code : {8, 12, 13, 14, 15})
            QTest::addRow("%d", code) << code << false << InvoiceNumberSource::Sayfano;
    }
    void readerRules()
    {
        QFETCH(int, code);
        QFETCH(bool, normalType);
        QFETCH(InvoiceNumberSource, number);
        const documents::CommonReaderRules &rules = findWholesaler(code)->readerRules;
        QCOMPARE(rules.invoiceType, normalType ? QString("NORMAL") : QString());
        QCOMPARE(rules.invoiceNumber, number);
        // Emek's own rules, for Emek alone.
        const bool emek = code == 7;
        QCOMPARE(rules.company, emek ? QString("Emek Ecza Deposu") : QString());
        QCOMPARE(rules.compactDates, emek);
        QCOMPARE(rules.pharmacistPriceFromWholesalerPrice, emek);
        QCOMPARE(rules.reportEmptyDocument, emek);
    }
};

QTEST_GUILESS_MAIN(TestWholesalerTable)
#include "tst_wholesalertable.moc"
