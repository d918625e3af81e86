// Rows of a table's data pages: finding the row of a slot (following rows that Access moved to
// another page), decoding it into the current row and its row text, and filling one page of the
// record list from the table's read position.
#include <algorithm>

#include "foundations/progressinfo.h"
#include "reader/mdbrecovery.h"
#include "reader/row_layout.h"
#include "reader/rows.h"

namespace {

// Access moves a row once; a longer chain of pointers is damage, and the cap ends any cycle.
constexpr int kMaxMovedRowHops = 4;

bool StopRequested(const CProgressInfo* progress)
{
    return progress != nullptr && progress->m_bStop.load();
}

bool HasVariableColumns(const Table& table)
{
    return std::any_of(table.m_vColumns.begin(), table.m_vColumns.end(),
                       [](const Column& c) { return !c.m_bFixed; });
}

// Slot count of a listed data page; 0 for a page number outside the page list.
int SlotCount(int pageNo)
{
    if (pageNo < 0 || static_cast<std::size_t>(pageNo) >= g_vPageMetaData.size()) {
        return 0;
    }
    return g_vPageMetaData[static_cast<std::size_t>(pageNo)].m_siRows;
}

bool IsDataPageOf(const Table& table, int pageNo)
{
    if (pageNo < 0 || static_cast<std::size_t>(pageNo) >= g_vPageMetaData.size()) {
        return false;
    }
    const PageMetaData& meta = g_vPageMetaData[static_cast<std::size_t>(pageNo)];
    return meta.m_siPageType == jet::kPageData && meta.m_nNxtPg_OR_TDEFptr == table.m_nTDEFPage;
}

std::int64_t MovedRowKey(int pageNo, int row)
{
    return static_cast<std::int64_t>(pageNo) * 256 + row;
}

}  // namespace

int CMdbRecovery::SlotWord(const PageBuffer& page, int slot) const
{
    std::int32_t word = 0;
    SafeReadWord(page, m_nRowCountOffset + 2 + 2 * slot, word);
    return word;
}

int CMdbRecovery::RowEndOf(const PageBuffer& page, int slot) const
{
    if (slot == 0) {
        return m_nPageSize - 1;
    }
    return (SlotWord(page, slot - 1) & jet::kSlotOffsetMask) - 1;
}

bool CMdbRecovery::IsMovedRowPlace(const Table& table, int pageNo, int slot,
                                   RowReadContext& context)
{
    if (context.m_pMovedRowsOf != &table) {
        context.m_setMovedRowPlaces.clear();
        PageBuffer& page = context.m_ucMovedRowPage;
        for (const std::int32_t dataPage : table.m_vDataPages) {
            // The pointers a freed page still holds lead nowhere any more.
            if (IsFreedDataPage(table, dataPage) || ReadPage(page, dataPage) <= 0) {
                continue;
            }
            const int slots = SlotCount(dataPage);
            for (int s = 0; s < slots; ++s) {
                const int word = SlotWord(page, s);
                const int start = word & jet::kSlotOffsetMask;
                if (SlotKindOf(word) != SlotKind::Pointer ||
                    RowEndOf(page, s) - start + 1 < jet::kRowPointerSize) {
                    continue;
                }
                std::int32_t row = 0;
                std::int32_t target = 0;
                SafeReadByte(page, start, row);
                SafeReadInt24(page, start + 1, target);
                context.m_setMovedRowPlaces.insert(MovedRowKey(target, row & 0xFF));
            }
        }
        context.m_pMovedRowsOf = &table;
    }
    return context.m_setMovedRowPlaces.count(MovedRowKey(pageNo, slot)) != 0;
}

