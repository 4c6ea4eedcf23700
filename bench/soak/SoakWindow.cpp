// The main window under a busy host, as a process of its own (the driver,
// bench_soak busyhost, runs the host's take-over tool beside it):
//
//   bench_soak_window busy <stop file> <seconds>
//   bench_soak_window secrets <wholesaler code> <customer> <password> [<name>]
//
// busy:
// Starts the real main window offscreen in $WINEPREFIX (every dialog goes to
// a dialog seam and is printed instead of waiting for a person), then works
// the way a pharmacist does until <stop file> appears or <seconds> pass:
// "Faturaları Al" on new Selçuk agent documents, paging through the grid,
// selecting rows (the totals), switching the wholesaler and back. A 5 ms
// timer measures the event loop's longest stall, kept apart for the
// imports. Prints, at the end:
//   imported: <invoices> in <imports> imports
//   stall: <ms> (paging, totals, refreshes), import stall: <ms>
//   shown: <kind>: <text>     for every dialog the window showed
//
// secrets: one "Faturaları Al" for the wholesaler, its dialogs filled in as
// a pharmacist would (customer code, user name, password; Loreal's service
// password goes into the keyring first), then the same "shown:" lines and
// "imported: <invoices>".
#include "SoakDocuments.h"

#include "app/AboutWindow.h"
#include "app/CredentialDialogs.h"
#include "app/InvoiceWindow.h"
#include "app/MedrovaApplication.h"
#include "app/MessageDialogs.h"
#include "channels/ImportDispatcher.h"
#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/WindowsPath.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace medrova;

