/*
 * Catches every exception that escapes event delivery and shows it in the standard error box, so
 * the event loop keeps running. showUncaughtError uses the dialogs set with setErrorDialogs when
 * there are any, which carry the main window's seam and parent, and otherwise builds a bare
 * MessageDialogs for the one box.
 */
#include "MedrovaApplication.h"

#include "MessageDialogs.h"
#include "platform/Error.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace medrova::app {

using platform::Error;

MedrovaApplication::MedrovaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The application name is also the title of every message box that MessageDialogs shows.
    setApplicationName(u"Medrova"_s);
    setOrganizationName(u"Kirvo"_s);
}

MedrovaApplication::~MedrovaApplication() = default;

MedrovaApplication *MedrovaApplication::instance()
{
    return qobject_cast<MedrovaApplication *>(QCoreApplication::instance());
}

bool MedrovaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &error) {
        showUncaughtError(error.message());
    } catch (const std::exception &error) {
        showUncaughtError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showUncaughtError(u"Beklenmeyen bir hata oluştu."_s);
    }
    // After an error the event counts as not handled.
    return false;
}

void MedrovaApplication::showUncaughtError(const QString &message)
{
    try {
        if (m_errorDialogs) {
            m_errorDialogs->standardError(message);
        } else {
            MessageDialogs plain;
            plain.standardError(message);
        }
    } catch (...) {
        // Showing the error failed too: nothing more can be done for it.
        qWarning("Unreported error: %s", qUtf8Printable(message));
    }
}

} // namespace medrova::app
