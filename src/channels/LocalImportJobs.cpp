#include "LocalImportJobs.h"

#include "GalenosCalls.h"
#include "InvoiceDownloadChannel.h"

#include "documents/InvoiceReaders.h"
#include "platform/Error.h"
#include "platform/FileSearch.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSink.h"

#include <QScopeGuard>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using documents::ImportOutcome;
using platform::FileExistsByPattern;

// ---------------------------------------------------------------- documents

namespace {

// A document's invoices, kept in memory between the reading and the table.
class KeptInvoices final : public documents::InvoiceSink
{
public:
    void put(documents::InvoiceRecord record) override { m_pending.append(std::move(record)); }
    int commit() override
    {
        m_kept.append(std::move(m_pending));
        m_pending.clear();
        return int(m_kept.size());
    }
    int rollback() noexcept override
    {
        m_pending.clear();
        return int(m_kept.size());
    }
    QList<documents::InvoiceRecord> take() { return std::exchange(m_kept, {}); }

private:
    QList<documents::InvoiceRecord> m_pending;
    QList<documents::InvoiceRecord> m_kept;
};

// One try at storing the invoices, all in one write transaction, waiting
// only a moment for another program's lock.
struct StoreTry
{
    enum class Result { Stored, Locked, Failed } result = Result::Stored;
    int stored = 0;
    QString problem;
};

constexpr int LockWaitPerTryMs = 20;
constexpr int RetryEveryMs = 50;

StoreTry storeInvoices(store::InvoiceTable &table, const QList<documents::InvoiceRecord> &records)
{
    StoreTry attempt;
    try {
        table.setLockWait(LockWaitPerTryMs);
        const auto restore = qScopeGuard([&table] {
            try {
                table.setLockWait(store::InvoiceTable::DefaultLockWaitMs);
            } catch (const platform::Error &) {
            }
        });
        store::InvoiceTableSink sink(table);
        for (const documents::InvoiceRecord &record : records)
            sink.put(record);
        attempt.stored = sink.commit();
    } catch (const std::exception &error) {
        // The sink rolls back what it put: nothing of the document is stored.
        attempt.result = store::isTableLocked(error) ? StoreTry::Result::Locked : StoreTry::Result::Failed;
        const auto *own = dynamic_cast<const platform::Error *>(&error);
        attempt.problem = own ? own->message() : QString::fromLocal8Bit(error.what());
    }
    return attempt;
}

} // namespace

DocumentJob::DocumentJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent)
    : ImportJob(wholesaler, parent)
    , m_context(std::move(context))
{
    Q_ASSERT(m_context.table);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { guarded([this] { storeWhenTableIsFree(); }); });
}

void DocumentJob::readDocument(const QString &path)
{
    const Wholesaler &row = wholesaler();
    // The reader cleans and reads the document; its invoices are stored
    // afterwards, when the table can be had.
    KeptInvoices kept;
    m_path = path;
    m_messagesBeforeReading = outcome().messages.size();
    m_read = row.layout == documents::DocumentLayout::Loreal
        ? documents::ReadLorealInvoiceXml(path, kept, messages(), m_context.regional)
        : documents::ReadCommonInvoiceXml(path, row.code, row.readerRules, kept, messages(), m_context.regional);
    if (m_read.status == ImportOutcome::Status::StoreFailed) {
        // The cleaned file could not be written: the document is as it was.
        messages().information(storeFailedMessage(m_read.storeProblem));
        finish();
        return;
    }
    m_records = kept.take();
    storeWhenTableIsFree();
}

