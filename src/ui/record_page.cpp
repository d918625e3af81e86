/*
 * Saves and restores a table's read position so the record list can page back, and turns decoded
 * row values into the cells the list shows. Leaving a page pushes its start onto a PageStack.
 * PopInto writes the top entry back into the table through SetReadPosition. g_objCurPageStart
 * holds where the shown page began.
 */
#include "ui/record_page.h"

#include "jet/format.h"
#include "reader/table.h"

tblTraverseInfo g_objCurPageStart;

namespace {

// A null becomes a single space rather than an empty string. An OLE object shows its marker
// whatever text it decoded to.
std::string CellText(const std::optional<std::string>& value, int type)
{
    if (!value)
        return " ";
    if (type == jet::kTypeOleObject)
        return "#OLE-OBJECT";
    return *value;
}

}  // namespace

tblTraverseInfo ReadPosition(const Table& table)
{
    return {table.m_nCurDataPage, table.m_nCurRow, table.m_nCurSlot};
}

void SetReadPosition(Table& table, const tblTraverseInfo& position)
{
    table.m_nCurDataPage = position.m_nCurDataPage;
    table.m_nCurRow = position.m_nCurRow;
    table.m_nCurSlot = position.m_nCurSlot;
}

void PageStack::PushPageStart(const tblTraverseInfo& start)
{
    // Any negative part, as in the default all -1 of a position never read, makes the entry three
    // zeros, so popping it rewinds to the table's first page.
    if (start.m_nCurDataPage < 0 || start.m_nCurRow < 0 || start.m_nCurSlot < 0)
        m_vPositions.push_back({0, 0, 0});
    else
        m_vPositions.push_back(start);
}

bool PageStack::PopInto(Table& table)
{
    if (m_vPositions.empty())
        return false;
    // The position is copied into the table before pop_back, which would end the life of the
    // element back() refers to.
    SetReadPosition(table, m_vPositions.back());
    m_vPositions.pop_back();
    return true;
}

RecordRow RecordRowFromValues(const RecordPageRow& values, const std::vector<Column>& columns)
{
    RecordRow row;
    row.m_bDeleted = values.m_bDeleted;
    row.m_vCells.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // A row with fewer values than columns, say 3 values for 5 columns, gets blank cells for
        // columns 3 and 4 instead of reading past the vector.
        static const std::optional<std::string> kNull;
        const std::optional<std::string>& value =
            c < values.m_vValues.size() ? values.m_vValues[c] : kNull;
        row.m_vCells.push_back(CellText(value, columns[c].m_nType));
    }
    return row;
}

bool IsLeftAlignedColumn(int type)
{
    switch (type) {
    case jet::kTypeDateTime:
    case jet::kTypeText:
    case jet::kTypeOleObject:
    case jet::kTypeMemo:
    case jet::kTypeGuid:
        return true;
    default:
        return false;
    }
}
