#include "RecordingMessages.h"
#include "TestPrefix.h"

#include "channels/ImportDispatcher.h"
#include "documents/InvoiceReaders.h"
#include "platform/Error.h"
#include "platform/NativeLibrary.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::channels;

namespace {

const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");
const QDateTime Clock(QDate(2024, 3, 5), QTime(14, 30, 12));

QByteArray fixture(const char *name)
{
    return readFixture(QStringLiteral(MEDROVA_TEST_SOURCE_DIR), QString::fromLatin1(name));
}

// (InvoiceNo, VornType, VornID) of every record, in ID order.
QStringList records(const InvoiceTable &table)
{
    QStringList result;
    QSqlQuery query(table.database());
    query.exec(QStringLiteral("SELECT InvoiceNo, VornType, VornID FROM Fatura ORDER BY ID"));
    while (query.next())
        result << query.value(0).toString() + "/" + query.value(1).toString() + "/" + query.value(2).toString();
    return result;
}

} // namespace

class TestImportDispatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestPrefix> prefix;
    std::unique_ptr<InvoiceTable> table;
    RecordingMessages sink;
    QString oldCurrent;

    ImportContext context()
    {
        ImportContext c;
        c.programFolder = prefix->onDriveC("medrova/");
        c.dataFolder = DataFolder;
        c.selcukXmlFolder = QStringLiteral("c:\\Boyut\\e-selcuk\\out\\");
        c.nevzatXmlFolder = QStringLiteral("c:\\Boyut\\e-nevzat\\");
        c.depoXmlFolder = QStringLiteral("c:\\Boyut\\e-Depo\\");
        c.table = table.get();
        c.messages = &sink;
        c.regional = RegionalSettings::turkish();
        c.now = [] { return Clock; };
        return c;
    }
    QString archived(const QString &name) const
    {
        return prefix->onDriveC("vorn/tolmar/data/Arsiv/2024-03-05/" + name);
    }

