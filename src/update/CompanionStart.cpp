/*
 * Prepares and starts the update companion. handOverFromThisProcess records the running process's
 * id and executable together with the download and its hash. startCompanion extracts the
 * companion, then writes the hand-over file, then starts the companion hidden, so both files are
 * in place when it begins. A failed start deletes the hand-over file before throwing.
 */
#include "CompanionStart.h"

#include "StoredFiles.h"

#include "platform/Error.h"
#include "platform/ProgramLauncher.h"
#include "platform/WindowsPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

using platform::Error;

HandOver handOverFromThisProcess(const QString &downloadedFile, const QByteArray &sha256)
{
    HandOver handOver;
    handOver.processId = QCoreApplication::applicationPid();
    handOver.programFile = QCoreApplication::applicationFilePath();
    handOver.downloadedFile = downloadedFile;
    handOver.sha256 = sha256;
    return handOver;
}

void startCompanion(const QString &programFolder, const HandOver &handOver)
{
    const QString handOverFile = platform::hostPath(programFolder) + QStringView(HandOverFileName);
    ExtractStoredFile(QStringView(StoredFileName::DelFile).toString(), programFolder + u"DelFile.Exe"_s);
    writeHandOverFile(handOverFile, handOver);
    const platform::LaunchResult launch
        = platform::startProgram(programFolder + u"DelFile.exe"_s, {}, platform::ShowMode::Hide);
    if (!launch.started) {
        // A companion started later by hand must not act on it.
        QFile::remove(handOverFile);
        throw Error(launch.problem);
    }
}

} // namespace medrova::update