bool CMdbRecovery::FollowMovedRow(const Table& table, RowLocation& location,
                                  RowReadContext& context)
{
    for (int hop = 0; hop < kMaxMovedRowHops; ++hop) {
        if (location.rowEnd - location.rowStart + 1 < jet::kRowPointerSize) {
            return false;
        }
        std::int32_t row = 0;
        std::int32_t pageNo = 0;
        SafeReadByte(*location.page, location.rowStart, row);
        SafeReadInt24(*location.page, location.rowStart + 1, pageNo);
        row &= 0xFF;
        if (!IsDataPageOf(table, pageNo) || row >= SlotCount(pageNo) ||
            ReadPage(context.m_ucMovedRowPage, pageNo) <= 0) {
            return false;
        }
        const int word = SlotWord(context.m_ucMovedRowPage, row);
        location.page = &context.m_ucMovedRowPage;
        location.rowStart = word & jet::kSlotOffsetMask;
        location.rowEnd = RowEndOf(context.m_ucMovedRowPage, row);
        // The place of a moved row carries a flag of its own; it is live all the same.
        if (SlotKindOf(word) != SlotKind::Pointer) {
            return true;
        }
    }
    return false;
}

bool CMdbRecovery::LocateRow(Table& table, int slot, RowReadContext& context,
                             RowLocation& location)
{
    const int word = SlotWord(table.m_ucPageBuffer, slot);
    location.page = &table.m_ucPageBuffer;
    location.rowStart = word & jet::kSlotOffsetMask;
    location.rowEnd = RowEndOf(table.m_ucPageBuffer, slot);
    location.marker = 0;
    const int current = std::max(table.m_nCurDataPage, 0);
    const int pageNo = static_cast<std::size_t>(current) < table.m_vDataPages.size()
                           ? table.m_vDataPages[static_cast<std::size_t>(current)]
                           : -1;
    // Every row left on a page that Access freed is a deleted row, whatever its slot says, unless
    // it is no row of this table at all.
    const bool freed = pageNo >= 0 && IsFreedDataPage(table, pageNo);
    if (freed && IsForeignFreedRow(table, pageNo, slot)) {
        return false;
    }
    switch (SlotKindOf(word)) {
    case SlotKind::Plain:
        location.marker = freed ? word | jet::kSlotDeleted : 0;
        return true;
    case SlotKind::Pointer:
        return !freed && FollowMovedRow(table, location, context);
    case SlotKind::MovedRow:
        // Shown through the pointer that leads here; without one it is a deleted row.
        if (pageNo >= 0 && IsMovedRowPlace(table, pageNo, slot, context)) {
            return false;
        }
        location.marker = word;
        return true;
    case SlotKind::Deleted:
        location.marker = word;
        return true;
    }
    return false;
}

bool CMdbRecovery::RowFitsDefinition(const Table& table, const PageBuffer& page, int rowStart,
                                     int rowEnd) const
{
    const jet::RowFormat* format = RowFormatForVersion(m_nVersion);
    RowLayout layout;
    return format != nullptr &&
           layout.Parse(page, rowStart, rowEnd, *format, table.m_nMaxCols,
                        HasVariableColumns(table)) &&
           layout.FitsColumns(table.m_vColumns);
}

int CMdbRecovery::ReadRowAt(Table* table, int slot, std::string* text, RowReadContext& context)
{
    if (StopRequested(m_pProgInfo)) {
        return -1;
    }
    RowLocation location;
    if (!LocateRow(*table, slot, context, location)) {
        return 1;  // nothing of its own to show: the text stays as passed
    }
    return DecodeLocatedRow(*table, location, text, context) != 0 ? 1 : 0;
}

int CMdbRecovery::DecodeLocatedRow(Table& table, const RowLocation& location, std::string* text,
                                   RowReadContext& context)
{
    if (m_nVersion == 4) {
        return CrackJet4Row(&table, *location.page, location.rowStart, location.rowEnd, text,
                            location.marker, context);
    }
    if (m_nVersion == 3) {
        return CrackJet3Row(&table, *location.page, location.rowStart, location.rowEnd, text,
                            location.marker, context);
    }
    return 0;
}

