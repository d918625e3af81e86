// The main window through its own commands on files that a user meets: a table whose deleted
// rows and wrong row count must not cut its paging short, values that hold the row separator,
// tables named like the tree's own nodes, a stop during the scan of a large file and a file that
// is not a database.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dao/dao.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "qt_wait.h"
#include "reader/mdbrecovery.h"
#include "reader/oracle_support.h"
#include "support/headless_progress.h"
#include "support/page_builder.h"
#include "ui/morvanedlg.h"

namespace fs = std::filesystem;

namespace {

// What a user sees of one recovery: the message boxes met on the way and the progress window as
// it stood when its Close button was pressed.
struct RecoveryRun {
    std::vector<std::string> messages;
    QStringList statusLines;  // newest first
    QString percent;
    int bar = -1;
    QString databaseName;
    QString unnamed;  // "Unnamed Table"
    bool closedByKey = false;
};

class RecoveryStates : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.Path() / "program" / "Log Files");
        ExecutionLog::SetAppPathForTesting((m_dir.Path() / "program").string());
        g_objProgressInfo.m_bStop = false;
        m_window = std::make_unique<CMorvaneDlg>();
        m_window->InitControls();
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        // The tests that follow start from a clean run status.
        g_objProgressInfo.ResetRunStatus();
        g_objProgressInfo.m_strDBName.clear();
        g_objProgressInfo.m_strDBVersion.clear();
    }

    // Browse and Recover; with `pressStop` the Stop button is pressed as soon as the progress
    // window is up. The progress window is closed once the scan thread has ended, with
    // `closeKey` when one is given.
    RecoveryRun Recover(const fs::path& file, bool pressStop = false,
                        std::optional<Qt::Key> closeKey = std::nullopt)
    {
        RecoveryRun run;
        EXPECT_TRUE(m_window->BrowseTo(file.string()));
        bool stopPressed = false;
        bool keyPressed = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
                run.messages.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
                return;
            }
            auto* progress = dynamic_cast<CProgressDlg*>(modal);
            if (!progress)
                return;
            if (pressStop && !stopPressed) {
                EXPECT_EQ(progress->m_btnStop->text(), "&Stop") << "the scan ended before the stop";
                progress->m_btnStop->click();
                stopPressed = true;
            } else if (progress->m_btnStop->text() == "&Close" && !m_window->m_bRecoverRunning) {
                for (int i = 0; i < progress->m_listStatus->count(); ++i)
                    run.statusLines << progress->m_listStatus->item(i)->text();
                run.percent = progress->m_stPercent->text();
                run.bar = progress->m_progressBar->value();
                run.databaseName = progress->m_stDbName->text();
                run.unnamed = progress->m_stUnnamed->text();
                if (closeKey && !keyPressed) {
                    keyPressed = true;
                    QTest::keyClick(progress, *closeKey);
                    run.closedByKey = !progress->isVisible();
                    if (run.closedByKey)
                        return;
                }
                progress->m_btnStop->click();
            }
        });
        answer.start(1);
        m_window->OnBnClickedRecover();
        m_window->WaitForScanThread();
        return run;
    }

    QTreeWidgetItem* TableNode(const QString& name) const
    {
        for (int i = 0; i < m_window->m_hTablesItem->childCount(); ++i) {
            if (m_window->m_hTablesItem->child(i)->text(0) == name)
                return m_window->m_hTablesItem->child(i);
        }
        return nullptr;
    }

    // Chooses a node in the tree and waits for its first page.
    void Choose(QTreeWidgetItem* node)
    {
        m_window->m_objTreeCtrl->setCurrentItem(node);
        ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
    }

    struct ListedRow {
        std::vector<std::string> cells;
        bool deleted = false;  // drawn in red, as the user sees a deleted row
    };
    // The rows of the list as shown: a row is deleted when its cells are drawn red; a row with
    // only some cells red fails the test.
    std::vector<ListedRow> ListedRows() const
    {
        std::vector<ListedRow> rows;
        const QTableWidget* list = m_window->m_listRecords;
        for (int r = 0; r < list->rowCount(); ++r) {
            ListedRow row;
            int redCells = 0;
            for (int c = 0; c < list->columnCount(); ++c) {
                const QTableWidgetItem* cell = list->item(r, c);
                row.cells.push_back(cell ? cell->text().toStdString() : "");
                if (cell && cell->foreground().color() == QColor(255, 0, 0))
                    ++redCells;
            }
            EXPECT_TRUE(redCells == 0 || redCells == list->columnCount())
                << "row " << r << " has " << redCells << " red cells";
            row.deleted = redCells == list->columnCount();
            rows.push_back(std::move(row));
        }
        return rows;
    }

    test_bytes::ScratchDir m_dir;
    std::unique_ptr<CMorvaneDlg> m_window;
};

