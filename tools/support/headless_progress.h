#pragma once
// Stands in for the progress window's two threads in programs without windows (the headless
// driver, the benchmarks, the fuzz targets, the tests): the status thread ends a turn
// (ReadPageEvent) again and again, the table thread takes every posted table or query and
// acknowledges it, so that a scan never waits for a window that is not there.
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "foundations/program_globals.h"

class HeadlessProgress {
public:
    // `onTable` and `onQuery` receive each table and query taken, on the table thread, before the
    // acknowledgement; without them what is taken is dropped.
    explicit HeadlessProgress(std::chrono::microseconds turn = std::chrono::microseconds(100),
                              std::function<void(Table*)> onTable = {},
                              std::function<void(Queries*)> onQuery = {})
        : m_onTable(std::move(onTable)),
          m_onQuery(std::move(onQuery)),
          m_status([turn](std::stop_token st) {
              while (!st.stop_requested()) {
                  g_objProgressInfo.SetReadPageEvent();
                  std::this_thread::sleep_for(turn);
              }
          }),
          m_tables([this](std::stop_token st) {
              CProgressInfo& p = g_objProgressInfo;
              while (p.WaitRecoveryTblEvent(st)) {
                  p.ResetRecoveryTblEvent();
                  p.TakePosted(m_onTable, m_onQuery);
              }
          }) {}
    // The table thread holds this object's handlers.
    HeadlessProgress(const HeadlessProgress&) = delete;
    HeadlessProgress& operator=(const HeadlessProgress&) = delete;

private:
    std::function<void(Table*)> m_onTable;
    std::function<void(Queries*)> m_onQuery;
    std::jthread m_status;
    std::jthread m_tables;
};
