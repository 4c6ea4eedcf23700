// Part 6: secrets. Every wholesaler that takes a password (Emek, Meltem,
// Yusufpaşa, Lokman) and the Loreal login run through the real main window
// with passwords of their own, against the simulator answering normally,
// resetting the connection, with a 404 page and (Lokman) with a 301; an old
// clear-text password waits in "Medrova.ini" as an older program left it.
// Afterwards no password may be found in any file of the prefix, in the
// program's output or in any dialog it showed (failure and error boxes
// included), in any of the spellings it could take: UTF-8, code page 1254,
// UTF-16, percent-encoded.
//
// Run it inside a keyring session (scripts/keyring-session.sh), as the test
// command does: without a keyring the dialogs say so and nothing is kept.
#include "SoakParts.h"
#include "WholesalerSimulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace soak {

namespace {

// The channels' target files in the program's folder.
const QStringList DownloadFiles = {u"dilek.xml"_s, u"emek.xml"_s, u"meltem.xml"_s,
                                   u"ypasa.xml"_s, u"lokman.xml"_s, u"loreal.xml"_s};

struct Account
{
    int code;
    QString who; // the simulator's name
    QString customer;
    QString name;
    QString password;
};

QByteArray cp1254(const QString &text)
{
    QStringEncoder encoder("windows-1254");
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
}

QByteArray percent(const QByteArray &bytes, bool lower)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%' + QByteArray::number(b, 16).rightJustified(2, '0');
        }
    }
    return lower ? out : out.toUpper();
}

// Every spelling in which the password could land in a file or a text.
QList<QByteArray> spellings(const QString &password)
{
    QStringEncoder utf16(QStringConverter::Utf16LE);
    return {password.toUtf8(),
            cp1254(password),
            QByteArray(utf16(password)),
            percent(cp1254(password), false),
            percent(cp1254(password), true),
            percent(password.toUtf8(), false),
            password.toUtf8().toBase64()};
}

} // namespace

