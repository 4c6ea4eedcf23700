/*
 * Sends every message box and modal window either to a real Qt dialog or to a DialogSeam. ask
 * picks the icon and the Turkish buttons; with a seam it only records the call and returns the
 * queued answer. execWindow and pickFile route windows the same way, and pickFile also makes a
 * "*.*" filter list names without a dot.
 */
#include "MessageDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

namespace {

// The patterns of a filter such as "Tüm Dosyalar (*.*)".
QStringList filterPatterns(const QString &filter)
{
    // Takes the text between the parentheses at the end of the filter: "Metin (*.txt *.csv)" gives
    // "*.txt" and "*.csv"; a filter with no parentheses is split as a whole.
    static const QRegularExpression patterns(u"\\(([^()]*)\\)\\s*$"_s);
    const QRegularExpressionMatch match = patterns.match(filter);
    return (match.hasMatch() ? match.captured(1) : filter).split(u' ', Qt::SkipEmptyParts);
}

// Qt takes "*.*" literally and hides names without a dot; the program's
// users know it, from Windows, as "every file".
void listEveryFileForStarDotStar(QFileDialog &dialog, const QString &filter)
{
    QStringList patterns = filterPatterns(filter);
    if (!patterns.contains(u"*.*"_s))
        return;
    // Only a pattern that is exactly "*.*" becomes "*": "Tüm (*.* *.txt)" lists "*" and "*.txt".
    patterns.replaceInStrings(QRegularExpression(u"^\\*\\.\\*$"_s), u"*"_s);
    // When the dialog has no QFileSystemModel child, the patterns are not applied.
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        model->setNameFilters(patterns);
}

} // namespace

QStringList DialogSeam::shownTexts() const
{
    QStringList texts;
    for (const ShownDialog &d : m_shown)
        texts << d.text;
    return texts;
}

QList<ShownDialog> DialogSeam::unexpected() const
{
    QList<ShownDialog> result;
    for (const ShownDialog &d : m_shown)
        if (!d.expected)
            result << d;
    return result;
}

void DialogSeam::clear()
{
    m_answers.clear();
    m_shown.clear();
}

void DialogSeam::answerEvery(const QMetaObject &type, WindowHandler handler)
{
    m_standingHandlers.append({&type, std::move(handler)});
}

int DialogSeam::runWindow(QDialog &dialog)
{
    WindowHandler handler;
    // Standing handlers go before the queue; the first registered one whose type matches takes the
    // window, and the queue is left as it is.
    for (const auto &[type, standing] : std::as_const(m_standingHandlers)) {
        if (dialog.metaObject()->inherits(type)) {
            handler = standing;
            break;
        }
    }
    if (!handler && !m_windowHandlers.isEmpty())
        handler = m_windowHandlers.takeFirst();
    m_windows << dialog.windowTitle();
    // The window starts as Rejected, so the result read at the end comes only from what the
    // handler did.
    dialog.setResult(QDialog::Rejected);
    if (!handler) {
        // Never shown, so nothing of it ran: it ends as a Cancel would.
        m_shown.append({DialogKind::Window, dialog.windowTitle(), false});
        return QDialog::Rejected;
    }
    // As the window system does around a modal window: the window that was
    // active gets the activation back once it has closed.
    const QPointer<QWidget> wasActive = QApplication::activeWindow();
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    handler(dialog);
    // A window the handler leaves open is closed as Cancel, so the seam never waits.
    if (dialog.isVisible())
        dialog.reject();
    // Activation is not given back when the old window has closed or been deleted in the meantime
    // (the QPointer becomes null), or when it is the dialog itself.
    if (wasActive && wasActive->isVisible() && wasActive != &dialog)
        wasActive->activateWindow();
    return dialog.result();
}

DialogAnswer DialogSeam::take(DialogKind kind, const QString &text)
{
    // An answer is taken only when one is queued; otherwise the call is recorded as unexpected and
    // the default button is returned: No for a question, Ok for the rest.
    const bool expected = !m_answers.isEmpty();
    m_shown.append({kind, text, expected});
    if (expected)
        return m_answers.takeFirst();
    return kind == DialogKind::Confirmation ? DialogAnswer::No : DialogAnswer::Ok;
}

MessageDialogs::MessageDialogs(DialogSeam *seam)
    : m_seam(seam)
{
}

QString MessageDialogs::dialogText(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return result;
}

void MessageDialogs::information(const QString &text)
{
    ask(DialogKind::Information, text);
}

void MessageDialogs::error(const QString &text)
{
    ask(DialogKind::Error, text);
}

bool MessageDialogs::confirm(const QString &text)
{
    return ask(DialogKind::Confirmation, text) == DialogAnswer::Yes;
}

void MessageDialogs::standardError(const QString &message)
{
    ask(DialogKind::StandardError, message);
}

int MessageDialogs::execWindow(QDialog &dialog)
{
    if (m_seam)
        return m_seam->runWindow(dialog);
    return dialog.exec();
}

QString MessageDialogs::pickFile(const QString &title, const QString &filter, QWidget *parent)
{
    QFileDialog dialog(parent ? parent : visibleParent(), title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
#ifndef Q_OS_WIN
    // Windows' own dialog lists every file for "*.*"; elsewhere Qt's, mended.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // Several filters come in one string, such as "Metin (*.txt);;Tüm Dosyalar (*.*)". The
    // selected filter is mended now, and again each time the user picks another.
    dialog.setNameFilters(filter.split(u";;"_s));
    listEveryFileForStarDotStar(dialog, dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &chosen) { listEveryFileForStarDotStar(dialog, chosen); });
    if (execWindow(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QWidget *MessageDialogs::visibleParent() const
{
    // A parent that is hidden or deleted is not used, so the box is then centred on the desktop.
    return m_parent && m_parent->isVisible() ? m_parent.data() : nullptr;
}

DialogAnswer MessageDialogs::ask(DialogKind kind, const QString &text)
{
    if (m_seam)
        return m_seam->take(kind, text);

    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case DialogKind::Information:
        icon = QMessageBox::Information;
        break;
    case DialogKind::Error:
    case DialogKind::StandardError:
        icon = QMessageBox::Critical;
        break;
    case DialogKind::Confirmation:
        icon = QMessageBox::Question;
        break;
    case DialogKind::Window:
        break;
    }
    // The standard error box shows the error's own message unchanged.
    const QString shownText = kind == DialogKind::StandardError ? text : dialogText(text);
    QMessageBox box(icon, QCoreApplication::applicationName(), shownText, QMessageBox::NoButton, visibleParent());
    // Plain text keeps tags in a message from being shown as rich text.
    box.setTextFormat(Qt::PlainText);

    if (kind == DialogKind::Confirmation) {
        QPushButton *yes = box.addButton(u"&Evet"_s, QMessageBox::YesRole);
        QPushButton *no = box.addButton(u"&Hayır"_s, QMessageBox::NoRole);
        // No is both the default and the Escape button, so Enter, Escape or closing the box all
        // mean No; only Evet confirms.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? DialogAnswer::Yes : DialogAnswer::No;
    }
    QPushButton *ok = box.addButton(u"&Tamam"_s, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return DialogAnswer::Ok;
}

} // namespace medrova::app
