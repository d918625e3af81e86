// The hand-over between the scan thread and the progress window's two threads, run with real
// threads: a simulated engine posts tables and queries, a table thread and a status thread
// written the way the progress window runs them take them, and stop requests arrive at every
// phase of a run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundations/platform_events.h"
#include "foundations/progressinfo.h"

namespace {

using namespace std::chrono_literals;

// Stand-ins for posted records: only their addresses travel, they are never read.
struct Slot {
    int id;
};
Table* AsTable(Slot& s) { return reinterpret_cast<Table*>(&s); }
Queries* AsQuery(Slot& s) { return reinterpret_cast<Queries*>(&s); }

enum class StopAt {
    Never,
    BeforeFormatCheck,     // while the file is opened: the scan ends with failure
    DuringPageList,        // halfway through the page list
    CatalogWait,           // just before the wait at the end of the catalog mapping
    AnalyzedWait,          // just before the "Analyzing Completed" wait
    UserTablesWait,        // just before the "User tables found" wait
    BeforeTablePost,       // before table `at` is posted
    WhileTableHandedOver,  // the table thread receives table `at`, not yet acknowledged
    WhileQueryHandedOver,  // the table thread receives query `at`, not yet acknowledged
};

struct Scenario {
    const char* name;
    int tables;   // including the two system tables
    int queries;  // saved queries rebuilt after the table phase
    StopAt stop;
    int at;
};

// What one run did, as seen by each side.
struct Record {
    std::mutex mutex;
    std::vector<void*> posted;  // by the engine, in order
    std::vector<void*> tree;    // taken by the table thread, in order
    bool scanSucceeded = false;
    bool statusSawEnd = false;
    bool tableSawEnd = false;
};

// Counts running threads so that the test can tell a blocked one from a slow one.
class Running {
public:
    void Enter() {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void Leave() {
        {
            std::lock_guard lock(m_mutex);
            --m_count;
        }
        m_changed.notify_all();
    }
    bool WaitNone(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

class ProtocolRun {
public:
    ProtocolRun(CProgressInfo& info, const Scenario& sc) : p(info), sc(sc) {
        for (int i = 0; i < sc.tables; ++i) tables.push_back({i});
        for (int i = 0; i < sc.queries; ++i) queries.push_back({1000 + i});
    }

    // The Recover command: resets the object, then starts the scan thread and the two
    // progress threads.
    void Start() {
        p.ResetRunStatus();

        Launch(scanThread, [this](std::stop_token) { ScanThread(); });
        Launch(tableThread, [this](std::stop_token st) { TableThread(st); });
        Launch(statusThread, [this](std::stop_token st) { StatusThread(st); });
    }

    // Waits for the scan thread, then ends the progress threads as the next Recover does.
    // False when some thread is still blocked after the limit.
    bool Finish(std::chrono::seconds limit) {
        if (!scanEnded.WaitNone(limit)) return false;
        // A failed scan leaves the progress threads in their table phase until the user stops.
        if (!record.scanSucceeded) p.m_bStop = true;
        // The status thread ends by itself once the run is stopped or done; the table thread
        // waits until it is ended.
        if (!statusEnded.WaitNone(limit)) return false;
        tableThread.request_stop();
        return running.WaitNone(limit);
    }

    void Join() {
        scanThread.join();
        tableThread.join();
        statusThread.join();
    }

    CProgressInfo& p;
    Scenario sc;
    std::vector<Slot> tables;
    std::vector<Slot> queries;
    Record record;

private:
    template <class Body>
    void Launch(std::jthread& thread, Body body) {
        running.Enter();
        Running* own = &thread == &scanThread     ? &scanEnded
                       : &thread == &statusThread ? &statusEnded
                                                  : nullptr;
        if (own) own->Enter();
        thread = std::jthread([this, body, own](std::stop_token st) {
            body(st);
            if (own) own->Leave();
            running.Leave();
        });
    }

    void StopIf(StopAt point, int index = -1) {
        if (sc.stop == point && (index < 0 || index == sc.at)) p.m_bStop = true;
    }

    void Post(void* item) {
        std::lock_guard lock(record.mutex);
        record.posted.push_back(item);
    }

    // The engine's whole analysis, in the order of its steps.
    bool Engine() {
        p.m_strStatus.store("Opened file successfully...");
        StopIf(StopAt::BeforeFormatCheck);
        p.m_strDBVersion.store("MS-Access 2003");
        p.m_strStatus.store("Analyzing started");
        p.ResetReadPageEvent();
        if (p.m_bStop) return false;

        const int pages = 64;
        p.m_nTotalPages.store(pages);
        for (int i = 0; i < pages && !p.m_bStop; ++i) {
            if (i == pages / 2) StopIf(StopAt::DuringPageList);
            p.m_nPagesRead.store(i + 1);
        }
        p.m_nPagesRead.store(pages);

        StopIf(StopAt::CatalogWait);
        p.m_nUnnamedTables.store(1);
        p.m_strStatus.store("Unnamed tables found = 1");
        p.WaitReadPageEvent();

        StopIf(StopAt::AnalyzedWait);
        p.m_strStatus.store("Analyzing Completed");
        p.WaitReadPageEvent();
        p.ResetReadPageEvent();

        StopIf(StopAt::UserTablesWait);
        p.m_nTotalTables.store(sc.tables - 2);
        p.m_strStatus.store("User tables found = " + std::to_string(sc.tables - 2));
        p.WaitReadPageEvent();
        p.ResetReadPageEvent();

        bool copied = false;
        if (!p.m_bStop) {
            p.m_nTablesDone.store(0);
            for (int i = 0; i < sc.tables; ++i) {
                if (p.m_bStop) break;
                p.m_nTablesDone.fetch_add(1);
                p.m_strStatus.store("Schema read of table : T" + std::to_string(i));
                StopIf(StopAt::BeforeTablePost, i);
                if (p.m_bStop) break;
                Post(&tables[i]);
                p.HandOverTable(AsTable(tables[i]));
            }
        }
        p.SetRecoveryTblEvent();

        // The copy of the system tables stops early on a stop request, and then no query can be
        // read back; once copied, the queries are read to the end whatever happens.
        if (!p.m_bStop) {
            p.m_bDone.store(true);
            copied = true;
        }
        if (copied) {
            for (int i = 0; i < sc.queries; ++i) {
                Post(&queries[i]);
                p.HandOverQuery(AsQuery(queries[i]));
            }
        }
        p.m_bDone.store(true);
        p.m_strStatus.store("Initializing Tables.....");
        return true;
    }

    void ScanThread() {
        bool ok = Engine();
        record.scanSucceeded = ok;
        if (ok) {
            p.m_bDone.store(true);
            p.SetRecoveryTblEvent();
        }
    }

    void AddToTree(void* item) {
        std::lock_guard lock(record.mutex);
        record.tree.push_back(item);
        // The user presses Stop while this item's hand-over is under way.
        const bool isTable = item >= static_cast<void*>(tables.data()) &&
                             item < static_cast<void*>(tables.data() + tables.size());
        if (!isTable && !queries.empty() && sc.stop == StopAt::WhileQueryHandedOver &&
            item == &queries[sc.at])
            p.m_bStop = true;
        if (isTable && sc.stop == StopAt::WhileTableHandedOver && item == &tables[sc.at])
            p.m_bStop = true;
    }

    void TableThread(std::stop_token stop) {
        bool tablePhase = true;
        for (;;) {
            if (!p.WaitRecoveryTblEvent(stop)) return;  // ended by the next run
            p.ResetRecoveryTblEvent();
            if (tablePhase) {
                if (p.m_bStop || p.m_bDone.load()) {
                    tablePhase = false;
                    record.tableSawEnd = true;
                    p.SetReadPageEvent();
                } else {
                    int total = p.m_nTotalTables.load();
                    if (p.m_nTablesDone.load() > total) p.m_nTablesDone.store(total);
                }
            }
            p.TakePosted([this](Table* t) { AddToTree(t); }, [this](Queries* q) { AddToTree(q); });
        }
    }

    void StatusThread(std::stop_token stop) {
        std::string shownStatus;
        bool pagePhase = true;
        while (!stop.stop_requested()) {
            p.ResetUpdateProgStatusEvent();
            if (p.m_bStop || p.m_bDone.load()) {
                record.statusSawEnd = true;
                p.SetRecoveryTblEvent();
                p.SetReadPageEvent();
                return;
            }
            std::string status = p.m_strStatus.load();
            if (status != shownStatus) shownStatus = std::move(status);
            if (pagePhase) {
                int read = p.m_nPagesRead.load();
                if (read > 0 && read == p.m_nTotalPages.load()) {
                    pagePhase = false;
                    p.m_nTotalPages.store(0);
                    p.m_nPagesRead.store(0);
                }
            }
            p.SetReadPageEvent();
            std::this_thread::yield();
        }
    }

    Running running;
    Running scanEnded;
    Running statusEnded;
    std::jthread scanThread;
    std::jthread tableThread;
    std::jthread statusThread;
};

// A blocked thread cannot be ended from outside: report it and leave the process.
void RunOrDie(ProtocolRun& run) {
    run.Start();
    if (!run.Finish(20s)) {
        std::fprintf(stderr, "FATAL: a thread of scenario \"%s\" is still blocked\n", run.sc.name);
        std::fflush(stderr);
        std::_Exit(1);
    }
    run.Join();
}

std::vector<void*> Expected(ProtocolRun& run, int tablesPosted, bool queriesPosted) {
    std::vector<void*> out;
    for (int i = 0; i < tablesPosted; ++i) out.push_back(&run.tables[i]);
    if (queriesPosted)
        for (auto& q : run.queries) out.push_back(&q);
    return out;
}

TEST(HandOver, EveryPostTakenOnceInOrderAndAStopAtAnyPhaseEndsEveryWait) {
    struct Case {
        Scenario sc;
        int tablesPosted;
        bool queriesPosted;
        bool scanSucceeds;
    };
    const std::vector<Case> cases = {
        {{"normal run", 12, 5, StopAt::Never, 0}, 12, true, true},
        {{"only the two system tables", 2, 0, StopAt::Never, 0}, 2, false, true},
        {{"no queries", 7, 0, StopAt::Never, 0}, 7, false, true},
        {{"stop before the format check: scan fails", 6, 3, StopAt::BeforeFormatCheck, 0},
         0,
         false,
         false},
        {{"stop during the page list", 6, 3, StopAt::DuringPageList, 0}, 0, false, true},
        {{"stop before the catalog wait", 6, 3, StopAt::CatalogWait, 0}, 0, false, true},
        {{"stop before the analysed wait", 6, 3, StopAt::AnalyzedWait, 0}, 0, false, true},
        {{"stop before the user-tables wait", 6, 3, StopAt::UserTablesWait, 0}, 0, false, true},
        {{"stop before the first table is posted", 6, 3, StopAt::BeforeTablePost, 0},
         0,
         false,
         true},
        {{"stop before table 4 is posted", 6, 3, StopAt::BeforeTablePost, 4}, 4, false, true},
        {{"stop while table 0 is handed over", 6, 3, StopAt::WhileTableHandedOver, 0},
         1,
         false,
         true},
        {{"stop while table 3 is handed over", 6, 3, StopAt::WhileTableHandedOver, 3},
         4,
         false,
         true},
        {{"stop while the last table is handed over", 6, 3, StopAt::WhileTableHandedOver, 5},
         6,
         false,
         true},
        {{"stop while query 1 is handed over: the queries still arrive", 6, 3,
          StopAt::WhileQueryHandedOver, 1},
         6,
         true,
         true},
    };
    CProgressInfo info;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sc.name);
        for (int repeat = 0; repeat < 20; ++repeat) {
            ProtocolRun run(info, c.sc);
            RunOrDie(run);
            EXPECT_EQ(run.record.posted, Expected(run, c.tablesPosted, c.queriesPosted));
            EXPECT_EQ(run.record.tree, run.record.posted);
            EXPECT_EQ(run.record.scanSucceeded, c.scanSucceeds);
            EXPECT_TRUE(run.record.tableSawEnd);
            EXPECT_TRUE(run.record.statusSawEnd);
            EXPECT_EQ(info.m_pCurTable.load(), nullptr);
            EXPECT_EQ(info.m_pCurQuery.load(), nullptr);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Stops at arbitrary moments: whatever the timing, what was posted is exactly what reached the
// tree, in order, and every thread ends.
TEST(HandOver, StopAtRandomMomentsLosesNothingAndBlocksNothing) {
    CProgressInfo info;
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    for (int repeat = 0; repeat < 150; ++repeat) {
        ProtocolRun run(info, {"random stop", 40, 15, StopAt::Never, 0});
        const auto delay = std::chrono::microseconds(delayUs(rng));
        std::jthread stopper([&info, delay] {
            std::this_thread::sleep_for(delay);
            info.m_bStop = true;
        });
        RunOrDie(run);
        stopper.join();
        const auto& posted = run.record.posted;
        EXPECT_EQ(run.record.tree, posted) << "repeat " << repeat;
        // Tables form a prefix of the list; queries follow only after every table.
        int tablesPosted = 0;
        while (tablesPosted < static_cast<int>(posted.size()) &&
               posted[tablesPosted] == &run.tables[tablesPosted])
            ++tablesPosted;
        const size_t queriesPosted = posted.size() - static_cast<size_t>(tablesPosted);
        EXPECT_TRUE(queriesPosted == 0 || queriesPosted == run.queries.size())
            << "repeat " << repeat;
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
