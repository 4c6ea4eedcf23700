#pragma once
// Reads values under the local-machine root: through the Win32 registry API
// on Windows, from the prefix's system.reg (Wine's text hive) elsewhere, so
// agent programs installed under Wine are found.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace medrova::platform {

// One registry value lookup. `keyPath` is a list of subkeys under
// HKEY_LOCAL_MACHINE, opened one after another; a subkey that cannot be
// opened is skipped and the next starts from the key reached so far. The
// 32-bit view (where 32-bit agent programs write) is asked first, the 64-bit
// one when the value is not there. Returns the text of a text (REG_SZ) or
// expand-string (REG_EXPAND_SZ, left unexpanded) value, or nothing when it
// is missing or of another type.
std::optional<QString> readLocalMachineString(const QStringList &keyPath, const QString &valueName);
// The same for several keys at once, in their order; the hive is read once.
QList<std::optional<QString>> readLocalMachineStrings(const QList<QStringList> &keyPaths, const QString &valueName);

// The agent-folder rule: the text value, empty on any error, with a trailing
// backslash appended to a non-empty value that lacks one.
QString readRegistryFolder(const QStringList &keyPath, const QString &valueName);
QStringList readRegistryFolders(const QList<QStringList> &keyPaths, const QString &valueName);

// Registry value types that hold text.
inline constexpr quint32 RegistryTextType = 1;         // REG_SZ
inline constexpr quint32 RegistryExpandTextType = 2;   // REG_EXPAND_SZ

// The text of a value's raw data as the registry keeps it (UTF-16LE): up to
// the first NUL, or all of it when a writer left the terminator out; an odd
// last octet is dropped. Nothing for a type that does not hold text.
std::optional<QString> decodeRegistryText(quint32 type, QByteArrayView data);

} // namespace medrova::platform
