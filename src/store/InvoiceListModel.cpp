#include "InvoiceListModel.h"

#include "InvoiceTable.h"
#include "documents/TextHelpers.h"

#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace medrova {

InvoiceListModel::InvoiceListModel(InvoiceTable &table, RegionalSettings regional, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_regional(std::move(regional))
{
}

InvoiceListModel::~InvoiceListModel() = default;

void InvoiceListModel::setWholesalerCode(int code)
{
    m_code = code;
    reload();
}

void InvoiceListModel::reload()
{
    beginResetModel();
    m_rows.clear();
    if (m_table.isOpen()) {
        QSqlQuery q(m_table.database());
        q.prepare(u"SELECT ID, VornID, Company, InvoiceDate, InvoiceNo, InvoiceTotal FROM Fatura "
                  "WHERE VornType = ? ORDER BY Company, InvoiceDate, InvoiceNo, ID"_s);
        q.addBindValue(m_code);
        if (q.exec()) {
            while (q.next()) {
                Row r;
                r.id = q.value(0).toLongLong();
                r.vornId = q.value(1).toInt();
                r.company = q.value(2).toString();
                r.invoiceDate = q.value(3).toString();
                r.invoiceNo = q.value(4).toString();
                r.total = q.value(5).toDouble();
                m_rows.append(r);
            }
        }
    }
    endResetModel();
}

qint64 InvoiceListModel::recordId(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : 0;
}

int InvoiceListModel::rowOfRecord(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

int InvoiceListModel::displayWidthChars(int column)
{
    static constexpr int widths[ColumnCount] = {32, 15, 15, 10, 15};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

int InvoiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int InvoiceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InvoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    if (role == RecordIdRole)
        return r.id;
    if (role == VornIdRole)
        return r.vornId;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColCompany: return r.company;
    case ColInvoiceDate: return r.invoiceDate;
    case ColInvoiceNo: return r.invoiceNo;
    case ColDrugCount: return r.drugCount;
    case ColInvoiceTotal: return formatAmountPlain(r.total, m_regional);
    }
    return {};
}

QVariant InvoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColCompany: return u"Firma"_s;
    case ColInvoiceDate: return u"Fatura Tarihi"_s;
    case ColInvoiceNo: return u"Fatura No"_s;
    case ColDrugCount: return u"Kalem Sayısı"_s;
    case ColInvoiceTotal: return u"Genel Toplam"_s;
    }
    return {};
}

} // namespace medrova
