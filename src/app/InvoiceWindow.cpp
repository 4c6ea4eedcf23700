#include "InvoiceWindow.h"

#include "AboutWindow.h"
#include "AppArt.h"
#include "CredentialDialogs.h"
#include "InvoiceDetailWindow.h"
#include "InvoiceGridDelegate.h"
#include "ImportDialogs.h"
#include "MedrovaApplication.h"
#include "UiFonts.h"
#include "channels/ImportDispatcher.h"
#include "channels/WholesalerTable.h"
#include "platform/Error.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "store/InvoiceListActions.h"
#include "store/InvoiceListModel.h"
#include "store/SelectionTotals.h"
#include "transfer/TransferCommand.h"
#include "update/CompanionStart.h"
#include "update/UpdateHandshake.h"
#include "update/UpdateKey.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using platform::messageOf;
using platform::RegionalSettings;
using documents::InvoiceRecord;
using store::InvoiceListActions;
using store::CreateInvoiceTable;
using store::InvoiceListModel;
using store::repairInvoiceTable;
using store::SelectionTotalsTexts;
using store::computeSelectionTotalsUnlessLocked;
using transfer::TransferCommand;

namespace {

constexpr QSize clientSize(659, 398);
const QString helpPagePath = u"/medrova/index.html"_s;

// Initial texts of the status strip (two blanks after the colon).
const QString initialInvoicesText = u"Toplam Fatura :  . . ."_s;
const QString initialAmountText = u"Toplam Tutar :  . . ."_s;
const QString initialAverageDueText = u"Ort. Vade :  . . ."_s;

// Toolbar buttons with less room around icon and caption than the style
// gives, so that the nine commands with their captions fit across the window.
class CompactToolButtonStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_ToolButton)
            result.rwidth() -= 10;
        return result;
    }
};

// The grid says when a mouse action of the user may have changed the
// highlighted rows, once the view has dealt with it: after any button's
// release (a click on a row or on the empty area, the end of a drag) and
// after the press of any other button than the left one (a right-click
// highlights the row before its menu opens).
class InvoiceGridView final : public QTableView
{
public:
    using QTableView::QTableView;
    std::function<void()> mouseActionDone;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        QTableView::mousePressEvent(event);
        if (event->button() != Qt::LeftButton && mouseActionDone)
            mouseActionDone();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QTableView::mouseReleaseEvent(event);
        if (mouseActionDone)
            mouseActionDone();
    }
};

void setLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

} // namespace

