#pragma once
// The run-status object: the one place through which the recovery engine (on the scan thread)
// reports to the progress window's table and status threads and hands them each recovered table
// and rebuilt query, and through which the windows ask every worker to stop.
//
// Every shared field is safe to use from any thread:
//   - flags and counters are atomics: m_bStop.load(), m_nPagesRead.store(n),
//     m_nTablesDone.fetch_add(1), ...; m_bStop may also be written as `m_bStop = true`.
//   - texts are guarded copies: m_strStatus.load() returns a copy, m_strStatus.store(text)
//     replaces it under a lock.
//   - posted pointers are exchanged atomically: the engine posts with m_pCurTable.store(p), the
//     table thread takes with m_pCurTable.take(), which reads and clears in one step.
//
// Ending the threads of a run (at the next Recover and at exit), without killing any: set
// m_bStop and join the scan thread first (every wait of the engine ends under a stop, and the
// table thread still acknowledges hand-overs meanwhile); the status thread then ends by itself;
// the table thread, which waits for ever otherwise, is a std::jthread waiting through
// WaitRecoveryTblEvent(stop_token): request_stop() and join() end it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace platform {
class ManualResetEvent;
}

// Defined by the reader (one recovered table) and the query rebuilding (one saved query).
struct Table;
struct Queries;

// A text that one thread writes while another reads it.
class GuardedString {
public:
    GuardedString() = default;
    GuardedString(const GuardedString&) = delete;
    GuardedString& operator=(const GuardedString&) = delete;

    std::string load() const;
    void store(std::string text);
    void clear() { store(std::string()); }
    bool empty() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

// A pointer posted by one thread and taken by another.
template <class T>
class PostedPointer {
public:
    T* load() const noexcept { return m_ptr.load(); }
    void store(T* ptr) noexcept { m_ptr.store(ptr); }
    // Reads the pointer and clears it in one step, so a post is taken exactly once.
    T* take() noexcept { return m_ptr.exchange(nullptr); }

private:
    std::atomic<T*> m_ptr{nullptr};
};

// The stop flag: an atomic bool whose every change wakes the waits that watch it.
class StopFlag {
public:
    explicit StopFlag(platform::ManualResetEvent* watcher) : m_watcher(watcher) {}
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    bool load() const noexcept { return m_value.load(); }
    void store(bool value);
    StopFlag& operator=(bool value) {
        store(value);
        return *this;
    }
    operator bool() const noexcept { return load(); }

private:
    std::atomic<bool> m_value{false};
    platform::ManualResetEvent* m_watcher;
};

class CProgressInfo {
public:
    CProgressInfo();
    ~CProgressInfo();
    CProgressInfo(const CProgressInfo&) = delete;
    CProgressInfo& operator=(const CProgressInfo&) = delete;

    CProgressInfo* GetProgressInfo() { return this; }

    // The event operations return true; no caller needs to test them.
    bool SetRecoveryTblEvent();
    bool ResetRecoveryTblEvent();
    bool WaitRecoveryTblEvent();
    // The table thread's wait: also returns (false) when its owner asks it to end.
    bool WaitRecoveryTblEvent(std::stop_token stop);

    bool SetUpdateProgTblEvent();
    bool ResetUpdateProgTblEvent();
    bool WaitUpdateProgTblEvent();

    bool SetReadPageEvent();
    bool ResetReadPageEvent();
    // Returns when "ReadPageEvent" is set or m_bStop is true, at once when either holds already.
    // True when the event was set.
    bool WaitReadPageEvent();

    bool ResetUpdateProgStatusEvent();

    // The engine's side of a hand-over: clears the acknowledgement, posts the table (or query),
    // sets "RecoveryTblEvent", waits for the table thread's acknowledgement and clears it again.
    // The acknowledgement is cleared before the post, never after it: the table thread also looks
    // for posts when something else wakes it (the end of its table phase), and an acknowledgement
    // given before the clear would be wiped out, leaving the engine waiting for ever. Every
    // hand-over goes through these, so nothing is ever posted without being waited for.
    void HandOverTable(Table* table);
    void HandOverQuery(Queries* query);

    // The table thread's side of a hand-over: takes the posted table, then the posted query
    // (each read and cleared in one step, so taken exactly once), gives each to its handler (an
    // empty handler drops it) and then acknowledges with "UpdateProgTblEvent". A wake that finds
    // nothing posted is not acknowledged; false then.
    bool TakePosted(const std::function<void(Table*)>& onTable,
                    const std::function<void(Queries*)>& onQuery);

    // What the Recover command resets before a scan: the stop, done and failed flags, the
    // counters and the status line; no table posted; the four events reset. The file's name and
    // version stay as Browse and the last scan left them.
    void ResetRunStatus();

    // The four named manual-reset events: "RecoveryTblEvent", "UpdateProgTblEvent",
    // "ReadPageEvent", "UpdateProgStatusEvent".
    std::shared_ptr<platform::ManualResetEvent> m_hRecoveryTblEvent;
    std::shared_ptr<platform::ManualResetEvent> m_hUpdateProgTblEvent;
    std::shared_ptr<platform::ManualResetEvent> m_hReadPageEvent;
    std::shared_ptr<platform::ManualResetEvent> m_hUpdateProgStatusEvent;

    StopFlag m_bStop;
    std::atomic<bool> m_bDone{false};
    // The scan could not be run (no file, or not a database); m_strStatus says why, and is
    // written before this is set.
    std::atomic<bool> m_bFailed{false};

    std::atomic<std::int32_t> m_nUnnamedTables{0};
    std::atomic<std::int32_t> m_nTotalTables{0};
    std::atomic<std::int32_t> m_nTablesDone{0};
    std::atomic<std::int32_t> m_nTotalPages{0};
    std::atomic<std::int32_t> m_nPagesRead{0};

    PostedPointer<Table> m_pCurTable;
    PostedPointer<Queries> m_pCurQuery;

    GuardedString m_strStatus;
    GuardedString m_strDBName;
    GuardedString m_strDBVersion;

private:
    template <class T>
    void HandOver(PostedPointer<T>& slot, T* item);
};
