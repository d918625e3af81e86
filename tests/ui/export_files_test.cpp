// The dated CSV export folder and the export statistics file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "export/export_test_support.h"
#include "reader/table.h"
#include "ui/export_folder.h"
#include "ui/export_statistics.h"

namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/tw_ui_XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Builds a std::tm from calendar numbers, leaving every other field zero; tm_year counts from 1900
// and tm_mon from 0, so Tm(2024, 3, 7, 9, 5, 0) holds tm_year 124 and tm_mon 2.
std::tm Tm(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The first argument is the UTC time and the second the local one. The date comes from the UTC one
// as month-day-year and the time from the local one, with no leading zeros, so 9:05:00 becomes
// 9hr.5m.0s.
TEST(ExportFolder, NameHoldsTheUtcDateAndTheLocalTimeWithoutPadding)
{
    EXPECT_EQ(DatedCsvFolderName(Tm(2024, 3, 7, 0, 0, 0), Tm(2024, 3, 7, 9, 5, 0)),
              "Kelvora_Tablewright_(DATE=3-7-2024)_(TIME=9hr.5m.0s)");
    // Just after local midnight east of UTC the date is still the previous UTC day.
    EXPECT_EQ(DatedCsvFolderName(Tm(2025, 12, 31, 23, 30, 0), Tm(2026, 1, 1, 0, 30, 59)),
              "Kelvora_Tablewright_(DATE=12-31-2025)_(TIME=0hr.30m.59s)");
}

// A second call with the same times gives the same path, and the file and nested folders written
// into the first are gone, leaving only the two sub-folders.
TEST(ExportFolder, MadeWithItsSubFoldersAndStartedAfreshWithinTheSameSecond)
{
    TempFolder temp;
    const std::tm utc = Tm(2026, 12, 14, 9, 0, 1);
    const std::tm local = Tm(2026, 12, 14, 10, 0, 1);
    const DatedCsvFolder first = MakeDatedCsvFolder(temp.Path().string(), utc, local);
    EXPECT_EQ(first.m_strPath, temp.Path().string() + "/" + DatedCsvFolderName(utc, local));
    EXPECT_EQ(first.m_strFailure, std::nullopt);
    EXPECT_TRUE(fs::is_directory(first.m_strPath + "/Tables"));
    EXPECT_TRUE(fs::is_directory(first.m_strPath + "/Queries"));
    std::ofstream(first.m_strPath + "/Tables/Customers.csv") << "old";
    fs::create_directories(first.m_strPath + "/extra/deeper");

    const DatedCsvFolder second = MakeDatedCsvFolder(temp.Path().string(), utc, local);
    EXPECT_EQ(second.m_strPath, first.m_strPath);
    EXPECT_EQ(second.m_strFailure, std::nullopt);
    std::vector<std::string> left;
    // The recursive walk lists files inside the sub-folders as well, so anything left from the
    // first export would appear in the sorted list.
    for (const auto& entry : fs::recursive_directory_iterator(second.m_strPath))
        left.push_back(fs::relative(entry.path(), second.m_strPath).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Queries", "Tables"}));
}

// Each failure names the quoted path that could not be made, followed by strerror of the expected
// errno. The dated folder's path is still reported when nothing was made.
TEST(ExportFolder, AFolderThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    TempFolder temp;
    const std::tm utc = Tm(2026, 12, 14, 9, 0, 1);
    const std::tm local = Tm(2026, 12, 14, 10, 0, 1);
    const std::string name = DatedCsvFolderName(utc, local);
    std::ofstream(temp.Path() / "file").close();
    // A destination under which the dated folder's path just fits the system's limit and the
    // paths of its sub-folders do not.
    const fs::path deep =
        test_export::PathOfLength(temp.Path() / "deep", PATH_MAX - 2 - name.size());
    // The long chain is made so that the destination itself exists and only the sub-folder step
    // fails.
    fs::create_directories(deep);
    const struct {
        const char* why;
        fs::path destination;
        std::string notMade;  // under the dated folder
        int error;
    } cases[] = {
        {"a destination that is a file", temp.Path() / "file", "", ENOTDIR},
        {"a destination that does not exist", temp.Path() / "gone", "", ENOENT},
        {"a folder where nothing can be made", "/proc/self", "", ENOENT},
        {"a sub-folder beyond the system's path limit", deep, "/Tables", ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const DatedCsvFolder made = MakeDatedCsvFolder(c.destination.string(), utc, local);
        EXPECT_EQ(made.m_strPath, c.destination.string() + "/" + name);
        EXPECT_EQ(made.m_strFailure,
                  "\"" + made.m_strPath + c.notMade + "\": " + std::strerror(c.error));
    }
}

// Of the seven entries, the null pointer, the nameless table and the table with -1 rows are left
// out. A table with 0 rows is still listed, which leaves four rows.
TEST(ExportStatistics, FileListsTheExportedTablesRightAligned)
{
    std::vector<Table> tables(6);
    tables[0].m_strName = "Customers";
    tables[0].m_nExportedRows = 1234;
    tables[1].m_strName = "";  // nameless: neither listed nor counted
    tables[1].m_nExportedRows = 3;
    tables[2].m_strName = "Never reached";
    tables[2].m_nExportedRows = 0;
    tables[3].m_strName = "Failed";
    tables[3].m_nExportedRows = -1;
    tables[4].m_strName = "A table name that is much longer than thirty-five";
    tables[4].m_nExportedRows = 7;
    // Padded by characters: "ä" and "中" take two and three bytes but one place each.
    tables[5].m_strName = "Ums\u00e4tze \u4e2d";
    tables[5].m_nExportedRows = 12;
    const std::vector<Table*> selected = {&tables[0], nullptr, &tables[1], &tables[2], &tables[3],
                                          &tables[4], &tables[5]};

    const std::vector<ExportStatisticsRow> rows = CollectExportStatistics(selected);
    ASSERT_EQ(rows.size(), 4u);

    TempFolder temp;
    // The statistics file name ends in ".log " with a trailing space, which the next line pins
    // down.
    const std::string path = (temp.Path() / std::string(kExportStatisticsFileName)).string();
    EXPECT_TRUE(path.ends_with(".log "));
    // The old content is longer than the new, so an exact match below shows that the write
    // replaces the file rather than overwriting its start.
    std::ofstream(path) << "an earlier export's statistics that are longer than the new ones\n";
    ASSERT_TRUE(WriteExportStatistics(path, FormatExportStatistics("/out/Kelvora_x", rows)));

    // Read in binary mode so the \r\n line ends are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Each name is right-aligned to 35 characters before the colon, and each count is
    // right-aligned in the 20 columns after it. A name longer than 35 is written whole and pushes
    // its count to the right.
    EXPECT_EQ(content.str(),
              "Database Path : /out/Kelvora_x\r\n"
              "\r\n"
              "            Table name             :          No of Records\r\n"
              "                          Customers:                1234\r\n"
              "                      Never reached:                   0\r\n"
              "A table name that is much longer than thirty-five:                   7\r\n"
              "                          Ums\u00e4tze \u4e2d:                  12\r\n");
}

TEST(ExportStatistics, AFileThatCannotBeWrittenIsReported)
{
    // The parent folder does not exist, so the file cannot be opened and false comes back.
    EXPECT_FALSE(WriteExportStatistics("/nonexistent-folder/Export Statistics.log ", "x"));
}

}  // namespace
