#pragma once
// The web branches' dialogs as the main window shows them: the tax-number
// prompt, TfrmEmekSecim then TfrmEmek, and TfrmMeltem set up for its
// wholesaler. Each runs modally through the window's MessageDialogs (so a
// test seam can answer it) and is read after it has closed.
#include "MessageDialogs.h"
#include "channels/SourceDialogs.h"

#include <QString>

class QWidget;

namespace medrova::platform {
class SecretStore;
}

namespace medrova::app {

// `parent`, `dialogs`, `secrets` and `taxNumber` (DilekTaxNumber, which the
// prompt shows and, on OK, takes the text typed) must outlive the answers.
channels::SourceDialogs windowSourceDialogs(QWidget *parent, MessageDialogs &dialogs, platform::SecretStore &secrets,
                                            QString &taxNumber);

} // namespace medrova::app
