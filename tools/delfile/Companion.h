#pragma once
// The update companion's work: after the program has closed, put the
// verified new executable in place of the old one, start it, and put the old
// one back when the new one does not start.
#include <QString>

namespace medrova::update {

// The companion's exit codes.
enum class CompanionOutcome {
    Replaced = 0,        // the new version runs; the old executable is gone
    RolledBack = 1,      // the new version did not start; the old one is back and started
    NoHandOver = 2,      // no hand-over file, or one that does not parse or names no program
    NotVerified = 3,     // the download is not the one the program verified: nothing changed
    ProgramRunning = 4,  // the program did not end in time: nothing changed
    NotReplaced = 5,     // the executable could not be replaced: the old one is started again
};

// Reads the hand-over file `handOverFile` and does the replacement.
CompanionOutcome runCompanion(const QString &handOverFile);

} // namespace medrova::update
