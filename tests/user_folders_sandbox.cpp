// Every test program keeps the per-user folders of the desktop conventions in a temporary folder
// of its own, made before any test runs and removed at its end, so that no test writes logs or
// temporary files into the real home folder. Programs started by a test inherit it.
#include <stdlib.h>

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
        for (const char* name : {"XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            const std::filesystem::path folder = m_root / name;
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    ~UserFoldersSandbox() {
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }

private:
    std::filesystem::path m_root;
};

const UserFoldersSandbox g_sandbox;

}  // namespace
