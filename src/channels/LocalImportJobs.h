#pragma once
// The import branches whose document is on this machine: an agent's file in
// its registry folder or at a fixed path, a file the user picks, and the
// file the Galenos library fetches. Each does all its work inside start().
#include "ImportContext.h"
#include "ImportJob.h"

namespace medrova::channels {

// Base of the branches that end with a document to read.
class DocumentJob : public ImportJob
{
    Q_OBJECT
protected:
    DocumentJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent);

    const ImportContext &context() const { return m_context; }
    // Reads `path` with the wholesaler's reader and rules, storing under
    // its code, then consumes, keeps or deletes the file as its row says.
    // Throws medrova::Error (after the invoices are stored) when a consumed
    // file cannot be moved into the archive; it then stays where it was.
    void readDocument(const QString &path);

private:
    ImportContext m_context;
};

// SourceKind::AgentFile and SourceKind::FixedFile.
class AgentFileJob final : public DocumentJob
{
    Q_OBJECT
public:
    AgentFileJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent = nullptr);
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
    PickedFileJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent = nullptr);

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
    LibraryJob(const Wholesaler &wholesaler, ImportContext context, QObject *parent = nullptr);

protected:
    void run() override;
};

// A wholesaler whose channel this version does not have yet: says so.
class UnavailableJob final : public ImportJob
{
    Q_OBJECT
public:
    explicit UnavailableJob(const Wholesaler &wholesaler, QObject *parent = nullptr);
    static QString message();

protected:
    void run() override;
};

} // namespace medrova::channels
