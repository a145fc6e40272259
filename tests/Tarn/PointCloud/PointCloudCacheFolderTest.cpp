// The per-user cache folder: made private, never through a symbolic link.

#include "PointCloudTestSupport.h"

#include "Tarn/PointCloud/PointCloudCacheFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Points XDG_CACHE_HOME at a test folder for as long as the object lives. The destructor restores
// the old value even when a test returns early.
struct CacheHome {
    explicit CacheHome(const std::string& path) {
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells an unset variable from an empty one.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old, had = true;
        ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~CacheHome() {
        if (had) ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }
    std::string previous;
    bool had = false;
};

// Uses lstat, so a symbolic link reports its own mode and not its target's.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(PointCloudCacheFolder, PrivateFolderUnderTheUsersCacheHome) {
    PointCloudTest::TempFolder folder;
    const std::string home = (folder.path / "cache").string();
    CacheHome env(home);
    EXPECT_EQ(Tarn::PointCloudCacheFolder::root(), home + "/tessary/");
    EXPECT_EQ(ModeOf(home + "/tessary"), 0700u);
    // An existing folder open to others is narrowed.
    ::chmod((home + "/tessary").c_str(), 0777);
    // The second call finds the folder in place and has to reset its mode, not just create it.
    EXPECT_EQ(Tarn::PointCloudCacheFolder::root(), home + "/tessary/");
    EXPECT_EQ(ModeOf(home + "/tessary"), 0700u);
}

TEST(PointCloudCacheFolder, SymbolicLinkInItsPlaceIsRefused) {
    PointCloudTest::TempFolder folder;
    std::filesystem::create_directories(folder.path / "elsewhere");
    std::filesystem::create_directories(folder.path / "cache");
    // The link leads to a real folder, so a check that follows links would accept it.
    std::filesystem::create_directory_symlink(folder.path / "elsewhere", folder.path / "cache" / "tessary");
    CacheHome env((folder.path / "cache").string());
    // The capture has to exist before root() runs, or the message would be missed.
    PointCloudTest::LogCapture log;
    EXPECT_EQ(Tarn::PointCloudCacheFolder::root(), "");
    EXPECT_TRUE(log.contains("PointCloudCacheFolder::root() -> not a folder of its own")) << log.all();
}

} // namespace
