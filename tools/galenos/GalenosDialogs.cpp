/*
 * Holds the Galenos library's two dialogs, both gated by interactive(). The settings dialog edits
 * the stored source through readSource() and writeSource(). runDownload() reads the same source
 * and calls fetchInvoiceFile(), either at once when unattended or from its dialog's fetch button.
 * It returns the fetched path, or an empty string when the dialog is cancelled.
 */
#include "GalenosDialogs.h"

#include "GalenosSource.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace galenos {

bool interactive()
{
    // A plain QCoreApplication is not enough; a widget application is required. Only the exact
    // value "1" suppresses the dialogs, so a value such as "true" still shows them.
    return qobject_cast<QApplication *>(QCoreApplication::instance())
        && qEnvironmentVariable("GALENOS_NONINTERACTIVE") != u"1"_s;
}

void showSettingsDialog()
{
    // Unattended runs leave the stored source unchanged.
    if (!interactive())
        return;
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(u"Galenos Ayarları"_s);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(u"Faturaların alınacağı yer: bir klasör (içindeki "_s
                                     + QStringView(InvoiceFileInFolder).toString()
                                     + u" alınır) ya da bir http:// adresi."_s,
                                 &dialog));
    auto *row = new QHBoxLayout;
    // The edit field starts with the stored source.
    auto *source = new QLineEdit(readSource(), &dialog);
    source->setObjectName(u"edKaynak"_s);
    source->setMinimumWidth(320);
    auto *browse = new QPushButton(u"Klasör Seç..."_s, &dialog);
    row->addWidget(source);
    row->addWidget(browse);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"&Tamam"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"&Vazgeç"_s);
    layout->addWidget(buttons);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, source] {
        // The folder picker opens at the host path of the text currently typed. Cancelling the
        // picker returns an empty string, which leaves the field as it was.
        const QString folder = QFileDialog::getExistingDirectory(&dialog, u"Fatura Klasörü"_s,
                                                                 hostPathOf(source->text()));
        if (!folder.isEmpty())
            source->setText(folder);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel writes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The text is trimmed before it is stored; a failed write names the settings file in the
    // warning.
    if (!writeSource(source->text().trimmed()))
        QMessageBox::warning(&dialog, u"Galenos"_s, settingsFile() + u" dosyasına yazılamadı."_s);
}

QString runDownload()
{
    const QString source = readSource();
    QString error;
    // Without dialogs, the fetch runs at once. Any error goes to standard error, and the path is
    // returned as fetchInvoiceFile() gave it.
    if (!interactive()) {
        const QString path = fetchInvoiceFile(source, error);
        if (!error.isEmpty())
            std::fprintf(stderr, "Galenos: %s\n", error.toLocal8Bit().constData());
        return path;
    }

    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(u"Galenos Fatura Alımı"_s);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(u"Faturalar şuradan alınacak:\n"_s
                                     + (source.isEmpty() ? u"(ayarlanmamış)"_s : source),
                                 &dialog));
    auto *buttons = new QDialogButtonBox(&dialog);
    // The AcceptRole is not wired to accept(), so a click alone does not close the dialog.
    QPushButton *fetch = buttons->addButton(u"Faturaları &Al"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"&Vazgeç"_s, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QString path;
    // The fetch button closes the dialog only after a successful fetch.
    QObject::connect(fetch, &QPushButton::clicked, &dialog, [&] {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Clearing the error stops a failed earlier attempt from being read as a failure of this
        // one.
        error.clear();
        path = fetchInvoiceFile(source, error);
        QApplication::restoreOverrideCursor();
        if (error.isEmpty())
            dialog.accept();
        else
            QMessageBox::warning(&dialog, u"Galenos"_s, error);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancelling returns empty, even if an earlier click had set the path.
    return dialog.exec() == QDialog::Accepted ? path : QString();
}

} // namespace galenos
