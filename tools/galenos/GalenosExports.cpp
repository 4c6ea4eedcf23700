// Entry points of the Galenos library, looked up by name by the program.
#include "GalenosDialogs.h"
#include "GalenosString.h"

#include <QFile>
#include <QtGlobal>

#if defined(_WIN32) && !defined(_WIN64)
#define GALENOS_STDCALL __stdcall
#else
#define GALENOS_STDCALL
#endif

#ifdef _WIN32
#define GALENOS_EXPORT extern "C" __declspec(dllexport)
#else
#define GALENOS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Shows the settings dialog modally. The window handle is the caller's
// application window; the dialogs take the active window as their parent.
GALENOS_EXPORT void GALENOS_STDCALL Ayarlar(quint32 applicationWindow)
{
    Q_UNUSED(applicationWindow);
    galenos::showSettingsDialog();
}

// Shows the download dialog modally. On return *path is null (nothing
// fetched) or points at the full path of the fetched document, in the
// system's 8-bit file-name encoding, inside a block this library owns (see
// GalenosString.h).
GALENOS_EXPORT void GALENOS_STDCALL FaturalariYukle(char **path, quint32 applicationWindow)
{
    Q_UNUSED(applicationWindow);
    if (!path)
        return;
    *path = galenos::handOut(QFile::encodeName(galenos::runDownload()));
}
