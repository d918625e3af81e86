// The export-options dialog: the settings it stores in the main window, the dated CSV folder,
// the deleted-records flag and the propagation of check marks in its tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "export/queries.h"
#include "foundations/program_globals.h"
#include "reader/table.h"
#include "ui/morvanedlg.h"

namespace fs = std::filesystem;

namespace {

// The fixture builds a main window holding three tables and two queries in its tree, initialises
// the export dialog, and supplies a fresh /tmp folder as the destination.
class ExportOptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tw_export_XXXXXX";
        m_destination = mkdtemp(pattern);
        m_window = std::make_unique<CMorvaneDlg>();
        m_window->InitControls();
        m_tables.resize(3);
        const char* names[] = {"Customers", "Orders", "Products"};
        for (int i = 0; i < 3; ++i) {
            m_tables[i].m_strName = names[i];
            m_window->AddTableToTree(&m_tables[i]);
        }
        m_queries.resize(2);
        m_queries[0].m_strName = "Big orders";
        m_queries[1].m_strName = "Late orders";
        for (Queries& query : m_queries)
            m_window->AddQueryToTree(&query);
        // Delivers the window's pending queued calls, so any tree updates queued by the Add calls
        // are applied before OnInitDialog reads the tree.
        QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
        Dialog().OnInitDialog();
    }
    void TearDown() override
    {
        // The window and its dialog are destroyed before the destination folder is removed.
        m_window.reset();
        fs::remove_all(m_destination);
    }

    CExportOptionDlg& Dialog() { return m_window->m_dlgExportOption; }
    QTreeWidgetItem* TableItem(int i) { return Dialog().m_hTables->child(i); }
    QTreeWidgetItem* QueryItem(int i) { return Dialog().m_hQueries->child(i); }

    // A click on an item's check box: the dialog sees the state from before, then the tree
    // toggles the item.
    void ClickCheckBox(QTreeWidgetItem* item)
    {
        const bool wasChecked = item->checkState(0) == Qt::Checked;
        // OnTreeClick propagates from the pre-click state, and the setCheckState that follows
        // flips the clicked item itself. Clicking a checked table therefore ends with that table
        // unchecked.
        Dialog().OnTreeClick(item, wasChecked);
        item->setCheckState(0, wasChecked ? Qt::Unchecked : Qt::Checked);
    }

    // Gives one character per item, 'x' for checked and '.' otherwise, in a fixed order. For
    // example, "...xxxxx" means the root, TABLES and the first table are cleared.
    std::string CheckMarks()
    {
        std::string marks;
        auto mark = [&](QTreeWidgetItem* item) { marks += item->checkState(0) == Qt::Checked ? 'x' : '.'; };
        mark(Dialog().m_hRoot);
        mark(Dialog().m_hTables);
        for (int i = 0; i < Dialog().m_hTables->childCount(); ++i)
            mark(TableItem(i));
        mark(Dialog().m_hQueries);
        for (int i = 0; i < Dialog().m_hQueries->childCount(); ++i)
            mark(QueryItem(i));
        return marks;  // root, TABLES, 3 tables, QUERIES, 2 queries
    }

    std::string m_destination;
    std::unique_ptr<CMorvaneDlg> m_window;
    std::vector<Table> m_tables;
    std::vector<Queries> m_queries;
};

// The tree and the Export/Save button stay disabled until a destination is chosen. The root shows
// a placeholder text before any database is named.
TEST_F(ExportOptionsTest, OpensWithAccdbSchemaAndDataEverythingCheckedAndNothingToSaveYet)
{
    EXPECT_TRUE(Dialog().m_radioAccdb->isChecked());
    EXPECT_TRUE(Dialog().m_radioSchemaData->isChecked());
    EXPECT_EQ(Dialog().m_hRoot->text(0), "DATABASE_NAME");
    EXPECT_EQ(CheckMarks(), "xxxxxxxx");
    EXPECT_FALSE(Dialog().m_treeExport->isEnabled());
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled());
    EXPECT_FALSE(Dialog().m_chkDeleted->isChecked());
    EXPECT_EQ(g_bExportDeletedRecords.load(), 0);
}

