// Every test program keeps the per-user folders of the desktop conventions in a temporary folder
// of its own, made before any test runs and removed at its end, so that no test writes logs or
// temporary files into the real home folder. Programs started by a test inherit it.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class UserFoldersSandbox {
public:
    UserFoldersSandbox() {
        char pattern[] = "/tmp/tw_home_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        m_root = pattern;
        // The runtime folder holds the single-instance lock: test programs running side by
        // side each have their own.
        for (const char* name : {"XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const std::filesystem::path folder = m_root / name;
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    ~UserFoldersSandbox() {
        // A child process a test forked ends without taking its parent's folders away.
        std::error_code ec;
        if (!m_root.empty() && ::getpid() == m_owner) std::filesystem::remove_all(m_root, ec);
    }

private:
    std::filesystem::path m_root;
    pid_t m_owner = ::getpid();
};

const UserFoldersSandbox g_sandbox;

}  // namespace
