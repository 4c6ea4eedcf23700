#include "MessageDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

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

DialogAnswer DialogSeam::take(DialogKind kind, const QString &text)
{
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
    }
    // The standard error box shows the error's own message unchanged.
    const QString shownText = kind == DialogKind::StandardError ? text : dialogText(text);
    QWidget *parent = m_parent && m_parent->isVisible() ? m_parent.data() : nullptr;
    QMessageBox box(icon, QCoreApplication::applicationName(), shownText, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);

    if (kind == DialogKind::Confirmation) {
        QPushButton *yes = box.addButton(u"&Evet"_s, QMessageBox::YesRole);
        QPushButton *no = box.addButton(u"&Hayır"_s, QMessageBox::NoRole);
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
