// Part 5: hostile servers. The wholesaler simulator, a real process on
// loopback, is told to misbehave as Dilek's server; a worker process runs
// "Faturaları Al" for Dilek against it: the real download job with its
// limits and its reader. Each request must end within a bounded time in the
// right outcome (the channel's failure message for a transport failure, a
// message for a page that is no invoice document), with bounded memory and
// the event loop answering while the bytes come in.
#include "SoakParts.h"
#include "WholesalerSimulator.h"

#include <QRegularExpression>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace soak {

namespace {

// What a request must end in. A page that is no invoice document goes to
// the reader, which stores nothing from it; the user must be told (by the
// reader, or for an error page by the job).
enum class Expect { Imported, NothingStored, TransportFailure };

struct Case
{
    QString mode;
    QByteArray query;
    Expect expect;
    bool slow; // not in the short run
    QString what;
};

const QList<Case> &cases()
{
    static const QList<Case> all = {
        {u"normal"_s, "", Expect::Imported, false, u"a normal answer"_s},
        {u"404"_s, "", Expect::NothingStored, false, u"a 404 page"_s},
        {u"301"_s, "", Expect::Imported, false, u"a 301 to a new place"_s},
        {u"302"_s, "", Expect::Imported, false, u"a 302 to a new place"_s},
        {u"redirects"_s, "&count=50", Expect::TransportFailure, false, u"50 redirects"_s},
        {u"reset"_s, "", Expect::TransportFailure, false, u"a reset in mid-body"_s},
        {u"hugeheader"_s, "&size=1048576", Expect::TransportFailure, false, u"a 1 MB header line"_s},
        {u"shortbody"_s, "&extra=1000", Expect::TransportFailure, false, u"a Content-Length 1000 too large"_s},
        {u"endless"_s, "", Expect::TransportFailure, true, u"an endless body"_s},
        {u"drip"_s, "&interval=1000", Expect::TransportFailure, true, u"one byte a second"_s},
        {u"silence"_s, "", Expect::TransportFailure, true, u"no answer at all"_s},
        {u"big"_s, "&size=52428800", Expect::Imported, true, u"a 50 MB document"_s},
    };
    return all;
}

struct Result
{
    qint64 times = 0;
    qint64 wrong = 0;
    qint64 told = 0; // a message reached the user
    double longestSeconds = 0;
    double longestStallMs = 0;  // during the transfer
    double longestReadStallMs = -1;
    long peakKb = 0;
};

} // namespace

QList<Figure> hostileServers(const Limits &limits)
{
    WholesalerSimulator simulator;
    if (!simulator.isRunning())
        qFatal("simulator: %s", qPrintable(simulator.startError()));
    Prefix prefix;
    QList<Case> chosen;
    for (const Case &c : cases()) {
        if (!limits.quick || !c.slow)
            chosen.append(c);
    }

    QMap<QString, Result> results;
    qint64 round = 0;
    while (round < limits.count && !limits.timeIsUp()) {
        const Case &c = chosen[round++ % chosen.size()];
        if (!simulator.setMode(u"dilek"_s, c.mode, c.query))
            qFatal("simulator refused mode %s", qPrintable(c.mode));
        prefix.reset(); // the last download's file goes with the program's folder
        writeFileOrDie(prefix.settingsFile(), "[Sunucular]\r\nDilek=" + simulator.hostSetting().toUtf8() + "\r\n");
        WorkerOptions options{prefix.root()};
        options.timeout = std::chrono::minutes(5);
        const WorkerRun run = runWorker({u"download"_s}, options);
        Result &result = results[c.mode];
        ++result.times;
        result.longestSeconds = std::max(result.longestSeconds, run.seconds);
        result.longestStallMs = std::max(result.longestStallMs, numberAfter(run.output, u"^transfer: .* longest stall ([0-9.]+) ms"_s));
        result.longestReadStallMs = std::max(result.longestReadStallMs, numberAfter(run.output, u"^read: longest stall ([0-9.]+) ms"_s));
        result.peakKb = std::max(result.peakKb, long(numberAfter(run.output, u"^peak: ([0-9]+) kB"_s)));
        const QString outcome = run.output.filter(QRegularExpression(u"^outcome: "_s)).value(0);
        bool right = false;
        switch (c.expect) {
        case Expect::Imported:
            right = outcome.startsWith(u"outcome: read, "_s) && !outcome.contains(u"user told"_s)
                && !outcome.startsWith(u"outcome: read, 0 "_s);
            break;
        case Expect::NothingStored:
            right = outcome.startsWith(u"outcome: read, 0 invoices stored, user told"_s);
            break;
        case Expect::TransportFailure:
            right = outcome.startsWith(u"outcome: transport failure"_s);
            break;
        }
        if (outcome.startsWith(u"outcome: transport failure"_s) || outcome.contains(u"user told"_s))
            ++result.told;
        if (!right || run.crashed || run.exitCode != 0) {
            ++result.wrong;
            std::fprintf(stderr, "%s: %s\n", qPrintable(c.mode), qPrintable(run.output.join(u" / "_s)));
        }
    }
    simulator.setMode(u"dilek"_s, u"normal"_s);

    QList<Figure> figures;
    for (const Case &c : std::as_const(chosen)) {
        const Result result = results.value(c.mode);
        if (result.times == 0)
            continue;
        const QString expected = c.expect == Expect::Imported       ? u"imported"_s
                                 : c.expect == Expect::NothingStored ? u"nothing stored, %1 of %2 told"_s.arg(result.told).arg(result.times)
                                                                     : u"failure message"_s;
        // Bounded: the client's own limits (60 s below 1 KB/s, 256 MB of body)
        // with room for a loaded machine; memory well below the body's size.
        // Times are figures, not checks, in the short run of the tests.
        const bool bounded = (limits.quick || result.longestSeconds < 120) && result.peakKb < 512 * 1024;
        QString stalls = u"stall ≤ %1 ms"_s.arg(result.longestStallMs, 0, 'f', 0);
        if (result.longestReadStallMs >= 0 && c.expect == Expect::Imported)
            stalls += u", reading ≤ %1 ms"_s.arg(result.longestReadStallMs, 0, 'f', 0);
        figures.append({u"%1 -> %2 (≤ %3 s, ≤ %4 MB, %5)"_s.arg(c.what, expected)
                            .arg(result.longestSeconds, 0, 'f', 1)
                            .arg(result.peakKb / 1024)
                            .arg(stalls),
                        result.times,
                        result.wrong == 0 && bounded ? u"nothing"_s
                                                     : QString::number(result.wrong) + u" wrong outcomes"_s
                                                           + (bounded ? QString() : u", unbounded"_s),
                        result.wrong == 0 && bounded});
    }
    return figures;
}

} // namespace soak
