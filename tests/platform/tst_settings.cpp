/*
 * Tests the settings file and the Settings layer over it. ProfileFile reads values by section and
 * key, ignoring case, from an INI-style file, and writes or removes one key while keeping every
 * other line and the file's encoding byte for byte. Settings maps SettingId values to those keys,
 * answers empty reads with defaults, and keeps password keys in a SecretStore rather than the
 * file, taking over clear-text passwords it finds there. Most tests build a TestPrefix whose
 * drive_c/windows folder holds the default file, and each keyring test takes its own service name.
 * main first serves two kinds of child process, a write under a file-size limit and keyring cases
 * on a bus without a Secret Service, and runs TestSettings only when started plainly.
 */
#include "FileSizeLimit.h"
#include "KeyringTest.h"
#include "TestPrefix.h"
#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

using namespace medrova::platform;

namespace {

// Sample file with CRLF lines: a comment line, blanks around a key and its value, a quoted value,
// an empty value, a value holding '=', blanks inside the brackets of a section name, and a second
// [Dilek] section that the read rows show to be ignored.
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

// The child for the test of a failed write: writes one value of `file` while
// no file may grow beyond `limit` bytes. 0: written; 3: refused with an
// error; 5: no such limit here.
int writeValueUnderLimit(const QString &file, qint64 limit)
{
    // A false result means the system has no file-size limit to set; the parent turns 5 into a
    // skip.
    if (!limitFileSize(limit))
        return 5;
    try {
        // The file the parent passes is far longer than the 40-byte limit, so this write is
        // expected to fail partway and raise Error.
        ProfileFile(file).write("Dilek", "VergiNo", "9876543210");
        return 0;
    } catch (const Error &) {
        return 3;
    }
}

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
        // Asked names are trimmed and compared without case, but blanks inside a section's
        // brackets stay part of its name, so neither Meltem nor a trimmed ' Meltem ' matches '[
        // Meltem ]'.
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
        // A comment line is never taken as a key, even when the asked key spells it exactly.
        QTest::newRow("comment is not a key") << "Emek" << "; yorum" << "";
        // Ikinci exists only in the second [Dilek]; a repeated section name is ignored after its
        // first appearance.
        QTest::newRow("only the first section of a name") << "Dilek" << "Ikinci" << "";
    }
    void read()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TestPrefix prefix;
        // writeFile places the sample under the prefix and returns its full path, which
        // ProfileFile takes as the file to read.
        const ProfileFile file(prefix.writeFile("drive_c/windows/Medrova.ini", kIni));
        QCOMPARE(file.read(section, key), expected);
    }

    void missingFileReadsEmpty()
    {
        TestPrefix prefix;
        // A file that does not exist reads as an empty string rather than raising an error.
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
        // An empty value keeps the key with nothing after '=', unlike a remove.
        QTest::newRow("replace with empty") << "dilek" << "VERGINO" << "" << replaced;
        replaced = kIni;
        // The rewritten line drops the old blanks and keeps the file's own spelling EczKod, not
        // the asked eczkod.
        replaced.replace("  EczKod  =  E-77  ", "EczKod=E-78");
        QTest::newRow("replace keeps the key's spelling") << "EMEK" << "eczkod" << "E-78" << replaced;
        replaced = kIni;
        replaced.replace("Cumle=a=b\r\n", "Cumle=a=b\r\nYeni=1\r\n");
        // A new key goes right after the section's last key line, before the blank line that ends
        // it.
        QTest::newRow("new key after the section's last line") << "Emek" << "Yeni" << "1" << replaced;
        // A section missing from the file is appended after one blank CRLF line.
        QTest::newRow("new section at the end")
            << "Lokman" << "EczKod" << "L5" << kIni + "\r\n[Lokman]\r\nEczKod=L5\r\n";
        replaced = kIni;
        replaced.replace("Cumle=a=b\r\n", "Cumle=a=b\r\nSatir=bir\r\n");
        // The value is cut at its first line break, so only 'bir' is written and the text after it
        // never becomes a section or key of its own.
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

    void removeKeepsOtherLines_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QByteArray removed = kIni;
        // Removal takes out the whole line with its CRLF; the section header stays even when its
        // last key goes.
        removed.replace("  EczKod  =  E-77  \r\n", "");
        QTest::newRow("key in other case, blanks around it") << "EMEK" << "eczkod" << removed;
        removed = kIni;
        removed.replace("VergiNo=1234567890\r\n", "");
        QTest::newRow("last key of a section") << "Dilek" << "VergiNo" << removed;
        QTest::newRow("missing key") << "Emek" << "Sifre" << kIni;
        QTest::newRow("missing section") << "Lokman" << "Sifre" << kIni;
        // The key of the ignored second [Dilek] is not removed either; the file stays byte for
        // byte.
        QTest::newRow("only in the first section of a name") << "Dilek" << "Ikinci" << kIni;
    }
    void removeKeepsOtherLines()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        TestPrefix prefix;
        const ProfileFile file(prefix.writeFile("drive_c/windows/Medrova.ini", kIni));
        file.remove(section, key);
        QCOMPARE(readFileBytes(file.fileName()), expected);
        // A missing file stays missing.
        const ProfileFile missing(prefix.root() + "/yok.ini");
        // Removing from a missing file must not create it.
        missing.remove("Dilek", "VergiNo");
        QVERIFY(!QFile::exists(missing.fileName()));
    }

    void writeCreatesFileIn1254()
    {
        TestPrefix prefix;
        const ProfileFile file(prefix.root() + "/drive_c/windows/Medrova.ini");
        file.write("Dilek", "VergiNo", "123");
        file.write("Emek", "Isim", QString::fromUtf8("Şükrü Işık"));
        // A new file is written in code page 1254 with CRLF endings and a blank line between
        // sections; letters outside ASCII take one octet each.
        QCOMPARE(readFileBytes(file.fileName()),
                 QByteArray("[Dilek]\r\nVergiNo=123\r\n\r\n[Emek]\r\nIsim=\xDE\xFCkr\xFC I\xFE\xFDk\r\n"));
        // The value reads back from 1254 with the names asked in lower case.
        QCOMPARE(file.read("emek", "isim"), QString::fromUtf8("Şükrü Işık"));
        // The replacement leaves no temporary file behind.
        QCOMPARE(QDir(prefix.driveC() + "/windows").entryList(QDir::Files | QDir::Hidden), QStringList{"Medrova.ini"});
    }

    void encodingOfTheFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // Each row adds a value to a file of a different encoding; the new line must use the
        // file's encoding, its byte-order mark and its LF endings, which the writer keeps instead
        // of CRLF.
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
        // The first letter of Isim checks that reading already decodes each encoding; only the
        // byte-order-mark row's value starts with x.
        QCOMPARE(file.read("Emek", "Isim").left(1), QString::fromUtf8(before.contains("Isim=x") ? "x" : "İ"));
        file.write("Emek", "Sehir", QString::fromUtf8("İzmir"));
        QCOMPARE(readFileBytes(file.fileName()), after);
        QCOMPARE(file.read("Emek", "Sehir"), QString::fromUtf8("İzmir"));
    }

    // A file of code page 1254 that also holds UTF-8 octets: once the only
    // octet that was not UTF-8 is overwritten, the other values must still
    // read as they did.
    void writeKeepsHowOtherValuesRead()
    {
        TestPrefix prefix;
        const QByteArray before("[Dilek]\r\nVergiNo=\xFE\r\n[Loreal]\r\nEczaneNo=\xC5\x9F\r\n");
        const ProfileFile file(prefix.writeFile("drive_c/windows/Medrova.ini", before));
        const QString eczaneNo = file.read("Loreal", "EczaneNo");
        QCOMPARE(eczaneNo, QString::fromUtf8("\xC3\x85\xC5\xB8")); // "ÅŸ" in code page 1254
        // Overwriting the only octet that is not valid UTF-8 leaves a file that could pass for
        // UTF-8; the last check fails if the writer or the next read switched to UTF-8.
        file.write("Dilek", "VergiNo", "123");
        QCOMPARE(file.read("Dilek", "VergiNo"), QString("123"));
        QCOMPARE(file.read("Loreal", "EczaneNo"), eczaneNo);
    }

    void unwritableFolderRaises()
    {
        // A root process ignores the folder's permission bits, so the failure could not happen.
        if (::geteuid() == 0)
            QSKIP("root writes everywhere");
        TestPrefix prefix;
        const QString folder = prefix.root() + "/kilitli";
        QDir().mkpath(folder);
        const ProfileFile file(prefix.writeFile("kilitli/Medrova.ini", "[Dilek]\r\nVergiNo=1\r\n"));
        // The folder loses its write bit while the file itself stays writable, so the expected
        // failure shows the write needs a new file in the folder rather than writing in place.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString message;
        try {
            file.write("Dilek", "VergiNo", "2");
        } catch (const medrova::platform::Error &e) {
            message = e.message();
        }
        // Write permission comes back before any check, so a failed check cannot leave the folder
        // locked.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(message, "Unable to write to " + file.fileName());
        // The refused write left the old value in place.
        QCOMPARE(file.read("Dilek", "VergiNo"), QString("1"));
    }

    // A write that fails half-way (the file may not grow past 40 bytes)
    // leaves the whole old file, the user's other settings included.
    void failedWriteKeepsTheOldFile()
    {
        TestPrefix prefix;
        const QString ini = prefix.writeFile("drive_c/windows/Medrova.ini", kIni);
        // runThisProgram starts this binary again with the arguments main looks for, so the
        // file-size limit binds only the child.
        const int result = runThisProgram({"--write-value-under-limit", ini, "40"});
        if (result == 5)
            QSKIP("no file-size limit on this system");
        QCOMPARE(result, 3);
        QCOMPARE(readFileBytes(ini), kIni);
        // No temporary file is left next to the settings file after the failure.
        QCOMPARE(QDir(prefix.root() + "/drive_c/windows").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Medrova.ini"});
    }

    // Where no file can be made at all (root included), through Settings.
    void blockedFolderRaises()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        // A plain file stands where the folder should be, so no path under it can be created,
        // whatever the user's rights.
        const QString blocker = prefix.writeFile("drive_c/windows/engel", "a file, not a folder");
        const Settings settings(blocker + "/Medrova.ini", secrets);
        try {
            settings.write(SettingId::DilekVergiNo, "2");
            QFAIL("no error");
        } catch (const medrova::platform::Error &e) {
            QCOMPARE(e.message(), "Unable to write to " + blocker + "/Medrova.ini");
        }
        // The blocking file is left unchanged by the failed attempt.
        QCOMPARE(readFileBytes(blocker), QByteArray("a file, not a folder"));
    }

    void settingsLiveInTheWindowsFolder()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        // Without a file the default name is the one spelt here; once a file of another case
        // exists, its spelling is returned, so the lookup ignores case.
        QCOMPARE(Settings::defaultIniFileName(), prefix.driveC() + "/windows/Medrova.ini");
        prefix.writeFile("drive_c/windows/MEDROVA.INI", "[Dilek]\r\nVergiNo=42\r\n");
        QCOMPARE(Settings::defaultIniFileName(), prefix.driveC() + "/windows/MEDROVA.INI");
        const Settings settings(secrets);
        QCOMPARE(settings.read(SettingId::DilekVergiNo), QString("42"));
        settings.write(SettingId::DilekVergiNo, "");
        // Settings wrote into the upper-case file found above; an empty value keeps the key with
        // nothing after '='.
        QCOMPARE(readFileBytes(prefix.driveC() + "/windows/MEDROVA.INI"), QByteArray("[Dilek]\r\nVergiNo=\r\n"));
    }

    void noCacheBetweenCalls()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        const Settings settings(secrets);
        settings.write(SettingId::DilekVergiNo, "1");
        prefix.writeFile("drive_c/windows/Medrova.ini", "[Dilek]\r\nVergiNo=2\r\n"); // another writer
        // Each read goes back to the file, so the other writer's value shows at once.
        QCOMPARE(settings.read(SettingId::DilekVergiNo), QString("2"));
    }

    void freshPrefixGetsItsWindowsFolder()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        // With the windows folder gone, the write has to create it before the file.
        QVERIFY(QDir(prefix.driveC() + "/windows").removeRecursively());
        Settings(secrets).write(SettingId::DilekVergiNo, "7");
        QCOMPARE(Settings(secrets).read(SettingId::DilekVergiNo), QString("7"));
    }

    void keysAreFoundWithoutRegardToCase()
    {
        // findSetting matches both section and key without regard to case and gives nullopt for an
        // unknown pair.
        QCOMPARE(findSetting(u"sunucular", u"EMEKAVRUPA"), std::optional(SettingId::ServerEmekAvrupa));
        QCOMPARE(findSetting(u"Medrova", u"YardimSunucusu"), std::optional(SettingId::HelpServer));
        QCOMPARE(findSetting(u"Emek", u"Yok"), std::nullopt);
        QVERIFY(settingKey(SettingId::LokmanSifre).secret);
        QVERIFY(!settingKey(SettingId::LokmanEczKod).secret);
        // findCredentialKeys finds a section's keys without regard to case; the user name key is
        // optional, and for Dilek nothing is found at all.
        const auto lokman = findCredentialKeys(u"LOKMAN");
        QVERIFY(lokman);
        QCOMPARE(lokman->password, SettingId::LokmanSifre);
        QVERIFY(!lokman->userName);
        QCOMPARE(findCredentialKeys(u"Emek")->userName, std::optional(SettingId::EmekIsim));
        QVERIFY(!findCredentialKeys(u"Dilek"));
    }

    // An empty value (missing file, section or key included) reads as the default.
    void emptyReadsAsTheDefault_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("expected");
        // SettingId values go into the int column and are cast back in the test body.
        const int help = int(SettingId::HelpServer);
        const int user = int(SettingId::LorealKullanici);
        const int server = int(SettingId::ServerDilek);
        // The same default answers for a missing file and for an empty value.
        QTest::newRow("help server, no file") << help << QByteArray() << "http://www.kirvo.com.tr";
        QTest::newRow("help server, empty") << help << QByteArray("[Medrova]\r\nYardimSunucusu=\r\n")
                                            << "http://www.kirvo.com.tr";
        QTest::newRow("help server, set") << help << QByteArray("[medrova]\r\nyardimsunucusu=h.example\r\n")
                                          << "h.example";
        QTest::newRow("Loreal user, unset") << user << QByteArray() << "Rk8wQz3NmV5dXa1G";
        QTest::newRow("Loreal user, set") << user << QByteArray("[Loreal]\r\nKullanici=yeni\r\n") << "yeni";
        // A setting with no default reads empty when unset.
        QTest::newRow("server, unset") << server << QByteArray() << "";
        QTest::newRow("server, set") << server << QByteArray("[Sunucular]\r\nDilek=127.0.0.1:8080\r\n")
                                     << "127.0.0.1:8080";
    }
    void emptyReadsAsTheDefault()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, ini);
        QFETCH(QString, expected);
        TestPrefix prefix;
        if (!ini.isEmpty())
            prefix.writeFile("drive_c/windows/Medrova.ini", ini);
        SecretStore secrets(uniqueKeyringService());
        // Every row builds its own prefix and keyring service, so rows share no state.
        QCOMPARE(Settings(secrets).read(SettingId(id)), expected);
    }

    void passwordsNeverReachTheFile()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        const Settings settings(secrets);
        settings.write(SettingId::EmekIsim, "ali");
        // A password setting written through write() goes to the keyring, in the entry named after
        // its section.
        settings.write(SettingId::EmekSifre, "gizli-1");
        QVERIFY(settings.writeSecret(SettingId::YusufpasaSifre, "gizli-2").usable());
        QCOMPARE(settings.read(SettingId::EmekSifre), QString("gizli-1"));
        QCOMPARE(settings.readSecret(SettingId::YusufpasaSifre).value, QString("gizli-2"));
        // A password never written reads NotStored, not an error.
        QCOMPARE(settings.readSecret(SettingId::LokmanSifre).state, SecretState::NotStored);
        // One keyring entry per section.
        QCOMPARE(secrets.read("Emek").value, QString("gizli-1"));
        QCOMPARE(secrets.read("Yusufpasa").value, QString("gizli-2"));
        // Only the user name reached the file; the two passwords left no trace in it.
        QCOMPARE(readFileBytes(Settings::defaultIniFileName()), QByteArray("[Emek]\r\nIsim=ali\r\n"));
        // A second object on the same keyring (the next dialog) sees them.
        SecretStore again(secrets.service());
        // A new SecretStore on the same service name finds the password, so nothing is kept only
        // in the first object.
        QCOMPARE(Settings(again).read(SettingId::EmekSifre), QString("gizli-1"));
    }

    // A clear-text password left in the shared file by an older program moves
    // into the keyring of the user who reads it first, and leaves the file.
    void oldClearTextPasswordMovesIntoTheKeyring()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        // The keyring already holds an older value, which the file's value must replace.
        QVERIFY(secrets.write("Emek", "daha-eski").usable());
        const QString ini = prefix.writeFile("drive_c/windows/Medrova.ini",
                                             "[Emek]\r\nEczKod=E1\r\nSifre=eski\r\nIsim=ali\r\n"
                                             "[Meltem]\r\nSifre=m-eski\r\n");
        const Settings settings(secrets);
        const SecretRead moved = settings.readSecret(SettingId::EmekSifre);
        QCOMPARE(moved.value, QString("eski"));
        QCOMPARE(moved.state, SecretState::Stored);
        // Moved reports that this call took the value out of the file; the Sifre line of the Emek
        // section goes, and the Meltem section is left alone until its own read.
        QCOMPARE(moved.fromFile, SecretRead::FromFile::Moved);
        QCOMPARE(secrets.read("Emek").value, QString("eski")); // the file's, newer than the keyring's
        QCOMPARE(readFileBytes(ini), QByteArray("[Emek]\r\nEczKod=E1\r\nIsim=ali\r\n[Meltem]\r\nSifre=m-eski\r\n"));

        const SecretRead again = settings.readSecret(SettingId::EmekSifre);
        QCOMPARE(again.value, QString("eski"));
        // The second read comes from the keyring alone, so fromFile is No.
        QCOMPARE(again.fromFile, SecretRead::FromFile::No);
        // read() moves it too.
        QCOMPARE(settings.read(SettingId::MeltemSifre), QString("m-eski"));
        // Only the Sifre line goes; the now empty [Meltem] header stays.
        QCOMPARE(readFileBytes(ini), QByteArray("[Emek]\r\nEczKod=E1\r\nIsim=ali\r\n[Meltem]\r\n"));
    }

    void lorealPasswordDefaultsWhenUnset()
    {
        TestPrefix prefix;
        SecretStore secrets(uniqueKeyringService());
        const Settings settings(secrets);
        // With nothing in the keyring this password reads a built-in value.
        QCOMPARE(settings.read(SettingId::LorealSifre), QString("Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V"));
        settings.write(SettingId::LorealSifre, "yeni-hesap");
        QCOMPARE(settings.read(SettingId::LorealSifre), QString("yeni-hesap"));
        // Neither the read nor the write touched the settings file, which still does not exist.
        QVERIFY(!QFile::exists(Settings::defaultIniFileName()));
    }

    void keyringCannotBeUsed()
    {
        TestPrefix prefix;
        // The child runs on a bus without a Secret Service, in this test's prefix.
        const ChildRun run = runKeyringChild(KeyringBus::NoSecretService, "keyringCannotBeUsed");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
};

