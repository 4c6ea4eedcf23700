#pragma once
// The program's last step of a self-update: the carried companion and the
// hand-over file are written beside the program and the companion is
// started hidden; the program then closes and the companion takes over.
#include "HandOver.h"

#include <QByteArray>
#include <QString>

namespace medrova::update {

// The hand-over for this very process: its id and executable.
HandOver handOverFromThisProcess(const QString &downloadedFile, const QByteArray &sha256);

// Writes the stored file "DelFile" to programFolder + "DelFile.Exe" and the
// hand-over file beside it, then starts programFolder + "DelFile.exe" with
// no arguments, hidden, without waiting. `programFolder` (Windows or host
// path) ends in a separator. Throws medrova::platform::Error with the message to show
// when the companion cannot be written, the hand-over cannot be written, or
// the companion does not start; nothing is then left for the companion to
// act on.
void startCompanion(const QString &programFolder, const HandOver &handOver);

} // namespace medrova::update
