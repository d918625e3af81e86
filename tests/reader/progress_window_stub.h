#pragma once
// Stands in for the recovery progress window's two threads, so that a scan can run in a test:
// the status thread ends a turn every few microseconds, the table thread takes every posted
// table and query and acknowledges it, as the real window does.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/queries.h"
#include "foundations/program_globals.h"
#include "reader/table.h"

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
        m_status = std::jthread([](std::stop_token st) {
            while (!st.stop_requested()) {
                g_objProgressInfo.SetReadPageEvent();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        m_tables = std::jthread([this](std::stop_token st) {
            CProgressInfo& p = g_objProgressInfo;
            while (p.WaitRecoveryTblEvent(st)) {
                p.ResetRecoveryTblEvent();
                p.TakePosted(
                    [this, &p](Table* t) {
                        std::size_t n = 0;
                        {
                            std::lock_guard lock(m_mutex);
                            m_taken.push_back({t, t->m_strName, p.m_strStatus.load()});
                            n = m_taken.size();
                        }
                        if (m_onTake)
                            m_onTake(n);
                    },
                    [this](Queries* q) {
                        std::lock_guard lock(m_mutex);
                        m_takenQueries.push_back(q);
                    });
            }
        });
    }
    ~ProgressWindowStub() {
        m_tables.request_stop();
        m_status.request_stop();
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
    std::jthread m_status;
    std::jthread m_tables;
};

}  // namespace test_progress
