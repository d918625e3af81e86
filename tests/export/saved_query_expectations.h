/*
 * Holds, for each test database, the saved queries by name and the exact SQL text the engine's
 * query rebuilding must produce for them. AllExpectedQueries ties each fixture file to its list.
 * The scan test looks up each expected name among the rebuilt queries and compares the texts byte
 * for byte. It also requires the number of rebuilt queries to equal the list's length, so a list
 * must name every query its file holds. The texts keep the rebuilder's own layout: double spaces,
 * a space before ";", and brackets around table names but not around most column references.
 */
#pragma once
// The SQL text each saved query of the test databases rebuilds to, written by hand from the
// query-definition rows of each file (mdb-export FILE MSysQueries) and the rebuilding rules.
#include <string>
#include <vector>

// One saved query as the scan must list it. The comparison is exact, so every space, bracket and
// CR LF counts.
struct ExpectedQuery {
    // The name the query is listed under; the scan test keys its map of rebuilt queries by it.
    std::string name;
    // The whole rebuilt statement, including any PARAMETERS clause and the final semicolon the
    // rebuilder writes.
    std::string sql;
};

struct ExpectedQueries {
    // The scan test joins it to TABLEWRIGHT_FIXTURES with a slash.
    const char* file;  // relative to the fixtures folder
    // Every query of the file, in any order, since each is found by name.
    std::vector<ExpectedQuery> queries;
};

// The four query test files hold the same nine queries (rows in different orders).
inline std::vector<ExpectedQuery> QueryTestQueries() {
    // The layout follows the rebuilder: a column without an alias is followed by " ,", the last
    // one by two spaces before FROM, and a FROM with nothing after it ends in " ;". AppendQuery
    // names col2 twice in its target list because two appended values both go to it.
    // DataDefinitionQuery and PassthroughQuery keep their statement text, one ending in a
    // semicolon and one not. CrosstabQuery puts TRANSFORM before SELECT and PIVOT after Order By.
    return {
        {"AppendQuery",
         R"sql(INSERT INTO [Table3](col2,col2,col3) SELECT [Table1].[col2] ,[Table2].[col2] ,[Table2].[col3]  FROM [Table3] ,[Table1] INNER JOIN [Table2] ON [Table1].[col1]=[Table2].[col1] ;)sql"},
        {"CrosstabQuery",
         R"sql(TRANSFORM Count([Table2].[col2]) As [CountOfcol2] SELECT Table2_1.col1 ,[Table2].[col3] ,Avg(Table2_1.col2) As [AvgOfcol2] FROM ([Table1] INNER JOIN [Table2] ON [Table1].[col1]=[Table2].[col1]) INNER JOIN [Table2] As [Table2_1] ON [Table2].[col1]=Table2_1.col3 Where ((([Table1].[col1])>"10") And ((Table2_1.col1) Is Not Null) And ((Avg(Table2_1.col2))>"10")) Group By Table2_1.col1 ,[Table2].[col3] Order By [Table2].[col3] PIVOT [Table1].[col1];)sql"},
        {"DataDefinitionQuery", "CREATE TABLE Table5 (col1 CHAR, col2 CHAR)"},
        {"DeleteQuery",
         R"sql(Delete Table1.col1 ,Table1.col2 ,Table1.col3  FROM [Table1]  Where (((Table1.col1)>"blah"));)sql"},
        {"MakeTableQuery",
         R"sql(SELECT Max(Table2.col1) As [MaxOfcol1],Table2.col2 ,Table3.col2 INTO [Table4] FROM ([Table2] INNER JOIN [Table1] ON Table2.col1 = Table1.col2) RIGHT JOIN [Table3] ON Table1.col2 = Table3.col3 Group By Table2.col2 ,Table3.col2 Having (((Max(Table2.col1))="buzz") AND ((Table2.col2)<>"blah"));)sql"},
        {"PassthroughQuery", "ALTER TABLE Table4 DROP COLUMN col5;"},
        {"SelectQuery",
         R"sql(SELECT DISTINCT Table1.* ,Table2.col1 ,Table2.col2 ,Table3.col3  FROM ([Table1] LEFT JOIN [Table3] ON Table1.col1 = Table3.col1) INNER JOIN [Table2] ON (Table3.col1 = Table2.col1) AND (Table3.col1 = Table2.col2) Where (((Table2.col2)="foo" Or (Table2.col2) In ("buzz","bazz"))) Order By Table2.col1;)sql"},
        // The first part is a union itself; the options row (1) does not ask for a distinct union.
        {"UnionQuery",
         "Select Table1.col1, Table1.col2\r\nwhere Table1.col1 = \"foo\"\r\nUNION\r\nSelect "
         "Table2.col1, Table2.col2 UNION ALL Select Table3.col1, Table3.col2\r\nwhere Table3.col3 "
         "> "
         "\"blah\";"},
        {"UpdateQuery",
         R"sql(PARAMETERS [User Name] Text; Update [Table1] SET Table1.col1="foo",Table1.col2=[Table2].[col3],[Table2].[col1]=[User Name] Where ((([Table2].[col1]) Is Not Null));)sql"},
    };
}

