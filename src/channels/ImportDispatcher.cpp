/*
 * Turns a wholesaler code into the import job its row calls for, owns the job while it runs and
 * relays its signals with the job attached. start() refuses a second press while a document of the
 * same wholesaler waits for the table. makeJob() picks the job class from the row's source kind.
 * Finished jobs are removed from m_running and deleted later. Download channels are kept per
 * wholesaler code for the dispatcher's life, so one channel serves every DownloadJob of its
 * wholesaler.
 */
#include "ImportDispatcher.h"

#include "DownloadJob.h"
#include "LocalImportJobs.h"
#include "LorealJob.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

ImportDispatcher::ImportDispatcher(ImportContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

ImportDispatcher::~ImportDispatcher() = default;

std::unique_ptr<ImportJob> ImportDispatcher::makeJob(int wholesalerCode)
{
    // An unknown code gives no job.
    const Wholesaler *row = findWholesaler(wholesalerCode);
    if (!row)
        return nullptr;
    switch (row->source) {
    // Agent-file and fixed-file rows share one job class.
    case SourceKind::AgentFile:
    case SourceKind::FixedFile:
        return std::make_unique<AgentFileJob>(*row, m_context);
    case SourceKind::PickedFile:
        return std::make_unique<PickedFileJob>(*row, m_context);
    case SourceKind::Library:
        return std::make_unique<LibraryJob>(*row, m_context);
    case SourceKind::HttpDownload:
        // The row's source is HttpDownload here, so downloadChannel() finds the same row and
        // returns a channel.
        return std::make_unique<DownloadJob>(*row, m_context, *downloadChannel(row->code));
    case SourceKind::LoginService:
        return std::make_unique<LorealJob>(*row, m_context);
    }
    // Reached only for a source value outside the listed kinds.
    return nullptr;
}

ImportJob *ImportDispatcher::start(int wholesalerCode)
{
    // A document of this wholesaler waits for the table: a second press
    // would read the same document again beside it.
    for (ImportJob *running : runningJobs()) {
        const auto *document = qobject_cast<const DocumentJob *>(running);
        // Only a running document job that waits for the table refuses the press; a
        // same-wholesaler download still under way is left to DownloadJob, which throws its busy
        // message.
        if (running->wholesalerCode() == wholesalerCode && document && document->waitingForTable()) {
            JobOutcome refused;
            refused.wholesalerCode = wholesalerCode;
            refused.messages.append({JobMessage::Kind::Information, stillWaitingMessage()});
            // The refusal is reported as a finished outcome carrying an information message; no
            // job is made, and the caller gets null as it does for an unknown code.
            emit jobFinished(refused);
            return nullptr;
        }
    }
    std::unique_ptr<ImportJob> made = makeJob(wholesalerCode);
    if (!made)
        return nullptr;
    ImportJob *job = made.release();
    // The dispatcher owns the job as its QObject parent and tracks it by QPointer in m_running.
    job->setParent(this);
    m_running.append(job);
    connect(job, &ImportJob::started, this, [this, job](const QString &text) { emit jobStarted(job, text); });
    connect(job, &ImportJob::statusChanged, this,
            [this, job](const QString &text) { emit jobStatusChanged(job, text); });
    connect(job, &ImportJob::progress, this,
            [this, job](qint64 done, qint64 total) { emit jobProgress(job, done, total); });
    connect(job, &ImportJob::finished, this, [this, job](const JobOutcome &outcome) {
        m_running.removeAll(job);
        // deleteLater() is used because finished is emitted from inside the job itself.
        job->deleteLater();
        emit jobFinished(outcome);
    });
    job->start();
    return job;
}

QString ImportDispatcher::stillWaitingMessage()
{
    return u"Bu deponun faturaları, fatura tablosu boşalınca kaydedilecek; lütfen bekleyiniz."_s;
}

QList<ImportJob *> ImportDispatcher::runningJobs() const
{
    QList<ImportJob *> jobs;
    for (const QPointer<ImportJob> &job : m_running)
        if (job && job->isRunning())
            jobs << job.data();
    return jobs;
}

bool ImportDispatcher::canCancel() const
{
    const QList<ImportJob *> jobs = runningJobs();
    // With no running job this is false.
    return std::any_of(jobs.begin(), jobs.end(), [](const ImportJob *job) { return job->canCancel(); });
}

void ImportDispatcher::cancelAll()
{
    for (ImportJob *job : runningJobs())
        job->cancel();
}

InvoiceDownloadChannel *ImportDispatcher::downloadChannel(int wholesalerCode)
{
    const Wholesaler *row = findWholesaler(wholesalerCode);
    if (!row || row->source != SourceKind::HttpDownload)
        return nullptr;
    // Made on first use: start-up need not set up HTTP clients nobody may press.
    InvoiceDownloadChannel *&channel = m_downloadChannels[wholesalerCode];
    if (!channel)
        channel = new InvoiceDownloadChannel(row->download, m_context.programFolder, row->file, row->failureMessage, this);
    return channel;
}

} // namespace medrova::channels
