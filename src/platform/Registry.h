#pragma once
// Reads values under the local-machine root from the prefix's system.reg
// (Wine's text hive), so agent programs installed under Wine are found.
#include <QString>
#include <QStringList>
#include <optional>

namespace medrova::platform {

// One registry value lookup. `keyPath` is a list of subkeys under
// HKEY_LOCAL_MACHINE, opened one after another; a subkey that does not exist
// is skipped and the next starts from the key reached so far. Returns the text
// of a REG_SZ value, or nothing when it is missing or of another type.
std::optional<QString> readLocalMachineString(const QStringList &keyPath, const QString &valueName);

// The agent-folder rule: the text value, empty on any error, with a trailing
// backslash appended to a non-empty value that lacks one.
QString readRegistryFolder(const QStringList &keyPath, const QString &valueName);

} // namespace medrova::platform
