#pragma once
// The import branches whose document is on this machine: an agent's file in
// its registry folder or at a fixed path, a file the user picks, and the
// file the Galenos library fetches. Each does all its work inside start(),
// unless another program holds the table locked (DocumentJob).
#include "ImportContext.h"
#include "ImportJob.h"

#include "documents/InvoiceReaders.h"
#include "documents/InvoiceRecord.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace medrova::channels {

class InvoiceDownloadChannel;

// Base of the branches that end with a document to read.
class DocumentJob : public ImportJob
{
    Q_OBJECT
public:
    // Said after "Alınan Fatura Dosyası Hatalı!" when the document was
    // sound but its invoices could not be stored (`problem`: why).
    static QString storeFailedMessage(const QString &problem);
    // The status text while another program holds the table locked.
    static QString tableLockedStatus();
    // How long a locked table is waited for before the import gives up.
    static constexpr int LockedTableGiveUpMs = 10 * 60 * 1000;

    DocumentJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent = nullptr);

    // "İptal" stops the job's download, or its wait for the table.
    bool canCancel() const override { return m_download || waitingForTable(); }
    // The document is read; its invoices wait for the table (the next try
    // is due).
    bool waitingForTable() const { return m_retry.isActive(); }

protected:
    const ImportContext &context() const { return m_context; }
    // Reads `path` with the wholesaler's reader and rules, stores its
    // invoices under its code, then consumes, keeps or deletes the file as
    // its row says, and ends the job. A document whose invoices could not
    // be stored stays where it is. While another program holds the table
    // locked, the invoices wait in memory and are tried again every few
    // hundredths of a second without holding the window (the status panel
    // says so, "İptal" gives up and leaves the document): the job then ends
    // later, from the event loop. A consumed file that cannot be moved into
    // the archive ends the job with that error; it then stays where it was.
    void readDocument(const QString &path);
    // The download the job has under way, which cancel() stops; null once
    // it has ended.
    void setDownload(InvoiceDownloadChannel *channel);
    // Stops the download, or gives up waiting for the table (cancel()).
    void stop() override;
    // Said after a document that gave no invoice when the reader said
    // nothing about it either (a download's error page).
    void setNothingReadNote(const QString &text) { m_nothingReadNote = text; }

private:
    void storeWhenTableIsFree();
    void afterStored();

    ImportContext m_context;
    QString m_path;
    QString m_nothingReadNote;
    qsizetype m_messagesBeforeReading = 0;
    documents::ImportOutcome m_read;
    QList<documents::InvoiceRecord> m_records;
    QElapsedTimer m_waited; // since the table was first found locked
    QTimer m_retry;
    QPointer<InvoiceDownloadChannel> m_download;
};

// SourceKind::AgentFile and SourceKind::FixedFile.
class AgentFileJob final : public DocumentJob
{
    Q_OBJECT
public:
    using DocumentJob::DocumentJob;
    // Where the document is looked for.
    QString path() const;

protected:
    void run() override;
};

// SourceKind::PickedFile: the user's own file, read and left alone.
class PickedFileJob final : public DocumentJob
{
    Q_OBJECT
public:
    using DocumentJob::DocumentJob;

    // Filter of the file-open dialog.
    static QString fileFilter();

protected:
    void run() override;
};

// SourceKind::Library: the Galenos library's settings and download dialogs,
// then the document it names.
class LibraryJob final : public DocumentJob
{
    Q_OBJECT
public:
    using DocumentJob::DocumentJob;

protected:
    void run() override;
};

} // namespace medrova::channels
