#pragma once
// Helpers shared by the shell's GUI tests.
#include "app/AboutWindow.h"
#include "app/InvoiceWindow.h"
#include "app/MessageDialogs.h"
#include "documents/InvoiceRecord.h"

#include <QList>
#include <QStringList>
#include <Qt>
#include <functional>

class QAction;
class QComboBox;
class QTableView;
class QWidget;

// The table's folder (DataFolder) in every test prefix.
inline const QString dataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");

// Records the About windows that start-up shows and closes them, through the
// window's dialog seam.
struct AboutRecorder
{
    QStringList versionLines;
    void install(medrova::app::TfrmInvoice &window);
};

// Answers the next modal window, a file-open dialog, by choosing `path` (an
// existing file); its title goes to `title` when given.
void answerFileDialog(medrova::app::DialogSeam &seam, const QString &path, QString *title = nullptr);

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

// The main window's command `name`; stops the test run when there is none.
QAction *command(medrova::app::TfrmInvoice &window, const QString &name);

// Triggers the command `name`, which must be enabled.
void trigger(medrova::app::TfrmInvoice &window, const char *name);

// Chooses selector item `index` with the keyboard, as a user would.
void chooseItem(QComboBox *selector, int index);

// Selects wholesaler `code` (4-15) in the window's selector with the keyboard.
void selectWholesaler(medrova::app::TfrmInvoice &window, int code);

// An invoice not yet taken over, with two drug lines and one due entry.
medrova::documents::InvoiceRecord invoice(int vornType, const QString &company, const QString &no,
                                          double total = 10);

// A table in dataFolder holding `records`, made before the program starts.
void seedTable(const QList<medrova::documents::InvoiceRecord> &records);

// The host path of the table file in dataFolder.
QString tableFile();

// Clicks the first cell of `row` in the grid, with `modifiers` held.
void clickRow(QTableView *grid, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// "Toplam Fatura", "Toplam Tutar" and "Ort. Vade" as the window shows them.
QStringList totalsTexts(medrova::app::TfrmInvoice &window);
