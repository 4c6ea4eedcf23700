#pragma once
// One loopback server that plays the wholesalers' web servers, the Loreal
// data-warehouse service and the update server, told apart by path, and
// that can be told to misbehave at the byte level.
#include "SimAccounts.h"
#include "SimDocuments.h"
#include "SimRequest.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>

class QTcpSocket;
class QTimer;

namespace sim {

enum class Misbehaviour {
    None,
    NotFound,   // 404 with an HTML page
    Moved,      // 301 to a Location without "/" in front of its "?"
    Found,      // 302 to the same answer elsewhere
    Redirects,  // `count` successive 302s, then the answer
    Endless,    // a body that never ends (no length)
    Drip,       // the answer, one byte every `intervalMs`
    Reset,      // half the announced body, then a TCP reset
    Big,        // a generated document of `size` bytes
    HugeHeader, // a header line of `size` bytes before the answer
    ShortBody,  // a Content-Length `extra` bytes longer than the body
    Silence,    // the request is read and never answered
};

struct Mode
{
    Misbehaviour kind = Misbehaviour::None;
    int count = 50;
    int intervalMs = 1000;
    qint64 size = -1; // Big: 50 MB, HugeHeader: 1 MB when not given
    qint64 extra = 1000;
    QString location; // Moved/Found: replaces the Location made up
};

// "normal", "404", "301", "302", "redirects", "endless", "drip", "reset",
// "big", "hugeheader", "shortbody", "silence", with parameters count,
// interval (ms), size (bytes), extra (bytes), location.
bool parseMode(const QString &name, const QList<QPair<QString, QString>> &parameters, Mode &mode, QString *error);

struct Answer
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::unique_ptr<BodySource> body;
    enum class Delivery { Whole, Drip, ResetHalfway, Silence } delivery = Delivery::Whole;
    int dripIntervalMs = 1000;
    qint64 announceExtra = 0;
};

struct ServerOptions
{
    Accounts accounts = Accounts::demo();
    QString updatesFolder;
    QString logFile;
};

class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(ServerOptions options, QObject *parent = nullptr);
    // Listens on 127.0.0.1 (port 0: a free one) and, with `ipv6`, on ::1
    // at the same port.
    bool listen(quint16 port, bool ipv6, QString *error);
    quint16 port() const;
    void setMode(const QString &who, const Mode &mode);
    // The Loreal login's answer, verbatim, instead of the real check.
    void setLorealLoginAnswer(const QString &answer);

    // Used by a connection once a request's head has arrived.
    Answer answer(const Request &request);

signals:
    void quitRequested();

private:
    Answer control(const Request &request);
    Answer wholesaler(const QString &who, const QString &path, const Request &request, bool applyMode);
    Answer normalAnswer(const QString &who, const QString &path, const Request &request);
    Answer misbehave(const QString &who, const Mode &mode, const QString &path, const Request &request);
    Answer dilek(const QString &path);
    Answer emek(const Request &request);
    Answer rangeWholesaler(const QString &who, const Request &request, const QString &customerKey,
                           const QString &passwordKey, bool md5Password, const QString &firstKey,
                           const QString &lastKey);
    Answer loreal(const Request &request);
    Answer updates(const QString &path);
    Mode modeFor(const QString &who) const;
    void record(const Request &request);

    ServerOptions m_options;
    QTcpServer m_server4;
    QTcpServer m_server6;
    QHash<QString, Mode> m_modes;
    QList<Request> m_log;
    std::unique_ptr<QFile> m_logFile;
    QString m_lorealLoginAnswer; // set through the control path
    bool m_lorealLoginAnswerSet = false;
    QHash<QString, QString> m_lorealSessions; // session -> pharmacy
    int m_nextSession = 1;
};

// One client connection: reads requests, writes answers as told.
class Connection : public QObject
{
    Q_OBJECT

public:
    Connection(QTcpSocket *socket, Server *server);

private:
    void readRequests();
    void start(Answer answer, bool keepAlive);
    void pump();
    void drip();
    void endAnswer();
    void resetConnection();

    QTcpSocket *m_socket;
    Server *m_server;
    QByteArray m_buffer;
    bool m_answering = false;
    bool m_keepAlive = false;
    Answer m_answer;
    qint64 m_sent = 0;
    qint64 m_limit = -1; // ResetHalfway: bytes of body to send before the reset
    bool m_bodyDone = false;
    QTimer *m_timer = nullptr;
};

} // namespace sim
