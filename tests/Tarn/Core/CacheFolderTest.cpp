// The user's own cache folders: made private, refused when another can reach them.

#include "Tarn/Core/CacheFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CacheHome {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("tessary-cache-" + std::to_string(::getpid()));
    std::string previous;
    bool had = false;
    CacheHome() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old, had = true;
        ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    ~CacheHome() {
        if (had) ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

TEST(CacheFolder, PrivateFoldersUnderTheCacheHome) {
    CacheHome home;
    const std::string streaming = (home.root / "tessary" / "streaming").string();
    EXPECT_EQ(Tarn::CacheFolder::path("streaming"), streaming + "/");
    struct stat info {};
    ASSERT_EQ(::lstat(streaming.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat((home.root / "tessary").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (const char* name : {"", "..", "a/b"}) EXPECT_EQ(Tarn::CacheFolder::path(name), "") << name;
    // A link planted in a folder's place is refused.
    std::filesystem::create_directories(home.root / "elsewhere");
    std::filesystem::create_directory_symlink(home.root / "elsewhere",
                                              home.root / "tessary" / "linked");
    EXPECT_EQ(Tarn::CacheFolder::path("linked"), "");
}

// A cache home that does not exist yet is made, with every missing folder above it, private to
// the user; folders that were already there keep their mode.
TEST(CacheFolder, MissingCacheHomeIsMadePrivate) {
    CacheHome home;
    ::chmod(home.root.c_str(), 0755);
    const std::filesystem::path missing = home.root / "not" / "yet";
    ::setenv("XDG_CACHE_HOME", missing.c_str(), 1);
    EXPECT_EQ(Tarn::CacheFolder::path("streaming"),
              (missing / "tessary" / "streaming").string() + "/");
    for (const auto& [folder, mode] : {std::pair{home.root / "not", 0700}, std::pair{missing, 0700},
                                       std::pair{home.root, 0755}}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        EXPECT_EQ(info.st_mode & 0777, mode_t(mode)) << folder;
    }
}

// Folders of the user's that others can enter (a umask of 022 makes them so) are closed to
// others and used; only a folder another user owns is refused.
TEST(CacheFolder, OpenFoldersOfTheUserAreClosedAndOthersFoldersRefused) {
    CacheHome home;
    const std::filesystem::path app = home.root / "tessary";
    const std::filesystem::path streaming = app / "streaming";
    std::filesystem::create_directories(streaming);
    for (const auto& [folder, mode] : {std::pair{app, 0755}, std::pair{streaming, 0777}}) {
        ::chmod(folder.c_str(), mode_t(mode));
        EXPECT_EQ(Tarn::CacheFolder::path("streaming"), streaming.string() + "/") << folder;
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // Only the superuser can give a folder away; elsewhere this part cannot be arranged.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(streaming.c_str(), 65534, 65534), 0);
        ::chmod(streaming.c_str(), 0755);
        EXPECT_EQ(Tarn::CacheFolder::path("streaming"), "");
        struct stat info {};
        ASSERT_EQ(::lstat(streaming.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755u); // left as its owner made it
    }
}

} // namespace
