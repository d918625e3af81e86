// Singles and doubles in every form a recovered value takes: the row text, the CSV file and the
// output database, each read back to the stored bits. On every test database, and end to end on
// a table of awkward values written by our database engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dao/dao.h"
#include "export/csv_read_back.h"
#include "export/safe_file_name.h"
#include "foundations/executionlog.h"
#include "reader/calculated_columns.h"
#include "reader/fixture_rows.h"
#include "reader/oracle_rows.h"
#include "reader/progress_window_stub.h"

#ifdef TABLEWRIGHT_PROBE

namespace {

using namespace oracle;

constexpr int kTypeSingle = 6;
constexpr int kTypeDouble = 7;

// A single's bits in the low 32 bits, or a double's.
using Bits = std::uint64_t;

// What a standard C reader makes of the whole text, read as the column's own type; nothing for
// a text that is no number (an empty CSV field, a null).
std::optional<Bits> BitsOfText(int type, const std::string& text) {
    if (text.empty() || text == kNull) return std::nullopt;
    char* end = nullptr;
    const Bits bits = type == kTypeSingle
                          ? std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), &end))
                          : std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), &end));
    if (*end != '\0') return std::nullopt;
    return bits;
}

std::string ShowBits(int type, Bits bits) {
    char text[64];
    if (type == kTypeSingle)
        std::snprintf(text, sizeof text, "%08llx (%.9g)", static_cast<unsigned long long>(bits),
                      static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits))));
    else
        std::snprintf(text, sizeof text, "%016llx (%.17g)", static_cast<unsigned long long>(bits),
                      std::bit_cast<double>(bits));
    return text;
}

// The single and double values of one column, sorted: rows may come in another order.
struct NumberColumn {
    std::string table;
    std::string column;
    int type = 0;
    std::vector<Bits> bits;
};

void ExpectSameValues(const NumberColumn& expected, std::vector<Bits> found, const char* form) {
    std::sort(found.begin(), found.end());
    if (found == expected.bits) return;
    std::string shown;
    for (std::size_t i = 0; i < std::max(found.size(), expected.bits.size()); ++i) {
        const bool both = i < found.size() && i < expected.bits.size();
        if (both && found[i] == expected.bits[i]) continue;
        shown += "\n  stored " +
                 (i < expected.bits.size() ? ShowBits(expected.type, expected.bits[i]) : "-") +
                 ", " + form + " " + (i < found.size() ? ShowBits(expected.type, found[i]) : "-");
    }
    ADD_FAILURE() << form << " of " << expected.table << "." << expected.column << ":" << shown;
}

// Scans the file here and takes every single and double of its live rows straight from the page
// bytes; on the way, each value's row text must read back to those bytes.
std::vector<NumberColumn> StoredNumbers(const fs::path& file) {
    const test_bytes::ScratchDir home;
    ExecutionLog::SetAppPathForTesting(home.Path().string());
    test_progress::ProgressWindowStub window;
    CMdbRecovery engine;
    EXPECT_TRUE(engine.ScanMDB(file.string()));
    std::vector<NumberColumn> columns;
    for (const Table& table : g_vTables) {
        for (std::size_t c = 0; c < table.m_vColumns.size(); ++c) {
            const Column& column = table.m_vColumns[c];
            if (column.m_nType != kTypeSingle && column.m_nType != kTypeDouble) continue;
            NumberColumn numbers{table.m_strName, column.m_szName, column.m_nType, {}};
            const std::size_t width = column.m_nType == kTypeSingle ? 4 : 8;
            test_fixture_rows::ForEachLiveValue(
                engine, table,
                [&](int row, std::size_t at, const PageBuffer& page, int pos, int length) {
                    if (at != c || pos < 0) return;
                    // A calculated column's value sits inside a wrapper.
                    std::optional<ByteSpan> value = ClampRange(page, pos, length);
                    if (column.m_bCalculated) value = UnwrapCalculatedValue(*value);
                    if (!value || value->size() < width) return;
                    Bits bits = 0;
                    for (std::size_t i = 0; i < width; ++i) bits |= Bits{(*value)[i]} << (8 * i);
                    numbers.bits.push_back(bits);
                    DecodedValue decoded;
                    engine.GetColValue(page, column, pos, decoded, length);
                    const std::string& text = decoded.text;
                    EXPECT_EQ(BitsOfText(column.m_nType, text), bits)
                        << table.m_strName << "." << column.m_szName << " row " << row
                        << ": row text " << text << ", stored " << ShowBits(column.m_nType, bits);
                });
            std::sort(numbers.bits.begin(), numbers.bits.end());
            columns.push_back(std::move(numbers));
        }
    }
    return columns;
}

