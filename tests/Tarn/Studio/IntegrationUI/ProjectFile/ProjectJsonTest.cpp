// The project file: structure, round trips, assets, locale data and malformed files.

#include "ProjectFileTestSupport.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/UnknownItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <math/vec3.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using Testing::MarkItem;
using Testing::NoteAppendix;

// Works on the ordered value because that keeps insertion order; a plain json value would give the
// keys sorted and hide a misplaced one.
std::vector<std::string> Keys(const ordered_json& value) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

/// A project as the loader makes one: id 0, bound to the engine, with a file path.
Project* NewProject(const fs::path& file) {
    // The caller owns the project and wraps it in a ProjectPtr. The path is set before any
    // reading, since asset paths in the file are relative to the folder of the project file.
    auto* project = new Project();
    project->SetId(0);
    project->context = &Testing::EngineContext();
    project->path = file;
    return project;
}

using Testing::ProjectPtr;

// Gives each test a folder of its own with one small model file, and puts back the process-wide
// locale that reading a project replaces.
class ProjectJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        // Drops the lines logged by earlier tests, so that a search in the log finds lines of this
        // test.
        Testing::TakeLogLines();
        // The test's name is part of the path, which keeps the folders of different tests apart.
        folder = fs::temp_directory_path() /
                 ("tarn_projectfile_" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "models");
        file = folder / "sample.tsproj";
        // The stream is a temporary, so the file is closed at the end of the statement. Its eight
        // bytes are what the checksum tests compute their expected value from.
        std::ofstream(folder / "models" / "box.glb", std::ios::binary) << "glTF box";
        savedLocale = LocaleConfig::Current();
    }
    void TearDown() override {
        LocaleConfig::Current() = savedLocale;
        // With the error code remove_all reports a failure instead of throwing, so a file still in
        // use does not break the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    /**
     * Two stage groups, three stages (one under the root, two in the child group), layers of
     * the eight types, an item of a feature pack, an appendix, an asset, locale, sync and CRS.
     */
    ProjectPtr BuildSample(const ProjectCRS& crs) {
        ProjectPtr project(NewProject(file));
        Project* p = project.get();
        p->SetName("Sample");
        p->SetUUID(UUIDGenerator::Instance().Generate());
        p->version = 2;
        auto* root = Project::CreateItem<StageGroup>(p, "root");
        auto* group = Project::CreateItem<StageGroup>(p, "Building A");
        // The links are set by hand in both directions: a child names its group, and the group
        // lists its children. Leaving one out would give a sample that differs from the project
        // read back.
        p->root = root;
        group->stageGroup = root;
        root->children.push_back(group);
        p->stageGroups = {root, group};
        // Runs on across the stages: floor 0 gets types 0 to 2, floor 1 types 3 to 5 and floor 2
        // types 6 and 7. Tests that need a layer of a certain type pick it by these positions.
        int layerType = 0;
        for (int i = 0; i < 3; ++i) {
            auto* stage = Project::CreateItem<Stage>(p, "Floor " + std::to_string(i));
            StageGroup* parent = i == 0 ? root : group;
            stage->stageGroup = parent;
            parent->children.push_back(stage);
            p->stages.push_back(stage);
            stage->label.texts[0] = "Floor";
            // Index 7 is written under the key "it_IT", so a shift in the order of the locales
            // would show in the key test.
            stage->label.texts[7] = "Piano terra";
            // Gives 0.1, 3.6 and 7.1. The tenth has no exact float value, so the round trip also
            // covers the digits that are written.
            stage->elevation = 3.5f * static_cast<float>(i) + 0.1f;
            stage->height = 3.2f;
            stage->usage = static_cast<std::uint32_t>(i);
            stage->clipRangeY = {-10.0f, 20.5f};
            for (int n = 0; n < (i == 2 ? 2 : 3); ++n, ++layerType) {
                auto* layer = Project::CreateItem<Layer>(p, "Layer " + std::to_string(layerType));
                Layer::ApplyLayerType(layer, layerType);
                layer->color =
                        filament::math::float3(0.1f * static_cast<float>(layerType), 0.5f, 1.0f);
                layer->hint = layerType;
                layer->usage = layerType == 1 ? 2u : 0u;
                layer->stage = stage;
                stage->layers.push_back(layer);
            }
        }
        Layer* first = p->stages[0]->layers[0];
        auto* mark = Project::CreateItem<MarkItem>(p, "mark");
        mark->mark = "m";
        // Membership takes two steps, the parent on the item and the entry in the layer's list;
        // tests that remove an item undo one or both of them.
        mark->SetParent(first);
        first->items.push_back(mark);
        static_cast<NoteAppendix*>(p->stages[0]->GetOrCreateAppendix(typeid(NoteAppendix)))->text =
                "hello";
        // Floor 1 alone is locked, which the writer shows as "immutable": true on that stage.
        p->stages[1]->state |= Statable::kImmutable;

        auto* asset = Project::CreateItem<Asset>(p, "box");
        asset->assetType = kAssetModel;
        asset->SetPath(folder / "models" / "box.glb", true);
        p->assets.push_back(asset);

        // Differs from the default locale, which has primary 1 and just the second flag set, so a
        // reader that left the defaults in place would be noticed.
        p->locale.primary = 0;
        p->locale.flags = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0};
        p->syncProject = "project-17";
        p->syncSnapshot = "snapshot-4";
        p->crs = crs;
        // The file holds one coordinate system; after a read the target is expected to be the same
        // one.
        p->crsTarget = crs;
        return project;
    }

    // The indent of four matches the text a save streams, so the results of the two ways of
    // writing can be compared directly.
    static std::string Write(Project& project) {
        ordered_json value;
        EXPECT_TRUE(ProjectFileWriter<Project>{}.Write(project, value));
        return value.dump(4);
    }

    /// Reads a text as the loader does; false when the read fails.
    bool Read(Project& project, const std::string& text, ResolveMode mode = ResolveMode::Load) {
        // Parsing without exceptions turns broken text into a discarded value, which the
        // deserializer then refuses, so bad JSON ends as false like other failures.
        const json value = json::parse(text, nullptr, false);
        const auto keptOrder = KeptPropertiesOrder::Collect(text, value);
        const KeptPropertiesOrder::Scope scope(keptOrder.get());
        // The provider is a member and is bound anew for each read, so a test can print its error
        // after this function returns and can read several projects in turn.
        provider.Reset(&project, mode);
        DeserializerBase* reader = LookupProjectDeserializer(1, 0);
        return reader != nullptr && reader->deserialize(&project, &value, &provider, nullptr);
    }

    fs::path folder;
    fs::path file;
    LocaleConfig savedLocale;
    Provider provider;
};

