/*
 * Builds and shows a fixed-size modal dialog for one precomputed InvoiceDetail: three read-only
 * header boxes, a drug list, a due-date list, four summary boxes and a close button. The
 * constructor prepares m_boxPalette first, because addBox and addList give it to every box and
 * list they make. fillList takes captions, widths and alignments from the detail's column
 * descriptions. showFor computes the detail before any window exists. It then centres the
 * stack-allocated dialog on a screen and runs it modally, through `dialogs` when one is given, so
 * the dialog is destroyed when showFor returns.
 */
#include "InvoiceDetailWindow.h"

#include "MessageDialogs.h"
#include "UiFonts.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using platform::RegionalSettings;
using documents::InvoiceDetail;
using documents::InvoiceRecord;

namespace {

// With setFixedSize and MSWindowsFixedSizeDialogHint the window cannot be resized, so the absolute
// geometries given to the widgets below stay valid.
constexpr int ClientWidth = 687;
constexpr int ClientHeight = 411;

// Captions, widths and alignments of `columns`, then one item per row.
template<typename Column, typename Row>
void fillList(QTreeWidget *list, const QList<Column> &columns, const QList<Row> &rows)
{
    QStringList captions;
    for (const Column &column : columns)
        captions << QString::fromUtf16(column.caption);
    list->setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i) {
        list->setColumnWidth(i, columns[i].width);
        list->headerItem()->setTextAlignment(i, columns[i].alignment);
    }
    for (const Row &row : rows) {
        // The item is created with the list as parent, so the list owns it; column i of each row
        // gets the same alignment as header i.
        auto *item = new QTreeWidgetItem(list, row.cells);
        for (int i = 0; i < columns.size(); ++i)
            item->setTextAlignment(i, columns[i].alignment);
    }
}

} // namespace

TfrmInvoiceDetail::TfrmInvoiceDetail(const InvoiceDetail &detail, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"frmInvoiceDetail"_s);
    setWindowTitle(u"Fatura Detay"_s);
    setModal(true);
    setFont(tahomaFont(8));
    setFixedSize(ClientWidth, ClientHeight);

    // This must run before any addBox or addList call, since both read m_boxPalette; all three
    // colour groups get the same colours, so the boxes look alike in active, inactive and disabled
    // windows.
    m_boxPalette = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        m_boxPalette.setColor(group, QPalette::Base, inactiveCaptionColour(palette()));
        m_boxPalette.setColor(group, QPalette::Text, Qt::white);
    }

    // Header boxes side by side, each under its label.
    Edit1 = addBox(u"Edit1"_s, u"Depo Adı"_s, QRect(8, 20, 330, 21), detail.company);
    Edit2 = addBox(u"Edit2"_s, u"Fatura Tarihi"_s, QRect(346, 20, 160, 21), detail.invoiceDate);
    Edit3 = addBox(u"Edit3"_s, u"Fatura No"_s, QRect(514, 20, 165, 21), detail.invoiceNo);

    // The two lists stack between the header row (ending at y 41) and the summary captions (y
    // 332): 50–220 and 226–326.
    DrugList = addList(u"DrugList"_s, u"Urun Adı"_s, QRect(8, 50, 671, 170));
    fillList(DrugList, InvoiceDetail::drugColumns(), detail.drugRows);
    DistributionList = addList(u"DistributionList"_s, u"Ödeme Tarihi"_s, QRect(8, 226, 671, 100));
    fillList(DistributionList, InvoiceDetail::dueColumns(), detail.dueRows);

    // Summary boxes side by side, each under its label.
    Edit4 = addBox(u"Edit4"_s, u"Ortalama Vade Tarihi"_s, QRect(8, 348, 160, 21), detail.averageDueText);
    Edit5 = addBox(u"Edit5"_s, u"Eczacı Fiyatı Toplamı"_s, QRect(178, 348, 160, 21),
                   detail.pharmacistPriceTotalText);
    Edit6 = addBox(u"Edit6"_s, u"KDV Toplamı"_s, QRect(348, 348, 160, 21), detail.vatTotalText);
    Edit7 = addBox(u"Edit7"_s, u"Fatura Toplamı"_s, QRect(518, 348, 161, 21), detail.invoiceTotalText);

    Button1 = new QPushButton(u"Kapat"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button1->setAccessibleName(u"Kapat"_s);
    Button1->setGeometry(604, 380, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

QLineEdit *TfrmInvoiceDetail::addBox(const QString &objectName, const QString &label, const QRect &geometry,
                                     const QString &text)
{
    auto *caption = new QLabel(label, this);
    // Caption geometry is derived from the box, e.g. box (8, 20, 330, 21) gives caption (8, 4,
    // 330, 14).
    caption->setGeometry(geometry.x(), geometry.y() - 16, geometry.width(), 14);
    auto *box = new QLineEdit(text, this);
    box->setObjectName(objectName);
    box->setAccessibleName(label);
    box->setReadOnly(true);
    box->setPalette(m_boxPalette);
    box->setFont(tahomaFont(8));
    box->setGeometry(geometry);
    // Puts the cursor at the start so that long text shows from its beginning rather than its end.
    box->setCursorPosition(0);
    caption->setBuddy(box);
    return box;
}

QTreeWidget *TfrmInvoiceDetail::addList(const QString &objectName, const QString &accessibleName,
                                        const QRect &geometry)
{
    auto *list = new QTreeWidget(this);
    list->setObjectName(objectName);
    list->setAccessibleName(accessibleName);
    list->setGeometry(geometry);
    list->setPalette(m_boxPalette);
    list->setFont(tahomaFont(8));
    // Rows are flat, with no branch decoration or expansion, so the tree widget behaves as a plain
    // multi-column list.
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    return list;
}

void TfrmInvoiceDetail::showFor(const InvoiceRecord *record, const RegionalSettings &regional, QWidget *parent,
                                MessageDialogs *dialogs)
{
    // Computed first: an invalid due date stops here, before any window exists.
    const InvoiceDetail detail = InvoiceDetail::compute(record, regional);
    TfrmInvoiceDetail window(detail, parent);
    // Without a parent, or when the parent has no screen, the primary screen is used; if no screen
    // is found the window keeps its default position.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame rectangle is centred on the screen's available area, and its top-left becomes
        // the window position.
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    // Going through the MessageDialogs seam lets it answer the window; otherwise the dialog runs
    // its own event loop.
    if (dialogs)
        dialogs->execWindow(window);
    else
        window.exec();
}

} // namespace medrova::app
