#pragma once
// A throw-away Wine-style prefix for one test: sets WINEPREFIX to a fresh
// temporary folder (with drive_c/windows) and restores the old value after.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Sets WINEPREFIX while it lives and gives the value before back after.
class WinePrefixVariable
{
public:
    explicit WinePrefixVariable(const QString &prefix);
    ~WinePrefixVariable();
    WinePrefixVariable(const WinePrefixVariable &) = delete;
    WinePrefixVariable &operator=(const WinePrefixVariable &) = delete;

private:
    QByteArray m_oldPrefix;
    bool m_hadOldPrefix = false;
};

class TestPrefix
{
public:
    TestPrefix();
    TestPrefix(const TestPrefix &) = delete;
    TestPrefix &operator=(const TestPrefix &) = delete;

    QString root() const { return m_dir.path(); }
    QString driveC() const { return m_dir.path() + QStringLiteral("/drive_c"); }
    // Host path under drive_c for a relative path written with '/'.
    QString onDriveC(const QString &relative) const;
    // Writes a file (creating folders) under the prefix root; returns its path.
    QString writeFile(const QString &relativeToRoot, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
    WinePrefixVariable m_variable{m_dir.path()};
};

// Reads a fixture file that lives beside the test's sources.
QByteArray readFixture(const QString &sourceDir, const QString &name);

// The whole content of a file; empty when it cannot be read.
QByteArray readFileBytes(const QString &path);

// The smallest file that reads as a Windows executable: "MZ", the PE
// header's offset at 0x3C, there the signature "PE\0\0" and the machine
// field (0x014C: 32-bit x86), then the rest of the file header as zeros.
QByteArray peImage(quint16 machine = 0x014C, quint32 peOffset = 0x80);

// The Wine prefix that the fixture of the WINE tests prepared for this run
// (MEDROVA_WINE_PREFIX), the current WINEPREFIX while the object lives. Not
// ready (the test skips) without wine or without that prefix. The folders
// of drive_c named with clean() are removed when it is made and again when
// it goes, so each test starts from the prefix as prepared.
class SharedWinePrefix
{
public:
    explicit SharedWinePrefix(const QStringList &clean = {});
    ~SharedWinePrefix();
    SharedWinePrefix(const SharedWinePrefix &) = delete;
    SharedWinePrefix &operator=(const SharedWinePrefix &) = delete;

    bool isReady() const { return !m_root.isEmpty(); }
    // Why it is not ready.
    QString problem() const { return m_problem; }
    QString root() const { return m_root; }
    QString onDriveC(const QString &relative) const { return m_root + QStringLiteral("/drive_c/") + relative; }

private:
    void removeFolders() const;

    QString m_root;
    QString m_problem;
    QStringList m_clean;
    std::optional<WinePrefixVariable> m_variable; // once ready
};
