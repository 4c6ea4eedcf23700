/*
 * Runs a local HTTP simulator for several wholesaler endpoints, an updates folder and a control
 * API under "/__sim/". Server maps each path to a server key, records the request, and builds an
 * Answer either normally or through the misbehaviour Mode set for that key. Connection reads heads
 * from one socket, asks Server for an Answer and streams its head and body. Each connection has
 * one answer in flight at a time: later requests wait in its buffer until endAnswer closes the
 * socket, resets it, or reads the next head.
 */
#include "SimServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace sim {

namespace {

// pump reads bodies in pieces of at most kChunk and pauses while kQueued or more unsent bytes wait
// in the socket, so an endless body never fills memory; a head still unfinished after kMaxHead
// bytes gets a 431.
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kQueued = 256 * 1024;
constexpr qint64 kMaxHead = 1024 * 1024;

// The keys a mode can be set for: setMode("all") and the control check go by this list, and
// "update" is in it though it has no query path.
const QStringList kWholesalers = {u"dilek"_s, u"emek"_s, u"meltem"_s, u"ypasa"_s, u"lokman"_s, u"loreal"_s, u"update"_s};

Issuer issuerOf(const QString &who)
{
    if (who == u"emek"_s)
        return {u"Emek Ecza Deposu"_s, u"EM"_s, true};
    if (who == u"meltem"_s)
        return {u"Meltem Ecza Deposu"_s, u"MT"_s, false};
    if (who == u"ypasa"_s)
        return {u"Yusufpaşa Ecza Deposu"_s, u"YP"_s, false};
    if (who == u"lokman"_s)
        return {u"Lokman Ecza Deposu"_s, u"LK"_s, false};
    return {u"Dilek Ecza Deposu"_s, u"DL"_s, false};
}

// The endpoint path of a wholesaler that takes its values in the query.
QString queryPathOf(const QString &who)
{
    if (who == u"emek"_s)
        return u"/boyut.eft"_s;
    if (who == u"meltem"_s)
        return u"/e-ticaret/efatura/efaturaauto.aspx"_s;
    if (who == u"ypasa"_s)
        return u"/servis/fatura/default.aspx"_s;
    if (who == u"lokman"_s)
        return u"/default.aspx"_s;
    if (who == u"loreal"_s)
        return u"/triodatawarehouse/senddata.aspx"_s;
    return {};
}

// Which server a (lower-case) path belongs to; empty for none.
QString whoseIs(const QString &path)
{
    if (path.startsWith(u"/dilek/xmlfiles/"_s))
        return u"dilek"_s;
    if (path.startsWith(u"/updates/"_s))
        return u"update"_s;
    for (const QString &who : kWholesalers) {
        // Query endpoints must match the whole path, so a trailing slash or an extra segment finds
        // no server.
        if (!queryPathOf(who).isEmpty() && path == queryPathOf(who))
            return who;
    }
    return {};
}

Answer makeAnswer(int status, const QByteArray &reason, const QByteArray &contentType, QByteArray body)
{
    Answer answer;
    answer.status = status;
    answer.reason = reason;
    answer.headers.append({"Content-Type", contentType});
    answer.body = bytesSource(std::move(body));
    return answer;
}

Answer htmlAnswer(int status, const QByteArray &reason, const QByteArray &text)
{
    return makeAnswer(status, reason, "text/html; charset=windows-1254",
                      htmlPage(QByteArray::number(status) + ' ' + reason, text));
}

Answer notFound()
{
    return htmlAnswer(404, "Not Found", "The resource you are looking for has been removed, had its name changed, "
                                        "or is temporarily unavailable.");
}

Answer forbidden()
{
    return htmlAnswer(403, "Forbidden", "Eri\xFEim engellendi: m\xFC\xFEteri kodu ya da \xFEifre hatal\xFD.");
}

Answer xmlAnswer(QByteArray body, const QByteArray &charset = "windows-1254")
{
    return makeAnswer(200, "OK", "text/xml; charset=" + charset, std::move(body));
}

Answer textAnswer(QByteArray body, int status = 200, const QByteArray &reason = "OK")
{
    return makeAnswer(status, reason, "text/plain; charset=utf-8", std::move(body));
}

Answer redirect(int status, const QByteArray &location)
{
    Answer answer = htmlAnswer(status, status == 301 ? "Moved Permanently" : "Found",
                               "Object moved to <a href=\"" + location + "\">here</a>.");
    answer.headers.append({"Location", location});
    return answer;
}

QDate dottedDate(const QString &text)
{
    return QDate::fromString(text, u"dd.MM.yyyy"_s);
}

} // namespace

