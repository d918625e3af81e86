#pragma once
// The rows exported per table, as the export window lists them and as the statistics file
// "Export Statistics.log " in the export's output folder records them after every export.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Table;

// File name of the statistics file; it really ends with one blank.
inline constexpr std::string_view kExportStatisticsFileName = "Export Statistics.log ";

struct ExportStatisticsRow {
    // The table's name, control characters escaped, and where it went when that is not a
    // place of its own name ("a/b -> a_b (2).csv").
    std::string m_strName;
    int m_nRows = 0;
    std::optional<std::string> m_strFailure;  // why it could not be exported
    // "failed: <reason>", or the count.
    std::string CountText() const;
};

// The selected tables that are listed: those that exist, have a name and a count of 0 or more.
std::vector<ExportStatisticsRow> CollectExportStatistics(const std::vector<Table*>& tables);

// The file's text: the line of the output written (folder or database), the header line and one
// line per row. Lines end with CR LF, as the logs' do.
std::string FormatExportStatistics(std::string_view destination,
                                   const std::vector<ExportStatisticsRow>& rows);

// Writes `text` to `path`, replacing what was there. False when the file cannot be written.
bool WriteExportStatistics(const std::string& path, std::string_view text);
