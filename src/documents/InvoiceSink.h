#pragma once
// Where a reader hands the invoices of one document. The reader knows the
// layouts; the sink knows where the records go (the table, in the program).
#include "InvoiceRecord.h"

namespace medrova::documents {

class InvoiceSink
{
public:
    virtual ~InvoiceSink() = default;

    // One finished invoice. It replaces an invoice put before under the same
    // (Company, InvoiceDate, InvoiceNo). Throws medrova::platform::Error on failure.
    virtual void put(InvoiceRecord record) = 0;

    // Keeps every invoice put since the last commit; returns how many the
    // sink has kept in all. Throws medrova::platform::Error on failure.
    virtual int commit() = 0;

    // Drops what was put since the last commit; returns how many are kept.
    virtual int rollback() noexcept = 0;

    // After an error: keeps what was put before it, if that still works.
    int commitAfterError() noexcept
    {
        try {
            return commit();
        } catch (...) {
            return rollback();
        }
    }
};

} // namespace medrova::documents
