// The AR appendix and configuration inspectors under scripted input: choices are written in
// place without history entries, a configuration's rename is one undoable entry, and the
// custom-range candidates are the semantic shapes around the owner.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "Carto/AtlasPageTestSupport.h"
#include "Studio/IntegrationUI/EditableFramework/EditableFrameworkTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/FreshFolder.h"
#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableRegistrationsAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

class ARInsp : public Testing::InspectorFixture {
protected:
    ARInsp() {
        RegisterARModel();
        RegisterEditablesAR();
        RegisterAREditables(nullptr); // no default POI atlas
    }
    template <class T> T* AppendixOn(Identifiable* host) {
        return static_cast<T*>(host->GetOrCreateAppendix(typeid(T)));
    }
    /// The id of a combo drawn behind an edit button (its scope is the label).
    ImGuiID buttonCombo(const std::string& label) {
        return id([&] {
            ImGui::PushID(label.c_str());
            const ImGuiID result = ImGui::GetID(label.c_str());
            ImGui::PopID();
            return result;
        });
    }
    /// Opens a section header that starts closed.
    void openSection(const char* label, const std::function<void()>& body) {
        ImVec2 at;
        ASSERT_TRUE(locate(id(label), body, &at));
        click(at, body);
    }
};

TEST_F(ARInsp, ProjectAppendixSelectsGlobalConfigurationsInPlace) {
    auto* appendix = AppendixOn<AppendixARProject>(f.project);
    appendix->poiStyle = Project::CreateItem<POIStyleAR>(f.project, "POIStyle (Default)");
    auto* first = Project::CreateItem<IndicatorConfigAR>(f.project, "first");
    auto* second = Project::CreateItem<IndicatorConfigAR>(f.project, "second");
    appendix->indicatorConfig = first;
    auto body = show(appendix);
    const std::string combo = KeyedLabel("Global Indicator Config", "combo.config.indicator");
    // The section starts closed: no row is there.
    EXPECT_FALSE(hovered(body).count(buttonCombo(combo)));
    openSection("AR###AR", body);
    const int start = entries();
    ASSERT_TRUE(pickRow(buttonCombo(combo), 1, body)); // no empty row: row 1 is "second"
    EXPECT_EQ(appendix->indicatorConfig, second);
    EXPECT_EQ(entries(), start);
    // The path-finder row works the same way and its button opens that kind's window.
    auto* route = Project::CreateItem<PathFinderConfigAR>(f.project, "route");
    const std::string routeCombo =
            KeyedLabel("Global PathFinder Config", "combo.config.pathfinder");
    ASSERT_TRUE(pickRow(buttonCombo(routeCombo), 0, body));
    EXPECT_EQ(appendix->pathFinderConfig, route);
    ASSERT_NE(ViewTypeEditorBase::Find(typeid(PathFinderConfigAR)), nullptr);

    // The edit button opens the indicator configurations' window.
    ViewTypeEditorBase* editor = ViewTypeEditorBase::Find(typeid(IndicatorConfigAR));
    ASSERT_NE(editor, nullptr);
    editor->open = false;
    ImVec2 at;
    ASSERT_TRUE(locate(buttonCombo(combo), body, &at));
    click(ImVec2(14.0f, at.y), body);
    EXPECT_TRUE(editor->open);
    editor->open = false;

    // "Global POI Style" opens the POI style window over the project's one style, whose
    // inspector it shows; a second press leaves it as it is.
    ViewTypeEditorBase& styles = GetViewTypeEditor<POIStyleAR>();
    styles.open = false;
    ASSERT_TRUE(locate(idIn({"Global POI Style"}, kIconEdit), body, &at, 14.0f));
    for (int press = 0; press < 2; ++press) {
        click(at, body);
        EXPECT_TRUE(styles.open);
        EXPECT_FALSE(styles.showAddButton);
        frame([&] { ViewTypeEditorBase::RenderAll(); });
        ASSERT_EQ(styles.objects, std::vector<Identifiable*>{appendix->poiStyle});
        EXPECT_EQ(styles.selected, appendix->poiStyle);
    }
    styles.open = false;
    EXPECT_EQ(entries(), start);

    // "Miscellaneous" opens the window of the misc settings, which shows their editor.
    ASSERT_TRUE(locate(idIn({"Miscellaneous"}, kIconEdit), body, &at, 14.0f));
    click(at, body);
    EXPECT_TRUE(appendix->miscWindowOpen);
    draw(appendix);
    bool miscShown = false;
    for (ImGuiWindow* window : GImGui->Windows) {
        miscShown = miscShown ||
                    (std::string(window->Name).find("Miscellaneous##") != std::string::npos &&
                     window->WasActive);
    }
    EXPECT_TRUE(miscShown);
    appendix->miscWindowOpen = false;

    // An uneditable appendix draws disabled and closes its scope on every path (the frame
    // checks it), also with its section collapsed.
    appendix->state |= Statable::kUneditable;
    draw(appendix);
    openSection("AR###AR", body);
    draw(appendix);
}

