#pragma once
// The library's two dialogs. Without a widget application, or with
// GALENOS_NONINTERACTIVE=1 in the environment, no dialog is shown: the stored
// settings are taken as they are (for unattended runs and tests).
#include <QString>

namespace galenos {

bool interactive();

// "Galenos Ayarları": where the invoices are fetched from.
void showSettingsDialog();

// "Galenos Fatura Alımı": fetches the document; its temporary file's path,
// or empty when nothing was fetched.
QString runDownload();

} // namespace galenos
