#pragma once
// Pure text helpers around the wholesalers' HTTP requests: values put into
// a URL, the server setting turned into a base URL, received header lines.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace medrova::net {

// A value for a path or a query, percent-encoded from its windows-1254
// bytes. Only A-Z a-z 0-9 - . _ ~ stay as they are, so "&", "#", "/", "="
// and blanks reach the server as typed and can neither add nor change a
// parameter: "ş" gives %FE, "ı" %FD, "&" %26, a blank %20.
QString percentEncode1254(QStringView value);

// The base URL ("http://host" or "http://host:port", no trailing "/") for a
// server setting. The setting is a host name or address, optionally with a
// port ("host:port", "[::1]:port"); `defaultPort` is used when it has none
// (80 is left out of the URL). Blanks around the value are ignored. Throws
// medrova::platform::Error with a Turkish message, naming the value, for an empty
// value, a scheme, a path or query, user information, inner blanks or
// control characters, or a port that is not 1..65535.
QString serverBaseUrl(QStringView setting, quint16 defaultPort);

// Adds one header line as the transfer hands it over to the answer's
// `lines`: its line end removed, decoded from code page 1254. A status line
// ("HTTP/...") starts a new answer (after a redirect, or a 100) and clears
// them; an empty line adds nothing.
void appendHeaderLine(QStringList &lines, QByteArrayView line);

struct HeaderField
{
    QString name;
    // Everything after the first ":", the leading blank included.
    QString value;
};

// Splits a received header line at its first ":". A line without ":" is
// all name and has an empty value.
HeaderField splitHeaderLine(QStringView line);

// The value (as splitHeaderLine gives it) of the first line whose name is
// `name`, compared without regard to case; empty when there is none.
QString headerValue(const QStringList &lines, QStringView name);

// The Lokman server's 301 Location, made usable: a "/" goes in front of
// "?CustomerUserName=" when the character before it is not "/" already,
// then leading and trailing blanks and control characters are removed.
// A value without "?CustomerUserName=" is only trimmed.
QString repairLokmanLocation(QStringView value);

} // namespace medrova::net
