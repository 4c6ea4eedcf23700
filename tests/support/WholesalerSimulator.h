#pragma once
// The wholesaler simulator (tools/wholesaler-sim) as a real process on a
// free loopback port, for one test. It ends with this object; should the
// test die, the closed standard input ends it too.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

class WholesalerSimulator
{
public:
    // Extra command-line arguments, e.g. {"--accounts", file}.
    explicit WholesalerSimulator(const QStringList &arguments = {});
    ~WholesalerSimulator();
    WholesalerSimulator(const WholesalerSimulator &) = delete;
    WholesalerSimulator &operator=(const WholesalerSimulator &) = delete;

    // False, with startError(), when it did not come up.
    bool isRunning() const { return m_port != 0; }
    QString startError() const { return m_error; }
    quint16 port() const { return m_port; }
    // The server setting that reaches it: "127.0.0.1:<port>".
    QString hostSetting() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    struct RawAnswer
    {
        int status = 0; // 0: no answer
        QByteArray head;
        QByteArray body;
    };
    // A GET sent by hand (HTTP/1.0, nothing but the given header lines),
    // read to the end of the connection.
    RawAnswer get(const QByteArray &target, const QList<QByteArray> &headerLines = {}) const;

    // Control paths; each returns false when the simulator refused.
    bool setMode(const QString &who, const QString &mode, const QByteArray &moreQuery = {}) const;
    bool reset() const;
    // The last logged request's head as received, or decoded.
    QByteArray lastRequest() const;
    QJsonObject lastRequestDecoded() const;
    int requestCount() const;

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
