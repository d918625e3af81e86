// The main window on a real database: a recovery through the window's own commands, the record
// list fed by the engine's rows, and exports through the export worker, checked against mdbtools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "export/export_test_support.h"
#include "export/queries.h"
#include "foundations/executionlog.h"
#include "foundations/program_globals.h"
#include "qt_wait.h"
#include "reader/table.h"
#include "ui/export_folder.h"
#include "ui/exportprogressdlg.h"
#include "ui/morvanedlg.h"
#include "ui/record_page.h"
#include "ui/splashscreen.h"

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
    explicit ModalAnswerer(std::function<void(CExportOptionDlg&)> fillOptions = {},
                           std::function<void(ExportProgressDlg&)> atStatistics = {})
        : m_fillOptions(std::move(fillOptions)), m_atStatistics(std::move(atStatistics)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
        m_clock.start();
    }

    std::vector<std::string> m_vMessages;
    std::string m_strFinalLine;  // the export window's last progress line
    // The export window as it ended: its output line, the bar, and the statistics shown.
    std::string m_strOutput;
    bool m_bOpenFolder = false;  // whether Open Folder was offered
    int m_nBar = -1;
    std::string m_strOutcome;
    std::map<std::string, int> m_mapShownCounts;
    std::vector<std::string> m_vLines;  // the progress lines, newest first
    // When set, a window is answered only once this says so.
    std::function<bool(QWidget*)> m_fnMayAnswer;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that never becomes answerable fails the test instead of hanging it.
        if (modal && m_clock.elapsed() > kGiveUpMs) {
            m_vMessages.push_back("left unanswered: " + modal->windowTitle().toStdString());
            if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
            return;
        }
        if (modal && m_fnMayAnswer && !m_fnMayAnswer(modal)) return;
        if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
            m_vMessages.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        } else if (auto* progress = dynamic_cast<CProgressDlg*>(modal)) {
            if (progress->m_btnStop->text() == "&Close" && g_pMainDlg &&
                !g_pMainDlg->m_bRecoverRunning)
                progress->m_btnStop->click();
        } else if (auto* options = dynamic_cast<CExportOptionDlg*>(modal)) {
            if (m_fillOptions) m_fillOptions(*options);
            options->m_btnExportSave->click();
        } else if (auto* exporting = dynamic_cast<ExportProgressDlg*>(modal)) {
            if (exporting->WorkerEnded() && exporting->m_btnExportOk->isVisible()) {
                if (exporting->m_listExportStatus->count() > 0)
                    m_strFinalLine = exporting->m_listExportStatus->item(0)->text().toStdString();
                m_strOutput = exporting->m_editOutput->text().toStdString();
                m_bOpenFolder = exporting->m_btnOpenFolder->isEnabled();
                m_nBar = exporting->m_progressExport->value();
                m_strOutcome = exporting->m_stOutcome->text().toStdString();
                const QTableWidget* stats = exporting->m_listStats;
                for (int r = 0; r < stats->rowCount(); ++r)
                    m_mapShownCounts[stats->item(r, 0)->text().toStdString()] =
                        stats->item(r, 1)->text().toInt();
                for (int i = 0; i < exporting->m_listExportStatus->count(); ++i)
                    m_vLines.push_back(
                        exporting->m_listExportStatus->item(i)->text().toStdString());
                if (m_atStatistics) m_atStatistics(*exporting);
                exporting->m_btnExportOk->click();
            }
        }
    }

    static constexpr qint64 kGiveUpMs = 300000;
    std::function<void(CExportOptionDlg&)> m_fillOptions;
    std::function<void(ExportProgressDlg&)> m_atStatistics;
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
        ExportProgressDlg::SetPageWrittenHookForTesting({});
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
        std::map<std::string, int> counts;  // exported rows per selected table
        std::vector<std::string> messages;  // message boxes met on the way
        std::string finalLine;
        std::string output;  // the output the window showed
        int bar = -1;
        std::string outcome;
        std::map<std::string, int> shownCounts;  // the statistics view
        std::vector<std::string> lines;
        bool openFolder = false;  // Open Folder offered at the end
    };

    // Runs the Export command for schema and data in the format of the radio button `format`,
    // with every table and query checked, answering every window on the way.
    ExportRun Export(QRadioButton* CExportOptionDlg::*format, const fs::path& destination,
                     std::function<void(ExportProgressDlg&)> atStatistics = {}) {
        ModalAnswerer answerer([&](CExportOptionDlg& options) {
            (options.*format)->click();
            options.m_radioSchemaData->click();
            options.OnDestinationChosen(QString::fromStdString(destination.string()));
            // A click on the root's check box checks everything.
            options.OnTreeClick(options.m_hRoot, false);
            options.m_hRoot->setCheckState(0, Qt::Checked);
        }, std::move(atStatistics));
        answerer.m_fnMayAnswer = m_fnMayAnswer;
        m_window->OnBnClickedExport();
        ExportRun run{{},
                      answerer.m_vMessages,
                      answerer.m_strFinalLine,
                      answerer.m_strOutput,
                      answerer.m_nBar,
                      answerer.m_strOutcome,
                      answerer.m_mapShownCounts,
                      answerer.m_vLines,
                      answerer.m_bOpenFolder};
        for (const Table* table : m_window->m_vSelTables)
            run.counts[table->m_strName] = table->m_nExportedRows;
        return run;
    }

    // An export into the folder "out" that meets no message box and ends complete; its
    // exported-row counts. The window names what it wrote, and the statistics file goes with it.
    std::map<std::string, int> ExportWithoutMessages(QRadioButton* CExportOptionDlg::*format) {
        fs::create_directories(m_folder / "out");
        const ExportRun run = Export(format, m_folder / "out");
        EXPECT_EQ(run.messages, std::vector<std::string>{});
        const bool toAccess = format != &CExportOptionDlg::m_radioCsv;
        const fs::path output =
            toAccess ? m_window->m_objMdbRecovery.ExportDatabasePath() : m_window->m_strDestFolder;
        EXPECT_EQ(run.output, output.string());
        EXPECT_EQ(run.finalLine, "Export completed Successfully..." +
                                     std::string(toAccess ? "  Output database : "
                                                          : "  Output folder : ") +
                                     output.string());
        EXPECT_EQ(run.outcome, run.finalLine);
        EXPECT_EQ(run.bar, 100);
        EXPECT_EQ(run.shownCounts, run.counts);
        const fs::path statistics =
            (toAccess ? output.parent_path() : output) / "Export Statistics.log ";
        EXPECT_EQ(ReadFile(statistics).rfind("Database Path : " + output.string() + "\r\n", 0), 0u)
            << statistics;
        EXPECT_FALSE(fs::exists(m_folder / "program" / "Export Statistics.log "));
        return run.counts;
    }

    // An export that ended with `failed` as its last line, having exported, counted and named
    // nothing, with no folder to open.
    static void ExpectFailedWithNothingNamed(const ExportRun& run, const std::string& failed) {
        EXPECT_EQ(run.finalLine, failed);
        EXPECT_EQ(run.outcome, failed);
        EXPECT_LT(run.bar, 100);
        EXPECT_TRUE(run.shownCounts.empty());
        for (const std::string& line : run.lines) {
            EXPECT_FALSE(line.starts_with("Export started")) << line;
            EXPECT_EQ(line.find("completed"), std::string::npos) << line;
        }
        EXPECT_EQ(run.output, "");
        EXPECT_FALSE(run.openFolder);
    }

    fs::path m_folder;
    fs::path m_database;
    std::unique_ptr<CMorvaneDlg> m_window;
    std::function<bool(QWidget*)> m_fnMayAnswer;  // passed to the answerers of Export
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
        std::vector<RecordPageRow> values;
        ASSERT_EQ(m_window->m_objMdbRecovery.ReadNextRecords(&table, values, context), 1);
        std::vector<RecordRow> rows;
        for (const RecordPageRow& row : values)
            rows.push_back(RecordRowFromValues(row, table.m_vColumns));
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
        EXPECT_NE(ReadFile(file).find(test_export::WithCrLf(query->m_strQuery)), std::string::npos)
            << query->m_strName;
    }
}

