// The recovery progress window's table and status threads against a simulated engine that
// follows the hand-over protocol: every posted table and query reaches the tree exactly once,
// a stop at any phase ends every wait, and the window shows the phases' percentages.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "export/queries.h"
#include "foundations/program_globals.h"
#include "qt_wait.h"
#include "reader/table.h"
#include "ui/gui_thread.h"
#include "ui/progressdlg.h"

namespace {

using namespace std::chrono_literals;

// Where the simulated scan stops or fails, which decides how many tables and queries the target
// should end up with.
enum class StopAt {
    Never,
    DuringPageList,
    WhileTableHandedOver,  // from inside the tree's add of table `at`, before its acknowledgement
    NotADatabase,          // no stop: the scan fails right after the file is opened
};

// Stored as the scan's status when the file is not a database. The window's newest status line
// must then equal it.
constexpr const char* kFailure = "This file is highly corrupted and cannot be recovered.";

// BeforeQueries rejects the window from the scan thread just before the query phase begins.
enum class CloseAt { Never, BeforeQueries };

// userTables excludes the two system tables that are always put first. `at` counts those too: at =
// 3 stops after four hand-overs. A null percent or tablesFound means that label is not checked.
struct Case {
    const char* name;
    int userTables;
    int queries;
    StopAt stop;
    int at;
    CloseAt close;
    // What the window shows at the end.
    const char* percent;
    const char* tablesFound;
};

// The main window's side: records what the table thread hands it, in order.
class RecordingTarget : public RecoveredItemsTarget {
public:
    // Called from the table thread, hence the mutex. Setting m_bStop inside the add of index
    // m_nStopAtTable makes the scan's next loop check end the table phase after exactly that
    // table.
    void AddTableToTree(Table* table) override
    {
        std::lock_guard lock(m_mutex);
        m_vTables.push_back(table);
        if (m_nStopAtTable == static_cast<int>(m_vTables.size()) - 1)
            g_objProgressInfo.m_bStop = true;
    }
    void AddQueryToTree(Queries* query) override
    {
        std::lock_guard lock(m_mutex);
        m_vQueries.push_back(query);
    }
    // Reports m_bRunning, which the scan task clears when it returns. The stop-then-close test
    // sets it directly instead.
    bool RecoveryRunning() const override { return m_bRunning; }

