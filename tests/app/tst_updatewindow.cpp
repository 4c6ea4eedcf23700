// The self-update as the main window runs it at its first activation: the
// real window, the update server played by the simulator, version files
// signed with the tests' key. This test has a program folder of its own,
// where "DelFile.Exe" is a folder, so that a verified download can never
// hand the test program itself over to the companion.
#include "AppTestSupport.h"
#include "TestPrefix.h"
#include "TestSigning.h"
#include "WholesalerSimulator.h"

#include "app/InvoiceWindow.h"
#include "app/MedrovaApplication.h"
#include "update/Sha256.h"
#include "update/SelfUpdate.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace medrova;
using namespace medrova::app;
using update::UpdateState;

namespace {

const QString caption = QStringLiteral("Kirvo Medrova Sürüm 1.7.0.0");
const QString failedCaption = QStringLiteral("Yeni Sürüm Alım İşlemi Başarısız!");
const QString currentCaption = caption + QStringLiteral(" (Son Sürüm Kullanılıyor!)");

// What the window showed while the download ran.
struct DownloadView
{
    bool seen = false;
    QString title;
    bool panelVisible = false;
    QString label;
    int maximum = 0;
    bool cancelEnabled = true;
    QStringList enabledCommands;
};

QStringList enabledInvoiceCommands(TfrmInvoice &w)
{
    QStringList names;
    for (QAction *action : w.findChildren<QAction *>())
        if (action->objectName().startsWith(u"mi") && action->isEnabled())
            names << action->objectName();
    names.sort();
    return names;
}

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void verifiedDownloadWhoseCompanionCannotBeWritten();
    void emptyServerSettingMakesNoCheck();
    void unreachableServer();

private:
    struct Run
    {
        QString title;
        QList<ShownDialog> shown;
        int requests = 0;
        UpdateState state = UpdateState::Idle;
        bool medvLeft = false;
        DownloadView download;
        // Start-up ran to its end and went on: the commands on, the panel gone.
        bool startupWentOn = false;
    };
    // Starts a window against `server` (host:port) and runs it to the end
    // of start-up.
    Run runWindow(const QString &server, UpdateTimeouts timeouts = {});

    std::unique_ptr<TestPrefix> m_prefix;
    std::unique_ptr<WholesalerSimulator> m_sim;
    QTemporaryDir m_updates;
    QByteArray m_executable; // what the update server offers
    QString m_companionFolder;
};

void TestUpdateWindow::init()
{
    m_prefix = std::make_unique<TestPrefix>();
    QVERIFY(QDir().mkpath(m_prefix->onDriveC("vorn/tovrik")));
    QVERIFY(QDir().mkpath(m_updates.path() + "/Medrova"));
    m_executable = QByteArray("MZ a newer build of the program ").repeated(64);
    QFile exe(m_updates.path() + "/Medrova/Medv.exe");
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.write(m_executable);
    exe.close();
    m_sim = std::make_unique<WholesalerSimulator>(QStringList{"--updates", m_updates.path()});
    QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->startError()));
    // The companion cannot be written where a folder of its name stands.
    m_companionFolder = QCoreApplication::applicationDirPath() + "/DelFile.Exe";
    QVERIFY(QDir().mkpath(m_companionFolder + "/keep"));
}

void TestUpdateWindow::cleanup()
{
    m_sim.reset();
    m_prefix.reset();
    QDir(m_companionFolder).removeRecursively();
}

