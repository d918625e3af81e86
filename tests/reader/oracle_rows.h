#pragma once
// The rows of the test databases as the headless driver prints them and as mdb-export (an
// independent reader) writes them, put into one comparable form: the value normalisation, the
// known differences between the two readers with their reasons, and the comparison of two
// multisets of rows. Used by the reader's oracle test and by the export's checks of its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle_support.h"
#include "support/page_builder.h"

namespace oracle {

namespace fs = std::filesystem;

using Row = std::vector<std::string>;

// A null in the comparable form of either side: the driver prints it as JSON null, mdb-export as
// an empty field without quotes. No value of the test databases holds these bytes.
inline const std::string kNull = std::string("\0null\0", 6);

struct ProbeColumn {
    std::string name;
    int type = 0;
};

struct ProbeTable {
    std::string name;
    int tdefPage = -1;
    std::vector<ProbeColumn> columns;
};

inline std::vector<fs::path> FixtureFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(TABLEWRIGHT_FIXTURES)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".mdb" || ext == ".accdb"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string FixtureName(const fs::path& file)
{
    return fs::relative(file, TABLEWRIGHT_FIXTURES).generic_string();
}

// Runs the driver with its logs and extracted OLE objects in a scratch folder.
class Probe {
public:
    std::string Run(const std::string& args) const
    {
        return oracle::RunTool("TABLEWRIGHT_PROBE_HOME=" + oracle::ShellQuoted(m_home.Path().string()) +
                               " " + oracle::ShellQuoted(TABLEWRIGHT_PROBE) + " " + args + " 2>/dev/null");
    }

    std::vector<ProbeTable> Tables(const fs::path& file) const
    {
        const Json scan = oracle::ParseJson(Run("scan " + oracle::ShellQuoted(file.string())));
        std::vector<ProbeTable> tables;
        for (const Json& t : scan["tables"].items) {
            ProbeTable table{t["name"].text, static_cast<int>(t["tdef_page"].number), {}};
            for (const Json& c : t["columns"].items)
                table.columns.push_back({c["name"].text, static_cast<int>(c["type"].number)});
            tables.push_back(std::move(table));
        }
        return tables;
    }

    // Each line of `rows`: its status ("live" or "deleted") and its values, a null as kNull.
    std::vector<std::pair<std::string, Row>> Rows(const fs::path& file, const std::string& table) const
    {
        std::vector<std::pair<std::string, Row>> rows;
        std::istringstream lines(Run("rows " + oracle::ShellQuoted(file.string()) + " " + oracle::ShellQuoted(table)));
        std::string line;
        while (std::getline(lines, line)) {
            const Json array = oracle::ParseJson(line);
            Row values;
            for (std::size_t i = 1; i < array.items.size(); ++i)
                values.push_back(array.items[i].kind == Json::Kind::Null ? kNull : array.items[i].text);
            rows.emplace_back(array.items.at(0).text, std::move(values));
        }
        return rows;
    }

