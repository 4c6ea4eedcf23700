#pragma once
// One row of table Fatura, as the readers produce it and the store keeps it.
#include <QString>

namespace medrova::documents {

struct InvoiceRecord
{
    qint64 id = 0;          // ID, given by the engine; 0 for a record not yet stored
    qint32 vornId = -1;     // -1: not yet taken over by the host program
    qint32 vornType = 0;    // WholesalerCode of the import
    QString company;        // 30
    QString taxId;          // 20
    QString eMail;          // 20
    QString accountNo;      // 20
    QString invoiceNo;      // 20
    QString invoiceDate;    // 10
    QString invoiceType;    // 10
    QString roundType;      // 10
    double invoiceTotal = 0;
    QString distributionList; // memo
    QString drugList;         // memo
};

// Field sizes of the string fields, in characters.
namespace FieldSize {
constexpr int Company = 30;
constexpr int TaxID = 20;
constexpr int eMail = 20;
constexpr int AccountNo = 20;
constexpr int InvoiceNo = 20;
constexpr int InvoiceDate = 10;
constexpr int InvoiceType = 10;
constexpr int RoundType = 10;
} // namespace FieldSize

// The first `size` characters (code points) of `text`; a surrogate pair is
// never split.
QString cutToCharacters(const QString &text, int size);

// Cuts every string field to its size, as the table does when it stores.
void cutToFieldSizes(InvoiceRecord &record);

} // namespace medrova::documents
