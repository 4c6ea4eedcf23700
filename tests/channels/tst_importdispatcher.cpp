// The import branches as jobs of the dispatcher, against real files, a real
// table and real libraries.
#include "TableWriter.h"
#include "TestPrefix.h"

#include "channels/ImportDispatcher.h"
#include "channels/LocalImportJobs.h"
#include "documents/InvoiceReaders.h"
#include "platform/Error.h"
#include "platform/NativeLibrary.h"
#include "platform/WindowsPath.h"
#include "store/InvoiceTable.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::channels;

namespace {

// Every test's table and archive live under this data folder. archived() reaches its Arsiv
// subfolder through the prefix's drive_c, so the paths given in the context and the files checked
// on disk are the same files.
const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");
// Fixed clock handed to context().now. Its date names the archive day folder (2024-03-05) and its
// time gives the stamp in archived names, e.g. e-fatura.xml becomes e-fatura-143012-1.xml.
const QDateTime Clock(QDate(2024, 3, 5), QTime(14, 30, 12));

// Reads a named fixture from the test source folder; its bytes are written where an agent or the
// user would leave a file.
QByteArray fixture(const char *name)
{
    return readFixture(QStringLiteral(MEDROVA_TEST_SOURCE_DIR), QString::fromLatin1(name));
}

// (InvoiceNo, VornType, VornID) of every record, in ID order.
QStringList records(const InvoiceTable &table)
{
    QStringList result;
    QSqlQuery query(table.database());
    // Ordering by ID follows insertion order. Each row becomes "InvoiceNo/VornType/VornID", e.g.
    // "SE2024000101/4/-1" for an agent invoice of code 4.
    query.exec(QStringLiteral("SELECT InvoiceNo, VornType, VornID FROM Fatura ORDER BY ID"));
    while (query.next())
        result << query.value(0).toString() + "/" + query.value(1).toString() + "/" + query.value(2).toString();
    return result;
}

// Keeps the outcome's own order among messages of the given kind, so a test can compare one kind
// without the others.
QStringList textsOf(const JobOutcome &outcome, JobMessage::Kind kind)
{
    QStringList texts;
    for (const JobMessage &message : outcome.messages)
        if (message.kind == kind)
            texts << message.text;
    return texts;
}

// What a run of one branch reported, in order.
struct Run
{
    // Tests compare the whole list, which checks both the order of the signals and that each came
    // only once.
    QStringList events; // "started:<text>", "finished"
    JobOutcome outcome;
    // True only when start() returned a job and, by then, jobFinished had fired and no job was
    // left running. This is how a branch that completes inside start() is recognised.
    bool finishedInStart = false;

    QStringList informations() const { return textsOf(outcome, JobMessage::Kind::Information); }
    QStringList errors() const { return textsOf(outcome, JobMessage::Kind::Error); }
    QStringList standardErrors() const { return textsOf(outcome, JobMessage::Kind::StandardError); }
};

// Runs the branch of `code` through a dispatcher; a local branch has
// finished when start() returns.
Run runBranch(const ImportContext &context, int code)
{
    // A fresh dispatcher for each run, so a job left by an earlier run cannot refuse or share this
    // one.
    ImportDispatcher dispatcher(context);
    Run run;
    // A failing QCOMPARE inside this lambda records the failure and returns from the lambda only.
    // The run goes on and is judged by the checks after it.
    QObject::connect(&dispatcher, &ImportDispatcher::jobStarted, [&](ImportJob *job, const QString &text) {
        run.events << "started:" + text;
        QCOMPARE(job->wholesalerCode(), code);
    });
    // If the signal came twice, the later outcome replaces the earlier one, while events still
    // shows both.
    QObject::connect(&dispatcher, &ImportDispatcher::jobFinished, [&](const JobOutcome &outcome) {
        run.events << "finished";
        run.outcome = outcome;
    });
    // A null job (an unknown code, or a start refused) leaves finishedInStart false and events as
    // the handlers left them.
    if (dispatcher.start(code))
        run.finishedInStart = run.events.contains("finished") && dispatcher.runningJobs().isEmpty();
    return run;
}

} // namespace

