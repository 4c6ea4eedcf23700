// medrova-wholesaler-sim: the wholesalers' web servers, the Loreal service
// and the update server on loopback, for the tests, the benchmark and the
// demo. Prints "LISTENING <port>" as its first line; ends on GET
// /__sim/quit or when its standard input closes (so a test that dies
// leaves no server behind).
#include "SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The usage text shown after the one-line description in --help output; nothing reads it back, so
// a change to the server's paths, modes or demo accounts has to be mirrored here by hand.
const char kUsage[] = R"(Servers, told apart by path:
  Dilek      /dilek/xmlfiles/<tax number>.xml
  Emek       /boyut.eft?eczanekodu=&onay=&tarih=YYYYMMDD
  Meltem     /e-ticaret/efatura/EfaturaAuto.aspx?ck=&pw=&t1=&t2=
  Yusufpasa  /Servis/fatura/Default.aspx?CustomerUserName=&CustomerPassword=&FirstDate=&LastDate=
  Lokman     /Default.aspx?CustomerUserName=&CustomerPassword=&FirstDate=&LastDate=
  Loreal     /triodatawarehouse/senddata.aspx?T=GET&CMD=in|getinvoice&...
  update     /updates/<path>, served from --updates <dir>
Demo accounts (--accounts replaces them per server): Dilek tax number
1234567890; Emek code 1001, name DEMO, password demo (approval code: MD5 of
"DEMOdemo"); Meltem 2001, password demo (pw=MD5 of it); Yusufpasa 3001 and
Lokman 4001, password demo; Loreal: any pharmacy number, the program's
service account.
Invoices fall on the odd days of the asked range (Dilek: the last 14 days;
Emek: the one day asked). No invoice: a first line "ERROR" (Emek: a document
without invoices; Loreal: "RETID=302"). Wrong credentials: 403 with an HTML
page; an unknown Dilek tax number: 404.

