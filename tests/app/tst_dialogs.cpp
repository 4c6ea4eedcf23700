// The message dialogs as a person sees them, their test seam, and the
// standard error box for errors that no handler caught.
#include "AppTestSupport.h"
#include "app/MedrovaApplication.h"
#include "app/MessageDialogs.h"
#include "TestPrefix.h"
#include "platform/Error.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

namespace {

// The names a file dialog lists in its folder.
QStringList listedNames(QFileDialog *dialog)
{
    // Finds the folder view by its object name; if the dialog has no child of that name, the list
    // is empty, so a QTRY_COMPARE caller keeps retrying until it times out.
    auto *view = dialog->findChild<QListView *>("listView");
    QStringList names;
    if (!view)
        return names;
    // Rows are read under the view's root index, which is the folder being shown, not under the
    // model's top level; the count can grow between calls while the folder is still loading.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorting makes the result independent of the order the model lists entries in.
    names.sort();
    return names;
}

// Collects the button captions sorted, so the order a style lays buttons out in cannot matter: the
// captions "&Hayır" and "&Evet" sort to {"&Evet", "&Hayır"}, which is how the data row lists them.
QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *b : box->buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the dialog kind and icon as plain ints, which the test casts back, along with
    // the expected sorted captions and the caption of the pre-selected button.
    void realBoxesHaveTurkishButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<int>("icon");
        QTest::newRow("MessageDialog") << int(DialogKind::Information) << QStringList{"&Tamam"} << "&Tamam"
                                       << int(QMessageBox::Information);
        QTest::newRow("ErrorDialog") << int(DialogKind::Error) << QStringList{"&Tamam"} << "&Tamam"
                                     << int(QMessageBox::Critical);
        QTest::newRow("ConfirmationDialog") << int(DialogKind::Confirmation) << QStringList{"&Evet", "&Hayır"}
                                            << "&Hayır" << int(QMessageBox::Question);
        QTest::newRow("standard error box") << int(DialogKind::StandardError) << QStringList{"&Tamam"} << "&Tamam"
                                            << int(QMessageBox::Critical);
    }
    // The callback registered with whenModalOpens inspects the real QMessageBox while it is modal,
    // then presses Return, which closes the box through its default button and lets the dialog
    // call return.
    void realBoxesHaveTurkishButtons()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(int, icon);
        MessageDialogs dialogs;
        QString title, text, shownDefault;
        QStringList shownButtons;
        // Starts at -1 so that, if no box ever opens, the icon comparison fails instead of passing
        // by chance.
        int shownIcon = -1;
        whenModalOpens([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            shownButtons = buttonTexts(box);
            shownDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
            shownIcon = box->icon();
            // Enter takes the default button.
            QTest::keyClick(box, Qt::Key_Return);
        });
        const QString message = "Birinci satır|İkinci satır";
        // Starts true, so the Confirmation check passes only if confirm really returned false
        // after Return chose "&Hayır".
        bool answer = true;
        switch (DialogKind(kind)) {
        case DialogKind::Information: dialogs.information(message); break;
        case DialogKind::Error: dialogs.error(message); break;
        case DialogKind::Confirmation: answer = dialogs.confirm(message); break;
        case DialogKind::StandardError: dialogs.standardError(message); break;
        // No data row uses Window; it has no message box and appears only so the switch covers
        // every kind.
        case DialogKind::Window: break;
        }
        // The title must be the application's name, and that name must be "Medrova".
        QCOMPARE(title, QCoreApplication::applicationName());
        QCOMPARE(title, QString("Medrova"));
        QCOMPARE(shownButtons, buttons);
        QCOMPARE(shownDefault, defaultButton);
        QCOMPARE(shownIcon, icon);
        // "|" is a line break in the three dialogs; the error box shows the
        // error's own message unchanged.
        QCOMPARE(text, DialogKind(kind) == DialogKind::StandardError ? message
                                                                       : QString("Birinci satır\nİkinci satır"));
        if (DialogKind(kind) == DialogKind::Confirmation)
            QVERIFY2(!answer, "the pre-selected answer is \"&Hayır\"");
    }

    void confirmationIsTrueOnlyForEvet()
    {
        MessageDialogs dialogs;
        whenModalOpens([](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // Clicks whichever button is captioned "&Evet"; confirm must then return true, and
            // Escape must give false.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == "&Evet")
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        QVERIFY(dialogs.confirm("Faturayı Listeden Çıkartmak İstiyormusunuz?"));

        whenModalOpens([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QVERIFY(!dialogs.confirm("Faturayı Listeden Çıkartmak İstiyormusunuz?"));
    }

    void seamAnswersInOrderAndNeverBlocks()
    {
        DialogSeam seam;
        MessageDialogs dialogs(&seam);
        // The seam hands out answers in queue order: Yes makes confirm true, No makes it false,
        // and Ok closes the information box, leaving the queue empty.
        seam.setNextAnswers({DialogAnswer::Yes, DialogAnswer::No, DialogAnswer::Ok});
        QVERIFY(dialogs.confirm("bir"));
        QVERIFY(!dialogs.confirm("iki"));
        dialogs.information("üç");
        QCOMPARE(seam.pendingAnswers(), 0);
        QVERIFY(seam.unexpected().isEmpty());

        // Nothing queued: recorded as unexpected, closed with the default
        // button, and no window ever opens.
        QVERIFY(!dialogs.confirm("dört"));
        dialogs.error("beş");
        // Every message is recorded in the order it was asked, including the two that had no
        // queued answer.
        QCOMPARE(seam.shownTexts(), QStringList({"bir", "iki", "üç", "dört", "beş"}));
        QCOMPARE(seam.unexpected().size(), 2);
        QCOMPARE(seam.unexpected().at(0).kind, DialogKind::Confirmation);
        QCOMPARE(seam.unexpected().at(1).kind, DialogKind::Error);
        // No modal widget is left active, so the seam never put a real window on screen.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void windowsGoThroughTheSeam()
    {
        DialogSeam seam;
        MessageDialogs dialogs(&seam);
        // A standing answer for one class (and its subclasses), a queued one
        // for whatever comes next.
        QStringList seen;
        // The standing answer matches QFileDialog by its meta-object and stays in place after use;
        // inside it the dialog is visible and is the active modal widget.
        seam.answerEvery(QFileDialog::staticMetaObject, [&](QDialog &d) {
            seen << "standing:" + d.windowTitle();
            QVERIFY(d.isVisible());
            QCOMPARE(QApplication::activeModalWidget(), &d);
            d.reject();
        });
        seam.addNextWindow([&](QDialog &d) {
            seen << "queued:" + d.windowTitle();
            d.accept();
        });
        // This handler neither accepts nor rejects, so execWindow must close the dialog itself and
        // report Rejected.
        seam.addNextWindow([&](QDialog &d) { seen << "left open:" + d.windowTitle(); });

        // The file dialog is taken by the standing answer, so the two queued handlers are left for
        // the next two plain dialogs.
        QFileDialog files(nullptr, "Dosya");
        QCOMPARE(dialogs.execWindow(files), int(QDialog::Rejected));
        QDialog first;
        first.setWindowTitle("Birinci");
        QCOMPARE(dialogs.execWindow(first), int(QDialog::Accepted));
        QDialog second;
        second.setWindowTitle("İkinci");
        QCOMPARE(dialogs.execWindow(second), int(QDialog::Rejected)); // closed as Cancel
        QVERIFY(!second.isVisible());
        QCOMPARE(seen, QStringList({"standing:Dosya", "queued:Birinci", "left open:İkinci"}));
        // Windows are listed in shownWindows, not in shown(), which holds message boxes only.
        QVERIFY(seam.shown().isEmpty());

        // No answer: recorded as unexpected, never shown, Cancel.
        QDialog third;
        third.setWindowTitle("Üçüncü");
        // The queue is now empty, so the dialog is recorded as unexpected under its window title
        // and returns Rejected without being shown.
        QCOMPARE(dialogs.execWindow(third), int(QDialog::Rejected));
        QVERIFY(!third.isVisible());
        QCOMPARE(seam.shownWindows(), QStringList({"Dosya", "Birinci", "İkinci", "Üçüncü"}));
        QCOMPARE(seam.unexpected().size(), 1);
        QCOMPARE(seam.unexpected().first().kind, DialogKind::Window);
        QCOMPARE(seam.unexpected().first().text, QString("Üçüncü"));
    }

    void windowWithoutSeamIsModal()
    {
        MessageDialogs dialogs;
        QDialog dialog;
        bool modal = false;
        // Without a seam, the callback must receive the very dialog passed to execWindow as the
        // modal widget.
        whenModalOpens([&](QWidget *shown) {
            modal = shown == &dialog;
            dialog.accept();
        });
        QCOMPARE(dialogs.execWindow(dialog), int(QDialog::Accepted));
        QVERIFY(modal);
    }

    // "Tüm Dosyalar (*.*)" lists every file, as on Windows: also names
    // without a dot.
    void allFilesFilterListsEveryFile()
    {
        // Three empty files are created, one with no dot in its name, to tell "*.*" apart from a
        // filter that needs an extension.
        QTemporaryDir folder;
        for (const char *name : {"fatura.xml", "BENIOKU", "notlar.txt"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DialogSeam seam;
        MessageDialogs dialogs(&seam);
        QStringList invoicesOnly, everything, filters;
        seam.addNextWindow([&](QDialog &d) {
            auto *files = qobject_cast<QFileDialog *>(&d);
            QVERIFY(files);
            filters = files->nameFilters();
            files->setDirectory(folder.path());
            // Waits for the folder to load; under the first filter, "*.xml", only the invoice file
            // is listed.
            QTRY_COMPARE(listedNames(files), QStringList({"fatura.xml"}));
            invoicesOnly = listedNames(files);
            // The user chooses the second filter with the keyboard.
            auto *type = files->findChild<QComboBox *>("fileTypeCombo");
            QVERIFY(type);
            type->setFocus();
            // Down moves the focused combo from the first filter to the second.
            QTest::keyClick(type, Qt::Key_Down);
            QCOMPARE(files->selectedNameFilter(), QString("Tüm Dosyalar (*.*)"));
            QTRY_COMPARE(listedNames(files).size(), 3);
            everything = listedNames(files);
            // Selecting the dot-less file and accepting makes pickFile return its full path.
            files->selectFile(folder.filePath("BENIOKU"));
            d.accept();
        });
        const QString chosen =
            dialogs.pickFile("Koç Ecza Deposu Fatura Dosyasını Seçiniz", "Fatura Dosyası (*.xml);;Tüm Dosyalar (*.*)");
        QCOMPARE(filters, QStringList({"Fatura Dosyası (*.xml)", "Tüm Dosyalar (*.*)"}));
        QCOMPARE(invoicesOnly, QStringList({"fatura.xml"}));
        QCOMPARE(everything, QStringList({"BENIOKU", "fatura.xml", "notlar.txt"}));
        QCOMPARE(chosen, folder.filePath("BENIOKU"));
        // pickFile uses its caption as the window title, which the seam records.
        QCOMPARE(seam.shownWindows(), QStringList({"Koç Ecza Deposu Fatura Dosyasını Seçiniz"}));
    }

    void uncaughtErrorReachesTheErrorBoxAndTheProgramGoesOn()
    {
        TestPrefix prefix;
        StartedWindow s;
        QVERIFY(s.started);
        TfrmInvoice &w = s.window;
        auto *app = MedrovaApplication::instance();
        // The application's error dialogs are the main window's own, so uncaught errors go through
        // the same seam.
        QCOMPARE(app->errorDialogs(), &w.dialogs());

        // Handlers that let their errors go: both kinds reach the box.
        s.seam.setNextAnswers({DialogAnswer::Ok, DialogAnswer::Ok});
        // Both throws come from timer callbacks, so no handler of the test catches them; the
        // project's Error type and a std::runtime_error must both reach the standard error box
        // with their message text.
        QTimer::singleShot(0, &w, [] { throw Error("Fatura tablosu kilitli"); });
        QTimer::singleShot(0, &w, [] { throw std::runtime_error("disk full"); });
        bool nextEventRan = false;
        // The later timer still firing shows that the event loop kept running after both
        // exceptions.
        QTimer::singleShot(5, &w, [&] { nextEventRan = true; });
        QTRY_VERIFY(nextEventRan);
        QCOMPARE(s.seam.shown().size(), 2);
        QCOMPARE(s.seam.shown().at(0).kind, DialogKind::StandardError);
        QCOMPARE(s.seam.shown().at(0).text, QString("Fatura tablosu kilitli"));
        QCOMPARE(s.seam.shown().at(1).text, QString("disk full"));
        QVERIFY(s.seam.unexpected().isEmpty());
        QVERIFY(w.isVisible());
    }
};

int main(int argc, char *argv[])
{
    // The application is built before any test runs, so MedrovaApplication::instance() and the
    // application name that the tests check both refer to it.
    MedrovaApplication app(argc, argv);
    TestDialogs test;
    // Records the source file's folder so QtTest can resolve test data paths relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