    std::mutex m_mutex;
    std::vector<Table*> m_vTables;
    std::vector<Queries*> m_vQueries;
    // -1 never equals size() - 1 after a push, so by default no stop is raised.
    int m_nStopAtTable = -1;
    std::atomic<bool> m_bRunning{true};
};

// The engine's analysis as the run-status object sees it, with its stop checks.
bool SimulatedScan(CProgressInfo& info, std::vector<Table>& tables, std::vector<Queries>& queries,
                   const Case& c, CProgressDlg& window)
{
    // With 400 pages and a stop at page 200, the loop records 201 pages read before it ends.
    constexpr int kPages = 400;
    info.m_strStatus.store("Opened file successfully...");
    // Fails before any version, total or wait is stored. That is why this case expects no format
    // text and a bar of 0.
    if (c.stop == StopAt::NotADatabase) {
        info.m_strStatus.store(kFailure);
        info.m_bFailed = true;
        return false;
    }
    info.m_strDBVersion.store("MS-Access 2003");
    info.m_strStatus.store("Analyzing started");
    info.ResetReadPageEvent();
    info.m_nTotalPages = kPages;
    for (int page = 0; page < kPages && !info.m_bStop; ++page) {
        if (c.stop == StopAt::DuringPageList && page == kPages / 2)
            info.m_bStop = true;
        info.m_nPagesRead = page + 1;
    }
    info.m_nPagesRead = info.m_nTotalPages.load();
    info.m_nUnnamedTables = 1;
    info.m_strStatus.store("Unnamed tables found = 1");
    // The scan blocks at each of these waits. If the window side never answers, the scan never
    // returns and the first assertion of the main test fails with "the scan is still waiting".
    info.WaitReadPageEvent();
    info.m_strStatus.store("Analyzing Completed");
    info.WaitReadPageEvent();
    info.ResetReadPageEvent();
    // The two system tables are not counted: five entries give 3, which the window shows as "3
    // (3)".
    info.m_nTotalTables = static_cast<int>(tables.size()) - 2;
    info.m_strStatus.store("User tables found = " + std::to_string(info.m_nTotalTables.load()));
    info.WaitReadPageEvent();
    info.ResetReadPageEvent();
    // A stop raised during the page list skips the whole table phase, so no table is handed over.
    if (!info.m_bStop) {
        info.m_nTablesDone = 0;
        for (Table& table : tables) {
            if (info.m_bStop)
                break;
            ++info.m_nTablesDone;
            // System tables get no status line of their own but are still handed over.
            if (!table.m_strName.starts_with("ASys"))
                info.m_strStatus.store("Schema read of table : " + table.m_strName);
            info.HandOverTable(&table);
        }
    }
    // Set whether or not the table loop ran or was cut short.
    info.SetRecoveryTblEvent();
    // A stopped scan rebuilds no queries.
    if (info.m_bStop)
        return false;
    // The reject is posted to run on the window thread. The queries below are still handed over,
    // so the closed-window case still expects all of them in the target.
    if (c.close == CloseAt::BeforeQueries)
        PostToWindow(&window, [&window] { window.reject(); });
    // The copy of the first system table into the query database ends the table phase.
    info.m_bDone = true;
    for (Queries& query : queries)
        info.HandOverQuery(&query);
    info.m_bDone = true;
    info.m_strStatus.store("Initializing Tables.....");
    return c.stop == StopAt::Never;
}

TEST(ProgressWindow, EveryPostReachesTheTreeOnceAndEveryRunEnds)
{
    const Case cases[] = {
        {"normal run", 3, 2, StopAt::Never, 0, CloseAt::Never, "100%", "3 (3)"},
        {"only the two system tables", 0, 0, StopAt::Never, 0, CloseAt::Never, "100%", "0 (0)"},
        {"many tables and queries", 40, 25, StopAt::Never, 0, CloseAt::Never, "100%", "40 (40)"},
        {"stop during the page list", 3, 1, StopAt::DuringPageList, 0, CloseAt::Never, nullptr,
         "0 (0)"},
        {"stop while a table is handed over", 5, 1, StopAt::WhileTableHandedOver, 3,
         CloseAt::Never, nullptr, nullptr},
        {"not a database", 3, 1, StopAt::NotADatabase, 0, CloseAt::Never, nullptr, "0 (0)"},
        {"window closed before the queries", 2, 3, StopAt::Never, 0, CloseAt::BeforeQueries,
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProgressInfo& info = g_objProgressInfo;
        info.ResetRunStatus();

        std::vector<Table> tables(static_cast<std::size_t>(c.userTables) + 2);
        tables[0].m_strName = "ASysObjects";
        tables[1].m_strName = "ASysQueries";
        for (int i = 0; i < c.userTables; ++i)
            tables[static_cast<std::size_t>(i) + 2].m_strName = "Table" + std::to_string(i);
        std::vector<Queries> queries(static_cast<std::size_t>(c.queries));
        for (int i = 0; i < c.queries; ++i)
            queries[static_cast<std::size_t>(i)].m_strName = "Query" + std::to_string(i);

        RecordingTarget target;
        if (c.stop == StopAt::WhileTableHandedOver)
            target.m_nStopAtTable = c.at;

        // As the Recover command does: the scan starts, then the window with its two threads.
        std::promise<CProgressDlg*> windowReady;
        // The scan starts first but blocks until the window, built on this thread, passes its
        // pointer through the promise.
        auto scan = std::async(std::launch::async, [&] {
            CProgressDlg* window = windowReady.get_future().get();
            const bool succeeded = SimulatedScan(info, tables, queries, c, *window);
            if (succeeded) {
                info.m_bDone = true;
                info.SetRecoveryTblEvent();
                // Only a successful run posts the finished display to the window thread. Stopped
                // and failed runs leave the status thread to show their end.
                PostToWindow(window, [window] { window->ShowRecoveryFinished(); });
            }
            // Cleared on every path, so RecoveryRunning turns false once the scan is over.
            target.m_bRunning = false;
            return succeeded;
        });
        CProgressDlg window(target);
        window.show();
        windowReady.set_value(&window);

        // Polls rather than blocking on the future, so work posted to the window thread keeps
        // being carried out while the scan finishes.
        ASSERT_TRUE(ProcessEventsUntil([&] { return scan.wait_for(0s) == std::future_status::ready; }))
            << "the scan is still waiting";
        scan.get();
        // A stop at table 3 leaves the two system tables and the first two user tables, 4 in all.
        // A full run delivers every table. The other stops deliver none.
        const int expectedTables = c.stop == StopAt::WhileTableHandedOver ? c.at + 1
                                   : c.stop == StopAt::Never                 ? c.userTables + 2
                                                                             : 0;
        const std::size_t expectedQueries = c.stop == StopAt::Never ? queries.size() : 0;
        ASSERT_TRUE(ProcessEventsUntil([&] {
            std::lock_guard lock(target.m_mutex);
            return target.m_vQueries.size() == expectedQueries;
        }));
        // The status thread sees the end of the run and shows it by itself.
        const QString lastLine = c.stop == StopAt::Never         ? "Recovery Completed"
                                 : c.stop == StopAt::NotADatabase ? kFailure
                                                                  : "Recovery stopped at ";
        if (c.close == CloseAt::Never) {
            ASSERT_TRUE(ProcessEventsUntil([&] {
                return window.m_listStatus->count() > 0 &&
                       window.m_listStatus->item(0)->text().startsWith(lastLine) &&
                       window.m_btnStop->text() == "&Close";
            }));
        }
        QCoreApplication::processEvents();
        // The threads are ended before the recorded vectors are read without the mutex.
        window.EndThreads();
        QCoreApplication::processEvents();

        ASSERT_EQ(target.m_vTables.size(), static_cast<std::size_t>(expectedTables));
        for (int i = 0; i < expectedTables; ++i)
            EXPECT_EQ(target.m_vTables[static_cast<std::size_t>(i)], &tables[static_cast<std::size_t>(i)]);
        ASSERT_EQ(target.m_vQueries.size(), expectedQueries);
        for (std::size_t i = 0; i < expectedQueries; ++i)
            EXPECT_EQ(target.m_vQueries[i], &queries[i]);
        EXPECT_EQ(info.m_pCurTable.load(), nullptr);
        EXPECT_EQ(info.m_pCurQuery.load(), nullptr);

        if (c.close == CloseAt::BeforeQueries) {
            // Nothing is written into a closed window: the end of the scan leaves it as it was.
            EXPECT_TRUE(window.IsClosed());
            // A window closed mid-run is left as it was, so it never reaches 100%.
            EXPECT_NE(window.m_stPercent->text(), "100%");
            continue;
        }
        EXPECT_EQ(window.m_btnStop->text(), "&Close");
        const int bar = window.m_progressBar->value();
        if (c.percent) {
            EXPECT_EQ(window.m_stPercent->text(), c.percent);
            // "100%".chopped(1) is "100", so the bar's value must equal the label's number.
            EXPECT_EQ(bar, QString(c.percent).chopped(1).toInt());
        } else {
            // A stopped or failed run keeps the bar where it ended: no 75 % of a finished table
            // phase, no 100 %.
            EXPECT_LT(bar, 75);
            // Spaces are removed before the label is compared with the bar value.
            EXPECT_EQ(window.m_stPercent->text().remove(' '), QString::number(bar) + "%");
        }
        if (c.stop == StopAt::DuringPageList || c.stop == StopAt::WhileTableHandedOver) {
            EXPECT_EQ(window.m_listStatus->item(0)->text(),
                      QString("Recovery stopped at %1%").arg(bar));
        }
        if (c.stop == StopAt::NotADatabase) {
            EXPECT_EQ(bar, 0);
        }
        const QString shown = [&] {
            QStringList all;
            for (int i = 0; i < window.m_listStatus->count(); ++i)
                all << window.m_listStatus->item(i)->text();
            return all.join(" | ");
        }();
        EXPECT_EQ(shown.contains("Recovery Completed"), c.stop == StopAt::Never)
            << shown.toStdString();
        if (c.tablesFound) {
            EXPECT_EQ(window.m_stTablesFound->text(), c.tablesFound);
        }
        // Nothing here sets the database name, so the label stays empty.
        EXPECT_EQ(window.m_stDbName->text(), "");
        if (c.stop != StopAt::NotADatabase) {
            EXPECT_EQ(window.m_stFormat->text(), "MS-Access 2003");
        }
        // A status line is listed once, however many turns of the status thread see it.
        QStringList lines;
        // The list is newest first. removeDuplicates returns how many entries it dropped, so 0
        // means no line was repeated.
        for (int i = window.m_listStatus->count() - 1; i >= 0; --i)
            lines << window.m_listStatus->item(i)->text();
        EXPECT_EQ(lines.removeDuplicates(), 0) << lines.join(" | ").toStdString();
    }
    // g_objProgressInfo is global, so it is reset after the last case as well as before each one.
    g_objProgressInfo.ResetRunStatus();
}

TEST(ProgressWindow, PercentagesAreTruncatedAndZeroWithoutATotal)
{
    // The expected values are done * scale / total truncated: 1 * 50 / 3 = 16.67 gives 16, and 199
    // * 25 / 400 = 12.44 gives 12. A total of 0 or -1 gives 0.
    struct {
        int done, total, scale, percent;
    } const cases[] = {
        {1, 3, 50, 16}, {2, 3, 50, 33}, {3, 3, 50, 50}, {0, 0, 50, 0}, {5, -1, 25, 0},
        {199, 400, 25, 12}, {400, 400, 25, 25}, {1, 3, 75, 25}, {2, 3, 75, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(c.done, c.total, c.scale), c.percent)
            << c.done << "/" << c.total << " x " << c.scale;
    }
}

TEST(ProgressWindow, StopThenCloseResetsTheRunStatusOnlyOnceTheScanHasEnded)
{
    // Whether a scan is still running decides if closing may wipe the run status under it.
    for (const bool scanRunning : {true, false}) {
        SCOPED_TRACE(scanRunning ? "scan still running" : "scan ended");
        CProgressInfo& info = g_objProgressInfo;
        info.ResetRunStatus();
        RecordingTarget target;
        // Sets what RecoveryRunning reports while the window's buttons are clicked.
        target.m_bRunning = scanRunning;
        info.m_strDBVersion.store("MS-Access 2007");
        info.m_nTotalTables = 7;
        CProgressDlg window(target);
        window.show();
        window.OnBnClickedStop();
        EXPECT_TRUE(info.m_bStop);
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.m_btnStop->text() == "&Close"; }));
        // The second click closes the window. The run status is reset only when the scan has
        // ended; otherwise the stop flag, total and version stay for the running scan.
        window.OnBnClickedStop();
        EXPECT_TRUE(window.IsClosed());
        EXPECT_EQ(info.m_bStop.load(), scanRunning);
        EXPECT_EQ(info.m_nTotalTables.load(), scanRunning ? 7 : 0);
        EXPECT_EQ(info.m_strDBVersion.load(), scanRunning ? "MS-Access 2007" : "");
        // The window's threads are ended before it goes out of scope at the end of the loop body.
        window.EndThreads();
    }
    g_objProgressInfo.ResetRunStatus();
}

}  // namespace
