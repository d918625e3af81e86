// The temporary query database as the query rebuilding uses it: created, reopened for this
// program alone, protected by a password, filled with the two recovered system tables and
// read back through the SELECTs the rebuilding sends.
#include <gtest/gtest.h>

#include "dao/dao.h"
#include "dao_test_support.h"

namespace tw::dao {
namespace {

using test_support::TempFolder;

// Builds a small password-protected query database the way the query rebuilding does, then checks
// what its SELECTs return. The file is created, closed, reopened and given a password, and two
// system tables are defined and filled through recordsets opened on empty selects. Each select is
// then checked for record count, field names and types, and values in row order, including NULL
// cells and a filter that matches nothing. Last, after DaoTerm, a fresh Database must fail to open
// the file without the password and succeed with it in the connect string.
TEST(QueryDatabase, SystemTablesCopiedAndReadBackThroughTheirSelects) {
    TempFolder folder;
    const std::string path = folder.File("TempDb.mdb");
    Database db;
    DaoInit();
    db.Create(path, kGeneralLocale, 0);
    db.Close();
    db.Open(path, true, false, "");
    // NewPassword takes the old password first; the empty string matches the file just created
    // without one, and the test requires a result of 0 before it goes on.
    ASSERT_EQ(db.NewPassword("", "kvtwqdbp"), 0);

    // The statement keeps its CRLF and tab layout, so Execute has to accept that whitespace
    // between tokens and brackets.
    db.Execute(
        "CREATE TABLE [ASysObjects] \r\n(\r\n\t[Id] LONG, \r\n\t[ParentId] LONG, \r\n\t[Name] "
        "TEXT(255), "
        "\r\n\t[Type] INT, \r\n\t[Flags] LONG, \r\n\t[LvExtra] OLEOBJECT\r\n);");
    db.Execute(
        "CREATE TABLE [ASysQueries]([ObjectId] COUNTER,[Attribute] INT, [Order] INT,[Name1] "
        "TEXT(255), "
        "[Name2] TEXT(255), [Expression] MEMO, [Flag] INT, [LvExtra] LONG);");
    // Two objects have Type 5, and only one of them gets LvExtra bytes, so the Type = 5 select
    // later sees one value and one NULL in the same column.
    struct Object {
        const char* id;
        const char* name;
        const char* type;
        bool hasLvExtra;
    } objects[] = {{"251658241", "Tables", "3", false},
                   {"1234", "Query One", "5", true},
                   {"1240", "Query Without Definition", "5", false},
                   {"30", "Orders", "1", false}};
    Recordset rs(&db);
    // The condition 1=-1 matches no row, so this recordset starts empty and serves only for AddNew
    // and Update.
    rs.Open(kDefaultRecordsetType, "select * from [ASysObjects] where 1=-1");
    for (const Object& o : objects) {
        rs.AddNew();
        rs.SetFieldValue("Id", o.id);
        rs.SetFieldValue("Name", o.name);
        rs.SetFieldValue("Type", o.type);
        // The middle byte is zero, so reading back exactly these three bytes shows that a blob is
        // not cut at a zero byte.
        const std::uint8_t extra[] = {0x01, 0x00, 0x02};
        if (o.hasLvExtra) rs.SetFieldValue("LvExtra", std::span<const std::uint8_t>(extra));
        rs.Update();
    }
    rs.Close();
    // Object 1234 gets three rows, each with either Name1 or Expression left NULL; the row for
    // object 99 must be left out by the ObjectId filter.
    struct QueryRow {
        const char* objectId;
        const char* attribute;
        const char* name1;
        const char* expression;
    } queryRows[] = {{"1234", "5", "Orders", nullptr},
                     {"1234", "6", nullptr, "Orders.Name"},
                     {"1234", "8", nullptr, "Orders.ID = 3"},
                     {"99", "5", "Other", nullptr}};
    rs.Open(kDefaultRecordsetType, "select * from [ASysQueries] where 1=-1");
    for (const QueryRow& q : queryRows) {
        rs.AddNew();
        rs.SetFieldValue("ObjectId", q.objectId);  // a counter set explicitly keeps its value
        rs.SetFieldValue("Attribute", q.attribute);
        if (q.name1) rs.SetFieldValue("Name1", q.name1);
        if (q.expression) rs.SetFieldValue("Expression", q.expression);
        rs.Update();
    }
    rs.Close();

    // The select list fixes the column order as LvExtra, Id, Name rather than the table order, and
    // that order is what the FieldInfo checks below expect.
    rs.Open(kDefaultRecordsetType, "select LvExtra ,Id ,Name from ASysObjects where Type = 5");
    ASSERT_EQ(rs.GetRecordCount(), 2);
    ASSERT_EQ(rs.GetFieldCount(), 3);
    const std::pair<const char*, short> fields[] = {
        {"LvExtra", dbLongBinary}, {"Id", dbLong}, {"Name", dbText}};
    for (short i = 0; i < 3; ++i) {
        FieldInfo info;
        rs.GetFieldInfo(i, info);
        EXPECT_EQ(info.m_strName, fields[i].first);
        EXPECT_EQ(info.m_nType, fields[i].second);
    }
    EXPECT_EQ(rs.GetFieldValue(0).AsBytes(), (Variant::Bytes{0x01, 0x00, 0x02}));
    EXPECT_EQ(rs.GetFieldValue(1).AsInt64(), 1234);
    EXPECT_EQ(rs.GetFieldValue(2).AsText(), "Query One");
    // The second Type 5 row never had LvExtra set, so it reads back as NULL.
    rs.MoveNext();
    EXPECT_TRUE(rs.GetFieldValue(0).IsNull());
    EXPECT_EQ(rs.GetFieldValue(2).AsText(), "Query Without Definition");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();

    rs.Open(kDefaultRecordsetType, "Select * from ASysQueries where ObjectId = 1234");
    ASSERT_EQ(rs.GetRecordCount(), 3);
    ASSERT_EQ(rs.GetFieldCount(), 8);
    const short types[] = {dbLong, dbInteger, dbInteger, dbText, dbText, dbMemo, dbInteger, dbLong};
    for (short i = 0; i < 8; ++i) {
        FieldInfo info;
        rs.GetFieldInfo(i, info);
        EXPECT_EQ(info.m_nType, types[i]) << info.m_strName;
    }
    // ToText renders NULL as "NULL", so each entry is attribute, Name1 and Expression joined by
    // colons, in the order the rows were added.
    std::vector<std::string> seen;
    for (; !rs.IsEOF(); rs.MoveNext())
        seen.push_back(rs.GetFieldValue(1).ToText() + ":" + rs.GetFieldValue("Name1").ToText() +
                       ":" + rs.GetFieldValue("Expression").ToText());
    EXPECT_EQ(seen, (std::vector<std::string>{"5:Orders:NULL", "6:NULL:Orders.Name",
                                              "8:NULL:Orders.ID = 3"}));
    rs.Close();

    // No row has ObjectId 7, so the recordset must report 0 records and be at EOF right after
    // Open.
    rs.Open(kDefaultRecordsetType, "Select * from ASysQueries where ObjectId = 7");
    EXPECT_EQ(rs.GetRecordCount(), 0);
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    db.Close();
    DaoTerm();

    // A new Database is opened after the first one is closed and DaoTerm has run; an empty connect
    // string must throw DaoException, and ";PWD=" followed by the password set above must open the
    // file.
    Database again;
    EXPECT_THROW(again.Open(path, true, false, ""), DaoException)
        << "the password protects the file";
    again.Open(path, true, true, ";PWD=kvtwqdbp");
    // The list holds only the two tables created here, in creation order.
    EXPECT_EQ(again.TableNames(), (std::vector<std::string>{"ASysObjects", "ASysQueries"}));
}

}  // namespace
}  // namespace tw::dao
