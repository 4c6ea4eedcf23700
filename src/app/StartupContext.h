#pragma once
// What the main window knows of the running program, and the start-up and
// closing work that needs no widget: the paths, the version texts, the
// settings, the agents' registry folders, the Galenos library, the invoice
// table's create-or-repair, and what the import needs. The window owns one
// and keeps only layout and wiring; tests build one directly.
#include "channels/ImportContext.h"
#include "platform/NativeLibrary.h"

#include <QMap>
#include <QString>

namespace medrova::platform {
class SecretStore;
}
namespace medrova::store {
class InvoiceTable;
}

namespace medrova::app {

// The main window's state, under the names the program has always used.
struct MainWindowState
{
    QString ProgramFolder;   // the executable's folder, with a trailing separator
    QString DataFolder;      // folder of table Fatura (a Windows path)
    QString CompactVersion;  // "1700" for 1.7.0.0
    QString DottedVersion;   // "1.7.0.0"
    QString WindowCaption;   // the caption composed at creation
    QString DilekTaxNumber;
    QString SelcukXmlFolder, NevzatXmlFolder, DepoXmlFolder; // empty or ending in a backslash
    quint8 WholesalerCode = 4;
    bool Activated = false;
    bool TotalsBusy = false;
};

class StartupContext
{
public:
    // `secrets` must outlive the context. `programFolder` (ending in a
    // separator) defaults to the running executable's folder.
    explicit StartupContext(platform::SecretStore &secrets, QString programFolder = {});
    ~StartupContext();
    StartupContext(const StartupContext &) = delete;
    StartupContext &operator=(const StartupContext &) = delete;

    MainWindowState &state() { return m_state; }
    const MainWindowState &state() const { return m_state; }

    // Window creation's work, in this order: the flags cleared, the paths,
    // the companion left by a self-update removed, the version texts and
    // the caption, the Dilek tax number from the settings, the Galenos
    // library written and loaded, the agents' folders from the registry,
    // and the first wholesaler. An error ends it at that step (the steps
    // before it keep their results) and is thrown.
    void create();

    // FinishStartup's table work: DataFolder made and the table created when
    // missing, `table` pointed at it. On any failure one repair with the
    // index rebuilt and a second creation, whose failure is thrown.
    void prepareInvoiceTable(store::InvoiceTable &table) const;

    // Closing's work on the program's state: the library unloaded, then the
    // Dilek tax number written to the settings, also when empty. Throws
    // when the settings cannot be written.
    void close();

    // The loaded wholesaler library ("Galenos.dll"), or an unloaded one.
    platform::NativeLibrary &galenosLibrary() { return m_galenosLibrary; }

    // The About window's version line.
    QString aboutVersionLine() const;

    // What the import needs, for `table`; the window adds its dialogs.
    channels::ImportContext importContext(store::InvoiceTable &table) const;

private:
    void readAgentFolders();

    platform::SecretStore &m_secrets;
    MainWindowState m_state;
    // The agents' folders by registry key, as read at creation.
    QMap<QString, QString> m_agentFolders;
    platform::NativeLibrary m_galenosLibrary;
};

} // namespace medrova::app
