#pragma once
// Stores the records of one document in table Fatura: each one overwrites a
// record stored before under the same key, all in one write transaction.
#include "documents/InvoiceSink.h"
#include "store/InvoiceTable.h"

#include <optional>

namespace medrova::store {

class InvoiceTableSink final : public documents::InvoiceSink
{
public:
    explicit InvoiceTableSink(InvoiceTable &table);

    void put(documents::InvoiceRecord record) override;
    int commit() override;
    int rollback() noexcept override;

private:
    InvoiceTable &m_table;
    std::optional<InvoiceTable::WriteTransaction> m_transaction;
    int m_pending = 0;
    int m_committed = 0;
};

} // namespace medrova::store
