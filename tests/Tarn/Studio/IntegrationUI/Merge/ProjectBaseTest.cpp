// The base kept beside a project: written whole and read back, and a missing or broken one
// read as none with the reason.

#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("tessary-base-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

TEST(ProjectBase, IsKeptBesideTheProjectAndReadBack) {
    Folder folder;
    const fs::path project = folder.path / "Mall.tsproj";
    std::ofstream(project) << "{\"stages\": [], \"note\": \"\xff\"}";
    std::string why;
    EXPECT_FALSE(ProjectBase::read(project, why));
    EXPECT_NE(why.find("no base"), std::string::npos);
    ASSERT_TRUE(ProjectBase::record(project, "s1", {{"Mall.tsproj", 7}, {"models/a.glb", 9}}, why))
            << why;
    EXPECT_EQ(ProjectBase::fileFor(project), folder.path / ".tessary" / "Mall.tsproj.base.json");
    auto base = ProjectBase::read(project, why);
    ASSERT_TRUE(base) << why;
    EXPECT_EQ(base->snapshotId, "s1");
    // The editor writes UTF-8 project files; a stray byte would be kept as U+FFFD.
    EXPECT_EQ(base->projectText, "{\"stages\": [], \"note\": \"\xef\xbf\xbd\"}");
    EXPECT_EQ(base->files,
              (std::map<std::string, std::uint32_t>{{"Mall.tsproj", 7}, {"models/a.glb", 9}}));
    // A later one replaces it whole, and nothing is left beside it.
    const ProjectBase later{"s2", "{}", {}};
    ASSERT_TRUE(later.write(project, why)) << why;
    base = ProjectBase::read(project, why);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->snapshotId, "s2");
    EXPECT_TRUE(base->files.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path / ".tessary"),
                            fs::directory_iterator()),
              1);
    // A broken one is none, and says why.
    std::ofstream(ProjectBase::fileFor(project)) << "{\"snapshot\": 3}";
    EXPECT_FALSE(ProjectBase::read(project, why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
