/*
 * Builds the throw-away Wine-style prefix, reads and writes its files, starts a worker executable
 * in it, and reads the invoice table back through SQLite. A part typically makes a Prefix, writes
 * its inputs with writeFileOrDie, then calls runWorker with WorkerOptions whose prefix is
 * prefix.root(), optionally with a kill deadline, a watcher, a file-size limit or another user.
 * Afterwards it checks the results with readTable, filesUnder, readFile and numberAfter, and
 * reports through nothingOr and printFigures. Prefix::reset empties only the per-run folders, so
 * system.reg and anything in drive_c/windows stay from run to run.
 */
#include "SoakCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <csignal>
#include <limits>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace soak {

// QTemporaryDir replaces the XXXXXX tail with random characters, so each Prefix gets a fresh
// folder under the system temp folder or under parent, removed again when the Prefix is destroyed.
Prefix::Prefix(const QString &parent)
    : m_dir(parent.isEmpty() ? QDir::tempPath() + u"/medrova-soak-XXXXXX"_s : parent + u"/medrova-soak-XXXXXX"_s)
{
    if (!m_dir.isValid())
        qFatal("cannot make a prefix");
    // reset neither makes nor empties drive_c/windows, so this folder, and Medrova.ini written
    // into it, lasts for the Prefix's whole life.
    QDir(root()).mkpath(u"drive_c/windows"_s);
    // The Selçuk agent's folder, as its installer names it in the registry.
    writeFileOrDie(root() + u"/system.reg"_s,
                   "WINE REGISTRY Version 2\n\n[Software\\\\Boyut\\\\e-selcuk\\\\Settings] 1700000000\n"
                   "\"XMLPath\"=\"C:\\\\agent\\\\selcuk\"\n");
    // Called last so that every per-run folder exists, empty, before the first worker starts.
    reset();
}