// The global flag follows each click on the box. After reject, a new OnInitDialog clears both the
// box and the flag.
TEST_F(ExportOptionsTest, DeletedRecordsFlagFollowsTheBoxAndStartsClearedOnEveryOpening)
{
    Dialog().show();
    Dialog().m_chkDeleted->click();
    EXPECT_EQ(g_bExportDeletedRecords.load(), 1);
    Dialog().m_chkDeleted->click();
    EXPECT_EQ(g_bExportDeletedRecords.load(), 0);
    Dialog().m_chkDeleted->click();
    EXPECT_EQ(g_bExportDeletedRecords.load(), 1);
    EXPECT_TRUE(m_window->GetExportDeletedRecords());
    Dialog().reject();

    Dialog().OnInitDialog();
    EXPECT_FALSE(Dialog().m_chkDeleted->isChecked());
    EXPECT_EQ(g_bExportDeletedRecords.load(), 0);
    EXPECT_FALSE(m_window->GetExportDeletedRecords());
}

// The CSV format with schema only is chosen. Unticking Orders and Big orders leaves Customers,
// Products and Late orders stored, in tree order, and the dated folder with both sub-folders is
// made under the destination.
TEST_F(ExportOptionsTest, CsvExportMakesTheDatedFolderAndStoresTheCheckedItems)
{
    Dialog().m_radioCsv->click();
    Dialog().m_radioSchemaOnly->click();
    Dialog().OnDestinationChosen(QString::fromStdString(m_destination));
    EXPECT_TRUE(Dialog().m_treeExport->isEnabled());
    EXPECT_TRUE(Dialog().m_btnExportSave->isEnabled());
    ClickCheckBox(TableItem(1));
    ClickCheckBox(QueryItem(0));
    Dialog().OnBnClickedExportSave();

    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_EQ(m_window->m_nExportType, kExportCsv);
    EXPECT_EQ(m_window->m_nExportOption, kExportOnlySchema);
    const fs::path folder = m_window->m_strDestFolder;
    EXPECT_EQ(folder.parent_path(), m_destination);
    EXPECT_TRUE(folder.filename().string().starts_with("Kelvora_Tablewright_(DATE="));
    EXPECT_TRUE(fs::is_directory(folder / "Tables"));
    EXPECT_TRUE(fs::is_directory(folder / "Queries"));
    EXPECT_EQ(m_window->GetDestFolder(), folder.string());
    EXPECT_EQ(m_window->m_vSelTables, (std::vector<Table*>{&m_tables[0], &m_tables[2]}));
    EXPECT_EQ(m_window->m_vSelQueries, (std::vector<Queries*>{&m_queries[1]}));
}

// With no tree clicks, all three tables stay selected and the default schema-and-data option is
// stored. The chosen folder is stored as given and nothing is created in it.
TEST_F(ExportOptionsTest, AccessExportKeepsTheChosenFolderAndMakesNothingInIt)
{
    Dialog().m_radioMdb->click();
    Dialog().OnDestinationChosen(QString::fromStdString(m_destination));
    Dialog().OnBnClickedExportSave();
    EXPECT_EQ(m_window->m_nExportType, kExportMdb);
    EXPECT_EQ(m_window->m_nExportOption, kExportSchemaAndData);
    EXPECT_EQ(m_window->m_strDestFolder, m_destination);
    EXPECT_TRUE(fs::is_empty(m_destination));
    EXPECT_EQ(m_window->m_vSelTables.size(), 3u);
}

