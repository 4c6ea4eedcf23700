#include "FileReplace.h"

#include <QSaveFile>

namespace medrova::platform {

std::optional<ReplaceFailure> replaceFile(const QString &hostFile, QByteArrayView bytes, bool directWriteFallback)
{
    QSaveFile file(hostFile);
    file.setDirectWriteFallback(directWriteFallback);
    // Unbuffered: with Qt's write buffer, a write that fails in commit()'s
    // final flush goes unnoticed (Qt 6.4) and a short file takes the old
    // one's place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ReplaceFailure{false, file.errorString()};
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        return ReplaceFailure{true, file.errorString()};
    return std::nullopt;
}

} // namespace medrova::platform
