#pragma once
// How a wholesaler's web server is asked for its invoice document: which
// server setting names it, its port, the fixed path and query around the
// values, and how its client behaves. Each wholesaler that answers a single
// GET (Dilek, Emek, Meltem, Yusufpaşa, Lokman) has one in its row of the
// wholesaler table.
#include "platform/SettingKeys.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace medrova::channels {

struct DownloadForm
{
    // Object name of the channel's HTTP client ("DilekClient").
    QString clientName;
    // Its servers in "Medrova.ini" [Sunucular]; Emek has two: Anadolu
    // first, then the central (Avrupa) server.
    QList<platform::SettingId> servers;
    // Used when the server setting names no port.
    quint16 port = 80;
    // The fixed text around the values: part 0, value 1, part 1, ...,
    // value n, part n. One part more than there are values.
    QStringList requestParts;
    // The client follows redirections by itself.
    bool followsRedirects = true;
    // Header lines sent after the fixed ones.
    QList<QByteArray> extraHeaders;
    // A 301 answer is followed by the channel, after RedirectTimer, with
    // its Location repaired (Lokman).
    bool followsMovedItself = false;

    int valueCount() const { return int(requestParts.size()) - 1; }
};

// "http://host:port" from the server setting `server` holding `serverValue`
// (`port` when it names none). Throws medrova::platform::Error naming the
// setting when it is empty or not a server.
QString serverBaseUrlOf(platform::SettingId server, const QString &serverValue, quint16 port);

// The request's URL: the base URL of `serverValue` (the setting `server`'s
// text: a host, for the simulator and tests also "host:port"), then the
// form's parts with `values` percent-encoded from their windows-1254 bytes
// in between. Throws medrova::platform::Error with a Turkish message that
// names the section and key of the setting when the server is empty or
// unusable.
QString requestUrl(const DownloadForm &form, platform::SettingId server, const QString &serverValue,
                   const QStringList &values);

// The same with the server's value read from "Medrova.ini" at this moment.
QString requestUrl(const DownloadForm &form, platform::SettingId server, const QStringList &values);

} // namespace medrova::channels