private slots:
    void init()
    {
        oldCurrent = QDir::currentPath();
        prefix = std::make_unique<TestPrefix>();
        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        table = std::make_unique<InvoiceTable>();
        table->setFolder(DataFolder);
        table->open();
        sink = {};
    }
    void cleanup()
    {
        QDir::setCurrent(oldCurrent);
        table.reset();
        prefix.reset();
    }

    void agentFileIsImportedAndArchived_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("agentFile"); // relative to drive_c, as the agent wrote it
        QTest::addColumn<QString>("archivedName");
        QTest::newRow("Selçuk") << 4 << "Boyut/e-selcuk/out/e-fatura.xml" << "e-fatura-143012-1.xml";
        QTest::newRow("Vet-iş, fixed path") << 8 << "vetis/efatura.xml" << "efatura-143012-1.xml";
        QTest::newRow("Nevzat") << 9 << "Boyut/e-nevzat/e-fatura.xml" << "e-fatura-143012-1.xml";
        QTest::newRow("Vetilpa, agent name in other case") << 10 << "boyut/E-DEPO/E-Fatura.XML"
                                                            << "E-Fatura-143012-1.XML";
    }
    void agentFileIsImportedAndArchived()
    {
        QFETCH(int, code);
        QFETCH(QString, agentFile);
        QFETCH(QString, archivedName);
        const QString written = prefix->writeFile("drive_c/" + agentFile, fixture("agent-invoices.xml"));

        ImportDispatcher(context()).importInvoices(code);

        const QString c = QString::number(code);
        QCOMPARE(records(*table), QStringList({"SE2024000101/" + c + "/-1", "SE2024000102/" + c + "/-1"}));
        QVERIFY2(sink.informations.isEmpty() && sink.errors.isEmpty(), qPrintable(sink.informations.join('\n')));
        QVERIFY(!QFile::exists(written)); // consumed, as the agent expects
        QFile kept(archived(archivedName));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        QVERIFY(kept.readAll().contains("SE2024000102"));
    }

    void missingAgentFile_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("Selçuk") << 4 << "Fatura Dosyası Bulunamadı!";
        QTest::newRow("Vet-iş") << 8 << "Fatura Dosyası Bulunamadı!";
        QTest::newRow("Nevzat") << 9 << "Fatura Dosyası Bulunamadı! [c:\\Boyut\\e-nevzat\\e-fatura.xml]";
        QTest::newRow("Vetilpa") << 10 << "Fatura Dosyası Bulunamadı! [c:\\Boyut\\e-Depo\\e-fatura.xml]";
    }
    void missingAgentFile()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        // A folder of the right name is no file.
        QDir().mkpath(prefix->onDriveC("Boyut/e-nevzat/e-fatura.xml.bak"));
        ImportDispatcher(context()).importInvoices(code);
        QCOMPARE(sink.informations, QStringList{message});
        QVERIFY(records(*table).isEmpty());
    }

    void emptyAgentFolderMeansWorkingDirectory_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("withPath");
        QTest::newRow("Selçuk") << 4 << false;
        QTest::newRow("Nevzat") << 9 << true;
        QTest::newRow("Vetilpa") << 10 << true;
    }
    void emptyAgentFolderMeansWorkingDirectory()
    {
        QFETCH(int, code);
        QFETCH(bool, withPath);
        QVERIFY(QDir::setCurrent(prefix->root()));
        ImportContext c = context();
        c.selcukXmlFolder.clear();
        c.nevzatXmlFolder.clear();
        c.depoXmlFolder.clear();

        ImportDispatcher(c).importInvoices(code);
        QCOMPARE(sink.informations,
                 QStringList{withPath ? "Fatura Dosyası Bulunamadı! [e-fatura.xml]" : "Fatura Dosyası Bulunamadı!"});

        sink = {};
        prefix->writeFile("e-fatura.xml", fixture("agent-invoices.xml"));
        ImportDispatcher(c).importInvoices(code);
        QVERIFY(sink.informations.isEmpty());
        QCOMPARE(records(*table).size(), 2);
        QVERIFY(!QFile::exists(prefix->root() + "/e-fatura.xml"));
        QVERIFY(QFile::exists(archived("e-fatura-143012-1.xml")));
    }

    void faultyDocumentIsKeptAndShown()
    {
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("faulty-invoices.xml"));
        ImportDispatcher(context()).importInvoices(4);
        QCOMPARE(sink.errors, QStringList{"Alınan Fatura Dosyası Hatalı!"});
        QCOMPARE(sink.informations,
                 QStringList{"Hatalı fatura dosyası silinmedi, şuraya kaldırıldı:|"
                             "c:\\vorn\\tolmar\\data\\Arsiv\\2024-03-05\\e-fatura-143012-1.xml"});
        QVERIFY(!QFile::exists(written));
        QFile kept(archived("e-fatura-143012-1.xml"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().startsWith("<efatura><sirket>Bozuk"));
    }

    void archiveNamesNeverCollide()
    {
        // Three documents consumed within the same second.
        for (int i = 0; i < 3; ++i) {
            prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
            ImportDispatcher(context()).importInvoices(4);
        }
        QCOMPARE(QDir(archived("")).entryList(QDir::Files),
                 QStringList({"e-fatura-143012-1.xml", "e-fatura-143012-2.xml", "e-fatura-143012-3.xml"}));
        QCOMPARE(records(*table).size(), 2); // the same invoices, overwritten
    }

    void unwritableArchiveKeepsTheAgentFile()
    {
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        prefix->writeFile("drive_c/vorn/tolmar/data/Arsiv", "a file where the folder should be");
        QVERIFY_THROWS_EXCEPTION(Error, ImportDispatcher(context()).importInvoices(4));
        QCOMPARE(records(*table).size(), 2);
        QVERIFY(QFile::exists(written)); // not lost: still where the agent left it
    }

    void pickedFile()
    {
        const QString picked = prefix->writeFile("drive_c/Belgeler/cinar.xml", fixture("agent-invoices.xml"));
        QStringList asked;
        ImportContext c = context();
        c.pickFile = [&](const QString &title, const QString &filter) {
            asked << title << filter;
            return QStringLiteral("c:\\Belgeler\\cinar.xml");
        };
        ImportDispatcher(c).importInvoices(12);
        QCOMPARE(asked, QStringList({"Koç Ecza Deposu Fatura Dosyasını Seçiniz",
                                     "Fatura Dosyası (*.xml);;Tüm Dosyalar (*.*)"}));
        QCOMPARE(records(*table), QStringList({"SE2024000101/12/-1", "SE2024000102/12/-1"}));
        QVERIFY(QFile::exists(picked)); // the user's file stays
        QVERIFY(!QDir(archived("")).exists());
        QVERIFY(sink.informations.isEmpty());
    }

    void pickedFileCancelled()
    {
        ImportContext c = context();
        c.pickFile = [](const QString &, const QString &) { return QString(); };
        ImportDispatcher(c).importInvoices(12);
        QVERIFY(records(*table).isEmpty());
        QVERIFY(sink.informations.isEmpty() && sink.errors.isEmpty());
    }

    void otherCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("notYet");
        for (int code : {6, 7, 11, 13, 14, 15})
            QTest::addRow("network %d", code) << code << true;
        for (int code : {0, 3, 16})
            QTest::addRow("no wholesaler %d", code) << code << false;
    }
    void otherCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, notYet);
        // An agent file lying around is not touched by other branches.
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        ImportDispatcher(context()).importInvoices(code);
        QCOMPARE(sink.informations,
                 notYet ? QStringList{"Bu depo için internetten fatura alma henüz bu sürümde yok."} : QStringList());
        QVERIFY(QFile::exists(written));
        QVERIFY(records(*table).isEmpty());
    }

    void galenosWithoutUsableLibrary()
    {
        ImportContext c = context();
        ImportDispatcher(c).importInvoices(5);
        platform::NativeLibrary unloaded;
        c.galenosLibrary = &unloaded;
        ImportDispatcher(c).importInvoices(5);
        // A real library, but not the wholesaler's: neither entry point is called.
        platform::NativeLibrary other;
        QVERIFY2(other.load(QStringLiteral("libz.so.1")), qPrintable(other.errorString()));
        c.galenosLibrary = &other;
        ImportDispatcher(c).importInvoices(5);
        const QString notLoaded = "Galenos kütüphanesi (Galenos.dll) yüklenemedi; Galenos faturaları alınamıyor.";
        QCOMPARE(sink.informations,
                 QStringList({notLoaded, notLoaded,
                              "Galenos kütüphanesinde (Galenos.dll) \"Ayarlar\" bulunamadı; Galenos faturaları alınamıyor."}));
    }
};

QTEST_GUILESS_MAIN(TestImportDispatcher)
#include "tst_importdispatcher.moc"
