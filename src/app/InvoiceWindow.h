#pragma once
// TfrmInvoice: the program's one main window. It fixes the paths, version
// texts and settings at creation, runs start-up in three stages (creation,
// first activation, FinishStartup), owns the invoice table, the list, the
// message dialogs and the status panel, and switches the commands.
#include "MessageDialogs.h"
#include "StartupContext.h"
#include "UpdateRunner.h"
#include "channels/ImportJob.h"
#include "platform/NativeLibrary.h"
#include "platform/RegionalSettings.h"
#include "platform/SecretStore.h"
#include "store/InvoiceTable.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QToolBar;

namespace medrova::platform {
class Settings;
}
namespace medrova::channels {
class ImportDispatcher;
}
namespace medrova::store {
class InvoiceListActions;
class InvoiceListModel;
}

namespace medrova::app {

// How the version check that the first activation starts has ended.
enum class VersionCheckOutcome {
    NotChecked,      // no check was made
    Current,         // the program is the newest version
    Failed,          // the check or the download failed
    SelfReplacement  // the companion was started: the program closes
};

class TfrmInvoice : public QMainWindow
{
    Q_OBJECT
public:
    // `seam` (tests only) answers every dialog instead of a person; it must
    // outlive the window.
    explicit TfrmInvoice(DialogSeam *seam = nullptr, QWidget *parent = nullptr);
    ~TfrmInvoice() override;

    const MainWindowState &state() const { return m_startup.state(); }
    void setDilekTaxNumber(const QString &taxNumber) { m_startup.state().DilekTaxNumber = taxNumber; }

    MessageDialogs &dialogs() { return m_dialogs; }
    store::InvoiceTable &invoiceTable() { return m_invoiceTable; }
    store::InvoiceListModel &listModel() { return *m_listModel; }
    const platform::RegionalSettings &regional() const { return m_regional; }
    platform::NativeLibrary &galenosLibrary() { return m_startup.galenosLibrary(); }
    // The import branches run as jobs of this dispatcher.
    channels::ImportDispatcher &importDispatcher() { return *m_importDispatcher; }
    // The user's keyring, for the settings that hold passwords.
    platform::SecretStore &secretStore() { return m_secretStore; }

    // Stage 3 of start-up: creates the table when missing, opens it, shows
    // the About window once and switches the commands on. Errors of the
    // second creation attempt reach the caller.
    void FinishStartup();
    void SetCommandsEnabled(bool enabled);

    // Status panel of long operations: text, application-starting cursor.
    void showStatusPanel(const QString &text);
    void hideStatusPanel();
    QFrame *displayPanel() const { return m_displayPanel; }
    QLabel *displayLabel() const { return m_displayLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *cancelButton() const { return m_btnCancelMail; }

    // Bounds of the version check and the download; before the window is
    // first shown.
    void setUpdateTimeouts(UpdateTimeouts timeouts) { m_updateTimeouts = timeouts; }
    // The version check of this start; null before the first activation.
    const UpdateRunner *updateRunner() const { return m_updateRunner; }

    QTableView *invoiceGrid() const { return m_invoiceGrid; }
    QComboBox *companySelector() const { return m_cbCompany; }

    // The help page: "/medrova/index.html" on the host named by the setting
    // "Medrova" / "YardimSunucusu" (default http://www.kirvo.com.tr).
    static QString helpPageAddress(const platform::Settings &settings);

    // Runs `action` as one user action: an error it raises is shown in the
    // standard error box and goes no further.
    void runUserAction(const std::function<void()> &action);

signals:
    // FinishStartup has run to its end (the About window is closed).
    void startupFinished();

public slots:
    // The version check reports here; every outcome but a self-replacement
    // goes on with FinishStartup.
    void onVersionCheckFinished(medrova::app::VersionCheckOutcome outcome);

    // Toolbar commands.
    void miImportInvoicesClick();   // slot for the import dispatcher
    void miTransferInvoicesClick(); // slot for the transfer to the host program
    void miInvoiceDetailClick();
    void miDeleteInvoiceClick();
    void miDeleteTransferredInvoicesClick();
    void miRebuildDataClick();
    void miHelpClick();
    void miCloseClick();
    // Right-click item "Tekrar Aktarılabilir Hale Getir".
    void ekrarAktarlabilirHaleGetir1Click();

    void cbCompanyChange(int index);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildToolBar();
    void buildGrid();
    void buildStatusStrip();
    void buildDisplayPanel();
    void buildImportDispatcher();

    void FormCreate();
    void FormActivate();
    void FormClose();

    // Starts the asynchronous version check; it reports to onVersionCheckFinished.
    void startVersionCheck();
    UpdateWindowSide updateWindowSide();

    void openInvoiceTable();
    void closeInvoiceTable();
    void runListCommand(const std::function<void()> &command);
    int currentRow() const;

    void InvoiceGridCellClick();
    void InvoiceGridKeyUp();
    void runSelectionTotals();
    void setTotalsTexts(const QString &invoices, const QString &amount, const QString &averageDue);

    // The import jobs' reports.
    void onJobStarted(const QString &statusText);
    void onJobStatusChanged(const QString &statusText);
    void onJobProgress(qint64 done, qint64 total);
    void onJobFinished(const channels::JobOutcome &outcome);
    void updateCancelButton();

    platform::SecretStore m_secretStore;
    StartupContext m_startup{m_secretStore};
    MainWindowState &m_state = m_startup.state();
    platform::RegionalSettings m_regional;
    MessageDialogs m_dialogs;
    store::InvoiceTable m_invoiceTable;
    std::unique_ptr<store::InvoiceListModel> m_listModel;
    std::unique_ptr<store::InvoiceListActions> m_listActions;
    std::unique_ptr<channels::ImportDispatcher> m_importDispatcher;
    bool m_busyCursorShown = false;
    UpdateTimeouts m_updateTimeouts;
    UpdateRunner *m_updateRunner = nullptr;
    // The companion put this version back after a new one failed to start.
    bool m_afterRolledBackUpdate = false;
    // Runs the totals again while the host's tool holds the table locked.
    QTimer *m_totalsRetry = nullptr;

    QWidget *m_client = nullptr; // the client area; every control sits on it
    QWidget *m_mainDock = nullptr;
    QToolBar *m_mainToolBar = nullptr;
    QAction *m_miImportInvoices = nullptr;
    QAction *m_miTransferInvoices = nullptr;
    QAction *m_miInvoiceDetail = nullptr;
    QAction *m_miDeleteInvoice = nullptr;
    QAction *m_miDeleteTransferredInvoices = nullptr;
    QAction *m_miRebuildData = nullptr;
    QAction *m_miHelp = nullptr;
    QAction *m_miClose = nullptr;
    QComboBox *m_cbCompany = nullptr;
    QTableView *m_invoiceGrid = nullptr;
    QMenu *m_popupMenu = nullptr;
    QFrame *m_panel1 = nullptr;
    QLabel *m_lblToplamFatura = nullptr;
    QLabel *m_lblToplamTutar = nullptr;
    QLabel *m_lblOrtalamaVade = nullptr;
    QFrame *m_displayPanel = nullptr;
    QLabel *m_displayLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_btnCancelMail = nullptr;
};

} // namespace medrova::app
