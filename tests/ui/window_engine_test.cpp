// The main window on a real database: a recovery through the window's own commands, the record
// list fed by the engine's rows, and exports through the export worker, checked against mdbtools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "export/queries.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "qt_wait.h"
#include "reader/table.h"
#include "ui/exportprogressdlg.h"
#include "ui/morvanedlg.h"
#include "ui/record_page.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFixtureName = "jet3/nwind.mdb";
const fs::path kFixture = fs::path(TABLEWRIGHT_FIXTURES) / kFixtureName;
// A table of more than two list pages.
constexpr const char* kPagedTable = "Order Details";

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Records of a CSV text (header included): line ends outside double quotes, plus a last record
// without one.
int CsvRecordCount(const std::string& text) {
    int records = 0;
    bool quoted = false;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) {
            ++records;
            open = false;
        } else if (c != '\r') {
            open = true;
        }
    }
    return records + (open ? 1 : 0);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// Live rows of each table of an Access file, as mdbtools reads them.
std::map<std::string, int> OracleRowCounts(const fs::path& file) {
    std::map<std::string, int> counts;
    for (const std::string& table : Lines(RunCommand("mdb-tables -1 " + Quoted(file)))) {
        counts[table] =
            CsvRecordCount(RunCommand("mdb-export " + Quoted(file) + " '" + table + "'")) - 1;
    }
    return counts;
}

// Exported-row counts against mdbtools' live rows.
void ExpectSourceRows(const std::map<std::string, int>& ours,
                      const std::map<std::string, int>& oracle) {
    ASSERT_FALSE(oracle.empty());
    std::set<std::string> ourNames;
    std::set<std::string> oracleNames;
    for (const auto& entry : ours) ourNames.insert(entry.first);
    for (const auto& entry : oracle) oracleNames.insert(entry.first);
    ASSERT_EQ(ourNames, oracleNames);
    for (const auto& [name, rows] : oracle) EXPECT_EQ(ours.at(name), rows) << name;
}

// Answers the modal windows a user meets on the way, as each comes up: closes the recovery
// progress window once the scan has ended, fills the export options, presses OK under the
// export statistics, and closes (and keeps the text of) any message box.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(CExportOptionDlg&)> fillOptions = {})
        : m_fillOptions(std::move(fillOptions)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
        m_clock.start();
    }

    std::vector<std::string> m_vMessages;
    std::string m_strFinalLine;  // the export window's last progress line

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that never becomes answerable fails the test instead of hanging it.
        if (modal && m_clock.elapsed() > kGiveUpMs) {
            m_vMessages.push_back("left unanswered: " + modal->windowTitle().toStdString());
            if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
            return;
        }
        if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
            m_vMessages.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        } else if (auto* progress = dynamic_cast<CProgressDlg*>(modal)) {
            if (progress->m_btnStop->text() == "Close" && g_pMainDlg &&
                !g_pMainDlg->m_bRecoverRunning)
                progress->m_btnStop->click();
        } else if (auto* options = dynamic_cast<CExportOptionDlg*>(modal)) {
            if (m_fillOptions) m_fillOptions(*options);
            options->m_btnExportSave->click();
        } else if (auto* exporting = dynamic_cast<ExportProgressDlg*>(modal)) {
            if (exporting->WorkerEnded() && exporting->m_btnExportOk->isVisible()) {
                if (exporting->m_listExportStatus->count() > 0)
                    m_strFinalLine = exporting->m_listExportStatus->item(0)->text().toStdString();
                exporting->m_btnExportOk->click();
            }
        }
    }

    static constexpr qint64 kGiveUpMs = 300000;
    std::function<void(CExportOptionDlg&)> m_fillOptions;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

class WindowEngineTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tw_window_XXXXXX";
        m_folder = mkdtemp(pattern);
        fs::create_directories(m_folder / "program" / "Log Files");
        ExecutionLog::SetAppPathForTesting((m_folder / "program").string());
        ExportProgressDlg::SetStatisticsFolderForTesting((m_folder / "program").string());
        m_database = m_folder / kFixture.filename();
        fs::copy_file(kFixture, m_database);
        g_objProgressInfo.m_bStop = false;

        m_window = std::make_unique<CMorvaneDlg>();
        m_window->InitControls();
        ASSERT_TRUE(m_window->BrowseTo(m_database.string()));
        ModalAnswerer answerer;
        m_window->OnBnClickedRecover();
        m_window->WaitForScanThread();
        ASSERT_EQ(answerer.m_vMessages, std::vector<std::string>{});
        ASSERT_TRUE(m_window->m_btnExport->isEnabled());
    }
    void TearDown() override {
        m_window.reset();
        ExportProgressDlg::SetStatisticsFolderForTesting({});
        if (!HasFailure()) fs::remove_all(m_folder);
    }

    QTreeWidgetItem* TableNode(const std::string& name) const {
        for (int i = 0; i < m_window->m_hTablesItem->childCount(); ++i) {
            if (m_window->m_hTablesItem->child(i)->text(0).toStdString() == name)
                return m_window->m_hTablesItem->child(i);
        }
        return nullptr;
    }

    // The rows the list shows, as list rows.
    std::vector<RecordRow> ListedRows() const {
        std::vector<RecordRow> rows;
        const QTableWidget* list = m_window->m_listRecords;
        for (int r = 0; r < list->rowCount(); ++r) {
            RecordRow row;
            for (int c = 0; c < list->columnCount(); ++c)
                row.m_vCells.push_back(list->item(r, c) ? list->item(r, c)->text().toStdString()
                                                        : "");
            row.m_bDeleted = list->item(r, 0) && list->item(r, 0)->data(Qt::UserRole).toInt() == 1;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    struct ExportRun {
        std::map<std::string, int> counts;  // exported rows per table, as the statistics show
        std::vector<std::string> messages;  // message boxes met on the way
        std::string finalLine;
    };

    // Runs the Export command for schema and data in the format of the radio button `format`,
    // with every table and query checked, answering every window on the way.
    ExportRun Export(QRadioButton* CExportOptionDlg::*format, const fs::path& destination) {
        ModalAnswerer answerer([&](CExportOptionDlg& options) {
            (options.*format)->click();
            options.m_radioSchemaData->click();
            options.OnDestinationChosen(QString::fromStdString(destination.string()));
            // A click on the root's check box checks everything.
            options.OnTreeClick(options.m_hRoot, false);
            options.m_hRoot->setCheckState(0, Qt::Checked);
        });
        m_window->OnBnClickedExport();
        ExportRun run{{}, answerer.m_vMessages, answerer.m_strFinalLine};
        for (const Table* table : m_window->m_vSelTables)
            run.counts[table->m_strName] = table->m_nExportedRows;
        return run;
    }

    // An export into the folder "out" that meets no message box; its exported-row counts.
    std::map<std::string, int> ExportWithoutMessages(QRadioButton* CExportOptionDlg::*format) {
        fs::create_directories(m_folder / "out");
        const ExportRun run = Export(format, m_folder / "out");
        EXPECT_EQ(run.messages, std::vector<std::string>{});
        EXPECT_EQ(run.finalLine, "Export completed Successfully...");
        return run.counts;
    }

    fs::path m_folder;
    fs::path m_database;
    std::unique_ptr<CMorvaneDlg> m_window;
};

bool SameRows(const std::vector<RecordRow>& a, const std::vector<RecordRow>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].m_vCells != b[i].m_vCells || a[i].m_bDeleted != b[i].m_bDeleted) return false;
    }
    return true;
}

