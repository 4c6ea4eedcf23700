#include "LocalImportJobs.h"

#include "GalenosCalls.h"

#include "documents/InvoiceReaders.h"
#include "platform/Error.h"
#include "platform/FileSearch.h"
#include "store/InvoiceTableSink.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using documents::ImportOutcome;
using platform::FileExistsByPattern;

// ---------------------------------------------------------------- documents

DocumentJob::DocumentJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent)
    : ImportJob(wholesaler, parent)
    , m_context(std::move(context))
{
    Q_ASSERT(m_context.table);
}

void DocumentJob::readDocument(const QString &path)
{
    const Wholesaler &row = wholesaler();
    store::InvoiceTableSink sink(*m_context.table);
    const ImportOutcome read =
        row.layout == documents::DocumentLayout::Loreal
            ? documents::ReadLorealInvoiceXml(path, sink, messages(), m_context.regional)
            : documents::ReadCommonInvoiceXml(path, row.code, row.readerRules, sink, messages(), m_context.regional);
    outcome().storedInvoices += read.storedInvoices;

    switch (row.afterReading) {
    case AfterReading::Keep:
        break;
    case AfterReading::Delete:
        platform::deleteFileAt(path);
        break;
    case AfterReading::Consume: {
        // The file leaves its place as the agent expects, but is kept.
        const QString archived = ConsumedFileArchive(m_context.dataFolder, m_context.now).archive(path);
        if (read.status == ImportOutcome::Status::Faulty)
            messages().information(u"Hatalı fatura dosyası silinmedi, şuraya kaldırıldı:|"_s + archived);
        break;
    }
    }
}

// ---------------------------------------------------------------- agent files

AgentFileJob::AgentFileJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent)
    : DocumentJob(wholesaler, std::move(context), parent)
{
}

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
        readDocument(file);
    } else {
        QString message = wholesaler().failureMessage;
        if (wholesaler().failureNamesPath)
            message += u" ["_s + file + u']';
        messages().information(message);
    }
    finish();
}

// ---------------------------------------------------------------- picked file

PickedFileJob::PickedFileJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent)
    : DocumentJob(wholesaler, std::move(context), parent)
{
}

QString PickedFileJob::fileFilter()
{
    return u"Fatura Dosyası (*.xml);;Tüm Dosyalar (*.*)"_s;
}

void PickedFileJob::run()
{
    emit started(wholesaler().statusText);
    const QString path = context().pickFile ? context().pickFile(wholesaler().dialogCaption, fileFilter()) : QString();
    if (!path.isEmpty())
        readDocument(path);
    finish();
}

// ---------------------------------------------------------------- library

LibraryJob::LibraryJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent)
    : DocumentJob(wholesaler, std::move(context), parent)
{
}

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
        if (FileExistsByPattern(path))
            readDocument(path);
        else
            messages().information(wholesaler().failureMessage);
    }
    finish();
}

// ---------------------------------------------------------------- not yet

UnavailableJob::UnavailableJob(const Wholesaler &wholesaler, QObject *parent)
    : ImportJob(wholesaler, parent)
{
}

QString UnavailableJob::message()
{
    return u"Bu depo için internetten fatura alma henüz bu sürümde yok."_s;
}

void UnavailableJob::run()
{
    emit started(QString());
    messages().information(message());
    finish();
}

} // namespace medrova::channels
