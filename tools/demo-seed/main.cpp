// medrova-demo-seed <prefix> [--servers <host:port>]
// Prepares a Wine-style prefix for trying Medrova out: a Selçuk agent with an
// invoice file waiting, a file to pick for Çınar, the Galenos library's source,
// and the host program's take-over tool (the stand-in) with its set folder.
// The first run seeds (and leaves a marker); later runs change nothing except
// that a fresh Selçuk agent file is put back once the last one was imported.
// With --servers, every wholesaler server in "Medrova.ini" [Sunucular] is set
// to that address (the wholesaler simulator of this run) and the simulator's
// demo customer codes fill the credential keys that are still empty.
#include "DemoDocuments.h"

#include "platform/ProfileFile.h"
#include "platform/SettingKeys.h"
#include "platform/WindowsPath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString SelcukFolder = u"c:\\Boyut\\e-selcuk\\out\\"_s;
const QString MarkerName = u".medrova-demo-seeded"_s;

void say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
}

bool writeFile(const QString &windowsPath, const QByteArray &content)
{
    const QString host = medrova::platform::hostPath(windowsPath);
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "medrova-demo-seed: %s: %s\n", qPrintable(host), qPrintable(file.errorString()));
        return false;
    }
    say(u"  "_s + windowsPath);
    return true;
}

// The Selçuk agent's registry value in Wine's text hive.
bool registerSelcukAgent(const QString &prefix)
{
    const QByteArray key = "[Software\\\\Boyut\\\\e-selcuk\\\\Settings]";
    QFile hive(prefix + u"/system.reg"_s);
    QByteArray content;
    if (hive.open(QIODevice::ReadOnly)) {
        content = hive.readAll();
        hive.close();
    }
    if (content.toLower().contains(key.toLower()))
        return true;
    if (content.isEmpty())
        content = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    if (!content.endsWith('\n'))
        content += '\n';
    content += "\n" + key + ' ' + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "\n"
        + "\"XMLPath\"=\"c:\\\\Boyut\\\\e-selcuk\\\\out\\\\\"\n";
    if (!hive.open(QIODevice::WriteOnly | QIODevice::Truncate) || hive.write(content) != content.size()) {
        std::fprintf(stderr, "medrova-demo-seed: %s: %s\n", qPrintable(hive.fileName()), qPrintable(hive.errorString()));
        return false;
    }
    say(u"  HKLM\\Software\\Boyut\\e-selcuk\\Settings XMLPath = "_s + SelcukFolder);
    return true;
}

bool installTakeOverTool()
{
    const QString stand_in = QCoreApplication::applicationDirPath() + u"/aktar"_s;
    const QString target = medrova::platform::hostPath(u"c:\\vorn\\tovrik\\aktar.exe"_s);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QDir().mkpath(medrova::platform::hostPath(u"c:\\vorn\\tovrik\\set\\"_s));
    QFile::remove(target);
    if (!QFile::copy(stand_in, target)) {
        std::fprintf(stderr, "medrova-demo-seed: cannot copy %s to %s\n", qPrintable(stand_in), qPrintable(target));
        return false;
    }
    say(u"  c:\\vorn\\tovrik\\aktar.exe (stand-in), c:\\vorn\\tovrik\\set\\"_s);
    return true;
}

// The simulator's address for every wholesaler, and its demo customers
// where nothing has been typed yet. Passwords stay out of the file: the
// dialogs ask for them ("demo") and keep them in the keyring.
bool pointAtSimulator(const QString &servers)
{
    using medrova::platform::SettingId;
    const medrova::platform::ProfileFile settings(medrova::platform::hostPath(u"c:\\windows\\Medrova.ini"_s));
    const auto write = [&](SettingId id, const QString &value, bool keepTyped) {
        const medrova::platform::SettingKey &key = medrova::platform::settingKey(id);
        if (keepTyped && !settings.read(key.section.toString(), key.key.toString()).isEmpty())
            return;
        settings.write(key.section.toString(), key.key.toString(), value);
    };
    try {
        for (SettingId id : {SettingId::ServerDilek, SettingId::ServerEmekAnadolu, SettingId::ServerEmekAvrupa,
                             SettingId::ServerMeltem, SettingId::ServerYusufpasa, SettingId::ServerLokman,
                             SettingId::ServerLoreal})
            write(id, servers, false);
        write(SettingId::DilekVergiNo, u"1234567890"_s, true);
        write(SettingId::EmekEczKod, u"1001"_s, true);
        write(SettingId::EmekIsim, u"DEMO"_s, true);
        write(SettingId::MeltemEczKod, u"2001"_s, true);
        write(SettingId::YusufpasaEczKod, u"3001"_s, true);
        write(SettingId::LokmanEczKod, u"4001"_s, true);
        write(SettingId::LorealEczaneNo, u"5001"_s, true);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "medrova-demo-seed: Medrova.ini: %s\n", error.what());
        return false;
    }
    say(u"Wholesaler servers: "_s + servers + u" (the simulator); demo passwords: demo"_s);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString servers;
    if (argc == 4 && QByteArray(argv[2]) == "--servers")
        servers = QString::fromLocal8Bit(argv[3]);
    if (argc != 2 && servers.isEmpty()) {
        std::fprintf(stderr, "usage: medrova-demo-seed <prefix> [--servers <host:port>]\n");
        return 2;
    }
    const QString prefix = QDir(QFile::decodeName(argv[1])).absolutePath();
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    if (!QDir().mkpath(prefix + u"/drive_c/windows"_s)) {
        std::fprintf(stderr, "medrova-demo-seed: cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    const QString marker = prefix + u'/' + MarkerName;
    if (!QFile::exists(marker)) {
        say(u"Demo prefix "_s + prefix + u":"_s);
        ok = registerSelcukAgent(prefix) && ok;
        ok = writeFile(u"c:\\Belgeler\\cinar-ornek.xml"_s, demo::cinarDocument()) && ok;
        ok = writeFile(u"c:\\GalenosDepo\\fatura.xml"_s, demo::galenosDocument()) && ok;
        ok = writeFile(u"c:\\windows\\Galenos.ini"_s, "[Galenos]\r\nKaynak=c:\\GalenosDepo\\\r\n") && ok;
        ok = installTakeOverTool() && ok;
        QFile seeded(marker);
        if (ok && (!seeded.open(QIODevice::WriteOnly) || seeded.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8()) < 0))
            ok = false;
    }

    // The agent's file is consumed by each import; put one back so the demo
    // can be run again.
    const QString agentFile = SelcukFolder + u"e-fatura.xml"_s;
    if (!QFile::exists(medrova::platform::hostPath(agentFile))) {
        say(u"Selçuk agent file:"_s);
        ok = writeFile(agentFile, demo::selcukDocument()) && ok;
    }
    if (!servers.isEmpty())
        ok = pointAtSimulator(servers) && ok;
    return ok ? 0 : 1;
}
