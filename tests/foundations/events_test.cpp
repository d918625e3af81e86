/*
 * Checks the named events from platform::OpenOrCreateEvent and the CProgressInfo built on them.
 * Events are shared by name while a holder keeps one, stay set until reset, and a wait can be
 * ended by a stop token. CProgressInfo opens four events by fixed names and waits on the read-page
 * one while watching m_bStop. The threads are std::jthread, so they are joined when they leave
 * scope, and tests reset the events they set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundations/platform_events.h"
#include "foundations/program_globals.h"
#include "foundations/progressinfo.h"

namespace {

using namespace std::chrono_literals;

// Runs `wait` on a thread; true when it returned before the limit.
template <class Wait>
bool ReturnsWithin(std::chrono::milliseconds limit, Wait wait, std::jthread& thread,
                   std::atomic<bool>& returned) {
    // The thread is stored in the caller's jthread, which joins it later; if wait never returns,
    // that join blocks, so the caller must make the wait end first. The loop polls every
    // millisecond until returned is set or the limit passes.
    thread = std::jthread([wait, &returned] {
        wait();
        returned = true;
    });
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return returned;
}

// Opening a name while a holder exists returns the same object, so its set state is seen. A reset
// through one handle is seen by the next opener, and a different name gives a different event.
TEST(NamedEvent, SameNameGivesTheSameEventUnchanged) {
    auto first = platform::OpenOrCreateEvent("SameNameGivesTheSameEvent");
    first->Set();
    auto second = platform::OpenOrCreateEvent("SameNameGivesTheSameEvent");
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->IsSet());
    first->Reset();
    auto third = platform::OpenOrCreateEvent("SameNameGivesTheSameEvent");
    EXPECT_FALSE(third->IsSet());
    EXPECT_NE(platform::OpenOrCreateEvent("AnotherName"), first);
}

TEST(NamedEvent, ANameNobodyHoldsAnyMoreStartsClear) {
    platform::OpenOrCreateEvent("Released")->Set();  // last holder lets go at once
    // The temporary on the line above was the only holder, so this open creates a fresh event that
    // starts clear.
    EXPECT_FALSE(platform::OpenOrCreateEvent("Released")->IsSet());
}

// The event is reset first; one Set then wakes all four waiters, and the event stays set for later
// waits, WaitFor(0ms) included.
TEST(NamedEvent, ManualResetStaysSetForEveryWaiter) {
    auto event = platform::OpenOrCreateEvent("ManualReset");
    event->Reset();
    EXPECT_FALSE(event->WaitFor(10ms));
    std::atomic<int> woken{0};
    std::vector<std::jthread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            event->Wait();
            ++woken;
        });
    event->Set();
    waiters.clear();  // joins
    EXPECT_EQ(woken, 4);
    EXPECT_TRUE(event->IsSet());
    EXPECT_TRUE(event->WaitFor(0ms));
    event->Reset();
    EXPECT_FALSE(event->IsSet());
}

TEST(NamedEvent, AStopRequestEndsAWaitWithoutLimit) {
    auto event = platform::OpenOrCreateEvent("StopEndsWait");
    event->Reset();
    std::atomic<bool> result{true};
    std::jthread waiter([&](std::stop_token st) { result = event->Wait(st); });
    // The pause lets the waiter block before stop is requested; Wait(st) then returns false and
    // leaves the event clear.
    std::this_thread::sleep_for(20ms);
    waiter.request_stop();
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(event->IsSet());
}

// A second CProgressInfo opens the same-named events without resetting them, and its destruction
// leaves them as they were; the final resets clear the global's events again for later tests.
TEST(CProgressInfo, ASecondObjectLeavesTheEventsAsTheyAre) {
    CProgressInfo& info = g_objProgressInfo;
    info.SetRecoveryTblEvent();
    info.ResetUpdateProgTblEvent();
    info.SetReadPageEvent();
    {
        CProgressInfo second;  // as a second copy of the program would create them
        EXPECT_EQ(second.m_hRecoveryTblEvent, info.m_hRecoveryTblEvent);
        EXPECT_TRUE(second.m_hRecoveryTblEvent->IsSet());
        EXPECT_FALSE(second.m_hUpdateProgTblEvent->IsSet());
        EXPECT_TRUE(second.m_hReadPageEvent->IsSet());
    }
    EXPECT_TRUE(info.m_hRecoveryTblEvent->IsSet());
    EXPECT_TRUE(info.m_hReadPageEvent->IsSet());
    EXPECT_EQ(info.GetProgressInfo(), &g_objProgressInfo);
    EXPECT_EQ(info.m_hRecoveryTblEvent->Name(), "RecoveryTblEvent");
    EXPECT_EQ(info.m_hUpdateProgTblEvent->Name(), "UpdateProgTblEvent");
    EXPECT_EQ(info.m_hReadPageEvent->Name(), "ReadPageEvent");
    EXPECT_EQ(info.m_hUpdateProgStatusEvent->Name(), "UpdateProgStatusEvent");
    info.ResetRecoveryTblEvent();
    info.ResetReadPageEvent();
}

TEST(CProgressInfo, ReadPageWaitEndsWhenSetOrStopped) {
    struct Case {
        const char* name;
        bool setBefore;
        bool stopBefore;
        bool setLater;
        bool stopLater;
        bool expectSet;
    };
    // WaitReadPageEvent returns true when the event is set and false when m_bStop is true, whether
    // that happens before the wait or during it.
    const std::vector<Case> cases = {
        {"already set: returns at once", true, false, false, false, true},
        {"stop already requested: returns at once", false, true, false, false, false},
        {"set while waiting", false, false, true, false, true},
        {"stop requested while waiting", false, false, false, true, false},
    };
    CProgressInfo info;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        info.ResetReadPageEvent();
        // Assigning stopBefore in each case also clears the stop left by the previous case.
        info.m_bStop = c.stopBefore;
        if (c.setBefore) info.SetReadPageEvent();
        std::atomic<bool> returned{false};
        std::atomic<bool> wasSet{false};
        std::jthread waiter;
        // Generous when it should return, short when it should still be waiting.
        const auto limit = (c.setBefore || c.stopBefore) ? 5000ms : 50ms;
        const bool early = ReturnsWithin(
            limit, [&] { wasSet = info.WaitReadPageEvent(); }, waiter, returned);
        // Only the two "before" cases may return within the limit; the others must still be
        // waiting after 50 ms and are then released by a later set or stop, so join can finish.
        EXPECT_EQ(early, c.setBefore || c.stopBefore);
        if (c.setLater) info.SetReadPageEvent();
        if (c.stopLater) info.m_bStop.store(true);
        waiter.join();
        EXPECT_EQ(wasSet, c.expectSet);
    }
    info.m_bStop = false;
    info.ResetReadPageEvent();
}

TEST(CProgressInfo, TakeReturnsAPostOnce) {
    CProgressInfo info;
    int marker = 0;
    // The pointer is only stored and compared, never dereferenced.
    Table* table = reinterpret_cast<Table*>(&marker);
    info.m_pCurTable.store(table);
    // take hands back the stored pointer and leaves null behind, so a second take gets nullptr.
    EXPECT_EQ(info.m_pCurTable.take(), table);
    EXPECT_EQ(info.m_pCurTable.take(), nullptr);
}

// A reader never sees half of one text and half of another.
TEST(CProgressInfo, TextsAreReadWhole) {
    CProgressInfo info;
    // The two lengths differ widely, so a torn read would match neither text; an empty string is
    // what a read sees before the first store.
    const std::string a(300, 'a');
    const std::string b(5000, 'b');
    std::atomic<bool> done{false};
    std::jthread writer([&] {
        for (int i = 0; i < 20000; ++i) info.m_strStatus.store(i % 2 ? a : b);
        done = true;
    });
    // Read at least once even when the writer finishes before this loop starts (a loaded machine).
    do {
        std::string seen = info.m_strStatus.load();
        ASSERT_TRUE(seen.empty() || seen == a || seen == b);
    } while (!done);
}

}  // namespace
