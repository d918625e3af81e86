// The rule table and the assembly of query texts, on query-definition rows made in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/query_rebuild.h"

namespace {

constexpr int kNull = -1;  // what a NULL Attribute or Flag reads as

QueryDefRow Row(int attribute, int flag, std::string name1 = {}, std::string name2 = {},
                std::string expression = {}) {
    QueryDefRow row;
    row.attribute = attribute;
    row.flag = flag;
    row.name1 = std::move(name1);
    row.name2 = std::move(name2);
    row.expression = std::move(expression);
    return row;
}

struct RebuildCase {
    const char* what;
    std::vector<QueryDefRow> rows;
    std::string expected;
};

TEST(QueryRebuild, RowsGiveTheirStatement) {
    const std::vector<RebuildCase> cases = {
        {"no rows: the bare select", {}, "SELECT  FROM ;"},
        {"all columns of one table", {Row(3, 1), Row(5, kNull, "T")}, "SELECT *  FROM [T] ;"},
        {"output columns, the second with an alias",
         {Row(5, kNull, "T"), Row(6, 0, "", "", "a"), Row(6, 0, "x", "", "b")},
         "SELECT a ,b As [x] FROM [T] ;"},
        {"table alias has two blanks before As",
         {Row(3, 1), Row(5, kNull, "T", "t1"), Row(5, kNull, "U")},
         "SELECT *  FROM [T]  As [t1] ,[U] ;"},
        {"a table row without names is passed over",
         {Row(3, 1), Row(5, kNull), Row(5, kNull, "T")},
         "SELECT *  FROM [T] ;"},
        {"condition then grouping: one blank between; grouping items end in a blank",
         {Row(5, kNull, "T"), Row(6, 0, "", "", "g"), Row(8, kNull, "", "", "(g>1)"),
          Row(9, 0, "", "", "g"), Row(9, 0, "", "", "h"), Row(11, kNull, "", "", "g")},
         "SELECT g  FROM [T] Where (g>1) Group By g ,h Order By g;"},
        {"grouping rows with another flag are not grouping",
         {Row(5, kNull, "T"), Row(6, 0, "", "", "g"), Row(9, 2, "", "", "h")},
         "SELECT g  FROM [T] ;"},
        {"a later condition replaces the earlier one",
         {Row(3, 1), Row(5, kNull, "T"), Row(8, kNull, "", "", "a"), Row(8, kNull, "", "", "b")},
         "SELECT *  FROM [T] Where b;"},
        {"DESC belongs to each key marked descending",
         {Row(3, 1), Row(5, kNull, "T"), Row(11, kNull, "D", "", "a"), Row(11, kNull, "", "", "b"),
          Row(11, kNull, "D", "", "c")},
         "SELECT *  FROM [T] Order By a DESC,b,c DESC;"},
        {"DISTINCT before the column list",
         {Row(3, 2), Row(5, kNull, "T"), Row(6, 0, "", "", "a")},
         "SELECT DISTINCT a  FROM [T] ;"},
        {"TOP over all columns: value, then the star",
         {Row(3, 0x11, "10"), Row(5, kNull, "T")},
         "SELECT TOP 10  *  FROM [T] ;"},
        {"TOP PERCENT with a column list: no star after the list",
         {Row(3, 0x31, "5"), Row(5, kNull, "T"), Row(6, 0, "", "", "a")},
         "SELECT TOP 5 PERCENT a  FROM [T] ;"},
        {"option flags outside the table change nothing",
         {Row(3, 0x10, "10"), Row(3, 0), Row(3, 3), Row(5, kNull, "T"), Row(6, 0, "", "", "a")},
         "SELECT a  FROM [T] ;"},
        {"rows of unhandled or NULL kinds change nothing",
         {Row(2, 10, "p"), Row(4, 0, "x"), Row(10, kNull, "", "", "h"),
          Row(kNull, kNull, "", "", "z"), Row(12, 0, "", "", "z"), Row(255, kNull), Row(3, 1),
          Row(5, kNull, "T")},
         "SELECT *  FROM [T] ;"},
        {"one join: its tables are not listed again",
         {Row(3, 1), Row(5, kNull, "A"), Row(5, kNull, "B"), Row(7, 1, "A", "B", "A.k=B.k")},
         "SELECT *  FROM [A] INNER JOIN [B] ON A.k=B.k ;"},
        {"a table outside the join stays listed before it",
         {Row(3, 1), Row(5, kNull, "C"), Row(5, kNull, "A"), Row(5, kNull, "B"),
          Row(7, 2, "A", "B", "e")},
         "SELECT *  FROM [C] ,[A] LEFT JOIN [B] ON e ;"},
        {"joins nest in row order",
         {Row(3, 1), Row(5, kNull, "A"), Row(5, kNull, "B"), Row(5, kNull, "C"),
          Row(7, 1, "A", "B", "e1"), Row(7, 2, "B", "C", "e2"), Row(7, 3, "C", "D", "e3")},
         "SELECT *  FROM (([A] INNER JOIN [B] ON e1) LEFT JOIN [C] ON e2) RIGHT JOIN [D] ON e3 ;"},
        {"a new table on the left joins the group on the right",
         {Row(3, 1), Row(7, 1, "A", "B", "e1"), Row(7, 2, "C", "A", "e2")},
         "SELECT *  FROM [C] LEFT JOIN ([A] INNER JOIN [B] ON e1) ON e2 ;"},
        {"a second join of the same pair adds its condition",
         {Row(3, 1), Row(7, 2, "A", "C", "e1"), Row(7, 1, "C", "B", "e2"),
          Row(7, 1, "C", "B", "e3")},
         "SELECT *  FROM ([A] LEFT JOIN [C] ON e1) INNER JOIN [B] ON (e2) AND (e3) ;"},
        {"separate joins stay separate until a join links them",
         {Row(3, 1), Row(7, 1, "A", "B", "e1"), Row(7, 1, "C", "D", "e2"),
          Row(7, 2, "B", "C", "e3")},
         "SELECT *  FROM ([A] INNER JOIN [B] ON e1) LEFT JOIN ([C] INNER JOIN [D] ON e2) ON e3 ;"},
        {"unlinked joins are listed side by side",
         {Row(3, 1), Row(7, 1, "A", "B", "e1"), Row(7, 1, "C", "D", "e2")},
         "SELECT *  FROM [A] INNER JOIN [B] ON e1 ,[C] INNER JOIN [D] ON e2 ;"},
        {"a join names an aliased table by its alias and carries the alias",
         {Row(3, 1), Row(5, kNull, "T"), Row(5, kNull, "T", "T_1"), Row(7, 1, "T", "T_1", "e")},
         "SELECT *  FROM [T] INNER JOIN [T] As [T_1] ON e ;"},
        {"a join of another kind adds nothing and leaves its tables listed",
         {Row(3, 1), Row(5, kNull, "A"), Row(5, kNull, "B"), Row(7, 4, "A", "B", "e")},
         "SELECT *  FROM [A] ,[B] ;"},
        {"insert with target columns and values",
         {Row(1, 3, "T"), Row(6, 1, "", "c1", "1"), Row(6, 1, "", "c2", "'x'")},
         "INSERT INTO [T](c1,c2)  VALUES(1,'x');"},
        {"insert values without target columns",
         {Row(1, 3, "T"), Row(6, kNull, "", "", "1"), Row(6, -32768, "", "", "2")},
         "INSERT INTO [T] VALUES(1,2);"},
        {"insert without values has no closing semicolon",
         {Row(1, 3, "T"), Row(5, kNull, "U"), Row(6, 0, "", "c", "U.c")},
         "INSERT INTO [T]"},
        {"update with SET items and a condition",
         {Row(1, 4), Row(5, kNull, "T"), Row(6, 0, "", "a", "1"), Row(6, 0, "", "b", "a"),
          Row(8, kNull, "", "", "(a>0)")},
         "Update [T] SET a=1,b=a Where (a>0);"},
        {"update whose column row comes before the statement row",
         {Row(6, 0, "", "a", "1"), Row(1, 4), Row(5, kNull, "T"), Row(6, 0, "", "b", "2")},
         "Update [T] SET 1 ,b=2;"},
        {"delete of all columns with a condition",
         {Row(1, 5), Row(3, 1), Row(5, kNull, "T"), Row(8, kNull, "", "", "(x=1)")},
         "Delete *  FROM [T]  Where (x=1);"},
        {"delete with a column list",
         {Row(1, 5), Row(5, kNull, "T"), Row(6, 0, "", "", "T.a")},
         "Delete T.a  FROM [T] ;"},
        {"data definition loses every semicolon and gains none",
         {Row(1, 7, "", "", "CREATE TABLE t (a CHAR);;")},
         "CREATE TABLE t (a CHAR)"},
        {"insert wins over update, delete and data definition",
         {Row(1, 7, "", "", "DROP TABLE x"), Row(1, 5), Row(1, 4), Row(1, 3, "T")},
         "INSERT INTO [T]"},
        {"a later statement row of the same kind replaces the earlier",
         {Row(1, 3, "T"), Row(1, 3, "U")},
         "INSERT INTO [U]"},
    };
    for (const RebuildCase& c : cases) {
        EXPECT_EQ(RebuildQueryText(c.rows), c.expected) << c.what;
    }
}

TEST(QueryRebuild, LeadingIntegerOfFieldTexts) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"11", 11}, {"-2147483640", -2147483640},
        {"7x", 7},  {"", 0},
        {"x7", 0},  {" 7", 0},
        {"0B", 0},  {"+3", 3},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(LeadingInteger(text), value) << text;
}

}  // namespace
