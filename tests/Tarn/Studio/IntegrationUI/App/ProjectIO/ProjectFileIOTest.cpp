// Opening, saving and the built-in default project: file format, round trips, the recent list,
// normalisation, and failures that must leave the open project and the file on disk alone.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DirectEdits.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadBytes;
using Testing::TakeLogLines;
using Testing::AnyLineContains;
using Testing::WriteBytes;

class ProjectFileIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        TakeLogLines();
    }
    Project* Current() { return DocumentContext::Instance().GetCurrentProject(); }
    const std::vector<std::string>& Recent() {
        return GlobalContext::Instance().GetPreference()->recentProjects;
    }
    Testing::TestFolder folder;
};

struct TemplateLayer {
    std::int32_t id;
    const char* name;
    std::int32_t layerType;
    bool immutable;
    filament::math::float3 color;
    std::uint32_t usage;
    std::int32_t hint;
};

const TemplateLayer kTemplateLayers[] = {
        {2, "Reference", 2, true, {1.0f, 0.25f, 0.75f}, 0, 0},
        {3, "Ground", 3, true, {0.75f, 0.5f, 1.0f}, 0, 1},
        {4, "Block", 3, false, {1.0f, 0.75f, 1.0f}, 0, 2},
        {5, "Sector", 3, false, {0.5f, 0.5f, 1.0f}, 1, 3},
        {6, "Object", 3, false, {0.25f, 0.75f, 1.0f}, 0, 4},
        {7, "Facility", 3, false, {0.0f, 1.0f, 0.5f}, 0, 5},
        {14, "Misc", 3, false, {1.0f, 1.0f, 0.0f}, 0, 8},
        {8, "POI", 4, true, {1.0f, 0.75f, 0.25f}, 0, 6},
        {9, "Route", 5, true, {0.75f, 1.0f, 0.25f}, 0, 7},
        {10, "3D Object", 1, true, {1.0f, 0.5f, 0.25f}, 0, 0},
        {11, "Map Object", 1, true, {0.75f, 0.5f, 0.25f}, 2, 0},
        {12, "Street View", 6, true, {1.0f, 0.25f, 0.0f}, 0, 0},
        {13, "Labeling", 7, true, {0.75f, 1.0f, 1.0f}, 0, 0},
};

void ExpectTemplateLayers(const Stage& stage) {
    ASSERT_EQ(stage.layers.size(), std::size(kTemplateLayers));
    for (std::size_t i = 0; i < stage.layers.size(); ++i) {
        const Layer& layer = *stage.layers[i];
        const TemplateLayer& expected = kTemplateLayers[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(layer.GetName(), expected.name);
        EXPECT_EQ(layer.GetId(), expected.id);
        EXPECT_EQ(layer.layerType, expected.layerType);
        EXPECT_EQ((layer.state & Statable::kImmutable) != 0, expected.immutable);
        EXPECT_EQ(layer.color, expected.color);
        EXPECT_EQ(layer.usage, expected.usage);
        EXPECT_EQ(layer.hint, expected.hint);
        EXPECT_EQ(layer.stage, &stage);
        EXPECT_TRUE(layer.items.empty());
    }
}

TEST_F(ProjectFileIOTest, DefaultProjectIsTheIndoorTemplate) {
    GlobalContext::Instance().GetPreference()->AddRecentProject("/somewhere/old.tsproj");
    Project* project = CreateDefaultProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(Current(), project);
    EXPECT_EQ(project->GetName(), "Indoor Template");
    EXPECT_EQ(project->version, 2);
    EXPECT_TRUE(project->path.empty());
    EXPECT_EQ(project->checksum, 0u);
    EXPECT_FALSE(project->GetUUID().isNil());
    ASSERT_NE(project->root, nullptr);
    EXPECT_EQ(project->root->GetName(), "StageGroup (Default)");
    ASSERT_EQ(project->stages.size(), 1u);
    Stage& stage = *project->stages[0];
    EXPECT_EQ(stage.GetName(), "Stage");
    EXPECT_EQ(stage.GetId(), 1);
    EXPECT_EQ(stage.stageGroup, project->root);
    ExpectTemplateLayers(stage);
    // Every id of the project is its own, and new objects follow all of them.
    std::set<std::int32_t> ids;
    for (const auto& owned : project->OwnedObjects()) {
        if (Identifiable* object = owned.object->asIdentifiable();
            object != nullptr && object != project) {
            EXPECT_TRUE(ids.insert(object->GetId()).second) << object->GetId();
        }
    }
    EXPECT_EQ(*ids.rbegin(), project->idCounter.load());
    EXPECT_GE(project->idCounter.load(), 14);
    EXPECT_EQ(GlobalContext::Instance().GetTitleProject(), "New Project");
    EXPECT_EQ(Recent(), std::vector<std::string>{"/somewhere/old.tsproj"});
    EXPECT_FALSE(CommandManager::Get().CanUndo());
    EXPECT_FALSE(ProjectChangedSinceSave(project));
    // The first stage is asked to be focused.
    EXPECT_EQ(GlobalContext::Instance().TakeRequest(GlobalRequest::Focus).object, &stage);

    const UUID first = project->GetUUID();
    Project* second = CreateDefaultProject();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetUUID(), first);
    EXPECT_FALSE(ReferenceInfo::IsAlive(project));
}

