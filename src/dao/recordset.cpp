// Recordset: the rows of a SELECT on one table, read page by page, and new records appended.
#include <algorithm>

#include "dao/dao.h"
#include "dao/database_impl.h"
#include "dao/sql.h"

namespace tw::dao {

using namespace jet;
using namespace jet::jet4;

// Cursor state behind a Recordset; Open builds a complete new one and Close resets it, keeping
// only the database pointer.
struct Recordset::Impl {
    Database* database = nullptr;
    Engine* engine = nullptr;  // the engine the recordset was opened on
    bool open = false;
    std::size_t table = 0;
    std::vector<std::size_t> fieldColumns;  // recordset field -> table column

    // Condition: column = value, or a constant outcome.
    std::optional<std::size_t> whereColumn;
    std::int64_t whereValue = 0;
    // Set when the condition compares two unequal constants; whereColumn is set instead when it
    // names a column.
    bool constantFalse = false;

    // Reading.
    std::vector<std::uint32_t> pages;
    // pages is a snapshot of the table's owned pages taken at Open; pageIndex and rowIndex mark
    // the position in it, and page holds the page being scanned.
    std::size_t pageIndex = 0;
    std::size_t rowIndex = 0;
    Bytes page = Bytes(kPageSize);
    std::optional<DecodedRow> current;
    // -1 means not yet counted; the count is cached until Update appends a record.
    long recordCount = -1;

    // Appending.
    bool adding = false;
    std::vector<PendingField> pending;

    // Throws when the database's engine is gone or replaced, so a recordset opened before a close
    // and reopen cannot reach the new engine.
    Engine& Live() const {
        if (!open) throw DaoException("The recordset is not open");
        if (!database->m_impl->engine || database->m_impl->engine.get() != engine)
            throw DaoException("The recordset's database has been closed");
        return *engine;
    }
    const TableState& Table() const { return Live().Table(table); }

    // The condition value is an integer compared by column type: 42 matches text "42", a float
    // column holding 42.0, and a currency column read as 420000 (42 * 10000); a null cell never
    // matches.
    bool Matches(const DecodedRow& row) const {
        if (constantFalse) return false;
        if (!whereColumn) return true;
        const auto& cell = row[*whereColumn];
        if (!cell) return false;
        const ColumnDef& c = Table().def.columns[*whereColumn];
        const Variant v = DecodeField(engine->File(), c, *cell);
        if (c.type == kTypeText || c.type == kTypeMemo)
            return v.AsText() == std::to_string(whereValue);
        if (c.type == kTypeSingle || c.type == kTypeDouble)
            return v.AsDouble() == static_cast<double>(whereValue);
        if (c.type == kTypeCurrency) return v.AsInt64() == whereValue * 10000;
        return v.AsInt64() == whereValue;
    }

    // Moves to the next matching row from the current position (the current row excluded when
    // skipCurrent is set).
    void Advance(bool skipCurrent) {
        // A page is read from the file only when scanning starts on it (rowIndex 0); resuming
        // mid-page reuses the buffer left by the previous call.
        const PageFile& file = Live().File();
        const TableDef& def = Table().def;
        const std::uint32_t owner = Table().definitionPages.front();
        // Steps past the current row before scanning; MoveNext passes true, Open false.
        if (skipCurrent) ++rowIndex;
        current.reset();
        if (constantFalse) return;  // "where 1=-1": a recordset only for appending
        while (pageIndex < pages.size()) {
            if (rowIndex == 0) file.Read(pages[pageIndex], page);
            // Pages that are not data pages of this table, checked against the first definition
            // page, are skipped.
            if (page[0] == kPageData && Get32(page, kPageLinkOffset) == owner) {
                for (; rowIndex < RowCountOf(page); ++rowIndex) {
                    const auto row = FindRow(page, rowIndex);
                    // Slots for which FindRow gives no row are skipped.
                    if (!row) continue;
                    auto decoded = DecodeRow(def, *row);
                    if (!decoded) throw DaoException("Damaged row in table \"" + def.name + "\"");
                    if (Matches(*decoded)) {
                        current = std::move(decoded);
                        return;
                    }
                }
            }
            ++pageIndex;
            rowIndex = 0;
        }
    }

