#pragma once
// Every modal dialog of the program goes through here: the main window's
// three message dialogs (MessageDialog, ErrorDialog, ConfirmationDialog) and
// the standard error box as Turkish message boxes, and every modal window
// (the About window, the file-open dialog, the credential and date dialogs).
// A DialogSeam given at construction answers them instead of a person:
// tests queue the answers and read back what was shown.
#include "platform/MessageSink.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QWidget>

#include <functional>

class QDialog;
struct QMetaObject;

namespace medrova::app {

enum class DialogKind {
    Information,
    Error,
    Confirmation,
    StandardError,
    Window // a modal window; its text is the window's title
};
enum class DialogAnswer { Ok, Yes, No };

struct ShownDialog
{
    DialogKind kind = DialogKind::Information;
    QString text;        // as given by the caller ("|" not yet turned into line breaks)
    bool expected = true; // false when no answer was queued for it
};

// Answers the dialogs in place of a person. A message box that finds no
// queued answer does not block: it is recorded as unexpected and closed with
// its default button ("&Tamam", or "&Hayır" for a question).
//
// A modal window is made and shown as for a person, then handed to a
// handler instead of waiting: the handler reads or fills it and ends it
// (accept(), reject(), or a click on its buttons); one it leaves open is
// closed with Cancel. A window that finds no handler is recorded in shown()
// as unexpected and closed with Cancel at once.
class DialogSeam
{
public:
    using WindowHandler = std::function<void(QDialog &)>;

    void setNextAnswers(const QList<DialogAnswer> &answers) { m_answers = answers; }
    void addNextAnswer(DialogAnswer answer) { m_answers.append(answer); }
    qsizetype pendingAnswers() const { return m_answers.size(); }

    const QList<ShownDialog> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    QList<ShownDialog> unexpected() const;
    void clear();

    // Called by MessageDialogs for every dialog it would show.
    DialogAnswer take(DialogKind kind, const QString &text);

    // The next modal window, whatever it is, goes to `handler`.
    void addNextWindow(WindowHandler handler) { m_windowHandlers.append(std::move(handler)); }
    // Every window of class `type` (or of a class derived from it) goes to
    // `handler`, before the queue is asked.
    void answerEvery(const QMetaObject &type, WindowHandler handler);
    qsizetype pendingWindows() const { return m_windowHandlers.size(); }
    // The titles of the modal windows shown, in order (handled or not).
    const QStringList &shownWindows() const { return m_windows; }

    // Called by MessageDialogs for every modal window; the window's result
    // code (QDialog::Accepted or Rejected).
    int runWindow(QDialog &dialog);

private:
    QList<DialogAnswer> m_answers;
    QList<ShownDialog> m_shown;
    QList<WindowHandler> m_windowHandlers;
    QList<std::pair<const QMetaObject *, WindowHandler>> m_standingHandlers;
    QStringList m_windows;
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

    // Shows `dialog` modally (for a person) or hands it to the seam; its
    // result code.
    int execWindow(QDialog &dialog);

    // The file-open dialog: (title, filters separated by ";;") -> the chosen
    // file, or empty on Cancel. A filter of "*.*" lists every file, also
    // names without a dot, as it does on Windows.
    QString pickFile(const QString &title, const QString &filter, QWidget *parent = nullptr);

    // "|" starts a new line.
    static QString dialogText(const QString &text);

private:
    DialogAnswer ask(DialogKind kind, const QString &text);
    // The window set with setParentWindow() while it is on screen.
    QWidget *visibleParent() const;

    DialogSeam *m_seam = nullptr;
    QPointer<QWidget> m_parent;
};

} // namespace medrova::app
