#include "ui/export_statistics.h"

#include "foundations/executionlog.h"
#include "foundations/new_file.h"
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

std::string ExportStatisticsRow::CountText() const
{
    return m_strFailure ? "failed: " + *m_strFailure : std::to_string(m_nRows);
}

std::vector<ExportStatisticsRow> CollectExportStatistics(const std::vector<Table*>& tables)
{
    std::vector<ExportStatisticsRow> rows;
    for (const Table* table : tables) {
        if (!table || table->m_strName.empty() || table->m_nExportedRows < 0)
            continue;
        std::string name = EscapeForLog(table->m_strName);
        // A table in a CSV file or an Access table of another name says where it is.
        const std::string& as = table->m_strExportedAs;
        if (!as.empty() && as != table->m_strName && as != table->m_strName + ".csv")
            name += " -> " + EscapeForLog(as);
        std::optional<std::string> failure;
        if (table->m_strExportFailure)
            failure = EscapeForLog(*table->m_strExportFailure);
        rows.push_back({std::move(name), table->m_nExportedRows, std::move(failure)});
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
            .append(RightAligned(row.CountText(), 20))
            .append(kLineEnd);
    }
    return text;
}

bool WriteExportStatistics(const std::string& path, std::string_view text)
{
    // A new file each time: the one of an earlier export, or a link put in its place, goes first
    // and is never written through.
    return platform::WriteNewFile(path, text);
}