// init gives each test a new prefix and a freshly created invoice table, and cleanup drops them.
// No record, archive or agent file passes from one test to the next.
class TestImportDispatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestPrefix> prefix;
    // Besides serving the dispatcher through the context, its database() is used directly for
    // record checks and for the refusing trigger.
    std::unique_ptr<InvoiceTable> table;
    // Saved in init and restored in cleanup, because one test moves the working directory into the
    // prefix.
    QString oldCurrent;

    ImportContext context()
    {
        ImportContext c;
        c.programFolder = prefix->onDriveC("medrova/");
        c.dataFolder = DataFolder;
        // Agent folders keyed by agent name, in the Windows form under c:. Per the data rows,
        // codes 4, 9 and 10 look for their file here, while code 8 reads a fixed path.
        c.agentFolders = {{"e-selcuk", "c:\\Boyut\\e-selcuk\\out\\"},
                          {"e-nevzat", "c:\\Boyut\\e-nevzat\\"},
                          {"e-Depo", "c:\\Boyut\\e-Depo\\"}};
        c.table = table.get();
        c.regional = RegionalSettings::turkish();
        // A constant clock, so every archive name in a test carries the same day and second.
        c.now = [] { return Clock; };
        return c;
    }
    // Path on disk of an archived copy. With an empty name it gives the day folder itself, used to
    // prove that nothing was archived.
    QString archived(const QString &name) const
    {
        return prefix->onDriveC("vorn/tolmar/data/Arsiv/2024-03-05/" + name);
    }

