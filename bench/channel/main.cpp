// bench_channel [--size BYTES] [--runs N]
// bench_channel --phase channel|curl <url> <folder>
//
// Starts the wholesaler simulator with a generated Dilek answer of BYTES
// (default 50 MB), then, N times (default 3) in alternating order, runs two
// phases, each in a child process of its own so each has its own peak
// memory:
//   channel: the Dilek download channel saves the answer into its target
//            file, then ReadCommonInvoiceXml imports it into a fresh table;
//   curl:    `curl -s -o` (a process of its own, started and ended within
//            the timing) saves the same URL, then the same import.
// Prints the best and median times of the download part and of the whole,
// their ratios, and the channel's peak resident growth (VmHWM) while it
// downloads.
#include "BenchSupport.h"
#include "WholesalerSimulator.h"
#include "channels/InvoiceDownloadChannel.h"
#include "channels/WholesalerTable.h"
#include "documents/InvoiceReaders.h"
#include "platform/RegionalSettings.h"
#include "store/InvoiceTable.h"
#include "store/InvoiceTableSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QString downloadWithChannel(const QString &url, const QString &folder)
{
    medrova::channels::InvoiceDownloadChannel channel(medrova::channels::findWholesaler(6)->download, folder + u'/',
                                                      u"dilek.xml"_s,
                                                      u"Fatura Dosyası Dilek Ecza Deposundan Alınamadı!"_s);
    QEventLoop loop;
    medrova::channels::DownloadResult result;
    QObject::connect(&channel, &medrova::channels::InvoiceDownloadChannel::finished, &loop,
                     [&](const medrova::channels::DownloadResult &ended) {
                         result = ended;
                         loop.quit();
                     });
    channel.start(url);
    loop.exec();
    if (result.ending != medrova::channels::DownloadResult::Ending::Document)
        qFatal("channel: %s (%s)", qPrintable(result.message), qPrintable(result.detail));
    return result.file;
}

QString downloadWithCurl(const QString &url, const QString &folder)
{
    const QString file = folder + u"/curl.xml"_s;
    bench::curlDownload(bench::curlProgram(), url, file);
    return file;
}

// One phase in this process: "<download ns> <download peak growth KB>
// <import ns> <invoices>".
int runPhase(const QString &phase, const QString &url, const QString &folder)
{
    medrova::store::CreateInvoiceTable(folder);
    bench::resetPeakResident();
    const qint64 before = bench::statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const QString file = phase == u"channel" ? downloadWithChannel(url, folder) : downloadWithCurl(url, folder);
    const qint64 downloadNs = timer.nsecsElapsed();
    const qint64 growthKb = bench::statusKb("VmHWM") - before;

    medrova::store::InvoiceTable table;
    table.setFolder(folder);
    table.open();
    medrova::store::InvoiceTableSink sink(table);
    bench::PrintingSink messages;
    timer.restart();
    const medrova::documents::ImportOutcome outcome = medrova::documents::ReadCommonInvoiceXml(
        file, 6, medrova::channels::findWholesaler(6)->readerRules, sink, messages,
        medrova::platform::RegionalSettings::turkish());
    const qint64 importNs = timer.nsecsElapsed();
    printf("%lld %lld %lld %d\n", downloadNs, growthKb, importNs, outcome.storedInvoices);
    return 0;
}

struct PhaseRun
{
    double downloadMs = 0;
    double totalMs = 0;
    qint64 growthKb = 0;
    int invoices = 0;
};

PhaseRun runChild(const QString &phase, const QString &url)
{
    QTemporaryDir folder;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--phase"_s, phase, url, folder.path()});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("phase %s failed", qPrintable(phase));
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        qFatal("phase %s: unexpected output", qPrintable(phase));
    PhaseRun run;
    run.downloadMs = fields[0].toLongLong() / 1e6;
    run.growthKb = fields[1].toLongLong();
    run.totalMs = run.downloadMs + fields[2].toLongLong() / 1e6;
    run.invoices = fields[3].toInt();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"--phase"_s)
        return runPhase(args[2], args[3], args[4]);

    qint64 size = 50LL * 1024 * 1024;
    int runs = 3;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--size"_s)
            size = args[i + 1].toLongLong();
        else if (args[i] == u"--runs"_s)
            runs = std::max(1, args[i + 1].toInt());
    }

    const WholesalerSimulator sim({u"--mode"_s, u"dilek=big,size="_s + QString::number(size)});
    if (!sim.isRunning())
        qFatal("the simulator did not start: %s", qPrintable(sim.startError()));
    const QString url = sim.baseUrl() + u"/dilek/xmlfiles/1234567890.xml"_s;

    QList<double> channelDownload, curlDownload, channelTotal, curlTotal;
    qint64 worstGrowthKb = 0;
    int invoices = -1;
    for (int run = 0; run < runs; ++run) {
        // Alternate the order so neither side always finds warm caches.
        for (int side = 0; side < 2; ++side) {
            const bool channelSide = (run + side) % 2 == 0;
            const PhaseRun result = runChild(channelSide ? u"channel"_s : u"curl"_s, url);
            if (invoices >= 0 && result.invoices != invoices)
                qFatal("the two sides imported different numbers of invoices");
            invoices = result.invoices;
            if (channelSide) {
                channelDownload.append(result.downloadMs);
                channelTotal.append(result.totalMs);
                worstGrowthKb = std::max(worstGrowthKb, result.growthKb);
            } else {
                curlDownload.append(result.downloadMs);
                curlTotal.append(result.totalMs);
            }
        }
    }
    for (QList<double> *list : {&channelDownload, &curlDownload, &channelTotal, &curlTotal})
        std::sort(list->begin(), list->end());
    using bench::median;
    const double mb = size / 1048576.0;
    printf("answer: %.1f MB, %d invoices, %d runs each\n", mb, invoices, runs);
    printf("download  channel: best %8.1f ms, median %8.1f ms\n", channelDownload.first(), median(channelDownload));
    printf("download  curl -o: best %8.1f ms, median %8.1f ms\n", curlDownload.first(), median(curlDownload));
    printf("with import channel: best %8.1f ms, median %8.1f ms\n", channelTotal.first(), median(channelTotal));
    printf("with import curl -o: best %8.1f ms, median %8.1f ms\n", curlTotal.first(), median(curlTotal));
    printf("ratio download channel/curl: best %.2f, median %.2f (goal: 1.20 or less)\n",
           channelDownload.first() / curlDownload.first(), median(channelDownload) / median(curlDownload));
    printf("ratio with import channel/curl: best %.2f, median %.2f\n", channelTotal.first() / curlTotal.first(),
           median(channelTotal) / median(curlTotal));
    printf("peak resident growth while the channel downloads: %lld KB (largest of the runs)\n", worstGrowthKb);
    return 0;
}
