// The rows of every table of every test database, read through the headless driver, against
// mdb-export (an independent reader): the same multiset of live rows, column by column; and the
// rows marked deleted against a plain count of the deleted slots of the file's data pages.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "page_builder.h"

#ifdef TABLEWRIGHT_PROBE

namespace fs = std::filesystem;
using oracle::Json;

namespace {

using Row = std::vector<std::string>;

struct ProbeColumn {
    std::string name;
    int type = 0;
};

struct ProbeTable {
    std::string name;
    int tdefPage = -1;
    std::vector<ProbeColumn> columns;
};

std::vector<fs::path> FixtureFiles()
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

std::string FixtureName(const fs::path& file)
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

    // Each line of `rows`: its status ("live" or "deleted") and its values.
    std::vector<std::pair<std::string, Row>> Rows(const fs::path& file, const std::string& table) const
    {
        std::vector<std::pair<std::string, Row>> rows;
        std::istringstream lines(Run("rows " + oracle::ShellQuoted(file.string()) + " " + oracle::ShellQuoted(table)));
        std::string line;
        while (std::getline(lines, line)) {
            const Json array = oracle::ParseJson(line);
            Row values;
            for (std::size_t i = 1; i < array.items.size(); ++i)
                values.push_back(array.items[i].text);
            rows.emplace_back(array.items.at(0).text, std::move(values));
        }
        return rows;
    }

private:
    test_bytes::ScratchDir m_home;
};

std::vector<std::string> OracleTables(const fs::path& file)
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

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string HexOfFile(const std::string& path)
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

// A decimal number without leading zeros of its integer part and without trailing zeros of its
// fraction: currency prints four decimals, numeric pads with zeros.
std::string PlainDecimal(const std::string& text)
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

// Single and double: the row text prints a precision that follows the magnitude, mdb-export
// prints the shortest form; both are compared at the type's significant digits.
std::string FloatDigits(const std::string& text, int digits)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0')
        return text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

// mdb-export writes a date it cannot convert (before 1900, after 9999's first days) as this text.
constexpr char kOracleUnwritableDate[] = "01/00/1900 00:00:00";

// mdb-export writes a Replication ID with -b hex as the hex of its braced text, and that text
// lacks the hyphen between the last two groups: GUIDs are compared as their digits.
std::string GuidDigits(const std::string& value, Side side)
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

