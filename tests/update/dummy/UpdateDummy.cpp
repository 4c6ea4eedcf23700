// A stand-in for the program in the companion tests, built in variants
// (DUMMY_LABEL, DUMMY_BEHAVIOUR). Each start is noted in "runs.log" beside
// the executable: "<label> <pid>" and how it was started. Then:
//   works    started by the companion, says it runs and ends; started by a
//            test, runs until its standard input closes
//   crashes  ends at once with code 3, saying nothing
//   silent   runs on without saying anything (ends by itself after a while,
//            so that a failing test leaves no process behind for long)
#include "update/UpdateHandshake.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

void note(const QByteArray &line)
{
    QFile log(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("runs.log")));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QByteArray me = QByteArray(DUMMY_LABEL) + ' ' + QByteArray::number(QCoreApplication::applicationPid());
    const bool rolledBack = medrova::update::takeRolledBackNotice();
    const bool byCompanion = qEnvironmentVariableIsSet(medrova::update::HandshakeVariable);
    note(me + (rolledBack ? " rolled-back" : "") + (byCompanion ? " by-companion" : ""));

    const QByteArray behaviour = DUMMY_BEHAVIOUR;
    if (behaviour == "crashes")
        return 3;
    if (behaviour == "silent") {
        QTimer::singleShot(5 * 60 * 1000, &application, &QCoreApplication::quit);
        return application.exec();
    }
    if (byCompanion) {
        note(me + (medrova::update::announceUpdateStarted() ? " confirmed" : " not confirmed"));
        return 0;
    }
    if (!rolledBack) {
        while (std::getchar() != EOF) {
        }
    }
    return 0;
}
