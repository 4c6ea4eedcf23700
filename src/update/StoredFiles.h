#pragma once
// The files the executable carries: "Galenos" (the Galenos wholesaler's
// library) and "DelFile" (the update companion), packed at build time in the
// form of StoredFileFormat.h and linked in as resources.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace medrova::update {

namespace StoredFileName {
inline constexpr char16_t Galenos[] = u"Galenos";
inline constexpr char16_t DelFile[] = u"DelFile";
} // namespace StoredFileName

// Names of the stored files.
QStringList storedFileNames();

// The packed stream of the stored file `name` (compared without regard to
// case). Throws medrova::platform::Error when there is none.
QByteArray packedStoredFile(const QString &name);

// Writes the stored file `name` to `path` (Windows or host path), replacing
// any file there. The new content takes the old one's place in one step, so
// a program still running the old file is not disturbed. Throws
// medrova::platform::Error: an unknown name, a damaged stream, or the platform's
// file-creation error naming the path and the system's reason.
void ExtractStoredFile(const QString &name, const QString &path);

} // namespace medrova::update