// The name is matched without regard to case, and Mode is reset first, so fields not given keep
// their defaults. Unknown keys are ignored, which lets the whole query, "who" and "mode" included,
// be passed in; `error` must not be null, since every failure writes to it.
bool parseMode(const QString &name, const QList<QPair<QString, QString>> &parameters, Mode &mode, QString *error)
{
    static const QHash<QString, Misbehaviour> kinds = {
        {u"normal"_s, Misbehaviour::None},         {u"404"_s, Misbehaviour::NotFound},
        {u"301"_s, Misbehaviour::Moved},           {u"302"_s, Misbehaviour::Found},
        {u"redirects"_s, Misbehaviour::Redirects}, {u"endless"_s, Misbehaviour::Endless},
        {u"drip"_s, Misbehaviour::Drip},           {u"reset"_s, Misbehaviour::Reset},
        {u"big"_s, Misbehaviour::Big},             {u"hugeheader"_s, Misbehaviour::HugeHeader},
        {u"shortbody"_s, Misbehaviour::ShortBody}, {u"silence"_s, Misbehaviour::Silence},
    };
    const auto found = kinds.constFind(name.toLower());
    if (found == kinds.constEnd()) {
        *error = u"unknown mode: "_s + name;
        return false;
    }
    mode = Mode();
    mode.kind = *found;
    for (const auto &[key, value] : parameters) {
        bool ok = true;
        if (key == u"count"_s)
            mode.count = value.toInt(&ok);
        else if (key == u"interval"_s)
            mode.intervalMs = value.toInt(&ok);
        else if (key == u"size"_s)
            mode.size = value.toLongLong(&ok);
        else if (key == u"extra"_s)
            mode.extra = value.toLongLong(&ok);
        else if (key == u"location"_s)
            mode.location = value;
        // "location" leaves ok true, so only a numeric key with a non-number value fails, e.g.
        // "count=x".
        if (!ok) {
            *error = u"not a number: "_s + key + u'=' + value;
            return false;
        }
    }
    return true;
}

Server::Server(ServerOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Both listeners feed the same handler; each accepted socket becomes a Connection parented to
    // this Server.
    for (QTcpServer *server : {&m_server4, &m_server6}) {
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                new Connection(socket, this);
        });
    }
    if (!m_options.logFile.isEmpty()) {
        m_logFile = std::make_unique<QFile>(m_options.logFile);
        // A log file that will not open is dropped, and requests are then kept only in memory.
        if (!m_logFile->open(QIODevice::WriteOnly | QIODevice::Append))
            m_logFile.reset();
    }
}

bool Server::listen(quint16 port, bool ipv6, QString *error)
{
    if (!m_server4.listen(QHostAddress::LocalHost, port)) {
        *error = m_server4.errorString();
        return false;
    }
    // IPv6 takes the port IPv4 actually got, so with port 0 both listen on the same system-chosen
    // port.
    if (ipv6 && !m_server6.listen(QHostAddress::LocalHostIPv6, m_server4.serverPort())) {
        *error = u"::1: "_s + m_server6.errorString();
        return false;
    }
    return true;
}

quint16 Server::port() const
{
    return m_server4.serverPort();
}

void Server::setMode(const QString &who, const Mode &mode)
{
    // "all" first clears every mode, so a key set earlier outside kWholesalers goes too; any other
    // key is stored as given, unchecked here.
    if (who == u"all"_s) {
        m_modes.clear();
        for (const QString &name : kWholesalers)
            m_modes.insert(name, mode);
    } else {
        m_modes.insert(who, mode);
    }
}

void Server::setLorealLoginAnswer(const QString &answer)
{
    m_lorealLoginAnswer = answer;
    m_lorealLoginAnswerSet = true;
}

Mode Server::modeFor(const QString &who) const
{
    return m_modes.value(who);
}

