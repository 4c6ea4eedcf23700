// Program entry: the application object, the main window, the message loop.
#include "AboutWindow.h"
#include "InvoiceWindow.h"
#include "MedrovaApplication.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    medrova::app::MedrovaApplication app(argc, argv);
    medrova::app::TfrmInvoice window;

    // Start-up timing (benchmarks): close the About window by itself and end
    // the program once start-up has finished. A normal start ignores it.
    if (qEnvironmentVariableIntValue("MEDROVA_BENCH_EXIT_AFTER_START") == 1) {
        window.setAboutPresenter([](medrova::app::TfrmAbout &about) {
            QTimer::singleShot(0, &about, &QDialog::accept);
            about.exec();
        });
        QObject::connect(&window, &medrova::app::TfrmInvoice::startupFinished, &app, &QApplication::quit,
                         Qt::QueuedConnection);
    }

    window.show();
    return app.exec();
}