TEST_F(ARInsp, StageAppendixFallsBackToTheGlobalConfigurationAndOffersAssetsOfItsKind) {
    auto* appendix = AppendixOn<AppendixARStage>(f.s1);
    auto* indicator = Project::CreateItem<IndicatorConfigAR>(f.project, "stage");
    appendix->indicatorConfig.Assign(indicator);
    auto body = show(appendix);
    const std::string combo = KeyedLabel("Indicator Config", "combo.config.indicator");
    ASSERT_TRUE(pickRow(buttonCombo(combo), 0, body)); // "(use global config)"
    EXPECT_EQ(appendix->indicatorConfig.target, nullptr);
    ASSERT_TRUE(pickRow(buttonCombo(combo), 1, body));
    EXPECT_EQ(appendix->indicatorConfig.target, indicator);
    // The stage's own path-finder configuration, or the global one.
    auto* route = Project::CreateItem<PathFinderConfigAR>(f.project, "route");
    const std::string routeCombo = KeyedLabel("PathFinder Config", "combo.config.pathfinder");
    ASSERT_TRUE(pickRow(buttonCombo(routeCombo), 1, body));
    EXPECT_EQ(appendix->pathFinderConfig.target, route);
    ASSERT_TRUE(pickRow(buttonCombo(routeCombo), 0, body)); // "(use global config)"
    EXPECT_EQ(appendix->pathFinderConfig.target, nullptr);

    // The map combo lists model assets only: a1 is one, a2 is not.
    f.a1->assetType = kAssetModel;
    f.a2->assetType = kAssetIBL;
    ASSERT_TRUE(pickRow(id(KeyedLabel("Map", "Map").c_str()), 1, body));
    EXPECT_EQ(appendix->map.asset, f.a1);
    ASSERT_TRUE(pickRow(id(KeyedLabel("IBL", "IBL").c_str()), 1, body));
    EXPECT_EQ(appendix->ibl.asset, f.a2);
}

TEST_F(ARInsp, ModelAppendixEditsRaiseItsChangeBitsWithoutHistory) {
    auto* appendix = AppendixOn<AppendixARModel>(f.m1);
    auto body = show(appendix);
    const int start = entries();
    ImVec2 at;
    ASSERT_TRUE(locate(id(KeyedLabel("Class ID", "Class ID").c_str()), body, &at));
    click(at, body);
    type("door", body);
    clickAway(body);
    EXPECT_EQ(appendix->classId, "door");
    EXPECT_NE(appendix->pending & AppendixARModel::kPendingClassId, 0u);

    ASSERT_TRUE(pickRow(id(KeyedLabel("Visibility", "Visibility").c_str()), 2, body));
    EXPECT_EQ(appendix->objectConfig.visibility, ObjectConfigAR::kAlways);
    EXPECT_EQ(entries(), start);
}

