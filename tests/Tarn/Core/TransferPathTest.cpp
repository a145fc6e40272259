// The paths of a transfer inside a project folder: only plain relative paths that stay inside it
// once links are followed, and the download list's name beside a project file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "Tarn/Core/TransferPath.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;

/// A fresh folder of this test, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(fs::temp_directory_path() / ("tarn_transfer_path_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TEST(TransferPath, OnlyPlainRelativePathsInsideTheFolder) {
    const ScratchFolder folder;
    fs::create_directories(folder.Path() / "inside");
    fs::create_directory_symlink("/tmp", folder.Path() / "link");
    fs::create_symlink("/etc/hostname", folder.Path() / "inside" / "file-link.txt");
    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {{"a.png", true},      {"floor 1/Käse.png", true},
                          {"a/b/c.glb", true},  {"../a.png", false},
                          {"a/../../b", false}, {"/etc/passwd", false},
                          {"a\\b.png", false},  {"C:/x", false},
                          {"", false},          {"a//b", false},
                          {"./a", false},       {"link/escape.txt", false},
                          {"inside/..", false}, {"inside/file-link.txt", false}};
    for (const Case& c : cases) {
        fs::path out;
        EXPECT_EQ(ResolveTransferPath(folder.Path(), c.path, out), c.accepted) << c.path;
    }
    fs::path out;
    EXPECT_FALSE(ResolveTransferPath(folder.Path(), std::string("a\0b", 3), out));
    EXPECT_EQ(DownloadListPath("/p/Mall.tsproj"), fs::path("/p/Mall.download.asset"));
}

} // namespace
} // namespace Tarn
