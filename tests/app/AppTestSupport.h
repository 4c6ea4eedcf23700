#pragma once
// Helpers shared by the shell's GUI tests.
#include "app/AboutWindow.h"
#include "app/InvoiceWindow.h"
#include "app/MessageDialogs.h"

#include <QStringList>
#include <functional>

class QWidget;

// Records the About windows that start-up shows instead of showing them modally.
struct AboutRecorder
{
    QStringList versionLines;
    void install(medrova::app::TfrmInvoice &window);
};

// Shows the window and waits until start-up has run to its end.
bool showAndFinishStartup(medrova::app::TfrmInvoice &window);

// A main window over its own dialog seam, shown and run to the end of
// start-up, with the About window recorded instead of shown.
struct StartedWindow
{
    StartedWindow()
    {
        about.install(window);
        started = showAndFinishStartup(window);
    }
    medrova::app::DialogSeam seam;
    medrova::app::TfrmInvoice window{&seam};
    AboutRecorder about;
    bool started = false;
};

// Runs `check` on the next modal widget that opens (within a few seconds),
// then lets the caller's exec() go on. `check` must close the widget.
void whenModalOpens(const std::function<void(QWidget *)> &check);

// Dialog summary for failure messages: "kind: text" lines.
QString describe(const QList<medrova::app::ShownDialog> &dialogs);
