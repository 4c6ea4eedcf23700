#pragma once
// The main window's three message dialogs (MessageDialog, ErrorDialog,
// ConfirmationDialog) and the standard error box, as Turkish message boxes.
// A DialogSeam given at construction answers them instead of a person: tests
// queue the answers and read back what was shown.
#include "platform/MessageSink.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QWidget>

namespace medrova::app {

enum class DialogKind { Information, Error, Confirmation, StandardError };
enum class DialogAnswer { Ok, Yes, No };

struct ShownDialog
{
    DialogKind kind = DialogKind::Information;
    QString text;        // as given by the caller ("|" not yet turned into line breaks)
    bool expected = true; // false when no answer was queued for it
};

// Answers the dialogs in place of a person. A dialog that finds no queued
// answer does not block: it is recorded as unexpected and closed with its
// default button ("&Tamam", or "&Hayır" for a question).
class DialogSeam
{
public:
    void setNextAnswers(const QList<DialogAnswer> &answers) { m_answers = answers; }
    void addNextAnswer(DialogAnswer answer) { m_answers.append(answer); }
    qsizetype pendingAnswers() const { return m_answers.size(); }

    const QList<ShownDialog> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    QList<ShownDialog> unexpected() const;
    void clear();

    // Called by MessageDialogs for every dialog it would show.
    DialogAnswer take(DialogKind kind, const QString &text);

private:
    QList<DialogAnswer> m_answers;
    QList<ShownDialog> m_shown;
};

class MessageDialogs final : public platform::MessageSink
{
public:
    explicit MessageDialogs(DialogSeam *seam = nullptr);

    // Window the boxes are shown over (none: centred on the desktop).
    void setParentWindow(QWidget *window) { m_parent = window; }
    DialogSeam *seam() const { return m_seam; }

    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    // The box for errors that no handler caught: the error's own message.
    void standardError(const QString &message);

    // "|" starts a new line.
    static QString dialogText(const QString &text);

private:
    DialogAnswer ask(DialogKind kind, const QString &text);

    DialogSeam *m_seam = nullptr;
    QPointer<QWidget> m_parent;
};

} // namespace medrova::app
