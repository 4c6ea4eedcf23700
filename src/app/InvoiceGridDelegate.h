#pragma once
// Cell drawing of the invoice grid: invoices not yet taken over by the host
// program in bold navy, taken-over ones in regular blue; white text on the
// selection, the weight kept. The list tells the transfer state
// (InvoiceListModel::TakenOverRole); the colours and fonts are the grid's.
//
// Made with the grid as its parent, it also gives the grid the list's
// keyboard rule: moving with a navigation key without Shift or Ctrl moves
// the current row and clears the selection (so the totals fall back to
// " . . ."); Shift extends it as usual. When the grid already shows an
// InvoiceListModel, the model is told the grid's selection model.
#include <QStyledItemDelegate>

namespace medrova::app {

class InvoiceGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit InvoiceGridDelegate(QObject *parent = nullptr);

    static QColor textColour(bool takenOver);
    static bool boldText(bool takenOver) { return !takenOver; }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_forwarding = false;
};

} // namespace medrova::app