namespace {

const char *kindName(app::DialogKind kind)
{
    switch (kind) {
    case app::DialogKind::Information:
        return "information";
    case app::DialogKind::Error:
        return "error";
    case app::DialogKind::Confirmation:
        return "confirmation";
    case app::DialogKind::StandardError:
        return "standard error";
    case app::DialogKind::Window:
        return "window";
    }
    return "?";
}

// Chooses selector item `index` with the keyboard, as a pharmacist would.
void chooseItem(QComboBox *selector, int index)
{
    QTest::keyClick(selector, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(selector, Qt::Key_Down);
}

void printShown(const app::DialogSeam &seam)
{
    for (const app::ShownDialog &dialog : seam.shown())
        std::printf("shown: %s: %s\n", kindName(dialog.kind), dialog.text.toUtf8().constData());
    std::fflush(stdout);
}

bool startWindow(app::TfrmInvoice &window)
{
    bool started = false;
    QObject::connect(&window, &app::TfrmInvoice::startupFinished, [&started] { started = true; });
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!started && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!started)
        std::fprintf(stderr, "start-up did not finish\n");
    return started;
}

int runSecrets(int code, const QString &customer, const QString &password, const QString &name)
{
    app::DialogSeam seam;
    seam.answerEvery(app::TfrmAbout::staticMetaObject, [](QDialog &about) { about.accept(); });
    seam.answerEvery(app::TfrmEmekSecim::staticMetaObject, [](QDialog &dialog) { dialog.accept(); });
    seam.answerEvery(app::TfrmEmek::staticMetaObject, [&](QDialog &dialog) {
        auto &emek = static_cast<app::TfrmEmek &>(dialog);
        emek.edEczKodu()->setText(customer);
        emek.edName()->setText(name);
        emek.edPassword()->setText(password);
        emek.edInvoiceDate()->setDate(QDate(2024, 3, 5));
        emek.btnOk()->click();
    });
    seam.answerEvery(app::TfrmMeltem::staticMetaObject, [&](QDialog &dialog) {
        auto &range = static_cast<app::TfrmMeltem &>(dialog);
        range.edEczKodu()->setText(customer);
        range.edPassword()->setText(password);
        range.deFirstDate()->setDate(QDate(2024, 3, 1));
        range.deLastDate()->setDate(QDate(2024, 3, 10));
        range.btnOk()->click();
    });
    seam.answerEvery(app::TfrmLoreal::staticMetaObject, [](QDialog &dialog) {
        auto &loreal = static_cast<app::TfrmLoreal &>(dialog);
        loreal.edInvoiceDate1()->setDate(QDate(2024, 3, 1));
        loreal.edInvoiceDate2()->setDate(QDate(2024, 3, 10));
        loreal.btnOk()->click();
    });
    app::TfrmInvoice window(&seam);
    if (!startWindow(window))
        return 1;
    if (code == 11) {
        try {
            platform::Settings(window.secretStore()).write(platform::SettingId::LorealSifre, password);
        } catch (const platform::Error &error) {
            std::printf("keyring: %s\n", error.message().toUtf8().constData());
        }
    }
    qint64 imported = 0;
    bool finished = false;
    QObject::connect(&window.importDispatcher(), &channels::ImportDispatcher::jobFinished,
                     [&](const channels::JobOutcome &outcome) {
                         imported += outcome.storedInvoices;
                         finished = true;
                     });
    chooseItem(window.companySelector(), code - 4);
    if (window.state().WholesalerCode != code) {
        std::fprintf(stderr, "the selector did not choose wholesaler %d\n", code);
        return 1;
    }
    window.miImportInvoicesClick();
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Messages come after the job's end, from the event loop.
    QCoreApplication::processEvents();
    std::printf("imported: %lld\n", static_cast<long long>(imported));
    printShown(seam);
    // The keyring outlives this process (the test command shares one for the
    // whole run): the passwords of this round go, as they came.
    const platform::Settings settings(window.secretStore());
    for (const platform::SettingKey &key : platform::SettingKeyTable) {
        if (key.secret)
            settings.writeSecret(key.id, QString());
    }
    return 0;
}

int runBusy(const QString &stopFile, double seconds)
{
    app::DialogSeam seam;
    seam.answerEvery(app::TfrmAbout::staticMetaObject, [](QDialog &about) { about.accept(); });
    app::TfrmInvoice window(&seam);
    if (!startWindow(window))
        return 1;
    QElapsedTimer clock;
    clock.start();

    // The longest gap between ticks, per kind of step taken in it (the
    // imports apart; "idle" when no step was taken).
    qint64 lastTick = clock.nsecsElapsed();
    QMap<QString, qint64> longestBy;
    QString stepSinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const QString kind = stepSinceTick.isEmpty() ? u"idle"_s : stepSinceTick;
        longestBy[kind] = std::max(longestBy.value(kind), now - lastTick);
        lastTick = now;
        stepSinceTick.clear();
    });
    ticker.start();

    const QString agentFile =
        platform::hostPath(platform::readRegistryFolder({u"Software"_s, u"Boyut"_s, u"e-selcuk"_s, u"Settings"_s},
                                                        u"XMLPath"_s)
                           + u"e-fatura.xml"_s);
    QTableView *grid = window.invoiceGrid();
    QComboBox *selector = window.companySelector();
    std::mt19937 random(1700);
    int imports = 0;
    qint64 imported = 0;
    int pending = 0; // invoices in the document written last
    int step = 0;
    QTimer worker;
    worker.setInterval(40);
    QObject::connect(&worker, &QTimer::timeout, [&] {
        const auto taking = [&stepSinceTick](const QString &kind) {
            // A gap that spans an import counts for the import.
            if (stepSinceTick != u"import"_s)
                stepSinceTick = kind;
        };
        switch (step++ % 8) {
        case 0: {
            // As a pharmacist would: not while the last import still waits.
            if (!window.importDispatcher().runningJobs().isEmpty())
                break;
            // A document the last import did not take is imported again.
            if (!QFileInfo::exists(agentFile)) {
                pending = std::uniform_int_distribution<int>(20, 200)(random);
                QFile file(agentFile);
                if (!file.open(QIODevice::WriteOnly))
                    break;
                file.write(soak::commonDocument(pending, unsigned(imports), "W" + QByteArray::number(imports) + "-"));
            }
            taking(u"import"_s);
            window.miImportInvoicesClick();
            ++imports;
            break;
        }
        case 1:
        case 4:
            taking(u"page"_s);
            QTest::keyClick(grid, Qt::Key_PageDown);
            break;
        case 2:
            taking(u"select"_s);
            QTest::keyClick(grid, Qt::Key_PageDown, Qt::ShiftModifier); // a selection: the totals
            break;
        case 3:
            taking(u"select all"_s);
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case 5:
            taking(u"page"_s);
            QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
            break;
        case 6:
            taking(u"switch"_s);
            chooseItem(selector, 1); // another wholesaler, then back: the list filters anew
            break;
        case 7:
            taking(u"switch"_s);
            chooseItem(selector, 0);
            break;
        }
    });
    // Invoices imported: those of every import that took its document.
    QObject::connect(&window.importDispatcher(), &channels::ImportDispatcher::jobFinished,
                     [&](const channels::JobOutcome &outcome) { imported += outcome.storedInvoices; });
    grid->setFocus();
    worker.start();
    while (!QFileInfo::exists(stopFile) && clock.elapsed() < qint64(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    worker.stop();
    ticker.stop();

    qint64 longest = 0;
    for (auto it = longestBy.cbegin(); it != longestBy.cend(); ++it) {
        if (it.key() != u"import"_s)
            longest = std::max(longest, *it);
    }
    std::printf("imported: %lld in %d imports\n", static_cast<long long>(imported), imports);
    std::printf("stall: %.1f ms (paging, totals, refreshes), import stall: %.1f ms\n", double(longest) / 1e6,
                double(longestBy.value(u"import"_s)) / 1e6);
    for (auto it = longestBy.cbegin(); it != longestBy.cend(); ++it)
        std::printf("stall by step: %s %.1f ms\n", qPrintable(it.key()), double(*it) / 1e6);
    printShown(seam);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    app::MedrovaApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == u"busy"_s)
        return runBusy(arguments[2], arguments[3].toDouble());
    if ((arguments.size() == 5 || arguments.size() == 6) && arguments[1] == u"secrets"_s)
        return runSecrets(arguments[2].toInt(), arguments[3], arguments[4], arguments.value(5));
    std::fprintf(stderr, "usage: see the top of bench/soak/SoakWindow.cpp\n");
    return 2;
}