    // Where the driver keeps its logs ("Log Files") and extracted objects.
    fs::path Home() const { return m_home.Path(); }

private:
    test_bytes::ScratchDir m_home;
};

// The row count that the driver's `csv` or `access` command printed for a table.
inline double ExportedRows(const Json& counts, const std::string& table)
{
    for (const auto& [name, value] : counts.members)
        if (name == table)
            return value.number;
    ADD_FAILURE() << "no exported-row count for " << table;
    return -1;
}

inline std::vector<std::string> OracleTables(const fs::path& file)
{
    std::vector<std::string> names;
    std::istringstream lines(oracle::RunTool("mdb-tables -1 " + oracle::ShellQuoted(file.string())));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}

// ---------------------------------------------------------------------------------------------
// One comparable form for a value of either side.

enum class Side { Ours, Oracle };

inline std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

inline std::string HexOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Every row of a table as the driver's `rows` prints it, its status first, with each extracted
// OLE object's file replaced by the object's bytes: the files' numbers and folder differ from
// run to run.
inline std::vector<Row> RowsWithObjectBytes(const Probe& probe, const fs::path& file,
                                            const std::string& table)
{
    std::vector<Row> rows;
    for (auto& [status, values] : probe.Rows(file, table)) {
        for (std::string& value : values)
            if (value != kNull && value.find("/TempOLeFiles/") != std::string::npos && fs::exists(value))
                value = HexOfFile(value);
        values.insert(values.begin(), status);
        rows.push_back(std::move(values));
    }
    return rows;
}

// A decimal number without leading zeros of its integer part and without trailing zeros of its
// fraction: currency prints four decimals, numeric pads with zeros.
inline std::string PlainDecimal(const std::string& text)
{
    static const std::regex kDecimal(R"(^(-?)0*(\d*?)(?:\.(\d*?)0*)?$)");
    std::smatch m;
    if (!std::regex_match(text, m, kDecimal))
        return text;
    std::string out = m[2].str().empty() ? "0" : m[2].str();
    if (m[3].length() > 0)
        out += "." + m[3].str();
    if (m[1].length() > 0 && out != "0")
        out = "-" + out;
    return out;
}

// Single and double: the row text names the stored value exactly and mdb-export prints it with 8
// and 16 significant digits ("%.8g", "%.16g"), so both are read as the column's own type and
// printed that way. mdb-export's text comes back unchanged (no value of the type lies nearer to
// it than the one it was printed from); a corrected value takes mdb-export's form.
template <typename Float>
std::string InOracleDigits(const std::string& text, int digits)
{
    Float value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end)
        return text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
    return buf;
}

// mdb-export writes a date it cannot convert (before 1900, after 9999's first days) as this text.
inline constexpr char kOracleUnwritableDate[] = "01/00/1900 00:00:00";

// mdb-export writes a Replication ID with -b hex as the hex of its braced text, and that text
// lacks the hyphen between the last two groups: GUIDs are compared as their digits.
inline std::string GuidDigits(const std::string& value, Side side)
{
    std::string text = value;
    const std::string lower = Lower(value);
    if (side == Side::Oracle && lower.size() % 2 == 0 && lower.starts_with("7b") && lower.ends_with("7d")) {
        text.clear();
        for (std::size_t i = 0; i < lower.size(); i += 2)
            text += static_cast<char>(std::stoi(lower.substr(i, 2), nullptr, 16));
    }
    std::string digits;
    for (char c : text)
        if (c != '-')
            digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digits;
}

inline std::string Normalise(int type, const std::string& value, bool quoted, Side side)
{
    if (side == Side::Oracle && value.empty() && !quoted)
        return kNull;
    if (value == kNull)
        return value;
    switch (type) {
    case 1:
        return value == "TRUE" ? "1" : value == "FALSE" ? "0" : value;
    case 5:
    case 16:
        return PlainDecimal(value);
    case 6:
        return InOracleDigits<float>(value, 8);
    case 7:
        return InOracleDigits<double>(value, 16);
    case 9:
        return Lower(value);
    case 15:
        return GuidDigits(value, side);
    case 11:
        // The row text holds the path of the extracted object, mdb-export its stored bytes.
        return side == Side::Ours ? HexOfFile(value) : Lower(value);
    default:
        return value;
    }
}

// mdb-export writes "?" for a character it cannot convert: one of the five code points that
// Windows-1252 leaves undefined, or "??" for a character outside the Basic Multilingual Plane
// (its two UTF-16 halves). Such a "?" matches what the row text holds there.
inline bool SameTextAllowingUnconverted(std::string_view ours, std::string_view theirs)
{
    if (theirs.empty())
        return ours.empty();
    if (theirs[0] != '?')
        return !ours.empty() && ours[0] == theirs[0] && SameTextAllowingUnconverted(ours.substr(1), theirs.substr(1));
    if (!ours.empty() && ours[0] == '?' && SameTextAllowingUnconverted(ours.substr(1), theirs.substr(1)))
        return true;
    static const std::set<std::string_view> kUndefinedIn1252 = {"\xC2\x81", "\xC2\x8D", "\xC2\x8F",
                                                                "\xC2\x90", "\xC2\x9D"};
    if (ours.size() >= 2 && kUndefinedIn1252.count(ours.substr(0, 2)) != 0 &&
        SameTextAllowingUnconverted(ours.substr(2), theirs.substr(1)))
        return true;
    const unsigned char lead = ours.empty() ? 0 : static_cast<unsigned char>(ours[0]);
    return theirs.size() >= 2 && theirs[1] == '?' && lead >= 0xF0 && ours.size() >= 4 &&
           SameTextAllowingUnconverted(ours.substr(4), theirs.substr(2));
}

