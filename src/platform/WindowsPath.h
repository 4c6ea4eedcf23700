#pragma once
// The Windows paths the program works with ("c:\vorn\tolmar\data\") as the
// host resolves them. On Windows a path is used as it is; elsewhere it maps
// into a Wine-style prefix, as Windows itself would resolve it there.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace medrova::platform {

#if !defined(Q_OS_WIN)
// Root of the prefix: $WINEPREFIX, or ~/.wine when unset.
QString winePrefix();
#endif

// True for a drive path such as "c:\x" or "C:/x".
bool isWindowsPath(const QString &path);

// The components of the drive path `path` after its "X:", as Windows reads
// them: either separator, repeated separators and "." dropped, ".." taking
// the previous component away (never above the drive's root).
QStringList windowsPathComponents(const QString &path);

// Host path for `path`. On Windows the path itself (with '/' separators).
// Elsewhere a Windows path "X:\a\b" maps into the prefix (c: is drive_c,
// other letters come from dosdevices/x:); each component that exists is
// matched case-insensitively, so "DelFile.Exe" finds "DelFile.exe"; missing
// components are appended as written. Relative and POSIX paths are returned
// unchanged apart from backslashes turned into slashes for relative ones.
// A trailing separator is kept.
QString hostPath(const QString &path);

// hostPath(), and for a file that is not there under that spelling, the
// entry of its folder whose name differs only in case (so "DelFile.Exe"
// written and "DelFile.exe" started are one file, as on Windows, also in a
// host folder).
QString existingHostPath(const QString &path);

// Name of the entry in the host folder `folder` that equals `name` without
// regard to case (the exact spelling wins); empty when there is none.
QString findEntryIgnoringCase(const QString &folder, const QString &name);

// The Windows path under which a Windows program sees the host path
// `hostFile`: the path itself with backslashes on Windows; in a Wine prefix
// "c:\..." inside its drive_c and "z:\..." (Wine's drive of the root folder)
// for anything else.
QString windowsPathFor(const QString &hostFile);

// The Windows folder as a host path: GetWindowsDirectory on Windows, the
// prefix's drive_c/windows elsewhere.
QString windowsFolder();

// Creates the folder `path` (Windows or host) with all missing parents.
// Throws medrova::platform::Error naming the folder when that fails.
void ensureFolder(const QString &path);

} // namespace medrova::platform
