/*
 * Defines saved queries by their query-definition rows, built with Row, together with the text
 * each must rebuild to. WriteSyntheticQueryDatabase writes them into a new database: one catalog
 * row in MSysObjects per query that has a catalog name, plus its definition rows in MSysQueries,
 * each under the id from SyntheticQueryId. ProvisionalQueryNames predicts the listed name of each
 * query whose catalog row has no name or is missing. A query's place in the vector sets both its
 * id and its provisional name, so reordering or inserting cases changes both.
 */
#pragma once
// Saved queries no test database holds, as query-definition rows with the text each rebuilds to:
// checked on the rows alone and, written into a database by our engine, through a whole scan.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "export/query_rebuild.h"

namespace synthetic_queries {

// Row passes it through unchanged. On writing, only Flag is left NULL for it, while Attribute is
// always written as its number, so a real Flag of -1 cannot be written.
constexpr int kNull = -1;  // what a NULL Attribute or Flag reads as

// An empty string stands for NULL: the writer skips each empty text field. A row therefore cannot
// hold an empty string that is not NULL.
inline QueryDefRow Row(int attribute, int flag, std::string name1 = {}, std::string name2 = {},
                       std::string expression = {}) {
    QueryDefRow row;
    row.attribute = attribute;
    row.flag = flag;
    row.name1 = std::move(name1);
    row.name2 = std::move(name2);
    row.expression = std::move(expression);
    return row;
}

struct SyntheticQuery {
    // Streamed with each failing check so the case names itself.
    const char* what;
    // Name of its catalog row: empty for a row that lost it, none when the row itself is lost.
    std::optional<std::string> catalogName;
    // Written in this order, each under the query's id.
    std::vector<QueryDefRow> rows;
    // Compared exactly with the rebuilt text.
    std::string sql;
};

// Index 2 has a catalog row without a name, and index 3 has no catalog row; these two are the
// queries with provisional names. The scan test expects index 2 to be listed as "Recovered Query
// 0003-80000003", which holds only while the first three cases keep their places. Names containing
// ] are bracketed with each ] doubled, and the quote in an external path is doubled. ReadsOddQuery
// reads Q]'s by its name.
inline std::vector<SyntheticQuery> SyntheticQueries() {
    return {
        {"a query whose catalog row has no LvExtra, as a current Access writes it",
         "Plain",
         {Row(3, 1), Row(5, kNull, "T")},
         "SELECT *  FROM [T] ;"},
        {"the record source of a form, kept under its own name",
         "~sq_fOrders",
         {Row(3, 0x09), Row(5, kNull, "T")},
         "SELECT DISTINCTROW *  FROM [T] ;"},
        {"a catalog row without a name",
         "",
         {Row(5, kNull, "T"), Row(6, 0, "", "", "T.a")},
         "SELECT T.a  FROM [T] ;"},
        {"definition rows whose catalog row is lost",
         std::nullopt,
         {Row(1, 5), Row(3, 1), Row(5, kNull, "T"), Row(8, kNull, "", "", "(T.a>1)")},
         "Delete *  FROM [T]  Where (T.a>1);"},
        {"a subquery in FROM with the user's alias",
         "SubqueryWithAlias",
         {Row(5, kNull, "", "J", "SELECT a FROM T"), Row(6, 0, "", "", "J.a")},
         "SELECT J.a  FROM (SELECT a FROM T) As [J] ;"},
        {"a subquery in FROM without an alias keeps the one Access made up",
         "SubqueryWithoutAlias",
         {Row(3, 1), Row(5, kNull, "", "%$##@_Alias", " SELECT a FROM T;\r\n")},
         "SELECT *  FROM (SELECT a FROM T) As [%$##@_Alias] ;"},
        {"a subquery on the right of a LEFT JOIN",
         "SubqueryInLeftJoin",
         {Row(3, 1), Row(5, kNull, "A"), Row(5, kNull, "", "J", "SELECT k FROM B"),
          Row(7, 2, "A", "J", "A.k=J.k")},
         "SELECT *  FROM [A] LEFT JOIN (SELECT k FROM B) As [J] ON A.k=J.k ;"},
        {"a subquery on the left of a join that another join takes in",
         "SubqueryInNestedJoin",
         {Row(3, 1), Row(5, kNull, "", "J", "SELECT k FROM B"), Row(5, kNull, "A"),
          Row(5, kNull, "C"), Row(7, 1, "J", "A", "J.k=A.k"), Row(7, 2, "A", "C", "A.k=C.k")},
         "SELECT *  FROM ((SELECT k FROM B) As [J] INNER JOIN [A] ON J.k=A.k) LEFT JOIN [C] ON "
         "A.k=C.k ;"},
        {"tables of another database: the path's quote doubled",
         "ExternalDatabase",
         {Row(3, 1), Row(4, 2, "C:\\data\\it's.mdb"), Row(5, kNull, "T")},
         "SELECT *  FROM [T] IN 'C:\\data\\it''s.mdb' ;"},
        {"tables of another database of a stated type",
         "ExternalDatabaseType",
         {Row(3, 1), Row(4, 2, "C:\\dbf", "", "dBASE IV;"), Row(5, kNull, "T")},
         "SELECT *  FROM [T] IN 'C:\\dbf' [dBASE IV;] ;"},
        {"an external-database row with neither path nor type names no database",
         "OwnDatabaseJoin",
         {Row(3, 1), Row(4, kNull), Row(5, kNull, "A"), Row(5, kNull, "B"),
          Row(7, 1, "A", "B", "A.k=B.k"), Row(11, kNull, "", "", "A.k")},
         "SELECT *  FROM [A] INNER JOIN [B] ON A.k=B.k Order By A.k;"},
        {"tables of a source named by its connect string alone",
         "ConnectStringOnly",
         {Row(3, 1), Row(4, kNull, "", "", "ODBC;DSN=Sales;"), Row(5, kNull, "T")},
         "SELECT *  FROM [T] IN '' [ODBC;DSN=Sales;] ;"},
        {"an append of parameters only has no FROM",
         "AppendFromParameters",
         {Row(1, 3, "Categories"), Row(2, 10, "pCategoryName"), Row(2, 12, "pDescription"),
          Row(6, 0, "pCategoryName", "CategoryName", "[pCategoryName]"),
          Row(6, 0, "pDescription", "Description", "[pDescription]")},
         "PARAMETERS [pCategoryName] Text, [pDescription] LongText; INSERT INTO "
         "[Categories](CategoryName,Description) SELECT [pCategoryName] As [pCategoryName],"
         "[pDescription] As [pDescription];"},
        {"a select of expressions only has no FROM",
         "ExpressionsOnly",
         {Row(6, 0, "x", "", "1+1"), Row(6, 0, "", "", "Date()")},
         "SELECT 1+1 As [x],Date() ;"},
        {"an update of a table of another database",
         "ExternalUpdate",
         {Row(1, 4), Row(4, 2, "x.mdb"), Row(5, kNull, "T"), Row(6, 0, "", "a", "1")},
         "Update [T] IN 'x.mdb' SET a=1;"},
        {"a table name holding ] and '",
         "OddTableName",
         {Row(3, 1), Row(5, kNull, "T]x'; DROP TABLE [Table2]; --")},
         "SELECT *  FROM [T]]x'; DROP TABLE [Table2]]; --] ;"},
        {"alias, column alias, join operand and target table names holding ]",
         "OddNames",
         {Row(1, 2, "N]ew"), Row(5, kNull, "A]1", "B]2"), Row(5, kNull, "C"),
          Row(6, 0, "x]y", "", "1"), Row(7, 1, "B]2", "C", "e")},
         "SELECT 1 As [x]]y] INTO [N]]ew] FROM [A]]1] As [B]]2] INNER JOIN [C] ON e ;"},
        {"a query whose name holds ] and ', read by another query",
         "Q]'s",
         {Row(1, 3, "I]n"), Row(3, 1), Row(5, kNull, "T")},
         "INSERT INTO [I]]n] SELECT *  FROM [T] ;"},
        {"a query reading the query above",
         "ReadsOddQuery",
         {Row(3, 1), Row(5, kNull, "Q]'s")},
         "SELECT *  FROM [Q]]'s] ;"},
    };
}

// Catalog id of the query at `index`: query ids carry the top bit, as Access gives them.
inline std::int32_t SyntheticQueryId(std::size_t index) {
    // Index 0 gives 0x80000001, which is -2147483647 as a signed 32-bit value. That negative
    // decimal is the text the writer stores.
    return static_cast<std::int32_t>(0x80000001u + index);
}

// The names the queries without a catalog name are listed under, by catalog id: their place in
// the query list (the catalog's queries in catalog order, then those whose catalog row is lost)
// and their id in hexadecimal.
inline std::map<std::int32_t, std::string> ProvisionalQueryNames(
    const std::vector<SyntheticQuery>& queries) {
    // Queries with a catalog row come first, in index order, followed by those whose catalog row
    // is lost, as the query list holds them.
    std::vector<std::size_t> listOrder;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (queries[i].catalogName) listOrder.push_back(i);
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (!queries[i].catalogName) listOrder.push_back(i);
    }
    std::map<std::int32_t, std::string> names;
    for (std::size_t place = 0; place < listOrder.size(); ++place) {
        const SyntheticQuery& query = queries[listOrder[place]];
        // Named queries are skipped but still take a place, so the count reflects each query's
        // position in the whole list.
        if (query.catalogName && !query.catalogName->empty()) continue;
        char name[64];
        // The first field is the query's place counted from 1, in four digits; the second is its
        // id in eight uppercase hex digits. Of the 19 cases, index 3 is the only one without a
        // catalog row, so it comes last as "Recovered Query 0019-80000004".
        std::snprintf(name, sizeof name, "Recovered Query %04zu-%08X", place + 1,
                      static_cast<unsigned>(SyntheticQueryId(listOrder[place])));
        names[SyntheticQueryId(listOrder[place])] = name;
    }
    return names;
}

