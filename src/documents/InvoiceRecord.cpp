/*
 * Cuts the string fields of an invoice record to their table sizes, counting code points so that a
 * surrogate pair is never split.
 */
#include "InvoiceRecord.h"

namespace medrova::documents {

QString cutToCharacters(const QString &text, int size)
{
    if (text.size() <= size)
        return text; // fewer UTF-16 units than characters allowed
    qsizetype units = 0;
    // Each pass takes one character: two units for a surrogate pair, otherwise one. With size 2
    // and "a😀b" (four units), units goes to 1, then 3, and left(3) keeps "a😀".
    for (int characters = 0; characters < size && units < text.size(); ++characters) {
        // A high surrogate at the end, or one not followed by a low surrogate, counts as one
        // character.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
            && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

void cutToFieldSizes(InvoiceRecord &record)
{
    record.company = cutToCharacters(record.company, FieldSize::Company);
    record.taxId = cutToCharacters(record.taxId, FieldSize::TaxID);
    record.eMail = cutToCharacters(record.eMail, FieldSize::eMail);
    record.accountNo = cutToCharacters(record.accountNo, FieldSize::AccountNo);
    record.invoiceNo = cutToCharacters(record.invoiceNo, FieldSize::InvoiceNo);
    record.invoiceDate = cutToCharacters(record.invoiceDate, FieldSize::InvoiceDate);
    record.invoiceType = cutToCharacters(record.invoiceType, FieldSize::InvoiceType);
    record.roundType = cutToCharacters(record.roundType, FieldSize::RoundType);
}

} // namespace medrova::documents