TEST_F(ARInsp, ModelStateMachineIsPickedThroughTheStoreAndKeptWithoutOne) {
    StateMachineStore& store = GetStateMachineStore();
    const auto installed = store.pick;
    UUID chosen;
    chosen.bytes[0] = 7;
    std::vector<std::string> labels;
    store.pick = [&](const char* label, UUID& fsm) {
        labels.emplace_back(label);
        if (fsm == chosen) return false;
        fsm = chosen;
        return true;
    };
    auto* a = AppendixOn<AppendixARModel>(f.m1);
    auto* b = AppendixOn<AppendixARModel>(f.m2);
    draw(a);
    EXPECT_EQ(labels, std::vector<std::string>{"FSM"});
    EXPECT_EQ(a->fsm, chosen);
    EXPECT_NE(a->pending & AppendixARModel::kPendingStateMachine, 0u);

    // One pick over a multiple selection gives every model the machine.
    f.project->selection.Select(f.m2);
    f.project->selection.Add(f.m1);
    f.project->selection.Add(f.g2);
    EditableMultipleBase* multiple = a->typeFactory()->editableMultiple();
    ASSERT_NE(multiple, nullptr);
    frame([&] { multiple->render(f.project, false); });
    EXPECT_EQ(b->fsm, chosen);
    EXPECT_NE(b->pending & AppendixARModel::kPendingStateMachine, 0u);

    // Without the editor's picker the row is left out and the machine kept.
    store.pick = nullptr;
    b->pending = 0;
    UUID kept = b->fsm;
    EXPECT_FALSE(PickStateMachine("FSM", kept));
    draw(b);
    EXPECT_EQ(b->fsm, chosen);
    EXPECT_EQ(b->pending & AppendixARModel::kPendingStateMachine, 0u);
    store.pick = installed;
}

TEST_F(ARInsp, MultipleSelectionWritesTheAppendicesItsObjectsHaveNow) {
    StateMachineStore& store = GetStateMachineStore();
    const auto installed = store.pick;
    UUID chosen;
    chosen.bytes[0] = 9;
    bool pickNow = false;
    store.pick = [&](const char*, UUID& fsm) {
        if (!pickNow) return false;
        fsm = chosen;
        return true;
    };
    f.project->selection.Select(f.m1);
    f.project->selection.Add(f.m2);
    AppendixOn<AppendixARModel>(f.m1);
    AppendixOn<AppendixARModel>(f.m2);
    EditableMultipleBase* multiple =
            AppendixOn<AppendixARModel>(f.m1)->typeFactory()->editableMultiple();
    ASSERT_NE(multiple, nullptr);
    frame([&] { multiple->render(f.project, false); });

    // The selection stays as it was while its models' appendices are replaced (to the inspector,
    // what a project opened after another at the same addresses looks like).
    ASSERT_TRUE(f.m1->RemoveAppendixOfType(typeid(AppendixARModel)));
    ASSERT_TRUE(f.m2->RemoveAppendixOfType(typeid(AppendixARModel)));
    auto* a = AppendixOn<AppendixARModel>(f.m1);
    auto* b = AppendixOn<AppendixARModel>(f.m2);
    pickNow = true;
    frame([&] { multiple->render(f.project, false); });
    EXPECT_EQ(a->fsm, chosen);
    EXPECT_EQ(b->fsm, chosen);
    EXPECT_NE(b->pending & AppendixARModel::kPendingStateMachine, 0u);
    store.pick = installed;
}

TEST_F(ARInsp, CustomRangeCandidatesAreTheSemanticShapesAroundTheOwner) {
    // p1 stands at (5, 0, -5) inside the square g1 of layer l1; g2 lies elsewhere on l2.
    f.p1->setPosition({5.0, 0.0, -5.0});
    Layer::SetSemanticArea(f.l1, true);
    const ObjectFilter filter = CustomRangeFilter(f.p1);
    EXPECT_TRUE(filter(nullptr, f.g1));
    EXPECT_FALSE(filter(nullptr, f.g2));
    Layer::SetSemanticArea(f.l1, false);
    EXPECT_FALSE(CustomRangeFilter(f.p1)(nullptr, f.g1)); // not a semantic area
    Layer::SetSemanticArea(f.l1, true);
    f.p1->setPosition({50.0, 0.0, -50.0});
    EXPECT_FALSE(CustomRangeFilter(f.p1)(nullptr, f.g1)); // outside the shape

    f.p1->setPosition({5.0, 0.0, -5.0});
    auto* appendix = AppendixOn<AppendixARCustomRange>(f.p1);
    auto body = show(appendix);
    ASSERT_TRUE(pickRow(id(KeyedLabel("Custom Range", "combo.custom.range").c_str()), 1, body));
    EXPECT_EQ(appendix->customRange.target, f.g1);
    ASSERT_TRUE(pickRow(id(KeyedLabel("Custom Range", "combo.custom.range").c_str()), 0, body));
    EXPECT_EQ(appendix->customRange.target, nullptr);
}

