// The main window's tree of recovered tables, columns and queries, and what choosing a node
// shows.
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstring>

#include "export/queries.h"
#include "foundations/program_globals.h"
#include "qt_wait.h"
#include "reader/table.h"
#include "ui/morvanedlg.h"

namespace {

// Copies at most sizeof(m_szName) - 1 characters of the name, so the copy never writes the field's
// last byte and an overlong name is cut rather than overrunning the array.
Column MakeColumn(const char* name, int type, int size, int number)
{
    Column column;
    std::strncpy(column.m_szName, name, sizeof(column.m_szName) - 1);
    column.m_nType = type;
    column.m_nSize = size;
    column.m_nColNum = number;
    return column;
}

// The columns are moved into the table in the order given. The tree, not this helper, puts them in
// column-number order.
Table MakeTable(const char* name, int rows, std::vector<Column> columns = {})
{
    Table table;
    table.m_strName = name;
    table.m_nRowCount = rows;
    table.m_vColumns = std::move(columns);
    return table;
}

// Collects column-0 text of the direct children in tree order, so comparing with a QStringList
// checks both which nodes exist and their order.
QStringList ChildTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new window. InitControls is what builds the root with its TABLES and
        // QUERIES folders, as the first test shows.
        m_window = std::make_unique<CMorvaneDlg>();
        m_window->InitControls();
    }
    void TearDown() override { m_window.reset(); }

    // Adds as the progress window's table thread does, then lets the window show the nodes.
    void AddTables(std::vector<Table>& tables)
    {
        // Each call gets a pointer into the caller's vector, not a copy of the table, so the
        // vector must stay alive and unresized while the tree is checked.
        for (Table& table : tables)
            m_window->AddTableToTree(&table);
        // Delivers only queued method calls posted to this window, so the tree updates here
        // without running an event loop.
        QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
    }

    std::unique_ptr<CMorvaneDlg> m_window;
};

TEST_F(MainWindowTest, TreeStartsEmptyUnderTheDatabaseRoot)
{
    const QTreeWidgetItem* root = m_window->m_objTreeCtrl->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "DATABASE_NAME");
    EXPECT_EQ(ChildTexts(root), (QStringList{"TABLES", "QUERIES"}));
    EXPECT_TRUE(root->isExpanded());
    // The window built in SetUp registers itself in this global.
    EXPECT_EQ(g_pMainDlg, m_window.get());
    // Before any file is chosen, Browse is the only one of these three commands enabled.
    EXPECT_FALSE(m_window->m_btnRecover->isEnabled());
    EXPECT_FALSE(m_window->m_btnExport->isEnabled());
    EXPECT_TRUE(m_window->m_btnBrowse->isEnabled());
}

TEST_F(MainWindowTest, TreeLeavesOutSystemAndNamelessTablesAndShowsColumnTypes)
{
    std::vector<Table> tables;
    // The two system tables are left out because of their role, not their name. ASysLog and
    // asysLowerCase have no role set, so both stay.
    tables.push_back(MakeTable("ASysObjects", 20));
    tables.back().m_eRole = TableRole::Catalog;
    tables.push_back(MakeTable("ASysQueries", 5));
    tables.back().m_eRole = TableRole::QueryDefinitions;
    // An empty name is dropped, whatever its row count.
    tables.push_back(MakeTable("", 3));
    tables.push_back(MakeTable("asysLowerCase", 0));
    tables.push_back(MakeTable("ASysLog", 0));  // a user table, whatever its name
    Column id = MakeColumn("ID", 4, 4, 0);
    id.m_bAutoNumber = true;
    Column code = MakeColumn("Code", 10, 110, 5);  // Jet 4: 110 bytes, 55 characters
    code.m_bTwoByteChars = true;
    // Handed over as the definition lists them, before the scan sorts them by number: the
    // tree shows them in number order, as the record list does.
    tables.push_back(MakeTable("Customers", 12,
                               {MakeColumn("Price", 16, 17, 6), code, id,
                                MakeColumn("Name", 10, 50, 1), MakeColumn("Notes", 12, 0, 2),
                                MakeColumn("Total", 4, 4, 3), MakeColumn("Odd", 99, 0, 4)}));
    AddTables(tables);
    // A null table adds no node: the folder still ends up with exactly three children.
    m_window->AddTableToTree(nullptr);

    Queries unnamed;
    Queries named;
    named.m_strName = "Active customers";
    named.m_strQuery = "SELECT * FROM Customers;";
    // An unnamed query and a null pointer add nothing. Only the named query gets a node.
    m_window->AddQueryToTree(&unnamed);
    m_window->AddQueryToTree(nullptr);
    m_window->AddQueryToTree(&named);
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);

    ASSERT_EQ(ChildTexts(m_window->m_hTablesItem),
              (QStringList{"asysLowerCase", "ASysLog", "Customers"}));
    EXPECT_EQ(ChildTexts(m_window->m_hQueriesItem), QStringList{"Active customers"});
    const QTreeWidgetItem* empty = m_window->m_hTablesItem->child(0);
    const QTreeWidgetItem* customers = m_window->m_hTablesItem->child(2);
    // Child 0 is asysLowerCase with 0 rows and is drawn plain. Customers, with 12 rows, is drawn
    // bold.
    EXPECT_FALSE(empty->font(0).bold());
    EXPECT_TRUE(customers->font(0).bold());
    // The type labels come from the column fields. Type 4 with m_bAutoNumber reads COUNTER and
    // without it LONG. Type 10 shows its characters: 50 for Name, and 110 / 2 = 55 for the
    // two-byte Code. An unknown type 99 prints as hex 0x63.
    EXPECT_EQ(ChildTexts(customers),
              (QStringList{"ID [COUNTER]", "Name [TEXT(50)]", "Notes [MEMO]", "Total [LONG]",
                           "Odd [UNKNOWN-DATATYPE = 0x63]", "Code [TEXT(55)]",
                           "Price [NUMERIC]"}));
    EXPECT_TRUE(m_window->m_hTablesItem->isExpanded());
}

