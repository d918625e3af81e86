// Type words and the CREATE TABLE text of every table.
#include <cstdio>
#include <string>

#include "foundations/sql_text.h"
#include "jet/format.h"
#include "reader/mdbrecovery.h"

namespace {
constexpr int kCalculatedTextSize = 255;
constexpr int kCalculatedDecimalPrecision = 28;
constexpr int kCalculatedDecimalScale = 14;
}  // namespace

std::string CMdbRecovery::GetColTypeName(const Column& column) {
    switch (column.m_nType) {
        case jet::kTypeYesNo:
            return "BIT";
        case jet::kTypeByte:
            return "BYTE";
        case jet::kTypeInteger:
            return "INT";
        case jet::kTypeLongInteger:
            return column.m_bAutoNumber ? "COUNTER" : "LONG";
        case jet::kTypeCurrency:
            return "CURRENCY";
        case jet::kTypeSingle:
            return "SINGLE";
        case jet::kTypeDouble:
            return "DOUBLE";
        case jet::kTypeDateTime:
            return "DATE";
        case jet::kTypeBinary:
            return "BINARY";
        case jet::kTypeText:
            return "TEXT";
        case jet::kTypeOleObject:
            return "OLEOBJECT";
        case jet::kTypeMemo:
            return "MEMO";
        case jet::kTypeGuid:
            return "GUID";
        case jet::kTypeNumeric:
            return "NUMERIC";
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "UNKNOWN-DATATYPE = 0x%x",
                          static_cast<unsigned>(column.m_nType));
            return text;
        }
    }
}

std::string CMdbRecovery::GetColTypeText(const Column& column) {
    std::string word = GetColTypeName(column);
    if (word == "TEXT") {
        std::int32_t size = TextLengthInChars(column);
        // A calculated text result may carry no size of its own.
        if (size <= 0 && column.m_bCalculated) size = kCalculatedTextSize;
        word += "(" + std::to_string(size) + ")";
    }
    return word;
}

std::string CMdbRecovery::GetColCreateType(const Column& column) {
    if (column.m_nType == jet::kTypeNumeric && column.m_bCalculated) {
        // Access keeps each calculated decimal with a scale of its own; the plain column holds
        // every value with at most 14 digits on either side of the point.
        return "DECIMAL(" + std::to_string(kCalculatedDecimalPrecision) + "," +
               std::to_string(kCalculatedDecimalScale) + ")";
    }
    if (column.m_nType == jet::kTypeNumeric) {
        // Numeric keeps its digits: a LONG column would drop the decimals.
        return "DECIMAL(" + std::to_string(column.m_nPrecision) + "," +
               std::to_string(column.m_nScale) + ")";
    }
    return GetColTypeText(column);
}

int CMdbRecovery::BuildTableScripts() {
    for (Table& table : g_vTables) {
        std::string text = "CREATE TABLE " + BracketedName(table.m_strName) + " \r\n(";
        bool first = true;
        for (const Column& column : table.m_vColumns) {
            // A column no decoder reads is left out: the table is made with all the others.
            if (!HasValueDecoder(column.m_nType)) continue;
            if (!first) text += ", ";
            first = false;
            text += "\r\n\t" + BracketedName(column.m_szName) + " " + GetColCreateType(column);
        }
        text += "\r\n);";
        table.m_strCreateTable = std::move(text);
    }
    return 1;
}
