/*
 * Exercises FileExistsByPattern, FileSizeOf and deleteFileAt against a fresh prefix that fill()
 * builds for each row, so letter case, wildcards, hidden names and folders are checked against
 * known files. Paths are given the Windows way and resolved inside drive C. One test uses a host
 * temporary folder to show that host paths get the same case-insensitive lookup.
 */
#include "TestPrefix.h"
#include "platform/FileSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace medrova::platform;

class TestFileSearch : public QObject
{
    Q_OBJECT

    // drive_c/vorn/tovrik: aktar.exe, Medv.exe (10 bytes), .gizli (hidden),
    // Set/ (folder), bos/ (empty folder)
    static void fill(const TestPrefix &prefix)
    {
        // The sizes differ (2 and 10 bytes, and 1 for the hidden file), so the size tests can tell
        // which file a pattern picked.
        prefix.writeFile("drive_c/vorn/tovrik/aktar.exe", "MZ");
        prefix.writeFile("drive_c/vorn/tovrik/Medv.exe", "0123456789");
        prefix.writeFile("drive_c/vorn/tovrik/.gizli", "h");
        QDir().mkpath(prefix.onDriveC("vorn/tovrik/Set"));
        QDir().mkpath(prefix.onDriveC("vorn/bos"));
    }

private slots:
    void existsByPattern_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("exact file") << "c:\\vorn\\tovrik\\aktar.exe" << true;
        QTest::newRow("other case") << "C:\\VORN\\Tovrik\\AKTAR.EXE" << true;
        QTest::newRow("missing file") << "c:\\vorn\\tovrik\\yok.exe" << false;
        QTest::newRow("missing folder") << "c:\\yok\\tovrik\\aktar.exe" << false;
        QTest::newRow("folder counts") << "c:\\vorn\\tovrik\\set" << true;
        QTest::newRow("hidden file") << "c:\\vorn\\tovrik\\.GIZLI" << true;
        QTest::newRow("star") << "c:\\vorn\\tovrik\\*.EXE" << true;
        QTest::newRow("star no match") << "c:\\vorn\\tovrik\\*.xml" << false;
        QTest::newRow("question") << "c:\\vorn\\tovrik\\Med?.exe" << true;
        // '?' stands for exactly one character, so "Me?.exe" needs a three-letter stem and cannot
        // match "Medv.exe".
        QTest::newRow("question is one char") << "c:\\vorn\\tovrik\\Me?.exe" << false;
        QTest::newRow("star matches hidden") << "c:\\vorn\\tovrik\\.g*" << true;
        QTest::newRow("star matches folder") << "c:\\vorn\\tovrik\\s*" << true;
        QTest::newRow("star star") << "c:\\vorn\\*o*" << true;
        // Neither "tovrik" nor "bos" contains a dot, yet "*.*" still matches, as the Windows
        // convention has it.
        QTest::newRow("star dot star, no dot names") << "c:\\vorn\\*.*" << true;
        // "bos" exists but has no entries, so a pattern inside it finds nothing.
        QTest::newRow("empty folder") << "c:\\vorn\\bos\\*" << false;
        QTest::newRow("trailing backslash") << "c:\\vorn\\tovrik\\" << false;
        QTest::newRow("empty path") << "" << false;
    }
    void existsByPattern()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        TestPrefix prefix;
        fill(prefix);
        QCOMPARE(FileExistsByPattern(path), expected);
    }

    void hostPathsSearchIgnoringCaseToo()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("DelFile.Exe"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        f.close();
        QVERIFY(FileExistsByPattern(dir.filePath("delfile.exe")));
        QVERIFY(FileExistsByPattern(dir.filePath("DEL*")));
        QCOMPARE(FileSizeOf(dir.filePath("DelFile.exe")), 3);
        QVERIFY(deleteFileAt(dir.filePath("DelFile.exe")));
        QVERIFY(!QFile::exists(f.fileName()));
    }

    void sizeOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expected");
        QTest::newRow("file") << "c:\\vorn\\tovrik\\medv.exe" << 10;
        // Only a name order that ignores case puts "aktar.exe" (2 bytes) before "Medv.exe" (10
        // bytes). Plain byte order would sort the capital M first and give 10.
        QTest::newRow("pattern, first file in name order") << "c:\\vorn\\tovrik\\*.exe" << 2;
        // "s*" matches only the folder "Set", and a folder gives size 0 just as a missing file
        // does.
        QTest::newRow("pattern skips folders") << "c:\\vorn\\tovrik\\s*" << 0;
        QTest::newRow("folder") << "c:\\vorn\\tovrik" << 0;
        QTest::newRow("missing") << "c:\\vorn\\tovrik\\yok.exe" << 0;
        QTest::newRow("hidden") << "c:\\vorn\\tovrik\\.gizli" << 1;
    }
    void sizeOf()
    {
        QFETCH(QString, path);
        QFETCH(int, expected);
        TestPrefix prefix;
        fill(prefix);
        QCOMPARE(FileSizeOf(path), expected);
    }

    void sizeOfLargeFileWrapsTo32Bits()
    {
        TestPrefix prefix;
        QFile f(prefix.writeFile("drive_c/big.bin", ""));
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (!f.resize(qint64(0x80000000) + 5)) // sparse where the file system allows it
            QSKIP("cannot make a 2 GiB file here");
        f.close();
        // 0x80000005 bytes do not fit in 32 bits. The expected value is that count truncated to a
        // qint32, which is -2147483643.
        QCOMPARE(FileSizeOf("c:\\BIG.bin"), qint32(0x80000005u));
    }

    void deleteFile()
    {
        TestPrefix prefix;
        fill(prefix);
        QVERIFY(deleteFileAt("c:\\VORN\\tovrik\\DelFile.Exe") == false); // not there
        prefix.writeFile("drive_c/vorn/tovrik/DelFile.exe", "x");
        QVERIFY(deleteFileAt("c:\\VORN\\tovrik\\DelFile.Exe"));
        QVERIFY(!QFile::exists(prefix.onDriveC("vorn/tovrik/DelFile.exe")));
        // deleteFileAt returns false for a folder and leaves it in place, as the next check
        // confirms.
        QVERIFY(!deleteFileAt("c:\\vorn\\tovrik\\Set")); // folders are not files
        QVERIFY(QFileInfo(prefix.onDriveC("vorn/tovrik/Set")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
