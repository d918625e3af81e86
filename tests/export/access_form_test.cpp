// Tables whose names or column definitions Jet refuses (as a damaged or hand-made file can carry
// them) still reach the Access database, every row with them: under legal names and in columns
// that hold their values, each change logged. Read back by mdbtools.
#include "export/access_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dao/engine.h"
#include "dao/field_codec.h"
#include "dao/schema.h"
#include "dao/text_codec.h"
#include "export/export_test_support.h"
#include "reader/oracle_rows.h"

namespace {

namespace fs = std::filesystem;
using namespace oracle;

// Writes a source database whose table names, column names and sizes Jet refuses, runs the
// program's access export on it, and reads the output back with mdb-tables, mdb-schema and
// mdb-export. The checks are that each table arrives under its expected name with both rows, each
// column has its expected type and values, and each rename or widening is noted in ErrorLog.log.
// Cases describes the tables with OddTable and OddColumn, built by Text, SizedText and Decimal.
// WriteSource writes them through the engine's inner layer and then patches the file bytes so two
// tables become case twins. A second test calls JetObjectName directly with a predicate over taken
// names.
struct OddColumn {
    std::string name;        // as stored
    std::string accessName;  // in the Access database
    std::uint8_t type = jet::kTypeText;
    int size = 10;  // text: characters as stored (0 allowed)
    int precision = 0;
    int scale = 0;
    std::string accessType;           // as mdb-schema names it
    std::vector<std::string> values;  // text, or a decimal's stored digits (scale from the column)
    std::vector<std::string> read;    // as mdb-export gives them back
};

struct OddTable {
    // The label given to SCOPED_TRACE, so a failure names the rule the table checks.
    const char* proves;
    std::string name;        // as stored
    std::string accessName;  // in the Access database
    std::vector<OddColumn> columns;
};

// An empty accessName means the name is expected unchanged. The two values come back as written,
// and "Text (10)" matches the default size of 10.
OddColumn Text(std::string name, std::string accessName = {}) {
    OddColumn c;
    c.name = std::move(name);
    c.accessName = accessName.empty() ? c.name : std::move(accessName);
    c.accessType = "Text (10)";
    c.values = {"one", "two"};
    c.read = c.values;
    return c;
}

// The first row holds the given value and the second holds "x". accessType is the type expected
// after any widening.
OddColumn SizedText(std::string name, int size, std::string accessType, std::string value) {
    OddColumn c = Text(std::move(name));
    c.size = size;
    c.accessType = std::move(accessType);
    c.values = {value, "x"};
    c.read = c.values;
    return c;
}

// Values are unscaled digits, while read holds the scaled text that PlainDecimal is expected to
// give from mdb-export output.
OddColumn Decimal(std::string name, int precision, int scale, std::string accessType,
                  std::vector<std::string> digits, std::vector<std::string> read) {
    OddColumn c;
    c.name = c.accessName = std::move(name);
    c.type = jet::kTypeNumeric;
    c.precision = precision;
    c.scale = scale;
    c.accessType = std::move(accessType);
    c.values = std::move(digits);
    c.read = std::move(read);
    return c;
}

// Seventy characters, longer than the 64 that Access names keep.
const std::string k70(70, 'L');

std::vector<OddTable> Cases() {
    // Order matters: a twin gets " (2)" only when it comes after the name it meets, as with
    // "ctl\x02x" and "TWIN". The long twin cut to 64 would equal k70's cut name, and its
    // four-character suffix leaves 60 letters. For decimals, 123456 at scale 2 reads 1234.56, and
    // 150 at scale 29 is expected back at scale 28 as 1.5e-27. Column names can be twins within a
    // table, as "aB" is with "Ab".
    return {
        {"a plain name is kept", "Plain", "Plain", {Text("Id")}},
        {"letters beyond ASCII are kept", "Umsätze €ß", "Umsätze €ß", {Text("Größe €")}},
        {"the characters Jet refuses become _",
         "a.b!c`d[e]f",
         "a_b_c_d_e_f",
         {Text("x.y!z", "x_y_z"), Text("[q]`", "_q__")}},
        {"leading blanks are dropped", "  Lead", "Lead", {Text("  col", "col")}},
        {"control characters become _", "ctl\x01x", "ctl_x", {Text("c")}},
        {"names that meet once cleaned are told apart", "ctl\x02x", "ctl_x (2)", {Text("c")}},
        {"long names are cut to 64",
         k70,
         std::string(64, 'L'),
         {Text(std::string(70, 'c'), std::string(64, 'c'))}},
        {"a long twin keeps its suffix within 64",
         k70 + "M",
         std::string(60, 'L') + " (2)",
         {Text("c")}},
        {"a name that differs only by case is a twin", "Twin", "Twin", {Text("c")}},
        {"its twin", "TWIN", "TWIN (2)", {Text("Ab"), Text("aB", "aB (2)")}},
        {"Latin-1 letters differ only by case too", "Äpfel", "Äpfel", {Text("c")}},
        {"their twin", "äpfel", "äpfel (2)", {Text("c")}},
        {"sizes Jet refuses",
         "Sizes",
         "Sizes",
         {SizedText("NoSize", 0, "Memo/Hyperlink", "text of a column of no size"),
          SizedText("Wide", 300, "Memo/Hyperlink", std::string(280, 'w')),
          SizedText("Normal", 255, "Text (255)", std::string(255, 'n')),
          Decimal("NoPrecision", 0, 0, "Numeric (28, 0)", {"987654321", "0"}, {"987654321", "0"}),
          Decimal("Broad", 40, 2, "Numeric (28, 2)", {"123456", "5"}, {"1234.56", "0.05"}),
          Decimal("ScaleAbove", 4, 6, "Numeric (28, 6)", {"1234", "7"}, {"0.001234", "0.000007"}),
          Decimal("ScaleBeyond", 30, 29, "Numeric (28, 28)", {"150", "20"},
                  {"0.0000000000000000000000000015", "0.0000000000000000000000000002"})}},
    };
}

// The stored form of a decimal: sign byte, then the magnitude as four 32-bit groups, the most
// significant first, each little-endian.
tw::dao::Bytes StoredDecimal(const std::string& digits) {
    // A 128-bit accumulator holds up to 38 decimal digits. Each character is taken as a digit
    // without checking.
    unsigned __int128 magnitude = 0;
    for (char d : digits) magnitude = magnitude * 10 + static_cast<unsigned>(d - '0');
    // Seventeen bytes. The sign byte at index 0 stays zero, so every value written is
    // non-negative.
    tw::dao::Bytes bytes(17, 0);
    for (int group = 0; group < 4; ++group) {
        // Group 0 takes bits 96 to 127, so the most significant word comes first; within each word
        // the bytes go lowest first. For example, "5" puts 5 in bytes[13] and leaves the other
        // bytes zero.
        const auto word = static_cast<std::uint32_t>(magnitude >> (32 * (3 - group)));
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(1 + 4 * group + i)] =
                static_cast<std::uint8_t>(word >> (8 * i));
    }
    return bytes;
}

