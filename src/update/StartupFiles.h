#pragma once
// The start-up steps on the program's folder: the update companion left by
// an earlier self-update is removed, and the Galenos wholesaler's library is
// written out from the executable and loaded.
#include "platform/NativeLibrary.h"

#include <QString>

namespace medrova::update {

class StartupFiles
{
public:
    // `programFolder` ends in a backslash (or slash).
    explicit StartupFiles(QString programFolder);

    // Deletes programFolder + "DelFile.Exe" (any case) and the hand-over file
    // beside it when they are there. A failed delete is ignored: the next
    // start tries again.
    void removeLeftOverCompanion() const;

    // Writes programFolder + "Galenos.dll" from the stored file "Galenos",
    // replacing any file of that name, and loads it. The returned library is
    // unloaded when loading failed. A write failure throws medrova::platform::Error with
    // the platform's message and loads nothing.
    platform::NativeLibrary writeAndLoadGalenos() const;

    QString companionFile() const;
    QString galenosFile() const;

private:
    QString m_programFolder;
};

} // namespace medrova::update
