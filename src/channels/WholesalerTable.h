#pragma once
// The wholesalers the program fetches invoices from, one row each: the code
// that tags their invoices, the selector's text, the host program's name,
// where their documents come from and how they are read. The selector, the
// host's name list, the import and the readers' rules all come from here,
// so a new wholesaler is one new row.
#include "DownloadForm.h"

#include "documents/ReaderRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace medrova::channels {

// Where a wholesaler's invoice document comes from.
enum class SourceKind {
    AgentFile,    // the wholesaler's agent program leaves it in a folder named in the registry
    FixedFile,    // the agent leaves it at a fixed path
    PickedFile,   // the user picks it in the file-open dialog
    Library,      // the wholesaler's library fetches it and names the file (Galenos.dll)
    HttpDownload, // one GET on the wholesaler's web server, saved to a target file
    LoginService  // a login, then a GET for the invoices, saved to a target file (Loreal)
};

// What becomes of the document once it has been read.
enum class AfterReading {
    Consume, // it leaves its place, as its agent expects; the program keeps a copy in its archive
    Keep,    // it stays where it is
    Delete   // it is deleted
};

// The dialogs a branch asks with before it fetches anything.
enum class SourceDialog {
    None,              // agent files; the library shows dialogs of its own
    FilePicker,        // the file-open dialog, titled `dialogCaption`
    TaxNumber,         // the single-line prompt for the tax number
    EmekConnection,    // TfrmEmekSecim, then TfrmEmek
    CustomerDateRange, // TfrmMeltem in section `settingsSection`
    LorealDateRange    // TfrmLoreal, after the login
};

struct Wholesaler
{
    int code = 0;         // 4-15: VornType of its invoices, the host's entry
    QString selectorText; // the item of the selector cbCompany
    QString hostName;     // its line in the host's name list depo.ini
    SourceKind source = SourceKind::AgentFile;

    // AgentFile: the agent's key, read as Software\Boyut\<key>\Settings,
    // value "XMLPath".
    QString registryKey;
    // AgentFile: the file's name in the agent's folder. FixedFile: its full
    // path. HttpDownload, LoginService: the target file in ProgramFolder.
    QString file;
    AfterReading afterReading = AfterReading::Keep;
    // Shown when no document came: for local sources when the file is not
    // there, for downloads when the transfer failed.
    QString failureMessage;
    // The local file's path follows the failure message: " [" path "]".
    bool failureNamesPath = false;
    // The status panel's text while the document is fetched; empty: the
    // panel is not shown.
    QString statusText;
    // Section of "Medrova.ini" (and of the keyring) with its stored values.
    QString settingsSection;
    SourceDialog dialog = SourceDialog::None;
    // The dialog's caption; empty: the dialog's own.
    QString dialogCaption;
    // CustomerDateRange: the approval code is shown and sent in place of
    // the password.
    bool sendsApprovalCode = false;
    // The target file of an earlier request is deleted before a new one.
    bool staleFileDeleted = false;
    // HttpDownload: how its server is asked; its channel's client is named
    // download.clientName.
    DownloadForm download;

    documents::DocumentLayout layout = documents::DocumentLayout::Common;
    documents::CommonReaderRules readerRules;
};

// The first code the selector offers (its item 0).
inline constexpr int FirstWholesalerCode = 4;

// Every row, in selector order: item i is the row of code i + 4.
const QList<Wholesaler> &wholesalers();

// The row of `code`; nothing for a code without one (0-3, 16 and above).
const Wholesaler *findWholesaler(int code);

// The selector's item texts, in item order.
QStringList selectorTexts();
// The code of selector item `index`; nothing for an index without a row.
std::optional<int> codeOfSelectorItem(int index);
// The selector item of `code`; -1 for a code without a row.
int selectorItemOfCode(int code);

// The host's names of codes 0 to 15, in code order: codes 0-3 are
// wholesalers of the host program alone, the rest come from the rows.
QStringList hostNameList();

// The registry keys of the agent programs, each once, in row order.
QStringList agentRegistryKeys();

} // namespace medrova::channels
