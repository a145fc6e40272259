// A merged version of the open project brought in as one history entry: every object added,
// removed, moved, changed or reordered through its command, the objects both versions hold kept
// as the same objects, and one undo giving back the project exactly as it was.

#include "ProjectFileTestSupport.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectMerge.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/MergedProjectApply.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::json;

/// The UUID text of a fixture object: 16 bytes of the number.
std::string U(int n) {
    // The cast keeps the low eight bits, so fixture numbers must stay within 0 to 255 to name
    // different objects: U(10) is sixteen bytes of 10, and U(266) would be the same text.
    UUID uuid;
    uuid.bytes.fill(static_cast<std::uint8_t>(n));
    return EncodeBase64(uuid);
}

// The ten locales stand here even with empty texts, because a label that lacks one of them does
// not read.
json Locale() {
    return {{"en_US", ""}, {"ko_KR", ""}, {"zh_CN", ""}, {"zh_TW", ""}, {"ja_JP", ""},
            {"fr_FR", ""}, {"de_DE", ""}, {"it_IT", ""}, {"pt_BR", ""}, {"es_ES", ""}};
}

// A square of 4 by 4 on the ground with its first corner at x: room 2, made with x = 10, spans x
// from 10 to 14 and z from 0 to -4. The base rooms therefore do not touch.
json Room(int id, const std::string& name, double x) {
    return {{"type", "GeometryItem"},
            {"id", id},
            {"uuid", U(id)},
            {"name", name},
            {"appendices", json::array()},
            {"itemType", 5},
            {"featureType", 2},
            {"vertices",
             {{x, 0.0, 0.0}, {x + 4.0, 0.0, 0.0}, {x + 4.0, 0.0, -4.0}, {x, 0.0, -4.0}}}};
}

json Poi(int id, const std::string& name, double x) {
    return {{"type", "POIItem"},
            {"id", id},
            {"uuid", U(id)},
            {"name", name},
            {"appendices", json::array()},
            {"itemType", 6},
            {"text.full", Locale()},
            {"text.display", Locale()},
            {"visibility", 1},
            {"display", 3},
            {"category", 10202},
            {"geometry", ""},
            {"center", {x, 0.0, -2.0}},
            {"usage", 1},
            {"dpcode", 10200}};
}

json Node(int id, double x) {
    return {{"type", "GraphNodeItem"},
            {"id", id},
            {"uuid", U(id)},
            {"name", "node"},
            {"appendices", json::array()},
            {"itemType", 7},
            {"weight", 1.0},
            {"transitType", 0},
            {"transitConstraintType", 0},
            {"geometry", ""},
            {"joints", json::array()},
            {"position", {x, 0.0, 8.0}}};
}

// The ends are given as fixture numbers and written as UUID text, so both nodes must be somewhere
// in the same document when it is read: Edge(17, 15, 16) runs from node 15 to node 16.
json Edge(int id, int from, int to) {
    return {{"type", "GraphEdgeItem"},
            {"id", id},
            {"uuid", U(id)},
            {"name", "edge"},
            {"appendices", json::array()},
            {"itemType", 8},
            {"link.from", U(from)},
            {"link.to", U(to)},
            {"link.weights", {1.0, 1.0}}};
}

// The stage argument is the number of the stage the record will be put into. The two must agree,
// since the layer names its stage by UUID: layer 34 is made with stage 33 and placed in
// StageRecord(33, ...).
json LayerRecord(int id, const std::string& name, int type, int stage, json items) {
    return {{"type", "Layer"},
            {"id", id},
            {"uuid", U(id)},
            {"name", name},
            {"appendices", json::array()},
            {"itemType", 1},
            {"layerType", type},
            {"items", std::move(items)},
            {"usage", 0},
            {"hint", 0},
            {"stage", U(stage)},
            {"color", {0.0, 0.0, 0.0}}};
}

// The stage hangs on group 1, so a document that uses this record needs the root group of
// BaseProject.
json StageRecord(int id, const std::string& name, json layers) {
    return {{"type", "Stage"},
            {"id", id},
            {"uuid", U(id)},
            {"name", name},
            {"appendices", json::array()},
            {"itemType", 0},
            {"label", Locale()},
            {"clipRangeY", {-300.0, 300.0}},
            {"stageGroup", U(1)},
            {"elevation", 0.0},
            {"height", 0.0},
            {"usage", 0},
            {"layers", std::move(layers)}};
}

json AssetRecord(int id, const std::string& name) {
    return {{"type", "Asset"},
            {"id", id},
            {"uuid", U(id)},
            {"name", name},
            {"appendices", json::array()},
            {"filepath", "models/" + name + ".glb"},
            {"checksum", 0},
            {"assetType", 3}};
}

