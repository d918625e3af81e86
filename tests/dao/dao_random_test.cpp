// A seeded random database: many tables of random columns and rows, written interleaved, read
// back by mdbtools and by recordsets value for value. Covers definitions continued over several
// pages (255 columns with long names) and usage maps of the reference kind (wide tables).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "dao/dao.h"
#include "dao_test_support.h"

namespace tw::dao {
namespace {

using test_support::HaveMdbTools;
using test_support::MdbCellMismatch;
using test_support::MdbExport;
using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempFolder;

// Generates a seeded random database, writes it through the engine and checks that every value
// reads back, first through recordsets and then through mdbtools. Generator draws type words and
// values in the exact text form the engine returns, and MakeTables uses it to build fourteen table
// specs, each with its rows already stored as expected texts. The test creates all tables, keeps
// one recordset open per table and writes rows in rounds of twenty per table, so the pages of the
// tables mix across the file. UsageMapKindOf reads raw pages to find which kind of usage map the
// largest table got.
struct RandomColumn {
    std::string name;
    std::string typeWord;
};

// rows hold one text per column, in column order; the same text is both written and compared on
// read-back.
struct RandomTable {
    std::string name;
    std::vector<RandomColumn> columns;
    std::vector<std::vector<std::string>> rows;  // canonical texts, "NULL" for NULL
};

class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // Both bounds are inclusive, so Int(0, 13) can return any index of the fourteen-entry tables
    // below.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // Draws from 1..100, so Chance(10) is true for 10 of the 100 outcomes and Chance(100) is
    // always true.
    bool Chance(int percent) { return Int(1, 100) <= percent; }

    // TEXT gets a random length from 1 to 255, and DECIMAL gets a precision from 1 to 28 with a
    // scale from 0 up to that precision.
    std::string TypeWord() {
        static const char* kWords[] = {"BIT",       "BYTE",   "INT",  "LONG",   "CURRENCY",
                                       "SINGLE",    "DOUBLE", "DATE", "BINARY", "TEXT",
                                       "OLEOBJECT", "MEMO",   "GUID", "DECIMAL"};
        std::string w = kWords[Int(0, 13)];
        if (w == "TEXT") return "TEXT(" + std::to_string(Int(1, 255)) + ")";
        if (w == "DECIMAL") {
            const int p = Int(1, 28);
            return "DECIMAL(" + std::to_string(p) + "," + std::to_string(Int(0, p)) + ")";
        }
        return w;
    }

    // Length is counted in UTF-16 units: the 4-byte emoji piece counts as 2 and every other piece
    // counts as 1. A piece that would overshoot n is replaced by "x", so for n = 1 an emoji draw
    // yields "x".
    std::string Text(size_t maxChars) {
        static const char* kPieces[] = {"a", "Z", "7", " ",  ",", "\"", "é",
                                        "ß", "Ω", "ж", "漢", "–", "😀",  "'"};
        std::string s;
        const size_t n = static_cast<size_t>(Int(0, static_cast<int>(maxChars)));
        size_t units = 0;
        while (units < n) {
            std::string piece = kPieces[Int(0, 13)];
            const size_t pieceUnits = piece.size() == 4 ? 2 : 1;
            if (units + pieceUnits > n) piece = "x";
            units += piece.size() == 4 ? 2 : 1;
            s += piece;
        }
        return s;
    }

    // Writes 1 to maxBytes bytes as two lowercase digits each; when allowZero is false every byte
    // is in 1..255.
    std::string Hex(size_t maxBytes, bool allowZero) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        const int n = Int(1, static_cast<int>(maxBytes));
        for (int i = 0; i < n; ++i) {
            const int b = allowZero ? Int(0, 255) : Int(1, 255);
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        return s;
    }