void Server::record(const Request &request)
{
    m_log.append(request);
    if (m_logFile) {
        // Only the raw head goes to the file, flushed at once so the file is current while the
        // simulator runs.
        m_logFile->write(request.head);
        m_logFile->flush();
    }
}

Answer Server::answer(const Request &request)
{
    // Matching uses the lower-cased path, but request.path goes on unchanged, so file names and
    // query values keep their case.
    const QString path = request.path.toLower();
    if (path.startsWith(u"/__sim/"_s))
        return control(request);
    // Control requests are answered above and never recorded; every other request is, even one
    // refused for its method.
    record(request);
    if (request.method != "GET")
        return htmlAnswer(405, "Method Not Allowed", "Only GET is served here.");

    // Where a 302 or a 301 of ours sent the client: the plain answer.
    if (path.startsWith(u"/yeni/"_s)) {
        // mid(5) keeps the slash after "/yeni", so "/yeni/dilek/xmlfiles/1.xml" becomes
        // "/dilek/xmlfiles/1.xml"; these targets go straight to normalAnswer, so the mode that
        // sent the client here does not act again.
        const QString rest = request.path.mid(5);
        return normalAnswer(whoseIs(rest.toLower()), rest, request);
    }
    for (const QString &who : kWholesalers) {
        if (path == u'/' + who + u"-yeni/"_s)
            return normalAnswer(who, queryPathOf(who), request);
    }
    // A chain of redirects: /hop/<k>/<the original path>.
    if (path.startsWith(u"/hop/"_s)) {
        // For "/hop/2/servis/fatura/default.aspx" the slash is at 6, hop is 2 and rest is
        // "/servis/fatura/default.aspx"; "/hop/3" with no further slash gives hop 3 and rest "/".
        const qsizetype slash = path.indexOf(u'/', 5);
        const int hop = path.mid(5, slash - 5).toInt();
        const QString rest = slash < 0 ? u"/"_s : request.path.mid(slash);
        const QString who = whoseIs(rest.toLower());
        const Mode mode = modeFor(who);
        // misbehave sends the first hop to /hop/1 and each hop below count sends to the next, so
        // count 3 gives three redirects (original to 1, 1 to 2, 2 to 3) and /hop/3 is answered
        // normally.
        if (mode.kind == Misbehaviour::Redirects && hop < mode.count) {
            // The next hop is cut from the raw target, so the query passes on unchanged and still
            // percent-encoded.
            const QByteArray target = request.target.mid(request.target.indexOf('/', 5));
            return redirect(302, "http://" + request.header("Host") + "/hop/" + QByteArray::number(hop + 1) + target);
        }
        return normalAnswer(who, rest, request);
    }
    const QString who = whoseIs(path);
    if (who.isEmpty())
        return notFound();
    const Mode mode = modeFor(who);
    if (mode.kind != Misbehaviour::None)
        return misbehave(who, mode, request.path, request);
    return normalAnswer(who, request.path, request);
}