std::size_t ColumnIndex(const std::vector<std::string>& header, const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << "no column " << name;
    return static_cast<std::size_t>(at - header.begin());
}

// The CSV export of the file: each column's fields read back to the stored values.
void ExpectCsvHoldsTheStoredValues(const fs::path& source,
                                   const std::vector<NumberColumn>& stored) {
    const test_bytes::ScratchDir out;
    const Probe probe;
    probe.Run("csv " + ShellQuoted(source.string()) + " " + ShellQuoted(out.Path().string()));
    for (const NumberColumn& numbers : stored) {
        const auto records = test_csv::ParseFileWithStandardReader(
            (out.Path() / "Tables" / tw::SafeFileName(numbers.table, "csv")).string());
        ASSERT_FALSE(records.empty()) << numbers.table;
        const std::size_t at = ColumnIndex(records[0], numbers.column);
        std::vector<Bits> found;
        for (std::size_t r = 1; r < records.size(); ++r)
            if (at < records[r].size())
                if (const auto bits = BitsOfText(numbers.type, records[r][at]))
                    found.push_back(*bits);
        ExpectSameValues(numbers, found, "CSV");
    }
}

// The Access export of the file; the output database's path.
fs::path ExportToAccess(const fs::path& source, const fs::path& outFolder) {
    const Probe probe;
    return ParseJson(probe.Run("access " + ShellQuoted(source.string()) + " " +
                               ShellQuoted(outFolder.string()) + " mdb"))["path"]
        .text;
}

// The output database read back by our database engine (the stored bits themselves) and by our
// own scan (its row text).
void ExpectOutputDatabaseHoldsTheStoredValues(const fs::path& output,
                                              const std::vector<NumberColumn>& stored) {
    const Probe probe;
    const std::vector<ProbeTable> scanned = probe.Tables(output);
    tw::dao::Database db;
    db.Open(output.string(), false, true);
    const std::vector<std::string> made = db.TableNames();
    for (const NumberColumn& numbers : stored) {
        // A table whose calculated columns our database engine refuses is not in the output.
        if (std::find(made.begin(), made.end(), numbers.table) == made.end()) continue;
        std::vector<Bits> engineValues;
        tw::dao::Recordset rs(&db);
        rs.Open(tw::dao::kDefaultRecordsetType, "select * from [" + numbers.table + "]");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const tw::dao::Variant value = rs.GetFieldValue(numbers.column);
            if (const auto* single = std::get_if<float>(&value.Value()))
                engineValues.push_back(std::bit_cast<std::uint32_t>(*single));
            else if (const auto* dbl = std::get_if<double>(&value.Value()))
                engineValues.push_back(std::bit_cast<std::uint64_t>(*dbl));
            else
                EXPECT_TRUE(value.IsNull()) << numbers.table << "." << numbers.column;
        }
        rs.Close();
        ExpectSameValues(numbers, engineValues, "output database");

        const auto table = std::find_if(scanned.begin(), scanned.end(), [&](const ProbeTable& t) {
            return t.name == numbers.table;
        });
        ASSERT_NE(table, scanned.end()) << numbers.table;
        std::vector<std::string> names;
        for (const ProbeColumn& column : table->columns) names.push_back(column.name);
        const std::size_t at = ColumnIndex(names, numbers.column);
        std::vector<Bits> rowTexts;
        for (const auto& [status, values] : probe.Rows(output, numbers.table))
            if (at < values.size())
                if (const auto bits = BitsOfText(numbers.type, values[at]))
                    rowTexts.push_back(*bits);
        ExpectSameValues(numbers, rowTexts, "row text of the output database");
    }
}

}  // namespace