TfrmInvoice::TfrmInvoice(DialogSeam *seam, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_regional(RegionalSettings::system())
    , m_dialogs(seam)
    , m_listModel(std::make_unique<InvoiceListModel>(m_invoiceTable, m_regional))
    , m_listActions(std::make_unique<InvoiceListActions>(m_invoiceTable, *m_listModel, m_dialogs))
{
    m_dialogs.setParentWindow(this);
    m_totalsRetry = new QTimer(this);
    m_totalsRetry->setSingleShot(true);
    m_totalsRetry->setInterval(InvoiceListModel::LockRetryMs);
    connect(m_totalsRetry, &QTimer::timeout, this, &TfrmInvoice::runSelectionTotals);
    if (MedrovaApplication *app = MedrovaApplication::instance())
        app->setErrorDialogs(&m_dialogs);

    buildWindow();
    FormCreate();
    buildImportDispatcher();
}

TfrmInvoice::~TfrmInvoice()
{
    if (MedrovaApplication *app = MedrovaApplication::instance(); app && app->errorDialogs() == &m_dialogs)
        app->setErrorDialogs(nullptr);
    if (m_busyCursorShown)
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- layout

void TfrmInvoice::buildWindow()
{
    setObjectName(u"frmInvoice"_s);
    setFont(tahomaFont(9));
    setWindowIcon(medrovaWindowIcon());
    setFixedSize(clientSize);
    // A main window, so screen readers announce it as one; the controls sit
    // on its client area at the window's own coordinates.
    m_client = new QWidget(this);
    m_client->setObjectName(u"ClientArea"_s);
    setCentralWidget(m_client);

    buildToolBar();

    m_cbCompany = new QComboBox(m_client);
    m_cbCompany->setObjectName(u"cbCompany"_s);
    m_cbCompany->setEditable(false);
    m_cbCompany->addItems(channels::selectorTexts());
    m_cbCompany->setGeometry(4, 30, 289, m_cbCompany->sizeHint().height());
    m_cbCompany->setMaxVisibleItems(m_cbCompany->count());
    m_cbCompany->setAccessibleName(u"Ecza Deposu"_s);
    connect(m_cbCompany, &QComboBox::activated, this, &TfrmInvoice::cbCompanyChange);

    buildGrid();
    buildStatusStrip();
    buildDisplayPanel();

    setTabOrder(m_cbCompany, m_invoiceGrid);
    m_cbCompany->setFocus();

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmInvoice::buildToolBar()
{
    m_mainDock = new QWidget(m_client);
    m_mainDock->setObjectName(u"MainDock"_s);
    m_mainDock->setGeometry(0, 0, clientSize.width(), 26);

    m_mainToolBar = new QToolBar(m_mainDock);
    m_mainToolBar->setObjectName(u"MainToolBar"_s);
    m_mainToolBar->setAccessibleName(u"Komutlar"_s);
    m_mainToolBar->setGeometry(0, 0, clientSize.width(), 26);
    m_mainToolBar->setMovable(false);
    m_mainToolBar->setFloatable(false);
    m_mainToolBar->setIconSize(QSize(16, 16));
    m_mainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_mainToolBar->setContentsMargins(0, 0, 0, 0);
    // The toolbar's captions use the menu font size, as toolbars do on
    // Windows, so that all nine commands fit across the window.
    m_mainToolBar->setFont(tahomaFont(8));
    auto *compactStyle = new CompactToolButtonStyle(QApplication::style()->name());
    compactStyle->setParent(m_mainToolBar);

    struct Command
    {
        QAction **action;
        QString name;
        QString caption;
        QStyle::StandardPixmap icon;
        QKeySequence shortcut;
        void (TfrmInvoice::*handler)();
    };
    const Command commands[] = {
        {&m_miImportInvoices, u"miImportInvoices"_s, u"Faturaları Al"_s, QStyle::SP_ArrowDown,
         QKeySequence(Qt::ALT | Qt::Key_A), &TfrmInvoice::miImportInvoicesClick},
        {&m_miTransferInvoices, u"miTransferInvoices"_s, u"Faturaları Aktar"_s, QStyle::SP_ArrowRight,
         QKeySequence(Qt::ALT | Qt::Key_K), &TfrmInvoice::miTransferInvoicesClick},
        {nullptr, {}, {}, {}, {}, nullptr},
        {&m_miInvoiceDetail, u"miInvoiceDetail"_s, u"Fatura Detay"_s, QStyle::SP_FileDialogDetailedView,
         QKeySequence(Qt::ALT | Qt::Key_D), &TfrmInvoice::miInvoiceDetailClick},
        {&m_miDeleteInvoice, u"miDeleteInvoice"_s, u"Fatura Sil"_s, QStyle::SP_DialogDiscardButton,
         QKeySequence(Qt::ALT | Qt::Key_S), &TfrmInvoice::miDeleteInvoiceClick},
        {&m_miDeleteTransferredInvoices, u"miDeleteTransferredInvoices"_s, u"Aktarılanları Sil"_s,
         QStyle::SP_TrashIcon, QKeySequence(Qt::ALT | Qt::Key_T), &TfrmInvoice::miDeleteTransferredInvoicesClick},
        {nullptr, {}, {}, {}, {}, nullptr},
        {&m_miRebuildData, u"miRebuildData"_s, u"Dosya Onar"_s, QStyle::SP_BrowserReload,
         QKeySequence(Qt::ALT | Qt::Key_O), &TfrmInvoice::miRebuildDataClick},
        {&m_miHelp, u"miHelp"_s, u"Yardım"_s, QStyle::SP_DialogHelpButton, QKeySequence(Qt::Key_F1),
         &TfrmInvoice::miHelpClick},
        {&m_miClose, u"miClose"_s, u"Çıkış"_s, QStyle::SP_DialogCloseButton, QKeySequence(Qt::ALT | Qt::Key_X),
         &TfrmInvoice::miCloseClick},
    };
    for (const Command &command : commands) {
        if (!command.action) {
            m_mainToolBar->addSeparator();
            continue;
        }
        auto *action = new QAction(style()->standardIcon(command.icon), command.caption, this);
        action->setObjectName(command.name);
        action->setShortcut(command.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(command.caption + u" ("_s + command.shortcut.toString(QKeySequence::NativeText)
                           + u')');
        connect(action, &QAction::triggered, this, command.handler);
        m_mainToolBar->addAction(action);
        if (QWidget *button = m_mainToolBar->widgetForAction(action)) {
            button->setStyle(compactStyle);
            button->setObjectName(command.name + u"Button"_s);
            button->setAccessibleName(command.caption);
        }
        *command.action = action;
    }
    // The commands are off until FinishStartup; help and close always work.
    SetCommandsEnabled(false);
}

void TfrmInvoice::buildGrid()
{
    auto *grid = new InvoiceGridView(m_client);
    grid->mouseActionDone = [this] { InvoiceGridCellClick(); };
    m_invoiceGrid = grid;
    m_invoiceGrid->setObjectName(u"InvoiceGrid"_s);
    m_invoiceGrid->setAccessibleName(u"Faturalar"_s);
    m_invoiceGrid->setGeometry(3, 56, 652, 307);
    m_invoiceGrid->setModel(m_listModel.get());
    // The list keeps the current record when it re-reads the table.
    m_listModel->setSelectionModel(m_invoiceGrid->selectionModel());
    m_invoiceGrid->setItemDelegate(new InvoiceGridDelegate(m_invoiceGrid));
    m_invoiceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_invoiceGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_invoiceGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_invoiceGrid->setShowGrid(true);
    m_invoiceGrid->setTabKeyNavigation(false);
    m_invoiceGrid->setWordWrap(false);
    m_invoiceGrid->setCornerButtonEnabled(false);
    m_invoiceGrid->verticalHeader()->hide();
    m_invoiceGrid->verticalHeader()->setDefaultSectionSize(m_invoiceGrid->fontMetrics().height() + 4);
    m_invoiceGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_invoiceGrid->horizontalHeader()->setHighlightSections(false);
    m_invoiceGrid->horizontalHeader()->setSectionsClickable(false);
    // Column width: display width in characters times the font's average character.
    const int charWidth = m_invoiceGrid->fontMetrics().averageCharWidth();
    for (int column = 0; column < InvoiceListModel::ColumnCount; ++column)
        m_invoiceGrid->setColumnWidth(column, InvoiceListModel::displayWidthChars(column) * charWidth);

    m_invoiceGrid->installEventFilter(this);
    m_invoiceGrid->viewport()->installEventFilter(this);

    m_popupMenu = new QMenu(m_invoiceGrid);
    m_popupMenu->setObjectName(u"PopupMenu"_s);
    QAction *makeTransferable = m_popupMenu->addAction(u"Tekrar Aktarılabilir Hale Getir"_s);
    makeTransferable->setObjectName(u"ekrarAktarlabilirHaleGetir1"_s);
    connect(makeTransferable, &QAction::triggered, this, &TfrmInvoice::ekrarAktarlabilirHaleGetir1Click);
    m_invoiceGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_invoiceGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_popupMenu->popup(m_invoiceGrid->viewport()->mapToGlobal(pos));
    });
}

void TfrmInvoice::buildStatusStrip()
{
    m_panel1 = new QFrame(m_client);
    m_panel1->setObjectName(u"Panel1"_s);
    m_panel1->setAccessibleName(u"Seçilen Faturalar"_s);
    m_panel1->setGeometry(3, 367, 651, 29);
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel1->setLineWidth(1);
    QPalette stripPalette = m_panel1->palette();
    stripPalette.setColor(QPalette::Window, inactiveCaptionColour(palette()));
    stripPalette.setColor(QPalette::WindowText, Qt::white);
    m_panel1->setPalette(stripPalette);
    m_panel1->setAutoFillBackground(true);

    const QFont labelFont = tahomaFont(8, true);
    struct Label
    {
        QLabel **label;
        QString name;
        int left;
        int width;
        QString text;
    };
    const Label labels[] = {
        {&m_lblToplamFatura, u"lblToplamFatura"_s, 4, 250, initialInvoicesText},
        {&m_lblToplamTutar, u"lblToplamTutar"_s, 260, 240, initialAmountText},
        {&m_lblOrtalamaVade, u"lblOrtalamaVade"_s, 504, 651 - 504 - 3, initialAverageDueText},
    };
    for (const Label &item : labels) {
        auto *label = new QLabel(m_panel1);
        label->setObjectName(item.name);
        label->setFont(labelFont);
        label->setPalette(stripPalette);
        label->setGeometry(item.left, 2, item.width, 25);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setLabelText(label, item.text);
        *item.label = label;
    }
}

void TfrmInvoice::buildDisplayPanel()
{
    m_displayPanel = new QFrame(m_client);
    m_displayPanel->setObjectName(u"DisplayPanel"_s);
    m_displayPanel->setGeometry(193, 157, 273, 85);
    m_displayPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_displayPanel->setLineWidth(2);
    m_displayPanel->setAutoFillBackground(true);

    m_displayLabel = new QLabel(m_displayPanel);
    m_displayLabel->setObjectName(u"DisplayLabel"_s);
    m_displayLabel->setGeometry(4, 8, 265, 18);
    m_displayLabel->setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    m_displayLabel->setFont(bold);

    m_progressBar = new QProgressBar(m_displayPanel);
    m_progressBar->setObjectName(u"ProgressBar"_s);
    m_progressBar->setAccessibleName(u"İlerleme"_s);
    m_progressBar->setGeometry(7, 31, 258, 16);
    m_progressBar->setTextVisible(false);

    m_btnCancelMail = new QPushButton(u"İptal"_s, m_displayPanel);
    m_btnCancelMail->setObjectName(u"btnCancelMail"_s);
    m_btnCancelMail->setAccessibleName(u"İptal"_s);
    m_btnCancelMail->setGeometry(99, 54, 75, 23);
    m_btnCancelMail->setEnabled(false);

    m_displayPanel->hide();
}

void TfrmInvoice::buildImportDispatcher()
{
    // What start-up found (also after a creation step failed), with the
    // window's own dialogs.
    channels::ImportContext context = m_startup.importContext(m_invoiceTable);
    context.regional = m_regional;
    context.pickFile = [this](const QString &title, const QString &filter) {
        return m_dialogs.pickFile(title, filter, this);
    };
    context.dialogs = windowSourceDialogs(this, m_dialogs, m_secretStore, m_state.DilekTaxNumber);
    context.applicationWindow = quint32(window()->winId());
    context.secrets = &m_secretStore;
    context.askText = [this](const QString &title, const QString &prompt, const QString &initial) {
        return askLine(this, m_dialogs, title, prompt, initial);
    };
    context.askLorealDates = [this](const QDate &today) -> std::optional<std::pair<QDate, QDate>> {
        TfrmLoreal dialog(this);
        dialog.setDates(today, today);
        if (m_dialogs.execWindow(dialog) != QDialog::Accepted)
            return std::nullopt;
        return std::pair{dialog.firstDate(), dialog.lastDate()};
    };
    m_importDispatcher = std::make_unique<channels::ImportDispatcher>(std::move(context));
    using channels::ImportDispatcher;
    using channels::ImportJob;
    connect(m_importDispatcher.get(), &ImportDispatcher::jobStarted, this,
            [this](ImportJob *, const QString &text) { onJobStarted(text); });
    connect(m_importDispatcher.get(), &ImportDispatcher::jobStatusChanged, this,
            [this](ImportJob *, const QString &text) { onJobStatusChanged(text); });
    connect(m_importDispatcher.get(), &ImportDispatcher::jobProgress, this,
            [this](ImportJob *, qint64 done, qint64 total) { onJobProgress(done, total); });
    connect(m_importDispatcher.get(), &ImportDispatcher::jobFinished, this, &TfrmInvoice::onJobFinished);
    connect(m_btnCancelMail, &QPushButton::clicked, m_importDispatcher.get(), &ImportDispatcher::cancelAll);
}

// ---------------------------------------------------------------- start-up

void TfrmInvoice::FormCreate()
{
    // The caption follows the version as far as creation got.
    const auto caption = qScopeGuard([this] {
        if (!m_state.WindowCaption.isEmpty())
            setWindowTitle(m_state.WindowCaption);
    });
    try {
        m_startup.create();
        const QSignalBlocker quiet(m_cbCompany);
        m_cbCompany->setCurrentIndex(channels::selectorItemOfCode(m_state.WholesalerCode));
    } catch (const std::exception &error) {
        // The rest of the creation is skipped; the window still opens.
        m_dialogs.standardError(messageOf(error));
    }
    // A companion that started this process is told that the new version
    // runs; one that put this version back says so, and the same update is
    // not tried again in this run.
    update::announceUpdateStarted();
    m_afterRolledBackUpdate = update::takeRolledBackNotice();
}

void TfrmInvoice::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmInvoice::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Platforms that do not activate a window on show still get the first
    // activation's work, once the window is on screen.
    if (!m_state.Activated)
        QMetaObject::invokeMethod(this, &TfrmInvoice::FormActivate, Qt::QueuedConnection);
}

void TfrmInvoice::FormActivate()
{
    if (m_state.Activated)
        return;
    m_state.Activated = true;
    SetCommandsEnabled(false);
    startVersionCheck();
}

void TfrmInvoice::startVersionCheck()
{
    // Runs after the activation has returned; every end but the
    // self-replacement goes on with FinishStartup.
    QMetaObject::invokeMethod(
        this,
        [this] {
            update::SelfUpdateSettings settings;
            try {
                settings.server = platform::Settings(m_secretStore).read(platform::SettingId::ServerUpdate).trimmed();
            } catch (const std::exception &) {
                // Unreadable settings: no check, as with an empty server.
            }
            settings.CompactVersion = m_state.CompactVersion;
            settings.WindowCaption = m_state.WindowCaption;
            settings.publicKey = update::releasePublicKey();
            settings.afterRolledBackUpdate = m_afterRolledBackUpdate;
            m_updateRunner = new UpdateRunner(std::move(settings), m_updateTimeouts, updateWindowSide(), this);
            m_updateRunner->start();
        },
        Qt::QueuedConnection);
}

UpdateWindowSide TfrmInvoice::updateWindowSide()
{
    UpdateWindowSide side;
    side.setCaption = [this](const QString &caption) { setWindowTitle(caption); };
    side.showDownloadPanel = [this](const QString &text, qint64 maximum) {
        m_btnCancelMail->setEnabled(false); // the download cannot be cancelled
        m_progressBar->setRange(0, int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
        m_progressBar->setValue(0);
        showStatusPanel(text);
    };
    side.downloadProgress = [this](qint64 received) {
        m_progressBar->setValue(int(std::min<qint64>(received, m_progressBar->maximum())));
    };
    side.hideDownloadPanel = [this] { hideStatusPanel(); };
    side.showError = [this](const QString &message) { m_dialogs.standardError(message); };
    side.handOver = [this](const QString &file, const QByteArray &sha256) {
        update::startCompanion(m_state.ProgramFolder, update::handOverFromThisProcess(file, sha256));
    };
    side.finished = [this](update::UpdateState state) {
        using update::UpdateState;
        VersionCheckOutcome outcome = VersionCheckOutcome::Failed;
        if (state == UpdateState::HandingOver)
            outcome = VersionCheckOutcome::SelfReplacement;
        else if (state == UpdateState::Current)
            outcome = VersionCheckOutcome::Current;
        else if (state == UpdateState::NotChecked)
            outcome = VersionCheckOutcome::NotChecked;
        // Out of the client's event, so closing may delete what it likes.
        QMetaObject::invokeMethod(this, [this, outcome] { onVersionCheckFinished(outcome); }, Qt::QueuedConnection);
    };
    return side;
}

void TfrmInvoice::onVersionCheckFinished(VersionCheckOutcome outcome)
{
    if (outcome == VersionCheckOutcome::SelfReplacement) {
        close();
        return;
    }
    runUserAction([this] { FinishStartup(); });
}

void TfrmInvoice::FinishStartup()
{
    m_startup.prepareInvoiceTable(m_invoiceTable);
    openInvoiceTable();

    TfrmAbout about;
    about.setVersionLine(m_startup.aboutVersionLine());
    SetCommandsEnabled(true);
    m_dialogs.execWindow(about);

    emit startupFinished();
}

void TfrmInvoice::SetCommandsEnabled(bool enabled)
{
    for (QAction *command : {m_miTransferInvoices, m_miImportInvoices, m_miRebuildData,
                             m_miDeleteTransferredInvoices, m_miDeleteInvoice, m_miInvoiceDetail})
        command->setEnabled(enabled);
}

// ---------------------------------------------------------------- closing

void TfrmInvoice::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TfrmInvoice::FormClose()
{
    // The library is unloaded and the tax number written, also when empty.
    // A failed write is shown; closing goes on.
    runUserAction([this] { m_startup.close(); });
    try {
        closeInvoiceTable();
    } catch (const std::exception &) {
        // The program ends either way.
    }
}

void TfrmInvoice::miCloseClick()
{
    close();
}

// ---------------------------------------------------------------- table

void TfrmInvoice::openInvoiceTable()
{
    m_invoiceTable.open();
    // The list reads the table in Index1 order, filtered by the code.
    // The cursor stands on the first record (the list's own rule).
    m_listModel->setWholesalerCode(m_state.WholesalerCode);
}

void TfrmInvoice::closeInvoiceTable()
{
    m_invoiceTable.close();
    m_listModel->reload();
}

int TfrmInvoice::currentRow() const
{
    const QModelIndex current = m_invoiceGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TfrmInvoice::cbCompanyChange(int index)
{
    if (const std::optional<int> code = channels::codeOfSelectorItem(index))
        m_state.WholesalerCode = quint8(*code);
    // Before FinishStartup the table has no folder yet: the code is all.
    if (m_invoiceTable.folder().isEmpty())
        return;
    // Totals still waiting for a lock were those of the old list: the
    // labels stay as they are.
    m_totalsRetry->stop();
    runUserAction([this] {
        closeInvoiceTable();
        openInvoiceTable();
    });
}

void TfrmInvoice::miRebuildDataClick()
{
    runUserAction([this] {
        try {
            closeInvoiceTable();
        } catch (const std::exception &) {
            // The repair works on the closed file whatever closing reported.
        }
        repairInvoiceTable(m_state.DataFolder);
        CreateInvoiceTable(m_state.DataFolder);
        m_dialogs.information(u"Fatura Dosyası Onarıldı!"_s);
        openInvoiceTable();
    });
}

// ---------------------------------------------------------------- list commands

void TfrmInvoice::miInvoiceDetailClick()
{
    runUserAction([this] {
        std::optional<InvoiceRecord> record;
        const qint64 id = m_listModel->recordId(currentRow());
        if (id != 0 && m_invoiceTable.isOpen())
            record = m_invoiceTable.record(id);
        TfrmInvoiceDetail::showFor(record ? &*record : nullptr, m_regional, this, &m_dialogs);
    });
}

void TfrmInvoice::miDeleteInvoiceClick()
{
    runListCommand([this] { m_listActions->deleteInvoice(currentRow()); });
}

void TfrmInvoice::miDeleteTransferredInvoicesClick()
{
    runListCommand([this] { m_listActions->deleteTransferredInvoices(); });
}

void TfrmInvoice::ekrarAktarlabilirHaleGetir1Click()
{
    runListCommand([this] { m_listActions->makeTransferableAgain(currentRow()); });
}

void TfrmInvoice::runListCommand(const std::function<void()> &command)
{
    // The list re-reads the table after a change; the cursor stays on the
    // same invoice, or where the deleted one was.
    const int row = currentRow();
    const qint64 id = m_listModel->recordId(row);
    runUserAction(command);
    const int rows = m_listModel->rowCount();
    if (rows == 0 || m_invoiceGrid->currentIndex().isValid())
        return;
    int target = m_listModel->rowOfRecord(id);
    if (target < 0)
        target = std::clamp(row, 0, rows - 1);
    m_invoiceGrid->selectionModel()->setCurrentIndex(m_listModel->index(target, 0), QItemSelectionModel::NoUpdate);
}

void TfrmInvoice::miImportInvoicesClick()
{
    // The job stores under the code chosen now; its outcome comes back
    // through onJobFinished, at once for a local branch.
    runUserAction([this] { m_importDispatcher->start(m_state.WholesalerCode); });
}

void TfrmInvoice::onJobStarted(const QString &statusText)
{
    if (!statusText.isEmpty()) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
        showStatusPanel(statusText);
    }
    updateCancelButton();
}

void TfrmInvoice::onJobStatusChanged(const QString &statusText)
{
    if (statusText.isEmpty()) {
        // The job waits: the panel goes, the cursor stays as it is.
        m_displayPanel->hide();
    } else {
        showStatusPanel(statusText);
    }
    updateCancelButton();
}

void TfrmInvoice::onJobProgress(qint64 done, qint64 total)
{
    if (total <= 0) {
        m_progressBar->setRange(0, 0); // busy: the size is not known
        return;
    }
    // The bar counts in thousandths, so any size fits its int range.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(int(std::clamp<qint64>(done, 0, total) * 1000 / total));
}

void TfrmInvoice::onJobFinished(const channels::JobOutcome &outcome)
{
    // The first completion hides the shared panel and gives the cursor back
    // before anything is said.
    hideStatusPanel();
    updateCancelButton();
    for (const channels::JobMessage &message : outcome.messages) {
        switch (message.kind) {
        case channels::JobMessage::Kind::Information:
            m_dialogs.information(message.text);
            break;
        case channels::JobMessage::Kind::Error:
            m_dialogs.error(message.text);
            break;
        case channels::JobMessage::Kind::StandardError:
            m_dialogs.standardError(message.text);
            break;
        }
    }
    // Refused for good by a service: the program ends, through the normal
    // close, so that what this run changed is kept.
    if (outcome.closeProgram)
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TfrmInvoice::updateCancelButton()
{
    m_btnCancelMail->setEnabled(m_importDispatcher && m_importDispatcher->canCancel());
}

void TfrmInvoice::miTransferInvoicesClick()
{
    runUserAction([this] { TransferCommand(m_state.DataFolder, channels::hostNameList(), m_dialogs).run(m_state.WholesalerCode); });
}

QString TfrmInvoice::helpPageAddress(const platform::Settings &settings)
{
    QString host = settings.read(platform::SettingId::HelpServer).trimmed();
    if (host.isEmpty())
        host = platform::settingKey(platform::SettingId::HelpServer).defaultValue.toString();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host + helpPagePath;
}

void TfrmInvoice::miHelpClick()
{
    // The outcome is not examined: a page that does not open is not reported.
    try {
        platform::openInBrowser(helpPageAddress(platform::Settings(m_secretStore)));
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------- grid events

bool TfrmInvoice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_invoiceGrid) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter opens the detail window, whether or not its command is enabled.
                miInvoiceDetailClick();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                InvoiceGridKeyUp();
        }
    } else if (watched == m_invoiceGrid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        miInvoiceDetailClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmInvoice::InvoiceGridCellClick()
{
    runSelectionTotals();
}

void TfrmInvoice::InvoiceGridKeyUp()
{
    runSelectionTotals();
}

void TfrmInvoice::runSelectionTotals()
{
    if (m_state.TotalsBusy)
        return;
    m_state.TotalsBusy = true;
    // Cleared also after an error, so the list stays usable.
    const auto clearBusy = qScopeGuard([this] { m_state.TotalsBusy = false; });
    m_totalsRetry->stop();
    runUserAction([this] {
        QList<int> rows;
        for (const QModelIndex &index : m_invoiceGrid->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        // While another process holds the table locked the labels keep their
        // texts and the totals of the highlighted rows come a little later.
        const std::optional<QList<qint64>> ids = m_listModel->readRecordIds(rows);
        const std::optional<SelectionTotalsTexts> texts =
            ids ? computeSelectionTotalsUnlessLocked(m_invoiceTable, *ids, m_regional, InvoiceListModel::LockWaitMs)
                : std::nullopt;
        if (!texts) {
            m_totalsRetry->start();
            return;
        }
        setTotalsTexts(texts->invoices, texts->amount, texts->averageDue);
    });
}

void TfrmInvoice::setTotalsTexts(const QString &invoices, const QString &amount, const QString &averageDue)
{
    setLabelText(m_lblToplamFatura, invoices);
    setLabelText(m_lblToplamTutar, amount);
    setLabelText(m_lblOrtalamaVade, averageDue);
}

// ---------------------------------------------------------------- helpers

void TfrmInvoice::runUserAction(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        m_dialogs.standardError(messageOf(error));
    }
}

void TfrmInvoice::showStatusPanel(const QString &text)
{
    setLabelText(m_displayLabel, text);
    m_displayPanel->show();
    m_displayPanel->raise();
    if (!m_busyCursorShown) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyCursorShown = true;
    }
}

void TfrmInvoice::hideStatusPanel()
{
    m_displayPanel->hide();
    if (m_busyCursorShown) {
        QApplication::restoreOverrideCursor();
        m_busyCursorShown = false;
    }
}

} // namespace medrova::app
