#include "Shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace medrova::platform {

void openInBrowser(const QString &url)
{
    // The desktop services need the GUI application; without one there is
    // nothing to open the page in.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QDesktopServices::openUrl(QUrl(url));
}

} // namespace medrova::platform
