// DelFile, the update companion. The program writes it out beside itself
// together with a hand-over file, starts it with no arguments, hidden, and
// closes; the companion waits for the program's process to end, puts the
// verified new executable in its place, starts it, and puts the old one
// back when the new one does not report that it runs.
#include "Companion.h"
#include "update/HandOver.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringView>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QString handOverFile
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringView(medrova::update::HandOverFileName).toString());
    return int(medrova::update::runCompanion(handOverFile));
}