QList<Figure> secrets(const Limits &limits)
{
    const QList<Account> accounts = {
        {7, u"emek"_s, u"1001"_s, u"DEMO"_s, u"Emek-Gizli-Şifre-71ı&x"_s},
        {14, u"meltem"_s, u"2001"_s, {}, u"Meltem Gizli Şifre 72ğ"_s},
        {13, u"ypasa"_s, u"3001"_s, {}, u"YPasa-Gizli=Şifre?73#"_s},
        {15, u"lokman"_s, u"4001"_s, {}, u"Lokman%Gizli+Şifre 74ş"_s},
        {11, u"loreal"_s, u"5001"_s, {}, u"Loreal-Gizli-Şifre-75Ü"_s},
    };
    const QString oldPassword = u"Eski-Düz-Şifre-76ç"_s; // an older program's clear text

    Prefix prefix;
    QJsonObject file;
    for (const Account &account : accounts) {
        if (account.code == 11) {
            file[account.who] = QJsonObject{{u"user"_s, u"Rk8wQz3NmV5dXa1G"_s},
                                            {u"password"_s, account.password},
                                            {u"pharmacies"_s, QJsonArray{account.customer}}};
        } else {
            QJsonObject customer{{u"customer"_s, account.customer}, {u"password"_s, account.password}};
            if (!account.name.isEmpty())
                customer[u"name"_s] = account.name;
            file[account.who] = QJsonArray{customer};
        }
    }
    // The simulator's files stay outside the prefix: a server knows the passwords.
    QTemporaryDir serverSide;
    const QString accountsFile = serverSide.filePath(u"accounts.json"_s);
    writeFileOrDie(accountsFile, QJsonDocument(file).toJson());
    WholesalerSimulator simulator({u"--accounts"_s, accountsFile});
    if (!simulator.isRunning())
        qFatal("simulator: %s", qPrintable(simulator.startError()));
    const QByteArray host = simulator.hostSetting().toUtf8();
    QByteArray ini = "[Sunucular]\r\n";
    for (const char *key : {"Dilek", "EmekAnadolu", "EmekAvrupa", "Meltem", "Yusufpasa", "Lokman", "Loreal"})
        ini += QByteArray(key) + '=' + host + "\r\n";
    ini += "\r\n[Loreal]\r\nEczaneNo=5001\r\n\r\n[Lokman]\r\nEczKod=4001\r\nSifre=" + cp1254(oldPassword) + "\r\n";
    writeFileOrDie(prefix.settingsFile(), ini);

    QStringList modes = {u"normal"_s, u"reset"_s, u"404"_s, u"301"_s};
    if (limits.quick)
        modes = {u"normal"_s, u"reset"_s};
    QStringList outputs;
    qint64 runs = 0;
    qint64 unusedPasswords = 0; // a normal answer that stored nothing: the password was not taken
    QStringList notes;
    for (int round = 0; round < std::max(1, limits.count); ++round) {
        for (const QString &mode : std::as_const(modes)) {
            for (const Account &account : accounts) {
                if (limits.timeIsUp())
                    break;
                if (mode == u"301"_s && account.code != 15)
                    continue; // Lokman's own redirect handling
                simulator.setMode(u"all"_s, u"normal"_s);
                simulator.setMode(account.who, mode);
                QStringList arguments{u"secrets"_s, QString::number(account.code), account.customer, account.password};
                if (!account.name.isEmpty())
                    arguments.append(account.name);
                WorkerOptions options{prefix.root()};
                options.program = u"bench_soak_window"_s;
                const WorkerRun run = runWorker(arguments, options);
                ++runs;
                outputs.append(run.output);
                outputs.append(run.errorOutput);
                const bool keyringMissing = run.output.filter(u"keyring: "_s).size() > 0;
                if (mode == u"normal"_s && run.output.contains(u"imported: 0"_s)) {
                    if (account.code == 11 && keyringMissing) {
                        notes << u"Loreal not run with its password: no keyring"_s;
                    } else {
                        ++unusedPasswords;
                        std::fprintf(stderr, "%s with a normal answer stored nothing: %s\n", qPrintable(account.who),
                                     qPrintable(run.output.join(u" / "_s)));
                    }
                }
            }
        }
    }

    // The prefix's files, the output and the dialogs, for every password.
    QStringList passwords;
    for (const Account &account : accounts)
        passwords << account.password;
    passwords << oldPassword;
    qint64 inFiles = 0;
    qint64 inOutput = 0;
    QStringList files = filesUnder(prefix.root());
    // The downloads land in the program's folder, here the build's.
    const QString programFolder = QCoreApplication::applicationDirPath();
    for (const QString &name : DownloadFiles) {
        if (QFileInfo::exists(programFolder + u'/' + name))
            files.append(u"../program/"_s + name);
    }
    const QByteArray output = outputs.join(u'\n').toUtf8();
    for (const QString &password : std::as_const(passwords)) {
        for (const QByteArray &spelling : spellings(password)) {
            for (const QString &name : files) {
                const QString path = name.startsWith(u"../program/"_s) ? programFolder + name.mid(10)
                                                                        : prefix.root() + u'/' + name;
                if (readFile(path).contains(spelling)) {
                    ++inFiles;
                    std::fprintf(stderr, "password found in %s\n", qPrintable(name));
                }
            }
            if (output.contains(spelling)) {
                ++inOutput;
                std::fprintf(stderr, "password found in the output: %s\n", qPrintable(password));
            }
        }
    }

    // What the downloads left in the build's program folder goes again.
    for (const QString &name : DownloadFiles)
        QFile::remove(programFolder + u'/' + name);

    QList<Figure> figures;
    figures.append({u"imports with passwords: Emek, Meltem, Yusufpaşa, Lokman, Loreal; %1"_s.arg(modes.join(u", "_s)),
                    runs, nothingOr(unusedPasswords, u"not accepted"_s),
                    unusedPasswords == 0});
    figures.append({u"files of the prefix searched (%1 files, %2 spellings each)"_s.arg(files.size()).arg(spellings(QString()).size()),
                    qint64(files.size()) * passwords.size(),
                    nothingOr(inFiles, u"passwords found"_s), inFiles == 0});
    figures.append({u"program output and every dialog shown, errors included"_s, runs,
                    nothingOr(inOutput, u"passwords found"_s), inOutput == 0});
    const bool oldMoved = !readFile(prefix.settingsFile()).contains(cp1254(oldPassword));
    figures.append({u"an older program's clear-text Sifre in Medrova.ini moved out"_s, 1,
                    oldMoved ? u"nothing"_s : u"still in the file"_s, oldMoved});
    for (const QString &note : std::as_const(notes))
        figures.append({note, 0, u"-"_s, true});
    return figures;
}

} // namespace soak
