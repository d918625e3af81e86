#include "ui/record_page.h"

#include <string_view>

#include "foundations/strtok.h"
#include "reader/table.h"

tblTraverseInfo g_objCurPageStart;

namespace {

constexpr const char* kSeparator = kRowSeparator;
constexpr std::string_view kDeletedMark = kRowDeletedMarker;
constexpr std::string_view kUnreadRow = kErrorReadingRecord;

constexpr int kTypeOle = 11;

// Removes the deleted mark from `token`; true when the token carried it at its start.
bool TakeDeletedMark(std::string& token)
{
    if (!token.starts_with(kDeletedMark))
        return false;
    for (auto at = token.find(kDeletedMark); at != std::string::npos; at = token.find(kDeletedMark))
        token.erase(at, kDeletedMark.size());
    return true;
}

std::string CellText(const std::string& value, int type)
{
    if (value == "NULL")
        return " ";
    if (type == kTypeOle)
        return "#OLE-OBJECT";
    return value;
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
    if (start.m_nCurDataPage < 0 || start.m_nCurRow < 0 || start.m_nCurSlot < 0)
        m_vPositions.push_back({0, 0, 0});
    else
        m_vPositions.push_back(start);
}

bool PageStack::PopInto(Table& table)
{
    if (m_vPositions.empty())
        return false;
    SetReadPosition(table, m_vPositions.back());
    m_vPositions.pop_back();
    return true;
}

std::optional<RecordRow> RecordRowFromText(const std::string& rowText,
                                           const std::vector<Column>& columns)
{
    if (rowText.empty() || rowText == kUnreadRow)
        return std::nullopt;

    std::string buffer = rowText;  // the tokenizer writes into its buffer
    CStrTok tokenizer;
    tokenizer.m_bDelimIsString = true;

    RecordRow row;
    std::vector<std::string> values;
    values.reserve(columns.size());
    const char* token = tokenizer.GetFirst(buffer.data(), kSeparator);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::string value = token ? token : "";
        if (TakeDeletedMark(value))
            row.m_bDeleted = true;
        values.push_back(std::move(value));
        token = token ? tokenizer.GetNext(kSeparator) : nullptr;
    }
    for (; token; token = tokenizer.GetNext(kSeparator)) {
        if (std::string_view(token).starts_with(kDeletedMark))
            row.m_bDeleted = true;
    }
    tokenizer.Break();

    bool anyValue = false;
    for (const std::string& value : values)
        anyValue = anyValue || !value.empty();
    if (!anyValue)
        return std::nullopt;

    row.m_vCells.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
        row.m_vCells.push_back(CellText(values[c], columns[c].m_nType));
    return row;
}

bool IsLeftAlignedColumn(int type)
{
    switch (type) {
    case 8:   // date/time
    case 10:  // text
    case 11:  // OLE object
    case 12:  // memo
    case 15:  // GUID
        return true;
    default:
        return false;
    }
}
