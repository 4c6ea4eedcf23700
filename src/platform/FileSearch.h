#pragma once
// File tests in the Windows manner: wildcards, every attribute, folders too,
// names compared without regard to case.
#include <QString>

namespace medrova::platform {

// True when a directory search for `path` finds at least one entry. The last
// component may hold the wildcards '*' and '?'.
bool FileExistsByPattern(const QString &path);

// Size of the first file a directory search for `path` finds, as a 32-bit
// signed number; 0 when the search finds nothing.
qint32 FileSizeOf(const QString &path);

// Deletes the file (case-insensitive lookup). Returns false when it was not
// there or could not be deleted.
bool deleteFileAt(const QString &path);

} // namespace medrova::platform