TestUpdateWindow::Run TestUpdateWindow::runWindow(const QString &server, UpdateTimeouts timeouts)
{
    m_prefix->writeFile("drive_c/windows/Medrova.ini", "[Sunucular]\r\nGuncelleme=" + server.toUtf8() + "\r\n");
    Run run;
    DialogSeam seam;
    TfrmInvoice w(&seam);
    w.setUpdateTimeouts(timeouts);
    AboutRecorder about;
    about.install(w);
    // Seen while the octets arrive.
    QObject::connect(w.progressBar(), &QProgressBar::valueChanged, &w, [&](int value) {
        if (value <= 0 || run.download.seen)
            return;
        run.download.seen = true;
        run.download.title = w.windowTitle();
        run.download.panelVisible = w.displayPanel()->isVisible();
        run.download.label = w.displayLabel()->text();
        run.download.maximum = w.progressBar()->maximum();
        run.download.cancelEnabled = w.cancelButton()->isEnabled();
        run.download.enabledCommands = enabledInvoiceCommands(w);
    });
    const bool started = showAndFinishStartup(w);
    run.title = w.windowTitle();
    run.shown = seam.shown();
    run.state = w.updateRunner() ? w.updateRunner()->machine().state() : UpdateState::Idle;
    run.requests = m_sim ? m_sim->requestCount() : 0;
    run.medvLeft = QFile::exists(m_prefix->onDriveC("vorn/tovrik/Medv.exe"));
    run.startupWentOn = started && enabledInvoiceCommands(w).size() == 8 && !w.displayPanel()->isVisible();
    return run;
}

enum class Signing { None, TestKey, OtherKey };
Q_DECLARE_METATYPE(Signing)

void TestUpdateWindow::outcomes_data()
{
    // The file's text, "@" standing for the simulator's host; signed (after
    // the host is filled in) as the row says; then `tamper` replaced by
    // `with`.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Signing>("signing");
    QTest::addColumn<QByteArray>("tamper");
    QTest::addColumn<QByteArray>("with");
    QTest::addColumn<QByteArray>("served"); // the executable the server has, when not the offered one
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("requests");

    const QByteArray url = "http://@/updates/Medrova/Medv.exe";
    const QByteArray exe = QByteArray("MZ a newer build of the program ").repeated(64);
    const QByteArray size = QByteArray::number(exe.size());
    const QByteArray hash = update::sha256Hex(exe);
    const QByteArray newer = versionLines("1701", url, size, hash);
    QByteArray other = exe;
    other[40] = 'X';

    QTest::newRow("current, signed") << versionLines("1700", url, size, hash) << Signing::TestKey << QByteArray()
                                     << QByteArray() << QByteArray() << currentCaption << 1;
    QTest::newRow("current, unsigned") << QByteArray("1700\r\n" + url + "\r\n" + size + "\r\n") << Signing::None
                                       << QByteArray() << QByteArray() << QByteArray() << currentCaption << 1;
    QTest::newRow("one line") << QByteArray("1") << Signing::None << QByteArray() << QByteArray() << QByteArray()
                              << currentCaption << 1;
    QTest::newRow("empty file") << QByteArray() << Signing::None << QByteArray() << QByteArray() << QByteArray()
                                << failedCaption << 1;
    QTest::newRow("newer, unsigned") << newer << Signing::None << QByteArray() << QByteArray() << QByteArray()
                                     << failedCaption << 1;
    QTest::newRow("newer, signed by another key") << newer << Signing::OtherKey << QByteArray() << QByteArray()
                                                  << QByteArray() << failedCaption << 1;
    QTest::newRow("tampered version file") << newer << Signing::TestKey << QByteArray("\r\n" + size + "\r\n")
                                           << QByteArray("\r\n" + QByteArray::number(exe.size() + 1) + "\r\n")
                                           << QByteArray() << failedCaption << 1;
    QTest::newRow("tampered executable") << newer << Signing::TestKey << QByteArray() << QByteArray() << other
                                         << failedCaption << 2;
    QTest::newRow("one octet short") << newer << Signing::TestKey << QByteArray() << QByteArray() << exe.chopped(1)
                                     << failedCaption << 2;
}

void TestUpdateWindow::outcomes()
{
    QFETCH(QByteArray, text);
    QFETCH(Signing, signing);
    QFETCH(QByteArray, tamper);
    QFETCH(QByteArray, with);
    QFETCH(QByteArray, served);
    QFETCH(QString, title);
    QFETCH(int, requests);

    QByteArray file = text;
    file.replace("@", m_sim->hostSetting().toUtf8());
    if (signing == Signing::TestKey)
        file = TestSigner::testKey().signedFile(file);
    else if (signing == Signing::OtherKey)
        file = TestSigner::freshKey().signedFile(file);
    if (!tamper.isEmpty()) {
        QVERIFY(file.contains(tamper));
        file.replace(tamper, with);
    }
    QFile lastVersion(m_updates.path() + "/Medrova/LastVersion.Txt");
    QVERIFY(lastVersion.open(QIODevice::WriteOnly));
    lastVersion.write(file);
    lastVersion.close();
    if (!served.isEmpty()) {
        QFile exe(m_updates.path() + "/Medrova/Medv.exe");
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.write(served);
    }

    const Run run = runWindow(m_sim->hostSetting());
    QVERIFY(run.startupWentOn);
    QCOMPARE(run.title, title);
    QCOMPARE(run.requests, requests);
    QVERIFY2(run.shown.isEmpty(), qPrintable(describe(run.shown)));
    // An executable that was not verified is not left behind.
    QVERIFY(!run.medvLeft);
}

