// Reading the saved queries back from the temporary query database: the catalog's query rows
// give each query's id and name, the query-definition rows of that id its SQL text.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dao/dao.h"
#include "export/queries.h"
#include "export/query_rebuild.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"

namespace {

// A query's LvExtra (its layout in the query designer) says nothing about its definition rows,
// and a current Access leaves it empty: it is not read.
constexpr std::string_view kSavedQueriesSql = "select Id ,Name from ASysObjects where Type = 5";
constexpr std::string_view kAllDefinitionsSql = "Select * from ASysQueries";
constexpr std::string_view kRecordsetFailed = "RecordSet select query failed.. \r\n";

// How a byte field reads: as nothing (catalog) or as two hex digits (query definitions).
enum class ByteText { Empty, Hex };

std::string Printed(const char* format, auto value) {
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// A field value as text, by the type code the engine reports for the field.
std::string FieldText(const tw::dao::Variant& value, short type, ByteText byteText) {
    using namespace tw::dao;
    if (value.IsNull()) return {};
    switch (type) {
        case dbByte:
            return byteText == ByteText::Hex
                       ? Printed("%02hX", static_cast<unsigned short>(value.AsInt64() & 0xFF))
                       : std::string();
        case dbInteger:
        case dbLong:
            return Printed("%li", static_cast<long>(value.AsInt64()));
        case dbCurrency:
        case dbDate:
            return value.ToText();
        case dbSingle:
            return Printed("%f", value.AsDouble());
        case dbDouble:
            return Printed("%lf", value.AsDouble());
        case dbText:
        case dbMemo: {
            // Access ends the SQL text of a pass-through or data-definition query with a zero
            // character, which is no part of the statement.
            std::string text = value.AsText();
            while (!text.empty() && text.back() == '\0') text.pop_back();
            return text;
        }
        case dbLongBinary:
            // Only whether a long value is there matters to the callers.
            return value.AsBytes().empty() ? std::string() : std::to_string(value.AsBytes().size());
        default:
            return {};
    }
}

void StoreQueryDefField(QueryDefRow& row, const std::string& field, const std::string& text) {
    if (field == "ObjectId") {
        row.objectId = LeadingInteger(text);
    } else if (field == "Attribute") {
        row.attribute = LeadingInteger(text);
    } else if (field == "Order") {
        row.order = LeadingInteger(text);
    } else if (field == "Name1") {
        row.name1 = text;
    } else if (field == "Name2") {
        row.name2 = text;
    } else if (field == "Expression") {
        row.expression = text;
    } else if (field == "Flag") {
        row.flag = LeadingInteger(text);
    } else if (field == "LvExtra") {
        row.lvExtra = text;
    }
}

// The value and the name and type of field `index` of the current record.
struct FieldRead {
    tw::dao::Variant value;
    tw::dao::FieldInfo info;
};
FieldRead ReadField(const tw::dao::Recordset& recordset, short index) {
    FieldRead field{recordset.GetFieldValue(index), {}};
    recordset.GetFieldInfo(index, field.info);
    return field;
}

void LogRecordsetFailure(std::string_view sql) {
    ExecutionLog::WriteLog(0, 0, std::string(kRecordsetFailed) + std::string(sql), true);
}

// The name of a query whose catalog name is empty or lost, in the form tables get: its place in
// the query list and its catalog id (a bit pattern, so in hexadecimal).
std::string ProvisionalQueryName(std::size_t position, int id) {
    char text[64];
    std::snprintf(text, sizeof text, "Recovered Query %04zu-%08X", position,
                  static_cast<std::uint32_t>(id));
    return text;
}

// The query-definition rows that `sql` selects, in the order the table holds them, less those
// without an ObjectId, which belong to no query. One guard for the whole pass: a failure keeps
// the rows read so far.
std::vector<QueryDefRow> ReadDefinitionRows(tw::dao::Database& database, const std::string& sql) {
    std::vector<QueryDefRow> rows;
    try {
        tw::dao::Recordset recordset(&database);
        recordset.Open(tw::dao::kDefaultRecordsetType, sql, 0);
        if (recordset.GetRecordCount() != 0) {
            const short fieldCount = recordset.GetFieldCount();
            while (!recordset.IsEOF()) {
                QueryDefRow row;
                bool ofAQuery = false;
                for (short i = 0; i < fieldCount; ++i) {
                    const FieldRead field = ReadField(recordset, i);
                    if (field.value.IsNull()) continue;
                    if (field.info.m_strName == "ObjectId") ofAQuery = true;
                    StoreQueryDefField(row, field.info.m_strName,
                                       FieldText(field.value, field.info.m_nType, ByteText::Hex));
                }
                if (ofAQuery) rows.push_back(std::move(row));
                recordset.MoveNext();
            }
        }
        recordset.Close();
    } catch (...) {
        LogRecordsetFailure(sql);
    }
    return rows;
}

// Every definition row, grouped by the query it belongs to, with the ids in the order of their
// first row. Read in one pass: a damaged file can hold a great many ids, and a select per id
// would read the whole table once for each.
struct DefinitionRowsByQuery {
    std::vector<int> ids;
    std::unordered_map<int, std::vector<QueryDefRow>> rows;
};
DefinitionRowsByQuery ReadAllDefinitionRows(tw::dao::Database& database) {
    DefinitionRowsByQuery all;
    for (QueryDefRow& row : ReadDefinitionRows(database, std::string(kAllDefinitionsSql))) {
        auto [place, added] = all.rows.try_emplace(row.objectId);
        if (added) all.ids.push_back(row.objectId);
        place->second.push_back(std::move(row));
    }
    return all;
}

}  // namespace

std::string CMdbRecovery::RebuildQuery(int id) {
    return RebuildQueryText(ReadDefinitionRows(
        m_Obj_DAO_Database, Printed("Select * from ASysQueries where ObjectId = %d", id)));
}

void CMdbRecovery::ReadSavedQueries() {
    DefinitionRowsByQuery definitions = ReadAllDefinitionRows(m_Obj_DAO_Database);
    std::unordered_set<int> catalogued;
    int unnamed = 0;
    auto addQuery = [&](int id, std::string name) {
        Queries* query = NewQueryRecord();
        query->m_nId = id;
        if (name.empty()) {
            name = ProvisionalQueryName(g_vQueries.size() + 1, id);
            ExecutionLog::WriteLog(0, 0, "Saved query without a catalog name listed as " + name,
                                   false);
            ++unnamed;
        }
        query->m_strName = std::move(name);
        const auto rows = definitions.rows.find(id);
        query->m_strQuery = RebuildQueryText(rows != definitions.rows.end()
                                                 ? rows->second
                                                 : std::vector<QueryDefRow>());
        g_vQueries.push_back(query);
        m_pProgInfo->HandOverQuery(query);
    };

    // One guard for the whole pass: the queries read before a failure stay.
    try {
        tw::dao::Recordset recordset(&m_Obj_DAO_Database);
        recordset.Open(tw::dao::kDefaultRecordsetType, kSavedQueriesSql, 0);
        if (recordset.GetRecordCount() != 0) {
            const short fieldCount = recordset.GetFieldCount();
            while (!recordset.IsEOF()) {
                int id = 0;
                std::string queryName;
                for (short i = 0; i < fieldCount; ++i) {
                    const FieldRead field = ReadField(recordset, i);
                    const std::string text =
                        FieldText(field.value, field.info.m_nType, ByteText::Empty);
                    if (field.info.m_strName == "Id") {
                        id = LeadingInteger(text);
                    } else if (field.info.m_strName == "Name") {
                        queryName = text;
                    }
                }
                catalogued.insert(id);
                addQuery(id, std::move(queryName));
                recordset.MoveNext();
            }
        }
        recordset.Close();
    } catch (...) {
        LogRecordsetFailure(kSavedQueriesSql);
    }

    // Definition rows whose query has no catalog row: the query is still there, without its name.
    for (int id : definitions.ids) {
        if (!catalogued.contains(id)) addQuery(id, {});
    }
    ExecutionLog::WriteLog(0, 0, "Unnamed queries found = " + std::to_string(unnamed), false);
    m_pProgInfo->m_bDone = true;
}