// Northwind's queries, listed in an order of their own; only the names matter for the lookup. Most
// begin with SELECT DISTINCTROW. Form references such as [Forms]![Orders]![OrderID], date literals
// such as #1/1/95#, and Yes/No constants appear as written.
inline std::vector<ExpectedQuery> NorthwindQueries() {
    // "Current Product List" shows a table alias: the table is followed by two spaces and then As
    // [Product List]. PARAMETERS lists each name with its type, separated by commas, ahead of the
    // statement.
    return {
        {"Alphabetical List of Products",
         R"sql(SELECT DISTINCTROW Products.* ,Categories.CategoryName  FROM [Categories] INNER JOIN [Products] ON Categories.CategoryID = Products.CategoryID Where (((Products.Discontinued)=No));)sql"},
        {"Catalog",
         R"sql(SELECT DISTINCTROW Categories.CategoryName ,Categories.Description ,Categories.Picture ,Products.ProductID ,Products.ProductName ,Products.QuantityPerUnit ,Products.UnitPrice  FROM [Categories] INNER JOIN [Products] ON Categories.CategoryID = Products.CategoryID Where (((Products.Discontinued)=No));)sql"},
        {"Category Sales for 1995",
         R"sql(SELECT DISTINCTROW [Product Sales for 1995].CategoryName ,Sum([Product Sales for 1995].ProductSales) As [CategorySales] FROM [Product Sales for 1995] Group By [Product Sales for 1995].CategoryName ;)sql"},
        {"Current Product List",
         R"sql(SELECT [Product List].ProductID ,[Product List].ProductName  FROM [Products]  As [Product List] Where ((([Product List].Discontinued)=No)) Order By [Product List].ProductName;)sql"},
        // Options 3 ask for a distinct union: UNION. Each part loses the line breaks at its ends.
        {"Customers and Suppliers by City",
         "SELECT City, CompanyName, ContactName, \"Customers\" AS [Relationship] \r\nFROM "
         "Customers "
         "UNION SELECT City, CompanyName, ContactName, \"Suppliers\"\r\nFROM Suppliers Order By "
         "City,CompanyName;"},
        {"Employee Sales by Country",
         R"sql(PARAMETERS [Beginning Date] DateTime, [Ending Date] DateTime; SELECT DISTINCTROW Employees.Country ,Employees.LastName ,Employees.FirstName ,Orders.ShippedDate ,Orders.OrderID ,[Order Subtotals].Subtotal As [SaleAmount] FROM [Employees] INNER JOIN ([Orders] INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID) ON Employees.EmployeeID = Orders.EmployeeID Where (((Orders.ShippedDate) Between [Beginning Date] And [Ending Date]));)sql"},
        {"Invoices",
         R"sql(SELECT DISTINCTROW Orders.ShipName ,Orders.ShipAddress ,Orders.ShipCity ,Orders.ShipRegion ,Orders.ShipPostalCode ,Orders.ShipCountry ,Orders.CustomerID ,Customers.CompanyName ,Customers.Address ,Customers.City ,Customers.Region ,Customers.PostalCode ,Customers.Country ,[FirstName] & " " & [LastName] As [Salesperson],Orders.OrderID ,Orders.OrderDate ,Orders.RequiredDate ,Orders.ShippedDate ,Shippers.CompanyName ,[Order Details].ProductID ,Products.ProductName ,[Order Details].UnitPrice ,[Order Details].Quantity ,[Order Details].Discount ,CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100 As [ExtendedPrice],Orders.Freight  FROM [Shippers] INNER JOIN ([Products] INNER JOIN (([Employees] INNER JOIN ([Customers] INNER JOIN [Orders] ON Customers.CustomerID = Orders.CustomerID) ON Employees.EmployeeID = Orders.EmployeeID) INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID) ON Shippers.ShipperID = Orders.ShipVia ;)sql"},
        {"Invoices Filter",
         R"sql(SELECT DISTINCTROW Invoices.*  FROM [Invoices] Where (((Invoices.OrderID)=[Forms]![Orders]![OrderID]));)sql"},
        {"Order Details Extended",
         R"sql(SELECT DISTINCTROW [Order Details].OrderID ,[Order Details].ProductID ,Products.ProductName ,[Order Details].UnitPrice ,[Order Details].Quantity ,[Order Details].Discount ,CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100 As [ExtendedPrice] FROM [Products] INNER JOIN [Order Details] ON Products.ProductID = [Order Details].ProductID Order By [Order Details].OrderID;)sql"},
        {"Order Subtotals",
         R"sql(SELECT DISTINCTROW [Order Details].OrderID ,Sum(CCur([UnitPrice]*[Quantity]*(1-[Discount])/100)*100) As [Subtotal] FROM [Order Details] Group By [Order Details].OrderID ;)sql"},
        {"Orders Qry",
         R"sql(SELECT DISTINCTROW Orders.OrderID ,Orders.CustomerID ,Orders.EmployeeID ,Orders.OrderDate ,Orders.RequiredDate ,Orders.ShippedDate ,Orders.ShipVia ,Orders.Freight ,Orders.ShipName ,Orders.ShipAddress ,Orders.ShipCity ,Orders.ShipRegion ,Orders.ShipPostalCode ,Orders.ShipCountry ,Customers.CompanyName ,Customers.Address ,Customers.City ,Customers.Region ,Customers.PostalCode ,Customers.Country  FROM [Customers] INNER JOIN [Orders] ON Customers.CustomerID = Orders.CustomerID ;)sql"},
        {"Summary of Sales by Year",
         R"sql(SELECT DISTINCTROW Orders.ShippedDate ,Orders.OrderID ,[Order Subtotals].Subtotal  FROM [Orders] INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID Where (((Orders.ShippedDate) Is Not Null)) Order By Orders.ShippedDate;)sql"},
        // Options 0x18: DISTINCTROW and TOP, the value in the options row's Name1.
        {"Ten Most Expensive Products",
         R"sql(SELECT DISTINCTROW TOP 10 Products.ProductName As [TenMostExpensiveProducts],Products.UnitPrice  FROM [Products] Order By Products.UnitPrice DESC;)sql"},
        {"Product Sales for 1995",
         R"sql(SELECT DISTINCTROW Categories.CategoryName ,Products.ProductName ,Sum(CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100) As [ProductSales] FROM ([Categories] INNER JOIN [Products] ON Categories.CategoryID = Products.CategoryID) INNER JOIN ([Orders] INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID Where (((Orders.ShippedDate) Between #1/1/95# And #12/31/95#)) Group By Categories.CategoryName ,Products.ProductName ;)sql"},
        {"Products Above Average Price",
         R"sql(SELECT DISTINCTROW Products.ProductName ,Products.UnitPrice  FROM [Products] Where (((Products.UnitPrice)>(SELECT AVG([UnitPrice]) From Products))) Order By Products.UnitPrice DESC;)sql"},
        {"Products by Category",
         R"sql(SELECT DISTINCTROW Categories.CategoryName ,Products.ProductName ,Products.QuantityPerUnit ,Products.UnitsInStock ,Products.Discontinued  FROM [Categories] INNER JOIN [Products] ON Categories.CategoryID = Products.CategoryID Where (((Products.Discontinued)<>Yes)) Order By Categories.CategoryName,Products.ProductName;)sql"},
        {"Quarterly Orders",
         R"sql(SELECT DISTINCTROW Customers.CustomerID ,Customers.CompanyName ,Customers.City ,Customers.Country  FROM [Customers] RIGHT JOIN [Orders] ON Customers.CustomerID = Orders.CustomerID Where (((Orders.OrderDate) Between #1/1/95# And #12/31/95#));)sql"},
        // A crosstab: columns with flag 0 (value), 2 (row headings, grouped) and 1 (the pivot,
        // whose grouping row is no GROUP BY item).
        {"Quarterly Orders by Product",
         R"sql(TRANSFORM Sum(CCur([Order Details].[UnitPrice]*[Quantity]*(1-[Discount])/100)*100) As [ProductAmount] SELECT DISTINCTROW Products.ProductName ,Orders.CustomerID ,Year([OrderDate]) As [OrderYear] FROM [Products] INNER JOIN ([Orders] INNER JOIN [Order Details] ON Orders.OrderID = [Order Details].OrderID) ON Products.ProductID = [Order Details].ProductID Where (((Orders.OrderDate) Between #1/1/95# And #12/31/95#)) Group By Products.ProductName ,Orders.CustomerID ,Year([OrderDate]) PIVOT "Qtr " & DatePart("q",[OrderDate],1,0) In ("Qtr 1","Qtr 2","Qtr 3","Qtr 4");)sql"},
        {"Sales by Category",
         R"sql(SELECT DISTINCTROW Categories.CategoryID ,Categories.CategoryName ,Products.ProductName ,Sum([Order Details Extended].ExtendedPrice) As [ProductSales] FROM [Categories] INNER JOIN ([Products] INNER JOIN ([Orders] INNER JOIN [Order Details Extended] ON Orders.OrderID = [Order Details Extended].OrderID) ON Products.ProductID = [Order Details Extended].ProductID) ON Categories.CategoryID = Products.CategoryID Where (((Orders.OrderDate) Between #1/1/95# And #12/31/95#)) Group By Categories.CategoryID ,Categories.CategoryName ,Products.ProductName Order By Products.ProductName;)sql"},
        {"Sales by Year",
         R"sql(PARAMETERS [Forms]![Sales by Year Dialog]![BeginningDate] DateTime, [Forms]![Sales by Year Dialog]![EndingDate] DateTime; SELECT DISTINCTROW Orders.ShippedDate ,Orders.OrderID ,[Order Subtotals].Subtotal ,Format([ShippedDate],"yyyy") As [Year] FROM [Orders] INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID Where (((Orders.ShippedDate) Is Not Null And (Orders.ShippedDate) Between [Forms]![Sales by Year Dialog]![BeginningDate] And [Forms]![Sales by Year Dialog]![EndingDate]));)sql"},
        {"Sales Totals by Amount",
         R"sql(SELECT DISTINCTROW [Order Subtotals].Subtotal As [SaleAmount],Orders.OrderID ,Customers.CompanyName ,Orders.ShippedDate  FROM [Customers] INNER JOIN ([Orders] INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID) ON Customers.CustomerID = Orders.CustomerID Where ((([Order Subtotals].Subtotal)>2500) AND ((Orders.ShippedDate) Between #1/1/95# And #12/31/95#));)sql"},
        {"Summary of Sales by Quarter", R"sql(SELECT DISTINCTROW Orders.ShippedDate ,Orders.OrderID ,[Order Subtotals].Subtotal  FROM [Orders] INNER JOIN [Order Subtotals] ON Orders.OrderID = [Order Subtotals].OrderID Where (((Orders.ShippedDate) Is Not Null)) Order By Orders.ShippedDate;)sql"},
    };
}

