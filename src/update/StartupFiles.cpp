/*
 * Builds the companion, hand-over and Galenos paths by appending a file name to the program
 * folder, so that folder must end in a separator; "C:\Prog\" gives "C:\Prog\DelFile.Exe".
 */
#include "StartupFiles.h"

#include "HandOver.h"
#include "StoredFiles.h"

#include "platform/FileSearch.h"

#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

using platform::deleteFileAt;
using platform::FileExistsByPattern;

StartupFiles::StartupFiles(QString programFolder)
    : m_programFolder(std::move(programFolder))
{
}

QString StartupFiles::companionFile() const
{
    return m_programFolder + u"DelFile.Exe"_s;
}

QString StartupFiles::galenosFile() const
{
    return m_programFolder + u"Galenos.dll"_s;
}

void StartupFiles::removeLeftOverCompanion() const
{
    if (FileExistsByPattern(companionFile()))
        deleteFileAt(companionFile());
    // Its hand-over file goes with it.
    const QString handOverFile = m_programFolder + QStringView(update::HandOverFileName);
    if (FileExistsByPattern(handOverFile))
        deleteFileAt(handOverFile);
}

platform::NativeLibrary StartupFiles::writeAndLoadGalenos() const
{
    // Throws before anything is loaded when the stored file cannot be written.
    ExtractStoredFile(QStringView(StoredFileName::Galenos).toString(), galenosFile());
    platform::NativeLibrary library;
    // By its full path: only the copy just written is ever loaded.
    library.load(galenosFile());
    // Returned even when the load failed, as an unloaded library the caller must check.
    return library;
}

} // namespace medrova::update
