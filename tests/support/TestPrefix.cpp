#include "TestPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestPrefix::TestPrefix()
    : m_oldPrefix(qgetenv("WINEPREFIX"))
    , m_hadOldPrefix(qEnvironmentVariableIsSet("WINEPREFIX"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("drive_c/windows"));
    qputenv("WINEPREFIX", QFile::encodeName(m_dir.path()));
}

TestPrefix::~TestPrefix()
{
    if (m_hadOldPrefix)
        qputenv("WINEPREFIX", m_oldPrefix);
    else
        qunsetenv("WINEPREFIX");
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
