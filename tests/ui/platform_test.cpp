// The single-instance lock and the splash screen's rights notice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ui/single_instance.h"
#include "ui/splashscreen.h"

namespace {

// Pointing XDG_RUNTIME_DIR at a fresh mkdtemp directory keeps the lock file out of the real
// runtime directory and lets its path be checked exactly.
TEST(SingleInstance, ASecondHolderIsRefusedWhileTheFirstLives)
{
    char pattern[] = "/tmp/tw_lock_XXXXXX";
    const std::string runtime = mkdtemp(pattern);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    EXPECT_EQ(platform::InstanceLockPath("TwLockTest"), runtime + "/TwLockTest.lock");
    EXPECT_EQ(platform::AcquireInstanceLock("TwLockTest"), platform::InstanceLock::Acquired);
    // A second acquire of the same name in the same live process is refused, while a different
    // name gets its own lock.
    EXPECT_EQ(platform::AcquireInstanceLock("TwLockTest"), platform::InstanceLock::AlreadyHeld);
    EXPECT_EQ(platform::AcquireInstanceLock("TwOtherName"), platform::InstanceLock::Acquired);

    // The variable is restored, or removed if it was unset, so later code sees the environment as
    // it was.
    if (before)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
}

TEST(Splash, NoticeCarriesTheYearOfTheUtcDate)
{
    // 2025-12-31 23:30 UTC is already 2026 east of UTC; the notice keeps the UTC year.
    EXPECT_EQ(SplashRightsNotice(1767223800), "\u00a9 Copyright 2025 Kelvora Software ");
    // 1800 seconds later is the first second of the next UTC year, and the notice switches with
    // it.
    EXPECT_EQ(SplashRightsNotice(1767225600), "\u00a9 Copyright 2026 Kelvora Software ");
}

}  // namespace