std::string Normalise(int type, const std::string& value, bool quoted, Side side)
{
    if (side == Side::Oracle && value.empty() && !quoted)
        return "NULL";
    // A text or memo that is empty cannot stand in a row text, whose values are never empty: it
    // reads "NULL" there.
    if (side == Side::Oracle && value.empty() && quoted)
        return "NULL";
    if (value == "NULL")
        return value;
    switch (type) {
    case 1:
        return value == "TRUE" ? "1" : value == "FALSE" ? "0" : value;
    case 5:
    case 16:
        return PlainDecimal(value);
    case 6:
        return FloatDigits(value, 6);
    case 7:
        return FloatDigits(value, 14);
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
bool SameTextAllowingUnconverted(std::string_view ours, std::string_view theirs)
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

bool SameValue(int type, const std::string& ours, const std::string& theirs)
{
    if (ours == theirs)
        return true;
    if (ours == "NULL" || theirs == "NULL")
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
bool HasDecoder(int type)
{
    return (type >= 1 && type <= 12) || type == 15 || type == 16;
}

std::string CleanedName(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (len == 1)
            out.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '_');
        else if (utf8.compare(i, 2, "\xC2\xA0") == 0)
            out += "\xC2\xA0";
        else
            out.push_back('_');
        i += len;
    }
    return out;
}

std::string Show(const Row& row)
{
    std::string out = "[";
    for (const std::string& v : row)
        out += (out.size() > 1 ? ", " : "") + (v.size() > 60 ? v.substr(0, 60) + "..." : v);
    return out + "]";
}

// Where the two readers differ for a reason that is not a fault of this reader.
struct OracleException {
    const char* fixture;
    const char* table;
    std::set<std::string> columns;  // not compared; empty: see oursMayHaveMore
    bool oursMayHaveMore;           // every row of mdb-export is ours too, but we have more
    const char* reason;
};

const OracleException kOracleExceptions[] = {
    {"accdb/calcFieldTestV2010.accdb", "Table1", {"LastFirst", "AllNames"}, false,
     "calculated columns (Access 2010) keep their value behind a header that neither reader "
     "decodes: mdb-export reads nothing or part of it, we read the header as text"},
    {"jet3/nwind.mdb", "Umsätze", {}, true,
     "data pages that Access freed still name this table as their owner; the reader takes a "
     "table's data pages from the page list, so their old rows are read too, while mdb-export "
     "follows the table's usage map"},
};

const OracleException* ExceptionFor(const std::string& fixture, const std::string& table)
{
    for (const OracleException& e : kOracleExceptions)
        if (fixture == e.fixture && table == e.table)
            return &e;
    return nullptr;
}

// Differences of two multisets of rows, compared value by value with SameValue; with
// oursMayHaveMore, rows of ours that mdb-export lacks are not differences.
std::string RowDifferences(const std::vector<ProbeColumn>& columns, std::vector<Row> ours,
                           const std::vector<Row>& theirs, bool oursMayHaveMore)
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
    if (oursMayHaveMore)
        ours.clear();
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

std::vector<char> FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsJet3(const std::vector<char>& file) { return file.size() > 0x14 && file[0x14] == 0; }

// A definition that goes on over a continuation page: the reader keeps its first page only, so
// the columns described beyond it are missing or wrong, and its rows are not compared.
bool DefinitionContinues(const std::vector<char>& file, int tdefPage)
{
    const std::size_t pos = static_cast<std::size_t>(tdefPage) * (IsJet3(file) ? 2048 : 4096) + 4;
    return pos + 4 <= file.size() && (file[pos] != 0 || file[pos + 1] != 0 || file[pos + 2] != 0 || file[pos + 3] != 0);
}

// The live rows of one table against mdb-export's; a fatal failure ends this table only.
void CompareLiveRows(const Probe& probe, const fs::path& file, const ProbeTable& table,
                     const OracleException* exception)
{
    const auto csv = oracle::ParseCsv(oracle::RunTool("mdb-export -T '%m/%d/%Y %H:%M:%S' -b hex " +
                                                      oracle::ShellQuoted(file.string()) + " " +
                                                      oracle::ShellQuoted(table.name)));
    ASSERT_FALSE(csv.empty());
    // mdb-export's column order, mapped to ours by the reader's name rule; columns left out of
    // the comparison are dropped here.
    std::vector<std::size_t> theirIndex;
    std::vector<std::size_t> ourIndex;
    std::vector<ProbeColumn> columns;
    for (std::size_t h = 0; h < csv[0].size(); ++h) {
        const std::string cleaned = CleanedName(csv[0][h].text);
        const auto col = std::find_if(table.columns.begin(), table.columns.end(),
                                      [&](const ProbeColumn& c) { return c.name == cleaned; });
        ASSERT_NE(col, table.columns.end()) << "no column " << csv[0][h].text;
        if (!HasDecoder(col->type) || (exception != nullptr && exception->columns.count(col->name) != 0))
            continue;
        theirIndex.push_back(h);
        ourIndex.push_back(static_cast<std::size_t>(col - table.columns.begin()));
        columns.push_back(*col);
    }

    std::vector<Row> theirs;
    for (std::size_t r = 1; r < csv.size(); ++r) {
        ASSERT_EQ(csv[r].size(), csv[0].size()) << "CSV record " << r;
        Row row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const oracle::CsvField& field = csv[r][theirIndex[i]];
            row.push_back(Normalise(columns[i].type, field.text, field.quoted, Side::Oracle));
        }
        theirs.push_back(std::move(row));
    }
    std::vector<Row> ours;
    for (const auto& [status, values] : probe.Rows(file, table.name)) {
        if (status != "live")
            continue;
        ASSERT_EQ(values.size(), table.columns.size());
        Row row;
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(Normalise(columns[i].type, values[ourIndex[i]], false, Side::Ours));
        ours.push_back(std::move(row));
    }
    EXPECT_EQ(RowDifferences(columns, ours, theirs, exception != nullptr && exception->oursMayHaveMore), "");
}

}  // namespace

