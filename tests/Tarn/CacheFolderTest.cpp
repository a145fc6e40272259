// The user's own cache folders: made private, refused when another can reach them.

#include "Tarn/Core/CacheFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points XDG_CACHE_HOME at an empty folder for the lifetime of the object, then restores the
// environment and deletes the folder. The process id in the name keeps test processes running side
// by side apart.
struct CacheHome {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("tessary-cache-" + std::to_string(::getpid()));
    std::string previous;
    // Tells a variable that was unset from one set to an empty string, so the destructor can
    // restore either.
    bool had = false;
    CacheHome() {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        // The value is copied before setenv, which may invalidate the pointer from getenv.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old, had = true;
        ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    ~CacheHome() {
        if (had) ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
        // The error_code overload reports failure without throwing, as an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

TEST(CacheFolder, PrivateFoldersUnderTheCacheHome) {
    CacheHome home;
    const std::string streaming = (home.root / "tessary" / "streaming").string();
    EXPECT_EQ(Tarn::CacheFolder::path("streaming"), streaming + "/");
    struct stat info {};
    // lstat does not follow links, so the mode checked is that of the entry itself.
    ASSERT_EQ(::lstat(streaming.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat((home.root / "tessary").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (const char* name : {"", "..", "a/b"}) EXPECT_EQ(Tarn::CacheFolder::path(name), "") << name;
    // A folder others can enter, or a link planted in its place, is refused.
    ::chmod(streaming.c_str(), 0755);
    EXPECT_EQ(Tarn::CacheFolder::path("streaming"), "");
    std::filesystem::create_directories(home.root / "elsewhere");
    std::filesystem::create_directory_symlink(home.root / "elsewhere",
                                              home.root / "tessary" / "linked");
    EXPECT_EQ(Tarn::CacheFolder::path("linked"), "");
}

} // namespace
