#pragma once
// The invoice list: a read-only table model over table Fatura, filtered to one
// wholesaler and ordered like Index1.
#include "platform/RegionalSettings.h"

#include <QAbstractTableModel>
#include <QList>

namespace medrova {

class InvoiceTable;

class InvoiceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColCompany, ColInvoiceDate, ColInvoiceNo, ColDrugCount, ColInvoiceTotal, ColumnCount };
    static constexpr int RecordIdRole = Qt::UserRole + 1; // qint64 ID of the row's record
    static constexpr int VornIdRole = Qt::UserRole + 2;   // qint32 VornID

    InvoiceListModel(InvoiceTable &table, RegionalSettings regional, QObject *parent = nullptr);
    ~InvoiceListModel() override;

    void setWholesalerCode(int code);
    int wholesalerCode() const { return m_code; }
    void reload();
    qint64 recordId(int row) const;
    int rowOfRecord(qint64 id) const;

    static int displayWidthChars(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        qint64 id = 0;
        qint32 vornId = 0;
        QString company, invoiceDate, invoiceNo;
        int drugCount = 0;
        double total = 0;
    };
    InvoiceTable &m_table;
    RegionalSettings m_regional;
    int m_code = 0;
    QList<Row> m_rows;
};

} // namespace medrova