TEST_F(ProjectFileIOTest, LocaleOfANewProjectFollowsThePreferenceOrTheSystem) {
    struct Case {
        std::int32_t setting;
        const char* systemLocale;
        std::int32_t expected;
    };
    const Case cases[] = {
            {1, "ja_JP.UTF-8", 1}, {-1, "ko_KR.UTF-8", 1}, {-1, "ja_JP", 4},
            {-1, "POSIX", 0},      {12, "de_DE.UTF-8", 6}, {9, "en_US", 9},
    };
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemLocale);
        ::setenv("LC_ALL", c.systemLocale, 1);
        GlobalContext::Instance().GetPreference()->locale = c.setting;
        Project* project = CreateDefaultProject();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->locale.primary, c.expected);
        for (int i = 0; i < LocaleConfig::kLocaleCount; ++i) {
            EXPECT_EQ(project->locale.flags[static_cast<std::size_t>(i)], i == c.expected ? 1 : 0);
        }
        EXPECT_EQ(LocaleConfig::Current(), project->locale);
    }
    if (saved != nullptr) {
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
    EXPECT_EQ(LocaleIndexFromName("xx_YY.zh_TW"), 3);
    EXPECT_EQ(LocaleIndexFromName(""), 0);
}

TEST_F(ProjectFileIOTest, SavedFileHasTheProjectFileLayout) {
    Project* project = CreateDefaultProject();
    const std::size_t toasts = ImGuiEx::ToastList().size();
    ASSERT_TRUE(Saver(project).SaveAs(folder / "new.json"));
    const fs::path saved = folder / "new.tsproj";
    EXPECT_FALSE(fs::exists(folder / "new.json"));
    EXPECT_EQ(project->path, saved);
    const std::string bytes = ReadBytes(saved);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.rfind("{\n    \"type\": \"Project\"", 0), 0u);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.back(), '}');
    const auto value = nlohmann::ordered_json::parse(bytes);
    const auto& layers = value["stages"][0]["layers"];
    ASSERT_EQ(layers.size(), std::size(kTemplateLayers));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i]["name"], kTemplateLayers[i].name);
        EXPECT_EQ(layers[i]["id"], kTemplateLayers[i].id);
        EXPECT_EQ(layers[i]["hint"], kTemplateLayers[i].hint);
    }
    EXPECT_EQ(value["meta"]["client"], "1.6.4-4");

    EXPECT_EQ(project->checksum, ComputeFileChecksum(saved));
    EXPECT_EQ(Recent().front(), saved.string());
    EXPECT_EQ(GlobalContext::Instance().GetTitleProject(), "new.tsproj");
    EXPECT_EQ(fs::current_path(), folder.Path());
    ASSERT_EQ(ImGuiEx::ToastList().size(), toasts + 1);
    EXPECT_EQ(ImGuiEx::ToastList().back().title, "Saved");
    EXPECT_EQ(ImGuiEx::ToastList().back().kind, 2);
    EXPECT_TRUE(AnyLineContains(TakeLogLines(), "Saver::Save() -> " + saved.string()));
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

    // Saving again without changes writes the same bytes and keeps the checksum.
    const std::uint32_t checksum = project->checksum;
    ASSERT_TRUE(Saver(project).Save());
    EXPECT_EQ(ReadBytes(saved), bytes);
    EXPECT_EQ(project->checksum, checksum);

    // The saved file replaces the old one whole, and keeps the permissions its owner gave it
    // (0604: what no usual umask makes of a new file's 0666).
    const auto mode = [&] { return fs::status(saved).permissions() & fs::perms::all; };
    const fs::perms chosen =
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(saved, chosen);
    ASSERT_TRUE(Saver(project).Save());
    EXPECT_EQ(mode(), chosen);
}