TEST_F(WindowEngineTest, AccessExportWritesADatabaseWithTheSourcesTablesAndRows) {
    const std::map<std::string, int> exported =
        ExportWithoutMessages(&CExportOptionDlg::m_radioMdb);
    ExpectSourceRows(exported, OracleRowCounts(kFixture));

    // The database and, beside it, the statistics of its export.
    std::set<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(m_folder / "out" / "Kelvora Tablewright"))
        outputs.insert(entry.path().filename());
    const fs::path database = m_window->m_objMdbRecovery.ExportDatabasePath();
    ASSERT_EQ(outputs, (std::set<fs::path>{database.filename(), "Export Statistics.log "}));
    EXPECT_EQ(database.extension(), ".mdb");
    // The written database holds what the statistics report.
    EXPECT_EQ(OracleRowCounts(database), exported);
}

// An export whose output database cannot be made ends failed, naming the reason, with nothing
// counted as exported.
TEST_F(WindowEngineTest, AccessDatabaseThatCannotBeMadeEndsTheExportFailed) {
    const struct {
        const char* why;
        fs::path destination;
    } cases[] = {
        {"a folder where nothing can be written", "/proc/self"},
        {"a file where the database's folder would go", m_folder / "blocked"},
    };
    fs::create_directories(m_folder / "blocked");
    std::ofstream(m_folder / "blocked" / "Kelvora Tablewright") << "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (Table& table : g_vTables) table.m_nExportedRows = 7;  // left by an earlier export
        const ExportRun run = Export(&CExportOptionDlg::m_radioAccdb, c.destination);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_TRUE(run.messages[0].starts_with("Error creating database : ")) << run.messages[0];
        const std::string reason = m_window->m_objMdbRecovery.ExportDatabaseFailure();
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(run.messages[0].find(reason), std::string::npos) << run.messages[0];
        ExpectFailedWithNothingNamed(
            run, "Export failed: the output database could not be made: " + reason);
    }
    EXPECT_TRUE(fs::is_regular_file(m_folder / "blocked" / "Kelvora Tablewright"));
    EXPECT_FALSE(fs::exists(m_folder / "blocked" / "Export Statistics.log "));
}

