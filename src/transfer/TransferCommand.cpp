/*
 * Runs the transfer. The wholesaler names are encoded in code page 1254 and written to the host's
 * fixed path in a single replace. Then the tool is looked for on the data folder's drive and
 * started with the wholesaler code. A missing tool or a failed start is reported through the
 * message sink, while a failed write throws before the tool is looked for.
 */
#include "TransferCommand.h"

#include "platform/Codepage1254.h"
#include "platform/Error.h"
#include "platform/FileReplace.h"
#include "platform/FileSearch.h"
#include "platform/MessageSink.h"
#include "platform/ProgramLauncher.h"
#include "platform/WindowsPath.h"

#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace medrova::transfer {

using platform::Error;
using platform::FileExistsByPattern;
using platform::MessageSink;

QByteArray wholesalerNameList(const QStringList &hostNames)
{
    QByteArray content;
    for (const QString &name : hostNames)
        content += platform::encode1254(name) + "\r\n";
    return content;
}

TransferCommand::TransferCommand(QString dataFolder, QStringList hostNames, MessageSink &messages)
    : m_dataFolder(std::move(dataFolder))
    , m_hostNames(std::move(hostNames))
    , m_messages(messages)
{
}

QString TransferCommand::toolPath() const
{
    // left(3) keeps the drive root of a Windows path. For example, "D:\Data\" gives "D:\",
    // followed by the tool's relative path.
    return m_dataFolder.left(3) + QStringView(TransferTexts::ToolOnDrive);
}

QString TransferCommand::toolArgument(int wholesalerCode)
{
    // For example, code 7 gives "F7".
    return u"F"_s + QString::number(wholesalerCode);
}

void TransferCommand::writeNameList() const
{
    const QString path = QStringView(TransferTexts::NameListFile).toString();
    const QByteArray content = wholesalerNameList(m_hostNames);
    // The host's file: replaced in one rename, never left half-written.
    if (const auto failure = platform::replaceFile(platform::existingHostPath(path), content)) {
        // failure->created chooses between the two messages.
        throw Error((failure->created ? u"Cannot write file \""_s : u"Cannot create file \""_s) + path + u"\". "_s
                    + failure->reason);
    }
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