TEST_F(ProjectFileIOTest, SaveAsFixesTheExtensionAndRefusesFolders) {
    Project* project = CreateDefaultProject();
    fs::create_directories(folder / "maps");
    fs::create_directories(folder / "taken.tsproj");
    const struct {
        const char* given;
        const char* written; // null: refused
    } cases[] = {
            {"maps/floor", "maps/floor.tsproj"},
            {"floor.json", "floor.tsproj"},
            {"floor.tsproj", "floor.tsproj"},
            {"maps", nullptr},
            {"taken.json", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const fs::path before = project->path;
        const std::vector<std::string> recent = Recent();
        const bool ok = Saver(project).SaveAs(folder / c.given);
        EXPECT_EQ(ok, c.written != nullptr);
        if (c.written != nullptr) {
            EXPECT_EQ(project->path, folder / c.written);
            EXPECT_TRUE(fs::is_regular_file(folder / c.written));
        } else {
            EXPECT_EQ(project->path, before);
            EXPECT_EQ(Recent(), recent);
        }
    }
    // Saved twice under the same name: once in the list.
    EXPECT_EQ(Recent(), (std::vector<std::string>{(folder / "floor.tsproj").string(),
                                                  (folder / "maps/floor.tsproj").string()}));
    EXPECT_FALSE(Saver(nullptr).Save());
    project->path.clear();
    EXPECT_FALSE(Saver(project).Save());
}

template <class T> T* AddItem(Layer* layer, const std::string& name) {
    T* item = Project::CreateItem<T>(layer->GetOwner(), name);
    item->SetParent(layer);
    layer->items.push_back(item);
    return item;
}

TEST_F(ProjectFileIOTest, OpenSaveOpenGivesTheSameBytes) {
    Project* original = CreateDefaultProject();
    Stage* stage = original->stages[0];
    // Items of the plan kinds, linked to each other.
    Layer* shapes = stage->layers[1];
    Layer* pois = stage->layers[7];
    Layer* routes = stage->layers[8];
    auto* room = AddItem<GeometryItem>(shapes, "room 1");
    Tarn::Impl::FeatureD square;
    square.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
    square.segments.push_back({0, 4, Tarn::Impl::FeatureSegment::Contour, -1});
    square.flags = Tarn::Impl::FeatureD::KindPolygons;
    room->GetPlanShape()->data = square;
    auto* poi = AddItem<POIItem>(pois, "cafe");
    poi->textFull.texts[0] = "Bakery Cafe";
    poi->category = 10202;
    poi->SetGeometry(room);
    auto* a = AddItem<GraphNodeItem>(routes, "corner");
    auto* b = AddItem<GraphNodeItem>(routes, "lift");
    auto* edge = AddItem<GraphEdgeItem>(routes, "corridor");
    edge->from = a;
    edge->to = b;
    stage->label.texts[1] = "\xEC\xB8\xB5 1"; // UTF-8 is kept as it is
    stage->elevation = 3.25f;
    original->stages[0]->layers[2]->SetName("Block \"east\"");
    const fs::path first = folder / "first.tsproj";
    ASSERT_TRUE(Saver(original).SaveAs(first));
    const std::string bytes = ReadBytes(first);
    EXPECT_NE(bytes.find("\xEC\xB8\xB5 1"), std::string::npos);
    // The save streams the bytes of the project's whole tree printed with four spaces.
    nlohmann::ordered_json tree;
    ASSERT_TRUE(ProjectFileWriter<Project>{}.Write(*original, tree));
    EXPECT_TRUE(bytes == tree.dump(4));
    const UUID uuid = original->GetUUID();
    const UUID stageUuid = stage->GetUUID();
    // The original objects go with their project when the file is opened.
    const UUID roomUuid = room->GetUUID(), poiUuid = poi->GetUUID(), edgeUuid = edge->GetUUID();
    const UUID aUuid = a->GetUUID(), bUuid = b->GetUUID();

    ASSERT_TRUE(OpenProject(first.string()));
    Project* opened = Current();
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(ReferenceInfo::IsAlive(original));
    EXPECT_EQ(opened->GetUUID(), uuid);
    EXPECT_EQ(opened->path, first);
    EXPECT_EQ(opened->checksum, ComputeFileChecksum(first));
    ASSERT_EQ(opened->stages.size(), 1u);
    EXPECT_EQ(opened->stages[0]->GetUUID(), stageUuid);
    EXPECT_EQ(opened->stages[0]->layers[2]->GetName(), "Block \"east\"");
    ASSERT_EQ(opened->stages[0]->layers[1]->items.size(), 1u);
    EXPECT_EQ(opened->FindItem(roomUuid)->asGeometryItem()->GetPlanShape()->data.vertices.size(),
              4u);
    ASSERT_EQ(opened->stages[0]->layers[8]->items.size(), 3u);
    auto* openedPoi = opened->FindItem(poiUuid);
    ASSERT_NE(openedPoi, nullptr);
    ASSERT_NE(openedPoi->asPOIItem(), nullptr);
    EXPECT_EQ(openedPoi->asPOIItem()->textFull.texts[0], "Bakery Cafe");
    EXPECT_EQ(openedPoi->asPOIItem()->geometry, opened->FindItem(roomUuid));
    auto* openedEdge = opened->FindItem(edgeUuid)->asGraphEdgeItem();
    ASSERT_NE(openedEdge, nullptr);
    EXPECT_EQ(openedEdge->from, opened->FindItem(aUuid));
    EXPECT_EQ(openedEdge->to, opened->FindItem(bUuid));
    EXPECT_FALSE(CommandManager::Get().CanUndo());
    EXPECT_FALSE(ProjectChangedSinceSave(opened));
    EXPECT_EQ(GlobalContext::Instance().GetTitleProject(), "first.tsproj");
    EXPECT_TRUE(AnyLineContains(TakeLogLines(), "Loader::InflateProject() -> " + first.string()));

    const fs::path second = folder / "second.tsproj";
    ASSERT_TRUE(Saver(opened).SaveAs(second));
    EXPECT_EQ(ReadBytes(second), bytes);

    // A change shows, and saving clears it.
    opened->stages[0]->layers[0]->SetName("Reference 2");
    EXPECT_TRUE(ProjectChangedSinceSave(opened));
    ASSERT_TRUE(Saver(opened).Save());
    EXPECT_FALSE(ProjectChangedSinceSave(opened));
}

TEST_F(ProjectFileIOTest, RecentListHoldsFiveWithoutDuplicates) {
    Project* project = CreateDefaultProject();
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(folder / ("p" + std::to_string(i) + ".tsproj"));
        ASSERT_TRUE(Saver(project).SaveAs(files.back()));
    }
    GlobalContext::Instance().GetPreference()->recentProjects.clear();
    for (const fs::path& file : files) {
        ASSERT_TRUE(OpenProject(file.string()));
    }
    std::vector<std::string> expected;
    for (int i = 5; i >= 1; --i) {
        expected.push_back(files[static_cast<std::size_t>(i)].string());
    }
    EXPECT_EQ(Recent(), expected);
    ASSERT_TRUE(OpenProject(files[3].string()));
    EXPECT_EQ(Recent(),
              (std::vector<std::string>{files[3].string(), files[5].string(), files[4].string(),
                                        files[2].string(), files[1].string()}));
}

