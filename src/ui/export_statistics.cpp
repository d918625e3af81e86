#include "ui/export_statistics.h"

#include <fstream>

#include "foundations/utf8.h"
#include "reader/table.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Right-aligns `text` in `width` characters (not bytes: names are UTF-8); a longer text is kept
// whole.
std::string RightAligned(std::string_view text, std::size_t width)
{
    std::string out;
    if (const std::size_t length = Utf8Length(text); length < width)
        out.assign(width - length, ' ');
    out.append(text);
    return out;
}

}  // namespace

std::vector<ExportStatisticsRow> CollectExportStatistics(const std::vector<Table*>& tables)
{
    std::vector<ExportStatisticsRow> rows;
    for (const Table* table : tables) {
        if (!table || table->m_strName.empty() || table->m_nExportedRows < 0)
            continue;
        rows.push_back({table->m_strName, table->m_nExportedRows});
    }
    return rows;
}

std::string FormatExportStatistics(std::string_view destination,
                                   const std::vector<ExportStatisticsRow>& rows)
{
    std::string text = "Database Path : ";
    text.append(destination).append(kLineEnd).append(kLineEnd);
    text.append("            Table name             :          No of Records").append(kLineEnd);
    for (const ExportStatisticsRow& row : rows) {
        text.append(RightAligned(row.m_strName, 35))
            .append(":")
            .append(RightAligned(std::to_string(row.m_nRows), 20))
            .append(kLineEnd);
    }
    return text;
}

bool WriteExportStatistics(const std::string& path, std::string_view text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(file);
}
