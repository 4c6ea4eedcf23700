// The About window: its layout and the ways to close it.
#include "app/AboutWindow.h"
#include "AppTestSupport.h"
#include "app/MedrovaApplication.h"
#include "app/UiFonts.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace medrova::platform;
using namespace medrova::documents;
using namespace medrova::store;
using namespace medrova::app;

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void layout()
    {
        TfrmAbout about;
        // The window shows whatever line it is given; the label below must carry it back
        // unchanged.
        about.setVersionLine("Medrova Modülü Sürüm 1.7.0.0");
        QCOMPARE(about.windowTitle(), QString("Hakkında"));
        QCOMPARE(about.size(), QSize(389, 175));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(about.minimumSize(), about.maximumSize());

        auto *logo = about.findChild<QLabel *>("Logo");
        QVERIFY(logo);
        QCOMPARE(logo->geometry(), QRect(130, 3, 128, 54));
        QVERIFY(!logo->pixmap().isNull());

        QLabel *version = about.versionLabel();
        QCOMPARE(version->objectName(), QString("VersionLabel"));
        QCOMPARE(version->geometry(), QRect(8, 59, 369, 23));
        QCOMPARE(version->text(), QString("Medrova Modülü Sürüm 1.7.0.0"));
        QCOMPARE(version->accessibleName(), version->text());
        QVERIFY(version->alignment() & Qt::AlignHCenter);
        QCOMPARE(version->font().pixelSize(), 19);
        QVERIFY(version->font().bold());
        // The family is checked only where Tahoma is installed; elsewhere another font takes its
        // place.
        if (tahomaAvailable())
            QCOMPARE(version->font().family(), QString("Tahoma"));
        QCOMPARE(version->palette().color(QPalette::WindowText), QColor(0, 0, 128));

        QPushButton *button = about.continueButton();
        QCOMPARE(button->objectName(), QString("SCButton1"));
        QCOMPARE(button->text(), QString("Devam!"));
        QCOMPARE(button->geometry(), QRect(148, 128, 93, 25));

        auto *notice = about.findChild<QLabel *>("NoticeLabel");
        QVERIFY(notice);
        QCOMPARE(notice->y(), 157);
        QCOMPARE(notice->font().pointSize(), 8);
        QVERIFY(!notice->text().isEmpty());
    }

    // Each row names how to close the window and the dialog result that exec() must return.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Devam! clicked") << "click" << int(QDialog::Accepted);
        QTest::newRow("Devam! by Enter") << "enter" << int(QDialog::Accepted);
        QTest::newRow("Escape released, focus on the button") << "escape" << int(QDialog::Rejected);
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        TfrmAbout about;
        bool stillOpenAfterEscapePress = false;
        // Set up before exec(), which blocks; the callback runs once the window is the active
        // modal widget.
        whenModalOpens([&](QWidget *modal) {
            QCOMPARE(modal, &about);
            QPushButton *button = about.continueButton();
            button->setFocus();
            // Key events are sent to the button, so it must hold the focus first.
            QVERIFY(QTest::qWaitFor([&] { return button->hasFocus(); }));
            if (how == "click") {
                QTest::mouseClick(button, Qt::LeftButton);
            } else if (how == "enter") {
                QTest::keyClick(button, Qt::Key_Return);
            } else {
                // The press alone does not close it; the release does.
                QTest::keyPress(button, Qt::Key_Escape);
                stillOpenAfterEscapePress = about.isVisible();
                QTest::keyRelease(button, Qt::Key_Escape);
            }
            // If the way tried left the window open, done(-1) makes exec() return -1, so the
            // comparison fails instead of the test hanging.
            if (about.isVisible()) {
                qWarning("About window still open");
                about.done(-1);
            }
        });
        QCOMPARE(about.exec(), result);
        // Only the Escape row records the state between the press and the release.
        if (how == "escape")
            QVERIFY(stillOpenAfterEscapePress);
    }

    void otherKeysDoNotClose()
    {
        TfrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Neither an ordinary letter on the window nor F5 on the button closes it.
        QTest::keyClick(&about, Qt::Key_A);
        QTest::keyClick(about.continueButton(), Qt::Key_F5);
        QVERIFY(about.isVisible());
        // Escape sent to the window itself, not to the button, closes it with Rejected.
        QTest::keyClick(&about, Qt::Key_Escape); // press and release on the window itself
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Rejected));
    }
};

int main(int argc, char *argv[])
{
    // The program's own application class is created here, in place of the default one that
    // QTEST_MAIN would make.
    MedrovaApplication app(argc, argv);
    TestAbout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_about.moc"