// Writes the cases with our own engine's inner layer, which takes any name and size. Two names
// that our engine would take for one ("Twin", "TWIN") are written apart and made twins after.
void WriteSource(const fs::path& path, const std::vector<OddTable>& tables) {
    using namespace tw::dao;
    auto engine = Engine::Create(path.string());
    for (const OddTable& t : tables) {
        TableDef def;
        // "Twim" has the same length as "TWIN", so the later byte patch keeps the file size and
        // layout unchanged.
        def.name = t.name == "TWIN" ? "Twim" : t.name;
        for (const OddColumn& c : t.columns) {
            ColumnDef column = MakeColumn(c.name, c.type, c.size, c.precision, c.scale);
            // The length is in bytes at two per UTF-16 character, so a size of 0 gives 0 and 300
            // gives 600, sizes that MakeColumn alone would not give.
            if (c.type == jet::kTypeText) column.length = static_cast<std::uint16_t>(2 * c.size);
            def.columns.push_back(column);
        }
        LayOutColumns(def);
        engine->CreateTable(def);
        const std::size_t index = engine->FindTable(def.name);
        for (std::size_t row = 0; row < 2; ++row) {
            std::vector<PendingField> fields(t.columns.size());
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                const OddColumn& c = t.columns[i];
                // Every field is non-null. Decimals use the stored layout above, and text uses the
                // compressed encoding.
                fields[i].isNull = false;
                fields[i].bytes = c.type == jet::kTypeNumeric
                                      ? StoredDecimal(c.values[row])
                                      : EncodeText(Utf8ToUtf16(c.values[row]), true);
            }
            engine->AppendRecord(index, fields);
        }
    }
    // Closing first means the bytes read next are the ones the engine wrote.
    engine->Close();
    // The catalog holds names in UTF-16: "Twim" becomes "TWIN".
    std::vector<char> bytes = FileBytes(path);
    // The explicit length of 8 keeps the embedded NULs of the UTF-16 code units. Only the first
    // match is replaced.
    const std::string from("T\0w\0i\0m\0", 8), to("T\0W\0I\0N\0", 8);
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(AccessForm, TablesJetWouldRefuseAreMadeWithEveryRowAndEachChangeLogged) {
    const test_bytes::ScratchDir dir;
    const std::vector<OddTable> cases = Cases();
    const fs::path source = dir.Path() / "odd.mdb";
    WriteSource(source, cases);
    // An ASSERT failure in WriteSource returns only from WriteSource, so HasFailure stops the test
    // here.
    if (HasFailure()) return;

    const Probe probe;
    fs::create_directories(probe.Home() / "Log Files");  // as the program makes it
    const Json outcome = ParseJson(probe.Run("access " + ShellQuoted(source.string()) + " " +
                                             ShellQuoted(dir.Path().string()) + " mdb"));
    const fs::path output = outcome["path"].text;
    ASSERT_TRUE(fs::is_regular_file(output)) << output;
    EXPECT_TRUE(outcome["failed"].members.empty());

    std::set<std::string> listed;
    std::istringstream tables(RunTool("mdb-tables -1 " + ShellQuoted(output.string())));
    for (std::string line; std::getline(tables, line);)
        if (!line.empty()) listed.insert(line);
    const std::string schema = RunTool("mdb-schema " + ShellQuoted(output.string()) + " access");
    const std::string log = test_export::ReadWholeFile(probe.Home() / "Log Files" / "ErrorLog.log");

    std::set<std::string> expectedTables;
    for (const OddTable& t : cases) {
        SCOPED_TRACE(t.proves);
        expectedTables.insert(t.accessName);
        // "as" maps each stored name to its Access name, and "tables" gives the number of rows
        // written.
        EXPECT_EQ(outcome["as"][t.name].text, t.accessName);
        EXPECT_EQ(outcome["tables"][t.name].number, 2);
        if (t.accessName != t.name) {
            EXPECT_NE(log.find("is [" + t.accessName + "] in the Access database: "),
                      std::string::npos);
        }
        // mdb-export is run separately for each table under its Access name.
        const std::vector<CsvRecord> records = ParseCsv(RunTool(
            "mdb-export " + ShellQuoted(output.string()) + " " + ShellQuoted(t.accessName)));
        ASSERT_EQ(records.size(), 3u) << "the header and both rows";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const OddColumn& c = t.columns[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(records[0].at(i).text, c.accessName);
            // mdb-schema prints a column's name, three tabs, then its type.
            EXPECT_NE(schema.find("[" + c.accessName + "]\t\t\t" + c.accessType), std::string::npos)
                << c.accessType;
            for (std::size_t row = 0; row < 2; ++row) {
                const std::string& got = records[row + 1].at(i).text;
                EXPECT_EQ(c.type == jet::kTypeNumeric ? PlainDecimal(got) : got, c.read[row]);
            }
            if (c.accessName != c.name) {
                EXPECT_NE(log.find("Column [" + c.name + "] of table ["), std::string::npos);
            }
            // This builds the log phrase for a widened column. For "Numeric (28, 2)", "Numeric
            // (28, " is 13 characters and substr(13, 1) is "2", giving "is DECIMAL(28,2) in the
            // Access".
            const std::string sized = c.accessType.starts_with("Memo") ? "is MEMO in the Access"
                                      : c.accessType.starts_with("Numeric")
                                          ? "is DECIMAL(28," +
                                                c.accessType.substr(13, c.accessType.size() - 14) +
                                                ") in the Access"
                                          : "";
            // A text column of size 255 needs no change, so no log line is expected for it.
            if (!sized.empty() && (c.type != jet::kTypeText || c.size != 255)) {
                EXPECT_NE(log.find("Column [" + c.name + "] of table [" + t.name + "] " + sized),
                          std::string::npos)
                    << sized;
            }
        }
    }
    // Equality also proves that the output holds no tables beyond the expected ones.
    EXPECT_EQ(listed, expectedTables);
}

