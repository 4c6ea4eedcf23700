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
    void install(medrova::TfrmInvoice &window);
};

// Shows the window and waits until start-up has run to its end.
bool showAndFinishStartup(medrova::TfrmInvoice &window);

// Runs `check` on the next modal widget that opens (within a few seconds),
// then lets the caller's exec() go on. `check` must close the widget.
void whenModalOpens(const std::function<void(QWidget *)> &check);

// Dialog summary for failure messages: "kind: text" lines.
QString describe(const QList<medrova::ShownDialog> &dialogs);