TEST_F(ARInsp, ConfigurationRenameIsOneUndoableEntry) {
    auto* config = Project::CreateItem<IndicatorConfigAR>(f.project, "before");
    auto body = show(config);
    const std::set<ImGuiID> rows = hovered(body);
    EXPECT_TRUE(rows.count(id("IndicatorConfigAR###IndicatorConfigAR")));
    EXPECT_TRUE(rows.count(id("Properties###Properties")));
    const int start = entries();
    ImVec2 at;
    ASSERT_TRUE(locate(id("Name###Name"), body, &at));
    click(at, body);
    type("x", body);
    clickAway(body);
    EXPECT_NE(config->GetName().find('x'), std::string::npos);
    EXPECT_EQ(entries(), start + 1);
    Testing::Undo();
    EXPECT_EQ(config->GetName(), "before");
}

TEST_F(ARInsp, MultipleModelsShareOneEditOfTheChangedRowOnly) {
    auto* a = AppendixOn<AppendixARModel>(f.m1);
    auto* b = AppendixOn<AppendixARModel>(f.m2);
    a->objectConfig.actionRange = 7.0f;
    b->objectConfig.actionRange = 9.0f;
    f.project->selection.Select(f.m1);
    f.project->selection.Add(f.m2);
    f.project->selection.Add(f.g1); // not a model: left alone
    EditableMultipleBase* multiple = a->typeFactory()->editableMultiple();
    ASSERT_NE(multiple, nullptr);
    auto body = [&] { multiple->render(f.project, false); };
    ASSERT_TRUE(pickRow(id(KeyedLabel("Visibility", "Visibility").c_str()), 1, body));
    for (AppendixARModel* appendix : {a, b}) {
        EXPECT_EQ(appendix->objectConfig.visibility, ObjectConfigAR::kNavigation);
    }
    EXPECT_EQ(a->objectConfig.actionRange, 7.0f);
    EXPECT_EQ(b->objectConfig.actionRange, 9.0f);
}

/// A default atlas that counts the times it is asked for and has none.
int defaultAtlasAsked = 0;
Carto::POIAtlas* CountedDefaultAtlas(Context*) {
    ++defaultAtlasAsked;
    return nullptr;
}

// An unset atlas shows the default atlas the registration hands in, and nothing without one.
TEST_F(ARInsp, AnUnsetPOIStyleAtlasAsksForTheDefaultHandedIn) {
    auto* poiStyle = Project::CreateItem<POIStyleAR>(f.project, "POIStyle");
    EditablePOIStyleAR::RefreshLoadedAtlas(*poiStyle);
    EXPECT_EQ(poiStyle->GetLoadedAtlas(), nullptr);
    EXPECT_EQ(defaultAtlasAsked, 0);
    RegisterAREditables(CountedDefaultAtlas);
    EditablePOIStyleAR::RefreshLoadedAtlas(*poiStyle);
    EXPECT_EQ(defaultAtlasAsked, 1);
    RegisterAREditables(nullptr);
    EditablePOIStyleAR::RefreshLoadedAtlas(*poiStyle);
    EXPECT_EQ(defaultAtlasAsked, 1);
}