Control paths (not logged):
  /__sim/mode?who=<dilek|emek|meltem|ypasa|lokman|loreal|update|all>&mode=<m>
        [&count=N][&interval=MS][&size=BYTES][&extra=BYTES][&location=URL]
     modes: normal 404 301 302 redirects endless drip reset big hugeheader
            shortbody silence
     301: Location http://<host>/<who>-yeni?<query>, no "/" before "?";
          /<who>-yeni/?<query> answers, /<who>-yeni?<query> is a 404
          (without a query: /yeni<path>, which answers)
     302: Location http://<host>/yeni<path and query>, which answers
     redirects: count (50) successive 302s through /hop/<k>/..., then the answer
     drip: the answer one byte per interval (1000 ms); reset: half the body,
     then a TCP reset; big: a document of size bytes (50 MB), made as it is
     sent; hugeheader: a header line of size bytes (1 MB); shortbody:
     Content-Length extra (1000) bytes above the body; silence: no answer
  /__sim/requests               number of requests logged
  /__sim/request?n=K[&decoded=1] request K (negative: from the end), as
                                received, or decoded as JSON
  /__sim/log                    every request head as received
  /__sim/loreal?login=<answer>  the Loreal login's answer, verbatim;
                                without login= the real check again
  /__sim/reset                  modes, log and Loreal sessions cleared
  /__sim/quit
)";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Wholesaler, Loreal and update servers on loopback.\n\n"_s
                                     + QString::fromUtf8(kUsage));
    parser.addHelpOption();
    parser.addOptions({
        {u"port"_s, u"Port to listen on; 0 picks a free one."_s, u"port"_s, u"0"_s},
        {u"ipv6"_s, u"Listen on ::1 too, at the same port."_s},
        {u"log"_s, u"Append every request head, as received, to this file."_s, u"file"_s},
        {u"accounts"_s, u"JSON file of the accounts (replaces the demo ones it names)."_s, u"file"_s},
        {u"updates"_s, u"Folder served under /updates/."_s, u"dir"_s},
        {u"mode"_s, u"who=mode[,key=value...], e.g. lokman=301 or all=drip,interval=200."_s, u"who=mode"_s},
        {u"loreal-login"_s, u"The Loreal login's answer, verbatim (e.g. RETID=100)."_s, u"text"_s},
        {u"ignore-stdin"_s, u"Keep running when standard input closes."_s},
    });
    // process() handles --help and rejects unknown options by ending the program, so nothing below
    // runs in those cases.
    parser.process(app);

    sim::ServerOptions options;
    options.updatesFolder = parser.value(u"updates"_s);
    options.logFile = parser.value(u"log"_s);
    // The file is loaded over the demo accounts already in options; a failed load ends with exit
    // code 2, the same code a bad --mode gives, while a failure to listen gives 1.
    if (parser.isSet(u"accounts"_s)) {
        QString error;
        if (!options.accounts.load(parser.value(u"accounts"_s), &error)) {
            fprintf(stderr, "accounts: %s\n", qPrintable(error));
            return 2;
        }
    }
    // Server takes its options by value, so the options must be complete here; changes made to
    // them afterwards would not reach it.
    sim::Server server(options);
    if (parser.isSet(u"loreal-login"_s))
        server.setLorealLoginAnswer(parser.value(u"loreal-login"_s));
    // Each --mode value is split at its first '=' into who and the rest, and the rest at ',' into
    // the mode name and key=value parameters; "all=drip,interval=200" gives who "all", mode "drip"
    // and the parameter ("interval", "200").
    for (const QString &setting : parser.values(u"mode"_s)) {
        const qsizetype equals = setting.indexOf(u'=');
        QStringList parts = setting.mid(equals + 1).split(u',');
        QList<QPair<QString, QString>> parameters;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const qsizetype at = parts[i].indexOf(u'=');
            // A part without '=' has at = -1, so left(-1) keeps its whole text as the key and the
            // value stays a null string; parseMode decides whether such a key is acceptable.
            parameters.append({parts[i].left(at), at < 0 ? QString() : parts[i].mid(at + 1)});
        }
        sim::Mode mode;
        QString error;
        // equals <= 0 rejects both a setting without '=' (-1) and one with an empty who such as
        // "=drip" (0); when parseMode leaves no error text, the message falls back to the expected
        // form "who=mode".
        if (equals <= 0 || !sim::parseMode(parts.value(0), parameters, mode, &error)) {
            fprintf(stderr, "--mode %s: %s\n", qPrintable(setting), qPrintable(error.isEmpty() ? u"who=mode"_s : error));
            return 2;
        }
        server.setMode(setting.left(equals), mode);
    }
    QString error;
    bool ok = false;
    // The port is parsed as an unsigned int and range-checked before narrowing to quint16, so
    // "70000" is refused as a bad port instead of wrapping to 4464.
    const uint port = parser.value(u"port"_s).toUInt(&ok);
    if (!ok || port > 65535 || !server.listen(quint16(port), parser.isSet(u"ipv6"_s), &error)) {
        fprintf(stderr, "cannot listen: %s\n", qPrintable(error.isEmpty() ? u"bad port"_s : error));
        return 1;
    }
    // server.port() gives the port actually bound, which matters when 0 asked for a free one; the
    // flush is needed because stdout into a pipe is block-buffered and a parent waiting for this
    // first line would otherwise hang.
    printf("LISTENING %u\n", unsigned(server.port()));
    fflush(stdout);

    QObject::connect(&server, &sim::Server::quitRequested, &app, &QCoreApplication::quit);
    if (!parser.isSet(u"ignore-stdin"_s)) {
        // A blocking read on its own thread: it returns when the parent
        // closes our standard input or dies.
        std::thread([&app] {
            QFile in;
            // Descriptor 0 is opened unbuffered and without taking ownership of the handle; the
            // loop throws away whatever arrives and ends at end of file or on a read error.
            if (in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
                char buffer[256];
                while (in.read(buffer, sizeof buffer) > 0) {
                }
            }
            // The quit is queued to the application's own thread because this runs on the detached
            // thread; it also runs when stdin could not be opened, so the server then stops at
            // once unless --ignore-stdin was given.
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        }).detach();
    }
    return app.exec();
}