    // A value in the text form the engine reads back unchanged.
    std::string Value(const std::string& typeWord) {
        char buf[64];
        // Drops any "(...)" suffix, so "TEXT(40)" and "DECIMAL(10,2)" are matched by their bare
        // type word.
        const std::string type = typeWord.substr(0, typeWord.find('('));
        if (type == "BIT") return Chance(50) ? "1" : "0";
        if (type == "BYTE") return std::to_string(Int(0, 255));
        if (type == "INT") return std::to_string(Int(-32768, 32767));
        if (type == "LONG") return std::to_string(Int(INT32_MIN, INT32_MAX));
        // v counts ten-thousandths: v = -123456 prints as "-12.3456" because the integer and
        // fraction parts are taken from the absolute value and the sign is added separately.
        if (type == "CURRENCY") {
            const long long v = std::uniform_int_distribution<long long>(-99999999999999LL,
                                                                         99999999999999LL)(m_rng);
            std::snprintf(buf, sizeof buf, "%s%lld.%04lld", v < 0 ? "-" : "", std::llabs(v) / 10000,
                          std::llabs(v) % 10000);
            return buf;
        }
        // The number is formatted through Variant::ToText, so the expected text uses the same
        // formatting the recordset gives back.
        if (type == "SINGLE")
            return Variant(std::uniform_real_distribution<float>(-1e6f, 1e6f)(m_rng)).ToText();
        if (type == "DOUBLE")
            return Variant(std::uniform_real_distribution<double>(-1e12, 1e12)(m_rng)).ToText();
        // Days stop at 28 so that every month and year gives a valid date; years range from 100 to
        // 9999.
        if (type == "DATE") {
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", Int(1, 12), Int(1, 28),
                          Int(100, 9999), Int(0, 23), Int(0, 59), Int(0, 59));
            return buf;
        }
        if (type == "BINARY") return Hex(510, Chance(30));
        // The length comes from the digits after "TEXT(", so "TEXT(40)" allows up to 40 units.
        if (type == "TEXT") return Text(static_cast<size_t>(std::stoi(typeWord.substr(5))));
        if (type == "OLEOBJECT") return Hex(Chance(10) ? 20000 : 300, true);
        if (type == "MEMO") return Text(Chance(10) ? 20000 : 100);
        if (type == "GUID") {
            // Hex gives 2 to 32 digits; zeros pad the string to 32, and it is upper-cased before
            // being grouped 8-4-4-4-12 in braces.
            std::string hex = Hex(16, true);
            while (hex.size() < 32) hex += "0";
            for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                   hex.substr(16, 4) + "-" + hex.substr(20, 12) + "}";
        }
        // DECIMAL(p,s)
        const int p = std::stoi(typeWord.substr(8)),
                  s = std::stoi(typeWord.substr(typeWord.find(',') + 1));
        // Example for DECIMAL(5,2): digits "00712" split into whole "007" and frac "12", leading
        // zeros are stripped to "7", and the result is "7.12" or "-7.12". When the scale equals
        // the precision, whole is empty and becomes "0".
        std::string digits;
        for (int i = 0; i < p; ++i) digits += static_cast<char>('0' + Int(0, 9));
        std::string whole = digits.substr(0, static_cast<size_t>(p - s)),
                    frac = digits.substr(static_cast<size_t>(p - s));
        while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
        if (whole.empty()) whole = "0";
        // Only non-zero values can get a minus sign, so a zero value never gets one.
        const bool zero = (whole + frac).find_first_not_of('0') == std::string::npos;
        return std::string(!zero && Chance(50) ? "-" : "") + whole + (s > 0 ? "." + frac : "");
    }

private:
    std::mt19937 m_rng;
};

