/*
 * Implements the single-instance guard as an exclusive, non-blocking flock on a per-user lock
 * file. The first process keeps the descriptor open, so the lock holds until it exits.
 */
#include "ui/single_instance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::string InstanceLockPath(std::string_view name)
{
    // An empty XDG_RUNTIME_DIR counts as unset. The fallback name carries the uid, so users
    // sharing /tmp do not block each other.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/" + std::string(name) + ".lock";
    return "/tmp/" + std::string(name) + "-" + std::to_string(getuid()) + ".lock";
}

InstanceLock AcquireInstanceLock(std::string_view name)
{
    const std::string path = InstanceLockPath(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return InstanceLock::Acquired;
    // LOCK_NB makes a held lock fail at once instead of waiting for the other process to exit.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return InstanceLock::AlreadyHeld;
    }
    // The descriptor stays open on purpose: the lock lasts as long as the process.
    return InstanceLock::Acquired;
}

}  // namespace platform