inline bool SameValue(int type, const std::string& ours, const std::string& theirs)
{
    if (ours == theirs)
        return true;
    if (ours == kNull || theirs == kNull)
        return false;
    switch (type) {
    case 8:
        return theirs == kOracleUnwritableDate;
    case 10:
    case 12:
        return SameTextAllowingUnconverted(ours, theirs);
    case 11:
        // An extracted object is the stored object (kind "ole") or the file it wraps (a bitmap,
        // a PDF, a packaged file), whose bytes lie inside the stored bytes.
        return !ours.empty() && theirs.find(ours) != std::string::npos;
    default:
        return false;
    }
}

// Types with a decoder; a column of any other type (the newer formats' complex columns) reads as
// the text that names its type code, and mdb-export's value for it is not compared.
inline bool HasDecoder(int type)
{
    return (type >= 1 && type <= 12) || type == 15 || type == 16;
}

inline std::string Show(const Row& row)
{
    std::string out = "[";
    for (const std::string& v : row)
        out += (out.size() > 1 ? ", " : "") +
               (v == kNull ? "(null)" : v.size() > 60 ? v.substr(0, 60) + "..." : v);
    return out + "]";
}

// Where mdb-export misreads a table, the values the table holds. Calculated columns (Access
// 2010): mdb-export takes their wrapped values for plain ones and prints 0, nothing, or the
// wrapper's bytes as text. The values below are those Access computed, read by hand from the
// stored bytes and the same as another general-purpose reader's test of this file lists; each
// row is found by the value of the table's first column.
struct OracleCorrection {
    const char* fixture;
    const char* table;
    std::vector<std::string> columns;
    std::map<std::string, std::vector<std::string>> rowsByKey;
};

inline const OracleCorrection kOracleCorrections[] = {
    {"accdb/calcFieldTestV2010.accdb",
     "Table1",
     {"LastFirst", "LastFirstLen", "MonthlySalary", "IsRich", "AllNames", "WeeklySalary",
      "SalaryTest", "BoolTest", "DecimalTest", "FloatTest", "BigNumTest"},
     {{"1",
       {"Wayne, Bruce", "12", "83333.3333", "1", "Wayne, Bruce=Wayne, Bruce", "19230.7692307692",
        "1000000.0000", "1", "50.325000", "2583.2092", "56505085819.424791296572280180"}},
      {"2",
       {"Simpson, Bart", "13", "-0.0833", "0", "Simpson, Bart=Simpson, Bart",
        "-0.0192307692307692", "-1.0000", "1", "-36.222200", "0.0035889593",
        "-0.0784734499180612994241100748"}},
      {"3",
       {"Doe, John", "9", "0.0000", "0", "Doe, John=Doe, John", "0", "0.0000", "1", "0.012300",
        "0.0", "0.00000000"}},
      {"4",
       {"User, Test", "10", "8.3333", "0", "User, Test=User, Test", "1.92307692307692",
        "100.0000", "1", "102030405060.654321", "1.27413E-10",
        "0.0000002787019289824216980830"}}}},
};

inline const OracleCorrection* CorrectionFor(const std::string& fixture, const std::string& table)
{
    for (const OracleCorrection& c : kOracleCorrections)
        if (fixture == c.fixture && table == c.table)
            return &c;
    return nullptr;
}