// Creates the item and makes both links to the layer. It is appended, so the position of an item
// in the written file follows the order of these calls.
template <class T> T* AddTo(Project* project, Layer* layer, const char* name) {
    auto* item = Project::CreateItem<T>(project, name);
    item->SetParent(layer);
    layer->items.push_back(item);
    return item;
}

ProjectCRS CatalogCRS(const char* key, std::int32_t kind, filament::math::double3 origin) {
    return {Coord::CRSRegistry::find(key), kind, origin};
}

ProjectCRS UserCRS(const char* key, const char* definition, std::int32_t kind,
                   filament::math::double3 origin) {
    return {Coord::CRSRegistry::getOrCreateUser(key, definition), kind, origin};
}

TEST_F(ProjectJsonTest, ProjectsReadBackAsTheyWereWritten) {
    struct Case {
        const char* name;
        ProjectCRS crs;
    };
    // No system at all, and then one for each kind from 0 to 3; the last two are defined by the
    // user and must bring their definition through the file.
    const Case cases[] = {
            {"none", ProjectCRS{}},
            {"authorized", CatalogCRS("EPSG:4326", 0, {127.0, 37.5, 0.0})},
            {"enu", CatalogCRS("ENU", 1, {126.9779, 37.5665, 38.0})},
            {"orthographic",
             UserCRS("Orthographic", "+proj=ortho +lat_0=37.5 +lon_0=127", 2, {0.0, 0.0, 0.0})},
            {"user", UserCRS("User (proj-string)", "+proj=tmerc +lat_0=38 +lon_0=127 +k=1", 3,
                             {200000.0, 500000.0, 0.0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectPtr original = BuildSample(c.crs);
        const std::string written = Write(*original);
        EXPECT_EQ(Testing::WriteProjectStreamed(*original), written); // as a save streams it

        ProjectPtr loaded(NewProject(file));
        // Set back to the defaults, so that the comparison at the end of the loop proves that
        // reading installed the locale of the file.
        LocaleConfig::Current() = LocaleConfig{};
        ASSERT_TRUE(Read(*loaded, written)) << provider.Error();
        // The strictest check: writing what was read must give the same text. The checks after it
        // look at links and settings, so that a failure is easier to place.
        EXPECT_EQ(Write(*loaded), written);

        // Identities, tree and settings as they were.
        EXPECT_EQ(loaded->GetUUID(), original->GetUUID());
        ASSERT_EQ(loaded->stages.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(loaded->stages[i]->GetId(), original->stages[i]->GetId());
            EXPECT_EQ(loaded->stages[i]->GetUUID(), original->stages[i]->GetUUID());
            for (Layer* layer : loaded->stages[i]->layers) {
                EXPECT_EQ(layer->stage, loaded->stages[i]);
            }
        }
        // The reference was a UUID in the file and must now lead to the group of the loaded
        // project, not to that of the original.
        EXPECT_EQ(loaded->stages[1]->stageGroup, loaded->stageGroups[1]);
        // The child group and floor 0, which hangs directly on the root.
        EXPECT_EQ(loaded->root->children.size(), 2u);
        EXPECT_EQ(loaded->stages[0]->layers[0]->items[0]->GetParent(),
                  loaded->stages[0]->layers[0]);
        EXPECT_EQ(loaded->crs.crs, original->crs.crs);
        EXPECT_EQ(loaded->crs.kind, original->crs.kind);
        EXPECT_EQ(loaded->crsTarget.crs, original->crs.crs);
        // Objects created after loading take their ids from this counter, so it must go on where
        // the saved project stopped.
        EXPECT_EQ(loaded->idCounter.load(), original->idCounter.load());
        EXPECT_EQ(LocaleConfig::Current(), original->locale);
    }
}

TEST_F(ProjectJsonTest, KeysStandInTheFileOrder) {
    ProjectPtr project = BuildSample(CatalogCRS("EPSG:4326", 0, {0.0, 0.0, 0.0}));
    ordered_json value;
    ASSERT_TRUE(ProjectFileWriter<Project>{}.Write(*project, value));
    EXPECT_EQ(Keys(value), (std::vector<std::string>{"type", "id", "uuid", "name", "appendices",
                                                     "version", "stageGroups", "root", "stages",
                                                     "assets", "data", "crs", "sync", "meta"}));
    EXPECT_EQ(Keys(value["stageGroups"][1]),
              (std::vector<std::string>{"type", "id", "uuid", "name", "appendices", "itemType",
                                        "stageGroup"}));
    EXPECT_EQ(Keys(value["stages"][0]),
              (std::vector<std::string>{"type", "id", "uuid", "name", "appendices", "itemType",
                                        "label", "clipRangeY", "stageGroup", "elevation", "height",
                                        "usage", "layers"}));
    EXPECT_EQ(Keys(value["stages"][0]["layers"][0]),
              (std::vector<std::string>{"type", "id", "uuid", "name", "appendices", "itemType",
                                        "layerType", "items", "usage", "hint", "stage", "color"}));
    EXPECT_EQ(Keys(value["assets"][0]),
              (std::vector<std::string>{"type", "id", "uuid", "name", "appendices", "filepath",
                                        "checksum", "assetType"}));
    EXPECT_EQ(Keys(value["crs"]), (std::vector<std::string>{"code", "type", "offset"}));
    EXPECT_EQ(Keys(value["meta"]), (std::vector<std::string>{"uid", "locale", "client"}));
    EXPECT_EQ(value["meta"]["client"], "1.6.4-4");
    EXPECT_EQ(value["data"].dump(), R"({"prototype":{"annotation":[]}})");
    EXPECT_EQ(value["stages"][1]["immutable"], true);
    EXPECT_EQ(value["stages"][0]["label"]["it_IT"], "Piano terra");
    // The value is a float widened to a double, so 0.1 is written with the digits of the nearest
    // float and not as 0.1.
    EXPECT_EQ(value["stages"][0]["elevation"].dump(), "0.10000000149011612");
    EXPECT_EQ(value["stages"][0]["appendices"].dump(),
              R"([{"type":"NoteAppendix","text":"hello"}])");
    // References are written as the UUID text of the target; the root, which has no group above
    // it, has an empty text instead.
    EXPECT_EQ(value["stages"][2]["stageGroup"], EncodeBase64(project->stageGroups[1]->GetUUID()));
    EXPECT_EQ(value["stageGroups"][0]["stageGroup"], "");
    EXPECT_FALSE(value.contains("definition")); // a catalog system needs none
    EXPECT_EQ(value["assets"][0]["filepath"], "models/box.glb");
    EXPECT_EQ(value["assets"][0]["checksum"], computeCrc32(0, "glTF box", 8));
}

TEST_F(ProjectJsonTest, HiddenObjectsAreSavedHiddenAndOnlyRemovedOnesAreLeftOut) {
    // Two ways of hiding are set against each other. SetHiddenByAuthor is a property that is saved
    // with the object, while setHidden alone marks an object as removed and keeps it out of the
    // file.
    ProjectPtr project = BuildSample(ProjectCRS{});
    Project* p = project.get();
    Layer* shapes = p->stages[1]->layers[0];
    Layer* symbols = p->stages[1]->layers[1];
    Layer* routes = p->stages[1]->layers[2];
    GeometryItem* room = AddTo<GeometryItem>(p, shapes, "room");
    POIItem* cafe = AddTo<POIItem>(p, symbols, "cafe");
    cafe->SetGeometry(room);
    GraphNodeItem* from = AddTo<GraphNodeItem>(p, routes, "from");
    GraphNodeItem* to = AddTo<GraphNodeItem>(p, routes, "to");
    GraphEdgeItem* corridor = AddTo<GraphEdgeItem>(p, routes, "corridor");
    corridor->from = from;
    corridor->to = to;
    // A removed geometry: hidden, out of its layer; and an item hidden the way a course taken
    // out of its tour is, still in its layer's list.
    GeometryItem* gone = AddTo<GeometryItem>(p, shapes, "gone");
    POIItem* orphan = AddTo<POIItem>(p, symbols, "orphan");
    // Done before the geometry is removed, so the POI is left pointing at an object that will not
    // be written. Its reference has to come out as an empty text.
    orphan->SetGeometry(gone);
    // Takes out "gone", which is last because it was added after the room. Nothing may be added to
    // this layer between the two steps.
    shapes->items.pop_back();
    gone->SetParent(nullptr);
    gone->setHidden(true);
    auto* removed = Project::CreateItem<MarkItem>(p, "removed");
    removed->SetParent(p->stages[0]->layers[0]);
    p->stages[0]->layers[0]->items.push_back(removed);
    // Stays in the layer's list, so the writer has to skip it by its state and not by its absence.
    removed->setHidden(true);

    // Hidden by their author: a stage, a layer (its items with it) and an item.
    p->stages[2]->SetHiddenByAuthor(true);
    // Only the layer gets the mark. Its items are out of sight with it but keep their own state,
    // so that showing the layer again brings them back as they were.
    routes->SetHiddenByAuthor(true);
    to->SetHiddenByAuthor(true); // a route node of its own too: its edge stays with it
    room->SetHiddenByAuthor(true);

    const std::string written = Write(*p);
    const json value = json::parse(written);
    ASSERT_EQ(value["stages"].size(), 3u);
    EXPECT_EQ(value["stages"][2]["hidden"], true);
    EXPECT_FALSE(value["stages"][1].contains("hidden"));
    const json& stage = value["stages"][1];
    EXPECT_EQ(stage["layers"][2]["hidden"], true);
    EXPECT_EQ(stage["layers"][2]["items"].size(), 3u); // nodes and edge, not marked
    EXPECT_FALSE(stage["layers"][2]["items"][2].contains("hidden"));
    ASSERT_EQ(stage["layers"][0]["items"].size(), 1u); // the room; not the removed one
    EXPECT_EQ(stage["layers"][0]["items"][0]["hidden"], true);
    EXPECT_EQ(stage["layers"][1]["items"][0]["geometry"], EncodeBase64(room->GetUUID()));
    EXPECT_EQ(stage["layers"][1]["items"][1]["geometry"], ""); // a removed object is no target
    EXPECT_EQ(stage["layers"][2]["items"][2]["link.from"], EncodeBase64(from->GetUUID()));
    EXPECT_EQ(stage["layers"][2]["items"][2]["link.to"], EncodeBase64(to->GetUUID()));
    EXPECT_EQ(value["stages"][0]["layers"][0]["items"].size(), 1u); // the mark only

    ProjectPtr loaded(NewProject(file));
    ASSERT_TRUE(Read(*loaded, written)) << provider.Error();
    EXPECT_EQ(Write(*loaded), written);
    ASSERT_EQ(loaded->stages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(loaded->stages[i]->layers.size(), p->stages[i]->layers.size());
        for (std::size_t n = 0; n < loaded->stages[i]->layers.size(); ++n) {
            // The first layer lists the mark and the removed item but loads with just the mark. In
            // the other layers the counts agree, as the removed geometry has already left its
            // list.
            const std::size_t kept = p->stages[i]->layers[n] == p->stages[0]->layers[0]
                                             ? 1u
                                             : p->stages[i]->layers[n]->items.size();
            EXPECT_EQ(loaded->stages[i]->layers[n]->items.size(), kept);
        }
    }
    struct Expectation {
        const Identifiable* original;
        bool hidden; // the object's own state
        bool shown;  // seen in the views (its containers shown too)
    };
    // The own state and what is seen are separate columns: the corridor is not hidden itself but
    // is not shown, because its layer is hidden, while the cafe stays visible although its
    // geometry is hidden.
    const Expectation expectations[] = {
            {p->stages[2], true, false}, {p->stages[2]->layers[0], false, false},
            {routes, true, false},       {to, true, false},
            {corridor, false, false},    {room, true, false},
            {cafe, false, true},         {p->stages[1], false, true},
    };
    for (const Expectation& e : expectations) {
        SCOPED_TRACE(e.original->GetName());
        Identifiable* object = loaded->FindObject(e.original->GetUUID());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ((object->state & Statable::kHidden) != 0, e.hidden);
        // An author's hiding sets both bits after the read; the second one tells it from a removed
        // object.
        EXPECT_EQ((object->state & Statable::kHiddenByAuthor) != 0, e.hidden);
        EXPECT_EQ(object->isVisible(), e.shown);
        EXPECT_TRUE(object->isInDocument());
    }
    auto* loadedCafe = loaded->FindObject(cafe->GetUUID())->asPOIItem();
    // Hidden targets still resolve: the room was hidden by its author, but the cafe must find it
    // again.
    EXPECT_EQ(loadedCafe->geometry, loaded->FindObject(room->GetUUID()));
    auto* loadedEdge = loaded->FindObject(corridor->GetUUID())->asGraphEdgeItem();
    EXPECT_EQ(loadedEdge->from, loaded->FindObject(from->GetUUID()));
    EXPECT_EQ(loadedEdge->to, loaded->FindObject(to->GetUUID()));

    // A file without the key (every older file) opens with everything shown.
    ProjectPtr older(NewProject(file));
    // These are the four places where the key was written: the stage, the route layer, the node
    // "to" and the room. With them gone no object may come back hidden.
    json stripped = value;
    stripped["stages"][2].erase("hidden");
    stripped["stages"][1]["layers"][2].erase("hidden");
    stripped["stages"][1]["layers"][2]["items"][1].erase("hidden");
    stripped["stages"][1]["layers"][0]["items"][0].erase("hidden");
    ASSERT_TRUE(Read(*older, stripped.dump())) << provider.Error();
    for (const Expectation& e : expectations) {
        EXPECT_FALSE(older->FindObject(e.original->GetUUID())->isHidden()) << e.original->GetName();
    }
}

TEST_F(ProjectJsonTest, AnItemItsReaderLeavesHiddenIsNotKept) {
    ProjectPtr project = BuildSample(ProjectCRS{});
    json value = json::parse(Write(*project));
    // Like a removed item read over: its reader sets the hidden bit; the element before stays.
    value["stages"][0]["layers"][0]["items"].push_back(
            {{"type", "MarkItem"}, {"itemType", 200}, {"id", 900}, {"mark", "hidden"}});
    // The file's own "hidden" keeps an item, hidden.
    value["stages"][0]["layers"][0]["items"].push_back(
            {{"type", "MarkItem"}, {"itemType", 200}, {"id", 901}, {"hidden", true}});
    // Raised to the highest id that was added by hand, so the counter is not behind the objects in
    // the file.
    value["meta"]["uid"] = 901;
    ProjectPtr loaded(NewProject(file));
    ASSERT_TRUE(Read(*loaded, value.dump())) << provider.Error();
    const auto& items = loaded->stages[0]->layers[0]->items;
    // The mark of the sample and item 901. Item 900 is dropped, because its own reader set the
    // hidden bit and its record has no "hidden" key.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(static_cast<MarkItem*>(items[0])->mark, "m");
    EXPECT_EQ(items[1]->GetId(), 901);
    EXPECT_TRUE(items[1]->isHidden());
}

TEST_F(ProjectJsonTest, AppendGivesAStageNewIdentities) {
    ProjectPtr project = BuildSample(ProjectCRS{});
    const json value = json::parse(Write(*project));
    // The element comes from the same project, so its UUID already belongs to a stage there.
    // Append mode must make a new stage and not find that one.
    const json& element = value["stages"][0];
    const std::size_t stagesBefore = project->stages.size();

    for (int round = 0; round < 2; ++round) {
        // A new binding for each round, so what the first import mapped does not carry over and
        // the second one makes another stage.
        provider.Reset(project.get(), ResolveMode::Append);
        // The order of an import: resolve the object for the element, invalidate it, read the
        // element into it, then attach it to its parent. The reader needs the object from the
        // first step.
        Stage* stage = provider.Resolve<Stage>(element);
        ASSERT_NE(stage, nullptr);
        provider.Invalidate(stage, element);
        ASSERT_TRUE(
                LookupStageDeserializer(1, 0)->deserialize(stage, &element, &provider, nullptr));
        provider.AttachToParent(stage, element);
        EXPECT_NE(stage, project->stages[0]);
        EXPECT_NE(stage->GetUUID(), project->stages[0]->GetUUID());
        EXPECT_GT(stage->GetId(), project->stages[2]->GetId());
        ASSERT_EQ(stage->layers.size(), 3u);
        EXPECT_NE(stage->layers[0], project->stages[0]->layers[0]);
        // The layer's "stage" still holds the old UUID in the file; within one binding it must
        // lead to the new stage and not to the original.
        EXPECT_EQ(stage->layers[0]->stage, stage); // the file's reference, remapped
        ASSERT_EQ(stage->layers[0]->items.size(), 1u);
        EXPECT_NE(stage->layers[0]->items[0], project->stages[0]->layers[0]->items[0]);
        // The file's group is not in the project under this binding: a new, empty group (the
        // import's commands place the stage).
        ASSERT_NE(stage->stageGroup, nullptr);
        EXPECT_NE(stage->stageGroup, project->root);
    }
    // The original is untouched.
    EXPECT_EQ(project->stages.size(), stagesBefore);
    EXPECT_EQ(project->stages[0]->layers[0]->stage, project->stages[0]);
    EXPECT_EQ(project->stages[0]->layers[0]->items.size(), 1u);
}

TEST_F(ProjectJsonTest, AFileWithoutRootGetsADefaultGroupWithAFreshId) {
    const std::string uuid = EncodeBase64(UUIDGenerator::Instance().Generate());
    // A sparse document: no "root", no groups, no UUIDs, and a layer that names its stage by the
    // bare number 1. The reader has to fill in the group and follow the number.
    const json value = {{"stages",
                         {{{"type", "Stage"},
                           {"id", 1},
                           {"name", "Stage"},
                           {"itemType", 0},
                           {"layers",
                            {{{"type", "Layer"},
                              {"id", 2},
                              {"itemType", 1},
                              {"layerType", 3},
                              {"items", json::array()},
                              {"stage", 1},
                              {"color", {1, 0, 0}}}}}}}},
                        {"assets", json::array()},
                        {"meta", {{"uid", 2}}}};
    ProjectPtr project(NewProject({}));
    ASSERT_TRUE(Read(*project, value.dump())) << provider.Error();
    ASSERT_NE(project->root, nullptr);
    EXPECT_EQ(project->root->GetName(), "StageGroup (Default)");
    // The file's uid is 2, so the group made by the reader takes 3 and the stage created at the
    // end takes 4. A counter applied after the group was made would hand out a number twice.
    EXPECT_EQ(project->root->GetId(), 3);
    ASSERT_EQ(project->stageGroups.size(), 1u);
    ASSERT_EQ(project->stages.size(), 1u);
    EXPECT_EQ(project->stages[0]->stageGroup, project->root);
    EXPECT_EQ(project->stages[0]->layers[0]->stage, project->stages[0]); // a bare-id reference
    EXPECT_EQ(project->stages[0]->layers[0]->hint, -1);                  // no "hint"
    EXPECT_EQ(project->idCounter.load(), 3);
    auto* next = Project::CreateItem<Stage>(project.get());
    EXPECT_EQ(next->GetId(), 4);
}

TEST_F(ProjectJsonTest, ObjectsNamedBeforeTheirElementKeepTheFilesIds) {
    // "root" and a stage's "stageGroup" are read before the groups they name are defined.
    const std::string root = EncodeBase64(UUIDGenerator::Instance().Generate());
    const std::string wing = EncodeBase64(UUIDGenerator::Instance().Generate());
    // The groups have the numbers 7 and 9 and the uid is 9. A group that is first made for a
    // reference must still end up with the number of its own element, not with a fresh one such as
    // 10.
    const json value = {{"root", root},
                        {"stageGroups",
                         {{{"type", "StageGroup"},
                           {"id", 7},
                           {"uuid", root},
                           {"itemType", 12},
                           {"stageGroup", ""}},
                          {{"type", "StageGroup"},
                           {"id", 9},
                           {"uuid", wing},
                           {"itemType", 12},
                           {"stageGroup", root}}}},
                        {"stages",
                         {{{"type", "Stage"},
                           {"id", 1},
                           {"itemType", 0},
                           {"stageGroup", wing},
                           {"layers", json::array()}}}},
                        {"assets", json::array()},
                        {"meta", {{"uid", 9}}}};
    ProjectPtr project(NewProject({}));
    ASSERT_TRUE(Read(*project, value.dump())) << provider.Error();
    ASSERT_NE(project->root, nullptr);
    EXPECT_EQ(project->root->GetId(), 7);
    ASSERT_EQ(project->stageGroups.size(), 2u);
    EXPECT_EQ(project->stageGroups[1]->GetId(), 9);
    EXPECT_EQ(project->stages[0]->GetId(), 1);
    // The stage named the wing by UUID, and it must be the same object as the one in the list, not
    // a second group made for the reference.
    EXPECT_EQ(project->stages[0]->stageGroup, project->stageGroups[1]);
}

TEST_F(ProjectJsonTest, AssetsKeepTheirFileAndChecksum) {
    ProjectPtr project = BuildSample(ProjectCRS{});
    json value = json::parse(Write(*project));
    // An asset whose file does not exist, with loosely typed values: the checksum 1234.9 is cut to
    // 1234, and the asset type true counts as 1.
    value["assets"].push_back({{"type", "Asset"},
                               {"id", 99},
                               {"uuid", EncodeBase64(UUIDGenerator::Instance().Generate())},
                               {"filepath", "models/missing.glb"},
                               {"checksum", 1234.9},
                               {"assetType", true}});
    value["meta"]["uid"] = 99;
    ProjectPtr loaded(NewProject(file));
    ASSERT_TRUE(Read(*loaded, value.dump())) << provider.Error();
    ASSERT_EQ(loaded->assets.size(), 2u);
    EXPECT_EQ(loaded->assets[0]->path, folder / "models" / "box.glb");
    EXPECT_EQ(loaded->assets[0]->checksum, computeCrc32(0, "glTF box", 8));
    Asset* missing = loaded->assets[1];
    EXPECT_EQ(missing->checksum, 1234u); // the file is gone: the stored value stands
    EXPECT_EQ(missing->assetType, 1);
    // The missing state is looked up after a refresh, which compares the asset with the disk.
    missing->RefreshState();
    EXPECT_NE(missing->GetState() & Statable::kAssetMissing, 0u);
}

TEST_F(ProjectJsonTest, LocaleDataReadsAtMostTenFlags) {
    struct Case {
        const char* json;
        LocaleConfig expected;
    };
    // Twelve flags are cut to ten. A short list overwrites just the flags it holds: [true] gives
    // 1, 1, 0 and so on, where the second 1 is the default, and an empty list leaves the defaults
    // as they are. A primary of 2.7 is cut to 2.
    const Case cases[] = {
            {R"({"primary": 3, "flags": [1,1,1,1,1,1,1,1,1,1,1,1]})",
             {3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}},
            {R"({"flags": [2, 0, 2]})", {1, {2, 0, 2, 0, 0, 0, 0, 0, 0, 0}}},
            {R"({"flags": []})", {1, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}},
            {R"({"primary": 2.7, "flags": [true]})", {2, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LocaleConfig locale;
        ASSERT_TRUE(ProjectFileReader<LocaleConfig>{}.Read(locale, json::parse(c.json), nullptr));
        EXPECT_EQ(locale, c.expected);
    }
    LocaleConfig defaults;
    ordered_json written;
    ProjectFileWriter<LocaleConfig>{}.Write(defaults, written);
    EXPECT_EQ(written.dump(), R"({"primary":1,"flags":[0,1,0,0,0,0,0,0,0,0]})");
    // The flags are required and must be a list of numbers. In the second text the first flag is
    // good and the next is not, and still the target must keep its defaults, so values may be
    // stored only after the whole list has been read.
    for (const char* bad : {R"({"primary": 1})", R"({"flags": [1, "x"]})", R"({"flags": 3})"}) {
        SCOPED_TRACE(bad);
        LocaleConfig locale;
        EXPECT_FALSE(ProjectFileReader<LocaleConfig>{}.Read(locale, json::parse(bad), nullptr));
        EXPECT_EQ(locale, LocaleConfig{});
    }
}

TEST_F(ProjectJsonTest, MalformedFilesFailWithALogLine) {
    ProjectPtr sample = BuildSample(ProjectCRS{});
    const std::string valid = Write(*sample);
    const std::string assetUuid = EncodeBase64(sample->assets[0]->GetUUID());
    // The first layer's name nested 10,000 arrays deep, in the text itself: the reader must meet
    // it without recursing (a copy of such a value would).
    std::string nested(10000, '[');
    nested += std::string(10000, ']');
    std::string deep = valid;
    // Written with the space after the colon that the indented dump gives; the assertion below
    // stops the test if that format changes and the text is no longer found.
    const std::string layerName = "\"name\": \"Layer 0\"";
    ASSERT_NE(deep.find(layerName), std::string::npos);
    deep.replace(deep.find(layerName), layerName.size(), "\"name\": " + nested);

    // One kind of damage to a good file, and a part of the message that must appear both in the
    // provider's error and in the log.
    struct Case {
        const char* name;
        std::function<void(json&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
            {"truncated",
             [&](json& v) { v = json::parse(valid.substr(0, valid.size() / 2), nullptr, false); },
             "type must be object, but is discarded"},
            {"no stages", [](json& v) { v.erase("stages"); }, "key 'stages' not found"},
            {"no uid", [](json& v) { v["meta"].erase("uid"); }, "key 'uid' not found"},
            {"layer type as text", [](json& v) { v["stages"][0]["layers"][0]["layerType"] = "3"; },
             "\"layerType\": type must be number, but is string"},
            {"elevation as text", [](json& v) { v["stages"][0]["elevation"] = "high"; },
             "\"elevation\": type must be number, but is string"},
            {"layer without color", [](json& v) { v["stages"][0]["layers"][1].erase("color"); },
             "key 'color' not found"},
            {"short color",
             [](json& v) {
                 // Two numbers where a colour has three.
                 v["stages"][0]["layers"][1]["color"] = {1, 0};
             },
             "array of 2 numbers, 3 expected"},
            {"label without a locale", [](json& v) { v["stages"][0]["label"].erase("es_ES"); },
             "key 'es_ES' not found"},
            {"stage as an item",
             [](json& v) {
                 // Stage is a known kind but no item kind, so the file is refused. A kind the
                 // editor does not know would be kept as an unknown item instead.
                 v["stages"][0]["layers"][0]["items"].push_back({{"type", "Stage"},
                                                                 {"itemType", 0},
                                                                 {"id", 500},
                                                                 {"layers", json::array()}});
             },
             "not an item kind : Stage"},
            {"reference to a missing object",
             [](json& v) {
                 // A well-formed UUID that no object in the file has, so the text itself reads and
                 // the failure comes from looking up the target.
                 v["stages"][0]["layers"][0]["stage"] =
                         EncodeBase64(UUIDGenerator::Instance().Generate());
             },
             "reference to a missing object"},
            {"reference of another kind",
             [&](json& v) { v["stages"][0]["stageGroup"] = assetUuid; }, "object of another kind"},
            {"appendix naming a stage",
             [](json& v) {
                 v["stages"][0]["appendices"] = {{{"type", "Stage"}}};
             },
             "not an appendix kind : Stage"},
            {"stage element not an object", [](json& v) { v["stages"].push_back(5); },
             "type must be object, but is number"},
            {"crs type out of range",
             [](json& v) {
                 v["crs"] = {{"code", "EPSG:4326"}, {"type", 7}, {"offset", {0, 0, 0}}};
             },
             "type out of range : 7"},
            {"deep nesting", [&](json& v) { v = json::parse(deep); },
             "\"name\": type must be string, but is array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed again for each case, so that one damage does not carry over into the next.
        json value = json::parse(valid);
        c.damage(value);
        ProjectPtr project(NewProject(file));
        provider.Reset(project.get(), ResolveMode::Load);
        // Called directly and not through the fixture's Read, which starts from a text: these
        // cases damage the parsed value, and the deeply nested one must not be copied.
        EXPECT_FALSE(LookupProjectDeserializer(1, 0)->deserialize(project.get(), &value, &provider,
                                                                  nullptr));
        EXPECT_TRUE(provider.Failed());
        EXPECT_NE(provider.Error().find(c.message), std::string::npos) << provider.Error();
        // Taking the lines also empties the log, so the next case cannot pass on the message of
        // this one.
        const auto lines = Testing::TakeLogLines();
        EXPECT_TRUE(Testing::AnyLineContains(lines, c.message));
    }
}

// A project holding items of kinds this editor does not know (a newer build's, an expansion
// that is not installed; by "type", or by an "itemType" number alone) opens: they stay in their
// layers as unknown items that name their kind, the other items are read as always, and the
// project is written back byte for byte, the unknown records with their members in the file's
// order.
TEST_F(ProjectJsonTest, ItemsOfUnknownKindsAreKeptAndWrittenBackByteForByte) {
    ProjectPtr sample = BuildSample(ProjectCRS{});
    // Parsed as an ordered value, since the final comparison is byte for byte and a plain one
    // would sort the keys.
    ordered_json value = ordered_json::parse(Write(*sample));
    ordered_json& items = value["stages"][0]["layers"][0]["items"];
    const std::size_t before = items.size();
    ASSERT_GT(before, 0u);
    // The members are out of alphabetical order on purpose, at the top level and in the nested
    // object, so a reader or writer that sorts them would be noticed.
    ordered_json future = ordered_json::parse(R"({
        "type": "FutureItem", "itemType": 300, "id": 900, "name": "Kiosk",
        "uuid": "9qjqJzNzTVKV7EKLxl6gfQ==", "zeta": [1.25, {"b": 2, "a": "x"}], "alpha": null})");
    // Placed second and not at the end, so the test also shows that an unknown item keeps its
    // position among the others.
    items.insert(items.begin() + 1, future);
    // Has no "type" at all, so its kind can be named just by its number, as "itemType 77".
    value["stages"][1]["layers"][0]["items"].push_back(
            ordered_json::parse(R"({"itemType": 77, "id": 901, "uuid": "OyjBpV27S9OmVsruvTv5Dg==",
                                    "name": "", "z": 1, "a": 2})"));
    const std::string text = value.dump(4);

    Testing::TakeLogLines();
    ProjectPtr loaded(NewProject(file));
    ASSERT_TRUE(Read(*loaded, text)) << provider.Error();
    const auto lines = Testing::TakeLogLines();
    EXPECT_TRUE(Testing::AnyLineContains(lines, "an item of kind FutureItem this editor does not "
                                                "know is kept as it is and not drawn : Kiosk"));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "an item of kind itemType 77"));
    const Layer* first = loaded->stages[0]->layers[0];
    ASSERT_EQ(first->items.size(), before + 1);
    // The type is asserted before the cast below, which would be undefined for an item of another
    // class.
    ASSERT_EQ(first->items[1]->typeInfo(), std::type_index(typeid(UnknownItem)));
    const auto* kiosk = static_cast<const UnknownItem*>(first->items[1]);
    EXPECT_EQ(kiosk->kind, "FutureItem");
    EXPECT_EQ(std::string(kiosk->displayName()), "Kiosk (unknown kind FutureItem)");
    EXPECT_EQ(kiosk->GetName(), "Kiosk");
    EXPECT_EQ(kiosk->planObject(), nullptr); // not drawn
    // The other items are the sample's, in their places.
    for (std::size_t i = 0, k = 0; i < first->items.size(); ++i) {
        // Skips the inserted item. The second index moves on just for the others, so item 2 of the
        // loaded layer is compared with item 1 of the sample.
        if (i == 1) continue;
        EXPECT_EQ(first->items[i]->GetName(), sample->stages[0]->layers[0]->items[k++]->GetName());
    }
    // The records must come back with their unknown members, a null among them, in the order and
    // number format of the file.
    EXPECT_EQ(Testing::FirstDifference(Write(*loaded), text), "");
    // As a save streams it.
    EXPECT_EQ(Testing::FirstDifference(Testing::WriteProjectStreamed(*loaded), text), "");
}

// An unknown record is found however its "itemType" is written: with the number of a container
// kind (which a stage, layer or stage group also carries), as a fraction, or after a key written
// with escapes; and it is written back with its members in the file's order.
TEST_F(ProjectJsonTest, UnknownRecordsAreFoundWhateverTheirItemTypeLooksLike) {
    struct Case {
        const char* name;
        const char* record;
        const char* kind;
    };
    // The numbers 1, 12 and 0 are those of a layer, a stage group and a stage, so a search for
    // unknown records cannot go by the number alone and has to look at the "type" as well.
    const Case cases[] = {
            {"layer number", R"({"type": "FutureLayer", "itemType": 1, "z": 1, "a": 2})",
             "FutureLayer"},
            {"stage group number", R"({"type": "FutureGroup", "itemType": 12, "z": 1, "a": 2})",
             "FutureGroup"},
            {"stage number", R"({"type": "FutureStage", "itemType": 0, "z": 1, "a": 2})",
             "FutureStage"},
            {"escaped key", R"({"type": "FutureEscaped", "itemType": 1, "z": 1, "a": 2})",
             "FutureEscaped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectPtr sample = BuildSample(ProjectCRS{});
        ordered_json value = ordered_json::parse(Write(*sample));
        ordered_json& items = value["stages"][0]["layers"][0]["items"];
        ordered_json record = ordered_json::parse(c.record);
        // Added after the members of the case, so the record's order is type, itemType, z, a, id,
        // uuid, name; this order has to come back.
        record["id"] = 900;
        record["uuid"] = "9qjqJzNzTVKV7EKLxl6gfQ==";
        record["name"] = "Kiosk";
        // Beside built-in kinds only: the sample's own test item has a number of its own.
        items = ordered_json::array({record});
        // What the project must look like when written again. The text that is read may differ
        // from it in the escaped case.
        const std::string written = value.dump(4);
        std::string text = written;
        if (std::string_view(c.kind) == "FutureEscaped") {
            // The same key, its first letter written as an escape.
            const std::size_t key = text.find("\"itemType\"", text.find("\"FutureEscaped\""));
            ASSERT_NE(key, std::string::npos);
            // Ten characters are replaced: the eight of the key and its two quotes. The search
            // started at the record's own type, so the keys of the stage and layer before it stay
            // untouched.
            text.replace(key, 10, "\"\\u0069temType\"");
        }

        ProjectPtr loaded(NewProject(file));
        ASSERT_TRUE(Read(*loaded, text)) << provider.Error();
        // Each of these reads logs a line about the unknown item; they are dropped here, as this
        // test looks at the items and not at the log.
        Testing::TakeLogLines();
        const Layer* first = loaded->stages[0]->layers[0];
        ASSERT_FALSE(first->items.empty());
        ASSERT_EQ(first->items[0]->typeInfo(), std::type_index(typeid(UnknownItem)));
        EXPECT_EQ(static_cast<const UnknownItem*>(first->items[0])->kind, c.kind);
        EXPECT_EQ(Testing::FirstDifference(Write(*loaded), written), "");
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