TEST_F(ProjectFileIOTest, FailedOpenLeavesTheOpenProjectAlone) {
    Project* project = CreateDefaultProject();
    const fs::path good = folder / "good.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(good));
    std::string valid = ReadBytes(good);
    auto without = [&](const std::string& key) {
        auto value = nlohmann::ordered_json::parse(valid);
        value.erase(key);
        return value.dump(4);
    };
    // Minimal project texts around a list of stage groups; groups and stages name each other by
    // id, and the root group by "root".
    auto groups = [](const char* root, const char* stageGroups, const char* stages = "[]",
                     const char* uid = "9") {
        return std::string("{\"root\": ") + root + ", \"stageGroups\": " + stageGroups +
               ", \"stages\": " + stages + ", \"assets\": [], \"meta\": {\"uid\": " + uid + "}}";
    };
    auto group = [](int id, int parent) {
        return "{\"type\": \"StageGroup\", \"id\": " + std::to_string(id) +
               ", \"itemType\": 12, \"stageGroup\": " +
               (parent == 0 ? std::string("\"\"") : std::to_string(parent)) + "}";
    };
    const std::string root = group(1, 0);
    const std::string stage =
            R"([{"type": "Stage", "id": 2, "itemType": 0, "stageGroup": 1, "layers": []}])";
    const std::string nulAt = "(at byte " + std::to_string(valid.size() + 1) + ")";
    const struct {
        const char* name;
        std::string text; // empty: the file does not exist
        const char* logged;
        const char* told;             // the reason the author reads, in words
        const char* reason = nullptr; // what the log line says in detail
    } cases[] = {
            {"missing", "", "Loader::load() -> file does not exists : ", "does not exist"},
            {"truncated", valid.substr(0, valid.size() / 2),
             "Loader::load() -> invalid format : ", "ends too early"},
            {"trailing", valid + "\n{}",
             "Loader::load() -> invalid format : ", "not a project file"},
            // The parser takes a NUL byte for the end of its input: the file was opened as
            // the project before it, and the text after it (a damaged list of properties
            // there hung the read of their kept orders) was still read by other means.
            {"nul", valid + std::string("\0{\"x\": [", 9),
             "Loader::load() -> invalid format : ", "not a project file", nulAt.c_str()},
            {"utf8", "{\"name\": \"\xC3\x28\"}",
             "Loader::load() -> invalid format : ", "not UTF-8"},
            {"random", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x1b[2J", 22),
             "Loader::load() -> invalid format : ", "not a project file"},
            {"array", "[1, 2]",
             "Loader::InflateProject() -> invalid format : ", "not a project this editor"},
            {"no_meta", without("meta"),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor"},
            {"no_stages", without("stages"),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor"},
            {"stages_number", "{\"stages\": 5, \"assets\": [], \"meta\": {\"uid\": 1}}",
             "Loader::InflateProject() -> invalid format : ", "not a project this editor"},
            // A group that is its own parent used to stay linked to itself and overflow the
            // stack once the project had already replaced the open one.
            {"group_own_parent", groups("1", ("[" + root + ", " + group(2, 2) + "]").c_str()),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "stage groups form a cycle"},
            {"groups_cycle",
             groups("1", ("[" + root + ", " + group(2, 3) + ", " + group(3, 2) + "]").c_str()),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "stage groups form a cycle"},
            {"groups_long_cycle",
             groups("1", ("[" + root + ", " + group(2, 4) + ", " + group(3, 2) + ", " +
                          group(4, 3) + "]")
                                 .c_str()),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "stage groups form a cycle"},
            {"root_below_a_group",
             groups("1", ("[" + group(1, 2) + ", " + group(2, 1) + "]").c_str()),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "stage groups form a cycle"},
            {"root_is_stage", groups("2", ("[" + group(1, 0) + "]").c_str(), stage.c_str()),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "object of another kind : "},
            // The id counter would wrap to the smallest integer for the next object.
            {"uid_largest", groups("1", ("[" + root + "]").c_str(), "[]", "2147483647"),
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "\"uid\": leaves no id"},
            {"uid_no_room_for_root",
             "{\"stages\": [], \"assets\": [], \"meta\": {\"uid\": 2147483646}}",
             "Loader::InflateProject() -> invalid format : ", "not a project this editor",
             "\"uid\": leaves no id"},
    };
    // Text fit to show: printable ASCII only (the file's own bytes may be anything).
    const auto printable = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    };
    const fs::path cwd = fs::current_path();
    const std::vector<std::string> recent = Recent();
    const UUID uuid = project->GetUUID();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / (std::string(c.name) + ".tsproj");
        if (!c.text.empty()) {
            WriteBytes(file, c.text);
        }
        TakeLogLines();
        ImGuiEx::ToastList().clear();
        EXPECT_FALSE(OpenProject(file.string()));
        const auto lines = TakeLogLines();
        EXPECT_TRUE(AnyLineContains(lines, std::string(c.logged) + file.string()));
        if (c.reason != nullptr) {
            EXPECT_TRUE(AnyLineContains(lines, c.reason));
        }
        for (const std::string& line : lines) EXPECT_TRUE(printable(line)) << line;
        // The author sees that nothing was opened, and why.
        ASSERT_EQ(ImGuiEx::ToastList().size(), 1u);
        const ImGuiEx::ToastEntry& toast = ImGuiEx::ToastList().front();
        EXPECT_EQ(toast.kind, ImGuiEx::ToastError);
        EXPECT_EQ(toast.title, "Cannot Open Project");
        EXPECT_EQ(toast.text.rfind(file.filename().string() + ": ", 0), 0u) << toast.text;
        EXPECT_NE(toast.text.find(c.told), std::string::npos) << toast.text;
        EXPECT_TRUE(printable(toast.text)) << toast.text;
        if (std::string(c.logged).find("invalid format") != std::string::npos) {
            EXPECT_TRUE(AnyLineContains(lines, "Loader::Deserialize() -> invalid format"));
        }
        EXPECT_EQ(Current(), project);
        ASSERT_TRUE(ReferenceInfo::IsAlive(project));
        EXPECT_EQ(project->GetUUID(), uuid);
        ASSERT_EQ(project->stages.size(), 1u);
        EXPECT_TRUE(ReferenceInfo::IsAlive(project->stages[0]));
        EXPECT_EQ(project->stages[0]->layers.size(), std::size(kTemplateLayers));
        EXPECT_EQ(project->path, good);
        EXPECT_EQ(fs::current_path(), cwd);
        EXPECT_EQ(Recent(), recent);
    }
    // The open project still saves as before.
    ASSERT_TRUE(Saver(project).Save());
    EXPECT_EQ(ReadBytes(good), valid);
}

TEST_F(ProjectFileIOTest, FailedSaveKeepsThePreviousFile) {
    Project* project = CreateDefaultProject();
    const fs::path file = folder / "keep.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(file));
    const std::string before = ReadBytes(file);
    const std::uint32_t checksum = project->checksum;
    const std::size_t toasts = ImGuiEx::ToastList().size();
    TakeLogLines();

    project->stages[0]->SetName("Changed");
    // A folder that does not exist.
    EXPECT_FALSE(Saver(project).SaveAs(folder / "no" / "such.tsproj"));
    EXPECT_EQ(project->path, file);

    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(project->checksum, checksum);
    EXPECT_EQ(ImGuiEx::ToastList().size(), toasts);
    EXPECT_EQ(Recent().front(), file.string());
    EXPECT_TRUE(ProjectChangedSinceSave(project));
}

// A text of the project that is not UTF-8 (a stage named from an old file, an asset's path from
// a folder named in Latin-1) once kept every save from writing the project, so the work was lost
// at exit: it is saved with replacement characters, with a warning, and later saves go on.
TEST_F(ProjectFileIOTest, TextsThatAreNotUtf8AreSavedWithReplacementCharacters) {
    Project* project = CreateDefaultProject();
    const fs::path file = folder / "latin.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(file));
    const std::size_t toasts = ImGuiEx::ToastList().size();
    TakeLogLines();
    project->stages[0]->SetName("Caf\xE9");
    ASSERT_TRUE(Saver(project).Save());
    EXPECT_TRUE(AnyLineContains(TakeLogLines(),
                                "Saver::Save() -> texts that are not UTF-8 are written with "
                                "replacement characters : " +
                                        file.string()));
    EXPECT_GT(ImGuiEx::ToastList().size(), toasts);
    const nlohmann::json saved = nlohmann::json::parse(ReadBytes(file), nullptr, false);
    ASSERT_FALSE(saved.is_discarded()); // valid JSON, valid UTF-8
    EXPECT_NE(ReadBytes(file).find("Caf\xEF\xBF\xBD"), std::string::npos);
    EXPECT_FALSE(ProjectChangedSinceSave(project));

    project->stages[0]->SetName("Caf\xC3\xA9 2");
    ASSERT_TRUE(Saver(project).Save());
    EXPECT_NE(ReadBytes(file).find("Caf\xC3\xA9 2"), std::string::npos);
    EXPECT_FALSE(AnyLineContains(TakeLogLines(), "not UTF-8"));
}

TEST_F(ProjectFileIOTest, OpeningAddsTheMapObjectLayerAndNamesHints) {
    // One stage without a map-object layer and without hints; one that has both.
    const std::string text = R"({
        "stages": [
            {"id": 1, "name": "Plain", "itemType": 0, "layers": [
                {"id": 2, "name": "Ground Floor", "itemType": 1, "layerType": 3, "items": [], "stage": 1, "color": [1, 0, 0]},
                {"id": 3, "name": "3D", "itemType": 1, "layerType": 1, "items": [], "stage": 1, "color": [1, 0, 0]},
                {"id": 4, "name": "ground 2", "itemType": 1, "layerType": 3, "items": [], "stage": 1, "color": [1, 0, 0]},
                {"id": 5, "name": "poi", "itemType": 1, "layerType": 5, "items": [], "stage": 1, "color": [1, 0, 0]},
                {"id": 6, "name": "Object Block", "itemType": 1, "layerType": 4, "items": [], "stage": 1, "color": [1, 0, 0]}
            ]},
            {"id": 7, "name": "Mapped", "itemType": 0, "layers": [
                {"id": 8, "name": "poi", "itemType": 1, "layerType": 4, "items": [], "usage": 2, "hint": 5, "stage": 7, "color": [1, 0, 0]},
                {"id": 9, "name": "Maps", "itemType": 1, "layerType": 1, "items": [], "usage": 2, "stage": 7, "color": [1, 0, 0]}
            ]}
        ],
        "assets": [],
        "meta": {"uid": 9}
    })";
    const fs::path file = folder / "plain.tsproj";
    WriteBytes(file, text);
    ASSERT_TRUE(OpenProject(file.string()));
    Project* project = Current();
    ASSERT_EQ(project->stages.size(), 2u);
    const std::vector<Layer*>& plain = project->stages[0]->layers;
    ASSERT_EQ(plain.size(), 6u);
    const Layer& added = *plain[2];
    EXPECT_EQ(added.GetName(), "Map Object");
    EXPECT_EQ(added.layerType, kLayerObject);
    EXPECT_EQ(added.usage, 2u);
    EXPECT_NE(added.state & Statable::kImmutable, 0u);
    EXPECT_EQ(added.color, filament::math::float3(0.75f, 0.5f, 0.25f));
    EXPECT_EQ(added.stage, project->stages[0]);
    EXPECT_GT(added.GetId(), 9);
    const std::vector<std::pair<const char*, std::int32_t>> hints = {
            {"Ground Floor", 1}, {"3D", 0},  {"Map Object", 0},
            {"ground 2", 0},     {"poi", 0}, {"Object Block", 2}};
    for (std::size_t i = 0; i < hints.size(); ++i) {
        EXPECT_EQ(plain[i]->GetName(), hints[i].first);
        EXPECT_EQ(plain[i]->hint, hints[i].second) << hints[i].first;
    }
    const std::vector<Layer*>& mapped = project->stages[1]->layers;
    ASSERT_EQ(mapped.size(), 2u);
    EXPECT_EQ(mapped[0]->hint, 5);
    EXPECT_EQ(mapped[1]->hint, 0);
    EXPECT_FALSE(CommandManager::Get().CanUndo());
    EXPECT_FALSE(project->GetUUID().isNil());
}

