#include "AppTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

void AboutRecorder::install(medrova::app::TfrmInvoice &window)
{
    window.setAboutPresenter([this](medrova::app::TfrmAbout &about) { versionLines << about.versionLine(); });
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
