/*
 * Events that stay signalled until reset, built on a mutex and a condition variable, plus a
 * process-wide registry that gives every caller of the same name one shared event for as long as
 * anyone holds it. Set raises the flag under the lock and wakes all waiters; each wait returns
 * once the flag is up, or on timeout, on a stop request or when its give-up test holds.
 */
#include "foundations/platform_events.h"

#include <map>
#include <utility>

namespace platform {

ManualResetEvent::ManualResetEvent(std::string name) : m_name(std::move(name)) {}

void ManualResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

void ManualResetEvent::Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_set; });
}

bool ManualResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // False means the timeout ran out with the flag still clear.
    return m_changed.wait_for(lock, timeout, [this] { return m_set; });
}

bool ManualResetEvent::Wait(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait(lock, stop, [this] { return m_set; });
}

bool ManualResetEvent::WaitUnless(const std::function<bool()>& give_up) {
    std::unique_lock lock(m_mutex);
    // give_up is tested under the lock only at the start and on wake-ups, so whoever changes what
    // it tests must call Wake() afterwards.
    m_changed.wait(lock, [&] { return m_set || give_up(); });
    return m_set;
}

void ManualResetEvent::Wake() {
    // Taking the lock orders this call after any waiter's look at its condition, so a change
    // made before Wake() cannot slip between that look and the waiter going to sleep.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

std::shared_ptr<ManualResetEvent> OpenOrCreateEvent(std::string_view name) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::weak_ptr<ManualResetEvent>, std::less<>> registry;

    std::lock_guard lock(registry_mutex);
    auto it = registry.find(name);
    if (it != registry.end()) {
        // An expired entry, its last holder gone, is refilled with a fresh event under the same
        // key.
        if (auto existing = it->second.lock()) return existing;
    }
    auto event = std::make_shared<ManualResetEvent>(std::string(name));
    if (it != registry.end()) {
        it->second = event;
    } else {
        registry.emplace(std::string(name), event);
    }
    return event;
}

}  // namespace platform
