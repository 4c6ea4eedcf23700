/*
 * Implements both sides of a start handshake over a local socket. announceUpdateStarted takes the
 * server name from HandshakeVariable, sends "started <pid>" and succeeds only on an "ok" reply.
 * StartHandshake listens under a random name and keeps each well-formed word with its socket. It
 * answers "ok" to the first word whose process id equals the one given to expectProcess and emits
 * started once; the word may arrive before or after expectProcess.
 */
#include "UpdateHandshake.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace medrova::update {

namespace {

constexpr qsizetype MaxWordSize = 64;

QByteArray startedWord(qint64 processId)
{
    return "started " + QByteArray::number(processId) + '\n';
}

qint64 processIdOfWord(const QByteArray &line)
{
    if (!line.startsWith("started "))
        return 0;
    bool ok = false;
    // "started 4242\n" gives 4242. A missing number, trailing text or a value of 0 or less gives
    // 0, which callers take as a rejection.
    const qint64 processId = line.mid(8).trimmed().toLongLong(&ok);
    return ok && processId > 0 ? processId : 0;
}

} // namespace

bool announceUpdateStarted(int timeoutMs)
{
    const QString serverName = qEnvironmentVariable(HandshakeVariable);
    // The variable is removed even when it is empty, so processes started later do not inherit it
    // and a second call returns false.
    if (!qEnvironmentVariableIsSet(HandshakeVariable))
        return false;
    qunsetenv(HandshakeVariable);
    if (serverName.isEmpty())
        return false;

    QLocalSocket socket;
    socket.connectToServer(serverName);
    // Each wait gets the full timeoutMs, and the read loop may wait more than once.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(startedWord(QCoreApplication::applicationPid()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(MaxWordSize).trimmed() == "ok";
}

bool takeRolledBackNotice()
{
    const bool rolledBack = qEnvironmentVariableIsSet(RolledBackVariable);
    qunsetenv(RolledBackVariable);
    return rolledBack;
}

StartHandshake::StartHandshake(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &StartHandshake::accept);
}

StartHandshake::~StartHandshake() = default;

bool StartHandshake::listen()
{
    // The process id plus a random 64-bit hex part keeps the names of different instances and runs
    // apart.
    const QString name = u"medrova-update-"_s + QString::number(QCoreApplication::applicationPid()) + u'-'
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    return m_server->listen(name);
}

QString StartHandshake::serverName() const
{
    return m_server->fullServerName();
}

QString StartHandshake::errorString() const
{
    return m_server->errorString();
}

void StartHandshake::expectProcess(qint64 processId)
{
    m_expected = processId;
    settle();
}

void StartHandshake::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readWord(socket); });
        readWord(socket);
    }
}

void StartHandshake::readWord(QLocalSocket *socket)
{
    // With no full line yet, more than 64 buffered octets without a line end drop the connection;
    // otherwise it waits for more.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxWordSize)
            socket->abort();
        return;
    }
    const qint64 processId = processIdOfWord(socket->readLine(MaxWordSize));
    if (processId == 0) {
        socket->abort();
        return;
    }
    // After one valid word, further data is ignored. The socket is kept until it disconnects so
    // that settle can answer it later, and its entry leaves m_words when the socket is destroyed.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    connect(socket, &QObject::destroyed, this, [this, socket] {
        m_words.removeIf([socket](const auto &word) { return word.first == socket; });
    });
    m_words.append({socket, processId});
    settle();
}

void StartHandshake::settle()
{
    // Needs both a process id to expect and a matching word; m_started makes the reply and the
    // signal happen only once.
    if (m_started || m_expected == 0)
        return;
    for (const auto &[socket, processId] : std::as_const(m_words)) {
        if (processId != m_expected)
            continue;
        socket->write("ok\n");
        // Blocks up to one second so the reply is sent before the disconnect.
        socket->waitForBytesWritten(1000);
        socket->disconnectFromServer();
        m_started = true;
        emit started();
        return;
    }
}

} // namespace medrova::update