Answer Server::misbehave(const QString &who, const Mode &mode, const QString &path, const Request &request)
{
    const QByteArray host = "http://" + request.header("Host");
    switch (mode.kind) {
    case Misbehaviour::None:
        break;
    case Misbehaviour::NotFound:
        return notFound();
    case Misbehaviour::Moved:
        if (!mode.location.isEmpty())
            return redirect(301, mode.location.toUtf8());
        // A folder named without its "/": the client has to add it.
        if (!request.rawQuery.isEmpty())
            return redirect(301, host + '/' + who.toLatin1() + "-yeni?" + request.rawQuery);
        return redirect(301, host + "/yeni" + request.target);
    case Misbehaviour::Found:
        return redirect(302, mode.location.isEmpty() ? host + "/yeni" + request.target : mode.location.toUtf8());
    case Misbehaviour::Redirects:
        return redirect(302, host + "/hop/1" + request.target);
    case Misbehaviour::Endless:
    case Misbehaviour::Big: {
        Answer answer = makeAnswer(200, "OK", "text/xml; charset=windows-1254", {});
        // Endless gets -1, which generatedDocument never ends; Big takes mode.size when it is not
        // negative, otherwise 50 MiB, 52428800 bytes.
        const qint64 size = mode.kind == Misbehaviour::Endless ? -1 : mode.size >= 0 ? mode.size : 50LL * 1024 * 1024;
        answer.body = generatedDocument(issuerOf(who), size);
        return answer;
    }
    case Misbehaviour::Drip: {
        Answer answer = normalAnswer(who, path, request);
        // Connection sends such a body one byte per dripIntervalMs tick and closes afterwards.
        answer.delivery = Answer::Delivery::Drip;
        answer.dripIntervalMs = mode.intervalMs;
        return answer;
    }
    case Misbehaviour::Reset: {
        Answer answer = normalAnswer(who, path, request);
        // Connection stops the body at half its length, waits, then resets the socket.
        answer.delivery = Answer::Delivery::ResetHalfway;
        return answer;
    }
    case Misbehaviour::HugeHeader: {
        Answer answer = normalAnswer(who, path, request);
        // One header of mode.size 'a' bytes, 1 MiB when size is negative, after the normal
        // headers.
        answer.headers.append({"X-Dolgu", QByteArray(mode.size >= 0 ? mode.size : 1024 * 1024, 'a')});
        return answer;
    }
    case Misbehaviour::ShortBody: {
        Answer answer = normalAnswer(who, path, request);
        // announceExtra is added to Content-Length but no extra bytes are sent, so the client is
        // left waiting for bytes that never come until the connection closes.
        answer.announceExtra = mode.extra;
        return answer;
    }
    case Misbehaviour::Silence: {
        // No head and no body are written; the connection stays open and any later request on it
        // is never answered.
        Answer answer;
        answer.delivery = Answer::Delivery::Silence;
        return answer;
    }
    }
    return normalAnswer(who, path, request);
}

Answer Server::normalAnswer(const QString &who, const QString &path, const Request &request)
{
    if (who == u"dilek"_s)
        return dilek(path);
    if (who == u"emek"_s)
        return emek(request);
    // Here the password field is compared with approvalCode of the stored password; the two below
    // compare it with the password itself.
    if (who == u"meltem"_s)
        return rangeWholesaler(who, request, u"ck"_s, u"pw"_s, true, u"t1"_s, u"t2"_s);
    if (who == u"ypasa"_s || who == u"lokman"_s)
        return rangeWholesaler(who, request, u"CustomerUserName"_s, u"CustomerPassword"_s, false, u"FirstDate"_s,
                               u"LastDate"_s);
    if (who == u"loreal"_s)
        return loreal(request);
    if (who == u"update"_s)
        return updates(path);
    return notFound();
}

Answer Server::dilek(const QString &path)
{
    // A static file per customer: /dilek/xmlfiles/<tax number>.xml
    const QString name = path.mid(QStringLiteral("/dilek/xmlfiles/").size());
    if (!name.endsWith(u".xml"_s, Qt::CaseInsensitive))
        return notFound();
    // The customer is the file name less its last four characters, looked up among the "dilek"
    // accounts; the document covers today and the 13 days before it.
    const QString taxNumber = name.chopped(4);
    if (!m_options.accounts.find(u"dilek"_s, taxNumber))
        return notFound();
    const QDate today = QDate::currentDate();
    return xmlAnswer(commonDocument(issuerOf(u"dilek"_s), taxNumber, invoiceDays(today.addDays(-13), today)));
}

Answer Server::emek(const Request &request)
{
    const QString code = request.param(u"eczanekodu"_s);
    const Account *account = m_options.accounts.find(u"emek"_s, code);
    // A missing account and a wrong onay give the same 403; onay must equal approvalCode of the
    // account's name followed by its password.
    if (!account || request.param(u"onay"_s) != approvalCode(account->name + account->password))
        return forbidden();
    // A date not in yyyyMMdd form gets the error document instead of a 403.
    const QDate date = QDate::fromString(request.param(u"tarih"_s), u"yyyyMMdd"_s);
    if (!date.isValid())
        return xmlAnswer(errorDocument());
    // Emek answers a day without invoices with a document that has none.
    return xmlAnswer(commonDocument(issuerOf(u"emek"_s), code, invoiceDays(date, date)));
}

