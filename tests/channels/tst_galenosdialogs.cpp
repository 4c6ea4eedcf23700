/*
 * Drives the Galenos library's own modal dialogs through GalenosCalls with a real widget
 * application. whenDialogShows polls for the active modal widget and acts on it. The settings
 * dialog must write Galenos.ini, and the download dialog must return the path of the file in the
 * configured source, or an empty string when cancelled. Each whenDialogShows is armed before the
 * blocking call that opens its dialog, because that call only returns once the dialog has closed.
 */
#include "TestPrefix.h"

#include "channels/GalenosCalls.h"
#include "platform/NativeLibrary.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::channels;

namespace {

// Runs `act` on the modal dialog once it is up.
void whenDialogShows(std::function<void(QWidget *)> act)
{
    // The timer has no parent and checks every 20 ms. It stops and schedules its own deletion as
    // soon as a modal widget exists, so act runs at most once per arming.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

QPushButton *button(QWidget *dialog, const QString &text)
{
    // Matches the exact text, including the & mnemonic marker, and returns the first match or
    // nullptr.
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestGalenosDialogs : public QObject
{
    Q_OBJECT
private slots:
    void settingsThenDownload()
    {
        TestPrefix prefix;
        // Unset so that the library shows its dialogs; the library test sets it to 1 to suppress
        // them.
        qunsetenv("GALENOS_NONINTERACTIVE");
        prefix.writeFile("drive_c/GalenosDepo/fatura.xml", "<efatura/>");
        platform::NativeLibrary library;
        QVERIFY2(library.load(GALENOS_LIBRARY_FILE), qPrintable(library.errorString()));
        QString problem;
        const auto calls = GalenosCalls::resolve(&library, problem);
        QVERIFY(calls);

        QString title;
        whenDialogShows([&](QWidget *dialog) {
            title = dialog->windowTitle();
            auto *source = dialog->findChild<QLineEdit *>("edKaynak");
            QVERIFY(source);
            source->setText("c:\\GalenosDepo\\");
            button(dialog, "&Tamam")->click();
        });
        calls->showSettings(0);
        QCOMPARE(title, QString("Galenos Ayarları"));
        // The OK button has written the source folder under a [Galenos] section with CRLF line
        // ends.
        QCOMPARE(readFileBytes(prefix.onDriveC("windows/Galenos.ini")), QByteArray("[Galenos]\r\nKaynak=c:\\GalenosDepo\\\r\n"));

        whenDialogShows([&](QWidget *dialog) {
            title = dialog->windowTitle();
            button(dialog, "Faturaları &Al")->click();
        });
        const QString path = calls->downloadInvoiceFile(0);
        QCOMPARE(title, QString("Galenos Fatura Alımı"));
        QCOMPARE(readFileBytes(path), QByteArray("<efatura/>"));
        QFile::remove(path);

        // "Vazgeç": nothing fetched.
        whenDialogShows([&](QWidget *dialog) { button(dialog, "&Vazgeç")->click(); });
        // After "Vazgeç" the call returns an empty path instead of a copied file.
        QVERIFY(calls->downloadInvoiceFile(0).isEmpty());
    }
};

QTEST_MAIN(TestGalenosDialogs)
#include "tst_galenosdialogs.moc"
