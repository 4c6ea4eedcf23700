#pragma once
// The documents the simulated servers answer with, generated from the
// query, and the body sources the connection streams from.
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

namespace sim {

// Which days of a range carry an invoice: every day whose day of the month
// is odd, one invoice each (at most the first 366 days of the range).
QList<QDate> invoiceDays(QDate first, QDate last);

struct Issuer
{
    QString company;      // "Dilek Ecza Deposu"
    QString numberPrefix; // "DL"
    bool emekLayout = false; // numbers in faturano, dates as YYYYMMDD
};

// A document of the common wholesaler layout, windows-1254, CR LF lines.
QByteArray commonDocument(const Issuer &issuer, const QString &customer, const QList<QDate> &days);
// The wholesalers' answer when the range holds no invoice.
QByteArray errorDocument();
// A document of the Loreal layout, UTF-8.
QByteArray lorealDocument(const QString &pharmacy, const QList<QDate> &days);
// A small HTML page, as a web server shows an error.
QByteArray htmlPage(const QByteArray &title, const QByteArray &text);

class BodySource
{
public:
    virtual ~BodySource() = default;
    // Up to `max` more bytes; empty at the end.
    virtual QByteArray read(qint64 max) = 0;
    // Total length, or -1 when unknown (an endless body).
    virtual qint64 size() const = 0;
};

std::unique_ptr<BodySource> bytesSource(QByteArray bytes);
// Streams a file; its size as it was when opened.
std::unique_ptr<BodySource> fileSource(const QString &path);
// A common-layout document of exactly `size` bytes (at least its frame),
// made invoice by invoice as it is read; `size` -1 never ends.
std::unique_ptr<BodySource> generatedDocument(const Issuer &issuer, qint64 size);

} // namespace sim
