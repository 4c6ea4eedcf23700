/*
 * Builds wholesaler request URLs from a server setting and a form's request parts. The base URL
 * comes from the server value and the form's port. The parts are then joined with each value
 * percent-encoded from code page 1254. Errors are thrown as Error texts that name the setting's
 * section and key in Medrova.ini. One overload takes the server value as given; the other reads it
 * from the profile file first.
 */
#include "DownloadForm.h"

#include "net/HttpText.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/ProfilePlace.h"
#include "platform/SettingKeys.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;
using platform::SettingId;

namespace {

QString settingName(SettingId server)
{
    const platform::SettingKey &key = platform::settingKey(server);
    // For example, section "S" and key "K" give: Medrova.ini dosyasının [S] bölümündeki "K" ayarı.
    return u"Medrova.ini dosyasının ["_s + key.section.toString() + u"] bölümündeki \""_s + key.key.toString()
        + u"\" ayarı"_s;
}

} // namespace

QString serverBaseUrlOf(SettingId server, const QString &serverValue, quint16 port)
{
    // A blank or whitespace-only server is refused before any parsing.
    if (serverValue.trimmed().isEmpty()) {
        throw Error(u"Sunucu adresi yazılmamış: "_s + settingName(server)
                    + u" boş.|Depodan aldığınız sunucu adını bu ayara yazınız."_s);
    }
    try {
        return net::serverBaseUrl(serverValue, port);
    } catch (const Error &error) {
        // net's message is kept after a "|", preceded by the setting's name.
        throw Error(settingName(server) + u" kullanılamıyor.|"_s + error.message());
    }
}

QString requestUrl(const DownloadForm &form, SettingId server, const QString &serverValue, const QStringList &values)
{
    // Values go between parts: parts {"/a?x=", "&y=", ""} with values {"1", "2"} give base +
    // "/a?x=1&y=2". requestParts must hold at least one more entry than values.
    if (values.size() != form.valueCount())
        throw Error(u"İstek için %1 değer gerekirken %2 değer verildi."_s.arg(form.valueCount()).arg(values.size()));
    QString url = serverBaseUrlOf(server, serverValue, form.port) + form.requestParts.first();
    for (qsizetype i = 0; i < values.size(); ++i)
        url += net::percentEncode1254(values.at(i)) + form.requestParts.at(i + 1);
    return url;
}

QString requestUrl(const DownloadForm &form, SettingId server, const QStringList &values)
{
    // A server is no secret: the file alone holds it, or until the user's own
    // file exists, the older copies the settings read too.
    const platform::SettingKey &key = platform::settingKey(server);
    const platform::ProfilePlace place = platform::profilePlace();
    // The profile file is read directly here, not through Settings.
    QString value = platform::ProfileFile(place.file, place.olderFiles).read(key.section.toString(), key.key.toString());
    // An empty reading falls back to the key's default value.
    if (value.isEmpty())
        value = key.defaultValue.toString();
    return requestUrl(form, server, value, values);
}

} // namespace medrova::channels