bool CMdbRecovery::ReadRecordAt(Table& table, int slot, RowReadContext& context,
                                RecordPageRow& row)
{
    RowLocation location;
    if (StopRequested(m_pProgInfo) || !LocateRow(table, slot, context, location)) {
        return false;
    }
    // A rejected row (-1) and a row claiming no column (0) are not shown.
    if (DecodeLocatedRow(table, location, nullptr, context) <= 0) {
        return false;
    }
    row.m_vValues.clear();
    row.m_vValues.reserve(table.m_vColumns.size());
    for (const Column& column : table.m_vColumns) {
        const DecodedValue& value = FieldValue(context, column);
        if (value.null) {
            row.m_vValues.emplace_back();
        } else {
            row.m_vValues.emplace_back(value.text);
        }
    }
    row.m_bDeleted = location.marker != 0;
    return true;
}

const DecodedValue& CMdbRecovery::FieldValue(const RowReadContext& context, const Column& column)
{
    static const DecodedValue kAbsent;
    // A column number beyond the table's count has no entry: no row holds a value for it.
    if (column.m_nColNum < 0 ||
        static_cast<std::size_t>(column.m_nColNum) >= context.m_vFields.size()) {
        return kAbsent;
    }
    return context.m_vFields[static_cast<std::size_t>(column.m_nColNum)].m_value;
}

int CMdbRecovery::CrackJet4Row(Table* table, const PageBuffer& page, int rowStart, int rowEnd,
                               std::string* text, int marker, RowReadContext& context)
{
    return CrackRow(*table, page, *RowFormatForVersion(4), rowStart, rowEnd, text, marker, context);
}

int CMdbRecovery::CrackJet3Row(Table* table, const PageBuffer& page, int rowStart, int rowEnd,
                               std::string* text, int marker, RowReadContext& context)
{
    return CrackRow(*table, page, *RowFormatForVersion(3), rowStart, rowEnd, text, marker, context);
}

int CMdbRecovery::CrackRow(Table& table, const PageBuffer& page, const jet::RowFormat& format,
                           int rowStart, int rowEnd, std::string* text, int marker,
                           RowReadContext& context)
{
    RowLayout layout;
    if (!layout.Parse(page, rowStart, rowEnd, format, table.m_nMaxCols,
                      HasVariableColumns(table))) {
        return -1;
    }
    std::vector<Field>& fields = context.m_vFields;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        fields[c].m_nPresent = layout.IsPresent(static_cast<int>(c)) ? 1 : 0;
        fields[c].m_value.SetNull();
    }
    for (const Column& column : table.m_vColumns) {
        if (column.m_nColNum >= 0 && static_cast<std::size_t>(column.m_nColNum) < fields.size()) {
            fields[static_cast<std::size_t>(column.m_nColNum)].m_nSize =
                column.m_bFixed ? column.m_nSize : -1;
        }
    }

    const auto storedOle = [&](const Column& column) {
        return context.m_bStoredOleValues && column.m_nType == jet::kTypeOleObject;
    };
    const char* separator = marker != 0 ? kRowDeletedSeparator : kRowSeparator;
    // The exports take the values from the fields; only the record list needs the row text.
    const bool withText = text != nullptr;
    std::string row;
    int fixedOrdinal = 0;
    for (const Column& column : table.m_vColumns) {
        if (StopRequested(m_pProgInfo)) {
            return -1;
        }
        Field* field = nullptr;
        if (column.m_nColNum >= 0 && static_cast<std::size_t>(column.m_nColNum) < fields.size()) {
            field = &fields[static_cast<std::size_t>(column.m_nColNum)];
        }
        if (column.m_bFixed) {
            ++fixedOrdinal;
            if (column.m_nType == jet::kTypeYesNo) {
                // Its value is its null-mask bit; the marker never follows it.
                const char* value = field != nullptr && field->m_nPresent == 1 ? "1" : "0";
                if (field != nullptr) {
                    field->m_value.Set(value);
                }
                if (withText) {
                    row += value;
                    row += kRowSeparator;
                }
                continue;
            }
            const int pos = field != nullptr ? layout.FixedValuePos(column, fixedOrdinal) : -1;
            if (pos >= 0 && storedOle(column)) {
                ReadStoredOleField(page, pos, column.m_nSize, *field);
            } else if (pos >= 0) {
                GetFixedColValue(page, column, pos, field->m_value);
            } else if (field != nullptr) {
                field->m_nPresent = 0;
            }
        } else if (field != nullptr) {
            int pos = 0;
            int length = 0;
            if (!layout.VarValueRange(column, pos, length)) {
                field->m_nPresent = 0;
            } else if (storedOle(column)) {
                ReadStoredOleField(page, pos, length, *field);
            } else {
                GetColValue(page, column, pos, field->m_value, length);
            }
        }
        if (withText) {
            row += field != nullptr && !field->m_value.null ? field->m_value.text : kRowTextNull;
            row += separator;
        }
    }
    if (withText) {
        *text = std::move(row);
    }
    return layout.NumCols();
}