// Switching format clears the destination text and disables both the tree and Export/Save.
TEST_F(ExportOptionsTest, AFormatChangeForgetsTheDestinationAndTheTreeWaitsForANewOne)
{
    Dialog().OnDestinationChosen(QString::fromStdString(m_destination));
    EXPECT_TRUE(Dialog().m_treeExport->isEnabled());
    Dialog().m_radioCsv->click();
    EXPECT_EQ(Dialog().m_editDest->text(), "");
    EXPECT_FALSE(Dialog().m_treeExport->isEnabled());
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled());
    // Check marks changed meanwhile do not enable Export/Save without a destination.
    ClickCheckBox(TableItem(0));
    // The second click re-checks Customers, yet the button stays disabled because no destination
    // is set.
    ClickCheckBox(TableItem(0));
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled());
    Dialog().OnDestinationChosen(QString::fromStdString(m_destination));
    EXPECT_TRUE(Dialog().m_treeExport->isEnabled());
    EXPECT_TRUE(Dialog().m_btnExportSave->isEnabled());
}

TEST_F(ExportOptionsTest, ExportSaveWaitsForSomethingTheFormatWritesAndEnterPressesIt)
{
    // Through the keyboard, as a user goes: the destination typed, check marks set with the
    // space bar, Enter for the default button.
    m_window->show();
    bool answered = false;
    // DoModal blocks in its own event loop, so the scripted user runs from a zero-delay timer that
    // fires once that loop is running.
    QTimer::singleShot(0, [&] {
        CExportOptionDlg& dialog = Dialog();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.m_radioCsv->click();
        dialog.m_editDest->setFocus();
        // Typing the path, without using the picker, is enough to enable Export/Save.
        QTest::keyClicks(dialog.m_editDest, QString::fromStdString(m_destination));
        EXPECT_TRUE(dialog.m_btnExportSave->isEnabled());

        // The space bar on the checked root clears the tables but not the queries: CSV writes
        // those, so there is still something to export.
        QTreeWidget* tree = dialog.m_treeExport;
        tree->setFocus();
        tree->setCurrentItem(dialog.m_hRoot);
        QTest::keyClick(tree, Qt::Key_Space);
        EXPECT_EQ(CheckMarks(), "......xx");
        EXPECT_TRUE(dialog.m_btnExportSave->isEnabled());
        for (int i = 0; i < 2; ++i) {
            tree->setCurrentItem(QueryItem(i));
            QTest::keyClick(tree, Qt::Key_Space);
        }
        EXPECT_EQ(CheckMarks(), "........");
        EXPECT_FALSE(dialog.m_btnExportSave->isEnabled()) << "nothing ticked";
        QTest::keyClick(tree, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << "Enter on a disabled Export/Save does nothing";

        // Queries alone are nothing to an Access export.
        tree->setCurrentItem(QueryItem(0));
        QTest::keyClick(tree, Qt::Key_Space);
        EXPECT_TRUE(dialog.m_btnExportSave->isEnabled());
        // Switching format clears the destination, so it is set again after each switch. With only
        // a query ticked, the Access format leaves the button disabled and CSV enables it again.
        dialog.m_radioMdb->click();
        dialog.m_editDest->setText(QString::fromStdString(m_destination));
        EXPECT_FALSE(dialog.m_btnExportSave->isEnabled());
        dialog.m_radioCsv->click();
        dialog.m_editDest->setText(QString::fromStdString(m_destination));
        EXPECT_TRUE(dialog.m_btnExportSave->isEnabled());

        // Enter on the enabled default button accepts the dialog. The reject only runs if it is
        // still open, and in that case DoModal's result fails the check below.
        QTest::keyClick(tree, Qt::Key_Return);
        answered = true;
        if (dialog.isVisible())
            dialog.reject();
    });
    EXPECT_EQ(Dialog().DoModal(), QDialog::Accepted);
    EXPECT_TRUE(answered);
    // The accepted export holds no table and only the one query ticked last.
    EXPECT_EQ(m_window->m_vSelTables, std::vector<Table*>{});
    EXPECT_EQ(m_window->m_vSelQueries, std::vector<Queries*>{&m_queries[0]});
    EXPECT_EQ(fs::path(m_window->m_strDestFolder).parent_path(), m_destination);
}

TEST_F(ExportOptionsTest, ATypedDestinationMustBeAnExistingFolder)
{
    Dialog().show();
    std::vector<std::string> messages;
    QTimer answer;
    // A message box opened by click() runs its own loop. This repeating timer answers any active
    // modal box and records its text, so the click returns.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    });
    answer.start(5);

    const std::string missing = m_destination + "/no such folder";
    Dialog().m_editDest->setFocus();
    QTest::keyClicks(Dialog().m_editDest, QString::fromStdString(missing));
    // The tree and button are enabled as soon as a path is typed; whether the folder exists is
    // checked only on Export/Save.
    EXPECT_TRUE(Dialog().m_treeExport->isEnabled());
    ASSERT_TRUE(Dialog().m_btnExportSave->isEnabled());
    Dialog().m_btnExportSave->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(missing), std::string::npos) << messages[0];
    EXPECT_TRUE(Dialog().isVisible()) << "the dialog stays for another path";
    EXPECT_EQ(m_window->m_strDestFolder, "");

    // A typed path relative to the current folder is taken from there, as the picker's would be.
    const fs::path before = fs::current_path();
    // The current directory is moved to the parent so the bare folder name resolves to
    // m_destination, and it is restored right after the click.
    fs::current_path(fs::path(m_destination).parent_path());
    Dialog().m_editDest->setText(QString::fromStdString(fs::path(m_destination).filename()));
    Dialog().m_btnExportSave->click();
    fs::current_path(before);
    // No new message was shown, and the stored destination is the absolute path.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_EQ(m_window->m_strDestFolder, m_destination);
}