// Writes an Access database with our own engine: each table gets the columns ID, Name and Note
// and the given rows.
void WriteDatabase(const fs::path& file, const std::vector<std::string>& tables,
                   const std::vector<std::vector<std::string>>& rows)
{
    tw::dao::Database db;
    db.Create(file.string());
    for (const std::string& table : tables) {
        db.Execute("CREATE TABLE [" + table + "] ([ID] LONG, [Name] TEXT(50), [Note] TEXT(50))");
        tw::dao::Recordset rs(&db);
        rs.Open(tw::dao::kDefaultRecordsetType, "select * from [" + table + "] where 1=-1");
        for (const std::vector<std::string>& row : rows) {
            rs.AddNew();
            rs.SetFieldValue("ID", row[0]);
            rs.SetFieldValue("Name", row[1]);
            rs.SetFieldValue("Note", row[2]);
            rs.Update();
        }
        rs.Close();
    }
    db.Close();
}

TEST_F(RecoveryStates, DeletedRowsAndAWrongRowCountDoNotCutThePagingShort)
{
    // A copy of nwind whose Orders table has 50 slots flagged deleted and a definition that
    // counts only its 780 live rows.
    constexpr int kDeleted = 50;
    constexpr int kCountedRows = 780;
    const fs::path file = m_dir.Path() / "nwind.mdb";
    fs::copy_file(fs::path(TABLEWRIGHT_FIXTURES) / "jet3" / "nwind.mdb", file);
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        auto patchWord = [&](std::int64_t at, int width, std::uint32_t value) {
            bytes.seekp(at);
            for (int i = 0; i < width; ++i)
                bytes.put(static_cast<char>(value >> (8 * i)));
        };
        HeadlessProgress progress;
        CMdbRecovery engine;
        ASSERT_TRUE(engine.ScanMDB(file.string()));
        auto orders = std::find_if(g_vTables.begin(), g_vTables.end(),
                                   [](const Table& t) { return t.m_strName == "Orders"; });
        ASSERT_NE(orders, g_vTables.end());
        const std::int64_t pageSize = engine.m_nPageSize;
        patchWord(orders->m_nTDEFPage * pageSize + engine.m_nTdefRowCountOffset, 4, kCountedRows);
        int flagged = 0;
        PageBuffer buffer{};
        for (const std::int32_t page : orders->m_vDataPages) {
            ASSERT_GT(engine.ReadPage(buffer, page), 0);
            const int slotCount = g_vPageMetaData[static_cast<std::size_t>(page)].m_siRows;
            for (int s = 0; s < slotCount && flagged < kDeleted; ++s) {
                const int word = engine.SlotWord(buffer, s);
                ASSERT_EQ(word & 0xC000, 0) << "a plain slot";
                // Access marks a deleted row with both flag bits.
                patchWord(page * pageSize + engine.m_nRowCountOffset + 2 + 2 * s, 2, word | 0xC000);
                ++flagged;
            }
        }
        ASSERT_EQ(flagged, kDeleted);
    }
    // The live rows as an independent reader sees them, in page order, by their OrderID.
    std::vector<std::string> liveIds;
    for (const std::string& record :
         [&] {
             std::vector<std::string> out;
             const std::string text =
                 oracle::RunTool("mdb-export -H -R '~~' " + oracle::ShellQuoted(file.string()) + " Orders");
             for (std::size_t from = 0, to; (to = text.find("~~", from)) != std::string::npos;
                  from = to + 2)
                 out.push_back(text.substr(from, to - from));
             return out;
         }())
        liveIds.push_back(record.substr(0, record.find(',')));
    ASSERT_EQ(liveIds.size(), static_cast<std::size_t>(830 - kDeleted));

    const RecoveryRun run = Recover(file);
    ASSERT_EQ(run.messages, std::vector<std::string>{});
    QTreeWidgetItem* node = TableNode("Orders");
    ASSERT_NE(node, nullptr);
    Choose(node);
    std::vector<ListedRow> listed;
    int pages = 1;
    for (;;) {
        const std::vector<ListedRow> page = ListedRows();
        listed.insert(listed.end(), page.begin(), page.end());
        if (!m_window->m_btnNext->isEnabled())
            break;
        ASSERT_EQ(page.size(), static_cast<std::size_t>(kRecordsPerPage));
        m_window->m_btnNext->click();
        ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
        ++pages;
        ASSERT_LE(pages, 20) << "Next > stays enabled";
    }
    EXPECT_EQ(pages, 9);
    EXPECT_EQ(m_window->m_stPageNo->text(), "9");
    EXPECT_EQ(m_window->m_stDisplaying->text(), "30");

    std::vector<std::string> listedLive;
    int listedDeleted = 0;
    for (const ListedRow& row : listed) {
        if (row.deleted)
            ++listedDeleted;
        else
            listedLive.push_back(row.cells.at(0));
    }
    EXPECT_EQ(listedDeleted, kDeleted);
    ASSERT_FALSE(listedLive.empty());
    EXPECT_EQ(listedLive.back(), liveIds.back()) << "the table's last live row is reached";
    EXPECT_EQ(listedLive, liveIds);
}