TEST_F(WindowEngineTest, RecordListShowsTheEnginesPagesAndPagesOnAndBack) {
    QTreeWidgetItem* node = TableNode(kPagedTable);
    ASSERT_NE(node, nullptr);
    Table& table = *reinterpret_cast<Table*>(node->data(0, Qt::UserRole).value<quintptr>());

    // The engine's first two pages, read on a context of the test's own.
    std::vector<std::vector<RecordRow>> pages;
    SetReadPosition(table, {0, 0, 0});
    for (int page = 0; page < 2; ++page) {
        RowReadContext context;
        std::vector<std::string> texts(kRecordsPerPage);
        ASSERT_EQ(m_window->m_objMdbRecovery.ReadNextRecords(&table, texts, context), 1);
        std::vector<RecordRow> rows;
        for (const std::string& text : texts) {
            if (std::optional<RecordRow> row = RecordRowFromText(text, table.m_vColumns))
                rows.push_back(std::move(*row));
        }
        pages.push_back(std::move(rows));
    }
    SetReadPosition(table, {0, 0, 0});
    ASSERT_EQ(pages[0].size(), static_cast<std::size_t>(kRecordsPerPage));
    ASSERT_FALSE(pages[1].empty());
    ASSERT_NE(pages[0][0].m_vCells, pages[1][0].m_vCells);

    auto pageShown = [] { return g_bSelLock == 0; };
    m_window->show();
    m_window->m_objTreeCtrl->setCurrentItem(node);
    ASSERT_TRUE(ProcessEventsUntil(pageShown));
    EXPECT_TRUE(SameRows(ListedRows(), pages[0]));
    EXPECT_EQ(m_window->m_stDisplaying->text(), QString::number(pages[0].size()));
    EXPECT_EQ(m_window->m_stPageNo->text(), "1");
    EXPECT_TRUE(m_window->m_btnNext->isEnabled());
    EXPECT_FALSE(m_window->m_btnPrev->isEnabled());

    m_window->m_btnNext->click();
    ASSERT_TRUE(ProcessEventsUntil(pageShown));
    EXPECT_TRUE(SameRows(ListedRows(), pages[1]));
    EXPECT_EQ(m_window->m_stPageNo->text(), "2");
    EXPECT_TRUE(m_window->m_btnPrev->isEnabled());

    m_window->m_btnPrev->click();
    ASSERT_TRUE(ProcessEventsUntil(pageShown));
    EXPECT_TRUE(SameRows(ListedRows(), pages[0]));
    EXPECT_EQ(m_window->m_stPageNo->text(), "1");
    EXPECT_FALSE(m_window->m_btnPrev->isEnabled());
}

TEST_F(WindowEngineTest, CsvExportWritesEveryTableAndQueryWithTheSourcesRows) {
    const std::map<std::string, int> exported =
        ExportWithoutMessages(&CExportOptionDlg::m_radioCsv);
    const std::map<std::string, int> oracle = OracleRowCounts(kFixture);
    ExpectSourceRows(exported, oracle);

    // The export root is the dated folder the options dialog made under the destination.
    const fs::path root = m_window->m_strDestFolder;
    EXPECT_EQ(root.parent_path(), m_folder / "out");
    for (const auto& [name, rows] : exported) {
        const fs::path file = root / "Tables" / (name + ".csv");
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(CsvRecordCount(ReadFile(file)) - 1, rows) << name;
    }
    ASSERT_FALSE(m_window->m_vSelQueries.empty());
    for (const Queries* query : m_window->m_vSelQueries) {
        if (query->m_strQuery.empty()) continue;
        const fs::path file = root / "Queries" / (query->m_strName + ".sql");
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_NE(ReadFile(file).find(query->m_strQuery), std::string::npos) << query->m_strName;
    }
}

TEST_F(WindowEngineTest, AccessExportWritesADatabaseWithTheSourcesTablesAndRows) {
    const std::map<std::string, int> exported =
        ExportWithoutMessages(&CExportOptionDlg::m_radioMdb);
    ExpectSourceRows(exported, OracleRowCounts(kFixture));

    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(m_folder / "out" / "Kelvora Tablewright"))
        outputs.push_back(entry.path());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].extension(), ".mdb");
    // The written database holds what the statistics report.
    EXPECT_EQ(OracleRowCounts(outputs[0]), exported);
}

TEST_F(WindowEngineTest, AccessDatabaseThatCannotBeMadeIsReportedAndTheExportRunsToItsEnd) {
    // A destination that is a file: no folder, so no database, can be made under it.
    const fs::path destination = m_folder / "not a folder";
    std::ofstream(destination) << "x";
    const ExportRun run = Export(&CExportOptionDlg::m_radioAccdb, destination);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].starts_with("Error creating database : ")) << run.messages[0];
    EXPECT_NE(run.messages[0].find(".accdb"), std::string::npos) << run.messages[0];
    EXPECT_EQ(run.finalLine, "Export completed Successfully...");
    ASSERT_FALSE(run.counts.empty());
    for (const auto& [name, rows] : run.counts) EXPECT_EQ(rows, 0) << name;
    EXPECT_TRUE(fs::is_regular_file(destination));
}

}  // namespace
