/*
 * Carries out the invoice list's delete and reset commands. Each command takes the record id or
 * wholesaler code from the list model, changes the table, and then has the model reload so that
 * the view shows the change at once.
 */
#include "InvoiceListActions.h"

#include "InvoiceListModel.h"
#include "InvoiceTable.h"
#include "platform/MessageSink.h"

using namespace Qt::Literals::StringLiterals;

namespace medrova::store {

using platform::MessageSink;

InvoiceListActions::InvoiceListActions(InvoiceTable &table, InvoiceListModel &model, MessageSink &messages)
    : m_table(table)
    , m_model(model)
    , m_messages(messages)
{
}

void InvoiceListActions::deleteInvoice(int currentRow)
{
    const qint64 id = m_model.recordId(currentRow);
    // recordId gives 0 for a row outside the list or one that cannot be read, so nothing is asked
    // or changed.
    if (id == 0)
        return;
    if (!m_messages.confirm(u"Faturayı Listeden Çıkartmak İstiyormusunuz?"_s))
        return;
    m_table.deleteRecord(id);
    m_model.reload();
}

void InvoiceListActions::deleteTransferredInvoices()
{
    // An empty list asks no question.
    if (m_model.rowCount() == 0)
        return;
    if (!m_messages.confirm(u"Aktarılan Faturaları Listeden Çıkartmak İstiyormusunuz?"_s))
        return;
    // One statement does what walking the filtered view and deleting each
    // taken-over record would: only this wholesaler's, only VornID > 0.
    m_table.deleteTransferred(m_model.wholesalerCode());
    m_model.reload();
}

void InvoiceListActions::makeTransferableAgain(int currentRow)
{
    const qint64 id = m_model.recordId(currentRow);
    if (id == 0)
        return;
    // A VornID of -1 marks the record as not taken over; the model's TakenOverRole treats values
    // below 0 the same way.
    m_table.setVornId(id, -1);
    m_model.reload();
}

} // namespace medrova::store
