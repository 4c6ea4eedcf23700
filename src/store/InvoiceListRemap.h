#pragma once
// Where the rows of the invoice list go when it is numbered anew (rows came
// or went): the rows the selection and the current row refer to follow their
// records; rows whose record is not known keep their distance to the nearest
// known row that stays.
#include <QHash>
#include <map>

namespace medrova::store {

class RowRemap
{
public:
    // `oldIds`: old row -> ID of its record, where known. `newRows`: ID ->
    // new row of those records that are still in the list. `newRowCount`:
    // rows of the list now.
    RowRemap(std::map<int, qint64> oldIds, const QHash<qint64, int> &newRows, int newRowCount);

    // The new row of an old one, or -1 when it has none (its record is gone,
    // or its place fell off the list).
    int map(int oldRow) const;

    // The row that becomes current when the current record, at `oldRow`, is
    // gone: the record after it (the last one when it was at the end); -1
    // when the list is empty.
    int successor(int oldRow) const;

    // Old rows whose record is still in the list -> their new rows.
    const std::map<int, int> &survivors() const { return m_survivors; }
    int newRowCount() const { return m_newRowCount; }

private:
    int nearby(int oldRow) const;

    std::map<int, qint64> m_oldIds;
    std::map<int, int> m_survivors;
    int m_newRowCount;
};

} // namespace medrova::store