TEST(ExactNumbers, EverySingleAndDoubleOfTheTestDatabasesKeepsItsBits) {
    int values = 0;
    for (const fs::path& source : FixtureFiles()) {
        SCOPED_TRACE(FixtureName(source));
        const std::vector<NumberColumn> stored = StoredNumbers(source);
        if (stored.empty()) continue;
        for (const NumberColumn& numbers : stored) values += static_cast<int>(numbers.bits.size());
        ExpectCsvHoldsTheStoredValues(source, stored);
        const test_bytes::ScratchDir out;
        ExpectOutputDatabaseHoldsTheStoredValues(ExportToAccess(source, out.Path()), stored);
    }
    // The test databases hold singles and doubles in several tables; none found means none read.
    EXPECT_GT(values, 100);
}

TEST(ExactNumbers, AwkwardValuesWrittenByOurEngineSurviveBothExports) {
    using Float = std::numeric_limits<float>;
    using Dbl = std::numeric_limits<double>;
    const struct Row {
        float single;
        double dbl;
    } rows[] = {
        {804983.375f, 0.30000000000000004},
        {-834573.8125f, -0.30000000000000004},
        {1.0f / 3.0f, 1.0 / 3.0},
        {Float::max(), Dbl::max()},
        {-Float::max(), -Dbl::max()},
        {Float::min(), Dbl::min()},
        {Float::denorm_min(), Dbl::denorm_min()},
        {std::bit_cast<float>(0x007FFFFFu), std::bit_cast<double>(0x000FFFFFFFFFFFFFull)},
        {0.1f, 0.1},
        {16777217.0f, 123456789.123456789},
        {7.0f, 42.0},
        {-0.0f, -0.0},
    };
    const test_bytes::ScratchDir dir;
    const fs::path source = dir.Path() / "numbers.mdb";
    NumberColumn singles{"Numbers", "Single", kTypeSingle, {}};
    NumberColumn doubles{"Numbers", "Double", kTypeDouble, {}};
    {
        tw::dao::Database db;
        db.Create(source.string());
        db.Execute("CREATE TABLE [Numbers] ([Single] SINGLE, [Double] DOUBLE)");
        tw::dao::Recordset rs(&db);
        rs.Open(tw::dao::kDefaultRecordsetType, "select * from [Numbers] where 1=-1");
        for (const Row& row : rows) {
            // Nine and seventeen significant digits name every single and double exactly.
            char text[64];
            rs.AddNew();
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(row.single));
            rs.SetFieldValue("Single", text);
            std::snprintf(text, sizeof text, "%.17g", row.dbl);
            rs.SetFieldValue("Double", text);
            rs.Update();
            singles.bits.push_back(std::bit_cast<std::uint32_t>(row.single));
            doubles.bits.push_back(std::bit_cast<std::uint64_t>(row.dbl));
        }
        rs.Close();
    }
    std::sort(singles.bits.begin(), singles.bits.end());
    std::sort(doubles.bits.begin(), doubles.bits.end());

    // The file holds what was written, and the row texts read back to it.
    const std::vector<NumberColumn> stored = StoredNumbers(source);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].bits, singles.bits);
    EXPECT_EQ(stored[1].bits, doubles.bits);

    ExpectCsvHoldsTheStoredValues(source, stored);
    const fs::path output = ExportToAccess(source, dir.Path());
    ExpectOutputDatabaseHoldsTheStoredValues(output, stored);

    // mdb-export, an independent reader, prints 8 significant digits for a single and 16 for a
    // double: its texts of the output are the written values at those digits, so each value
    // those digits name exactly reads back from them to its bits. Here that is every single and
    // the doubles but six that need 17 digits: both 0.30000000000000004, both largest doubles,
    // the smallest normal double and 123456789.12345679.
    const auto csv = ParseCsv(RunTool("mdb-export " + ShellQuoted(output.string()) + " Numbers"));
    ASSERT_EQ(csv.size(), std::size(rows) + 1);
    ASSERT_EQ(csv[0].size(), 2u);
    for (const NumberColumn* numbers : {&singles, &doubles}) {
        const bool single = numbers->type == kTypeSingle;
        const std::size_t at = ColumnIndex({csv[0][0].text, csv[0][1].text}, numbers->column);
        std::vector<std::string> printed;
        std::vector<std::string> expected;
        for (std::size_t r = 1; r < csv.size(); ++r) printed.push_back(csv[r][at].text);
        for (const Row& row : rows) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*g", single ? 8 : 16,
                          single ? static_cast<double>(row.single) : row.dbl);
            expected.push_back(text);
        }
        std::sort(printed.begin(), printed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(printed, expected) << numbers->column;
    }
}

#endif  // TABLEWRIGHT_PROBE
