#include "ProgramLauncher.h"

#include "WindowsPath.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace medrova::platform {

bool isWindowsExecutable(const QString &hostFile)
{
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray dosHeader = file.read(64);
    if (dosHeader.size() < 64 || !dosHeader.startsWith("MZ"))
        return false;
    // e_lfanew: where the PE header starts.
    const quint32 peOffset = qFromLittleEndian<quint32>(dosHeader.constData() + 0x3C);
    if (peOffset > file.size() - 4 || !file.seek(peOffset))
        return false;
    return file.read(4) == QByteArrayView("PE\0\0", 4);
}

bool isWineInstalled()
{
    return !QStandardPaths::findExecutable(u"wine"_s).isEmpty();
}

LaunchResult startProgram(const QString &program, const QStringList &arguments, ShowMode mode)
{
    // How the window shows is the Windows program's own business under wine.
    Q_UNUSED(mode);
    LaunchResult result;
    const QString file = existingHostPath(program);
    const QFileInfo info(file);
    if (!info.isFile()) {
        result.problem = program + u" bulunamadı."_s;
        return result;
    }

    QProcess process;
    process.setWorkingDirectory(info.absolutePath());
    if (isWindowsExecutable(file)) {
        const QString wine = QStandardPaths::findExecutable(u"wine"_s);
        if (wine.isEmpty()) {
            result.problem = program + u" bir Windows programıdır; çalıştırmak için Wine kurulu olmalıdır."_s;
            return result;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"WINEPREFIX"_s, winePrefix());
        process.setProcessEnvironment(environment);
        process.setProgram(wine);
        process.setArguments(QStringList{info.absoluteFilePath()} + arguments);
    } else {
        process.setProgram(info.absoluteFilePath());
        process.setArguments(arguments);
    }
    result.started = process.startDetached(&result.processId);
    if (!result.started)
        result.problem = program + u" başlatılamadı: "_s + process.errorString();
    return result;
}

} // namespace medrova::platform