TEST_F(RecoveryStates, ValuesHoldingTheSeparatorAndTablesNamedLikeTheTreesNodes)
{
    // The file's title, shown as the tree's root, is the name of a table too.
    const fs::path file = m_dir.Path() / "TABLES.mdb";
    const std::vector<std::vector<std::string>> rows = {
        {"1", "a@##@#$~##%b", "after"},
        {"2", "PlovexDeleted", "x@##@#$~##%"},
        {"3", "plain", "@##@#$~##%PlovexDeleted"},
    };
    WriteDatabase(file, {"TABLES", "QUERIES"}, rows);

    const RecoveryRun run = Recover(file);
    ASSERT_EQ(run.messages, std::vector<std::string>{});
    EXPECT_EQ(m_window->m_hTreeRoot->text(0), "TABLES");
    for (const QString name : {"TABLES", "QUERIES"}) {
        SCOPED_TRACE(name.toStdString());
        QTreeWidgetItem* node = TableNode(name);
        ASSERT_NE(node, nullptr);
        Choose(node);
        EXPECT_EQ(m_window->m_stTableName->text(), name);
        const std::vector<ListedRow> listed = ListedRows();
        ASSERT_EQ(listed.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(listed[r].cells, rows[r]) << "row " << r;
            EXPECT_FALSE(listed[r].deleted) << "row " << r;
        }
    }
    // The folders and the root still show nothing.
    for (QTreeWidgetItem* ignored :
         {m_window->m_hTreeRoot, m_window->m_hTablesItem, m_window->m_hQueriesItem}) {
        m_window->m_objTreeCtrl->setCurrentItem(ignored);
        EXPECT_EQ(m_window->m_stTableName->text(), "QUERIES");
    }
}

