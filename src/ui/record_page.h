#pragma once
// One page of the record list: the saved read positions that "Next >" and "< Prev" use, and the
// turning of the engine's decoded rows into list rows.
#include <cstdint>
#include <string>
#include <vector>

// The rows one list page holds (kRecordsPerPage) and the engine's record-list rows.
#include "reader/rows.h"

struct Table;
struct Column;

// A saved read position in a table; all -1 when empty.
struct tblTraverseInfo {
    std::int32_t m_nCurDataPage = -1;  // index into the table's data-page list
    std::int32_t m_nCurRow = -1;       // row number at which the list page begins
    std::int32_t m_nCurSlot = -1;      // slot within the data page
};

// Where the page being shown began.
extern tblTraverseInfo g_objCurPageStart;

tblTraverseInfo ReadPosition(const Table& table);
void SetReadPosition(Table& table, const tblTraverseInfo& position);

// The start positions of the pages before the one shown, the last one on top.
class PageStack {
public:
    void Clear() { m_vPositions.clear(); }
    bool Empty() const { return m_vPositions.empty(); }
    std::size_t Size() const { return m_vPositions.size(); }
    // Saves where the page being left began; a position with a negative part is saved as the
    // table's first page (three zeros).
    void PushPageStart(const tblTraverseInfo& start);
    // Puts the top position back into `table` as its read position; false when there is none.
    bool PopInto(Table& table);

private:
    std::vector<tblTraverseInfo> m_vPositions;
};

// One row of the record list: a cell per column and the deleted mark.
struct RecordRow {
    std::vector<std::string> m_vCells;
    bool m_bDeleted = false;
};

// Turns the decoded values of one row into the cells the list shows: a blank for a null,
// "#OLE-OBJECT" for an OLE object, else the value as decoded.
RecordRow RecordRowFromValues(const RecordPageRow& values, const std::vector<Column>& columns);

// Whether a column's values are left-aligned in the list (dates, texts, OLE objects, memos,
// GUIDs) or right-aligned (every other type).
bool IsLeftAlignedColumn(int type);
