#include "InvoiceGridDelegate.h"

#include "store/InvoiceListModel.h"

namespace medrova {

QColor InvoiceGridDelegate::textColour(qint32 vornId)
{
    return vornId < 0 ? QColor(0, 0, 128) : QColor(0, 0, 255);
}

void InvoiceGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const qint32 vornId = index.data(InvoiceListModel::VornIdRole).toInt();
    option->font.setBold(boldText(vornId));
    option->fontMetrics = QFontMetrics(option->font);
    const QColor colour = (option->state & QStyle::State_Selected) ? QColor(Qt::white) : textColour(vornId);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option->palette.setColor(group, QPalette::Text, colour);
        option->palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
    }
}

} // namespace medrova
