#pragma once
// Pieces the benchmark programs share.
#include "platform/MessageSink.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
qint64 statusKb(const QByteArray &key);

// Starts a new peak (VmHWM) at the current resident size.
void resetPeakResident();

// The curl command; ends the program when it is missing.
QString curlProgram();

// `curl -s -o <file> <url>` as a process of its own; ends the program when
// it fails.
void curlDownload(const QString &curl, const QString &url, const QString &file);

// The middle value (the upper one of an even count); 0 for no values.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The readers' messages on standard error; questions are answered "no".
class PrintingSink : public medrova::platform::MessageSink
{
public:
    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
};

} // namespace bench
