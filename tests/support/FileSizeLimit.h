#pragma once
// A write that fails half-way, for real: a child process whose files may not
// grow beyond a limit (RLIMIT_FSIZE). Writes past it fail with EFBIG.
#include <QString>
#include <QStringList>

// In the child: caps the size of every file this process writes at `bytes`.
// False where the system has no such limit (then the test is skipped).
bool limitFileSize(qint64 bytes);

// Runs this test program again with `arguments`; its main hands them to the
// child's code. Returns the child's exit code, or -1 when it did not finish.
int runThisProgram(const QStringList &arguments);
