#pragma once
// A request as the simulator received it: the head byte for byte, and its
// pieces taken apart by hand (the simulator must see exactly what came).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace sim {

struct Request
{
    QByteArray head; // request line and header lines, the blank line included
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString path;                             // percent-decoded, windows-1254
    QByteArray rawQuery;                      // after "?", as sent
    QList<QPair<QString, QString>> query;     // decoded, windows-1254, in order

    // The first query value of `key` (case-insensitive, as ASP.NET does).
    QString param(const QString &key, bool *present = nullptr) const;
    QByteArray header(const QByteArray &name) const;
    bool wantsKeepAlive() const;
};

// Where the head ends in `buffer` (index after the blank line, CR LF or
// LF alone), or -1 when it has not ended yet.
qsizetype headEnd(const QByteArray &buffer);

// False when the head is not a request line plus header lines.
bool parseRequest(const QByteArray &head, Request &request);

// %XX to bytes; "+" is a blank in a query.
QByteArray percentDecode(QByteArrayView text, bool plusIsBlank);

} // namespace sim
