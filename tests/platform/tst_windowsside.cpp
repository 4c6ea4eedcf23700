// The pure logic of the Windows side of the platform layer (path text,
// registry value decoding, the settings file's place and copy on write,
// command-line quoting, PE headers), which runs the same everywhere.
#include "TestPrefix.h"
#include "platform/ProfileFile.h"
#include "platform/ProfilePlace.h"
#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"
#include "platform/WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace medrova::platform;

namespace {

// Raw UTF-16 code units of text in host byte order, two octets per unit: 'C:\A' gives 4 units, 8
// octets.
QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Creates missing parent folders first; a failed open returns from this helper only, since
    // QVERIFY returns from the function it is in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestWindowsSide : public QObject
{
    Q_OBJECT

private slots:
    void pathComponents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("components");
        // Drive and empty parts are dropped, either separator splits, '.' is skipped and '..'
        // removes the previous component: 'c:\a\.\b\..\c' gives a, then b, which '..' removes,
        // then c, leaving a and c.
        QTest::newRow("plain") << "c:\\vorn\\tolmar\\data\\" << QStringList{"vorn", "tolmar", "data"};
        QTest::newRow("either separator, repeated") << "C:/vorn\\\\tovrik//set" << QStringList{"vorn", "tovrik", "set"};
        QTest::newRow("dots") << "c:\\a\\.\\b\\..\\c" << QStringList{"a", "c"};
        // A '..' at the root is ignored, so the result never climbs above the drive.
        QTest::newRow("never above the root") << "c:\\..\\..\\x" << QStringList{"x"};
        QTest::newRow("drive alone") << "d:" << QStringList{};
        QTest::newRow("Windows folder") << "C:/Windows" << QStringList{"Windows"};
    }
    void pathComponents()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, components);
        QCOMPARE(windowsPathComponents(path), components);
    }

    void registryText_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text"); // "<none>": not text
        const QString path = QString::fromUtf8("C:\\Ajan\\Çıktı");
        // Text and expand-string types decode to the string up to its NUL terminator; an expand
        // string keeps its %SystemDrive% unexpanded.
        QTest::newRow("text with its terminator") << RegistryTextType << utf16(path) + QByteArray(2, '\0') << path;
        QTest::newRow("expand string, unexpanded") << RegistryExpandTextType
                                                   << utf16("%SystemDrive%\\Ajan") + QByteArray(2, '\0')
                                                   << "%SystemDrive%\\Ajan";
        QTest::newRow("terminator left out") << RegistryTextType << utf16(path) << path;
        // Nine octets make four whole units and a spare octet, which is dropped, so the result is
        // C:\A.
        QTest::newRow("odd last octet dropped") << RegistryTextType << utf16("C:\\A") + "\x42" << "C:\\A";
        // Whatever follows the first NUL unit is discarded.
        QTest::newRow("text ends at the first NUL") << RegistryTextType << utf16("C:\\A") + QByteArray(2, '\0') + utf16("x")
                                                    << "C:\\A";
        QTest::newRow("empty") << RegistryTextType << QByteArray() << "";
        // Any other type, even multi-string data that holds text, yields no value.
        QTest::newRow("dword") << quint32(4) << QByteArray("\x01\0\0\0", 4) << "<none>";
        QTest::newRow("binary") << quint32(3) << utf16("C:\\A") << "<none>";
        QTest::newRow("multi string") << quint32(7) << utf16("C:\\A") + QByteArray(4, '\0') << "<none>";
    }
    void registryText()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        QCOMPARE(decodeRegistryText(type, data).value_or("<none>"), text);
    }

    void settingsPlaceOnWindows_data()
    {
        QTest::addColumn<QString>("localAppData");
        QTest::addColumn<QString>("windowsFolder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("olderFiles");
        QTest::newRow("usual") << "C:/Users/eczaci/AppData/Local" << "C:/Windows"
                               << "C:/Users/eczaci/AppData/Local/Medrova/Medrova.ini"
                               << QStringList{"C:/Users/eczaci/AppData/Local/VirtualStore/Windows/Medrova.ini",
                                              "C:/Windows/Medrova.ini"};
        // Trailing separators of the local data folder are dropped; the Windows folder text is
        // kept as given and joined with '/', while the VirtualStore copy uses only its last
        // component, WINNT.
        QTest::newRow("Windows on another drive, trailing separators")
            << "D:/Profiles/eczaci/Local/" << "D:\\WINNT\\"
            << "D:/Profiles/eczaci/Local/Medrova/Medrova.ini"
            << QStringList{"D:/Profiles/eczaci/Local/VirtualStore/WINNT/Medrova.ini", "D:\\WINNT/Medrova.ini"};
    }
    void settingsPlaceOnWindows()
    {
        QFETCH(QString, localAppData);
        QFETCH(QString, windowsFolder);
        QFETCH(QString, file);
        QFETCH(QStringList, olderFiles);
        const ProfilePlace place = windowsProfilePlace(localAppData, windowsFolder, "Medrova.ini");
        QCOMPARE(place.file, file);
        QCOMPARE(place.olderFiles, olderFiles);
    }

    // Until the user's own file exists, the older copies are read in order;
    // the first write starts from the copy read and leaves it as it was.
    void olderSettingsAreReadThenCopiedOnWrite()
    {
        TestPrefix prefix;
        // Both folders lie under the prefix, so the test never touches real system folders.
        const ProfilePlace place = windowsProfilePlace(prefix.root() + "/Local", prefix.driveC() + "/windows",
                                                       "Medrova.ini");
        const QString &virtualStore = place.olderFiles[0];
        const QString &windows = place.olderFiles[1];
        const ProfileFile file(place.file, place.olderFiles);
        QCOMPARE(file.read("Dilek", "VergiNo"), QString());

        writeFile(windows, "[Dilek]\r\nVergiNo=1\r\n[Emek]\r\nEczKod=E1\r\n");
        // sourceFile names the file reads come from while the user's own file is missing: the
        // Windows copy while it is the only one, then the VirtualStore copy, which comes first in
        // olderFiles.
        QCOMPARE(file.sourceFile(), windows);
        QCOMPARE(file.read("Dilek", "VergiNo"), QString("1"));
        writeFile(virtualStore, "[Dilek]\r\nVergiNo=2\r\n");
        QCOMPARE(file.sourceFile(), virtualStore);
        QCOMPARE(file.read("Dilek", "VergiNo"), QString("2"));
        QCOMPARE(file.read("Emek", "EczKod"), QString()); // one file stands in, not a merge

        // The first write copies the source file, applies the change and writes the user's own
        // file, leaving the VirtualStore copy as it was; from then on reads come from the own
        // file.
        file.write("Dilek", "VergiNo", "3");
        QCOMPARE(readFileBytes(place.file), QByteArray("[Dilek]\r\nVergiNo=3\r\n"));
        QCOMPARE(readFileBytes(virtualStore), QByteArray("[Dilek]\r\nVergiNo=2\r\n"));
        QCOMPARE(file.sourceFile(), place.file);
        QCOMPARE(file.read("Dilek", "VergiNo"), QString("3"));

        // A removal is a write too.
        QFile::remove(place.file);
        QFile::remove(virtualStore);
        // With the own file and the VirtualStore copy gone, the source falls back to the Windows
        // copy, and removing a key from it still writes the own file, keeping the emptied [Emek]
        // header.
        file.remove("Emek", "EczKod");
        QCOMPARE(readFileBytes(place.file), QByteArray("[Dilek]\r\nVergiNo=1\r\n[Emek]\r\n"));
        QCOMPARE(readFileBytes(windows), QByteArray("[Dilek]\r\nVergiNo=1\r\n[Emek]\r\nEczKod=E1\r\n"));
    }

    void settingsPlaceInThePrefix()
    {
        TestPrefix prefix;
        // profilePlace gives the file in the prefix's windows folder and no older copies.
        const ProfilePlace place = profilePlace();
        QCOMPARE(place.file, prefix.driveC() + "/windows/Medrova.ini");
        QVERIFY(place.olderFiles.isEmpty());
    }

    void commandLineQuoting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        // Arguments are quoted only when empty or holding a blank, tab or quote; backslashes are
        // doubled only where a quote follows them, the closing quote included.
        QTest::newRow("plain") << QStringList{"F6"} << "F6";
        QTest::newRow("blank") << QStringList{"a b"} << "\"a b\"";
        QTest::newRow("empty") << QStringList{"", "x"} << "\"\" x";
        QTest::newRow("quote") << QStringList{"a\"b"} << "\"a\\\"b\"";
        QTest::newRow("backslashes alone stay") << QStringList{"c:\\vorn\\"} << "c:\\vorn\\";
        QTest::newRow("backslashes before the closing quote doubled")
            << QStringList{"c:\\Program Files\\"} << "\"c:\\Program Files\\\\\"";
        // The argument x\"y has one backslash before a quote; it becomes two, and a third escapes
        // the quote, giving "x\\\"y".
        QTest::newRow("backslashes before a quote doubled") << QStringList{"x\\\"y"} << "\"x\\\\\\\"y\"";
        QTest::newRow("backslashes inside stay") << QStringList{"a\\\\b c"} << "\"a\\\\b c\"";
        QTest::newRow("tab") << QStringList{"a\tb", "F15"} << "\"a\tb\" F15";
    }
    void commandLineQuoting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        QCOMPARE(windowsArgumentText(arguments), text);
        // The program path is quoted even though it has no blank, and one space separates it from
        // the arguments.
        QCOMPARE(windowsCommandLine("C:\\vorn\\tovrik\\aktar.exe", arguments),
                 "\"C:\\vorn\\tovrik\\aktar.exe\" " + text);
    }

    void peMachines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("machine"); // -1: not a PE file
        QTest::newRow("32-bit") << peImage(PeMachineI386) << int(PeMachineI386);
        QTest::newRow("64-bit") << peImage(PeMachineAmd64) << int(PeMachineAmd64);
        // An image cut short after the signature is still recognised as PE but reports machine 0,
        // unlike the non-PE row.
        QTest::newRow("cut after the signature") << peImage(PeMachineI386).left(0x84) << 0;
        QTest::newRow("not PE") << QByteArray("\x7F" "ELF", 4) + QByteArray(200, '\0') << -1;
    }
    void peMachines()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, machine);
        TestPrefix prefix;
        const auto found = peMachine(prefix.writeFile("Galenos.dll", content));
        // -1 stands for no result, so a cut image and a non-PE file stay apart.
        QCOMPARE(found ? int(*found) : -1, machine);
        // thisPeMachine follows the build's pointer size: 8 octets give the 64-bit machine,
        // otherwise the 32-bit one.
        QCOMPARE(thisPeMachine(), sizeof(void *) == 8 ? PeMachineAmd64 : PeMachineI386);
    }
};

QTEST_GUILESS_MAIN(TestWindowsSide)
#include "tst_windowsside.moc"