TEST_F(MainWindowTest, ChoosingAQueryShowsItsTextAndOtherNodesChangeNothing)
{
    std::vector<Table> tables;
    tables.push_back(MakeTable("Orders", 0, {MakeColumn("OrderID", 4, 4, 0)}));
    AddTables(tables);
    Queries query;
    query.m_strName = "Big orders";
    query.m_strQuery = "SELECT * FROM Orders WHERE Total > 100;";
    m_window->AddQueryToTree(&query);
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
    // The window must be shown, or the isVisible checks below would be false for every widget.
    m_window->show();

    QTreeWidget* tree = m_window->m_objTreeCtrl;
    QTreeWidgetItem* column = m_window->m_hTablesItem->child(0)->child(0);
    // The root, both folders and a column node do not count as a choice. The name label stays
    // empty and g_hLastItem stays null for each of them.
    for (QTreeWidgetItem* ignored : {m_window->m_hTreeRoot, m_window->m_hTablesItem,
                                     m_window->m_hQueriesItem, column}) {
        tree->setCurrentItem(ignored);
        EXPECT_EQ(m_window->m_stTableName->text(), "") << ignored->text(0).toStdString();
        EXPECT_EQ(g_hLastItem, nullptr);
    }

    // A query node swaps the record list for the query editor. It shows page 1 with both paging
    // buttons off, releases the selection lock and remembers the node in g_hLastItem.
    tree->setCurrentItem(m_window->m_hQueriesItem->child(0));
    EXPECT_TRUE(m_window->m_editQuery->isVisible());
    EXPECT_FALSE(m_window->m_listRecords->isVisible());
    EXPECT_EQ(m_window->m_editQuery->toPlainText(), "SELECT * FROM Orders WHERE Total > 100;");
    EXPECT_EQ(m_window->m_stTableName->text(), "Big orders");
    EXPECT_EQ(m_window->m_stPageNo->text(), "1");
    EXPECT_FALSE(m_window->m_btnNext->isEnabled());
    EXPECT_FALSE(m_window->m_btnPrev->isEnabled());
    EXPECT_EQ(g_bSelLock.load(), 0);
    EXPECT_EQ(g_hLastItem, m_window->m_hQueriesItem->child(0));
}

TEST_F(MainWindowTest, SelectionIsIgnoredWhileARecoveryRunsAndHeldWhileAPageLoads)
{
    std::vector<Table> tables;
    tables.push_back(MakeTable("Orders", 0, {MakeColumn("OrderID", 4, 4, 0)}));
    AddTables(tables);
    Queries first;
    first.m_strName = "First";
    first.m_strQuery = "SELECT 1;";
    Queries second;
    second.m_strName = "Second";
    second.m_strQuery = "SELECT 2;";
    m_window->AddQueryToTree(&first);
    m_window->AddQueryToTree(&second);
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
    QTreeWidget* tree = m_window->m_objTreeCtrl;

    // While a recovery runs, a new selection is ignored entirely and the name label keeps its
    // empty text.
    m_window->m_bRecoverRunning = 1;
    tree->setCurrentItem(m_window->m_hQueriesItem->child(0));
    EXPECT_EQ(m_window->m_stTableName->text(), "");
    m_window->m_bRecoverRunning = 0;

    tree->setCurrentItem(m_window->m_hQueriesItem->child(1));
    EXPECT_EQ(m_window->m_stTableName->text(), "Second");
    g_bSelLock = 1;  // a page of the chosen node is still loading
    // With the lock held, the selection is put back: the tree's current item reverts to Second and
    // the label is unchanged.
    tree->setCurrentItem(m_window->m_hQueriesItem->child(0));
    EXPECT_EQ(tree->currentItem(), m_window->m_hQueriesItem->child(1));
    EXPECT_EQ(m_window->m_stTableName->text(), "Second");
    // g_bSelLock is a global, so it is cleared here or later tests would find selection locked.
    g_bSelLock = 0;
}

}  // namespace
