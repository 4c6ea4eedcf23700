/*
 * Helpers for the invoice table tests. sampleInvoice builds a record whose every field derives
 * from one number, and sameContent compares two records field by field, so a record written
 * through the table can be checked on the way back. idsInListOrder reads one VornType's IDs
 * straight from the Fatura table. TestConnection opens its own named SQLite connection to a table
 * file and closes it on destruction.
 */
#pragma once
// Shared pieces of the invoice table tests.
#include "documents/InvoiceRecord.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QUuid>
#include <QVariant>

inline const QString DataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");

// An invoice whose every field follows from `n`, so its content can be
// checked after the record went through the table.
inline medrova::documents::InvoiceRecord sampleInvoice(int n, int drugLines = 20)
{
    medrova::documents::InvoiceRecord r;
    r.vornId = -1;
    // Cycles through 4..15; for example, n = 3 gives 7.
    r.vornType = 4 + n % 12;
    r.company = QStringLiteral("Selçuk Ecza Deposu %1").arg(n % 7);
    r.taxId = QStringLiteral("12345%1").arg(n);
    r.eMail = QStringLiteral("fatura@depo.com.tr");
    r.accountNo = QStringLiteral("H%1").arg(n);
    // Zero-padded to ten digits: n = 42 gives "SEL0000000042".
    r.invoiceNo = QStringLiteral("SEL%1").arg(n, 10, 10, QLatin1Char('0'));
    // The day stays within 01..28, so each date exists; n = 30 gives "03.03.2024".
    r.invoiceDate = QStringLiteral("%1.03.2024").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
    r.invoiceType = QStringLiteral("NORMAL");
    r.roundType = QStringLiteral("KURUŞ");
    r.invoiceTotal = n * 10.25;
    // Two decimals with a point: n = 2 gives "15.04.2024|20.50|\r\n".
    r.distributionList = QStringLiteral("15.04.2024|%1|\r\n").arg(r.invoiceTotal, 0, 'f', 2);
    // The code part is n*100+line padded to nine digits: n = 1, line = 5 gives "8699000000105".
    for (int line = 0; line < drugLines; ++line)
        r.drugList += QStringLiteral("8699%1|PAROL 500 MG 20 TABLET|%2|10|0|45,60|18|0|0|0|0|0|0|0|0|0|0|0|\r\n")
                          .arg(n * 100 + line, 9, 10, QLatin1Char('0'))
                          .arg(line + 1);
    return r;
}

inline bool sameContent(const medrova::documents::InvoiceRecord &a, const medrova::documents::InvoiceRecord &b)
{
    return a.vornId == b.vornId && a.vornType == b.vornType && a.company == b.company && a.taxId == b.taxId
        && a.eMail == b.eMail && a.accountNo == b.accountNo && a.invoiceNo == b.invoiceNo
        && a.invoiceDate == b.invoiceDate && a.invoiceType == b.invoiceType && a.roundType == b.roundType
        && a.invoiceTotal == b.invoiceTotal && a.distributionList == b.distributionList
        && a.drugList == b.drugList;
}

// IDs of one wholesaler's invoices in list order, straight from the table.
inline QList<qint64> idsInListOrder(const QSqlDatabase &db, int code)
{
    QSqlQuery query(db);
    // The trailing ID gives rows with equal Company, date and number a fixed order.
    query.exec(QStringLiteral("SELECT ID FROM Fatura WHERE VornType = %1 "
                              "ORDER BY Company, InvoiceDate, InvoiceNo, ID").arg(code));
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    return ids;
}

// A connection of the test's own to a table file, removed when done.
class TestConnection
{
public:
    explicit TestConnection(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Lets statements wait up to five seconds for another connection's lock instead of failing
        // at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~TestConnection()
    {
        // Passing false fetches the connection without reopening it, and it is closed before its
        // name is removed.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // All rows of a query, each as a list of its values.
    QList<QVariantList> rows(const QString &sql) const
    {
        QList<QVariantList> result;
        QSqlQuery query(db());
        // A failed query gives an empty list, so value() then returns an invalid QVariant.
        if (!query.exec(sql))
            return result;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            result << row;
        }
        return result;
    }
    QVariant value(const QString &sql) const
    {
        const auto all = rows(sql);
        return all.isEmpty() ? QVariant() : all.first().value(0);
    }

private:
    QString m_name;
};
