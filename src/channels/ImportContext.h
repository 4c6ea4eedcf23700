#pragma once
// What the import branches need of the running program, assembled once at
// start-up. Folders are Windows folders, empty or ending in a backslash.
#include "ConsumedFileArchive.h"
#include "SourceDialogs.h"

#include "platform/RegionalSettings.h"

#include <QMap>
#include <QString>
#include <functional>

#include <QDate>
#include <optional>
#include <utility>

namespace medrova::platform {
class NativeLibrary;
class SecretStore;
}
namespace medrova::store {
class InvoiceTable;
}

namespace medrova::channels {

// The file-open dialog: (title, filter in Qt's form) -> the chosen path, or
// empty on Cancel.
using PickFileFunction = std::function<QString(const QString &title, const QString &filter)>;

// The standard single-line input dialog: (title, prompt, initial text) ->
// the entered text, or nothing on Cancel.
using AskTextFunction = std::function<std::optional<QString>(const QString &title, const QString &prompt,
                                                             const QString &initial)>;
// TfrmLoreal with both dates at `today`: the two dates, or nothing on Cancel.
using AskDateRangeFunction = std::function<std::optional<std::pair<QDate, QDate>>(const QDate &today)>;

struct ImportContext
{
    QString programFolder;
    QString dataFolder;
    // The agents' folders by registry key (Wholesaler::registryKey); a key
    // without a value reads as the empty folder, the working directory.
    QMap<QString, QString> agentFolders;
    const platform::NativeLibrary *galenosLibrary = nullptr; // null or unloaded: none
    store::InvoiceTable *table = nullptr;
    platform::RegionalSettings regional;
    PickFileFunction pickFile;
    // The web branches' dialogs.
    SourceDialogs dialogs;
    quint32 applicationWindow = 0; // handed to the Galenos library
    ClockFunction now;             // names in the archive; empty: the system clock
    // The settings' passwords; null: the settings file alone.
    platform::SecretStore *secrets = nullptr;
    AskTextFunction askText;
    AskDateRangeFunction askLorealDates;
};

} // namespace medrova::channels
