#include "Tarn/Core/FileHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

/// A fresh folder under the system's temporary folder, removed with its contents at the end, with
/// XDG_CONFIG_HOME pointed at it meanwhile.
class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarn-filehelpers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome = saved != nullptr;
        if (hadConfigHome) savedConfigHome = saved;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        if (hadConfigHome) {
            ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    bool hadConfigHome = false;
    std::string savedConfigHome;
};

TEST_F(FileHelpersTest, SettingsFolderIsPrivate) {
    const std::string path = GetSettingsPath();
    EXPECT_EQ(path, (folder / "tessary").string() + "/");
    EXPECT_EQ(Mode(folder / "tessary"), 0700u);
    // A folder others may write, or a link in its place, is refused.
    ::chmod((folder / "tessary").c_str(), 0777);
    EXPECT_EQ(GetSettingsPath(), "");
    fs::remove(folder / "tessary");
    fs::create_directories(folder / "real");
    ::chmod((folder / "real").c_str(), 0700);
    fs::create_directory_symlink(folder / "real", folder / "tessary");
    EXPECT_EQ(GetSettingsPath(), "");
}

// A new file takes the mode asked for (less the umask); a replaced regular file keeps its own.
TEST_F(FileHelpersTest, AtomicWritesGiveNewFilesTheirModeAndKeepAReplacedFilesMode) {
    const mode_t savedMask = ::umask(022);
    const fs::path file = folder / "settings.ini";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file, "a=1\n", 0600, &error)) << error;
    EXPECT_EQ(Mode(file), 0600u);
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(file, "a=2\n", 0600, &error)) << error;
    EXPECT_EQ(Mode(file), 0640u);
    const fs::path wide = folder / "wide.txt";
    ASSERT_TRUE(WriteFileAtomically(wide, "x", 0666, &error)) << error;
    EXPECT_EQ(Mode(wide), 0644u); // the umask applies
    ::umask(savedMask);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