TEST(AccessForm, NamesBecomeLegalJetNamesAndSayWhatChanged) {
    struct Case {
        const char* proves;
        std::string name;
        std::vector<std::string> taken;
        std::string legal;
        bool changed;
    };
    // "t" is taken both by "T", which matches when case is ignored, and by "t (2)", so the result
    // is "t (3)". Cutting 63 'x' plus an emoji at 64 code units would split the surrogate pair, so
    // the whole pair is dropped.
    const Case cases[] = {
        {"a legal name is kept", "Orders", {}, "Orders", false},
        {"an empty name", "", {}, "_", true},
        {"blanks alone", "   ", {}, "_", true},
        {"a C1 control", "a\u0085b", {}, "a_b", true},
        {"a name taken twice over", "t", {"T", "t (2)"}, "t (3)", true},
        {"64 characters with a surrogate pair at the cut",
         std::string(63, 'x') + "😀",
         {},
         std::string(63, 'x'),
         true},
    };
    for (const Case& c : cases) {
        // The callback reports whether a candidate is taken, comparing with SameJetName the way
        // Jet compares names.
        const tw::LegalName legal = tw::JetObjectName(c.name, [&](std::string_view n) {
            return std::any_of(c.taken.begin(), c.taken.end(),
                               [&](const std::string& t) { return tw::SameJetName(t, n); });
        });
        EXPECT_EQ(legal.name, c.legal) << c.proves;
        // Any rename must come with at least one recorded change, and a kept name with none.
        EXPECT_EQ(!legal.changes.empty(), c.changed) << c.proves;
    }
}

}  // namespace
