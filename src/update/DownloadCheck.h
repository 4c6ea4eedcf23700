#pragma once
// The check a downloaded new executable must pass before the update
// companion takes over: its size is the one the version file announced.
#include <QString>

namespace medrova {

// The announced size read as a decimal integer; -1 for text that is none.
qint64 announcedSize(const QString &text);

// True when the file "Medv.exe" in `programFolder`, measured with
// FileSizeOf, has the announced size. An announced size below 1 never
// matches: FileSizeOf gives 0 also for a file that is not there, and an
// empty file is no program.
bool downloadHasAnnouncedSize(const QString &announced, const QString &programFolder);

} // namespace medrova
