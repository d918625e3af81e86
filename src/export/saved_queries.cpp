// Reading the saved queries back from the temporary query database: the catalog's query rows
// give each query's id and name, the query-definition rows of that id its SQL text.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dao/dao.h"
#include "export/queries.h"
#include "export/query_rebuild.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"

namespace {

constexpr std::string_view kSavedQueriesSql =
    "select LvExtra ,Id ,Name from ASysObjects where Type = 5";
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

}  // namespace

std::string CMdbRecovery::RebuildQuery(int id) {
    const std::string sql = Printed("Select * from ASysQueries where ObjectId = %d", id);
    std::vector<QueryDefRow> rows;
    // One guard for the whole pass: a failure keeps the rows read so far.
    try {
        tw::dao::Recordset recordset(&m_Obj_DAO_Database);
        recordset.Open(tw::dao::kDefaultRecordsetType, sql, 0);
        if (recordset.GetRecordCount() != 0) {
            const short fieldCount = recordset.GetFieldCount();
            while (!recordset.IsEOF()) {
                QueryDefRow row;
                for (short i = 0; i < fieldCount; ++i) {
                    const FieldRead field = ReadField(recordset, i);
                    if (field.value.IsNull()) continue;
                    StoreQueryDefField(row, field.info.m_strName,
                                       FieldText(field.value, field.info.m_nType, ByteText::Hex));
                }
                rows.push_back(std::move(row));
                recordset.MoveNext();
            }
        }
        recordset.Close();
    } catch (...) {
        LogRecordsetFailure(sql);
    }
    return RebuildQueryText(rows);
}

void CMdbRecovery::ReadSavedQueries() {
    try {
        tw::dao::Recordset recordset(&m_Obj_DAO_Database);
        recordset.Open(tw::dao::kDefaultRecordsetType, kSavedQueriesSql, 0);
        if (recordset.GetRecordCount() != 0) {
            const short fieldCount = recordset.GetFieldCount();
            while (!recordset.IsEOF()) {
                int id = 0;
                std::string queryName;
                bool hasDefinition = true;
                for (short i = 0; i < fieldCount; ++i) {
                    const FieldRead field = ReadField(recordset, i);
                    const std::string& name = field.info.m_strName;
                    const std::string text =
                        FieldText(field.value, field.info.m_nType, ByteText::Empty);
                    if (name == "LvExtra" && text.empty()) {
                        // A catalog row without a query definition: nothing to rebuild.
                        hasDefinition = false;
                        break;
                    }
                    if (name == "Id") {
                        id = LeadingInteger(text);
                    } else if (name == "Name") {
                        queryName = text;
                    }
                }
                Queries* query = NewQueryRecord();
                query->m_nId = id;
                query->m_strName = std::move(queryName);
                if (hasDefinition) query->m_strQuery = RebuildQuery(id);
                g_vQueries.push_back(query);
                m_pProgInfo->HandOverQuery(query);
                recordset.MoveNext();
            }
        }
        recordset.Close();
    } catch (...) {
        LogRecordsetFailure(kSavedQueriesSql);
    }
    m_pProgInfo->m_bDone = true;
}
