#pragma once
// Maps the Windows paths the program works with ("c:\vorn\tolmar\data\")
// into a Wine-style prefix, as Windows itself would resolve them.
#include <QString>

namespace medrova::platform {

// Root of the prefix: $WINEPREFIX, or ~/.wine when unset.
QString winePrefix();

// True for a drive path such as "c:\x" or "C:/x".
bool isWindowsPath(const QString &path);

// Host path for `path`. A Windows path "X:\a\b" maps into the prefix (c: is
// drive_c, other letters come from dosdevices/x:); each component that exists
// is matched case-insensitively, so "DelFile.Exe" finds "DelFile.exe". Missing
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

// The prefix's Windows folder (drive_c/windows).
QString windowsFolder();

// Creates the folder `path` (Windows or host) with all missing parents.
// Throws medrova::platform::Error naming the folder when that fails.
void ensureFolder(const QString &path);

} // namespace medrova::platform
