// Values that look like a null, or are empty, against a null, through the driver's rows, the CSV
// export and the Access export: the source is written by our engine, the Access output read back
// by mdb-export (an independent reader) and by our engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/probe_test_support.h"
#include "reader/oracle_support.h"

namespace {

using namespace test_export;
using Bytes = std::vector<std::uint8_t>;

// One row of the table: Txt (text) and Note (memo) hold `text`, Raw (binary) and Obj (OLE
// object) hold `bytes`; std::nullopt leaves the fields unset, a null.
struct ValueCase {
    const char* what;
    std::optional<std::string> text;
    std::optional<Bytes> bytes;
    std::string csvText;  // the CSV field of the text, as the file holds it
};

const std::vector<ValueCase>& Cases() {
    static const std::vector<ValueCase> cases = {
        {"the text NULL", "NULL", Bytes{1, 2}, "NULL"},
        {"the text #TEXT", "#TEXT", Bytes{3}, "#TEXT"},
        {"the text #MEMO", "#MEMO", Bytes{4}, "#MEMO"},
        {"zero-length values", "", Bytes{}, "\"\""},
        {"nulls", std::nullopt, std::nullopt, ""},
        {"a zero character inside a text", std::string("a\0b", 3), Bytes{0, 5},
         std::string("a\0b", 3)},
    };
    return cases;
}

std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

void WriteSource(const fs::path& path) {
    tw::dao::Database db;
    db.Create(path.string());
    db.Execute("CREATE TABLE [Cases] ([Id] LONG, [Txt] TEXT(20), [Note] MEMO, [Raw] BINARY(16), "
               "[Obj] OLEOBJECT)");
    tw::dao::Recordset rs(&db);
    rs.Open(tw::dao::kDefaultRecordsetType, "select * from [Cases] where 1=-1");
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const ValueCase& c = Cases()[i];
        rs.AddNew();
        rs.SetFieldValue("Id", std::to_string(i));
        if (c.text) {
            rs.SetFieldValue("Txt", *c.text);
            rs.SetFieldValue("Note", *c.text);
        }
        if (c.bytes) {
            rs.SetFieldValue("Raw", std::span(*c.bytes));
            rs.SetFieldValue("Obj", std::span(*c.bytes));
        }
        rs.Update();
    }
    rs.Close();
    db.Close();
}

class NullAndEmptyValuesTest : public ProbeTest {
protected:
    void SetUp() override {
        ProbeTest::SetUp();
        m_source = m_dir / "source.mdb";
        ASSERT_NO_THROW(WriteSource(m_source));
    }
    fs::path m_source;
};

TEST_F(NullAndEmptyValuesTest, RowsShowANullAsNullAndEveryTextAsItself) {
    std::istringstream lines(Probe({"rows", m_source.string(), "Cases"}));
    std::string line;
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(row, Cases().size());
        const ValueCase& c = Cases()[row++];
        SCOPED_TRACE(c.what);
        const oracle::Json values = oracle::ParseJson(line);
        ASSERT_EQ(values.items.size(), 6u) << line;
        EXPECT_EQ(values.items[0].text, "live");
        for (std::size_t at : {2u, 3u}) {
            const oracle::Json& value = values.items[at];
            ASSERT_EQ(value.kind == oracle::Json::Kind::Null, !c.text) << line;
            if (c.text) {
                EXPECT_EQ(value.text, *c.text);
            }
        }
        const oracle::Json& raw = values.items[4];
        const oracle::Json& object = values.items[5];
        ASSERT_EQ(raw.kind == oracle::Json::Kind::Null, !c.bytes) << line;
        ASSERT_EQ(object.kind == oracle::Json::Kind::Null, !c.bytes) << line;
        if (c.bytes) {
            EXPECT_EQ(raw.text, Hex(*c.bytes));
            // An OLE value is the path of its extracted object.
            EXPECT_EQ(ReadWholeFile(object.text), std::string(c.bytes->begin(), c.bytes->end()));
        }
    }
    EXPECT_EQ(row, Cases().size());
}

