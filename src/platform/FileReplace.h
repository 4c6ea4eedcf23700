#pragma once
// Files that may hold the only copy of something (the settings file, an
// agent's invoice file, the host's name list, the carried files, the
// hand-over file) are never rewritten in place: the new content goes to a
// file beside the old one, which then takes its place in one rename.
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace medrova::platform {

struct ReplaceFailure
{
    bool created = false; // false: not even the new file could be made
    QString reason;       // the system's
};

// Puts a file holding `bytes` in the place of the host file `hostFile`;
// nothing when it went through. After a failure the old file is whole.
// `directWriteFallback`: where no new file can be made beside a writable old
// one, the old one is written in place after all (carried files only).
std::optional<ReplaceFailure> replaceFile(const QString &hostFile, QByteArrayView bytes,
                                          bool directWriteFallback = false);

} // namespace medrova::platform