// A CSV export whose dated folder, or a sub-folder of it, cannot be made ends failed with the
// system's reason, and writes nothing.
TEST_F(WindowEngineTest, CsvFolderThatCannotBeMadeEndsTheExportFailed) {
    // A destination under which the dated folder's path fits the system's limit whatever the
    // clock says, and its "Tables" sub-folder's never does.
    std::tm latest{};
    latest.tm_year = 2026 - 1900;
    latest.tm_mon = 11;
    latest.tm_mday = 28;
    latest.tm_hour = 23;
    latest.tm_min = 59;
    latest.tm_sec = 59;
    const std::size_t longestName = DatedCsvFolderName(latest, latest).size();
    const fs::path deep = test_export::PathOfLength(m_folder / "deep", PATH_MAX - 2 - longestName);
    fs::create_directories(deep);
    const struct {
        const char* why;
        fs::path destination;
        std::string notMade;  // under the dated folder
        int error;
    } cases[] = {
        {"a folder where nothing can be made", "/proc/self", "", ENOENT},
        {"a sub-folder path beyond the system's limit", deep, "/Tables", ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ExportRun run = Export(&CExportOptionDlg::m_radioCsv, c.destination);
        EXPECT_EQ(run.messages, std::vector<std::string>{});
        const std::string folder = m_window->m_strDestFolder;
        ASSERT_EQ(fs::path(folder).parent_path(), c.destination);
        ExpectFailedWithNothingNamed(run, "Export failed: the output folder could not be made: \"" +
                                              folder + c.notMade + "\": " + std::strerror(c.error));
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << folder;
    }
}

// A table our engine refuses is counted as failed with its reason, the others as exported, and
// the export does not call itself successful.
TEST_F(WindowEngineTest, ATableThatCannotBeMadeIsListedAsFailedWithItsReason) {
    QTreeWidgetItem* node = TableNode("Shippers");
    ASSERT_NE(node, nullptr);
    Table& refused = *reinterpret_cast<Table*>(node->data(0, Qt::UserRole).value<quintptr>());
    // No column our engine can make: an attachment column alone.
    const std::vector<Column> columns = refused.m_vColumns;
    for (Column& column : refused.m_vColumns) column.m_nType = 0x11;
    fs::create_directories(m_folder / "out");
    std::vector<std::string> statistics;
    const ExportRun run = Export(&CExportOptionDlg::m_radioMdb, m_folder / "out",
                                 [&](ExportProgressDlg& window) {
                                     for (int r = 0; r < window.m_listStats->rowCount(); ++r)
                                         statistics.push_back(
                                             window.m_listStats->item(r, 0)->text().toStdString() +
                                             ":" +
                                             window.m_listStats->item(r, 1)->text().toStdString());
                                 });
    refused.m_vColumns = columns;
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].starts_with("Create table query failed.. ")) << run.messages[0];
    ASSERT_TRUE(refused.m_strExportFailure.has_value());
    const std::string reason = *refused.m_strExportFailure;
    EXPECT_NE(std::find(statistics.begin(), statistics.end(), "Shippers:failed: " + reason),
              statistics.end());
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                        "Export failed : Shippers (" + reason + ")"),
              run.lines.end());
    EXPECT_TRUE(run.finalLine.starts_with("Export completed with errors: 1 of ")) << run.finalLine;
    const fs::path database = m_window->m_objMdbRecovery.ExportDatabasePath();
    const std::map<std::string, int> written = OracleRowCounts(database);
    EXPECT_EQ(written.count("Shippers"), 0u);
    EXPECT_EQ(written.size(), run.counts.size() - 1);
    const std::string file = ReadFile(database.parent_path() / "Export Statistics.log ");
    EXPECT_NE(file.find("Shippers:failed: " + reason), std::string::npos) << file;
}