    const ColumnDef& FieldColumn(std::string_view name, std::size_t* columnIndex) const {
        const TableDef& def = Table().def;
        for (std::size_t col : fieldColumns)
            if (NamesEqual(def.columns[col].name, name)) {
                *columnIndex = col;
                return def.columns[col];
            }
        throw DaoException("Item not found in this collection: no field [" + std::string(name) +
                           "]");
    }

    // Values are kept by table column, not by recordset field, so pending has one entry per table
    // column.
    PendingField& PendingFor(std::string_view name, const ColumnDef** column) {
        Live();
        if (!adding) throw DaoException("No new record: call AddNew first");
        std::size_t col = 0;
        *column = &FieldColumn(name, &col);
        return pending[col];
    }
};

Recordset::Recordset(Database* database) : m_impl(std::make_unique<Impl>()) {
    m_impl->database = database;
}
Recordset::~Recordset() = default;

void Recordset::Open(int /*type*/, std::string_view text, int /*options*/) {
    if (m_impl->open) throw DaoException("The recordset is already open");
    if (!m_impl->database) throw DaoException("The recordset has no database");
    Engine& engine = m_impl->database->m_impl->Require();
    const sql::Statement statement = sql::Parse(text);
    const auto* select = std::get_if<sql::Select>(&statement);
    if (!select) throw DaoException("A recordset needs a SELECT statement");
    const std::size_t table = engine.FindTable(select->table);
    if (table == Engine::npos)
        throw DaoException("The table \"" + select->table + "\" does not exist");
    const TableDef& def = engine.Table(table).def;

    // Built aside and moved in only at the end, so a failing statement leaves the recordset as it
    // was.
    Impl fresh;
    fresh.database = m_impl->database;
    fresh.engine = &engine;
    fresh.table = table;
    // No column list selects every table column in table order.
    if (select->columns.empty()) {
        for (std::size_t i = 0; i < def.columns.size(); ++i) fresh.fieldColumns.push_back(i);
    } else {
        for (const std::string& name : select->columns) {
            const int i = def.IndexOf(name);
            if (i < 0)
                throw DaoException("Unknown field [" + name + "] in table \"" + def.name + "\"");
            fresh.fieldColumns.push_back(static_cast<std::size_t>(i));
        }
    }
    if (select->where) {
        const auto& [left, right] = *select->where;
        // Two constants: unequal ones make every row fail, equal ones leave no condition.
        if (!left.column && !right.column) {
            fresh.constantFalse = left.value != right.value;
        } else {
            // The column may stand on either side of the comparison.
            const sql::Operand& col = left.column ? left : right;
            const sql::Operand& val = left.column ? right : left;
            const int i = def.IndexOf(*col.column);
            if (i < 0)
                throw DaoException("Unknown field [" + *col.column + "] in table \"" + def.name +
                                   "\"");
            fresh.whereColumn = static_cast<std::size_t>(i);
            fresh.whereValue = val.value;
        }
    }
    // Writers are flushed before the page list is copied, since the recordset reads pages straight
    // from the file.
    engine.FlushWriters();
    fresh.pages = engine.Table(table).ownedPages;
    // Sorted so rows come back in page-number order whatever order the list held.
    std::sort(fresh.pages.begin(), fresh.pages.end());
    fresh.open = true;
    *m_impl = std::move(fresh);
    m_impl->Advance(false);
}

bool Recordset::IsOpen() const { return m_impl->open; }

void Recordset::Close() {
    Database* database = m_impl->database;
    *m_impl = Impl{};
    m_impl->database = database;
}

void Recordset::AddNew() {
    const TableState& table = m_impl->Table();
    // Resets every pending value, so a second AddNew drops what the first collected.
    m_impl->pending.assign(table.def.columns.size(), PendingField{});
    m_impl->adding = true;
}

void Recordset::Update() {
    Engine& engine = m_impl->Live();
    if (!m_impl->adding) throw DaoException("Update without AddNew");
    // Cleared before appending, so a failed append still ends the new record.
    m_impl->adding = false;
    std::vector<PendingField> fields = std::move(m_impl->pending);
    m_impl->pending.clear();
    engine.AppendRecord(m_impl->table, fields);
    // Invalidated so the next GetRecordCount scans again.
    m_impl->recordCount = -1;
}

void Recordset::SetFieldValue(std::string_view fieldName, std::string_view text) {
    const ColumnDef* column = nullptr;
    PendingField& target = m_impl->PendingFor(fieldName, &column);
    target = EncodeFieldText(*column, text);
}

void Recordset::SetFieldValue(std::string_view fieldName, std::span<const std::uint8_t> bytes) {
    const ColumnDef* column = nullptr;
    PendingField& target = m_impl->PendingFor(fieldName, &column);
    target = EncodeFieldBytes(*column, bytes);
}

long Recordset::GetRecordCount() const {
    m_impl->Live();
    if (m_impl->recordCount < 0) {
        // Count with a second cursor so that the current position stays.
        Impl counter;
        // The counter copies the condition and page list but no field list, which Advance does not
        // use.
        counter.database = m_impl->database;
        counter.engine = m_impl->engine;
        counter.open = true;
        counter.table = m_impl->table;
        counter.whereColumn = m_impl->whereColumn;
        counter.whereValue = m_impl->whereValue;
        counter.constantFalse = m_impl->constantFalse;
        counter.pages = m_impl->pages;
        long n = 0;
        for (counter.Advance(false); counter.current; counter.Advance(true)) ++n;
        m_impl->recordCount = n;
    }
    return m_impl->recordCount;
}

short Recordset::GetFieldCount() const {
    m_impl->Live();
    return static_cast<short>(m_impl->fieldColumns.size());
}

bool Recordset::IsEOF() const {
    m_impl->Live();
    return !m_impl->current.has_value();
}

void Recordset::MoveNext() {
    m_impl->Live();
    // MoveNext past the last record throws rather than staying at end of file.
    if (!m_impl->current) throw DaoException("No current record");
    m_impl->Advance(true);
}

Variant Recordset::GetFieldValue(int index) const {
    const Engine& engine = m_impl->Live();
    if (index < 0 || static_cast<std::size_t>(index) >= m_impl->fieldColumns.size())
        throw DaoException("Field index " + std::to_string(index) + " out of range");
    if (!m_impl->current) throw DaoException("No current record");
    const std::size_t col = m_impl->fieldColumns[static_cast<std::size_t>(index)];
    const auto& cell = (*m_impl->current)[col];
    const ColumnDef& c = m_impl->Table().def.columns[col];
    // A yes/no column has no stored bytes: its null-mask bit is the value, so it reads true or
    // false, never null.
    if (c.type == kTypeYesNo) return Variant(cell.has_value());
    if (!cell) return Variant();
    return DecodeField(engine.File(), c, *cell);
}

Variant Recordset::GetFieldValue(std::string_view fieldName) const {
    m_impl->Live();
    // Looks up by recordset field position, so only the selected columns are found.
    for (std::size_t i = 0; i < m_impl->fieldColumns.size(); ++i)
        if (NamesEqual(m_impl->Table().def.columns[m_impl->fieldColumns[i]].name, fieldName))
            return GetFieldValue(static_cast<int>(i));
    throw DaoException("Item not found in this collection: no field [" + std::string(fieldName) +
                       "]");
}

void Recordset::GetFieldInfo(int index, FieldInfo& info) const {
    m_impl->Live();
    if (index < 0 || static_cast<std::size_t>(index) >= m_impl->fieldColumns.size())
        throw DaoException("Field index " + std::to_string(index) + " out of range");
    const ColumnDef& c =
        m_impl->Table().def.columns[m_impl->fieldColumns[static_cast<std::size_t>(index)]];
    info.m_strName = c.name;
    info.m_nType = DaoTypeOf(c);
    // Text lengths are halved: a stored length of 100 reports a size of 50.
    info.m_lSize = c.type == kTypeText ? c.length / 2 : c.length;
    info.m_nPrecision = c.precision;
    info.m_nScale = c.scale;
}

}  // namespace tw::dao
