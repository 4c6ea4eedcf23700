#pragma once
// Cell drawing of the invoice grid: invoices not yet taken over by the host
// program in bold navy, taken-over ones in regular blue; white text on the
// selection, the weight kept.
#include <QStyledItemDelegate>

namespace medrova {

class InvoiceGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor textColour(qint32 vornId);
    static bool boldText(qint32 vornId) { return vornId < 0; }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace medrova
