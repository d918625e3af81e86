#pragma once
// Stands in for the progress window's two threads in programs without windows (the headless
// driver, the benchmarks, the fuzz targets): the status thread ends a turn (ReadPageEvent) again
// and again, the table thread takes every posted table or query and acknowledges it, so that a
// scan never waits for a window that is not there.
#include <chrono>
#include <thread>

#include "foundations/program_globals.h"

class HeadlessProgress {
public:
    explicit HeadlessProgress(std::chrono::microseconds turn = std::chrono::microseconds(100))
        : m_status([turn](std::stop_token st) {
              while (!st.stop_requested()) {
                  g_objProgressInfo.SetReadPageEvent();
                  std::this_thread::sleep_for(turn);
              }
          }),
          m_tables([](std::stop_token st) {
              CProgressInfo& p = g_objProgressInfo;
              while (p.WaitRecoveryTblEvent(st)) {
                  p.ResetRecoveryTblEvent();
                  p.TakePosted({}, {});
              }
          })
    {
    }

private:
    std::jthread m_status;
    std::jthread m_tables;
};
