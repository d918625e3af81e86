#pragma once
// Stands in for the recovery progress window's two threads, so that a scan can run in a test:
// the headless stand-in's threads, which also record every table and query taken.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export/queries.h"
#include "foundations/program_globals.h"
#include "reader/table.h"
#include "support/headless_progress.h"

namespace test_progress {

class ProgressWindowStub {
public:
    struct Taken {
        const Table* table;
        std::string name;
        std::string status;  // the status line when it was taken
    };

    // `onTake` runs on the table thread for each table taken, before the acknowledgement.
    explicit ProgressWindowStub(std::function<void(std::size_t)> onTake = {})
        : m_onTake(std::move(onTake)) {
        g_objProgressInfo.ResetRunStatus();
        m_progress.emplace(
            std::chrono::microseconds(50),
            [this](Table* t) {
                std::size_t n = 0;
                {
                    std::lock_guard lock(m_mutex);
                    m_taken.push_back({t, t->m_strName, g_objProgressInfo.m_strStatus.load()});
                    n = m_taken.size();
                }
                if (m_onTake) m_onTake(n);
            },
            [this](Queries* q) {
                std::lock_guard lock(m_mutex);
                m_takenQueries.push_back(q);
            });
    }

    std::vector<Taken> TakenTables() {
        std::lock_guard lock(m_mutex);
        return m_taken;
    }

    std::vector<const Queries*> TakenQueries()
    {
        std::lock_guard lock(m_mutex);
        return m_takenQueries;
    }

private:
    std::function<void(std::size_t)> m_onTake;
    std::mutex m_mutex;
    std::vector<Taken> m_taken;
    std::vector<const Queries*> m_takenQueries;
    // Started once the run status is reset; ended first, before what its handlers fill.
    std::optional<HeadlessProgress> m_progress;
};

}  // namespace test_progress
