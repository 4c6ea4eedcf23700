// bench_download [--size BYTES] [--runs N]
//
// Starts the wholesaler simulator with a generated answer of BYTES (default
// 50 MB), then, N times (default 5) in alternating order, downloads it into
// a file with the HTTP client (in this process) and with `curl -s -o` (a
// process of its own, started and ended within the timing). Prints the best
// and the median time of each, their ratios, and the growth of this
// process's peak resident memory (VmHWM) while the client downloads.
#include "BenchSupport.h"
#include "WholesalerSimulator.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ClientRun
{
    double ms = 0;
    qint64 peakGrowthKb = -1;
};

ClientRun clientDownload(const QString &url, const QString &file)
{
    medrova::net::HttpClient client;
    QEventLoop loop;
    QObject::connect(&client, &medrova::net::HttpClient::bodyBegins, &client, [&] { client.writeBodyTo(file); });
    QObject::connect(&client, &medrova::net::HttpClient::requestFinished, &loop, &QEventLoop::quit);
    bench::resetPeakResident();
    const qint64 before = bench::statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    client.get(url);
    loop.exec();
    ClientRun run;
    run.ms = timer.nsecsElapsed() / 1e6;
    run.peakGrowthKb = bench::statusKb("VmHWM") - before;
    if (client.errorCode() != 0)
        qFatal("client: %d %s", client.errorCode(), qPrintable(client.errorDetail()));
    return run;
}

double curlDownload(const QString &curl, const QString &url, const QString &file)
{
    QElapsedTimer timer;
    timer.start();
    bench::curlDownload(curl, url, file);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qint64 size = 50LL * 1024 * 1024;
    int runs = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--size"_s)
            size = args[i + 1].toLongLong();
        else if (args[i] == u"--runs"_s)
            runs = std::max(1, args[i + 1].toInt());
    }
    const QString curl = bench::curlProgram();

    const WholesalerSimulator sim({u"--mode"_s, u"dilek=big,size="_s + QString::number(size)});
    if (!sim.isRunning())
        qFatal("the simulator did not start: %s", qPrintable(sim.startError()));
    const QString url = sim.baseUrl() + u"/dilek/xmlfiles/1234567890.xml"_s;

    QTemporaryDir dir;
    const QString clientFile = dir.filePath(u"client.xml"_s);
    const QString curlFile = dir.filePath(u"curl.xml"_s);
    QList<double> clientMs, curlMs;
    qint64 worstGrowthKb = 0;
    for (int run = 0; run < runs; ++run) {
        // Alternate the order so neither side always finds warm caches.
        for (int side = 0; side < 2; ++side) {
            if ((run + side) % 2 == 0) {
                const ClientRun result = clientDownload(url, clientFile);
                clientMs.append(result.ms);
                worstGrowthKb = std::max(worstGrowthKb, result.peakGrowthKb);
            } else {
                curlMs.append(curlDownload(curl, url, curlFile));
            }
        }
    }
    if (QFileInfo(clientFile).size() != size || QFileInfo(curlFile).size() != size)
        qFatal("a download is not %lld bytes", size);

    std::sort(clientMs.begin(), clientMs.end());
    std::sort(curlMs.begin(), curlMs.end());
    const double mb = size / 1048576.0;
    using bench::median;
    printf("answer: %.1f MB, %d runs each\n", mb, runs);
    printf("client:  best %8.1f ms (%.0f MB/s), median %8.1f ms\n", clientMs.first(), mb / (clientMs.first() / 1000),
           median(clientMs));
    printf("curl -o: best %8.1f ms (%.0f MB/s), median %8.1f ms\n", curlMs.first(), mb / (curlMs.first() / 1000),
           median(curlMs));
    printf("ratio client/curl: best %.2f, median %.2f (goal: 1.20 or less)\n", clientMs.first() / curlMs.first(),
           median(clientMs) / median(curlMs));
    printf("peak resident growth while downloading: %lld KB (largest of the runs)\n", worstGrowthKb);
    return 0;
}