void DocumentJob::storeWhenTableIsFree()
{
    StoreTry attempt;
    if (!m_records.isEmpty())
        attempt = storeInvoices(*m_context.table, m_records);
    if (attempt.result == StoreTry::Result::Locked) {
        const bool firstTry = !m_waited.isValid();
        if (firstTry)
            m_waited.start();
        if (m_waited.elapsed() < LockedTableGiveUpMs) {
            m_retry.start(RetryEveryMs);
            if (firstTry)
                emit statusChanged(tableLockedStatus());
            return;
        }
        attempt.result = StoreTry::Result::Failed;
        attempt.problem = u"fatura tablosu başka bir programın kullanımında"_s;
    }
    if (attempt.result == StoreTry::Result::Failed) {
        // The document is sound; the disk or the table was not. It stays
        // where it is, whole, so that the next import completes it.
        if (m_read.status != ImportOutcome::Status::Faulty)
            messages().error(documents::faultyDocumentMessage());
        messages().information(storeFailedMessage(attempt.problem));
        finish();
        return;
    }
    if (m_records.isEmpty() && !m_nothingReadNote.isEmpty()
        && outcome().messages.size() == m_messagesBeforeReading)
        messages().information(m_nothingReadNote);
    outcome().storedInvoices += attempt.stored;
    m_records.clear();
    afterStored();
    finish();
}

void DocumentJob::afterStored()
{
    switch (wholesaler().afterReading) {
    case AfterReading::Keep:
        break;
    case AfterReading::Delete:
        platform::deleteFileAt(m_path);
        break;
    case AfterReading::Consume: {
        // The file leaves its place as the agent expects, but is kept.
        const QString archived = ConsumedFileArchive(m_context.dataFolder, m_context.now).archive(m_path);
        if (m_read.status == ImportOutcome::Status::Faulty)
            messages().information(u"Hatalı fatura dosyası silinmedi, şuraya kaldırıldı:|"_s + archived);
        break;
    }
    }
}

void DocumentJob::setDownload(InvoiceDownloadChannel *channel)
{
    m_download = channel;
}

void DocumentJob::stop()
{
    // The channel removes its half file and reports the end itself.
    if (m_download)
        m_download->cancel();
    // The invoices are dropped; the document stays where it is.
    m_retry.stop();
    m_records.clear();
}

QString DocumentJob::tableLockedStatus()
{
    return u"Fatura tablosu başka bir programda açık, bekleniyor..."_s;
}

QString DocumentJob::storeFailedMessage(const QString &problem)
{
    QString text = u"Faturalar kaydedilemedi"_s;
    if (!problem.trimmed().isEmpty())
        text += u" ("_s + problem.trimmed() + u')';
    return text + u".|Fatura dosyası yerinde bırakıldı; diskte yer açıldıktan ya da sorun giderildikten sonra "
                  u"\"Faturaları Al\" ile yeniden alınabilir."_s;
}

// ---------------------------------------------------------------- agent files

QString AgentFileJob::path() const
{
    const Wholesaler &row = wholesaler();
    if (row.source == SourceKind::FixedFile)
        return row.file;
    return context().agentFolders.value(row.registryKey) + row.file;
}

void AgentFileJob::run()
{
    emit started(wholesaler().statusText);
    const QString file = path();
    if (FileExistsByPattern(file)) {
        readDocument(file); // ends the job
        return;
    }
    QString message = wholesaler().failureMessage;
    if (wholesaler().failureNamesPath)
        message += u" ["_s + file + u']';
    messages().information(message);
    finish();
}

// ---------------------------------------------------------------- picked file

QString PickedFileJob::fileFilter()
{
    return u"Fatura Dosyası (*.xml);;Tüm Dosyalar (*.*)"_s;
}

void PickedFileJob::run()
{
    emit started(wholesaler().statusText);
    const QString path = context().pickFile ? context().pickFile(wholesaler().dialogCaption, fileFilter()) : QString();
    if (!path.isEmpty()) {
        readDocument(path); // ends the job
        return;
    }
    finish();
}

// ---------------------------------------------------------------- library

void LibraryJob::run()
{
    emit started(wholesaler().statusText);
    QString problem;
    const std::optional<GalenosCalls> galenos = GalenosCalls::resolve(context().galenosLibrary, problem);
    if (!galenos) {
        messages().information(problem);
        finish();
        return;
    }
    galenos->showSettings(context().applicationWindow);
    const QString path = galenos->downloadInvoiceFile(context().applicationWindow);
    // Nothing fetched: the library has said what it had to.
    if (!path.isEmpty()) {
        if (FileExistsByPattern(path)) {
            readDocument(path); // ends the job
            return;
        }
        messages().information(wholesaler().failureMessage);
    }
    finish();
}

} // namespace medrova::channels