// Differences of two multisets of rows, compared value by value with SameValue.
inline std::string RowDifferences(const std::vector<ProbeColumn>& columns, std::vector<Row> ours,
                           const std::vector<Row>& theirs)
{
    std::vector<Row> onlyTheirs;
    for (const Row& t : theirs) {
        auto it = std::find_if(ours.begin(), ours.end(), [&](const Row& o) {
            for (std::size_t i = 0; i < o.size(); ++i)
                if (!SameValue(columns[i].type, o[i], t[i]))
                    return false;
            return true;
        });
        if (it == ours.end())
            onlyTheirs.push_back(t);
        else
            ours.erase(it);
    }
    std::string report;
    int shown = 0;
    for (const Row& r : onlyTheirs)
        if (shown++ < 5)
            report += "\n  only mdb-export: " + Show(r);
    for (const Row& r : ours)
        if (shown++ < 10)
            report += "\n  only ours:       " + Show(r);
    if (!onlyTheirs.empty() || !ours.empty())
        report = std::to_string(onlyTheirs.size()) + " rows only in mdb-export, " +
                 std::to_string(ours.size()) + " only in ours" + report;
    return report;
}

inline std::vector<char> FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool IsJet3(const std::vector<char>& file) { return file.size() > 0x14 && file[0x14] == 0; }

// mdb-export's rows of a table, each value normalised, in the columns that are compared; for
// each of those columns, its type and its index among our columns.
struct OracleRows {
    std::vector<ProbeColumn> columns;
    std::vector<std::size_t> ourIndex;
    std::vector<Row> theirs;
};

// Fails the test (a fatal failure in the caller's scope) when mdb-export's output does not fit.
// A correction replaces the values of the columns mdb-export misreads.
inline void ReadOracleRows(const fs::path& file, const ProbeTable& table,
                           const OracleCorrection* correction, OracleRows& out)
{
    const auto csv = ParseCsv(RunTool("mdb-export -T '%m/%d/%Y %H:%M:%S' -b hex " +
                                      ShellQuoted(file.string()) + " " + ShellQuoted(table.name)));
    ASSERT_FALSE(csv.empty());
    // mdb-export's column order, mapped to ours by the reader's name rule; columns left out of
    // the comparison are dropped here.
    std::vector<std::size_t> theirIndex;
    for (std::size_t h = 0; h < csv[0].size(); ++h) {
        const std::string cleaned = CleanedName(csv[0][h].text);
        const auto col = std::find_if(table.columns.begin(), table.columns.end(),
                                      [&](const ProbeColumn& c) { return c.name == cleaned; });
        ASSERT_NE(col, table.columns.end()) << "no column " << csv[0][h].text;
        if (!HasDecoder(col->type))
            continue;
        theirIndex.push_back(h);
        out.ourIndex.push_back(static_cast<std::size_t>(col - table.columns.begin()));
        out.columns.push_back(*col);
    }
    for (std::size_t r = 1; r < csv.size(); ++r) {
        ASSERT_EQ(csv[r].size(), csv[0].size()) << "CSV record " << r;
        Row row;
        for (std::size_t i = 0; i < out.columns.size(); ++i) {
            const CsvField& field = csv[r][theirIndex[i]];
            row.push_back(Normalise(out.columns[i].type, field.text, field.quoted, Side::Oracle));
        }
        if (correction != nullptr) {
            const auto values = correction->rowsByKey.find(csv[r][0].text);
            ASSERT_NE(values, correction->rowsByKey.end()) << "no corrected row " << csv[r][0].text;
            for (std::size_t k = 0; k < correction->columns.size(); ++k)
                for (std::size_t i = 0; i < out.columns.size(); ++i)
                    if (out.columns[i].name == correction->columns[k])
                        row[i] = Normalise(out.columns[i].type, values->second.at(k), true, Side::Oracle);
        }
        out.theirs.push_back(std::move(row));
    }
}

// Our rows (every column, values as the row text has them) against mdb-export's: "" when they
// are the same multiset, else a report of the differences.
inline std::string DifferencesFromOracle(const OracleRows& oracle, const std::vector<Row>& ours)
{
    std::vector<Row> normalised;
    for (const Row& values : ours) {
        Row row;
        for (std::size_t i = 0; i < oracle.columns.size(); ++i)
            row.push_back(Normalise(oracle.columns[i].type, values.at(oracle.ourIndex[i]), false, Side::Ours));
        normalised.push_back(std::move(row));
    }
    return RowDifferences(oracle.columns, normalised, oracle.theirs);
}

}  // namespace oracle
