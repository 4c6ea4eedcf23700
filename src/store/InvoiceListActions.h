#pragma once
// The commands that change the invoice list: "Fatura Sil", "Aktarılanları
// Sil" and "Tekrar Aktarılabilir Hale Getir". Questions go through the
// MessageSink; the list shows the change at once.
namespace medrova::platform {
class MessageSink;
}

namespace medrova::store {

class InvoiceTable;
class InvoiceListModel;

class InvoiceListActions
{
public:
    InvoiceListActions(InvoiceTable &table, InvoiceListModel &model, platform::MessageSink &messages);

    // "Fatura Sil": after confirmation, deletes the record of `currentRow`
    // only. Nothing happens on an empty list or an invalid row.
    void deleteInvoice(int currentRow);
    // "Aktarılanları Sil": after confirmation, deletes the shown wholesaler's
    // records whose VornID is above 0.
    void deleteTransferredInvoices();
    // "Tekrar Aktarılabilir Hale Getir": VornID of the record of `currentRow`
    // := -1, without a question. Nothing happens on an empty list.
    void makeTransferableAgain(int currentRow);

private:
    InvoiceTable &m_table;
    InvoiceListModel &m_model;
    platform::MessageSink &m_messages;
};

} // namespace medrova::store
