#pragma once
// A throw-away Wine-style prefix for one test: sets WINEPREFIX to a fresh
// temporary folder (with drive_c/windows) and restores the old value after.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestPrefix
{
public:
    TestPrefix();
    ~TestPrefix();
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
    QByteArray m_oldPrefix;
    bool m_hadOldPrefix = false;
};

// Reads a fixture file that lives beside the test's sources.
QByteArray readFixture(const QString &sourceDir, const QString &name);

// The whole content of a file; empty when it cannot be read.
QByteArray readFileBytes(const QString &path);