// Clearing one table clears TABLES and the root, and re-checking it does not check them again. A
// click on the root sets or clears everything. Clicking TABLES sets or clears it with its tables
// but not the root. With the default Access format, a query alone leaves Export/Save disabled.
TEST_F(ExportOptionsTest, ChecksPropagateOnClicks)
{
    Dialog().OnDestinationChosen(QString::fromStdString(m_destination));
    ClickCheckBox(TableItem(0));
    EXPECT_EQ(CheckMarks(), "...xxxxx") << "clearing a table clears TABLES and root";
    EXPECT_TRUE(Dialog().m_btnExportSave->isEnabled());
    ClickCheckBox(TableItem(0));
    EXPECT_EQ(CheckMarks(), "..xxxxxx") << "setting it again leaves them cleared";

    ClickCheckBox(Dialog().m_hRoot);  // unchecked root: everything set
    EXPECT_EQ(CheckMarks(), "xxxxxxxx");
    ClickCheckBox(Dialog().m_hRoot);  // checked root: everything cleared
    EXPECT_EQ(CheckMarks(), "........");
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled());

    ClickCheckBox(QueryItem(1));
    EXPECT_EQ(CheckMarks(), ".......x");
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled()) << "an Access export writes no query";
    ClickCheckBox(Dialog().m_hTables);
    EXPECT_EQ(CheckMarks(), ".xxxx..x");
    EXPECT_TRUE(Dialog().m_btnExportSave->isEnabled());
    ClickCheckBox(Dialog().m_hTables);
    EXPECT_EQ(CheckMarks(), ".......x");
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled());
}

// The space bar on the checked root differs from a mouse click: it clears QUERIES but keeps its
// queries checked. A second press sets the root, TABLES and the tables but not QUERIES. The saved
// queries follow their own marks, so both stay selected.
TEST_F(ExportOptionsTest, SpaceOnTheCheckedRootLeavesTheQueriesChecked)
{
    Dialog().OnDestinationChosen(QString::fromStdString(m_destination));
    Dialog().show();
    QTreeWidget* tree = Dialog().m_treeExport;
    tree->setCurrentItem(Dialog().m_hRoot);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(CheckMarks(), "......xx") << "QUERIES is cleared, its queries are not";
    EXPECT_FALSE(Dialog().m_btnExportSave->isEnabled());

    QTest::keyClick(tree, Qt::Key_Space);  // unchecked root: TABLES and its tables set
    EXPECT_EQ(CheckMarks(), "xxxxx.xx");
    EXPECT_TRUE(Dialog().m_btnExportSave->isEnabled());

    Dialog().OnBnClickedExportSave();
    EXPECT_EQ(m_window->m_vSelQueries.size(), 2u);
}

}  // namespace
