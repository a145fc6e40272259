// The asset browser: grid columns, the list rebuilt on filter and asset changes, and the drop
// onto the views refused outside the navigation mode.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Windows/AssetBrowser.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;

// The command project with two textures and a model, current in the editor.
struct AssetFixture : CommandFixture {
    AssetFixture() {
        a1->assetType = kAssetTexture;
        a2->assetType = kAssetModel;
        a3 = Project::CreateItem<Asset>(project, "A3");
        a3->assetType = kAssetTexture;
        project->assets.push_back(a3);
        previous = DocumentContext::Instance().GetCurrentProject();
        DocumentContext::Instance().SetCurrentProject(project);
        project->selection.currentStage = s1;
        project->selection.currentLayer = l1;
        Manager().Reset();
    }
    ~AssetFixture() {
        Manager().Reset();
        DocumentContext::Instance().SetCurrentProject(previous);
    }
    Asset* a3 = nullptr;
    Project* previous = nullptr;
};

TEST(AssetBrowser, GridColumnsFollowTheWidth) {
    const std::pair<float, int> cases[] = {{500, 3}, {250, 1}, {299, 1},
                                           {300, 2}, {0, 1},   {1000, 5}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(AssetBrowser::ListColumnCount(width), columns) << width;
}

TEST(AssetBrowser, ListFollowsFilterAndAssetCountOrderedByKind) {
    AssetFixture f;
    Studio::Testing::HeadlessImGui imgui(ImVec2(600, 400));
    AssetBrowser& browser = AssetBrowser::Instance();
    browser.adopt(f.project);
    browser.mode = AssetBrowser::kModeBrowser;
    auto header = [&] {
        ImGui::NewFrame();
        ImGui::Begin("Asset");
        const bool filtered = browser.renderHeader();
        ImGui::End();
        ImGui::Render();
        return filtered;
    };
    EXPECT_FALSE(header());
    EXPECT_EQ(browser.assets, (std::vector<Asset*>{f.a1, f.a3, f.a2})); // textures, then the model
    // A filter term lists the matches even in browser mode.
    browser.setFilter("A3");
    EXPECT_TRUE(header());
    EXPECT_EQ(browser.assets, std::vector<Asset*>{f.a3});
    browser.setFilter("");
    // A new asset changes the count: the list is rebuilt at the next frame.
    Asset* a4 = Project::CreateItem<Asset>(f.project, "A4");
    f.project->assets.push_back(a4);
    header();
    EXPECT_EQ(browser.assets.size(), 4u);
    browser.adopt(nullptr);
}

TEST(AssetBrowser, ADropOutsideTheNavigationModeDoesNothing) {
    AssetFixture f;
    Studio::Testing::HeadlessImGui imgui(ImVec2(600, 400));
    ImGuiIO& io = ImGui::GetIO();
    AssetDrop result;
    const std::array<float, 4> rect{0, 0, 600, 400};
    // Drags the texture's badge from (20, 40) towards the middle, the drop target drawn each frame.
    auto frame = [&](ImVec2 mouse, bool down) {
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("Asset", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        AssetDeployBadge(f.a2);
        ImGui::End();
        result = AssetDropTarget(rect, {});
        ImGui::Render();
    };
    const std::size_t before = f.l1->items.size();
    for (int mode : {1, 0}) {
        DocumentContext::Instance().SetCurrentMode(mode);
        frame(ImVec2(20, 12), false);
        frame(ImVec2(20, 12), true);
        frame(ImVec2(200, 200), true);
        ASSERT_NE(ImGui::GetDragDropPayload(), nullptr);
        EXPECT_EQ(result.layer, nullptr);
        frame(ImVec2(300, 300), false);
        frame(ImVec2(300, 300), false);
    }
    // Without a view under the pointer no layer is found, so nothing is made in either mode.
    EXPECT_EQ(f.l1->items.size(), before);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
