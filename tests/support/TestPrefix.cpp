#include "TestPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

SharedWinePrefix::SharedWinePrefix(const QStringList &clean)
    : m_clean(clean)
    , m_oldPrefix(qgetenv("WINEPREFIX"))
    , m_hadOldPrefix(qEnvironmentVariableIsSet("WINEPREFIX"))
{
    const QString prepared = qEnvironmentVariable("MEDROVA_WINE_PREFIX");
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty()) {
        m_problem = QStringLiteral("wine is not installed");
        return;
    }
    if (prepared.isEmpty() || !QFileInfo::exists(prepared + QStringLiteral("/system.reg"))) {
        m_problem = QStringLiteral("no prepared Wine prefix (the wine_prefix_setup test makes it)");
        return;
    }
    m_root = QFileInfo(prepared).canonicalFilePath();
    qputenv("WINEPREFIX", QFile::encodeName(m_root));
    removeFolders();
}

SharedWinePrefix::~SharedWinePrefix()
{
    if (!isReady())
        return;
    removeFolders();
    if (m_hadOldPrefix)
        qputenv("WINEPREFIX", m_oldPrefix);
    else
        qunsetenv("WINEPREFIX");
}

void SharedWinePrefix::removeFolders() const
{
    for (const QString &folder : m_clean)
        QDir(onDriveC(folder)).removeRecursively();
}
