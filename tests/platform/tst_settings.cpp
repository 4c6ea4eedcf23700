#include "TestPrefix.h"
#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

using namespace medrova::platform;

namespace {

const QByteArray kIni = "; Medrova ayarlari\r\n"
                        "[Dilek]\r\n"
                        "VergiNo=1234567890\r\n"
                        "\r\n"
                        "[Emek]\r\n"
                        "  EczKod  =  E-77  \r\n"
                        "; yorum\r\n"
                        "Isim=\"ali veli\"\r\n"
                        "Bos=\r\n"
                        "Cumle=a=b\r\n"
                        "\r\n"
                        "[ Meltem ]\r\n"
                        "EczKod=M1\r\n"
                        "[Dilek]\r\n"
                        "Ikinci=yok sayilir\r\n";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Dilek" << "VergiNo" << "1234567890";
        QTest::newRow("names in other case") << "DILEK" << "vergino" << "1234567890";
        QTest::newRow("blanks around key and value") << "Emek" << "EczKod" << "E-77";
        QTest::newRow("blanks around the asked names") << " Emek " << " EczKod" << "E-77";
        QTest::newRow("blanks inside brackets are part of the name") << "Meltem" << "EczKod" << "";
        QTest::newRow("bracketed name with blanks") << " Meltem " << "EczKod" << "";
        QTest::newRow("quotes stripped") << "Emek" << "Isim" << "ali veli";
        QTest::newRow("empty value") << "Emek" << "Bos" << "";
        QTest::newRow("text after the first =") << "Emek" << "Cumle" << "a=b";
        QTest::newRow("missing key") << "Emek" << "Yok" << "";
        QTest::newRow("missing section") << "Lokman" << "EczKod" << "";
        QTest::newRow("comment is not a key") << "Emek" << "; yorum" << "";
        QTest::newRow("only the first section of a name") << "Dilek" << "Ikinci" << "";
    }
    void read()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TestPrefix prefix;
        const ProfileFile file(prefix.writeFile("drive_c/windows/Medrova.ini", kIni));
        QCOMPARE(file.read(section, key), expected);
    }

    void missingFileReadsEmpty()
    {
        TestPrefix prefix;
        QCOMPARE(ProfileFile(prefix.root() + "/yok.ini").read("Dilek", "VergiNo"), QString());
    }

    // Every other line, comment and blank stays byte for byte.
    void writeKeepsOtherLines_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QByteArray replaced = kIni;
        replaced.replace("VergiNo=1234567890", "VergiNo=");
        QTest::newRow("replace with empty") << "dilek" << "VERGINO" << "" << replaced;
        replaced = kIni;
        replaced.replace("  EczKod  =  E-77  ", "EczKod=E-78");
        QTest::newRow("replace keeps the key's spelling") << "EMEK" << "eczkod" << "E-78" << replaced;
        replaced = kIni;
        replaced.replace("Cumle=a=b\r\n", "Cumle=a=b\r\nYeni=1\r\n");
        QTest::newRow("new key after the section's last line") << "Emek" << "Yeni" << "1" << replaced;
        QTest::newRow("new section at the end")
            << "Lokman" << "EczKod" << "L5" << kIni + "\r\n[Lokman]\r\nEczKod=L5\r\n";
        replaced = kIni;
        replaced.replace("Cumle=a=b\r\n", "Cumle=a=b\r\nSatir=bir\r\n");
        QTest::newRow("line break cut from the value") << "Emek" << "Satir" << "bir\r\n[Dilek]\r\nVergiNo=0" << replaced;
    }
    void writeKeepsOtherLines()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        TestPrefix prefix;
        const ProfileFile file(prefix.writeFile("drive_c/windows/Medrova.ini", kIni));
        file.write(section, key, value);
        QCOMPARE(readFileBytes(file.fileName()), expected);
    }

    void writeCreatesFileIn1254()
    {
        TestPrefix prefix;
        const ProfileFile file(prefix.root() + "/drive_c/windows/Medrova.ini");
        file.write("Dilek", "VergiNo", "123");
        file.write("Emek", "Isim", QString::fromUtf8("Şükrü Işık"));
        QCOMPARE(readFileBytes(file.fileName()),
                 QByteArray("[Dilek]\r\nVergiNo=123\r\n\r\n[Emek]\r\nIsim=\xDE\xFCkr\xFC I\xFE\xFDk\r\n"));
        QCOMPARE(file.read("emek", "isim"), QString::fromUtf8("Şükrü Işık"));
        // The replacement leaves no temporary file behind.
        QCOMPARE(QDir(prefix.driveC() + "/windows").entryList(QDir::Files | QDir::Hidden), QStringList{"Medrova.ini"});
    }

    void encodingOfTheFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("1254") << QByteArray("[Emek]\nIsim=\xDD\x6E\x63\x69\n")
                              << QByteArray("[Emek]\nIsim=\xDD\x6E\x63\x69\nSehir=\xDD\x7A\x6D\x69r\n");
        QTest::newRow("utf-8") << QByteArray("[Emek]\nIsim=\xC4\xB0nci\n")
                               << QByteArray("[Emek]\nIsim=\xC4\xB0nci\nSehir=\xC4\xB0zmir\n");
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF[Emek]\nIsim=x\n")
                                         << QByteArray("\xEF\xBB\xBF[Emek]\nIsim=x\nSehir=\xC4\xB0zmir\n");
    }
    void encodingOfTheFileIsKept()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        TestPrefix prefix;
        const ProfileFile file(prefix.writeFile("drive_c/windows/x.ini", before));
        QCOMPARE(file.read("Emek", "Isim").left(1), QString::fromUtf8(before.contains("Isim=x") ? "x" : "İ"));
        file.write("Emek", "Sehir", QString::fromUtf8("İzmir"));
        QCOMPARE(readFileBytes(file.fileName()), after);
        QCOMPARE(file.read("Emek", "Sehir"), QString::fromUtf8("İzmir"));
    }

    void unwritableFolderRaises()
    {
        if (::geteuid() == 0)
            QSKIP("root writes everywhere");
        TestPrefix prefix;
        const QString folder = prefix.root() + "/kilitli";
        QDir().mkpath(folder);
        const ProfileFile file(prefix.writeFile("kilitli/Medrova.ini", "[Dilek]\r\nVergiNo=1\r\n"));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString message;
        try {
            file.write("Dilek", "VergiNo", "2");
        } catch (const medrova::Error &e) {
            message = e.message();
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(message, "Unable to write to " + file.fileName());
        QCOMPARE(file.read("Dilek", "VergiNo"), QString("1"));
    }

    // Where no file can be made at all (root included), through Settings.
    void blockedFolderRaises()
    {
        TestPrefix prefix;
        const QString blocker = prefix.writeFile("drive_c/windows/engel", "a file, not a folder");
        const Settings settings(blocker + "/Medrova.ini", nullptr);
        try {
            settings.write("Dilek", "VergiNo", "2");
            QFAIL("no error");
        } catch (const medrova::Error &e) {
            QCOMPARE(e.message(), "Unable to write to " + blocker + "/Medrova.ini");
        }
        QCOMPARE(readFileBytes(blocker), QByteArray("a file, not a folder"));
    }

    void settingsLiveInTheWindowsFolder()
    {
        TestPrefix prefix;
        QCOMPARE(Settings::defaultIniFileName(), prefix.driveC() + "/windows/Medrova.ini");
        prefix.writeFile("drive_c/windows/MEDROVA.INI", "[Dilek]\r\nVergiNo=42\r\n");
        QCOMPARE(Settings::defaultIniFileName(), prefix.driveC() + "/windows/MEDROVA.INI");
        const Settings settings;
        QCOMPARE(settings.read("Dilek", "VergiNo"), QString("42"));
        settings.write("Dilek", "VergiNo", "");
        QCOMPARE(readFileBytes(prefix.driveC() + "/windows/MEDROVA.INI"), QByteArray("[Dilek]\r\nVergiNo=\r\n"));
    }

    void noCacheBetweenCalls()
    {
        TestPrefix prefix;
        const Settings settings;
        settings.write("Dilek", "VergiNo", "1");
        prefix.writeFile("drive_c/windows/Medrova.ini", "[Dilek]\r\nVergiNo=2\r\n"); // another writer
        QCOMPARE(settings.read("Dilek", "VergiNo"), QString("2"));
    }

    void freshPrefixGetsItsWindowsFolder()
    {
        TestPrefix prefix;
        QVERIFY(QDir(prefix.driveC() + "/windows").removeRecursively());
        Settings().write("Dilek", "VergiNo", "7");
        QCOMPARE(Settings().read("Dilek", "VergiNo"), QString("7"));
    }

    void passwordsNeverReachTheFile()
    {
        TestPrefix prefix;
        const QString ini = prefix.writeFile("drive_c/windows/Medrova.ini", "[Emek]\r\nSifre=eski\r\n");
        auto store = std::make_shared<SessionSecretStore>();
        const Settings settings(ini, store);
        QVERIFY(Settings::isSecret("Meltem", "SIFRE"));
        QVERIFY(!Settings::isSecret("Meltem", "EczKod"));
        settings.write("Emek", "Isim", "ali");
        settings.write("Emek", "Sifre", "gizli-1");
        settings.write("Yusufpasa", "sifre", "gizli-2");
        QCOMPARE(settings.read("EMEK", "SIFRE"), QString("gizli-1"));
        QCOMPARE(settings.read("Yusufpasa", "Sifre"), QString("gizli-2"));
        QCOMPARE(settings.read("Lokman", "Sifre"), QString());
        QCOMPARE(store->read("emek", "sifre"), QString("gizli-1"));
        const QByteArray onDisk = readFileBytes(ini);
        QVERIFY(!onDisk.contains("gizli"));
        QCOMPARE(onDisk, QByteArray("[Emek]\r\nSifre=eski\r\nIsim=ali\r\n"));
    }

    void sessionSecretsOutliveOneSettingsObject()
    {
        TestPrefix prefix;
        Settings().write("Meltem", "Sifre", "oturum");
        QCOMPARE(Settings().read("Meltem", "Sifre"), QString("oturum"));
    }

    void readOrFallsBackOnEmpty()
    {
        TestPrefix prefix;
        prefix.writeFile("drive_c/windows/Medrova.ini", "[Sunucu]\r\nYardim=\r\nGuncelleme=u.example\r\n");
        const Settings settings;
        QCOMPARE(settings.readOr("Sunucu", "Yardim", "h.example"), QString("h.example"));
        QCOMPARE(settings.readOr("Sunucu", "Yok", "h.example"), QString("h.example"));
        QCOMPARE(settings.readOr("Sunucu", "Guncelleme", "x"), QString("u.example"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
