#pragma once
// What the soak parts share: a throw-away prefix laid out as the program
// expects, the worker process, and reading the invoice table back with
// SQLite's own API (as the host's tool would).
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace soak {

using Clock = std::chrono::steady_clock;

// What every part is given on the command line.
struct Limits
{
    int count = 0;         // attempts (kills, marks, requests ...) wanted
    double seconds = 0;    // time limit; the part stops early when reached
    bool quick = false;    // the short run of the test command
    Clock::time_point start = Clock::now();

    bool timeIsUp() const
    {
        return std::chrono::duration<double>(Clock::now() - start).count() >= seconds;
    }
};

// One result line of a part's table.
struct Figure
{
    QString tried;     // what was tried
    qint64 times = 0;  // how many times
    QString lost;      // what was lost ("nothing" is the goal)
    bool ok = true;    // lost nothing, every check held
};

// A Wine-style prefix in a temporary folder: drive_c/windows, the data
// folder, an agent folder for Selçuk named in system.reg, the Vet-iş folder.
class Prefix
{
public:
    explicit Prefix(const QString &parent = {});
    QString root() const { return m_dir.path(); }
    QString driveC() const { return root() + QStringLiteral("/drive_c"); }
    QString dataFolder() const { return driveC() + QStringLiteral("/vorn/tolmar/data"); }
    QString tableFile() const { return dataFolder() + QStringLiteral("/fatura.db"); }
    QString selcukFolder() const { return driveC() + QStringLiteral("/agent/selcuk"); }
    QString vetisFile() const { return driveC() + QStringLiteral("/vetis/efatura.xml"); }
    QString pickedFolder() const { return driveC() + QStringLiteral("/belgeler"); }
    QString settingsFile() const { return driveC() + QStringLiteral("/windows/Medrova.ini"); }
    QString programFolder() const { return driveC() + QStringLiteral("/medrova"); }
    // Empties the data, program, agent and picked folders.
    void reset() const;

private:
    QTemporaryDir m_dir;
};

void writeFileOrDie(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Files under `folder` (recursive), as paths relative to it.
QStringList filesUnder(const QString &folder);

// The worker executable beside this one.
QString workerProgram();

// The environment of a program run in `prefix`: WINEPREFIX, offscreen.
QProcessEnvironment programEnvironment(const QString &prefix);

// Where the document of wholesaler `code` lies for the worker's import:
// Selçuk's agent folder (4), Vet-iş's fixed file (8), the program's folder
// for Dilek's download (6), the picked file otherwise (12, Çınar).
QString documentPath(const Prefix &prefix, int code);
// The worker's arguments for "Faturaları Al" of `code` (the picked file
// named for 12).
QStringList importArguments(int code);

struct WorkerRun
{
    int exitCode = -1;
    bool killed = false;    // ended by our SIGKILL
    bool crashed = false;   // ended by a signal that was not ours
    double seconds = 0;     // from start to end
    QStringList output;     // stdout lines
    QString errorOutput;
};

struct WorkerOptions
{
    QString prefix;
    // The executable beside this one; empty: bench_soak_worker.
    QString program;
    // Kill with SIGKILL after this long, when still running.
    std::optional<std::chrono::microseconds> killAfter;
    // Called with the process id just before the kill.
    std::function<void(qint64 pid)> beforeKill;
    // Called every quarter of a millisecond or so while the process runs,
    // with its id and the time since its start.
    std::function<void(qint64 pid, std::chrono::microseconds since)> watch;
    // RLIMIT_FSIZE for the worker (octets); writes beyond fail with EFBIG.
    std::optional<qint64> fileSizeLimit;
    // Run as this user and group (for a read-only folder when we are root).
    std::optional<std::pair<unsigned, unsigned>> runAs;
    std::chrono::milliseconds timeout{120'000};
};

WorkerRun runWorker(const QStringList &arguments, const WorkerOptions &options);

// The invoice table as rows of text, keyed by (Company, InvoiceDate,
// InvoiceNo); each value is every column but ID, joined. `duplicates`
// counts keys found more than once.
struct TableContent
{
    bool opened = false;
    QString integrity;       // PRAGMA integrity_check, "ok" when sound
    QMap<QString, QString> rows;
    int duplicates = 0;
    QMap<qint64, qint64> vornIdById;
};

// Opens the file read-write (a hot journal is rolled back, as the program's
// next start would) and reads it all.
TableContent readTable(const QString &tableFile);

// The number in capture 1 of the first line matching `pattern`; -1 when none does.
double numberAfter(const QStringList &lines, const QString &pattern);

// "nothing" for 0, else "<n> <what>": the figures' "what was lost".
QString nothingOr(qint64 n, const QString &what);

// Prints a part's table of figures; returns whether every figure is ok.
bool printFigures(const QString &part, const QList<Figure> &figures, const QString &command);

} // namespace soak
