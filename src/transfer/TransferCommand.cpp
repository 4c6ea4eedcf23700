#include "TransferCommand.h"

#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/FileSearch.h"
#include "platform/MessageSink.h"
#include "platform/ProgramLauncher.h"
#include "platform/WindowsPath.h"

#include <QSaveFile>
#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace medrova::transfer {

using platform::Error;
using platform::FileExistsByPattern;
using platform::MessageSink;

QStringList hostWholesalerNames()
{
    return {
        u"Hedef Ecza Deposu"_s,     u"İzmir Ecza Koop."_s,      u"İstanbul Ecza Koop."_s,
        u"Bursa Ecza Koop."_s,      u"Selçuk Ecza Deposu"_s,    u"Galenos Ecza Deposu"_s,
        u"Dilek Ecza Deposu"_s,     u"Emek Ecza Deposu"_s,      u"Vet-iş Ecza Deposu"_s,
        u"Nevzat Ecza Deposu"_s,    u"Vetilpa Ecza Deposu"_s,   u"Loreal Ecza Deposu"_s,
        u"Çınar Ecza Deposu"_s,     u"Yusufpaşa Ecza Deposu"_s, u"Meltem Ecza Deposu"_s,
        u"Lokman Ecza Deposu"_s,
    };
}

QByteArray wholesalerNameList()
{
    QByteArray content;
    const QStringList names = hostWholesalerNames();
    for (const QString &name : names)
        content += platform::encode1254(name) + "\r\n";
    return content;
}

TransferCommand::TransferCommand(QString dataFolder, MessageSink &messages)
    : m_dataFolder(std::move(dataFolder))
    , m_messages(messages)
{
}

QString TransferCommand::toolPath() const
{
    return m_dataFolder.left(3) + QStringView(TransferTexts::ToolOnDrive);
}

QString TransferCommand::toolArgument(int wholesalerCode)
{
    return u"F"_s + QString::number(wholesalerCode);
}

void TransferCommand::writeNameList() const
{
    const QString path = QStringView(TransferTexts::NameListFile).toString();
    const QByteArray content = wholesalerNameList();
    // The host's file: replaced in one rename, never left half-written.
    QSaveFile file(platform::existingHostPath(path));
    // Unbuffered: a failed write must fail commit() too (platform/README.md).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(u"Cannot create file \""_s + path + u"\". "_s + file.errorString());
    if (file.write(content) != content.size() || !file.commit())
        throw Error(u"Cannot write file \""_s + path + u"\". "_s + file.errorString());
}

void TransferCommand::run(int wholesalerCode)
{
    // The list comes first: the host reads it when its tool starts.
    writeNameList();

    const QString tool = toolPath();
    if (!FileExistsByPattern(tool)) {
        m_messages.information(QStringView(TransferTexts::ToolMissing).toString());
        return;
    }
    const platform::LaunchResult launch =
        platform::startProgram(tool, {toolArgument(wholesalerCode)}, platform::ShowMode::Show);
    // A start that failed (no wine for a Windows tool, say) is said, not hidden.
    if (!launch.started)
        m_messages.information(launch.problem.isEmpty() ? tool + u" başlatılamadı."_s : launch.problem);
}

} // namespace medrova::transfer