void Prefix::reset() const
{
    // Each folder is removed with its contents and then made again. Because of this, a part can
    // call reset between runs without remaking any paths. The Vet-iş folder is found as the parent
    // of vetisFile.
    for (const QString &folder : {dataFolder(), programFolder(), selcukFolder(), QFileInfo(vetisFile()).path(), pickedFolder()}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

// Makes the parent folders first. A failed open or a short write ends the whole bench through
// qFatal, so callers need not check a result.
void writeFileOrDie(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so a contains() search on it simply finds
    // nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden and System are included so dot-files and special files are listed too. The sort keeps
    // the order the same from run to run.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

QString workerProgram()
{
    return QCoreApplication::applicationDirPath() + u"/bench_soak_worker"_s;
}

QProcessEnvironment programEnvironment(const QString &prefix)
{
    // Starts from this process's own environment, so the child inherits everything else.
    // WINEPREFIX points the program at the prefix, and offscreen lets a window open without a
    // display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"WINEPREFIX"_s, prefix);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

QString documentPath(const Prefix &prefix, int code)
{
    switch (code) {
    case 4:
        return prefix.selcukFolder() + u"/e-fatura.xml"_s;
    case 8:
        return prefix.vetisFile();
    case 6:
        return prefix.programFolder() + u"/dilek.xml"_s;
    default:
        // Any code not listed, 12 among them, falls here. pickedFolder is drive_c/belgeler, which
        // matches the C:\belgeler\koc-fatura.xml that importArguments passes for 12.
        return prefix.pickedFolder() + u"/koc-fatura.xml"_s;
    }
}

QStringList importArguments(int code)
{
    QStringList arguments{u"import"_s, QString::number(code)};
    if (code == 12)
        arguments.append(u"C:\\belgeler\\koc-fatura.xml"_s);
    return arguments;
}

WorkerRun runWorker(const QStringList &arguments, const WorkerOptions &options)
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment(options.prefix));
    const std::optional<qint64> limit = options.fileSizeLimit;
    const auto runAs = options.runAs;
    // The modifier runs in the child between fork and exec, so the file-size limit and the user
    // change apply only to the worker. limit and runAs are captured by value.
    process.setChildProcessModifier([limit, runAs] {
        if (limit) {
            // A write past the limit fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit rl{rlim_t(*limit), rlim_t(*limit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (runAs) {
            // The group is changed first, because after setuid the process may lose the right to
            // change it. A failure exits with 126 before exec.
            if (setgid(runAs->second) != 0 || setuid(runAs->first) != 0)
                _exit(126);
        }
    });
    QElapsedTimer timer;
    timer.start();
    const QString program = options.program.isEmpty()
        ? workerProgram()
        : QCoreApplication::applicationDirPath() + u'/' + options.program;
    process.start(program, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    WorkerRun run;
    if (options.killAfter || options.watch) {
        // Times are in microseconds. With killAfter of 5000 µs and 120 µs already elapsed, the
        // deadline is 5120 µs. When only watch is set, the deadline cannot be reached, so the loop
        // ends when the process does.
        const qint64 deadline = options.killAfter ? timer.nsecsElapsed() / 1000 + options.killAfter->count()
                                                  : std::numeric_limits<qint64>::max();
        const qint64 pid = process.processId();
        while (process.state() != QProcess::NotRunning) {
            const qint64 now = timer.nsecsElapsed() / 1000;
            const qint64 left = deadline - now;
            if (left <= 0)
                break;
            if (options.watch)
                options.watch(pid, std::chrono::microseconds(now));
            // A zero wait lets QProcess notice an exit that has already happened, without
            // blocking.
            if (process.waitForFinished(0))
                break;
            // Sleep most of the way, then watch closely.
            if (left > 3000 && !options.watch)
                process.waitForFinished(int((left - 2000) / 1000));
            else
                ::usleep(useconds_t(std::min<qint64>(left, 250)));
        }
        // The process is killed only if it is still running at the deadline and its pid is known.
        // beforeKill therefore sees a live process.
        if (options.killAfter && process.state() != QProcess::NotRunning && pid > 0) {
            if (options.beforeKill)
                options.beforeKill(pid);
            ::kill(pid_t(pid), SIGKILL);
            run.killed = true;
        }
    }
    // Whether or not the loop ran, a worker still going gets options.timeout to finish. After that
    // it is killed and counted as crashed, because killed marks only the deadline kill.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(int(options.timeout.count()))) {
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL); // hung: never a process group (pid 0)
        process.waitForFinished();
        run.crashed = true;
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    // The SIGKILL sent at the deadline also shows as CrashExit. The killed check keeps that case
    // out of crashed.
    if (process.exitStatus() == QProcess::CrashExit && !run.killed)
        run.crashed = true;
    run.exitCode = process.exitCode();
    // Output is read only after the process has ended. Empty lines are dropped, including the one
    // after a final newline.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.output.append(QString::fromUtf8(line));
    }
    run.errorOutput = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TableContent readTable(const QString &tableFile)
{
    TableContent content;
    // A missing file returns opened false with no rows. No file is created.
    if (!QFileInfo::exists(tableFile))
        return content;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(tableFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even when it fails, so the handle is closed here
        // as well.
        sqlite3_close(db);
        return content;
    }
    // Waits up to ten seconds on a locked database instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    content.opened = true;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
        QStringList lines;
        while (sqlite3_step(statement) == SQLITE_ROW)
            lines.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        // A sound database gives the single row "ok". Each problem found adds one row, and the
        // rows are joined with "; ".
        content.integrity = lines.join(u"; "_s);
    } else {
        content.integrity = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    const char *sql = "SELECT ID, VornID, VornType, Company, TaxID, eMail, AccountNo, InvoiceNo, InvoiceDate, "
                      "InvoiceType, RoundType, InvoiceTotal, DistributionList, DrugList FROM Fatura";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            // ID (column 0) is left out of the text, so columns[k] holds select column k+1. That
            // makes columns[2] Company, columns[6] InvoiceNo and columns[7] InvoiceDate. A NULL
            // becomes "<null>".
            for (int c = 1; c < 14; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                columns.append(text ? QString::fromUtf8(text) : u"<null>"_s);
            }
            const QString key = columns[2] + u'|' + columns[7] + u'|' + columns[6];
            // A second row with the same key counts as a duplicate and overwrites the first, so
            // rows keeps the last one read.
            if (content.rows.contains(key))
                ++content.duplicates;
            content.rows.insert(key, columns.join(u'\x1f'));
            // Maps each row's ID to its VornID as integers, alongside the text that also holds
            // VornID.
            content.vornIdById.insert(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1));
        }
    } else {
        // A failed prepare, such as a missing Fatura table, is appended to integrity. A sound file
        // then no longer reads just "ok".
        content.integrity += u"; no table: "_s + QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return content;
}

double numberAfter(const QStringList &lines, const QString &pattern)
{
    const QRegularExpression re(pattern);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = re.match(line);
        if (match.hasMatch())
            return match.captured(1).toDouble();
    }
    return -1;
}

QString nothingOr(qint64 n, const QString &what)
{
    // For example, 3 with "passwords found" gives "3 passwords found".
    return n == 0 ? u"nothing"_s : QString::number(n) + u' ' + what;
}

bool printFigures(const QString &part, const QList<Figure> &figures, const QString &command)
{
    bool ok = true;
    std::printf("\n%s\n", qPrintable(part));
    std::printf("  %-78s %8s  %s\n", "what was tried", "times", "what was lost");
    for (const Figure &figure : figures) {
        // leftJustified pads the text to 78 characters but does not cut it, so a longer text
        // pushes the times and losses to the right. ok is combined rather than returned early, so
        // every line still prints.
        std::printf("  %-78s %8lld  %s%s\n", qPrintable(figure.tried.leftJustified(78)), static_cast<long long>(figure.times),
                    qPrintable(figure.lost), figure.ok ? "" : "   <-- FAILED");
        ok = ok && figure.ok;
    }
    std::printf("  reproduce: %s\n", qPrintable(command));
    // Flushes so the table is already out if a later part ends the process with qFatal.
    std::fflush(stdout);
    return ok;
}

} // namespace soak
