#pragma once
// "Faturaları Aktar": writes the host program's wholesaler name list and
// starts the host's take-over tool for the selected wholesaler. The tool
// takes the invoices from the shared table itself and marks each one it has
// taken with a positive VornID.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace medrova::platform {
class MessageSink;
}

namespace medrova::transfer {

namespace TransferTexts {
inline constexpr char16_t NameListFile[] = u"c:\\vorn\\tovrik\\set\\depo.ini";
inline constexpr char16_t ToolOnDrive[] = u"vorn\\tovrik\\aktar.exe";
inline constexpr char16_t ToolMissing[] =
    u"Aktarma İşlemini VORN Eczane Programının Yüklü Olduğu Makinada Çalışan Tolmarin Programından Yapabilirsiniz!";
} // namespace TransferTexts

// The file content of the name list: `hostNames` (the host's names of the
// wholesaler codes 0 to 15, in code order) in code page 1254, each followed
// by CR LF.
QByteArray wholesalerNameList(const QStringList &hostNames);

class TransferCommand
{
public:
    // `dataFolder` is DataFolder (a Windows path); the tool is looked for on
    // its drive. `hostNames` are the lines of the name list.
    TransferCommand(QString dataFolder, QStringList hostNames, platform::MessageSink &messages);

    // Writes the name list, then starts the tool with "F" + code, shown and
    // not waited for; without the tool tells the user where to transfer.
    // Throws medrova::platform::Error naming the list's path and the system's reason
    // when the list cannot be written; nothing else happens then.
    void run(int wholesalerCode);

    // Drive root of DataFolder + "vorn\tovrik\aktar.exe".
    QString toolPath() const;
    static QString toolArgument(int wholesalerCode);

private:
    void writeNameList() const;

    QString m_dataFolder;
    QStringList m_hostNames;
    platform::MessageSink &m_messages;
};

} // namespace medrova::transfer
