/*
 * Helpers shared by the benchmark programs: memory figures read from Linux's /proc/self/status, a
 * reset of the peak resident size, a located and run curl command, and a message sink that prints
 * to standard error and answers every question "no".
 */
#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace bench {

qint64 statusKb(const QByteArray &key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line looks like "VmHWM:    12345 kB". Matching the key plus its colon keeps one key from
    // matching a longer one; the first word after the colon gives 12345.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    // The Linux kernel resets the peak resident size (VmHWM) when "5" is written here.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString curlProgram()
{
    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty())
        qFatal("the curl command is missing (scripts/install-deps.sh installs it)");
    return curl;
}

void curlDownload(const QString &curl, const QString &url, const QString &file)
{
    QProcess process;
    // With -s curl shows no progress, and -S still prints errors, which the fatal message then
    // quotes. "--noproxy *" bypasses any proxy for every host.
    process.start(curl, {u"-s"_s, u"-S"_s, u"--noproxy"_s, u"*"_s, u"-o"_s, file, url});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("curl failed: %s", process.readAllStandardError().constData());
}

void PrintingSink::information(const QString &text)
{
    std::fprintf(stderr, "info: %s\n", qPrintable(text));
}

void PrintingSink::error(const QString &text)
{
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
}

bool PrintingSink::confirm(const QString &)
{
    // Every question is answered "no", so a benchmark never waits for a person.
    return false;
}

} // namespace bench
