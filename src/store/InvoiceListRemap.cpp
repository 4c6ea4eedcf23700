/*
 * Maps old row numbers of the list to new ones. The constructor keeps the old rows whose record
 * still has a valid new row; map() sends known records there and places other rows by their
 * distance to the nearest survivor. successor() picks the row that replaces a current row that
 * vanished.
 */
#include "InvoiceListRemap.h"

#include <algorithm>
#include <iterator>

namespace medrova::store {

RowRemap::RowRemap(std::map<int, qint64> oldIds, const QHash<qint64, int> &newRows, int newRowCount)
    : m_oldIds(std::move(oldIds))
    , m_newRowCount(std::max(newRowCount, 0))
{
    for (const auto &[row, id] : m_oldIds) {
        const int newRow = newRows.value(id, -1);
        // A new row outside 0 .. newRowCount - 1 counts as gone.
        if (newRow >= 0 && newRow < m_newRowCount)
            m_survivors.emplace(row, newRow);
    }
}

int RowRemap::nearby(int oldRow) const
{
    auto above = m_survivors.upper_bound(oldRow);
    if (above != m_survivors.begin()) {
        const auto below = std::prev(above);
        // E.g. survivors 10->4 and 20->15: old row 13 gives 7, kept only while below 15.
        const int candidate = below->second + (oldRow - below->first);
        const int limit = above != m_survivors.end() ? above->second : m_newRowCount;
        return candidate < limit ? candidate : -1;
    }
    if (above != m_survivors.end()) {
        const int candidate = above->second - (above->first - oldRow);
        return candidate >= 0 ? candidate : -1;
    }
    return oldRow < m_newRowCount ? oldRow : -1;
}

int RowRemap::map(int oldRow) const
{
    if (oldRow < 0)
        return -1;
    if (m_oldIds.count(oldRow) != 0) {
        // A known record: where it went, or nowhere.
        const auto survivor = m_survivors.find(oldRow);
        return survivor != m_survivors.end() ? survivor->second : -1;
    }
    const int row = nearby(oldRow);
    return row >= 0 && row < m_newRowCount ? row : -1;
}

int RowRemap::successor(int oldRow) const
{
    if (m_newRowCount == 0)
        return -1;
    int row = std::min(oldRow, m_newRowCount - 1);
    const auto above = m_survivors.upper_bound(oldRow);
    if (above != m_survivors.begin()) {
        const auto below = std::prev(above);
        row = below->second + (oldRow - below->first);
        if (above != m_survivors.end())
            row = std::min(row, above->second);
    } else if (above != m_survivors.end()) {
        // One row nearer the survivor than nearby() gives, e.g. survivor 10->4 and old row 8 give
        // 3.
        row = above->second - (above->first - oldRow - 1);
    }
    return std::clamp(row, 0, m_newRowCount - 1);
}

} // namespace medrova::store
