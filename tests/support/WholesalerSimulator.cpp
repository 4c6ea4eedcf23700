/*
 * Runs the wholesaler simulator as a child process and talks to it over loopback TCP. The
 * constructor asks for port 0 and takes the chosen port from the simulator's first line,
 * "LISTENING <port>"; m_port stays 0 when that fails. get() writes one HTTP/1.0 request by hand
 * and reads until the server closes the connection, and the control helpers are GETs on the
 * simulator's /__sim/ paths. The destructor first closes standard input so that the simulator can
 * end by itself, and kills it only when the wait runs out.
 */
#include "WholesalerSimulator.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace {
constexpr int kWaitMs = 60000; // generous: the CI machine is shared
}

WholesalerSimulator::WholesalerSimulator(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(MEDROVA_WHOLESALER_SIM));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    // Only standard error is forwarded, so standard output stays readable here for the LISTENING
    // line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(kWaitMs)) {
        m_error = m_process.errorString();
        return;
    }
    const QDeadlineTimer deadline(kWaitMs);
    // One deadline covers the whole loop, so data that arrives without a newline does not restart
    // the 60 s.
    while (!m_process.canReadLine() && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("LISTENING ")) {
        m_error = QStringLiteral("no LISTENING line: ") + QString::fromLatin1(line);
        return;
    }
    // "LISTENING " is 10 characters, so "LISTENING 40123" gives port 40123; text that is not a
    // number gives 0, and isRunning() is then false.
    m_port = quint16(line.mid(10).toUInt());
}

WholesalerSimulator::~WholesalerSimulator()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing standard input asks the simulator to end.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
}

QString WholesalerSimulator::hostSetting() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString WholesalerSimulator::baseUrl() const
{
    return QStringLiteral("http://") + hostSetting();
}

WholesalerSimulator::RawAnswer WholesalerSimulator::get(const QByteArray &target,
                                                        const QList<QByteArray> &headerLines) const
{
    RawAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(kWaitMs))
        return answer;
    // HTTP/1.0 without keep-alive makes the server close the connection after its answer, and that
    // close ends the read loop below.
    QByteArray request = "GET " + target + " HTTP/1.0\r\n";
    for (const QByteArray &line : headerLines)
        request += line + "\r\n";
    socket.write(request + "\r\n");
    QByteArray all;
    const QDeadlineTimer deadline(kWaitMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // Each wait lasts at most a second, so the state and the deadline are checked often.
        socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        all += socket.readAll();
    }
    // This collects data that was still buffered when the connection closed.
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    answer.head = all.left(end + 4);
    answer.body = all.mid(end + 4);
    // The status is the second word of the status line: "HTTP/1.0 200 OK" gives 200, and a missing
    // word gives 0.
    answer.status = answer.head.split(' ').value(1).toInt();
    return answer;
}

bool WholesalerSimulator::setMode(const QString &who, const QString &mode, const QByteArray &moreQuery) const
{
    // who and mode are percent-encoded; moreQuery is appended as given.
    QByteArray target = "/__sim/mode?who=" + QUrl::toPercentEncoding(who) + "&mode=" + QUrl::toPercentEncoding(mode);
    if (!moreQuery.isEmpty())
        target += '&' + moreQuery;
    return get(target).status == 200;
}

bool WholesalerSimulator::reset() const
{
    return get("/__sim/reset").status == 200;
}

QByteArray WholesalerSimulator::lastRequest() const
{
    // n=-1 asks for the last logged request.
    return get("/__sim/request?n=-1").body;
}

QJsonObject WholesalerSimulator::lastRequestDecoded() const
{
    return QJsonDocument::fromJson(get("/__sim/request?n=-1&decoded=1").body).object();
}

int WholesalerSimulator::requestCount() const
{
    return get("/__sim/requests").body.trimmed().toInt();
}