TEST_F(NullAndEmptyValuesTest, CsvWritesANullAsAnEmptyFieldAndAnEmptyValueQuoted) {
    const fs::path root = m_dir / "Dated";
    Probe({"csv", m_source.string(), root.string()});
    const std::string file = ReadWholeFile(root / "Tables" / "Cases.csv");
    // No value here holds a line break, so each CR LF ends a record.
    std::vector<std::string> records;
    for (std::size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos;
         at = end + 2)
        records.push_back(file.substr(at, end - at));
    ASSERT_EQ(records.size(), Cases().size() + 1) << file;
    EXPECT_EQ(records[0], "Id,Txt,Note,Raw,Obj");
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const ValueCase& c = Cases()[i];
        SCOPED_TRACE(c.what);
        // A binary value is written as one blank; an OLE value names its object's copy.
        const std::string head = std::to_string(i) + "," + c.csvText + "," + c.csvText + "," +
                                 (c.bytes ? "\" \"" : "") + ",";
        ASSERT_EQ(records[i + 1].substr(0, head.size()), head);
        const std::string object = records[i + 1].substr(head.size());
        if (!c.bytes) {
            EXPECT_EQ(object, "");
            continue;
        }
        ASSERT_TRUE(object.starts_with("?{file '") && object.ends_with("'}")) << object;
        const fs::path copy = object.substr(8, object.size() - 10);
        ASSERT_TRUE(copy.is_relative()) << "a copy inside the export folder: " << copy;
        EXPECT_EQ(ReadWholeFile(root / "Tables" / copy),
                  std::string(c.bytes->begin(), c.bytes->end()));
    }
}

TEST_F(NullAndEmptyValuesTest, AccessExportKeepsNullsApartFromEmptyValues) {
    const oracle::Json result =
        oracle::ParseJson(Probe({"access", m_source.string(), m_dir.string(), "mdb"}));
    const fs::path output = result["path"].text;
    ASSERT_TRUE(fs::exists(output)) << output;

    // The output reads as the source does, field for field, in mdb-export. It writes a null as
    // an empty field, and so also a zero-length text, memo or binary value, but a zero-length OLE
    // object as ""; it stops a text and a binary value at a zero byte. What it cannot show is
    // checked below by our engine.
    const auto exported = [](const fs::path& file) {
        return oracle::ParseCsv(oracle::RunTool("mdb-export -b hex " +
                                                oracle::ShellQuoted(file.string()) + " Cases"));
    };
    const std::vector<oracle::CsvRecord> source = exported(m_source);
    const std::vector<oracle::CsvRecord> copied = exported(output);
    ASSERT_EQ(source.size(), Cases().size() + 1);
    ASSERT_EQ(copied.size(), source.size());
    for (std::size_t r = 1; r < source.size(); ++r) {
        SCOPED_TRACE(Cases()[r - 1].what);
        ASSERT_EQ(copied[r].size(), source[r].size());
        for (std::size_t f = 0; f < source[r].size(); ++f) {
            EXPECT_EQ(copied[r][f].text, source[r][f].text) << "field " << f;
            EXPECT_EQ(copied[r][f].quoted, source[r][f].quoted) << "field " << f;
        }
        EXPECT_EQ(copied[r][4].quoted, Cases()[r - 1].bytes.has_value()) << "OLE object";
    }

    tw::dao::Database db;
    db.Open(output.string());
    tw::dao::Recordset rs(&db);
    rs.Open(tw::dao::kDefaultRecordsetType, "select * from [Cases]");
    ASSERT_EQ(rs.GetRecordCount(), static_cast<long>(Cases().size()));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const ValueCase& c = Cases()[static_cast<std::size_t>(rs.GetFieldValue("Id").AsInt64())];
        SCOPED_TRACE(c.what);
        for (const char* field : {"Txt", "Note"}) {
            const tw::dao::Variant value = rs.GetFieldValue(field);
            ASSERT_EQ(value.IsNull(), !c.text) << field;
            if (c.text) {
                EXPECT_EQ(value.AsText(), *c.text) << field;
            }
        }
        for (const char* field : {"Raw", "Obj"}) {
            const tw::dao::Variant value = rs.GetFieldValue(field);
            ASSERT_EQ(value.IsNull(), !c.bytes) << field;
            if (c.bytes) {
                EXPECT_EQ(value.AsBytes(), *c.bytes) << field;
            }
        }
    }
}

}  // namespace