TEST_F(WindowEngineTest, AStoppedExportShowsOnlyItsOwnCountsAndWhereItStopped) {
    // An earlier complete export leaves every table with a count of its own.
    const std::map<std::string, int> full = ExportWithoutMessages(&CExportOptionDlg::m_radioCsv);
    ASSERT_GT(full.at(kPagedTable), kRecordsPerPage);

    // The user's Stop comes once the paged table has written its first data page.
    ExportProgressDlg::SetPageWrittenHookForTesting([](const Table& written) {
        if (written.m_strName == kPagedTable && written.m_nExportedRows > 0)
            g_objProgressInfo.m_bStop = true;
    });
    fs::create_directories(m_folder / "out2");
    const ExportRun run = Export(&CExportOptionDlg::m_radioCsv, m_folder / "out2");
    ExportProgressDlg::SetPageWrittenHookForTesting({});
    const fs::path root = m_window->m_strDestFolder;
    ASSERT_EQ(root.parent_path(), m_folder / "out2");

    EXPECT_EQ(run.finalLine, "Export Aborted by user...  Output folder : " + root.string());
    EXPECT_EQ(run.outcome, run.finalLine);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                        std::string("Export stopped : ") + kPagedTable),
              run.lines.end());

    // Listed: the tables up to the stopped one, in selection order, with this export's counts;
    // the tables after it were not exported this time and are left out.
    const std::vector<Table*>& selected = m_window->m_vSelTables;
    const auto stoppedAt = std::find_if(selected.begin(), selected.end(),
                                        [](const Table* t) { return t->m_strName == kPagedTable; });
    ASSERT_NE(stoppedAt, selected.end());
    ASSERT_NE(stoppedAt + 1, selected.end()) << "no table after the stopped one";
    std::map<std::string, int> expected;
    for (auto it = selected.begin(); it != stoppedAt; ++it)
        expected[(*it)->m_strName] = full.at((*it)->m_strName);
    const int written = run.shownCounts.count(kPagedTable) ? run.shownCounts.at(kPagedTable) : -1;
    expected[kPagedTable] = written;
    EXPECT_EQ(run.shownCounts, expected);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, full.at(kPagedTable));
    EXPECT_EQ(CsvRecordCount(ReadFile(root / "Tables" / (std::string(kPagedTable) + ".csv"))) - 1,
              written);

    // The bar stays inside the stopped table's share of it.
    const int index = static_cast<int>(stoppedAt - selected.begin());
    const int count = static_cast<int>(selected.size());
    EXPECT_GE(run.bar, ExportPercent(0, 75, index, count, 0.0));
    EXPECT_LT(run.bar, ExportPercent(0, 75, index, count, 1.0));

    // The statistics file in the export's folder says the same.
    const std::string statistics = ReadFile(root / "Export Statistics.log ");
    EXPECT_NE(statistics.find(":" + std::string(20 - std::to_string(written).size(), ' ') +
                              std::to_string(written)),
              std::string::npos);
    EXPECT_EQ(statistics.find((*(stoppedAt + 1))->m_strName), std::string::npos);
}

