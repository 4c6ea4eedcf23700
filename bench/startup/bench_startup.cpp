// Start-up benchmark: wall time from process start until the main window is
// shown, the invoice table is open and the About window has been closed,
// as a ratio to the same for a minimal Qt window. Both run N times as child
// processes on the offscreen platform.
//
//   bench_startup [runs]        (default 15)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double runOnce(const QString &program, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not end cleanly (exit %d)\n", qPrintable(program), process.exitCode());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir prefix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("WINEPREFIX", prefix.path());
    env.insert("MEDROVA_BENCH_EXIT_AFTER_START", "1");

    // The first start creates the data folder and the table.
    const double firstStart = runOnce(MEDROVA_EXE, env);
    runOnce(BASELINE_EXE, env); // warm the caches for the baseline too

    // Interleaved, so both see the same machine load.
    std::vector<double> program, baseline;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(runOnce(BASELINE_EXE, env));
        program.push_back(runOnce(MEDROVA_EXE, env));
    }
    const double p = median(program);
    const double b = median(baseline);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("baseline minimal window: %8.1f ms\n", b);
    std::printf("medrova start-up:        %8.1f ms   (first start with table creation: %.1f ms)\n", p, firstStart);
    std::printf("ratio medrova / baseline: %.2f\n", p / b);
    return 0;
}