Answer Server::rangeWholesaler(const QString &who, const Request &request, const QString &customerKey,
                               const QString &passwordKey, bool md5Password, const QString &firstKey,
                               const QString &lastKey)
{
    const QString customer = request.param(customerKey);
    const Account *account = m_options.accounts.find(who, customer);
    // For an unknown customer the expected value is empty, but the account test comes first, so an
    // empty password never passes.
    const QString expected = account ? (md5Password ? approvalCode(account->password) : account->password) : QString();
    if (!account || request.param(passwordKey) != expected)
        return forbidden();
    const QList<QDate> days = invoiceDays(dottedDate(request.param(firstKey)), dottedDate(request.param(lastKey)));
    // A range without invoice days, such as one day whose day of the month is even, gets the error
    // document.
    if (days.isEmpty())
        return xmlAnswer(errorDocument());
    return xmlAnswer(commonDocument(issuerOf(who), customer, days));
}

Answer Server::loreal(const Request &request)
{
    const QString command = request.param(u"CMD"_s);
    const QString pharmacy = request.param(u"V"_s);
    if (request.param(u"T"_s) != u"GET"_s)
        return textAnswer("RETID=102");
    if (command == u"in"_s) {
        // An answer set through "/__sim/loreal" replaces every login check.
        if (m_lorealLoginAnswerSet)
            return textAnswer(m_lorealLoginAnswer.toUtf8());
        if (request.param(u"USER"_s) != m_options.accounts.lorealUser)
            return textAnswer("RETID=101");
        if (request.param(u"PWD"_s) != m_options.accounts.lorealPassword)
            return textAnswer("RETID=100");
        const QStringList &pharmacies = m_options.accounts.lorealPharmacies;
        // An empty pharmacy always fails; the list limits pharmacies only when it is not empty.
        if (pharmacy.isEmpty() || (!pharmacies.isEmpty() && !pharmacies.contains(pharmacy)))
            return textAnswer("RETID=102");
        // Ids count up from m_nextSession, zero-padded to seven digits, e.g. 5 gives "S0000005";
        // "/__sim/reset" does not rewind the counter.
        const QString session = u"S"_s + QString::number(m_nextSession++).rightJustified(7, u'0');
        m_lorealSessions.insert(session, pharmacy);
        return textAnswer("RETID=" + session.toUtf8());
    }
    if (command == u"getinvoice"_s) {
        // take() runs only for a known session and removes it even when the pharmacy differs, so a
        // wrong pharmacy uses the session up too.
        const QString session = request.param(u"RETID"_s);
        // A session serves one invoice request.
        if (!m_lorealSessions.contains(session) || m_lorealSessions.take(session) != pharmacy)
            return textAnswer("RETID=103");
        const QList<QDate> days =
            invoiceDays(dottedDate(request.param(u"BeginDate"_s)), dottedDate(request.param(u"EndDate"_s)));
        if (days.isEmpty())
            return textAnswer("RETID=302");
        return xmlAnswer(lorealDocument(pharmacy, days), "utf-8");
    }
    return textAnswer("RETID=102");
}

Answer Server::updates(const QString &path)
{
    if (m_options.updatesFolder.isEmpty())
        return notFound();
    // Each part of the path is looked up without regard to case, as the
    // Windows server did; ".." and the like find nothing.
    QString current = m_options.updatesFolder;
    // Empty parts fail, so "/updates/" alone, a double slash or a trailing slash all give 404.
    const QStringList parts = path.mid(QStringLiteral("/updates/").size()).split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"."_s || part == u".."_s)
            return notFound();
        const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QString match;
        for (const QString &entry : entries) {
            // An entry of exactly the same case ends the search; otherwise the last entry equal
            // without regard to case is taken.
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                if (entry == part)
                    break;
            }
        }
        if (match.isEmpty())
            return notFound();
        current += u'/' + match;
    }
    // A folder as the last part gives 404; a file is streamed with the size it had when opened.
    if (!QFileInfo(current).isFile())
        return notFound();
    Answer answer;
    answer.headers.append({"Content-Type", current.endsWith(u".txt"_s, Qt::CaseInsensitive)
                                               ? QByteArray("text/plain")
                                               : QByteArray("application/octet-stream")});
    answer.body = fileSource(current);
    return answer;
}