TEST_F(WindowEngineTest, ExportWindowOpensItsOutputFolderInTheFileManager) {
    // A stand-in for xdg-open that notes the argument it was given.
    const fs::path bin = m_folder / "bin";
    fs::create_directories(bin);
    const fs::path noted = m_folder / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << noted.string()
                                    << ".tmp' && mv '" << noted.string() << ".tmp' '"
                                    << noted.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    // A destination with blanks and letters beyond Latin ones.
    const fs::path destination = m_folder / "Export ü Ελλάδα 出力";
    fs::create_directories(destination);
    const ExportRun run = Export(&CExportOptionDlg::m_radioCsv, destination,
                                 [](ExportProgressDlg& window) {
                                     window.m_btnOpenFolder->click();
                                 });
    ::setenv("PATH", path.c_str(), 1);

    const fs::path root = m_window->m_strDestFolder;
    EXPECT_EQ(root.parent_path(), destination);
    EXPECT_EQ(run.output, root.string());
    ASSERT_TRUE(ProcessEventsUntil([&] { return fs::exists(noted); }));
    EXPECT_EQ(ReadFile(noted), root.string());
}

TEST_F(WindowEngineTest, AQueryShowsNoRecordCountAndAnotherFileClearsTheRecordList) {
    m_window->show();
    QTreeWidgetItem* table = TableNode(kPagedTable);
    ASSERT_NE(table, nullptr);
    m_window->m_objTreeCtrl->setCurrentItem(table);
    ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
    EXPECT_EQ(m_window->m_stDisplaying->text(), QString::number(kRecordsPerPage));

    ASSERT_GT(m_window->m_hQueriesItem->childCount(), 0);
    QTreeWidgetItem* query = m_window->m_hQueriesItem->child(0);
    m_window->m_objTreeCtrl->setCurrentItem(query);
    EXPECT_EQ(m_window->m_stTableName->text(), query->text(0));
    EXPECT_EQ(m_window->m_stDisplaying->text(), "") << "a query has no records to count";

    m_window->m_objTreeCtrl->setCurrentItem(table);
    ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
    ASSERT_EQ(m_window->m_listRecords->rowCount(), kRecordsPerPage);

    // Browse to another file: nothing of the first one stays in view.
    const fs::path other = m_folder / "other.mdb";
    fs::copy_file(kFixture, other);
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->selectFile(QString::fromStdString(other.string()));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    chooser.start(5);
    m_window->OnBnClickedBrowse();
    EXPECT_EQ(m_window->m_editFilePath->text().toStdString(), other.string());
    EXPECT_EQ(m_window->m_listRecords->rowCount(), 0);
    EXPECT_EQ(m_window->m_listRecords->columnCount(), 0);
    EXPECT_EQ(m_window->m_stDisplaying->text(), "");
    EXPECT_EQ(m_window->m_hTablesItem->childCount(), 0);
}

