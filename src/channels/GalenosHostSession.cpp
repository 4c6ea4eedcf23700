/*
 * Drives the Galenos host process over its line protocol. start() launches it with the library's
 * path and waits for READY. Each request method writes one line and takes one answer line through
 * exchange(), and the destructor closes the host's input so that it ends. m_pending keeps output
 * read beyond the current answer, so lines that arrive together are handed out one per exchange,
 * in order. An answer a method does not expect, or the process ending, becomes a platform::Error
 * built by hostEndedMessage.
 */
#include "GalenosHostSession.h"

#include "GalenosCalls.h"
#include "platform/Error.h"
#include "platform/ProgramLauncher.h"
#include "platform/WindowsPath.h"

#include <QEventLoop>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;

namespace {

QString hostEndedMessage(const QString &detail)
{
    QString message = u"Galenos yardımcı programı (GalenosHost.exe) beklenmedik biçimde kapandı."_s;
    // Any detail follows the fixed text after a '|'; with an empty detail the message is the fixed
    // text alone.
    if (!detail.isEmpty())
        message += u'|' + detail;
    return message;
}

QByteArray windowArgument(quint32 applicationWindow)
{
    // The handle is sent as decimal text, for example 1312 as "1312", as the protocol expects.
    return QByteArray::number(applicationWindow);
}

} // namespace

std::unique_ptr<GalenosHostSession> GalenosHostSession::start(const QString &hostProgram, const QString &libraryFile,
                                                               QString &problem)
{
    const QFileInfo host(platform::existingHostPath(hostProgram));
    // isFile() is false both for a missing path and for a folder.
    if (!host.isFile()) {
        problem = u"Galenos kütüphanesi 32 bitlik; onu çalıştıracak "_s + HostProgramName + u" bulunamadı ("_s
            + hostProgram + u")."_s;
        return nullptr;
    }
    const platform::ProgramRun run = platform::programRunFor(host.absoluteFilePath());
    if (!run.problem.isEmpty()) {
        problem = run.problem;
        return nullptr;
    }
    std::unique_ptr<GalenosHostSession> session(new GalenosHostSession);
    session->m_process.setProgram(run.program);
    // The library's path as the host sees it: a Windows path for a Windows
    // program (also one under wine).
    const QString library = platform::existingHostPath(libraryFile);
    const bool windowsHost = platform::isWindowsExecutable(host.absoluteFilePath());
    // The launcher's leading arguments come before the library path, which is the host's only
    // argument of its own.
    session->m_process.setArguments(run.leadingArguments
                                    + QStringList{windowsHost ? platform::windowsPathFor(library) : library});
    if (!run.environment.isEmpty())
        session->m_process.setEnvironment(run.environment);
    // The host runs in its own folder.
    session->m_process.setWorkingDirectory(host.absolutePath());
    // Its own complaints (and the library's) go where ours go.
    session->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session->m_process.start(QIODevice::ReadWrite);
    try {
        // An empty request writes nothing and only waits for the first line. For example,
        // "LOAD-FAILED 126" gives the not-loaded message plus " (Sistem hata kodu 126)", since
        // mid(12) skips the 12 characters of "LOAD-FAILED ".
        const QByteArray answer = session->exchange({});
        if (answer == "READY")
            return session;
        problem = libraryNotLoadedMessage();
        if (answer.startsWith("LOAD-FAILED "))
            problem += u" (Sistem hata kodu "_s + QString::fromLatin1(answer.mid(12)) + u")"_s;
    } catch (const Error &error) {
        problem = error.message();
    }
    // Returning null destroys the session, and its destructor stops the process it started.
    return nullptr;
}

GalenosHostSession::~GalenosHostSession()
{
    // A host that never started or has already ended needs no shutdown.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Its input closing is its sign to unload the library and end.
    m_process.closeWriteChannel();
    // The host gets up to 5 seconds to end by itself, then it is killed and waited for up to 5
    // seconds more.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

qint64 GalenosHostSession::processId() const
{
    return m_process.processId();
}

QByteArray GalenosHostSession::exchange(const QByteArray &request)
{
    if (!request.isEmpty()) {
        if (m_process.state() != QProcess::Running)
            throw Error(hostEndedMessage(m_process.errorString()));
        m_process.write(request + '\n');
    }
    QEventLoop loop;
    // Each call moves any new output into m_pending and stops the loop once a whole line is there
    // or the process has stopped.
    auto settle = [&] {
        m_pending += m_process.readAllStandardOutput();
        if (m_pending.contains('\n') || m_process.state() == QProcess::NotRunning)
            loop.quit();
    };
    const auto read = QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, settle);
    const auto ended = QObject::connect(&m_process, &QProcess::finished, &loop, settle);
    const auto failed = QObject::connect(&m_process, &QProcess::errorOccurred, &loop, settle);
    // One call before the loop catches an answer that is already buffered, for which no further
    // signal would come.
    settle();
    if (!m_pending.contains('\n') && m_process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Once this exchange has its answer, later output stays unread until the next exchange, and
    // only these three connections are removed.
    QObject::disconnect(read);
    QObject::disconnect(ended);
    QObject::disconnect(failed);

    const qsizetype end = m_pending.indexOf('\n');
    // No newline means the process stopped without a full answer; the process's error text is
    // added only when it failed to start.
    if (end < 0)
        throw Error(hostEndedMessage(m_process.error() == QProcess::FailedToStart ? m_process.errorString() : QString()));
    QByteArray answer = m_pending.left(end);
    m_pending.remove(0, end + 1);
    // The CR is removed so that "OK\r\n" from a Windows host compares equal to "OK".
    if (answer.endsWith('\r'))
        answer.chop(1);
    return answer;
}

std::optional<QString> GalenosHostSession::missingEntryPoint()
{
    const QByteArray answer = exchange("CHECK");
    // mid(8) skips the 8 characters of "MISSING ".
    if (answer.startsWith("MISSING "))
        return QString::fromLatin1(answer.mid(8));
    if (answer != "OK")
        throw Error(hostEndedMessage(QString::fromLatin1(answer)));
    return std::nullopt;
}

void GalenosHostSession::showSettings(quint32 applicationWindow)
{
    // The library's dialog is the host's window; it may come to the front.
    platform::allowToTakeForeground(processId());
    const QByteArray answer = exchange("AYARLAR " + windowArgument(applicationWindow));
    if (answer != "OK")
        throw Error(hostEndedMessage(QString::fromLatin1(answer)));
}

QByteArray GalenosHostSession::download(quint32 applicationWindow)
{
    platform::allowToTakeForeground(processId());
    const QByteArray answer = exchange("FATURALARIYUKLE " + windowArgument(applicationWindow));
    // The same message as a direct call, so both paths report an unterminated string alike.
    if (answer == "UNTERMINATED")
        throw Error(unterminatedLibraryStringMessage());
    if (!answer.startsWith("PATH"))
        throw Error(hostEndedMessage(QString::fromLatin1(answer)));
    // mid(5) skips "PATH ". An answer of "PATH " alone gives no octets, which is an empty path:
    // nothing was fetched.
    const QByteArray hex = answer.mid(5);
    const QByteArray octets = QByteArray::fromHex(hex);
    // Decoding and encoding again must give the same lowercase text, so anything other than whole
    // hex pairs fails. The octets are also held to the same MaxPathOctets limit as a direct call,
    // and the error quotes at most 40 characters.
    if (octets.toHex() != hex.toLower() || octets.size() > qsizetype(galenos::MaxPathOctets))
        throw Error(hostEndedMessage(QString::fromLatin1(answer.left(40))));
    return octets;
}

} // namespace medrova::channels