Answer Server::control(const Request &request)
{
    const QString command = request.path.mid(QStringLiteral("/__sim/").size()).toLower();
    if (command == u"mode"_s) {
        bool hasWho = false;
        // A missing who means every key, but a who given empty or in another case fails the check
        // below.
        QString who = request.param(u"who"_s, &hasWho);
        if (!hasWho)
            who = u"all"_s;
        if (who != u"all"_s && !kWholesalers.contains(who))
            return textAnswer("unknown server: " + who.toUtf8() + '\n', 400, "Bad Request");
        Mode mode;
        QString error;
        // Without a mode parameter parseMode gets an empty name and refuses it as unknown.
        if (!parseMode(request.param(u"mode"_s), request.query, mode, &error))
            return textAnswer(error.toUtf8() + '\n', 400, "Bad Request");
        setMode(who, mode);
        return textAnswer("OK\n");
    }
    if (command == u"reset"_s) {
        // Modes, the request log, the login override and open sessions are forgotten; the log file
        // keeps what it has.
        m_modes.clear();
        m_log.clear();
        m_lorealLoginAnswerSet = false;
        m_lorealSessions.clear();
        return textAnswer("OK\n");
    }
    if (command == u"requests"_s)
        return textAnswer(QByteArray::number(m_log.size()) + '\n');
    if (command == u"request"_s) {
        // A missing or non-numeric n reads as 0, the first request; a negative n counts from the
        // end, so -1 is the latest.
        qsizetype index = request.param(u"n"_s).toLongLong();
        if (index < 0)
            index += m_log.size();
        if (index < 0 || index >= m_log.size())
            return textAnswer("no such request\n", 404, "Not Found");
        const Request &logged = m_log.at(index);
        // Without decoded=1 the head comes back byte for byte; with it, JSON with the decoded
        // query and the headers read as Latin-1.
        if (request.param(u"decoded"_s) != u"1"_s)
            return makeAnswer(200, "OK", "application/octet-stream", logged.head);
        QJsonArray query;
        for (const auto &[key, value] : logged.query)
            query.append(QJsonArray{key, value});
        QJsonArray headers;
        for (const auto &[key, value] : logged.headers)
            headers.append(QJsonArray{QString::fromLatin1(key), QString::fromLatin1(value)});
        const QJsonObject object{{u"method"_s, QString::fromLatin1(logged.method)},
                                 {u"target"_s, QString::fromLatin1(logged.target)},
                                 {u"version"_s, QString::fromLatin1(logged.version)},
                                 {u"path"_s, logged.path},
                                 {u"query"_s, query},
                                 {u"headers"_s, headers}};
        return makeAnswer(200, "OK", "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    if (command == u"log"_s) {
        QByteArray all;
        for (const Request &logged : std::as_const(m_log))
            all += logged.head;
        return makeAnswer(200, "OK", "application/octet-stream", all);
    }
    if (command == u"loreal"_s) {
        // A login parameter sets the override, even to empty text; a call without it clears the
        // override, since param then reports it absent.
        m_lorealLoginAnswer = request.param(u"login"_s, &m_lorealLoginAnswerSet);
        return textAnswer("OK\n");
    }
    if (command == u"quit"_s) {
        // Leave time for this answer to go out.
        QTimer::singleShot(100, this, &Server::quitRequested);
        return textAnswer("OK\n");
    }
    return textAnswer("unknown control path\n", 404, "Not Found");
}

Connection::Connection(QTcpSocket *socket, Server *server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
{
    // Reparented so the socket is deleted with this Connection, which the disconnected signal
    // below deletes; the direct call at the end reads what has already arrived.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::readRequests);
    connect(socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    readRequests();
}

void Connection::readRequests()
{
    // Bytes are taken in even while an answer goes out, so pipelined requests are kept and
    // endAnswer handles them once it is done.
    m_buffer += m_socket->readAll();
    if (m_answering)
        return; // a next request waits until this answer is out
    const qsizetype end = headEnd(m_buffer);
    if (end < 0) {
        if (m_buffer.size() > kMaxHead)
            start(htmlAnswer(431, "Request Header Fields Too Large", "The request head is too large."), false);
        return;
    }
    // One head per call; anything after it stays buffered for the next round.
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end);
    Request request;
    if (!parseRequest(head, request)) {
        start(htmlAnswer(400, "Bad Request", "The request could not be read."), false);
        return;
    }
    Answer answer = m_server->answer(request);
    start(std::move(answer), request.wantsKeepAlive());
}

void Connection::start(Answer answer, bool keepAlive)
{
    m_answering = true;
    m_answer = std::move(answer);
    m_sent = 0;
    m_limit = -1;
    m_bodyDone = false;
    if (m_answer.delivery == Answer::Delivery::Silence)
        return;
    const qint64 size = m_answer.body ? m_answer.body->size() : 0;
    // Keep-alive only for a whole body of known length whose Content-Length matches what is sent;
    // endless, dripped, reset and short bodies close the connection, and a body of unknown length
    // is ended by the close alone.
    m_keepAlive = keepAlive && size >= 0 && m_answer.delivery == Answer::Delivery::Whole && m_answer.announceExtra == 0;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_answer.status) + ' ' + m_answer.reason + "\r\n";
    head += "Server: medrova-wholesaler-sim\r\n";
    for (const auto &[name, value] : m_answer.headers)
        head += name + ": " + value + "\r\n";
    // A size of -1 leaves Content-Length out; a 1000-byte short body with announceExtra 10
    // announces 1010.
    if (size >= 0)
        head += "Content-Length: " + QByteArray::number(size + m_answer.announceExtra) + "\r\n";
    head += m_keepAlive ? "Connection: Keep-Alive\r\n\r\n" : "Connection: close\r\n\r\n";
    m_socket->write(head);
    if (m_answer.delivery == Answer::Delivery::ResetHalfway)
        m_limit = size / 2;
    if (m_answer.delivery == Answer::Delivery::Drip) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &Connection::drip);
        m_timer->start(m_answer.dripIntervalMs);
        return;
    }
    pump();
}