void CMdbRecovery::ReadStoredOleField(const PageBuffer& page, int offset, int length, Field& field)
{
    if (ReadStoredOLEValue(page, offset, field.m_value, length) < 0) {
        field.m_nPresent = 0;
    }
}

void CMdbRecovery::LoadDataPage(Table& table, int& slotCount)
{
    const int pageNo = table.m_vDataPages[static_cast<std::size_t>(table.m_nCurDataPage)];
    ReadPage(table.m_ucPageBuffer, pageNo);
    slotCount = SlotCount(pageNo);
}

bool CMdbRecovery::MoveToSlot(Table& table, int& slot, int& slotCount)
{
    const int lastPage = static_cast<int>(table.m_vDataPages.size()) - 1;
    // Pages without a slot are passed over rather than read from a slot they do not have.
    while (slot >= slotCount) {
        if (table.m_nCurDataPage >= lastPage) {
            return false;
        }
        ++table.m_nCurDataPage;
        LoadDataPage(table, slotCount);
        slot = 0;
    }
    return true;
}

int CMdbRecovery::ReadNextRecords(Table* table, std::vector<RecordPageRow>& rows,
                                  RowReadContext& context)
{
    rows.clear();
    context.ResetFields(*table);
    if (table->m_vDataPages.empty()) {
        return -1;
    }
    if (table->m_nCurDataPage == -1) {
        table->m_nCurDataPage = 0;
    }
    const int lastPage = static_cast<int>(table->m_vDataPages.size()) - 1;
    if (table->m_nCurDataPage < 0 || table->m_nCurDataPage > lastPage) {
        return -1;
    }
    int r = std::max(table->m_nCurRow, 0);
    int s = std::max(table->m_nCurSlot, 0);
    int c = 0;
    LoadDataPage(*table, c);

    // Pages are counted by slots, not by the definition's row count: deleted rows, and a count
    // that is wrong, would otherwise end the paging before the table's last rows.
    bool slotsLeft = true;
    RecordPageRow row;
    while (rows.size() < static_cast<std::size_t>(kRecordsPerPage)) {
        if (!MoveToSlot(*table, s, c)) {
            slotsLeft = false;
            break;
        }
        if (StopRequested(m_pProgInfo)) {
            return -1;
        }
        if (ReadRecordAt(*table, s, context, row)) {
            rows.push_back(std::move(row));
        }
        ++s;
        ++r;
    }
    if (StopRequested(m_pProgInfo)) {
        return -1;
    }
    // A full page that ends on the table's last slot leaves nothing for a next page.
    if (slotsLeft) {
        slotsLeft = MoveToSlot(*table, s, c);
    }
    table->m_nCurRow = r;
    table->m_nCurSlot = s;
    return slotsLeft ? 1 : 0;
}
