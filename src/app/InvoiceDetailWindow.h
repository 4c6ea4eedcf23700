#pragma once
// TfrmInvoiceDetail, "Fatura Detay": one invoice with its drug lines, due
// plan and summary values. Shows an InvoiceDetail; computes nothing itself.
#include "documents/InvoiceDetail.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace medrova::platform {
struct RegionalSettings;
}
namespace medrova::documents {
struct InvoiceRecord;
}

namespace medrova::app {

class MessageDialogs;

class TfrmInvoiceDetail : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInvoiceDetail(const documents::InvoiceDetail &detail, QWidget *parent = nullptr);

    // miInvoiceDetailClick: computes the detail of `record` (nullptr: empty
    // list), then shows the window modally (through `dialogs` when given),
    // centred on the desktop, and destroys it when it closes. Throws
    // medrova::platform::Error "'...' is not a valid date" before any window
    // is shown.
    static void showFor(const documents::InvoiceRecord *record, const platform::RegionalSettings &regional,
                        QWidget *parent, MessageDialogs *dialogs = nullptr);

    QLineEdit *Edit1 = nullptr; // "Depo Adı"
    QLineEdit *Edit2 = nullptr; // "Fatura Tarihi"
    QLineEdit *Edit3 = nullptr; // "Fatura No"
    QTreeWidget *DrugList = nullptr;
    QTreeWidget *DistributionList = nullptr;
    QLineEdit *Edit4 = nullptr; // "Ortalama Vade Tarihi"
    QLineEdit *Edit5 = nullptr; // "Eczacı Fiyatı Toplamı"
    QLineEdit *Edit6 = nullptr; // "KDV Toplamı"
    QLineEdit *Edit7 = nullptr; // "Fatura Toplamı"
    QPushButton *Button1 = nullptr; // "Kapat"

private:
    QLineEdit *addBox(const QString &objectName, const QString &label, const QRect &geometry, const QString &text);
    QTreeWidget *addList(const QString &objectName, const QString &accessibleName, const QRect &geometry);
    QPalette m_boxPalette;
};

} // namespace medrova::app
