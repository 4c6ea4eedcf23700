#pragma once
// How the update companion learns that the new version really runs: it
// starts the new version with the name of a local socket it listens on in
// MEDROVA_UPDATE_HANDSHAKE; the new version, once its main window has been
// created, connects and says "started <its process id>", and the companion
// answers "ok". Only then is the old executable let go. When the companion
// has to put the old version back, it starts it with
// MEDROVA_UPDATE_ROLLED_BACK set, so that it does not try the same update
// again at once. Shared with the companion: Qt Core and Qt Network only.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace medrova::update {

inline constexpr char HandshakeVariable[] = "MEDROVA_UPDATE_HANDSHAKE";
inline constexpr char RolledBackVariable[] = "MEDROVA_UPDATE_ROLLED_BACK";

// The program's side, called once its main window has been created. When the
// companion started this process, tells it so and waits at most `timeoutMs`
// for its answer; true when the companion confirmed. Removes the variable
// either way, so programs started from here do not inherit it. Without the
// variable: false at once.
bool announceUpdateStarted(int timeoutMs = 10000);

// The program's side: true when the companion started this process again
// after the new version failed to start. Removes the variable.
bool takeRolledBackNotice();

// The companion's side: the listening socket.
class StartHandshake : public QObject
{
    Q_OBJECT

public:
    explicit StartHandshake(QObject *parent = nullptr);
    ~StartHandshake() override;

    // Listens under a fresh name that only this user can connect to.
    // False (with errorString()) when that fails.
    bool listen();
    QString serverName() const;
    QString errorString() const;

    // Only the word of this process counts; a word that came before the
    // process id was known is kept until then.
    void expectProcess(qint64 processId);
    bool hasStarted() const { return m_started; }

signals:
    // The expected process said it runs and has been answered.
    void started();

private:
    void accept();
    void readWord(QLocalSocket *socket);
    void settle();

    QLocalServer *m_server = nullptr;
    qint64 m_expected = 0;
    bool m_started = false;
    QList<QPair<QLocalSocket *, qint64>> m_words;
};

} // namespace medrova::update