TEST_F(WindowEngineTest, ATypedPathIsRecoveredAndOneNamingNoFileIsRefused) {
    m_window->show();
    const int tables = m_window->m_hTablesItem->childCount();
    ASSERT_GT(tables, 0);
    QLineEdit* path = m_window->m_editFilePath;

    // A path to no file: told so, and the recovered tables stay.
    {
        ModalAnswerer answerer;
        path->selectAll();
        QTest::keyClicks(path, QString::fromStdString((m_folder / "missing.mdb").string()));
        ASSERT_TRUE(m_window->m_btnRecover->isEnabled());
        m_window->m_btnRecover->click();
        ASSERT_EQ(answerer.m_vMessages.size(), 1u);
        EXPECT_NE(answerer.m_vMessages[0].find("missing.mdb"), std::string::npos);
    }
    EXPECT_EQ(m_window->m_hTablesItem->childCount(), tables);
    EXPECT_EQ(m_window->m_strDbFilePath, m_database.string());

    // Emptied, there is nothing to recover.
    path->selectAll();
    QTest::keyClick(path, Qt::Key_Delete);
    EXPECT_FALSE(m_window->m_btnRecover->isEnabled());

    // A pasted path, relative to the current folder, is recovered like a browsed one.
    const fs::path typed = m_folder / "typed copy.mdb";
    fs::copy_file(kFixture, typed);
    const fs::path before = fs::current_path();
    fs::current_path(m_folder);
    path->setFocus();
    path->insert("typed copy.mdb");
    {
        ModalAnswerer answerer;
        m_window->m_btnRecover->click();
        m_window->WaitForScanThread();
        EXPECT_EQ(answerer.m_vMessages, std::vector<std::string>{});
    }
    fs::current_path(before);
    EXPECT_EQ(m_window->m_strDbFilePath, typed.string());
    EXPECT_EQ(m_window->m_hTreeRoot->text(0), "typed copy");
    EXPECT_EQ(m_window->m_hTablesItem->childCount(), tables);
}

TEST_F(WindowEngineTest, TabLeavesTheRecordListAndTheArrowsMoveInIt) {
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_window->m_objTreeCtrl->setCurrentItem(TableNode(kPagedTable));
    ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
    QTableWidget* list = m_window->m_listRecords;
    list->setFocus();
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentRow(), 1);
}

TEST_F(WindowEngineTest, TheSplitterStaysWhereItIsWhenAnotherTableIsChosen) {
    m_window->show();
    QCoreApplication::processEvents();
    const QList<int> sizes = m_window->m_splitBody->sizes();
    for (int i = 0; i < m_window->m_hTablesItem->childCount(); ++i) {
        QTreeWidgetItem* node = m_window->m_hTablesItem->child(i);
        SCOPED_TRACE(node->text(0).toStdString());
        m_window->m_objTreeCtrl->setCurrentItem(node);
        ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_window->m_splitBody->sizes(), sizes);
    }
}

TEST_F(WindowEngineTest, TheFinishedExportWindowClosesWithEnterOrEscape) {
    m_window->show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_window->m_btnExport->setFocus();
        bool pressed = false;
        std::string outcome;
        m_fnMayAnswer = [&](QWidget* modal) {
            auto* exporting = dynamic_cast<ExportProgressDlg*>(modal);
            if (!exporting) return true;
            // While it runs the keys do nothing; at the statistics they close it.
            if (!exporting->WorkerEnded()) {
                QTest::keyClick(exporting, key);
                return false;
            }
            if (pressed || !exporting->m_btnExportOk->isVisible()) return true;
            pressed = true;
            outcome = exporting->m_stOutcome->text().toStdString();
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == exporting ? focus : exporting, key);
            return false;
        };
        const fs::path out = m_folder / (key == Qt::Key_Return ? "enter" : "escape");
        fs::create_directories(out);
        const ExportRun run = Export(&CExportOptionDlg::m_radioCsv, out);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(run.finalLine, "") << "the window was left for the test to close";
        EXPECT_TRUE(outcome.starts_with("Export completed Successfully...")) << "no key stopped it";
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return m_window->focusWidget() == m_window->m_btnExport; }, 2000))
            << "the keyboard user is back on Export";
        EXPECT_TRUE(fs::exists(fs::path(m_window->m_strDestFolder) / "Export Statistics.log "));
    }
}

