// Column names keep their letters (accents, ß, €) through the scan that the tree shows, the CSV
// header and the Access export; only a control character becomes "_".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/probe_test_support.h"
#include "reader/oracle_support.h"

namespace {

using namespace test_export;

// Builds a table whose column names carry accented letters, ß, €, a Greek letter and a control
// character. It checks that the scan's tree, the CSV header and the Access export each show those
// names, with only the control character turned into "_". SetUp writes the table with "~" in place
// of the control character, because the engine refuses one in a name, then overwrites that byte in
// the file. The test then runs the probe three times on that one source. Names() is the single
// list every step walks, in column order.
struct NameCase {
    const char* what;
    std::string written;  // by our engine, which refuses a control character in a name
    std::string shown;
};

// Our engine will not write the control character: the name is written with a stand-in and
// the stand-in's UTF-16 code unit replaced in the file afterwards.
constexpr char kStandIn = '~';
constexpr char kControl = '\x01';

// A function-local static gives one vector, which makes the address comparison with front() in
// SetUp valid.
const std::vector<NameCase>& Names() {
    static const std::vector<NameCase> names = {
        {"accented letter", "Pr\xC3\xA9nom", "Pr\xC3\xA9nom"},
        {"sharp s", "Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},
        {"euro sign", "Preis \xE2\x82\xAC", "Preis \xE2\x82\xAC"},
        {"a letter beyond Latin-1", "\xCE\xA9mega", "\xCE\xA9mega"},
        {"control character", std::string("Tab") + kStandIn + "X", "Tab_X"},
    };
    return names;
}

class ColumnNameLettersTest : public ProbeTest {
protected:
    void SetUp() override {
        ProbeTest::SetUp();
        m_source = m_dir / "names.mdb";
        tw::dao::Database db;
        ASSERT_NO_THROW(db.Create(m_source.string()));
        std::string sql = "CREATE TABLE [People] (";
        for (const NameCase& name : Names())
            sql += (&name == &Names().front() ? "[" : ", [") + name.written + "] TEXT(40)";
        ASSERT_NO_THROW(db.Execute(sql + ")"));
        tw::dao::Recordset rs(&db);
        // "where 1=-1" selects no rows; the recordset is opened only to add one row whose fields
        // hold each case's what text.
        rs.Open(tw::dao::kDefaultRecordsetType, "select * from [People] where 1=-1");
        rs.AddNew();
        for (const NameCase& name : Names()) rs.SetFieldValue(name.written, name.what);
        rs.Update();
        rs.Close();
        db.Close();

        std::string file = ReadWholeFile(m_source);
        // "Tab~X" in UTF-16LE is 10 bytes. Requiring a single match means only the table
        // definition is changed.
        const std::string standIn("T\0a\0b\0~\0X\0", 10);
        const std::size_t at = file.find(standIn);
        ASSERT_NE(at, std::string::npos) << "the column name in the table definition";
        ASSERT_EQ(file.find(standIn, at + 1), std::string::npos);
        // T, a and b take bytes 0 to 5, so offset 6 is the low byte of '~'.
        file[at + 6] = kControl;
        std::ofstream(m_source, std::ios::binary | std::ios::trunc) << file;
    }

    std::vector<std::string> Shown() const {
        std::vector<std::string> shown;
        for (const NameCase& name : Names()) shown.push_back(name.shown);
        return shown;
    }

    fs::path m_source;
};

TEST_F(ColumnNameLettersTest, TreeCsvHeaderAndAccessExportKeepTheLetters) {
    // The tree names each column as the scan does.
    const oracle::Json scan = oracle::ParseJson(Probe({"scan", m_source.string()}));
    std::vector<std::string> scanned;
    for (const oracle::Json& table : scan["tables"].items)
        if (table["name"].text == "People")
            for (const oracle::Json& column : table["columns"].items)
                scanned.push_back(column["name"].text);
    EXPECT_EQ(scanned, Shown());

    const fs::path root = m_dir / "Dated";
    // The CSV header is the text before the first CRLF of People.csv.
    Probe({"csv", m_source.string(), root.string()});
    const std::string csv = ReadWholeFile(root / "Tables" / "People.csv");
    std::string header;
    for (const std::string& name : Shown()) header += (header.empty() ? "" : ",") + name;
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), header);

    const oracle::Json result =
        oracle::ParseJson(Probe({"access", m_source.string(), m_dir.string(), "mdb"}));
    const std::string output = result["path"].text;
    const std::vector<oracle::CsvRecord> rows = oracle::ParseCsv(
        oracle::RunTool("mdb-export " + oracle::ShellQuoted(output) + " People"));
    // Two rows: the header and the one row added in SetUp.
    ASSERT_EQ(rows.size(), 2u) << "mdb-export of the output";
    std::vector<std::string> exported;
    for (const oracle::CsvField& field : rows[0]) exported.push_back(field.text);
    EXPECT_EQ(exported, Shown());
    // Each value is the what text written under that column, which shows the values stayed with
    // their names.
    for (std::size_t c = 0; c < Names().size(); ++c)
        EXPECT_EQ(rows[1].at(c).text, Names()[c].what) << "the values under the names";
}

}  // namespace
