/*
 * Implements the prefixes and small file helpers of the tests. TestPrefix gets a fresh
 * QTemporaryDir, and its WinePrefixVariable member points WINEPREFIX at it for the object's life.
 * SharedWinePrefix points WINEPREFIX at the prepared prefix named by MEDROVA_WINE_PREFIX instead,
 * and clears its listed drive_c folders when made and when destroyed. peImage builds the bytes of
 * a minimal executable header.
 */
#include "TestPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

WinePrefixVariable::WinePrefixVariable(const QString &prefix)
    : m_oldPrefix(qgetenv("WINEPREFIX"))
    , m_hadOldPrefix(qEnvironmentVariableIsSet("WINEPREFIX"))
{
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
}

WinePrefixVariable::~WinePrefixVariable()
{
    if (m_hadOldPrefix)
        qputenv("WINEPREFIX", m_oldPrefix);
    else
        qunsetenv("WINEPREFIX");
}

TestPrefix::TestPrefix()
{
    // drive_c/windows is created so that the temporary folder has a prefix's layout.
    QDir(m_dir.path()).mkpath(QStringLiteral("drive_c/windows"));
}

QString TestPrefix::onDriveC(const QString &relative) const
{
    return driveC() + QLatin1Char('/') + relative;
}

QString TestPrefix::writeFile(const QString &relativeToRoot, const QByteArray &content) const
{
    const QString path = m_dir.path() + QLatin1Char('/') + relativeToRoot;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // qFatal stops the test here rather than letting it go on without the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

QByteArray readFixture(const QString &sourceDir, const QString &name)
{
    QFile f(sourceDir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(f.fileName()));
    return f.readAll();
}

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray peImage(quint16 machine, quint32 peOffset)
{
    // The 24 bytes after the offset are the 4-byte signature and the 20-byte file header; the
    // default offset 0x80 gives 152 bytes.
    QByteArray bytes(qsizetype(peOffset) + 24, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    qToLittleEndian<quint32>(peOffset, bytes.data() + 0x3C);
    // Replacing 4 bytes with 4 bytes overwrites in place and keeps the size.
    bytes.replace(peOffset, 4, QByteArray("PE\0\0", 4));
    qToLittleEndian<quint16>(machine, bytes.data() + peOffset + 4);
    return bytes;
}

SharedWinePrefix::SharedWinePrefix(const QStringList &clean)
    : m_clean(clean)
{
    const QString prepared = qEnvironmentVariable("MEDROVA_WINE_PREFIX");
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty()) {
        m_problem = QStringLiteral("wine is not installed");
        return;
    }
    // Only a folder with system.reg counts as a prepared prefix.
    if (prepared.isEmpty() || !QFileInfo::exists(prepared + QStringLiteral("/system.reg"))) {
        m_problem = QStringLiteral("no prepared Wine prefix (the wine_prefix_setup test makes it)");
        return;
    }
    m_root = QFileInfo(prepared).canonicalFilePath();
    m_variable.emplace(m_root);
    removeFolders();
}

SharedWinePrefix::~SharedWinePrefix()
{
    // This runs only when ready, because otherwise m_root is empty and onDriveC would build paths
    // that start at "/drive_c/".
    if (isReady())
        removeFolders();
}

void SharedWinePrefix::removeFolders() const
{
    for (const QString &folder : m_clean)
        QDir(onDriveC(folder)).removeRecursively();
}