TEST_F(ARInsp, POIStylePreviewCutsEachIconFromTheAtlasPage) {
    // Two icons, each a white bar across the top of its square, tinted red and blue on a clear
    // badge: the picture under an icon's texture rectangle is its colour at the top and clear at
    // the bottom, whatever place the packer gave it on the page.
    // A folder of its own: the shared test folder would dispose the fixture's project.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tarn_poi_preview_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)>
            cleanup(&folder, [](const std::filesystem::path* path) {
                std::error_code error;
                std::filesystem::remove_all(*path, error);
            });
    Testing::WriteBytes(
            folder / "Cafe_110700.svg",
            R"(<svg viewBox="0 0 64 64"><rect x="0" y="0" width="64" height="24" fill="white"/></svg>)");
    Testing::WriteBytes(
            folder / "Gate_-400506.svg",
            R"(<svg viewBox="0 0 64 64"><rect x="0" y="0" width="64" height="24" fill="white"/></svg>)");
    auto style = [](std::uint32_t icon) {
        Carto::POIStyle s = Carto::POIStyle::ElementDefaults();
        s.iconColor = icon;
        s.panelBackgroundColor = 0;
        s.panelOutlineColor = 0;
        return s;
    };
    const std::uint32_t red = Carto::POIStyle::Rgba(255, 0, 0, 255);
    const std::uint32_t blue = Carto::POIStyle::Rgba(0, 0, 255, 255);
    Carto::POIAtlas::Builder builder;
    builder.addIcon("Cafe", 110700, style(red), (folder / "Cafe_110700.svg").string().c_str());
    builder.addIcon("Gate", -400506, style(blue), (folder / "Gate_-400506.svg").string().c_str());
    builder.setMapIconSize(64).setVectorIconSize(128);
    ASSERT_TRUE(builder.save((folder / "poi.atlas").string().c_str()));
    const TarnTest::AtlasPage page = TarnTest::DecodePage(builder.build()->images[1]);
    ASSERT_GT(page.width, 0);

    Asset* asset = Project::CreateItem<Asset>(f.project, "poi");
    asset->assetType = kAssetAtlas;
    asset->path = folder / "poi.atlas";
    f.project->assets.push_back(asset);
    auto* poiStyle = Project::CreateItem<POIStyleAR>(f.project, "POIStyle");
    poiStyle->atlas.Set(asset);
    draw(poiStyle);
    const Carto::POIAtlas* atlas = poiStyle->GetLoadedAtlas();
    ASSERT_NE(atlas, nullptr);
    ASSERT_FALSE(atlas->isDefault());
    ASSERT_NE(atlas->getTexture(), nullptr);
    const ImTextureID texture = atlas->getTexture()->atlasTexture();
    ASSERT_NE(texture, nullptr);

    // The images drawn with the page texture, in entry order (Gate's code sorts first): the
    // 32 x 32 quad's top-left and bottom-right texture corners.
    struct Drawn {
        ImVec2 size, uv0, uv1;
    };
    std::vector<Drawn> drawn;
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != texture) continue;
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 6) {
                const ImDrawVert& a =
                        list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
                const ImDrawVert& c =
                        list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i + 2] + cmd.VtxOffset];
                drawn.push_back({ImVec2(c.pos.x - a.pos.x, c.pos.y - a.pos.y), a.uv, c.uv});
            }
        }
    }
    ASSERT_EQ(drawn.size(), 2u);
    // The page pixel under a point of the image: u, v of the quad's corners interpolated.
    auto pixel = [&page](const Drawn& image, float fx, float fy) {
        const float u = image.uv0.x + (image.uv1.x - image.uv0.x) * fx;
        const float v = image.uv0.y + (image.uv1.y - image.uv0.y) * fy;
        return page.at(std::min(int(u * float(page.width)), page.width - 1),
                       std::min(int(v * float(page.height)), page.height - 1));
    };
    const struct {
        const char* name;
        int strong; // the channel of its tint
    } expected[] = {{"Gate", 2}, {"Cafe", 0}};
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_FLOAT_EQ(drawn[i].size.x, 32.0f);
        EXPECT_FLOAT_EQ(drawn[i].size.y, 32.0f);
        const std::uint8_t* top = pixel(drawn[i], 0.5f, 0.15f);
        EXPECT_GT(top[3], 200);
        EXPECT_GT(top[expected[i].strong], 200);
        EXPECT_LT(top[2 - expected[i].strong], 60);
        EXPECT_LT(pixel(drawn[i], 0.5f, 0.85f)[3], 60); // the bottom of the badge is clear
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
