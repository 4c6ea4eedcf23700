/*
 * Gives one test a real invoice table: a throw-away prefix in which the folder behind
 * ListDataFolder exists, the table created there and an InvoiceTable opened on it. Rows are added
 * through that connection, and writeFromOtherProcess writes through a separate process. prefix is
 * declared before table, so the prefix and its WINEPREFIX are in place before the table opens and
 * are removed only after it is gone.
 */
#pragma once
// A real invoice table in a throw-away prefix.
#include "TableWriter.h"
#include "TestPrefix.h"
#include "documents/InvoiceRecord.h"
#include "store/InvoiceTable.h"

#include <QDir>
#include <QStringList>
#include <QTest>

inline const QString ListDataFolder = QStringLiteral("c:\\vorn\\tolmar\\data\\");

class ListFixture
{
public:
    ListFixture()
    {
        QDir().mkpath(prefix.onDriveC(QStringLiteral("vorn/tolmar/data")));
        medrova::store::CreateInvoiceTable(ListDataFolder);
        table.setFolder(ListDataFolder);
        table.open();
    }

    QString file() const { return medrova::store::invoiceTableFile(ListDataFolder); }

    // vornId defaults to -1. The return value is the ID that store() gives the new row.
    qint64 add(int vornType, const QString &company, const QString &date, const QString &no, double total = 0,
               qint32 vornId = -1, const QString &drugs = {}, const QString &distribution = {})
    {
        medrova::documents::InvoiceRecord r;
        r.vornType = vornType;
        r.company = company;
        r.invoiceDate = date;
        r.invoiceNo = no;
        r.invoiceTotal = total;
        r.vornId = vornId;
        r.drugList = drugs;
        r.distributionList = distribution;
        return table.store(r);
    }

    // `rows` records of `vornType`, companies "Firma 00000", "Firma 00001", ...
    // (so list order is insertion order), in one transaction.
    void addNumbered(int vornType, int rows)
    {
        medrova::store::InvoiceTable::WriteTransaction transaction(table);
        for (int i = 0; i < rows; ++i)
            add(vornType, QStringLiteral("Firma %1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("01/01/2008"),
                QStringLiteral("1"), 1);
        transaction.commit();
    }

    // Runs SQL on the table from another process.
    bool writeFromOtherProcess(const QString &sql) const { return ::writeFromOtherProcess(file(), sql); }

    TestPrefix prefix;
    medrova::store::InvoiceTable table;
};
