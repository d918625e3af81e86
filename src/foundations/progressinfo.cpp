/*
 * Implements the run-status object's thread-shared parts: locked text, a stop flag tied to
 * "ReadPageEvent", and the two-event hand-over between the scan engine and the table thread.
 * HandOver posts a pointer, sets "RecoveryTblEvent" and blocks on "UpdateProgTblEvent";
 * TakePosted, on the table thread, takes what was posted and sets that event, which releases the
 * engine. ResetRunStatus clears all of it before a scan.
 */
#include "foundations/progressinfo.h"

#include <utility>

#include "foundations/platform_events.h"

std::string GuardedString::load() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

// Swapping moves the new text in under the lock, and the old text leaves with the parameter after
// the lock is released.
void GuardedString::store(std::string text) {
    std::lock_guard lock(m_mutex);
    m_text.swap(text);
}

bool GuardedString::empty() const {
    std::lock_guard lock(m_mutex);
    return m_text.empty();
}

// The value is stored before Wake so that a waiter re-reading its give-up condition sees it;
// waking first could let the waiter sleep on the old value.
void StopFlag::store(bool value) {
    m_value.store(value);
    if (m_watcher != nullptr) m_watcher->Wake();
}

// m_bStop is declared after m_hReadPageEvent, so the pointer it receives is already set; if those
// members were reordered, the flag would get null and never wake the page-read wait.
CProgressInfo::CProgressInfo()
    : m_hRecoveryTblEvent(platform::OpenOrCreateEvent("RecoveryTblEvent")),
      m_hUpdateProgTblEvent(platform::OpenOrCreateEvent("UpdateProgTblEvent")),
      m_hReadPageEvent(platform::OpenOrCreateEvent("ReadPageEvent")),
      m_hUpdateProgStatusEvent(platform::OpenOrCreateEvent("UpdateProgStatusEvent")),
      m_bStop(m_hReadPageEvent.get()) {}

CProgressInfo::~CProgressInfo() = default;

bool CProgressInfo::SetRecoveryTblEvent() {
    m_hRecoveryTblEvent->Set();
    return true;
}

bool CProgressInfo::ResetRecoveryTblEvent() {
    m_hRecoveryTblEvent->Reset();
    return true;
}

bool CProgressInfo::WaitRecoveryTblEvent() {
    m_hRecoveryTblEvent->Wait();
    return true;
}

bool CProgressInfo::WaitRecoveryTblEvent(std::stop_token stop) {
    return m_hRecoveryTblEvent->Wait(std::move(stop));
}

bool CProgressInfo::SetUpdateProgTblEvent() {
    m_hUpdateProgTblEvent->Set();
    return true;
}

bool CProgressInfo::ResetUpdateProgTblEvent() {
    m_hUpdateProgTblEvent->Reset();
    return true;
}

bool CProgressInfo::WaitUpdateProgTblEvent() {
    m_hUpdateProgTblEvent->Wait();
    return true;
}

bool CProgressInfo::SetReadPageEvent() {
    m_hReadPageEvent->Set();
    return true;
}

bool CProgressInfo::ResetReadPageEvent() {
    m_hReadPageEvent->Reset();
    return true;
}

bool CProgressInfo::WaitReadPageEvent() {
    return m_hReadPageEvent->WaitUnless([this] { return m_bStop.load(); });
}

bool CProgressInfo::ResetUpdateProgStatusEvent() {
    m_hUpdateProgStatusEvent->Reset();
    return true;
}

template <class T>
void CProgressInfo::HandOver(PostedPointer<T>& slot, T* item) {
    ResetUpdateProgTblEvent();
    slot.store(item);
    SetRecoveryTblEvent();
    // This blocks until TakePosted sets "UpdateProgTblEvent"; the reset after it leaves the event
    // clear for the next hand-over.
    WaitUpdateProgTblEvent();
    ResetUpdateProgTblEvent();
}

void CProgressInfo::HandOverTable(Table* table) { HandOver(m_pCurTable, table); }

void CProgressInfo::HandOverQuery(Queries* query) { HandOver(m_pCurQuery, query); }

bool CProgressInfo::TakePosted(const std::function<void(Table*)>& onTable,
                               const std::function<void(Queries*)>& onQuery) {
    bool took = false;
    if (Table* table = m_pCurTable.take()) {
        if (onTable) onTable(table);
        took = true;
    }
    if (Queries* query = m_pCurQuery.take()) {
        if (onQuery) onQuery(query);
        took = true;
    }
    // Both a table and a query taken in one wake get a single acknowledgement.
    if (took) SetUpdateProgTblEvent();
    return took;
}

void CProgressInfo::ResetRunStatus() {
    m_bStop = false;
    m_bDone = false;
    m_bFailed = false;
    for (auto* counter :
         {&m_nUnnamedTables, &m_nTotalTables, &m_nTablesDone, &m_nTotalPages, &m_nPagesRead})
        counter->store(0);
    m_strStatus.clear();
    m_pCurTable.store(nullptr);
    ResetRecoveryTblEvent();
    ResetUpdateProgTblEvent();
    ResetReadPageEvent();
    ResetUpdateProgStatusEvent();
}