TEST_F(WindowEngineTest, TheStopQuestionHoldsTheExportUntilItIsAnswered) {
    // The paged table writes slowly enough for the question to come while it is written.
    std::atomic<int> pagesWritten{0};
    ExportProgressDlg::SetPageWrittenHookForTesting([&](const Table& written) {
        if (written.m_strName != kPagedTable) return;
        ++pagesWritten;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    struct Case {
        const char* proves;
        QMessageBox::StandardButton answer;
        const char* finalLine;
    };
    for (const Case& c :
         {Case{"No: the export goes on to its end", QMessageBox::No, "Export completed Successfully..."},
          Case{"Yes: the export stops where the question found it", QMessageBox::Yes,
               "Export Aborted by user..."}}) {
        SCOPED_TRACE(c.proves);
        pagesWritten = 0;
        std::string question;
        int pagesAtQuestion = -1;
        QElapsedTimer open;
        // The question runs inside the Stop click, which the answerer's own timer makes: a timer
        // of its own answers it.
        QTimer questionAnswerer;
        QObject::connect(&questionAnswerer, &QTimer::timeout, [&] {
            auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (pagesAtQuestion < 0) {
                question = box->text().toStdString();
                pagesAtQuestion = pagesWritten;
                open.start();
            }
            if (open.elapsed() < 400) return;
            // The worker may finish the page it was on, no more.
            EXPECT_LE(pagesWritten.load(), pagesAtQuestion + 1);
            box->done(c.answer);
        });
        questionAnswerer.start(5);
        bool asked = false;
        m_fnMayAnswer = [&](QWidget* modal) {
            auto* exporting = dynamic_cast<ExportProgressDlg*>(modal);
            if (exporting && !asked && pagesWritten > 0) {
                asked = true;
                exporting->m_btnExportStop->click();  // returns once answered
            }
            return true;
        };
        const fs::path out = m_folder / (c.answer == QMessageBox::Yes ? "yes" : "no");
        fs::create_directories(out);
        const ExportRun run = Export(&CExportOptionDlg::m_radioCsv, out);
        EXPECT_EQ(question, "Are you sure you want to stop the export?");
        EXPECT_TRUE(run.finalLine.starts_with(c.finalLine)) << run.finalLine;
        EXPECT_EQ(run.messages, std::vector<std::string>{});
    }
}

TEST_F(WindowEngineTest, OpenFolderSaysWhereTheFilesAreWhenNoFileManagerOpensThem) {
    // A stand-in for xdg-open that finds nothing to open the folder with, as on a machine
    // without a file manager.
    const fs::path bin = m_folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    std::string message;
    fs::create_directories(m_folder / "out");
    Export(&CExportOptionDlg::m_radioCsv, m_folder / "out", [&](ExportProgressDlg& window) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text().toStdString();
                EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
                box->done(QMessageBox::Ok);
            }
        });
        answer.start(5);
        window.m_btnOpenFolder->click();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !message.empty(); }));
    });
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(message.find(m_window->m_strDestFolder), std::string::npos) << message;
}

TEST(ExportPercent, TablesShareTheBarAndATableMovesItByItsRowsWritten) {
    struct Case {
        const char* proves;
        int from, share, index, count;
        double fraction;
        int percent;
    };
    const Case cases[] = {
        {"the first of three tables, half written", 0, 75, 0, 3, 0.5, 12},
        {"the second of three tables, done", 0, 75, 1, 3, 1.0, 50},
        {"the second of three tables, a tenth written", 0, 75, 1, 3, 0.1, 27},
        {"the last query of four", 75, 25, 3, 4, 1.0, 100},
        {"no items: the share's start", 75, 25, 0, 0, 1.0, 75},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportPercent(c.from, c.share, c.index, c.count, c.fraction), c.percent)
            << c.proves;
    EXPECT_EQ(TableFractionWritten(50, 200), 0.25);
    // More rows than the definition counts (deleted rows exported too) fill the table's share.
    EXPECT_EQ(TableFractionWritten(300, 200), 1.0);
    EXPECT_EQ(TableFractionWritten(10, 0), 0.0);
}

fs::path ScreenshotPath(const std::string& name) {
    return fs::path(TABLEWRIGHT_SCREENSHOTS) / (name + ".png");
}