// Run as a child process on a bus without a Secret Service, in the parent's prefix.
class KeyringChildCases : public QObject
{
    Q_OBJECT

private slots:
    void keyringCannotBeUsed()
    {
        SecretStore secrets(uniqueKeyringService());
        // Settings is made before the file is written; it reads the file on each call, so the
        // order does not matter.
        const Settings settings(secrets);
        const QByteArray old = "[Emek]\r\nSifre=eski\r\n";
        const QString ini = Settings::defaultIniFileName();
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();

        // The old password is still usable, and stays where it is.
        const SecretRead left = settings.readSecret(SettingId::EmekSifre);
        QCOMPARE(left.value, QString("eski"));
        QCOMPARE(left.state, SecretState::Unavailable);
        // The value from the file is still returned, but with the keyring Unavailable it is
        // LeftInFile and the file keeps it.
        QCOMPARE(left.fromFile, SecretRead::FromFile::LeftInFile);
        QCOMPARE(readFileBytes(ini), old);

        // The built-in account of the Loreal service still works.
        QCOMPARE(settings.read(SettingId::LorealSifre), QString("Wb4nMh7QcE2sKd9PoL6gTy3UfA8xRj1V"));

        // Writing fails loudly and never falls back to the file.
        try {
            settings.write(SettingId::MeltemSifre, "yeni");
            QFAIL("no error");
        } catch (const medrova::platform::Error &e) {
            // Only the start of the message is fixed, up to and including '|'.
            QVERIFY2(e.message().startsWith(QString::fromUtf8("Şifre sistemin anahtar zincirine kaydedilemedi.|")),
                     qPrintable(e.message()));
        }
        // writeSecret reports Unavailable in its result instead of raising an error as write()
        // does.
        QCOMPARE(settings.writeSecret(SettingId::LokmanSifre, "yeni").state, SecretState::Unavailable);
        // Neither failed write fell back to the file.
        QCOMPARE(readFileBytes(ini), old);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The limit child must be recognised first, by exactly four arguments, before keyring children
    // and the normal run; '40' becomes a limit of 40 bytes.
    if (arguments.size() == 4 && arguments[1] == "--write-value-under-limit")
        return writeValueUnderLimit(arguments[2], arguments[3].toLongLong());
    KeyringChildCases child;
    // A keyring child runs its slot from KeyringChildCases and exits with that code; only a plain
    // start reaches TestSettings.
    if (const auto exitCode = runKeyringChildCase(argc, argv, &child))
        return *exitCode;
    TestSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