/// One floor: rooms 1 and 2, POIs 1 to 3, a route of two nodes and an edge, one asset.
json BaseProject() {
    json rooms = LayerRecord(3, "rooms", 3, 2, {Room(10, "room 1", 0.0), Room(11, "room 2", 10.0)});
    json pois = LayerRecord(4, "pois", 1, 2,
                            {Poi(12, "POI 1", 1.0), Poi(13, "POI 2", 2.0), Poi(14, "POI 3", 3.0)});
    json route = LayerRecord(5, "route", 5, 2, {Node(15, 0.0), Node(16, 5.0), Edge(17, 15, 16)});
    json root = {
            {"type", "StageGroup"},        {"id", 1},        {"uuid", U(1)},    {"name", "root"},
            {"appendices", json::array()}, {"itemType", 12}, {"stageGroup", ""}};
    // The uid of 40 lies above the numbers the cases add, which go up to 35, so the id counter
    // read from it is ahead of each fixture object. The project takes UUID number 90, away from
    // both ranges.
    return {{"type", "Project"},
            {"id", 0},
            {"uuid", U(90)},
            {"name", "Two authors"},
            {"appendices", json::array()},
            {"version", 0},
            {"stageGroups", {root}},
            {"root", U(1)},
            {"stages", {StageRecord(2, "floor 1", {rooms, pois, route})}},
            {"assets", {AssetRecord(20, "box")}},
            {"data", {{"prototype", {{"annotation", json::array()}}}}},
            {"crs", {{"code", ""}, {"type", 0}, {"offset", {0.0, 0.0, 0.0}}}},
            {"sync", {{"project", "p1"}, {"snapshot", "s1"}}},
            {"meta",
             {{"uid", 40},
              {"locale", {{"primary", 1}, {"flags", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}}},
              {"client", "1.6.4-4"}}}};
}

/// The object of the UUID anywhere in the document (null when none).
json* Find(json& value, const std::string& uuid) {
    // Depth first, the object itself before its members. Just the "uuid" key is compared, so a
    // reference such as "link.from" that holds the same text is not taken for the object. The
    // pointer leads into the document and dies when an array above it grows or shrinks.
    if (value.is_object()) {
        auto it = value.find("uuid");
        if (it != value.end() && *it == uuid) return &value;
        for (auto& [key, member] : value.items()) {
            if (json* found = Find(member, uuid)) return found;
        }
    } else if (value.is_array()) {
        for (json& member : value) {
            if (json* found = Find(member, uuid)) return found;
        }
    }
    return nullptr;
}

// A case that names an absent object stops with an exception here instead of quietly editing
// nothing. The reference is good until the arrays around the object change.
json& At(json& doc, int id) {
    json* found = Find(doc, U(id));
    if (found == nullptr) throw std::runtime_error("no object " + std::to_string(id));
    return *found;
}

/// Takes the object out of whatever array holds it.
void Erase(json& value, const std::string& uuid) {
    // References to the object are left as they are, so a case must not erase something that
    // others still name. Erasing layer 5 is fine, because its edge goes together with the two
    // nodes it joins.
    if (value.is_array()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it->is_object() && it->value("uuid", "") == uuid) {
                // The erase ends the validity of the iterator, so the loop must be left at once.
                // Just this level stops; the callers go on through the siblings, which does no
                // harm as the fixture UUIDs are unique.
                value.erase(it);
                return;
            }
        }
    }
    if (value.is_object() || value.is_array()) {
        for (auto& [key, member] : value.items()) Erase(member, uuid);
    }
}

// Found by position, so it means floor 1 as long as a case puts new stages behind it. Growing
// "stages" invalidates the reference.
json& Stage1(json& doc) { return doc["stages"][0]; }

/// The project as the project writer writes it, read back.
json Written(Project& project) { return json::parse(Testing::WriteProjectStreamed(project)); }

// One merge: two edits made on separate copies of the base, the side that settles conflicts, and
// how many conflicts the merge must report. The defaults suit a case whose edits do not meet.
struct MergeCase {
    const char* name;
    std::function<void(json& mine)> mine;
    std::function<void(json& theirs)> theirs;
    MergeChoice choice = MergeChoice::Mine;
    std::size_t conflicts = 0;
};

