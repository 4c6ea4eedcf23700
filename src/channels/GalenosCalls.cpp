#include "GalenosCalls.h"

#include "platform/Codepage1254.h"
#include "platform/NativeLibrary.h"

#include <QByteArrayView>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

GalenosCalls::GalenosCalls(galenos::SettingsEntry settings, galenos::DownloadEntry download)
    : m_settings(settings)
    , m_download(download)
{
}

std::optional<GalenosCalls> GalenosCalls::resolve(const platform::NativeLibrary *library, QString &problem)
{
    if (!library || !library->isLoaded()) {
        problem = u"Galenos kütüphanesi (Galenos.dll) yüklenemedi; Galenos faturaları alınamıyor."_s;
        return std::nullopt;
    }
    const auto settings = reinterpret_cast<galenos::SettingsEntry>(library->resolve(galenos::SettingsEntryName));
    const auto download = reinterpret_cast<galenos::DownloadEntry>(library->resolve(galenos::DownloadEntryName));
    const char *missing = !settings ? galenos::SettingsEntryName : !download ? galenos::DownloadEntryName : nullptr;
    if (missing) {
        problem = u"Galenos kütüphanesinde (Galenos.dll) \""_s + QLatin1StringView(missing)
            + u"\" bulunamadı; Galenos faturaları alınamıyor."_s;
        return std::nullopt;
    }
    return GalenosCalls(settings, download);
}

void GalenosCalls::showSettings(quint32 applicationWindow) const
{
    m_settings(applicationWindow);
}

QString GalenosCalls::downloadInvoiceFile(quint32 applicationWindow) const
{
    char *path = nullptr;
    m_download(&path, applicationWindow);
    return readLibraryString(path);
}

QString readLibraryString(const char *text)
{
    if (!text)
        return {};
    qint32 length = 0;
    std::memcpy(&length, text - sizeof(qint32), sizeof(qint32));
    if (length <= 0)
        return {};
    return platform::decodeUtf8Or1254(QByteArrayView(text, length));
}

} // namespace medrova::channels
