// Record-list paging: the time of one ReadNextRecords (one page of the record list) at the first
// page of a table and at a page near its end. The user reaches a late page by paging forward and
// comes back to it through the saved page starts, so both are measured from a saved start: a
// page must cost the same wherever it lies.
//   paging_bench FILE TABLE [repeats]
// Prints "page_first_us", "page_last_us" (medians) and "page_last/page_first".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundations/program_globals.h"
#include "reader/mdbrecovery.h"
#include "reader/rows.h"
#include "support/headless_progress.h"

namespace {

struct Position {
    int dataPage = 0;
    int row = 0;
    int slot = 0;
};

Position Save(const Table& table)
{
    return {table.m_nCurDataPage, table.m_nCurRow, table.m_nCurSlot};
}

void Restore(Table& table, const Position& p)
{
    table.m_nCurDataPage = p.dataPage;
    table.m_nCurRow = p.row;
    table.m_nCurSlot = p.slot;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: paging_bench FILE TABLE [repeats]\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string tableName = argv[2];
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;

    CMdbRecovery engine;
    bool scanned = false;
    {
        HeadlessProgress progress;
        scanned = engine.ScanMDB(file);
    }
    Table* table = nullptr;
    for (Table& t : g_vTables)
        if (t.m_strName == tableName)
            table = &t;
    if (!scanned || table == nullptr) {
        std::fprintf(stderr, "paging_bench: no table %s in %s\n", tableName.c_str(), file.c_str());
        return 1;
    }

    // Page forward through the whole table once, keeping every page's start.
    RowReadContext context;
    std::vector<RecordPageRow> rows;
    std::vector<Position> starts;
    Restore(*table, {-1, 0, 0});
    const auto walkStart = std::chrono::steady_clock::now();
    // Until the page that reaches the table's last slot.
    do {
        starts.push_back(Save(*table));
    } while (engine.ReadNextRecords(table, rows, context) == 1);
    const std::chrono::duration<double> walk = std::chrono::steady_clock::now() - walkStart;
    if (starts.size() < 20) {
        std::fprintf(stderr, "paging_bench: only %zu pages in %s\n", starts.size(),
                     tableName.c_str());
        return 1;
    }

    // Alternate the two pages so that both see the same machine.
    const Position first = starts.front();
    const Position last = starts[starts.size() - 10];
    std::vector<double> firstUs;
    std::vector<double> lastUs;
    auto timeOne = [&](const Position& at) {
        Restore(*table, at);
        const auto t0 = std::chrono::steady_clock::now();
        engine.ReadNextRecords(table, rows, context);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
            .count();
    };
    for (int i = 0; i < repeats; ++i) {
        firstUs.push_back(timeOne(first));
        lastUs.push_back(timeOne(last));
    }
    const double f = Median(firstUs);
    const double l = Median(lastUs);
    std::printf("pages %zu\n", starts.size());
    std::printf("page_walk_s %.3f\n", walk.count());
    std::printf("page_first_us %.1f\n", f);
    std::printf("page_last_us %.1f\n", l);
    std::printf("page_last/page_first %.2f\n", f > 0 ? l / f : 0.0);
    return 0;
}