// GoogleTest finds this overload by argument type and prints the name of a failing case; without
// it the report would show the raw bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class MergedProjectApplyTest : public ::testing::TestWithParam<MergeCase> {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        // The command manager is shared by the whole process, and the tests count history entries,
        // so each one starts from an empty history.
        CommandManager::Get().Reset();
        // The base as this editor writes it.
        Provider provider;
        Testing::ProjectPtr read = Testing::ReadProjectText(BaseProject().dump(), provider);
        ASSERT_NE(read, nullptr);
        // The base goes through the reader and the writer once, as both edited versions do later
        // in Normalized. Otherwise keys and number forms that the writer adds or changes would
        // look like edits of both sides to the merge.
        base = Written(*read);
    }
    void TearDown() override { CommandManager::Get().Reset(); }

    /// The project a version reads as, written again.
    json Normalized(const json& version) {
        Provider provider;
        Testing::ProjectPtr read = Testing::ReadProjectText(version.dump(), provider);
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded here and a null document is returned.
        EXPECT_NE(read, nullptr);
        return read != nullptr ? Written(*read) : json();
    }

    json base;
};

// Merges two edited versions, applies the result to a project opened from "mine", and then checks
// the project, the history, one undo and one redo in that order. The undo check needs the text
// taken before the merge is applied.
TEST_P(MergedProjectApplyTest, IsOneEntryThatUndoesToTheOpenProjectExactly) {
    const MergeCase& c = GetParam();
    json mine = base, theirs = base;
    c.mine(mine);
    c.theirs(theirs);
    mine = Normalized(mine);
    theirs = Normalized(theirs);

    ProjectMerge merge(base, mine, theirs);
    ASSERT_EQ(merge.conflicts().size(), c.conflicts);
    const json merged = merge.merged(c.choice);
    // The merged document is compared in the form the writer gives it. Both sides are plain json
    // values, so the order of keys in an object does not count, but the order of array elements
    // does, which is what the reorder cases depend on.
    const json expected = Normalized(merged);
    ASSERT_NE(expected, mine); // their side brings something in

    Provider provider;
    Testing::ProjectPtr project = Testing::ReadProjectText(mine.dump(), provider);
    ASSERT_NE(project, nullptr);
    // Kept as text and not as a parsed value, so that the undo is held to the same bytes,
    // including key order and number format.
    const std::string before = Testing::WriteProjectStreamed(*project);
    // Room 10 is kept by both sides in each case of the table, so its address can be compared
    // after the merge. A new case must not delete it.
    Identifiable* room1 = project->FindObject(DecodeUUID(U(10)));
    ASSERT_NE(room1, nullptr);

    std::string error;
    ASSERT_TRUE(ApplyMergedProject(*project, merged, error)) << error;
    CommandManager& commands = CommandManager::Get();
    commands.Flush();
    // However many objects a case touches, the merge must add a single entry; the one undo request
    // below has to take all of it back.
    ASSERT_EQ(commands.History().Size(), 1);
    EXPECT_STREQ(commands.History().CommandAt(0)->name(), "Project - Merge");
    EXPECT_EQ(Written(*project), expected)
            << Testing::FirstDifference(Written(*project).dump(2), expected.dump(2));
    // The objects both hold are the same objects: earlier commands and views keep them.
    EXPECT_EQ(project->FindObject(DecodeUUID(U(10))), room1);

    RequestUndo();
    commands.Flush();
    // FirstDifference gives an empty text for equal input, so a failure prints the first differing
    // line instead of two whole projects.
    EXPECT_EQ(Testing::FirstDifference(Testing::WriteProjectStreamed(*project), before), "");

    RequestRedo();
    commands.Flush();
    EXPECT_EQ(Written(*project), expected);
}