// Fourteen table specs, the same on every run for a given generator state.
std::vector<RandomTable> MakeTables(Generator& g) {
    std::vector<RandomTable> tables;
    for (int t = 0; t < 14; ++t) {
        RandomTable table;
        // Every third table (0, 3, 6, 9, 12) gets a non-ASCII suffix in its name.
        table.name = "Table " + std::to_string(t) + (t % 3 == 0 ? " Ünï" : "");
        const bool wide = t == 0;  // 255 columns with 64-character names
        const int columnCount = wide ? 255 : g.Int(1, 30);
        // When a narrow table starts with the COUNTER ID column, the loop starts at column 1, so
        // the next column is named "c1_".
        if (!wide && g.Chance(50)) table.columns.push_back({"ID", "COUNTER"});
        for (int c = static_cast<int>(table.columns.size()); c < columnCount; ++c) {
            std::string name = "c" + std::to_string(c) + "_";
            // Example: "c7_" plus 61 'n' characters gives a 64-character name.
            if (wide) name += std::string(64 - name.size(), 'n');
            table.columns.push_back({name, g.TypeWord()});
        }
        // Fixed-size and short columns only in the wide table, so that its rows fit a page.
        if (wide)
            for (auto& c : table.columns)
                if (c.typeWord.rfind("TEXT", 0) == 0 || c.typeWord == "BINARY") c.typeWord = "BYTE";
        // Table 1 always has 20000 rows, many more than any other table.
        const int rowCount = t == 1 ? 20000 : g.Int(0, 400);
        for (int r = 0; r < rowCount; ++r) {
            std::vector<std::string> row;
            for (size_t c = 0; c < table.columns.size(); ++c) {
                const std::string& type = table.columns[c].typeWord;
                // The counter is never set while writing, so the expected text is the automatic
                // number r + 1.
                if (type == "COUNTER")
                    row.push_back(std::to_string(r + 1));
                else if (type != "BIT" && g.Chance(10))
                    row.push_back("NULL");
                else if (wide && type == "MEMO")
                    row.push_back(g.Text(10));
                else if (wide && type == "OLEOBJECT")
                    row.push_back(g.Hex(10, true));
                else
                    row.push_back(g.Value(type));
            }
            table.rows.push_back(std::move(row));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// The kind byte of a table's owned-pages usage map, found from the raw pages: the catalog row of
// the table gives its definition page, whose bytes 55..58 point at the map's row.
int UsageMapKindOf(const std::string& path, const std::string& table) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    // Reads page n as 4096 bytes; a short read returns an all-zero page instead.
    const auto page = [f](std::uint32_t n) {
        std::vector<std::uint8_t> p(4096);
        std::fseek(f, static_cast<long>(n) * 4096, SEEK_SET);
        if (std::fread(p.data(), 1, p.size(), f) != p.size()) p.assign(4096, 0);
        return p;
    };
    int kind = -1;
    Database db;
    db.Open(path, false, true, "");
    Recordset rs(&db);
    // The catalog Id of the table is used as the page number of its definition.
    rs.Open(kDefaultRecordsetType, "select Id, Name from MSysObjects");
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (rs.GetFieldValue(1).AsText() != table) continue;
        const auto tdef = page(static_cast<std::uint32_t>(rs.GetFieldValue(0).AsInt64()));
        // The four bytes are little-endian: the top 24 bits give the map page and the low 8 bits
        // the row. For example, 0x00000A03 means page 10, row 3.
        const std::uint32_t pointer =
            tdef[55] | tdef[56] << 8 | tdef[57] << 16 | static_cast<std::uint32_t>(tdef[58]) << 24;
        const auto mapPage = page(pointer >> 8);
        const unsigned row = pointer & 0xFF;
        // Row offsets start at byte 14, two bytes per row; the low 13 bits give where the row
        // begins, and its first byte is the map kind.
        const unsigned start = (mapPage[14 + 2 * row] | mapPage[15 + 2 * row] << 8) & 0x1FFF;
        kind = mapPage[start];
    }
    std::fclose(f);
    // Stays -1 when the file cannot be opened or no catalog row has the name; if several rows
    // match, the last one wins.
    return kind;
}

TEST(RandomDatabase, EveryTableAndValueReadsBack) {
    // The fixed seed makes the tables, values and any failure the same on every run.
    Generator g(20261214);
    const std::vector<RandomTable> tables = MakeTables(g);
    TempFolder folder;
    const std::string path = folder.File("random.mdb");
    {
        Database db;
        db.Create(path);
        // One recordset per table is opened before any row is written and stays open until all
        // rounds are done.
        std::vector<std::unique_ptr<Recordset>> sets;
        for (const RandomTable& t : tables) {
            std::string sql = "CREATE TABLE [" + t.name + "] (";
            for (size_t c = 0; c < t.columns.size(); ++c)
                sql += (c ? ", [" : "[") + t.columns[c].name + "] " + t.columns[c].typeWord;
            db.Execute(sql + ");");
            sets.push_back(std::make_unique<Recordset>(&db));
            sets.back()->Open(kDefaultRecordsetType, "select * from [" + t.name + "] where 1=-1");
        }
        // Rows of all tables interleaved, so that each table's pages spread over the file.
        std::vector<size_t> next(tables.size(), 0);
        for (bool any = true; any;) {
            any = false;
            for (size_t t = 0; t < tables.size(); ++t) {
                // Each round writes up to 20 rows per table; the outer loop stops after a round in
                // which no table had rows left.
                for (int k = 0; k < 20 && next[t] < tables[t].rows.size(); ++k, ++next[t]) {
                    any = true;
                    const auto& row = tables[t].rows[next[t]];
                    sets[t]->AddNew();
                    for (size_t c = 0; c < row.size(); ++c) {
                        // NULL is stored by leaving the field unset, and the COUNTER is left for
                        // the engine to number.
                        if (row[c] == "NULL" || tables[t].columns[c].typeWord == "COUNTER")
                            continue;
                        if (tables[t].columns[c].typeWord == "OLEOBJECT") {
                            std::vector<std::uint8_t> bytes;
                            // Each pair of hex digits becomes one byte, so OLEOBJECT data goes
                            // through the byte overload rather than as text.
                            for (size_t i = 0; i + 1 < row[c].size(); i += 2)
                                bytes.push_back(static_cast<std::uint8_t>(
                                    std::stoi(row[c].substr(i, 2), nullptr, 16)));
                            sets[t]->SetFieldValue(tables[t].columns[c].name,
                                                   std::span<const std::uint8_t>(bytes));
                        } else {
                            sets[t]->SetFieldValue(tables[t].columns[c].name, row[c]);
                        }
                    }
                    sets[t]->Update();
                }
            }
        }
        for (auto& rs : sets) rs->Close();
        db.Close();
    }

    Database db;
    db.Open(path, false, true, "");
    for (const RandomTable& t : tables) {
        SCOPED_TRACE(t.name);
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "SELECT * FROM [" + t.name + "]");
        // Table row count and column count must both match before any cell is compared.
        ASSERT_EQ(rs.GetRecordCount(), static_cast<long>(t.rows.size()));
        ASSERT_EQ(rs.GetFieldCount(), static_cast<short>(t.columns.size()));
        for (size_t r = 0; r < t.rows.size(); ++r, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            for (size_t c = 0; c < t.columns.size(); ++c)
                ASSERT_EQ(rs.GetFieldValue(static_cast<int>(c)).ToText(), t.rows[r][c])
                    << "row " << r << ", column " << t.columns[c].name;
        }
        EXPECT_TRUE(rs.IsEOF());
    }
    db.Close();

    // The big table's pages span more than an inline usage map covers: its map is a reference map.
    EXPECT_EQ(UsageMapKindOf(path, tables[1].name), 1);

    if (!HaveMdbTools()) GTEST_SKIP() << "mdbtools not installed";
    // mdb-tables -1 prints one name per line, expected in creation order.
    const std::string names = RunCommand("mdb-tables -1 " + ShellQuote(path));
    std::string expectedNames;
    for (const RandomTable& t : tables) expectedNames += t.name + "\n";
    EXPECT_EQ(names, expectedNames);
    const std::string schema = RunCommand("mdb-schema " + ShellQuote(path));
    for (const auto& c : tables[0].columns)
        EXPECT_NE(schema.find("[" + c.name + "]"), std::string::npos) << c.name;
    for (const RandomTable& t : tables) {
        SCOPED_TRACE(t.name);
        const auto rows = MdbExport(path, t.name);
        // MdbExport returns a header row first, so data row r is at index r + 1.
        ASSERT_EQ(rows.size(), t.rows.size() + 1);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            ASSERT_EQ(rows[r + 1].size(), t.columns.size()) << "row " << r;
            for (size_t c = 0; c < t.columns.size(); ++c) {
                // An empty string from MdbCellMismatch means the mdbtools cell agrees with the
                // expected text for that type.
                const std::string mismatch =
                    MdbCellMismatch(t.columns[c].typeWord, t.rows[r][c], rows[r + 1][c]);
                ASSERT_TRUE(mismatch.empty()) << "row " << r << ", column " << t.columns[c].name
                                              << " " << t.columns[c].typeWord << ": " << mismatch;
            }
        }
    }
}

}  // namespace
}  // namespace tw::dao
