// The rule table and the assembly of query texts, on query-definition rows made in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/query_rebuild.h"
#include "export/synthetic_queries.h"

namespace {

using synthetic_queries::kNull;
using synthetic_queries::Row;

// Column rows with this Flag are values of an append, so the cases below turn them into
// VALUES(...) instead of a select list.
constexpr int kValueFlag = -32768;  // an appended value's column Flag (0x8000) as the field reads

// Kind 2 marks a parameter: Name1 is its name, Flag its type code, and lvExtra a text's size
// written as text, such as "50" for Text(50).
QueryDefRow Parameter(std::string name, int type, std::string lvExtra = {}) {
    QueryDefRow row = Row(2, type, std::move(name));
    row.lvExtra = std::move(lvExtra);
    return row;
}

// One expectation: the label printed on failure, the definition rows in stored order, and the
// exact text RebuildQueryText must return, every blank included.
struct RebuildCase {
    const char* what;
    std::vector<QueryDefRow> rows;
    std::string expected;
};

// In these Row calls the first argument is the row kind: 1 statement type, 3 options, 5 table, 6
// output column, 7 join, 8 condition, 9 grouping, 10 group condition, 11 sort key. Kinds 0, 255,
// 12 and NULL change nothing, and a later condition, group condition, options row or same-kind
// statement row replaces the earlier one. Clauses come out in a fixed order whatever the row
// order, and blanks are exact: "SELECT *  FROM [T] ;" has two blanks before FROM and one before
// the semicolon.
TEST(QueryRebuild, RowsGiveTheirStatement) {
    // Statement Flag 3 is append, 4 update, 5 delete and 7 data definition; append wins over the
    // other three, and 0, 1 and 12 read as select. Join Flag 1 is INNER, 2 LEFT and 3 RIGHT, with
    // the two tables in the third and fourth arguments. Joined tables leave the plain list, each
    // join wraps the group it links to in parentheses, a repeated pair adds its condition with
    // AND, and Flag 4 adds nothing.
    const std::vector<RebuildCase> cases = {
        {"no rows: the bare select", {}, "SELECT  FROM ;"},
        {"only the start and end markers: the bare select",
         {Row(0, 0), Row(255, kNull)},
         "SELECT  FROM ;"},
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
        {"rows of unhandled or NULL kinds change nothing",
         {Row(0, 0), Row(kNull, kNull, "", "", "z"), Row(12, 0, "", "", "z"), Row(255, kNull),
          Row(3, 1), Row(5, kNull, "T")},
         "SELECT *  FROM [T] ;"},
        {"condition, grouping, group condition and sort keys in that order",
         {Row(5, kNull, "T"), Row(11, kNull, "", "", "g"), Row(10, kNull, "", "", "(Sum(v)>1)"),
          Row(6, 0, "", "", "g"), Row(9, 0, "", "", "g"), Row(8, kNull, "", "", "(g>0)")},
         "SELECT g  FROM [T] Where (g>0) Group By g Having (Sum(v)>1) Order By g;"},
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
        {"update with SET items and a condition",
         {Row(1, 4), Row(5, kNull, "T"), Row(6, 0, "", "a", "1"), Row(6, 0, "", "b", "a"),
          Row(8, kNull, "", "", "(a>0)")},
         "Update [T] SET a=1,b=a Where (a>0);"},
        {"update whose column row comes before the statement row",
         {Row(6, 0, "", "a", "1"), Row(1, 4), Row(5, kNull, "T"), Row(6, 0, "", "b", "2")},
         "Update [T] SET a=1,b=2;"},
        {"update of joined tables",
         {Row(1, 4), Row(5, kNull, "A"), Row(5, kNull, "B"), Row(7, 1, "A", "B", "A.k=B.k"),
          Row(6, 0, "", "A.x", "B.x")},
         "Update [A] INNER JOIN [B] ON A.k=B.k SET A.x=B.x;"},
        {"delete of all columns with a condition",
         {Row(1, 5), Row(3, 1), Row(5, kNull, "T"), Row(8, kNull, "", "", "(x=1)")},
         "Delete *  FROM [T]  Where (x=1);"},
        {"delete with a column list",
         {Row(1, 5), Row(5, kNull, "T"), Row(6, 0, "", "", "T.a")},
         "Delete T.a  FROM [T] ;"},
        {"data definition loses every semicolon and gains none",
         {Row(1, 7, "", "", "CREATE TABLE t (a CHAR);;")},
         "CREATE TABLE t (a CHAR)"},
        {"append wins over update, delete and data definition",
         {Row(1, 7, "", "", "DROP TABLE x"), Row(1, 5), Row(1, 4), Row(1, 3, "T"), Row(3, 1),
          Row(5, kNull, "S")},
         "INSERT INTO [T] SELECT *  FROM [S] ;"},
        {"a later statement row of the same kind replaces the earlier",
         {Row(1, 3, "T"), Row(1, 3, "U"), Row(3, 1), Row(5, kNull, "S")},
         "INSERT INTO [U] SELECT *  FROM [S] ;"},
        {"a statement kind without an assembly of its own reads as select",
         {Row(1, 1), Row(1, 0), Row(1, 12), Row(3, 1), Row(5, kNull, "T")},
         "SELECT *  FROM [T] ;"},
    };
    // Every case runs even after a failure, since EXPECT_EQ does not stop the test; the label
    // tells which case differed.
    for (const RebuildCase& c : cases) {
        EXPECT_EQ(RebuildQueryText(c.rows), c.expected) << c.what;
    }
}

// Shared by the later tests: each case is checked on its own, and a mismatch is reported with its
// label.
void ExpectRebuilt(const std::vector<RebuildCase>& cases) {
    for (const RebuildCase& c : cases) {
        EXPECT_EQ(RebuildQueryText(c.rows), c.expected) << c.what;
    }
}

// The options row's Flag is a set of bits: all columns 0x01, DISTINCT 0x02, owner access 0x04,
// DISTINCTROW 0x08, TOP 0x10 (its value in Name1), PERCENT 0x20.
TEST(QueryRebuild, OptionBitsCombine) {
    // Table T with output column a. The options row goes after them, so these cases also show
    // options taking effect from the last row.
    const std::vector<QueryDefRow> fromT = {Row(5, kNull, "T"), Row(6, 0, "", "", "a")};
    // The TOP value travels as the options row's third argument. For example, with(0x31, "5") sets
    // TOP, PERCENT and all columns, giving "SELECT TOP 5 PERCENT a ,*  FROM [T] ;".
    auto with = [&fromT](int flag, std::string top = {}) {
        std::vector<QueryDefRow> rows = fromT;
        rows.push_back(Row(3, flag, std::move(top)));
        return rows;
    };
    // DISTINCT wins when both DISTINCT and DISTINCTROW are set, PERCENT needs TOP, and 0x3F sets
    // all six bits. Owner access comes last in every case here, after FROM and any condition.
    ExpectRebuilt({
        {"all columns alone, as before", {Row(3, 1), Row(5, kNull, "T")}, "SELECT *  FROM [T] ;"},
        {"TOP over all columns, as before",
         {Row(3, 0x11, "10"), Row(5, kNull, "T")},
         "SELECT TOP 10  *  FROM [T] ;"},
        {"DISTINCT alone, as before", with(0x02), "SELECT DISTINCT a  FROM [T] ;"},
        {"all columns with a column list keeps both", with(0x01), "SELECT a ,*  FROM [T] ;"},
        {"TOP PERCENT with a column list and all columns", with(0x31, "5"),
         "SELECT TOP 5 PERCENT a ,*  FROM [T] ;"},
        {"TOP without all columns", with(0x10, "3"), "SELECT TOP 3 a  FROM [T] ;"},
        {"DISTINCT with TOP", with(0x12, "10"), "SELECT DISTINCT TOP 10 a  FROM [T] ;"},
        {"DISTINCTROW with TOP PERCENT", with(0x38, "25"),
         "SELECT DISTINCTROW TOP 25 PERCENT a  FROM [T] ;"},
        {"DISTINCT and DISTINCTROW together read as DISTINCT", with(0x0A),
         "SELECT DISTINCT a  FROM [T] ;"},
        {"PERCENT without TOP is nothing", with(0x20, "5"), "SELECT a  FROM [T] ;"},
        {"owner access closes the statement", with(0x04),
         "SELECT a  FROM [T] WITH OWNERACCESS OPTION;"},
        {"every option at once", with(0x3F, "7"),
         "SELECT DISTINCT TOP 7 PERCENT a ,*  FROM [T] WITH OWNERACCESS OPTION;"},
        {"a NULL Flag carries no option", with(kNull, "9"), "SELECT a  FROM [T] ;"},
        {"a later options row replaces the earlier",
         {Row(3, 0x02), Row(3, 0x08), Row(5, kNull, "T"), Row(6, 0, "", "", "a")},
         "SELECT DISTINCTROW a  FROM [T] ;"},
        {"delete takes DISTINCTROW and owner access",
         {Row(1, 5), Row(3, 0x0D), Row(5, kNull, "T"), Row(8, kNull, "", "", "(x=1)")},
         "Delete DISTINCTROW *  FROM [T]  Where (x=1) WITH OWNERACCESS OPTION;"},
        {"update takes DISTINCTROW and owner access",
         {Row(1, 4), Row(3, 0x0C), Row(5, kNull, "T"), Row(6, 0, "", "a", "1")},
         "Update DISTINCTROW [T] SET a=1 WITH OWNERACCESS OPTION;"},
    });
}

// Append (statement Flag 3) and make-table (Flag 2) name their target table in the statement row's
// third argument. Append puts INSERT INTO before the select, while make-table puts INTO after the
// column list.
TEST(QueryRebuild, AppendMakeTableAndHaving) {
    // Target columns come from the column rows' fourth arguments, so "k" and "c" give "(k,c)", and
    // the list is left out when all are empty. Value rows give VALUES(...) the same way.
    ExpectRebuilt({
        {"append of a select with target columns, grouping, group condition and sort keys",
         {Row(1, 3, "T"), Row(5, kNull, "S"), Row(6, 0, "", "k", "S.k"),
          Row(6, 0, "n", "c", "Count(*)"), Row(9, 0, "", "", "S.k"),
          Row(10, kNull, "", "", "(Count(*)>1)"), Row(11, kNull, "D", "", "S.k"),
          Row(8, kNull, "", "", "(S.k>0)")},
         "INSERT INTO [T](k,c) SELECT S.k ,Count(*) As [n] FROM [S] Where (S.k>0) Group By S.k "
         "Having (Count(*)>1) Order By S.k DESC;"},
        {"append without target column names",
         {Row(1, 3, "T"), Row(5, kNull, "S"), Row(6, 0, "", "", "S.a"), Row(6, 0, "", "", "S.b")},
         "INSERT INTO [T] SELECT S.a ,S.b  FROM [S] ;"},
        {"append of all columns with DISTINCT",
         {Row(1, 3, "T"), Row(3, 0x03), Row(5, kNull, "S")},
         "INSERT INTO [T] SELECT DISTINCT *  FROM [S] ;"},
        {"append of values with target columns",
         {Row(1, 3, "T"), Row(6, kValueFlag, "", "c1", "1"), Row(6, kValueFlag, "", "c2", "'x'")},
         "INSERT INTO [T](c1,c2) VALUES(1,'x');"},
        {"append of values without target columns",
         {Row(1, 3, "T"), Row(6, kValueFlag, "", "", "1"), Row(6, kValueFlag, "", "", "2")},
         "INSERT INTO [T] VALUES(1,2);"},
        {"make-table: INTO after the columns, then the rest of the select",
         {Row(1, 2, "New"), Row(3, 0x10, "5"), Row(5, kNull, "S"), Row(6, 0, "", "", "S.a"),
          Row(11, kNull, "", "", "S.a")},
         "SELECT TOP 5 S.a INTO [New] FROM [S] Order By S.a;"},
        {"make-table of all columns",
         {Row(1, 2, "New"), Row(3, 0x01), Row(5, kNull, "S")},
         "SELECT * INTO [New] FROM [S] ;"},
        {"a later group condition replaces the earlier",
         {Row(5, kNull, "T"), Row(6, 0, "", "", "g"), Row(9, 0, "", "", "g"),
          Row(10, kNull, "", "", "a"), Row(10, kNull, "", "", "b")},
         "SELECT g  FROM [T] Group By g Having b;"},
    });
}

// Crosstab columns: Flag 0 the value, bit 0x02 a row heading, bit 0x01 the column heading;
// grouping rows carry the same bits, and only row headings are grouped.
TEST(QueryRebuild, CrosstabQueries) {
    // Base crosstab (statement Flag 6): the Flag 0 column becomes the TRANSFORM value, the Flag 2
    // column the SELECT row heading and the Flag 1 column the PIVOT. The Flag 1 grouping row stays
    // out of Group By.
    const std::vector<QueryDefRow> crosstab = {Row(1, 6),
                                               Row(5, kNull, "T"),
                                               Row(6, 0, "Total", "", "Sum(T.v)"),
                                               Row(6, 2, "", "", "T.r"),
                                               Row(6, 1, "Cols", "", "T.c"),
                                               Row(9, 2, "", "", "T.r"),
                                               Row(9, 1, "", "", "T.c")};
    // Appends further rows after the base ones, so the added condition, sort key, options and
    // parameter come last in row order.
    auto with = [&crosstab](std::vector<QueryDefRow> more) {
        std::vector<QueryDefRow> rows = crosstab;
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    // Options 0x0C give DISTINCTROW after SELECT and owner access after PIVOT, and the parameter
    // declaration opens the text before TRANSFORM. A value column without an alias gets no As
    // part.
    ExpectRebuilt({
        {"crosstab without WHERE", crosstab,
         "TRANSFORM Sum(T.v) As [Total] SELECT T.r  FROM [T] Group By T.r PIVOT T.c;"},
        {"crosstab with a condition, sort keys, options and parameters",
         with({Row(8, kNull, "", "", "(T.r>0)"), Row(11, kNull, "", "", "T.r"), Row(3, 0x0C),
               Parameter("Lowest", 4)}),
         "PARAMETERS [Lowest] Long; TRANSFORM Sum(T.v) As [Total] SELECT DISTINCTROW T.r  FROM "
         "[T] Where (T.r>0) Group By T.r Order By T.r PIVOT T.c WITH OWNERACCESS OPTION;"},
        {"a value without alias, two row headings, the second with an alias",
         {Row(1, 6), Row(5, kNull, "T"), Row(6, 2, "", "", "T.r"), Row(6, 2, "Y", "", "Year(T.d)"),
          Row(6, 0, "", "", "Count(*)"), Row(6, 1, "", "", "T.c"), Row(9, 2, "", "", "T.r"),
          Row(9, 2, "", "", "Year(T.d)")},
         "TRANSFORM Count(*) SELECT T.r ,Year(T.d) As [Y] FROM [T] Group By T.r ,Year(T.d) PIVOT "
         "T.c;"},
    });
}

// Union (statement Flag 9) keeps each part's SQL in a table row whose alias is a fixed prefix
// ending in the part's number.
TEST(QueryRebuild, UnionQueries) {
    // Part n's table row has no name, the alias built from the prefix and n, and the part's whole
    // text as its expression.
    auto part = [](int n, std::string sql) {
        return Row(5, kNull, "", "X7YZ_____" + std::to_string(n), std::move(sql));
    };
    // Parts join in order of that number, not row order. They join with UNION when options bit
    // 0x02 is set and with UNION ALL otherwise, also when there is no options row. Blanks and line
    // ends at each end of a part are trimmed, so part 1 loses its trailing CR LF but keeps its
    // inner one.
    ExpectRebuilt({
        {"three parts with UNION ALL: the first part is itself a union",
         {Row(1, 9), Row(3, 0x01), part(1, "SELECT a FROM t1\r\nUNION ALL SELECT a FROM t2\r\n"),
          part(2, "SELECT a FROM t3")},
         "SELECT a FROM t1\r\nUNION ALL SELECT a FROM t2 UNION ALL SELECT a FROM t3;"},
        {"a distinct union with sort keys, parts taken by alias, not row order",
         {Row(1, 9), Row(3, 0x03), part(2, " SELECT b FROM u"), part(1, "SELECT a FROM t "),
          Row(11, kNull, "", "", "a"), Row(11, kNull, "D", "", "b")},
         "SELECT a FROM t UNION SELECT b FROM u Order By a,b DESC;"},
        {"no options row: UNION ALL",
         {Row(1, 9), part(1, "SELECT a FROM t"), part(2, "SELECT a FROM u")},
         "SELECT a FROM t UNION ALL SELECT a FROM u;"},
        {"parameters and owner access around the union",
         {Row(1, 9), Row(3, 0x06), Parameter("p", 10), part(1, "SELECT [p] FROM t"),
          part(2, "SELECT a FROM u")},
         "PARAMETERS [p] Text; SELECT [p] FROM t UNION SELECT a FROM u WITH OWNERACCESS OPTION;"},
        {"a lost part leaves the other",
         {Row(1, 9), part(2, "SELECT a FROM u")},
         "SELECT a FROM u;"},
    });
}

// Pass-through (Flag 8) returns its stored text unchanged and leaves out the connect string held
// in its third argument. Data definition (Flag 7) drops its semicolons. Neither takes on the
// options row or the parameters that add text to other statements.
TEST(QueryRebuild, PassThroughAndDataDefinitionKeepTheirText) {
    ExpectRebuilt({
        {"pass-through: its own text as stored, the connect string not in it",
         {Row(1, 8, "ODBC;DSN=x;", "", "EXEC sp_who;"), Row(3, 0x04), Parameter("p", 4)},
         "EXEC sp_who;"},
        {"data definition takes no parameters or options",
         {Row(1, 7, "", "", "DROP TABLE t;"), Row(3, 0x04), Parameter("p", 4)},
         "DROP TABLE t"},
    });
}

// Parameter rows: the name in Name1, the type code in Flag, a text's size in LvExtra.
TEST(QueryRebuild, ParametersOfSeveralTypes) {
    // Each case puts one parameter row before these two, giving one PARAMETERS clause ahead of the
    // select.
    const QueryDefRow select = Row(3, 1);
    const QueryDefRow table = Row(5, kNull, "T");
    // The size in lvExtra is used only for Text (code 10), and code 0 and unknown codes read as
    // Value. A name is bracketed part by part at each "!", kept as given when it starts with "[",
    // and bracketed whole when it ends in "!".
    const std::vector<std::pair<QueryDefRow, std::string>> cases = {
        {Parameter("Name", 10), "[Name] Text"},
        {Parameter("Name", 10, "50"), "[Name] Text(50)"},
        {Parameter("Flag", 1), "[Flag] Bit"},
        {Parameter("Small", 2), "[Small] Byte"},
        {Parameter("Count", 3, "50"), "[Count] Short"},
        {Parameter("Big", 4), "[Big] Long"},
        {Parameter("Price", 5), "[Price] Currency"},
        {Parameter("Ratio", 6), "[Ratio] IEEESingle"},
        {Parameter("Share", 7), "[Share] IEEEDouble"},
        {Parameter("Start Date", 8), "[Start Date] DateTime"},
        {Parameter("Bytes", 9), "[Bytes] Binary"},
        {Parameter("Picture", 11), "[Picture] LongBinary"},
        {Parameter("Notes", 12), "[Notes] LongText"},
        {Parameter("Key", 15), "[Key] Guid"},
        {Parameter("Any", 0), "[Any] Value"},
        {Parameter("Unknown", 99), "[Unknown] Value"},
        {Parameter("Forms!Orders!OrderID", 4), "[Forms]![Orders]![OrderID] Long"},
        {Parameter("[Already] bracketed", 4), "[Already] bracketed Long"},
        {Parameter("Really!", 4), "[Really!] Long"},
    };
    // Each parameter is tested alone with the select rows, and its name is printed on failure.
    for (const auto& [parameter, declared] : cases) {
        const std::vector<QueryDefRow> rows = {parameter, select, table};
        EXPECT_EQ(RebuildQueryText(rows), "PARAMETERS " + declared + "; SELECT *  FROM [T] ;")
            << parameter.name1;
    }
    // Parameters are gathered wherever they stand among the rows. They are listed in row order in
    // one clause, separated by ", ".
    const std::vector<QueryDefRow> several = {table, Parameter("From", 8), select,
                                              Parameter("Who", 10, "20")};
    EXPECT_EQ(RebuildQueryText(several),
              "PARAMETERS [From] DateTime, [Who] Text(20); SELECT *  FROM [T] ;");
}

// Subqueries in place of tables, tables of another database, statements without a table and
// names holding "]" or "'".
TEST(QueryRebuild, SyntheticQueries) {
    // The list comes from the helper header, so a query added there becomes a case here with no
    // change to this test.
    for (const synthetic_queries::SyntheticQuery& query : synthetic_queries::SyntheticQueries()) {
        EXPECT_EQ(RebuildQueryText(query.rows), query.sql) << query.what;
    }
}

// LeadingInteger reads an optional sign and the digits at the start of the text, stopping at the
// first other character. So "7x" gives 7, "0B" stops after the 0, and "x7", " 7" and "" give 0
// because no digit or sign comes first.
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