// Each name becomes part of a test name, so it must be unique and made of letters, digits or
// underscores. Objects that a case adds are numbered from 30, and within one case the two sides
// must use different numbers, or they would claim the same UUID.
const MergeCase kCases[] = {
        {"FieldsOfDifferentObjects",
         [](json& mine) {
             At(mine, 10)["vertices"][0] = {0.5, 0.0, 0.5};
         },
         [](json& theirs) { At(theirs, 11)["name"] = "kitchen"; }},
        {"AddedAndDeletedItemsWithARouteEdgeBetweenSides",
         [](json& mine) {
             Stage1(mine)["layers"][1]["items"].push_back(Poi(30, "POI 4", 4.0));
             Stage1(mine)["layers"][2]["items"].push_back(Node(31, 9.0));
         },
         [](json& theirs) {
             // Their side deletes POI 3 and extends the route by node 32 with an edge from the
             // existing node 16, while my side appends to the same two lists. The merge has to
             // bring these together without a conflict.
             Erase(theirs, U(14));
             Stage1(theirs)["layers"][2]["items"].push_back(Node(32, 12.0));
             Stage1(theirs)["layers"][2]["items"].push_back(Edge(33, 16, 32));
         }},
        {"NewLayerAndNewStage",
         [](json& mine) { Stage1(mine)["layers"][0]["items"].push_back(Room(30, "hall", 20.0)); },
         [](json& theirs) {
             Stage1(theirs)["layers"].push_back(
                     LayerRecord(31, "signs", 1, 2, {Poi(32, "sign", 6.0)}));
             // A whole new floor: its layer names stage 33, which arrives in the same merge, so
             // stage, layer and room have to be created in an order that lets the reference
             // resolve.
             theirs["stages"].push_back(StageRecord(
                     33, "floor 2", {LayerRecord(34, "rooms", 3, 33, {Room(35, "attic", 0.0)})}));
         }},
        {"ItemMovedToAnotherLayerAndLayerRemoved",
         [](json& mine) {
             // A copy is taken first, because the reference from At would not survive the erase.
             // The POI keeps its UUID, so this is a move from the POI layer to the room layer and
             // not a deletion plus a new object.
             json poi = At(mine, 12);
             Erase(mine, U(12));
             Stage1(mine)["layers"][0]["items"].push_back(poi);
         },
         [](json& theirs) { Erase(theirs, U(5)); }},
        {"LayerReorderedAndRenamed", [](json& mine) { At(mine, 4)["name"] = "points"; },
         [](json& theirs) {
             json& layers = Stage1(theirs)["layers"];
             // The new array is built from copies before it replaces the old one. Rooms, POIs,
             // route becomes route, rooms, POIs, while my side renames the POI layer that is being
             // shifted.
             layers = json::array({layers[2], layers[0], layers[1]});
         }},
        {"ItemsReorderedAndOneAdded",
         [](json& mine) { Stage1(mine)["layers"][1]["items"].push_back(Poi(30, "POI 4", 4.0)); },
         [](json& theirs) {
             json& items = Stage1(theirs)["layers"][1]["items"];
             // POIs 12, 13, 14 become 14, 12, 13, while my side appends POI 30 to the same list.
             items = json::array({items[2], items[0], items[1]});
         }},
        {"AssetAddedWithAnItemAndAssetRenamed", [](json& mine) { At(mine, 20)["name"] = "crate"; },
         [](json& theirs) {
             // The asset and the model item that names it are both new, so the reference resolves
             // only if the asset is brought in as well. The item's transform is the identity with
             // an offset of 2, 0, 3 in its last four numbers.
             theirs["assets"].push_back(AssetRecord(30, "chair"));
             json model = {{"type", "ModelItem"},
                           {"id", 31},
                           {"uuid", U(31)},
                           {"name", "chair"},
                           {"appendices", json::array()},
                           {"itemType", 2},
                           {"asset", U(30)},
                           {"autoRotate", 0},
                           {"isShadowCaster", true},
                           {"isShadowReceiver", true},
                           {"isInteractable", false},
                           {"transform",
                            {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 2.0, 0.0,
                             3.0, 1.0}}};
             Stage1(theirs)["layers"][1]["items"].push_back(model);
         }},
        {"ProjectFieldsAndTheirSnapshot",
         [](json& mine) {
             mine["crs"]["offset"] = {1.0, 2.0, 3.0};
         },
         [](json& theirs) {
             theirs["name"] = "Two authors, one project";
             theirs["sync"]["snapshot"] = "s2";
         }},
        {"StageAddedOnMySide",
         [](json& mine) { mine["stages"].push_back(StageRecord(30, "floor 2", json::array())); },
         [](json& theirs) { At(theirs, 11)["name"] = "kitchen"; }},
        {"ConflictSettledTheirs",
         [](json& mine) {
             At(mine, 10)["vertices"][0] = {0.5, 0.0, 0.5};
         },
         [](json& theirs) {
             // Both sides move the same corner of room 10 to different places, which is the one
             // expected conflict. It is settled for theirs: settled for mine, the merged project
             // would equal the open one and the check that their side brings something in would
             // fail.
             At(theirs, 10)["vertices"][0] = {-1.0, 0.0, -1.0};
         },
         MergeChoice::Theirs, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, MergedProjectApplyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                             return std::string(info.param.name);
                         });

// A plain test on the parameterised fixture, so GetParam must not be called in it.
TEST_F(MergedProjectApplyTest, AVersionThatDoesNotReadChangesNothing) {
    Provider provider;
    Testing::ProjectPtr project = Testing::ReadProjectText(base.dump(), provider);
    ASSERT_NE(project, nullptr);
    const std::string before = Testing::WriteProjectStreamed(*project);
    json broken = base;
    broken.erase("stages");
    // The asset part of this version is readable and differs from the open project. If the apply
    // step changed anything before it had read the whole version, the new name would show in the
    // text compared at the end.
    At(broken, 20)["name"] = "renamed";

    std::string error;
    EXPECT_FALSE(ApplyMergedProject(*project, broken, error));
    EXPECT_NE(error.find("does not read"), std::string::npos) << error;
    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 0);
    EXPECT_EQ(Testing::FirstDifference(Testing::WriteProjectStreamed(*project), before), "");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
