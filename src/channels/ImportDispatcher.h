#pragma once
// "Faturaları Al": starts the branch of the chosen wholesaler as a job. The
// dispatcher lives as long as the main window; each press starts one job
// for the code it is given, and several jobs may run at once (a download
// beside another). Its signals carry every job's reports to the window,
// which alone turns them into the status panel, the cursor and messages.
#include "ImportContext.h"
#include "ImportJob.h"
#include "InvoiceDownloadChannel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace medrova::channels {

class ImportDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit ImportDispatcher(ImportContext context, QObject *parent = nullptr);
    ~ImportDispatcher() override;

    // Starts the branch of `wholesalerCode` (4-15; other codes do nothing
    // and return null). The job reports through this dispatcher's signals
    // and is deleted after its finished(); a local one has finished when
    // this returns (unless the table is locked by another program), so the
    // pointer is good only until the event loop runs.
    // While a job of the same wholesaler waits for a locked table, another
    // is not started: jobFinished() says so at once and start() returns null.
    ImportJob *start(int wholesalerCode);
    static QString stillWaitingMessage();

    // Jobs that have started and not yet finished.
    QList<ImportJob *> runningJobs() const;
    // Whether a running job can be cancelled.
    bool canCancel() const;
    // Cancels every running job that can be cancelled.
    void cancelAll();

    // The download channel of a wholesaler fetched with one GET (one per
    // row, made on first use and kept for the whole run); null for the others.
    InvoiceDownloadChannel *downloadChannel(int wholesalerCode);

signals:
    void jobStarted(medrova::channels::ImportJob *job, const QString &statusText);
    void jobStatusChanged(medrova::channels::ImportJob *job, const QString &statusText);
    void jobProgress(medrova::channels::ImportJob *job, qint64 done, qint64 total);
    void jobFinished(const medrova::channels::JobOutcome &outcome);

private:
    // The job of `wholesalerCode`'s row, not started; null for a code
    // without a row.
    std::unique_ptr<ImportJob> makeJob(int wholesalerCode);

    ImportContext m_context;
    QList<QPointer<ImportJob>> m_running;
    std::map<int, InvoiceDownloadChannel *> m_downloadChannels; // children of the dispatcher
};

} // namespace medrova::channels
