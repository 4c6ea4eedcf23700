// bench_soak <part>... [--count N] [--seconds S] [--quick]
// bench_soak --document <invoices> <file>   (writes a soak document)
//
// Runs the program's libraries in real processes against what goes wrong
// in a pharmacy, and prints, per part, what was tried, how many times and
// what was lost (the goal: nothing). Parts:
//   powercut   kill -9 during imports of 1..10,000 invoices (count: kills)
//   fulldisk   imports and settings writes with a file-size limit or a
//              read-only folder (count: imports + writes)
//   busyhost   the host marks VornID while the window imports, pages and
//              totals (count: marks)
//   secrets    the password channels and the Loreal login through the main
//              window; the prefix, the output and the dialogs searched for
//              the passwords (count: rounds; run inside
//              scripts/keyring-session.sh)
//   servers    downloads from the simulator in its hostile modes (count:
//              requests; the short run leaves out the slow modes)
// --quick is the short run of the test command. Exits 1 when anything was
// lost or a check failed.
#include "SoakDocuments.h"
#include "SoakParts.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList parts;
    soak::Limits limits;
    bool countGiven = false;
    bool secondsGiven = false;
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == u"--document"_s) {
        soak::writeFileOrDie(arguments[2], soak::commonDocument(arguments[1].toInt(), arguments[1].toUInt()));
        return 0;
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--count"_s && i + 1 < arguments.size()) {
            limits.count = arguments[++i].toInt();
            countGiven = true;
        } else if (argument == u"--seconds"_s && i + 1 < arguments.size()) {
            limits.seconds = arguments[++i].toDouble();
            secondsGiven = true;
        } else if (argument == u"--quick"_s) {
            limits.quick = true;
        } else if (!argument.startsWith(u'-')) {
            parts.append(argument);
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(argument));
            return 2;
        }
    }
    if (parts.isEmpty())
        parts = {u"powercut"_s};

    struct Part
    {
        QString name;
        QList<soak::Figure> (*run)(const soak::Limits &);
        int count;      // full run
        int quickCount; // test command
        QString what;
    };
    const QList<Part> known = {
        {u"powercut"_s, soak::powerCut, 1000, 6, u"Power cut during import"_s},
        {u"fulldisk"_s, soak::fullDisk, 400, 8, u"Full disk and read-only folders"_s},
        {u"servers"_s, soak::hostileServers, 60, 8, u"Hostile servers"_s},
        {u"busyhost"_s, soak::busyHost, 10000, 300, u"Busy host"_s},
        {u"secrets"_s, soak::secrets, 3, 1, u"Secrets"_s},
    };
    bool ok = true;
    for (const QString &name : std::as_const(parts)) {
        const auto part = std::find_if(known.cbegin(), known.cend(), [&](const Part &p) { return p.name == name; });
        if (part == known.cend()) {
            std::fprintf(stderr, "unknown part %s\n", qPrintable(name));
            return 2;
        }
        soak::Limits partLimits = limits;
        if (!countGiven)
            partLimits.count = limits.quick ? part->quickCount : part->count;
        if (!secondsGiven)
            partLimits.seconds = limits.quick ? 20 : 4 * 3600;
        partLimits.start = soak::Clock::now();
        const QList<soak::Figure> figures = part->run(partLimits);
        const double took = std::chrono::duration<double>(soak::Clock::now() - partLimits.start).count();
        QString command = u"build/bin/bench_soak %1 --count %2"_s.arg(name).arg(partLimits.count);
        if (name == u"secrets"_s)
            command.prepend(u"scripts/keyring-session.sh "_s);
        ok = soak::printFigures(u"%1 (%2 s)"_s.arg(part->what).arg(took, 0, 'f', 1), figures, command) && ok;
    }
    return ok ? 0 : 1;
}