void Connection::pump()
{
    // Also runs on every bytesWritten, including after the body has ended while a closing socket
    // drains.
    if (!m_answering || m_answer.delivery == Answer::Delivery::Drip || m_answer.delivery == Answer::Delivery::Silence)
        return;
    const bool wasDone = m_bodyDone;
    // With m_limit at 150 KiB the reads are 64, 64 and 22 KiB, then wanted is 0, the empty part
    // ends the body; bytesWritten calls back in whenever the queue cap paused the loop.
    while (!m_bodyDone && m_socket->bytesToWrite() < kQueued) {
        qint64 wanted = kChunk;
        if (m_limit >= 0)
            wanted = std::min(wanted, m_limit - m_sent);
        const QByteArray part = wanted > 0 && m_answer.body ? m_answer.body->read(wanted) : QByteArray();
        if (part.isEmpty()) {
            m_bodyDone = true;
            break;
        }
        m_socket->write(part);
        m_sent += part.size();
    }
    // wasDone keeps endAnswer to the one call in which the body first ends, though pump is called
    // again afterwards.
    if (m_bodyDone && !wasDone)
        endAnswer();
}

void Connection::drip()
{
    // An empty read means the body is over; the answer then ends as any other, and since a drip
    // never keeps the connection alive, it closes.
    const QByteArray part = m_answer.body ? m_answer.body->read(1) : QByteArray();
    if (!part.isEmpty()) {
        m_socket->write(part);
        return;
    }
    m_timer->stop();
    m_bodyDone = true;
    endAnswer();
}

void Connection::endAnswer()
{
    if (m_answer.delivery == Answer::Delivery::ResetHalfway) {
        // Give the client time to take in the half, then reset.
        QTimer::singleShot(300, this, &Connection::resetConnection);
        return;
    }
    // disconnectFromHost closes once the queue is out, and the disconnected signal then deletes
    // this Connection.
    if (!m_keepAlive) {
        m_socket->disconnectFromHost(); // after what is queued has gone out
        return;
    }
    m_answering = false;
    m_answer = Answer();
    // bytesAvailable catches data the socket holds that readRequests has not yet moved into
    // m_buffer.
    if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        readRequests();
}

void Connection::resetConnection()
{
    // Linger on with a time of zero: close() sends a reset, not a FIN.
    struct linger option{1, 0};
#ifdef Q_OS_WIN
    const auto descriptor = SOCKET(m_socket->socketDescriptor());
#else
    const auto descriptor = int(m_socket->socketDescriptor());
#endif
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&option), sizeof option);
    m_socket->abort();
    deleteLater();
}

} // namespace sim
