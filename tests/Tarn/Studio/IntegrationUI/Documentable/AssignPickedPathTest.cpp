/*
 * Tests that a picked path is stored relative to the folder of the project file, or as picked when
 * there is no such folder, and that only a confirmed pick reaches the target.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/AssignPickedPathRelativeToProject.h"

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(PickedPath, RelativeToTheProjectFolderOrUnchangedWithoutOne) {
    struct Case {
        const char* picked;
        const char* project;
        const char* stored;
    };
    // Paths are normalised before they are compared: "/data/maps/./x/../c.h5" becomes
    // "/data/maps/c.h5", which is "c.h5" seen from "/data/maps".
    const Case cases[] = {
            {"/data/maps/tiles/a.png", "", "/data/maps/tiles/a.png"}, // unsaved project
            {"/data/maps/tiles/a.png", "/data/maps/p.tsproj", "tiles/a.png"},
            {"/data/other/b.glb", "/data/maps/p.tsproj", "../other/b.glb"},
            {"/data/maps/./x/../c.h5", "/data/maps/p.tsproj", "c.h5"},
            {"relative/d.png", "p.tsproj", "relative/d.png"}, // no parent folder: kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathRelativeToProject(c.picked, c.project), c.stored) << c.picked;
}

TEST(PickedPath, OnlyOkayChangesTheTarget) {
    std::string target = "before";
    const char* picked = "/abs/file.png";
    // Without an Okay the path is null, so it must not be turned into a string.
    AssignPickedPathRelativeToProject(&target, NFD::FileBrowser::Cancel, {nullptr});
    AssignPickedPathRelativeToProject(&target, NFD::FileBrowser::Error, {nullptr});
    EXPECT_EQ(target, "before");
    AssignPickedPathRelativeToProject(&target, NFD::FileBrowser::Okay,
                                      {picked}); // no current project
    EXPECT_EQ(target, "/abs/file.png");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