// The ASampleDatabase.accdb queries. The missing-ASysQueries scan test also uses this list's
// length, and expects every query to rebuild to "SELECT  FROM ;" there.
inline std::vector<ExpectedQuery> SampleDatabaseQueries() {
    // The three ~sq_ queries share one text, so only their names tell them apart. Column
    // references here are bracketed, as in [Asset Items].[Owner], because the stored expressions
    // were written that way.
    return {
        // The record sources of two reports and a form; their catalog rows carry no LvExtra.
        {"~sq_rrptAssetsGroupedByOwners", "SELECT DISTINCTROW *  FROM [Asset Items] ;"},
        {"~sq_rrptAssetListingInNumberOrder", "SELECT DISTINCTROW *  FROM [Asset Items] ;"},
        {"~sq_ffrmAssetInventory", "SELECT DISTINCTROW *  FROM [Asset Items] ;"},
        {"qryComputerHardwareInOwnerOrder",
         R"sql(SELECT [Asset Items].[Asset No] ,[Asset Items].[Owner] ,[Asset Items].[Asset Category] ,[Asset Items].[Make] ,[Asset Items].[Model] ,[Asset Items].[Cost]  FROM [Asset Items] Where ((([Asset Items].[Asset Category])="Computer Hardware")) Order By [Asset Items].[Owner];)sql"},
        {"qryCostsSummedByOwner",
         R"sql(SELECT [Asset Items].[Owner] ,[Asset Items].[Asset Category] ,Sum([Asset Items].[Cost]) As [SumOfCost] FROM [Asset Items] Group By [Asset Items].[Owner] ,[Asset Items].[Asset Category] ;)sql"},
        {"qryGSTCalculations",
         R"sql(SELECT [Asset Items].[Asset No] ,[Asset Items].Make ,[Asset Items].Model ,[Asset Items].Acquired ,[Asset Items].Cost ,[Cost]/1.22 As [Ex Tax],[Cost]-([Cost]/1.22) As [GST] FROM [Asset Items] ;)sql"},
    };
}

// Six fixture files: queryTestV1997, V2000, V2003 and V2007 share the nine queries of
// QueryTestQueries, while Northwind and the sample database have lists of their own. The scan test
// scans them one after another and checks after each that the temporary query database is gone.
inline std::vector<ExpectedQueries> AllExpectedQueries() {
    // Adding a fixture means adding its complete query list here; a partial list fails the count
    // check.
    return {
        {"jet3/queryTestV1997.mdb", QueryTestQueries()},
        {"jet4/queryTestV2000.mdb", QueryTestQueries()},
        {"jet4/queryTestV2003.mdb", QueryTestQueries()},
        {"accdb/queryTestV2007.accdb", QueryTestQueries()},
        {"jet3/nwind.mdb", NorthwindQueries()},
        {"accdb/ASampleDatabase.accdb", SampleDatabaseQueries()},
    };
}