// Writes a database with our engine holding one user table T and the queries: for each a catalog
// row of type 5 whose LvExtra is NULL (none for a query whose catalog row is lost), and its
// definition rows with NULL for each field a row leaves empty.
inline void WriteSyntheticQueryDatabase(const std::string& path,
                                        const std::vector<SyntheticQuery>& queries) {
    using tw::dao::Recordset;
    tw::dao::Database database;
    database.Create(path);
    // The one user table the queries read from, with a single LONG column a.
    database.Execute("CREATE TABLE [T] ([a] LONG)");
    {
        Recordset catalog(&database);
        // Catalog rows are added through a recordset on the system table.
        catalog.Open(tw::dao::kDefaultRecordsetType, "select * from MSysObjects", 0);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            // A query whose catalog row is lost gets none here, but its definition rows are still
            // written below.
            if (!queries[i].catalogName) continue;
            catalog.AddNew();
            catalog.SetFieldValue("Id", std::to_string(SyntheticQueryId(i)));
            catalog.SetFieldValue("ParentId", std::to_string(0x0F000001));  // "Tables"
            // Leaving Name unset gives the nameless catalog row a NULL name. LvExtra is never set,
            // so it stays NULL on every row.
            if (!queries[i].catalogName->empty()) {
                catalog.SetFieldValue("Name", *queries[i].catalogName);
            }
            // Type 5 is the catalog type the scan lists as a saved query.
            catalog.SetFieldValue("Type", "5");
            catalog.SetFieldValue("Flags", "0");
            catalog.Update();
        }
        catalog.Close();
    }
    Recordset definitions(&database);
    definitions.Open(tw::dao::kDefaultRecordsetType, "select * from MSysQueries", 0);
    // Rows for every query are written, including the one without a catalog row, so the scan must
    // find it from its definitions alone.
    for (std::size_t i = 0; i < queries.size(); ++i) {
        for (const QueryDefRow& row : queries[i].rows) {
            definitions.AddNew();
            definitions.SetFieldValue("ObjectId", std::to_string(SyntheticQueryId(i)));
            definitions.SetFieldValue("Attribute", std::to_string(row.attribute));
            // A kNull flag leaves Flag NULL.
            if (row.flag != kNull) definitions.SetFieldValue("Flag", std::to_string(row.flag));
            for (const auto& [field, text] :
                 {std::pair{"Name1", &row.name1}, std::pair{"Name2", &row.name2},
                  std::pair{"Expression", &row.expression}}) {
                // Empty texts are left NULL, matching Row's convention.
                if (!text->empty()) definitions.SetFieldValue(field, *text);
            }
            definitions.Update();
        }
    }
    // Both recordsets are closed before the database is closed.
    definitions.Close();
    database.Close();
}

}  // namespace synthetic_queries