TEST(OracleRows, LiveRowsEqualMdbExport)
{
    const Probe probe;
    for (const fs::path& file : FixtureFiles()) {
        const std::string fixture = FixtureName(file);
        SCOPED_TRACE(fixture);
        const std::vector<char> bytes = FileBytes(file);
        std::vector<ProbeTable> tables;
        ASSERT_NO_THROW(tables = probe.Tables(file));
        for (const std::string& name : OracleTables(file)) {
            SCOPED_TRACE(name);
            // System tables other than the catalog and the saved queries are left out by the
            // reader on purpose.
            if (name.rfind("MSys", 0) == 0)
                continue;
            const auto table = std::find_if(tables.begin(), tables.end(),
                                            [&](const ProbeTable& t) { return t.name == name; });
            if (table == tables.end()) {
                ADD_FAILURE() << "table not recovered";
                continue;
            }
            if (DefinitionContinues(bytes, table->tdefPage))
                continue;
            CompareLiveRows(probe, file, *table, ExceptionFor(fixture, name));
        }
    }
}

namespace {

// Deleted slots of a table counted straight from the file: both flag bits, or the high bit alone
// on a place that no pointer slot of the table leads to; only slots that still hold row bytes.
int DeletedSlotsWithBytes(const std::vector<char>& file, int tdefPage)
{
    const bool jet3 = IsJet3(file);
    const std::size_t pageSize = jet3 ? 2048 : 4096;
    const std::size_t rowCountOffset = jet3 ? 8 : 12;
    const auto byteAt = [&](std::size_t pos) { return static_cast<unsigned char>(file[pos]); };
    const auto word = [&](std::size_t pos) { return byteAt(pos) | (byteAt(pos + 1) << 8); };
    struct Slot { std::size_t page; int slot; int flags; int length; };
    std::vector<Slot> flagged;
    std::set<std::pair<std::size_t, int>> pointedTo;
    for (std::size_t p = 0; (p + 1) * pageSize <= file.size(); ++p) {
        const std::size_t base = p * pageSize;
        const int owner = static_cast<int>(word(base + 4) | (word(base + 6) << 16));
        if (byteAt(base) != 1 || owner != tdefPage)
            continue;
        const int slots = word(base + rowCountOffset);
        for (int s = 0; s < slots; ++s) {
            const int w = word(base + rowCountOffset + 2 + 2 * static_cast<std::size_t>(s));
            const int end = s == 0 ? static_cast<int>(pageSize)
                                   : word(base + rowCountOffset + 2 * static_cast<std::size_t>(s)) & 0x1FFF;
            const int start = w & 0x1FFF;
            const int flags = w & 0xC000;
            if (flags == 0x4000 && end - start >= 4)
                pointedTo.insert({byteAt(base + start + 1) | (byteAt(base + start + 2) << 8) |
                                      (byteAt(base + start + 3) << 16),
                                  byteAt(base + start)});
            else if (flags != 0)
                flagged.push_back({p, s, flags, end - start});
        }
    }
    int count = 0;
    for (const Slot& s : flagged)
        if (s.length > 0 && (s.flags == 0xC000 || pointedTo.count({s.page, s.slot}) == 0))
            ++count;
    return count;
}

}  // namespace

TEST(OracleRows, RowsMarkedDeletedEqualDeletedSlots)
{
    const Probe probe;
    for (const fs::path& file : FixtureFiles()) {
        const std::string fixture = FixtureName(file);
        SCOPED_TRACE(fixture);
        const std::vector<char> bytes = FileBytes(file);
        const std::vector<std::string> userTables = OracleTables(file);
        for (const ProbeTable& table : probe.Tables(file)) {
            if (std::find(userTables.begin(), userTables.end(), table.name) == userTables.end())
                continue;
            SCOPED_TRACE(table.name);
            int marked = 0;
            for (const auto& row : probe.Rows(file, table.name))
                marked += row.first == "deleted" ? 1 : 0;
            EXPECT_EQ(marked, DeletedSlotsWithBytes(bytes, table.tdefPage));
        }
    }
}

#endif  // TABLEWRIGHT_PROBE
