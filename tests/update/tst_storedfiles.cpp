#include "TestPrefix.h"

#include "platform/Error.h"
#include "platform/NativeLibrary.h"
#include "platform/WindowsPath.h"
#include "update/StartupFiles.h"
#include "update/StoredFileFormat.h"
#include "update/StoredFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <zlib.h>

using namespace medrova;
using namespace medrova::platform;
using namespace medrova::update;

namespace {

// Inflates with zlib itself, not with the code under test.
QByteArray inflateAll(const QByteArray &stream)
{
    // uncompress needs all its output space up front. Any error, including a plain form over 64
    // MiB, gives an empty result. packAndUnpack would then fail on its four-octet check.
    QByteArray out(64 * 1024 * 1024, Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(stream.constData()),
                   uLong(stream.size()))
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QByteArray deflateAll(const QByteArray &plain)
{
    // compressBound is the worst-case size, so compress2 has room. It then sets `size` to the real
    // length, and left() cuts to it.
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
              uLong(plain.size()), Z_BEST_COMPRESSION);
    return out.left(qsizetype(size));
}

// The folder is in Windows form with a closing backslash. Test files for it are written under
// drive_c/Program Files/Medrova/ of the prefix.
const QString ProgramFolder = QStringLiteral("c:\\Program Files\\Medrova\\");

} // namespace

