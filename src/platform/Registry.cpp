/*
 * Decodes raw registry text data. It also turns text values read through readLocalMachineString(s)
 * into folder paths that end in a backslash. A missing value becomes an empty folder.
 */
#include "Registry.h"

namespace medrova::platform {

std::optional<QString> decodeRegistryText(quint32 type, QByteArrayView data)
{
    if (type != RegistryTextType && type != RegistryExpandTextType)
        return std::nullopt;
    QString text;
    text.reserve(data.size() / 2);
    // The i + 1 bound drops an odd last octet. For example, octets 41 00 42 decode to "A".
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const auto unit = char16_t(quint8(data[i]) | (quint8(data[i + 1]) << 8));
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

namespace {

QString asFolder(const std::optional<QString> &text)
{
    // A missing value gets no backslash, so the caller sees an empty folder.
    QString folder = text.value_or(QString());
    if (!folder.isEmpty() && !folder.endsWith(u'\\'))
        folder += u'\\';
    return folder;
}

} // namespace

QString readRegistryFolder(const QStringList &keyPath, const QString &valueName)
{
    return asFolder(readLocalMachineString(keyPath, valueName));
}

QStringList readRegistryFolders(const QList<QStringList> &keyPaths, const QString &valueName)
{
    QStringList folders;
    for (const std::optional<QString> &text : readLocalMachineStrings(keyPaths, valueName))
        folders.append(asFolder(text));
    return folders;
}

} // namespace medrova::platform
