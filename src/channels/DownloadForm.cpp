#include "DownloadForm.h"

#include "net/HttpText.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/Settings.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::channels {

using platform::Error;
using platform::SettingId;

namespace {

QList<DownloadForm> makeForms()
{
    // The order of the values is the order of the query keys.
    return {
        {.clientName = u"DilekClient"_s,
         .servers = {SettingId::ServerDilek},
         .requestParts = {u"/dilek/xmlfiles/"_s, u".xml"_s}},
        {.clientName = u"EmekClient"_s,
         .servers = {SettingId::ServerEmekAnadolu, SettingId::ServerEmekAvrupa},
         .port = 8800,
         .requestParts = {u"/boyut.eft?eczanekodu="_s, u"&onay="_s, u"&tarih="_s, QString()}},
        {.clientName = u"YPasaClient"_s,
         .servers = {SettingId::ServerYusufpasa},
         .requestParts = {u"/Servis/fatura/Default.aspx?CustomerUserName="_s, u"&CustomerPassword="_s,
                          u"&FirstDate="_s, u"&LastDate="_s, QString()}},
        {.clientName = u"MeltemClient"_s,
         .servers = {SettingId::ServerMeltem},
         .requestParts = {u"/e-ticaret/efatura/EfaturaAuto.aspx?ck="_s, u"&pw="_s, u"&t1="_s, u"&t2="_s,
                          QString()}},
        {.clientName = u"LokmanClient"_s,
         .servers = {SettingId::ServerLokman},
         .requestParts = {u"/Default.aspx?CustomerUserName="_s, u"&CustomerPassword="_s, u"&FirstDate="_s,
                          u"&LastDate="_s, QString()},
         .followsRedirects = false,
         .extraHeaders = {QByteArrayLiteral("Accept-Language: tr"), QByteArrayLiteral("Connection: Keep-Alive")},
         .followsMovedItself = true},
    };
}

QString settingName(SettingId server)
{
    const platform::SettingKey &key = platform::settingKey(server);
    return u"Medrova.ini dosyasının ["_s + key.section.toString() + u"] bölümündeki \""_s + key.key.toString()
        + u"\" ayarı"_s;
}

} // namespace

const DownloadForm *downloadForm(int wholesalerCode)
{
    static const QList<DownloadForm> forms = makeForms();
    switch (wholesalerCode) {
    case 6: return &forms.at(0);
    case 7: return &forms.at(1);
    case 13: return &forms.at(2);
    case 14: return &forms.at(3);
    case 15: return &forms.at(4);
    default: return nullptr;
    }
}

QString requestUrl(const DownloadForm &form, SettingId server, const QString &serverValue, const QStringList &values)
{
    if (values.size() != form.valueCount())
        throw Error(u"İstek için %1 değer gerekirken %2 değer verildi."_s.arg(form.valueCount()).arg(values.size()));
    QString base;
    if (serverValue.trimmed().isEmpty()) {
        throw Error(u"Sunucu adresi yazılmamış: "_s + settingName(server)
                    + u" boş.|Depodan aldığınız sunucu adını bu ayara yazınız."_s);
    }
    try {
        base = net::serverBaseUrl(serverValue, form.port);
    } catch (const Error &error) {
        throw Error(settingName(server) + u" kullanılamıyor.|"_s + error.message());
    }
    QString url = base + form.requestParts.first();
    for (qsizetype i = 0; i < values.size(); ++i)
        url += net::percentEncode1254(values.at(i)) + form.requestParts.at(i + 1);
    return url;
}

QString requestUrl(const DownloadForm &form, SettingId server, const QStringList &values)
{
    // A server is no secret: the file alone holds it.
    const platform::SettingKey &key = platform::settingKey(server);
    QString value = platform::ProfileFile(platform::Settings::defaultIniFileName())
                        .read(key.section.toString(), key.key.toString());
    if (value.isEmpty())
        value = key.defaultValue.toString();
    return requestUrl(form, server, value, values);
}

} // namespace medrova::channels