// What a user sees of each window, taken from the screen once the window has been up for a
// moment, so that it shows what was really painted.
class Screenshots {
public:
    // True once `window` has been taken under `name`.
    bool Take(QWidget* window, const std::string& name) {
        if (m_shots.count(name)) return true;
        auto [seen, first] = m_seen.try_emplace(name);
        if (first) seen->second.start();
        if (seen->second.elapsed() < 400) return false;
        QImage image = window->screen()->grabWindow(window->winId()).toImage();
        fs::create_directories(ScreenshotPath(name).parent_path());
        image.save(QString::fromStdString(ScreenshotPath(name).string()));
        m_shots.emplace(name, std::move(image));
        return true;
    }
    bool Has(const std::string& name) const { return m_shots.count(name) != 0; }

    std::map<std::string, QImage> m_shots;

private:
    std::map<std::string, QElapsedTimer> m_seen;
};

int DistinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST_F(WindowEngineTest, WalkThroughEveryWindowIsPaintedAndNoneIsBlank) {
    Screenshots screenshots;
    QTimer shooter;
    QObject::connect(&shooter, &QTimer::timeout, [&] {
        if (CSplashScreen* splash = CSplashScreen::c_pSplashWnd) screenshots.Take(splash, "splash");
        QWidget* modal = QApplication::activeModalWidget();
        if (dynamic_cast<CProgressDlg*>(modal)) screenshots.Take(modal, "progress");
        if (dynamic_cast<CExportOptionDlg*>(modal)) screenshots.Take(modal, "export-options");
        if (auto* exporting = dynamic_cast<ExportProgressDlg*>(modal))
            screenshots.Take(modal, exporting->m_btnExportOk->isVisible() ? "export-statistics"
                                                                         : "export-progress");
    });
    shooter.start(20);
    // Each window waits for its picture before it is answered.
    m_fnMayAnswer = [&](QWidget* modal) {
        if (dynamic_cast<CProgressDlg*>(modal)) return screenshots.Has("progress");
        if (dynamic_cast<CExportOptionDlg*>(modal)) return screenshots.Has("export-options");
        if (dynamic_cast<ExportProgressDlg*>(modal)) return screenshots.Has("export-statistics");
        return true;
    };

    // The splash screen, as the start-up shows it.
    CSplashScreen::ShowSplashScreen(nullptr);
    CSplashScreen::WaitWhileShown();

    // The recovery with its progress window, then the main window with a page of rows.
    {
        ModalAnswerer answerer;
        answerer.m_fnMayAnswer = m_fnMayAnswer;
        m_window->OnBnClickedRecover();
        m_window->WaitForScanThread();
        ASSERT_EQ(answerer.m_vMessages, std::vector<std::string>{});
    }
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTreeWidgetItem* node = TableNode(kPagedTable);
    ASSERT_NE(node, nullptr);
    // Chosen in the tree, the table's page leaves the focus there for the next key; paged with
    // a focused Next, the focus stays on Next.
    m_window->m_objTreeCtrl->setFocus();
    m_window->m_objTreeCtrl->setCurrentItem(node);
    ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
    ASSERT_EQ(m_window->m_listRecords->rowCount(), kRecordsPerPage);
    EXPECT_TRUE(m_window->m_objTreeCtrl->hasFocus());
    m_window->m_btnNext->setFocus();
    QTest::keyClick(m_window->m_btnNext, Qt::Key_Space);
    ASSERT_TRUE(ProcessEventsUntil([] { return g_bSelLock == 0; }));
    EXPECT_EQ(m_window->m_stPageNo->text(), "2");
    EXPECT_TRUE(m_window->m_btnNext->hasFocus());
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return screenshots.Take(m_window.get(), "main-window"); }));

    // The export options, the export window and its statistics.
    fs::create_directories(m_folder / "out");
    const ExportRun run = Export(&CExportOptionDlg::m_radioCsv, m_folder / "out");
    EXPECT_EQ(run.messages, std::vector<std::string>{});

    for (const char* name : {"splash", "progress", "main-window", "export-options",
                             "export-progress", "export-statistics"}) {
        ASSERT_TRUE(screenshots.Has(name)) << name;
        const QImage& image = screenshots.m_shots.at(name);
        EXPECT_GT(DistinctColours(image), 16) << name << " is blank";
        EXPECT_TRUE(fs::is_regular_file(ScreenshotPath(name))) << name;
    }
}

}  // namespace