// The question about unsaved changes follows the history: an edit asks, its undo does not, a
// redo after a save asks again; edits that cancel out, an import that the history cannot undo
// and edits made in place by an editor window are all seen.
TEST_F(ProjectFileIOTest, UnsavedChangesFollowTheHistory) {
    CommandManager& manager = CommandManager::Get();
    const auto step = [&manager](void (*request)()) {
        request();
        manager.Flush();
    };
    Project* project = CreateDefaultProject();
    ASSERT_NE(project, nullptr);
    Layer* pois = project->stages[0]->layers[7];
    EXPECT_FALSE(ProjectChangedSinceSave(project));

    // An edit and its undo; the redo brings the change back.
    POIItem* poi = CreatePOIInLayer({1.0, 0.0, -2.0}, pois);
    ASSERT_NE(poi, nullptr);
    manager.Flush();
    EXPECT_TRUE(ProjectChangedSinceSave(project));
    step(RequestUndo);
    EXPECT_FALSE(ProjectChangedSinceSave(project));
    step(RequestRedo);
    EXPECT_TRUE(ProjectChangedSinceSave(project));

    // A save; undoing past it asks, the redo after it does not.
    const fs::path file = folder / "edited.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(file));
    EXPECT_FALSE(ProjectChangedSinceSave(project));
    step(RequestUndo);
    EXPECT_TRUE(ProjectChangedSinceSave(project));
    step(RequestRedo);
    EXPECT_FALSE(ProjectChangedSinceSave(project));

    // Two edits that cancel out: the history says changed, the text says the saved one.
    const std::int32_t visibility = poi->visibility;
    ASSERT_TRUE(EditField(poi, &poi->visibility, visibility + 1, 0x1u, "POI - Edit"));
    manager.Flush();
    EXPECT_TRUE(ProjectChangedSinceSave(project));
    ASSERT_TRUE(EditField(poi, &poi->visibility, visibility, 0x1u, "POI - Edit"));
    manager.Flush();
    EXPECT_FALSE(ProjectChangedSinceSave(project));

    // Saved, one step back, then another edit: as many steps from the start as the saved
    // state, but off the history's path to it.
    ASSERT_TRUE(Saver(project).Save());
    step(RequestUndo);
    ASSERT_EQ(poi->visibility, visibility + 1);
    ASSERT_NE(CreatePOIInLayer({5.0, 0.0, -5.0}, pois), nullptr);
    manager.Flush();
    EXPECT_TRUE(ProjectChangedSinceSave(project));

    // An import that reads a stage over in place and leaves nothing to undo.
    ASSERT_TRUE(Saver(project).Save());
    ASSERT_FALSE(ProjectChangedSinceSave(project));
    project->stages[0]->elevation = 7.5f;
    const fs::path other = folder / "other.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(other));
    ASSERT_TRUE(OpenProject(file.string()));
    project = Current();
    ASSERT_FALSE(ProjectChangedSinceSave(project));
    ASSERT_EQ(ImportProjectStages(other, project, ResolveMode::Upsert), 1);
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_TRUE(ProjectChangedSinceSave(project));

    // An editor window that edits in place: the frame's watch counts it.
    ASSERT_TRUE(Saver(project).Save());
    ASSERT_FALSE(ProjectChangedSinceSave(project));
    BeginDirectEditWatch();
    EndDirectEditWatch();
    EXPECT_FALSE(ProjectChangedSinceSave(project));
    BeginDirectEditWatch();
    project->stages[0]->layers[1]->color = {0.1f, 0.2f, 0.3f};
    project->stages[0]->layers[1]->pending |= Statable::kPendingRefresh;
    EndDirectEditWatch();
    EXPECT_TRUE(ProjectChangedSinceSave(project));
}

