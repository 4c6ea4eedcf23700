/*
 * Paints invoice-grid cells by transfer state and changes how plain navigation keys act on the
 * grid that is its parent. initStyleOption reads InvoiceListModel::TakenOverRole for each cell and
 * picks weight and colour from it. The constructor installs the delegate as an event filter only
 * when its parent is an item view. eventFilter lets that view handle an unmodified navigation key
 * itself, then clears the selection the move made.
 */
#include "InvoiceGridDelegate.h"

#include "store/InvoiceListModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace medrova::app {

using store::InvoiceListModel;

namespace {

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

InvoiceGridDelegate::InvoiceGridDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    if (auto *view = qobject_cast<QAbstractItemView *>(parent))
        view->installEventFilter(this);
}

QColor InvoiceGridDelegate::textColour(bool takenOver)
{
    // Taken over gives RGB (0, 0, 255); not yet taken over gives (0, 0, 128).
    return takenOver ? QColor(0, 0, 255) : QColor(0, 0, 128);
}

void InvoiceGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const bool takenOver = index.data(InvoiceListModel::TakenOverRole).toBool();
    option->font.setBold(boldText(takenOver));
    // The metrics are rebuilt after the weight change so that eliding and layout measure the bold
    // text.
    option->fontMetrics = QFontMetrics(option->font);
    // Selected cells use white in both Text and HighlightedText, so a selected row reads white
    // whatever its state.
    const QColor colour = (option->state & QStyle::State_Selected) ? QColor(Qt::white) : textColour(takenOver);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option->palette.setColor(group, QPalette::Text, colour);
        option->palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
    }
}

bool InvoiceGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<QAbstractItemView *>(watched);
    // Events for anything other than the parent view, such as an open editor, get the base
    // delegate handling.
    if (!view || view != parent()) // an editor: the delegate's usual handling
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && !m_forwarding) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is dropped so that number-pad arrows count as plain keys; Shift or Ctrl
        // still skip this path.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && isNavigationKey(key->key()) && view->selectionModel()) {
            // The view moves as usual; the selection it made on the way goes.
            m_forwarding = true;
            static_cast<QObject *>(view)->event(event);
            m_forwarding = false;
            view->selectionModel()->clearSelection();
            return true;
        }
    }
    // Everything else, including Shift-extended moves, reaches the view unchanged.
    return false;
}

} // namespace medrova::app
