// The local-machine registry through the Win32 API.
#include "platform/Registry.h"

#include <QByteArray>

#include <windows.h>

namespace medrova::platform {

namespace {

// An open key, closed when it goes out of scope (the root is never closed).
class Key
{
public:
    explicit Key(HKEY handle = HKEY_LOCAL_MACHINE)
        : m_handle(handle)
    {
    }
    ~Key() { close(); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    HKEY handle() const { return m_handle; }

    // Opens `subkey` below this key for reading in `view`; true and this key
    // becomes the subkey, or false and this key stays as it was.
    bool descend(const QString &subkey, REGSAM view)
    {
        HKEY child = nullptr;
        const LONG status = ::RegOpenKeyExW(m_handle, reinterpret_cast<const wchar_t *>(subkey.utf16()), 0,
                                            KEY_READ | view, &child);
        if (status != ERROR_SUCCESS)
            return false;
        close();
        m_handle = child;
        return true;
    }

private:
    void close()
    {
        if (m_handle && m_handle != HKEY_LOCAL_MACHINE)
            ::RegCloseKey(m_handle);
        m_handle = nullptr;
    }

    HKEY m_handle;
};

enum class Lookup { Found, Missing, Error };

Lookup readText(HKEY key, const QString &valueName, QString &text)
{
    const auto *name = reinterpret_cast<const wchar_t *>(valueName.utf16());
    // The size can change between the two calls; a few tries settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        LONG status = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return Lookup::Missing;
        if (status != ERROR_SUCCESS)
            return Lookup::Error;
        QByteArray data(qsizetype(size), '\0');
        status = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return Lookup::Error;
        data.truncate(qsizetype(size));
        const auto decoded = decodeRegistryText(type, data);
        if (!decoded)
            return Lookup::Error;
        text = *decoded;
        return Lookup::Found;
    }
    return Lookup::Error;
}

} // namespace

std::optional<QString> readLocalMachineString(const QStringList &keyPath, const QString &valueName)
{
    // The program was a 32-bit one and saw the 32-bit view, where 32-bit
    // agent programs keep their keys; the 64-bit view comes second so that
    // 64-bit agents are found as well.
    for (const REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
        Key key;
        for (const QString &subkey : keyPath) {
            // A subkey that cannot be opened is skipped.
            key.descend(subkey, view);
        }
        QString text;
        switch (readText(key.handle(), valueName, text)) {
        case Lookup::Found:
            return text;
        case Lookup::Error:
            return std::nullopt;
        case Lookup::Missing:
            break;
        }
    }
    return std::nullopt;
}

QList<std::optional<QString>> readLocalMachineStrings(const QList<QStringList> &keyPaths, const QString &valueName)
{
    QList<std::optional<QString>> texts;
    for (const QStringList &keyPath : keyPaths)
        texts.append(readLocalMachineString(keyPath, valueName));
    return texts;
}

} // namespace medrova::platform