void TestUpdateWindow::verifiedDownloadWhoseCompanionCannotBeWritten()
{
    const TestSigner signer = TestSigner::testKey();
    const QByteArray url = "http://" + m_sim->hostSetting().toUtf8() + "/updates/Medrova/Medv.exe";
    QFile lastVersion(m_updates.path() + "/Medrova/LastVersion.Txt");
    QVERIFY(lastVersion.open(QIODevice::WriteOnly));
    lastVersion.write(signer.signedFile(
        versionLines("17010", url, QByteArray::number(m_executable.size()), update::sha256Hex(m_executable)), "\n"));
    lastVersion.close();

    const Run run = runWindow(m_sim->hostSetting());
    QVERIFY(run.startupWentOn);
    // The download ran with the panel, its bar sized to the announced
    // octets, "İptal" off and the commands off.
    QVERIFY(run.download.seen);
    QVERIFY(run.download.panelVisible);
    QCOMPARE(run.download.title, caption + QStringLiteral(" (Yeni Sürüm Alınıyor!)"));
    QCOMPARE(run.download.label, QStringLiteral("Yeni Sürüm Alınıyor! Lütfen Bekleyiniz!"));
    QCOMPARE(run.download.maximum, int(m_executable.size()));
    QVERIFY(!run.download.cancelEnabled);
    QCOMPARE(run.download.enabledCommands, QStringList({"miClose", "miHelp"}));
    QCOMPARE(run.requests, 2);
    // Verified, then the companion could not be written: Failed, said in
    // the standard error box, start-up goes on.
    QCOMPARE(run.state, UpdateState::Failed);
    QCOMPARE(run.title, failedCaption);
    QCOMPARE(run.shown.size(), 1);
    QCOMPARE(run.shown.first().kind, DialogKind::StandardError);
    QVERIFY(QFile::exists(m_companionFolder + "/keep"));
}

void TestUpdateWindow::emptyServerSettingMakesNoCheck()
{
    const Run run = runWindow(QString());
    QVERIFY(run.startupWentOn);
    QCOMPARE(run.state, UpdateState::NotChecked);
    QCOMPARE(run.title, caption);
    QCOMPARE(run.requests, 0);
    QVERIFY(run.shown.isEmpty());
}

void TestUpdateWindow::unreachableServer()
{
    // A server that hears and never answers: the version check gives up
    // at its bound (made short here).
    QVERIFY(m_sim->setMode("update", "silence"));
    UpdateTimeouts shortBounds;
    shortBounds.versionCheck = std::chrono::milliseconds(1500);
    shortBounds.downloadIdle = std::chrono::milliseconds(1500);
    Run run = runWindow(m_sim->hostSetting(), shortBounds);
    QVERIFY(run.startupWentOn);
    QCOMPARE(run.state, UpdateState::Failed);
    QCOMPARE(run.title, failedCaption);
    QVERIFY(run.shown.isEmpty());

    // Nobody listening at all.
    const QString closedPort = QStringLiteral("127.0.0.1:%1").arg(m_sim->port());
    m_sim.reset();
    run = runWindow(closedPort);
    QVERIFY(run.startupWentOn);
    QCOMPARE(run.state, UpdateState::Failed);
    QCOMPARE(run.title, failedCaption);
    QVERIFY(run.shown.isEmpty());
}

int main(int argc, char *argv[])
{
    MedrovaApplication app(argc, argv);
    TestUpdateWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatewindow.moc"
