#pragma once
// The web branches' dialogs as the main window shows them: the tax-number
// prompt, TfrmEmekSecim then TfrmEmek, and TfrmMeltem set up for its
// wholesaler. Each runs modally through the window's MessageDialogs (so a
// test seam can answer it) and is read after it has closed.
#include "MessageDialogs.h"
#include "channels/SourceDialogs.h"

#include <QString>

#include <optional>

class QWidget;

namespace medrova::platform {
class SecretStore;
}

namespace medrova::app {

// The standard single-line input dialog ("&Tamam", "&Vazgeç") with `title`,
// `prompt` and `initial` text: the text typed on OK, none on Cancel.
std::optional<QString> askLine(QWidget *parent, MessageDialogs &dialogs, const QString &title, const QString &prompt,
                               const QString &initial);

// `parent`, `dialogs`, `secrets` and `taxNumber` (DilekTaxNumber, which the
// prompt shows and, on OK, takes the text typed) must outlive the answers.
channels::SourceDialogs windowSourceDialogs(QWidget *parent, MessageDialogs &dialogs, platform::SecretStore &secrets,
                                            QString &taxNumber);

} // namespace medrova::app