class TestStoredFiles : public QObject
{
    Q_OBJECT

private slots:
    void storedFilesAreTheBuiltOnesInTheFixedForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("original");
        QTest::newRow("Galenos") << "Galenos" << GALENOS_LIBRARY_FILE;
        QTest::newRow("DelFile") << "DelFile" << DELFILE_PROGRAM_FILE;
    }
    void storedFilesAreTheBuiltOnesInTheFixedForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, original);
        const QByteArray packed = packedStoredFile(name);
        // RFC 1950 header of a level 9 stream.
        QCOMPARE(quint8(packed[0]), quint8(0x78));
        QCOMPARE(quint8(packed[1]), quint8(0xDA));
        const QByteArray plain = inflateAll(packed);
        const QByteArray file = readFileBytes(original);
        QVERIFY(!file.isEmpty());
        // The first four plain octets hold the file size, little-endian. The rest must equal the
        // built file exactly, with nothing after it.
        QCOMPARE(qFromLittleEndian<quint32>(plain.constData()), quint32(file.size()));
        QVERIFY(plain.mid(4) == file);
        QVERIFY(storedFileNames().contains(name));
    }

    void packAndUnpack_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Even empty content packs to a stream, because the four length octets are still there
        // (holding 0).
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Galenos\r\n");
        QTest::newRow("binary, NULs and high bytes") << QByteArray("\0\xff\x01MZ\x90", 6).repeated(5000);
    }
    void packAndUnpack()
    {
        QFETCH(QByteArray, content);
        const QByteArray packed = packStoredFile(content);
        // Whatever the content, the inflated form starts with the four length octets.
        QCOMPARE(inflateAll(packed).left(4).size(), 4);
        QCOMPARE(unpackStoredFile(packed), content);
    }

    void damagedStreamsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray good = packStoredFile(QByteArray(1000, 'a'));
        QTest::newRow("not zlib") << QByteArray("plain text, not a stream");
        QTest::newRow("cut short") << good.left(good.size() / 2);
        // The last octet of a zlib stream belongs to its Adler-32 trailer, so overwriting it
        // breaks the checksum.
        QTest::newRow("checksum broken") << QByteArray(good).replace(good.size() - 1, 1, "\x00");
        QByteArray shortFile(4, '\0');
        qToLittleEndian<quint32>(50, shortFile.data());
        // The length octets claim 50, but "only ten!!" supplies just 10 octets after them.
        QTest::newRow("length beyond the octets") << deflateAll(shortFile + "only ten!!");
        QTest::newRow("no length") << QByteArray("\x78\xda\x03\x00\x00\x00\x00\x01", 8);
    }
    void damagedStreamsAreRefused()
    {
        QFETCH(QByteArray, stream);
        QVERIFY_THROWS_EXCEPTION(Error, unpackStoredFile(stream));
    }

    void extractByNameWithoutRegardToCase()
    {
        TestPrefix prefix;
        QDir().mkpath(prefix.onDriveC("Medrova"));
        ExtractStoredFile("dELfILE", "c:\\Medrova\\DelFile.Exe");
        QVERIFY(readFileBytes(prefix.onDriveC("Medrova/DelFile.Exe")) == readFileBytes(DELFILE_PROGRAM_FILE));
        // The companion can be started where permissions matter.
        QVERIFY(QFileInfo(prefix.onDriveC("Medrova/DelFile.Exe")).isExecutable());
        try {
            ExtractStoredFile("Galenos2", "c:\\Medrova\\x");
            QFAIL("unknown name extracted");
        } catch (const Error &error) {
            // An unknown name throws an Error whose message names it.
            QVERIFY(error.message().contains("Galenos2"));
        }
    }

    void extractionWriteFailureNamesThePath()
    {
        TestPrefix prefix;
        try {
            ExtractStoredFile("Galenos", "c:\\no\\such\\folder\\Galenos.dll");
            QFAIL("written into a missing folder");
        } catch (const Error &error) {
            // The message starts with the path in the Windows form it was given, quoted and
            // followed by ". ".
            QVERIFY2(error.message().startsWith("Cannot create file \"c:\\no\\such\\folder\\Galenos.dll\". "),
                     qPrintable(error.message()));
        }
    }

    void startupRemovesTheCompanionAndWritesAndLoadsGalenos()
    {
        TestPrefix prefix;
        // A companion left in another case, and a stale library.
        const QString companion = prefix.writeFile("drive_c/Program Files/Medrova/delfile.EXE", "old companion");
        const QString handOver = prefix.writeFile("drive_c/Program Files/Medrova/DelFile.Txt", "MedrovaHandOver=1\r\n");
        // There are 900000 octets of 'x', so a library that loads can only be the freshly written
        // one.
        const QString stale = prefix.writeFile("drive_c/Program Files/Medrova/Galenos.dll", QByteArray(900000, 'x'));
        StartupFiles startup(ProgramFolder);
        startup.removeLeftOverCompanion();
        QVERIFY(!QFile::exists(companion));
        QVERIFY(!QFile::exists(handOver));
        // A second call finds neither file and must neither throw nor touch anything else.
        startup.removeLeftOverCompanion(); // nothing there: nothing happens

        platform::NativeLibrary library = startup.writeAndLoadGalenos();
        QVERIFY2(library.isLoaded(), qPrintable(library.errorString()));
        // The stale path now holds the built library, so the write replaced the existing file.
        QVERIFY(readFileBytes(stale) == readFileBytes(GALENOS_LIBRARY_FILE));
        // Both names must resolve, which shows the loaded file is the real library and not just
        // any file that opened.
        QVERIFY(library.resolve("Ayarlar"));
        QVERIFY(library.resolve("FaturalariYukle"));
        library.unload();

        // Written at every start, also over the copy of the previous one.
        platform::NativeLibrary again = startup.writeAndLoadGalenos();
        QVERIFY(again.isLoaded());
    }

    void galenosWriteFailureThrowsAndLoadsNothing()
    {
        TestPrefix prefix;
        // The folder does not exist, so writing the library fails. An Error must be thrown instead
        // of a library being returned.
        StartupFiles startup(QStringLiteral("c:\\missing\\"));
        QVERIFY_THROWS_EXCEPTION(Error, startup.writeAndLoadGalenos());
    }
};

QTEST_GUILESS_MAIN(TestStoredFiles)
#include "tst_storedfiles.moc"
