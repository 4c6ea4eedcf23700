#pragma once
// The application object. Every error that no handler caught ends here, is
// shown in the standard error box with its own message, and the program goes
// on with the next event: no exception leaves the event loop.
#include <QApplication>

namespace medrova::app {

class MessageDialogs;

class MedrovaApplication : public QApplication
{
    Q_OBJECT
public:
    MedrovaApplication(int &argc, char **argv);
    ~MedrovaApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The main window's dialogs show the standard error box while it lives;
    // without them a plain box is shown.
    void setErrorDialogs(MessageDialogs *dialogs) { m_errorDialogs = dialogs; }
    MessageDialogs *errorDialogs() const { return m_errorDialogs; }

    // Shows `message` in the standard error box; never throws.
    void showUncaughtError(const QString &message);

    static MedrovaApplication *instance();

private:
    MessageDialogs *m_errorDialogs = nullptr;
};

} // namespace medrova::app
