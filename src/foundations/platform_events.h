#pragma once
// Named manual-reset events, shared by name within the process.
//
// A set event stays set until it is reset; a wait on a set event returns at once and leaves it
// set. Opening a name that is already open returns the same event, in whatever state it is in.
// An event lives as long as somebody holds it; once the last holder lets go, the next opening of
// its name makes a fresh, clear event.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace platform {

class ManualResetEvent {
public:
    explicit ManualResetEvent(std::string name);
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    const std::string& Name() const { return m_name; }

    void Set();
    void Reset();
    bool IsSet() const;

    // Blocks until the event is set.
    void Wait();
    // Blocks until the event is set or the timeout passes; true when it is set.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Blocks until the event is set or `stop` is requested; true when it is set. This is how an
    // owner ends a thread that would otherwise wait without limit.
    bool Wait(std::stop_token stop);
    // Blocks until the event is set or `give_up()` holds; true when it is set. Whoever changes
    // what `give_up` reads must call Wake() afterwards, or the waiter sleeps on.
    bool WaitUnless(const std::function<bool()>& give_up);
    // Makes every waiter look again at its give-up condition; the event's state is unchanged.
    void Wake();

private:
    const std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_set = false;
};

// The event registered under `name`, made (clear) when nobody holds one by that name.
std::shared_ptr<ManualResetEvent> OpenOrCreateEvent(std::string_view name);

}  // namespace platform
