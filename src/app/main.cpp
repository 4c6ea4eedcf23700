// Program entry: the application object, the main window, the message loop.
#include "AboutWindow.h"
#include "InvoiceWindow.h"
#include "MedrovaApplication.h"
#include "MessageDialogs.h"

#include <QDialog>

#include <memory>

int main(int argc, char *argv[])
{
    medrova::app::MedrovaApplication app(argc, argv);

    // Start-up timing (benchmarks): no person at the screen. The About
    // window closes by itself and the program ends once start-up has
    // finished. A normal start ignores it.
    const bool benchExit = qEnvironmentVariableIntValue("MEDROVA_BENCH_EXIT_AFTER_START") == 1;
    std::unique_ptr<medrova::app::DialogSeam> unattended;
    if (benchExit) {
        unattended = std::make_unique<medrova::app::DialogSeam>();
        unattended->answerEvery(medrova::app::TfrmAbout::staticMetaObject, [](QDialog &about) { about.accept(); });
    }
    medrova::app::TfrmInvoice window(unattended.get());
    if (benchExit)
        QObject::connect(&window, &medrova::app::TfrmInvoice::startupFinished, &app, &QApplication::quit,
                         Qt::QueuedConnection);

    window.show();
    return app.exec();
}