private slots:
    void init()
    {
        // Taken before anything can change the working directory.
        oldCurrent = QDir::currentPath();
        prefix = std::make_unique<TestPrefix>();
        // The data folder must exist before CreateInvoiceTable writes the table into it, and the
        // table must exist before open().
        platform::ensureFolder(DataFolder);
        CreateInvoiceTable(DataFolder);
        table = std::make_unique<InvoiceTable>();
        table->setFolder(DataFolder);
        table->open();
    }
    void cleanup()
    {
        // The table is closed before the prefix holding its file goes, the reverse of init's
        // order.
        QDir::setCurrent(oldCurrent);
        table.reset();
        prefix.reset();
    }

    void agentFileIsImportedAndArchived_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("agentFile"); // relative to drive_c, as the agent wrote it
        QTest::addColumn<QString>("archivedName");
        // Archive name: the original base name, then "-" plus the clock's HHmmss, then "-" plus a
        // counter, with the extension as the agent wrote it. The Vetilpa row shows E-Fatura.XML
        // becoming E-Fatura-143012-1.XML.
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
        // Written where the agent would leave it, so consuming the file can be checked afterwards.
        const QString written = prefix->writeFile("drive_c/" + agentFile, fixture("agent-invoices.xml"));

        const Run run = runBranch(context(), code);

        // Finished inside start(), without a status panel, under its own code.
        QCOMPARE(run.events, QStringList({"started:", "finished"}));
        QVERIFY(run.finishedInStart);
        QCOMPARE(run.outcome.wholesalerCode, code);
        QCOMPARE(run.outcome.storedInvoices, 2);
        const QString c = QString::number(code);
        // The fixture's two invoices are stored with the branch's code as VornType and -1 as
        // VornID.
        QCOMPARE(records(*table), QStringList({"SE2024000101/" + c + "/-1", "SE2024000102/" + c + "/-1"}));
        QVERIFY2(run.outcome.messages.isEmpty(), qPrintable(run.informations().join('\n')));
        QVERIFY(!QFile::exists(written)); // consumed, as the agent expects
        // The archived copy is the consumed document itself, shown by the second invoice number
        // inside it.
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
        // Only the Nevzat and Vetilpa branches put the path they looked for into the message.
        // Selçuk and Vet-iş give the bare text.
        QTest::newRow("Nevzat") << 9 << "Fatura Dosyası Bulunamadı! [c:\\Boyut\\e-nevzat\\e-fatura.xml]";
        QTest::newRow("Vetilpa") << 10 << "Fatura Dosyası Bulunamadı! [c:\\Boyut\\e-Depo\\e-fatura.xml]";
    }
    void missingAgentFile()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        // A folder of the right name is no file.
        QDir().mkpath(prefix->onDriveC("Boyut/e-nevzat/e-fatura.xml.bak"));
        const Run run = runBranch(context(), code);
        QVERIFY(run.finishedInStart);
        // Exactly one Information message; neither an error nor a stored invoice.
        QCOMPARE(run.outcome.messages, QList<JobMessage>({{JobMessage::Kind::Information, message}}));
        QCOMPARE(run.outcome.wholesalerCode, code);
        QCOMPARE(run.outcome.storedInvoices, 0);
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
        // With no agent folder set, the branch looks for a bare e-fatura.xml in the working
        // directory. That is why the Nevzat and Vetilpa messages show "[e-fatura.xml]".
        QVERIFY(QDir::setCurrent(prefix->root()));
        ImportContext c = context();
        c.agentFolders.clear(); // no registry value

        // First pass: nothing in the working directory yet, so each branch reports its not-found
        // text.
        QCOMPARE(runBranch(c, code).informations(),
                 QStringList{withPath ? "Fatura Dosyası Bulunamadı! [e-fatura.xml]" : "Fatura Dosyası Bulunamadı!"});

        // Second pass: the file is now present, so it is imported, removed from the working
        // directory and archived under the usual stamped name.
        prefix->writeFile("e-fatura.xml", fixture("agent-invoices.xml"));
        QVERIFY(runBranch(c, code).outcome.messages.isEmpty());
        QCOMPARE(records(*table).size(), 2);
        QVERIFY(!QFile::exists(prefix->root() + "/e-fatura.xml"));
        QVERIFY(QFile::exists(archived("e-fatura-143012-1.xml")));
    }

    void faultyDocumentIsKeptAndShown()
    {
        // The faulty fixture makes the reader fail. The branch still takes the file out of the
        // agent folder and keeps it in the archive.
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("faulty-invoices.xml"));
        const Run run = runBranch(context(), 4);
        QVERIFY(run.finishedInStart);
        // The reader's message first, then where the document went.
        QCOMPARE(run.outcome.messages,
                 QList<JobMessage>({{JobMessage::Kind::Error, "Alınan Fatura Dosyası Hatalı!"},
                                    {JobMessage::Kind::Information,
                                     "Hatalı fatura dosyası silinmedi, şuraya kaldırıldı:|"
                                     "c:\\vorn\\tolmar\\data\\Arsiv\\2024-03-05\\e-fatura-143012-1.xml"}}));
        // Moved, not deleted. The Information message gives the archive path in Windows form after
        // "|".
        QVERIFY(!QFile::exists(written));
        QFile kept(archived("e-fatura-143012-1.xml"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().startsWith("<efatura><sirket>Bozuk"));
    }

    // A full disk or a table that refuses is not the document's fault: the
    // agent's file stays where it is, and the next import completes it.
    void documentStaysWhenItsInvoicesCannotBeStored()
    {
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        QSqlQuery trigger(table->database());
        // Every insert now aborts with "disk dolu", and that text must come back inside
        // storeFailedMessage.
        QVERIFY(trigger.exec("CREATE TRIGGER Refuse BEFORE INSERT ON Fatura BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));

        const Run refused = runBranch(context(), 4);
        QCOMPARE(refused.outcome.storedInvoices, 0);
        QCOMPARE(refused.errors(), QStringList{"Alınan Fatura Dosyası Hatalı!"});
        QCOMPARE(refused.informations(), QStringList{DocumentJob::storeFailedMessage("disk dolu")});
        QVERIFY(refused.informations().first().startsWith("Faturalar kaydedilemedi (disk dolu).|"));
        // Because storing failed, the agent's file is neither consumed nor archived; not even the
        // day folder is made.
        QVERIFY(QFile::exists(written));
        QVERIFY(!QDir(archived("")).exists());

        // Once the trigger is dropped, the same document, still in place, is imported and archived
        // normally.
        QVERIFY(trigger.exec("DROP TRIGGER Refuse"));
        const Run next = runBranch(context(), 4);
        QVERIFY2(next.outcome.messages.isEmpty(), qPrintable(next.informations().join('\n')));
        QCOMPARE(records(*table).size(), 2);
        QVERIFY(!QFile::exists(written));
        QVERIFY(QFile::exists(archived("e-fatura-143012-1.xml")));
    }

    // Another program holds the table locked (the host's take-over tool in a
    // long transaction): the import neither holds the event loop nor fails;
    // its invoices wait and are stored once the lock goes.
    void importWaitsForALockedTable()
    {
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        // Holds the table file from outside the dispatcher. The job must then wait instead of
        // finishing inside start().
        TableLock lock(invoiceTableFile(DataFolder));
        QVERIFY(lock.isHeld());
        ImportDispatcher dispatcher(context());
        QSignalSpy finished(&dispatcher, &ImportDispatcher::jobFinished);
        QSignalSpy status(&dispatcher, &ImportDispatcher::jobStatusChanged);
        ImportJob *job = dispatcher.start(4);
        QVERIFY(job);
        // No finish yet, the job can be cancelled, and exactly one status change carries
        // tableLockedStatus.
        QCOMPARE(finished.count(), 0); // start() has returned: the window goes on
        QVERIFY(job->canCancel());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status[0][1].toString(), DocumentJob::tableLockedStatus());
        QVERIFY(QFile::exists(written));
        // Pressed again meanwhile: not read a second time beside the first.
        QVERIFY(!dispatcher.start(4));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<JobOutcome>().messages,
                 QList<JobMessage>({{JobMessage::Kind::Information, ImportDispatcher::stillWaitingMessage()}}));
        // Cleared so that the following wait and index 0 refer only to the waiting job's own
        // finish.
        finished.clear();

        QVERIFY(lock.release());
        // Runs the event loop until the waiting job, now free of the lock, stores its invoices and
        // finishes; up to 60 s.
        QVERIFY(finished.wait(60000));
        const auto outcome = finished[0][0].value<JobOutcome>();
        QVERIFY2(outcome.messages.isEmpty(), qPrintable(outcome.messages.value(0).text));
        QCOMPARE(outcome.storedInvoices, 2);
        QCOMPARE(records(*table).size(), 2);
        QVERIFY(!QFile::exists(written));
        QVERIFY(QFile::exists(archived("e-fatura-143012-1.xml")));
    }

    // "İptal" while the invoices wait: nothing stored, the document kept.
    void cancelWhileTheTableIsLockedKeepsTheDocument()
    {
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        TableLock lock(invoiceTableFile(DataFolder));
        QVERIFY(lock.isHeld());
        ImportDispatcher dispatcher(context());
        QSignalSpy finished(&dispatcher, &ImportDispatcher::jobFinished);
        QVERIFY(dispatcher.start(4));
        QVERIFY(dispatcher.canCancel());
        // cancelAll emits the cancelled job's jobFinished before it returns, so the count is
        // already 1 on the next line.
        dispatcher.cancelAll();
        QCOMPARE(finished.count(), 1);
        const auto outcome = finished[0][0].value<JobOutcome>();
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.storedInvoices, 0);
        // The lock is released before records() queries the table that it was holding.
        QVERIFY(lock.release());
        QVERIFY(records(*table).isEmpty());
        QVERIFY(QFile::exists(written));
        QVERIFY(!QDir(archived("")).exists());
    }

    void archiveNamesNeverCollide()
    {
        // Three documents consumed within the same second.
        for (int i = 0; i < 3; ++i) {
            // Each run consumes the document again within the same clock second. The counter
            // suffix rises (1, 2, 3) instead of one copy overwriting another.
            prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
            runBranch(context(), 4);
        }
        QCOMPARE(QDir(archived("")).entryList(QDir::Files),
                 QStringList({"e-fatura-143012-1.xml", "e-fatura-143012-2.xml", "e-fatura-143012-3.xml"}));
        // The same three documents carry the same two invoices, so the table still holds only two
        // rows.
        QCOMPARE(records(*table).size(), 2); // the same invoices, overwritten
    }

    void unwritableArchiveKeepsTheAgentFile()
    {
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        // A plain file named Arsiv stands where the archive folder must be created, so archiving
        // fails.
        prefix->writeFile("drive_c/vorn/tolmar/data/Arsiv", "a file where the folder should be");
        // The error ends the job: its message for the standard error box,
        // after the invoices were stored.
        const Run run = runBranch(context(), 4);
        QCOMPARE(run.events, QStringList({"started:", "finished"}));
        QVERIFY(run.finishedInStart);
        // Storing happened before archiving, so both invoices are kept even though the job ends
        // with a standard error.
        QCOMPARE(run.outcome.storedInvoices, 2);
        QCOMPARE(run.standardErrors().size(), 1);
        QVERIFY2(run.standardErrors().first().contains("Arsiv"), qPrintable(run.standardErrors().first()));
        QCOMPARE(records(*table).size(), 2);
        QVERIFY(QFile::exists(written)); // not lost: still where the agent left it
    }

    void pickedFile()
    {
        const QString picked = prefix->writeFile("drive_c/Belgeler/cinar.xml", fixture("agent-invoices.xml"));
        QStringList asked;
        ImportContext c = context();
        // Records the title and filter the branch passes to the file dialog, and answers with the
        // Windows path of the file written above.
        c.pickFile = [&](const QString &title, const QString &filter) {
            asked << title << filter;
            return QStringLiteral("c:\\Belgeler\\cinar.xml");
        };
        const Run run = runBranch(c, 12);
        QVERIFY(run.finishedInStart);
        QCOMPARE(asked, QStringList({"Koç Ecza Deposu Fatura Dosyasını Seçiniz",
                                     "Fatura Dosyası (*.xml);;Tüm Dosyalar (*.*)"}));
        QCOMPARE(records(*table), QStringList({"SE2024000101/12/-1", "SE2024000102/12/-1"}));
        QCOMPARE(run.outcome.storedInvoices, 2);
        // A file the user picked is neither consumed nor archived, unlike an agent's file.
        QVERIFY(QFile::exists(picked)); // the user's file stays
        QVERIFY(!QDir(archived("")).exists());
        QVERIFY(run.outcome.messages.isEmpty());
    }

    void pickedFileCancelled()
    {
        ImportContext c = context();
        // An empty path stands for a cancelled dialog. The outcome is nothing, yet still carries
        // code 12.
        c.pickFile = [](const QString &, const QString &) { return QString(); };
        const Run run = runBranch(c, 12);
        QCOMPARE(run.events, QStringList({"started:", "finished"}));
        QVERIFY(run.finishedInStart);
        QVERIFY(run.outcome.isNothing());
        QCOMPARE(run.outcome.wholesalerCode, 12);
        QVERIFY(records(*table).isEmpty());
    }

    void otherCodes_data()
    {
        QTest::addColumn<int>("code");
        // Codes with no wholesaler branch.
        for (int code : {0, 3, 16})
            QTest::addRow("no wholesaler %d", code) << code;
    }
    void otherCodes()
    {
        QFETCH(int, code);
        // An agent file lying around is not touched by other branches.
        const QString written = prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        const Run run = runBranch(context(), code);
        // A code without a wholesaler starts no job at all.
        QVERIFY(run.informations().isEmpty());
        // No jobStarted or jobFinished at all, so start() returned null.
        QVERIFY(run.events.isEmpty());
        QVERIFY(QFile::exists(written));
        QVERIFY(records(*table).isEmpty());
    }

    // Several jobs at once: a branch that waits for its dialog while another
    // runs to its end. Each outcome carries its own code and the records
    // are stored under it.
    void jobsRunSideBySide()
    {
        prefix->writeFile("drive_c/Boyut/e-selcuk/out/e-fatura.xml", fixture("agent-invoices.xml"));
        prefix->writeFile("drive_c/Belgeler/cinar.xml", fixture("agent-invoices.xml"));
        ImportContext c = context();
        // Set only after own is constructed. The context holding this lambda is passed to the
        // constructor, so the lambda must reach the dispatcher through this pointer.
        ImportDispatcher *dispatcher = nullptr;
        QList<int> runningWhilePicking;
        c.pickFile = [&](const QString &, const QString &) {
            // Sampled before and after the nested start(4). Seeing {12, 12} shows that job 4 ran
            // and finished inside that call while job 12 waited in its dialog.
            for (ImportJob *job : dispatcher->runningJobs())
                runningWhilePicking << job->wholesalerCode();
            dispatcher->start(4); // finishes inside this call
            for (ImportJob *job : dispatcher->runningJobs())
                runningWhilePicking << job->wholesalerCode();
            return QStringLiteral("c:\\Belgeler\\cinar.xml");
        };
        ImportDispatcher own(c);
        dispatcher = &own;
        QList<JobOutcome> outcomes;
        connect(&own, &ImportDispatcher::jobFinished, this, [&](const JobOutcome &o) { outcomes << o; });
        own.start(12);

        QCOMPARE(runningWhilePicking, QList<int>({12, 12}));
        QCOMPARE(outcomes.size(), 2);
        // Job 4 finishes first because it completes inside the dialog; job 12 finishes after the
        // dialog returns.
        QCOMPARE(outcomes[0].wholesalerCode, 4);
        QCOMPARE(outcomes[1].wholesalerCode, 12);
        QCOMPARE(outcomes[1].storedInvoices, 2);
        // Same invoices (company, date, number): the later read overwrote them.
        QCOMPARE(records(*table), QStringList({"SE2024000101/12/-1", "SE2024000102/12/-1"}));
        QVERIFY(own.runningJobs().isEmpty());
        QVERIFY(!own.canCancel());
    }

    void galenosWithoutUsableLibrary()
    {
        ImportContext c = context();
        // Three attempts at code 5: no library in the context, a NativeLibrary never loaded, and a
        // loaded library lacking the entry points.
        QStringList shown = runBranch(c, 5).informations();
        platform::NativeLibrary unloaded;
        c.galenosLibrary = &unloaded;
        shown += runBranch(c, 5).informations();
        // A real library, but not the wholesaler's: neither entry point is called.
        platform::NativeLibrary other;
        // A library present on the system but not Galenos; a failed load stops the test with the
        // loader's error text.
        QVERIFY2(other.load(QStringLiteral("libz.so.1")), qPrintable(other.errorString()));
        c.galenosLibrary = &other;
        shown += runBranch(c, 5).informations();
        const QString notLoaded = "Galenos kütüphanesi (Galenos.dll) yüklenemedi; Galenos faturaları alınamıyor.";
        QCOMPARE(shown,
                 QStringList({notLoaded, notLoaded,
                              "Galenos kütüphanesinde (Galenos.dll) \"Ayarlar\" bulunamadı; Galenos faturaları alınamıyor."}));
    }
};

QTEST_GUILESS_MAIN(TestImportDispatcher)
#include "tst_importdispatcher.moc"