// A project file that another program wrote (the same document, other white space and key
// order) opens as unchanged: nothing asks before it is closed again.
TEST_F(ProjectFileIOTest, AFileOfAnotherProgramOpensUnchanged) {
    Project* project = CreateDefaultProject();
    ASSERT_NE(CreatePOIInLayer({1.0, 0.0, -2.0}, project->stages[0]->layers[7]), nullptr);
    CommandManager::Get().Flush();
    const fs::path ours = folder / "ours.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(ours));
    const fs::path theirs = folder / "theirs.tsproj";
    WriteBytes(theirs, nlohmann::json::parse(ReadBytes(ours)).dump(1));
    ASSERT_NE(ReadBytes(theirs), ReadBytes(ours));
    ASSERT_TRUE(OpenProject(theirs.string()));
    EXPECT_FALSE(ProjectChangedSinceSave(Current()));
    // What the editor would write differs from the file; an edit still asks.
    CreatePOIInLayer({2.0, 0.0, -2.0}, Current()->stages[0]->layers[7]);
    CommandManager::Get().Flush();
    EXPECT_TRUE(ProjectChangedSinceSave(Current()));
}

// A project a newer editor saved, holding an item of a kind this one does not know, opens with
// a warning that names the kind; saved again, the file is the same bytes and its other items
// are intact.
TEST_F(ProjectFileIOTest, AProjectWithAnUnknownItemKindOpensAndSavesItBack) {
    Project* project = CreateDefaultProject();
    ASSERT_NE(CreatePOIInLayer({1.0, 0.0, -2.0}, project->stages[0]->layers[7]), nullptr);
    CommandManager::Get().Flush();
    const fs::path ours = folder / "ours.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(ours));
    nlohmann::ordered_json value = nlohmann::ordered_json::parse(ReadBytes(ours));
    nlohmann::ordered_json& items = value["stages"][0]["layers"][7]["items"];
    ASSERT_EQ(items.size(), 1u);
    items.push_back(nlohmann::ordered_json::parse(R"({"type": "EscalatorItem", "id": 4000,
        "uuid": "9qjqJzNzTVKV7EKLxl6gfQ==", "name": "Escalator 2", "appendices": [],
        "itemType": 140, "speed": 0.5, "direction": "up", "landing": {"to": 3, "from": 1}})"));
    const fs::path newer = folder / "newer.tsproj";
    const std::string bytes = value.dump(4);
    WriteBytes(newer, bytes);
    TakeLogLines();

    ASSERT_TRUE(OpenProject(newer.string()));
    EXPECT_TRUE(AnyLineContains(TakeLogLines(),
                                "newer.tsproj: 1 items of kinds this editor does not know "
                                "(EscalatorItem) are kept as they are; they are not drawn"));
    const Layer* layer = Current()->stages[0]->layers[7];
    ASSERT_EQ(layer->items.size(), 2u);
    EXPECT_NE(layer->items[0]->asPOIItem(), nullptr);
    EXPECT_EQ(std::string(layer->items[1]->displayName()),
              "Escalator 2 (unknown kind EscalatorItem)");
    EXPECT_FALSE(ProjectChangedSinceSave(Current()));
    const fs::path again = folder / "again.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(again));
    EXPECT_EQ(Testing::FirstDifference(ReadBytes(again), bytes), "");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI

// The title's mark: a small project's edits that cancel out count as no change; a large one's
// (its file over 1 MB) count as a change for the mark, without its text being written in the
// edit's frame, while the question before closing still compares the texts.
TEST_F(ProjectFileIOTest, TheTitleMarkOfALargeProjectGoesByTheEdits) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        Project* project = CreateDefaultProject();
        Stage* stage = project->stages[0];
        if (large) stage->SetName(std::string(std::size_t(1) << 21, 'x'));
        ASSERT_TRUE(Saver(project).SaveAs(folder / (large ? "large.tsproj" : "small.tsproj")));
        EXPECT_FALSE(ProjectChangedSinceSaveKept(project));
        const std::string name = stage->GetName();
        stage->SetName("Other");
        EXPECT_TRUE(ProjectChangedSinceSaveKept(project));
        stage->SetName(name);
        EXPECT_EQ(ProjectChangedSinceSaveKept(project), large);
        EXPECT_FALSE(ProjectChangedSinceSave(project));
    }
}
