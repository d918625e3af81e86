#pragma once
// The single-instance guard: a named lock that the first copy of the program takes and holds
// until it exits. It stands in for a named mutex.
#include <string>
#include <string_view>

namespace platform {

enum class InstanceLock { Acquired, AlreadyHeld };

// Takes the lock `name` for the rest of the process's life. A lock that cannot be made at all
// (no writable runtime folder) counts as acquired, so the program still starts.
InstanceLock AcquireInstanceLock(std::string_view name);

// Where the lock file of `name` lives: the user's runtime folder, or the temporary folder.
std::string InstanceLockPath(std::string_view name);

}  // namespace platform