TEST_F(RecoveryStates, AStopDuringTheScanShowsTheStoppedStateAndNoErrorBox)
{
    // A database of our own engine followed by a long stretch of empty pages: the page list
    // takes long enough to be stopped.
    const fs::path file = m_dir.Path() / "large.mdb";
    WriteDatabase(file, {"Orders", "Payments"}, {{"1", "one", "first"}, {"2", "two", "second"}});
    fs::resize_file(file, 256ull << 20);

    const RecoveryRun run = Recover(file, true);
    EXPECT_EQ(run.messages, std::vector<std::string>{});
    ASSERT_FALSE(run.statusLines.empty());
    EXPECT_EQ(run.statusLines[0], QString("Recovery stopped at %1%").arg(run.bar))
        << run.statusLines.join(" | ").toStdString();
    EXPECT_LT(run.bar, 75);
    EXPECT_EQ(run.percent, QString::number(run.bar) + "%");
    EXPECT_FALSE(run.statusLines.contains("Recovery Completed"));
    // The commands are back, the tables found (none, stopped this early) are kept.
    EXPECT_TRUE(m_window->m_btnRecover->isEnabled());
    EXPECT_TRUE(m_window->m_btnBrowse->isEnabled());
    EXPECT_EQ(m_window->m_hQueriesItem->childCount(), 0) << "no query rebuilt after a stop";
    EXPECT_FALSE(fs::exists(m_dir.Path() / "program" / "TempDb.mdb"));
}

TEST_F(RecoveryStates, AFileThatIsNotADatabaseEndsInOneFailureState)
{
    const fs::path file = m_dir.Path() / "notes.mdb";
    std::ofstream(file) << "Name,Amount\r\nAlice,12\r\nBob,7\r\n";

    const RecoveryRun run = Recover(file);
    EXPECT_EQ(run.messages, std::vector<std::string>{}) << "no message box besides the window";
    ASSERT_FALSE(run.statusLines.empty());
    EXPECT_EQ(run.statusLines[0], "This file is highly corrupted and cannot be recovered.");
    EXPECT_FALSE(run.statusLines.contains("Recovery Completed"));
    EXPECT_EQ(run.bar, 0);
    EXPECT_EQ(run.percent, "0%");
    EXPECT_EQ(run.databaseName, "notes");
    EXPECT_FALSE(m_window->m_btnExport->isEnabled());
    EXPECT_FALSE(m_window->m_menuExport->isEnabled());
    EXPECT_TRUE(m_window->m_btnRecover->isEnabled());
    EXPECT_TRUE(m_window->m_btnBrowse->isEnabled());
    EXPECT_EQ(m_window->m_hTablesItem->childCount(), 0);
}

// Wipes the catalog's rows: every data page of the table defined on page 2 becomes empty.
void LoseCatalog(const fs::path& file)
{
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    char version = 0;
    bytes.seekg(0x14);
    bytes.get(version);
    const std::size_t pageSize = version == 0 ? 2048 : 4096;
    std::vector<char> page(pageSize);
    for (std::size_t at = 0; bytes.seekg(static_cast<std::streamoff>(at)) &&
                             bytes.read(page.data(), static_cast<std::streamsize>(pageSize));
         at += pageSize) {
        std::int32_t owner = 0;
        std::memcpy(&owner, page.data() + 4, sizeof owner);
        if (page[0] != 0x01 || owner != 2)
            continue;
        const std::vector<char> empty(pageSize, 0);
        bytes.seekp(static_cast<std::streamoff>(at));
        bytes.write(empty.data(), static_cast<std::streamsize>(pageSize));
    }
}

TEST_F(RecoveryStates, UnnamedTablesAreThoseShownUnderProvisionalNamesAndEnterCloses)
{
    const fs::path file = m_dir.Path() / "lost catalog.mdb";
    WriteDatabase(file, {"Orders", "Payments", "Staff"}, {{"1", "one", "first"}});
    LoseCatalog(file);

    const RecoveryRun run = Recover(file, false, Qt::Key_Return);
    EXPECT_EQ(run.messages, std::vector<std::string>{});
    EXPECT_TRUE(run.closedByKey) << "the finished progress window closes with Enter";
    int provisional = 0;
    for (int i = 0; i < m_window->m_hTablesItem->childCount(); ++i)
        provisional += m_window->m_hTablesItem->child(i)->text(0).startsWith("Recovered Table ");
    EXPECT_EQ(provisional, 3) << "the three user tables, under provisional names";
    EXPECT_EQ(m_window->m_hTablesItem->childCount(), 3) << "the system tables are not shown";
    EXPECT_EQ(run.unnamed, "3");
}

}  // namespace
