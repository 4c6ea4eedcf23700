// Part 2: a busy host. The real main window (bench_soak_window) imports new
// agent documents, pages through the grid, selects rows for the totals and
// switches the wholesaler, while the host's take-over tool (the worker's
// host mode, a process of its own) marks VornID one invoice per short
// transaction and now and then holds the write lock for 5 s over up to 50
// marks. Afterwards every mark the host committed must be in the table (the
// window imports new invoices only, so nothing resets a mark), no dialog
// may have said the table was locked, and the window's longest stall is
// reported: apart for the imports, which store on the window's thread.
#include "SoakParts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace soak {

QList<Figure> busyHost(const Limits &limits)
{
    const int marks = limits.count;
    // One long transaction per this many; the short run has one.
    const int longEvery = limits.quick ? std::max(2, marks / 2) : 400;
    constexpr int HoldMs = 5000;
    Prefix prefix;
    const QString stopFile = prefix.root() + u"/stop"_s;
    const QString log = prefix.root() + u"/host-marks.txt"_s;

    QProcess window;
    window.setProcessEnvironment(programEnvironment(prefix.root()));
    window.start(QCoreApplication::applicationDirPath() + u"/bench_soak_window"_s,
                 {u"busy"_s, stopFile, QString::number(std::max(limits.seconds, 30.0))});
    if (!window.waitForStarted())
        qFatal("cannot start bench_soak_window");
    // The host starts once the window has made its table.
    QElapsedTimer waiting;
    waiting.start();
    while (!QFileInfo::exists(prefix.tableFile()) && waiting.elapsed() < 60000)
        QThread::msleep(20);
    QThread::msleep(300);

    WorkerOptions options{prefix.root()};
    options.timeout = std::chrono::milliseconds(qint64(std::max(limits.seconds, 60.0) * 1000) + 180000);
    const WorkerRun host = runWorker({u"host"_s, prefix.tableFile(), QString::number(marks),
                                      QString::number(longEvery), QString::number(HoldMs), log},
                                     options);
    writeFileOrDie(stopFile, "");
    if (!window.waitForFinished(120000)) {
        window.kill();
        window.waitForFinished();
    }
    const QStringList output = QString::fromUtf8(window.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString errors = QString::fromUtf8(window.readAllStandardError());

    // Every committed mark, the last one per invoice, against the table.
    QMap<qint64, qint64> logged;
    qint64 committed = 0;
    for (const QByteArray &line : readFile(log).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            logged[fields[0].toLongLong()] = fields[1].toLongLong();
        committed += !line.isEmpty();
    }
    const TableContent table = readTable(prefix.tableFile());
    qint64 lost = 0;
    for (auto mark = logged.cbegin(); mark != logged.cend(); ++mark) {
        if (table.vornIdById.value(mark.key(), 0) != *mark)
            ++lost;
    }

    const qint64 imported = qint64(numberAfter(output, u"^imported: ([0-9]+) in"_s));
    const qint64 imports = qint64(numberAfter(output, u"^imported: [0-9]+ in ([0-9]+) imports"_s));
    const double stall = numberAfter(output, u"^stall: ([0-9.]+) ms"_s);
    const double importStall = numberAfter(output, u"import stall: ([0-9.]+) ms"_s);
    QStringList shown = output.filter(QRegularExpression(u"^shown: "_s));
    const QStringList locked = shown.filter(QRegularExpression(u"locked|kilit|busy"_s, QRegularExpression::CaseInsensitiveOption));
    const qint64 storedRows = table.rows.size();
    const qint64 missing = std::max<qint64>(0, imported - storedRows);
    if (!shown.isEmpty())
        std::fprintf(stderr, "the window showed:\n  %s\n", qPrintable(shown.join(u"\n  "_s)));
    if (stall < 0)
        std::fprintf(stderr, "window: %s\n%s\n", qPrintable(output.join(u'\n')), qPrintable(errors));
    const QStringList byStep = output.filter(QRegularExpression(u"^stall by step: "_s));
    std::fprintf(stderr, "longest stalls, %s\n", qPrintable(byStep.join(u", "_s).remove(u"stall by step: "_s)));
    const QString hostLine = host.output.value(0);

    QList<Figure> figures;
    figures.append({u"host marks VornID (%1)"_s.arg(hostLine.mid(6)), committed,
                    nothingOr(lost, u"marks lost"_s), lost == 0 && committed >= marks});
    figures.append({u"imports meanwhile (%1 invoices; integrity %2)"_s.arg(imported).arg(table.integrity), imports,
                    nothingOr(missing + table.duplicates, u"invoices missing or doubled"_s),
                    missing + table.duplicates == 0 && table.integrity == u"ok"_s && imports > 0});
    figures.append({u"dialogs the window showed (\"database is locked\" among them: %1)"_s.arg(locked.size()),
                    shown.size(), nothingOr(locked.size(), u"said locked"_s),
                    locked.isEmpty()});
    // Timings are figures; in the short run of the tests they check nothing.
    figures.append({u"longest stall paging, totalling, refreshing: %1 ms (goal < 100)"_s.arg(stall, 0, 'f', 1), 1,
                    u"-"_s, limits.quick || (stall >= 0 && stall < 100)});
    figures.append({u"longest stall during an import: %1 ms (goal < 100)"_s.arg(importStall, 0, 'f', 1), imports,
                    u"-"_s, limits.quick || (importStall >= 0 && importStall < 100)});
    return figures;
}

} // namespace soak
