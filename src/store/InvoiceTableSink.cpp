/*
 * Opens a write transaction on the first put and keeps it until commit or rollback. Before
 * storing, put sets the record's id to whatever findByKey returns for its company, date and
 * number.
 */
#include "InvoiceTableSink.h"

#include <utility>

namespace medrova::store {

using documents::InvoiceRecord;
using documents::cutToFieldSizes;

InvoiceTableSink::InvoiceTableSink(InvoiceTable &table)
    : m_table(table)
{
}

void InvoiceTableSink::put(InvoiceRecord record)
{
    if (!m_transaction)
        m_transaction.emplace(m_table);
    // Look up exactly the values that will be stored.
    cutToFieldSizes(record);
    record.id = m_table.findByKey(record.company, record.invoiceDate, record.invoiceNo);
    m_table.store(std::move(record));
    ++m_pending;
}

int InvoiceTableSink::commit()
{
    if (m_transaction) {
        m_transaction->commit();
        m_transaction.reset();
        // Only records of a transaction that actually committed join the running count.
        m_committed += std::exchange(m_pending, 0);
    }
    return m_committed;
}

int InvoiceTableSink::rollback() noexcept
{
    m_transaction.reset(); // rolls back
    m_pending = 0;
    return m_committed;
}

} // namespace medrova::store
