#pragma once
// The rows exported per table, as the export window lists them and as the statistics file
// "Export Statistics.log " in the export's output folder records them after every export.
#include <string>
#include <string_view>
#include <vector>

struct Table;

// File name of the statistics file; it really ends with one blank.
inline constexpr std::string_view kExportStatisticsFileName = "Export Statistics.log ";

struct ExportStatisticsRow {
    std::string m_strName;
    int m_nRows = 0;
};

// The selected tables that are listed: those that exist, have a name and a count of 0 or more.
std::vector<ExportStatisticsRow> CollectExportStatistics(const std::vector<Table*>& tables);

// The file's text: the line of the output written (folder or database), the header line and one
// line per row. Lines end with CR LF, as the logs' do.
std::string FormatExportStatistics(std::string_view destination,
                                   const std::vector<ExportStatisticsRow>& rows);

// Writes `text` to `path`, replacing what was there. False when the file cannot be written.
bool WriteExportStatistics(const std::string& path, std::string_view text);
