// Values decoded from real databases: the long OLE value of the test2 files, and numeric
// columns whose expected texts come from mdb-export (leading zeros added to the precision).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixture_rows.h"
#include "foundations/executionlog.h"
#include "reader/long_values.h"
#include "reader/progress_window_stub.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened yields an empty vector. This is what the page-list check in the OLE
// test relies on to detect an absent file.
Bytes ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A linear search of the tables ScanMDB left in g_vTables; the first table with an exact name
// match wins, and nullptr means none matched. The pointer refers into the global vector, so it is
// used before that vector changes.
const Table* TableNamed(const std::string& name) {
    for (const Table& table : g_vTables) {
        if (table.m_strName == name) {
            return &table;
        }
    }
    return nullptr;
}

// Returns the index of the first column whose name matches exactly, or -1, which the callers
// reject with ASSERT_GE.
int ColumnNamed(const Table& table, const std::string& name) {
    for (std::size_t c = 0; c < table.m_vColumns.size(); ++c) {
        if (name == table.m_vColumns[c].m_szName) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

// Before each test, ExecutionLog's app path is pointed at a fresh scratch directory, so anything
// the log places under the app path stays out of the source tree. m_dir is constructed before
// SetUp runs.
class ValueFixtures : public ::testing::Test {
protected:
    void SetUp() override { ExecutionLog::SetAppPathForTesting(m_dir.Path().string()); }
    test_bytes::ScratchDir m_dir;
};

}  // namespace

// Each fixture is scanned by a fresh engine. Every live value of a type 11 column is visited, and
// the one object whose long-value header length equals the reference size is assembled from its
// page chain and also exported through OLEObjectToString.
TEST_F(ValueFixtures, LongOleValueAssemblesAndExtracts) {
    const Bytes reference =
        ReadWhole(fs::path(TABLEWRIGHT_FIXTURES) / "reference/test2BinData.dat");
    // The exact size also guarantees the slice below stays in range: 85 + 0x5800 = 22613 bytes,
    // which is within 22970.
    ASSERT_EQ(reference.size(), 22970u);
    // The object is a wrapped Word document: its native data start at 85 and hold 0x5800 bytes.
    const Bytes stripped(reference.begin() + 85, reference.begin() + 85 + 0x5800);

    for (const char* name :
         {"jet3/test2V1997.mdb", "jet4/test2V2000.mdb", "accdb/test2V2007.accdb"}) {
        SCOPED_TRACE(name);
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB((fs::path(TABLEWRIGHT_FIXTURES) / name).string()));
        int objects = 0;
        for (const Table& table : g_vTables) {
            test_fixture_rows::ForEachLiveValue(
                engine, table,
                [&](int, std::size_t c, const PageBuffer& page, int pos, int length) {
                    // A negative position has no stored header to read, so such values are skipped
                    // along with non-OLE columns.
                    if (table.m_vColumns[c].m_nType != 11 || pos < 0) {
                        return;
                    }
                    const LongValueHeader header = ReadLongValueHeader(page, pos);
                    // The length alone picks out the reference object; any other OLE value in the
                    // file is ignored.
                    if (header.length != static_cast<int>(reference.size())) {
                        return;
                    }
                    ++objects;
                    const auto assembled = engine.GatherLongValueChain(
                        header.page, header.row, static_cast<std::size_t>(header.length), true);
                    EXPECT_FALSE(assembled.failed);
                    EXPECT_TRUE(assembled.bytes == reference) << "assembled before stripping";

                    DecodedValue value;
                    // The returned text is the path of the written file. The expectations that
                    // follow require it to sit in OleFolder with the .ole extension and to hold
                    // the document without its 85-byte wrapper.
                    EXPECT_EQ(engine.OLEObjectToString(page, pos, value, length), 1);
                    const std::string& text = value.text;
                    EXPECT_EQ(fs::path(text).extension(), ".ole");
                    EXPECT_EQ(fs::path(text).parent_path(), fs::path(CMdbRecovery::OleFolder()));
                    EXPECT_TRUE(ReadWhole(text) == stripped) << "written without its wrapper";
                    // For a file X.ole this names X_PgNo.txt beside it; a non-empty read shows the
                    // page list was written.
                    const fs::path pages = fs::path(text).replace_filename(
                        fs::path(text).stem().string() + "_PgNo.txt");
                    EXPECT_FALSE(ReadWhole(pages).empty());
                });
        }
        // Exactly one object of the reference length must appear in each of the three databases.
        EXPECT_EQ(objects, 1);
    }
}

// Expected texts are whole rows in table order, and none is null, so a null or reordered row fails
// the comparison. The sign takes one place of the width: -00000000000000001 has 18 characters,
// like the positive 000000000000000001.
TEST_F(ValueFixtures, NumericColumnsKeepEveryDigit) {
    struct Case {
        const char* file;
        const char* table;
        const char* column;
        std::vector<std::string> texts;  // mdb-export's values, zero-padded to the precision
    } cases[] = {
        {"jet4/fixedNumericTestV2000.mdb", "test", "col2", {"000000000000000001"}},
        {"jet4/fixedNumericTestV2000.mdb", "test", "col5", {"000000000000000004"}},
        {"jet4/fixedNumericTestV2000.mdb", "test", "col6", {"-00000000000000001"}},
        {"accdb/calcFieldTestV2010.accdb",
         "Table1",
         "Popularity",
         {"000000000050.325000", "-00000000036.222200", "000000000000.012300",
          "102030405060.654321"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.column);
        test_progress::ProgressWindowStub window;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB((fs::path(TABLEWRIGHT_FIXTURES) / c.file).string()));
        const Table* table = TableNamed(c.table);
        ASSERT_NE(table, nullptr);
        const int column = ColumnNamed(*table, c.column);
        ASSERT_GE(column, 0);
        std::vector<std::optional<std::string>> texts;
        // Each row holds one optional text per column, indexed like table->m_vColumns.
        for (const auto& row : test_fixture_rows::DecodeLiveRows(engine, *table)) {
            texts.push_back(row[static_cast<std::size_t>(column)]);
        }
        EXPECT_EQ(texts, std::vector<std::optional<std::string>>(c.texts.begin(), c.texts.end()));
    }
}
