#include "AppTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

void AboutRecorder::install(medrova::app::TfrmInvoice &window)
{
    window.dialogs().seam()->answerEvery(medrova::app::TfrmAbout::staticMetaObject, [this](QDialog &about) {
        versionLines << static_cast<medrova::app::TfrmAbout &>(about).versionLine();
        about.accept();
    });
}

void answerFileDialog(medrova::app::DialogSeam &seam, const QString &path, QString *title)
{
    seam.addNextWindow([path, title](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        QVERIFY2(files, "a file dialog");
        if (title)
            *title = files->windowTitle();
        files->selectFile(path);
        dialog.accept(); // QFileDialog::accept: checks the choice, then closes
    });
}

bool showAndFinishStartup(medrova::app::TfrmInvoice &window)
{
    QSignalSpy finished(&window, &medrova::app::TfrmInvoice::startupFinished);
    window.show();
    return finished.count() > 0 || finished.wait(10000);
}

void whenModalOpens(const std::function<void(QWidget *)> &check)
{
    auto *poll = new QTimer;
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (modal)
            check(modal);
    });
    poll->start(10);
}

QString describe(const QList<medrova::app::ShownDialog> &dialogs)
{
    QStringList lines;
    for (const medrova::app::ShownDialog &d : dialogs)
        lines << QString::number(int(d.kind)) + ": " + d.text;
    return lines.join('\n');
}
