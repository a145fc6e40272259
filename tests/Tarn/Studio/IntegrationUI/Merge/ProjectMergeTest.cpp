// The three-way merge of two authors' versions of one project, case by case: each case edits a
// small project on my side and on theirs, and gives the merged project it must make (as edits of
// the base) and the objects in conflict.

#include "Tarn/Studio/IntegrationUI/Merge/ProjectMerge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::json;
using Edit = std::function<void(json&)>;

/// A project of one stage of three layers: two rooms, a POI, a route node, an asset, and an AR
/// appendix on room 1.
json baseProject() {
    // Objects are matched by uuid; the numeric ids run from 0 to 11, and meta.uid holds the
    // highest one, 11 on the appendix X1. A new object on either side therefore takes 12. The
    // edits below reach in by position, so the order of layers and items matters: layer 0 holds R1
    // and R2, layer 1 holds P3 and N1, layer 2 is empty.
    return json::parse(R"({
  "type": "Project", "uuid": "P", "id": 0, "name": "Mall", "appendices": [], "version": 2,
  "stageGroups": [{"type": "StageGroup", "uuid": "G", "id": 1, "name": "root", "appendices": []}],
  "root": "G",
  "stages": [{"type": "Stage", "uuid": "S1", "id": 2, "name": "Ground", "appendices": [],
    "layers": [
      {"type": "Layer", "uuid": "L1", "id": 3, "name": "Rooms", "appendices": [], "items": [
        {"type": "GeometryItem", "uuid": "R1", "id": 4, "name": "Room 1", "position": [0, 0, 0],
         "vertices": [[0, 0], [1, 0], [1, 1]],
         "appendices": [{"type": "AppendixARModel", "uuid": "X1", "id": 11, "classId": 3}]},
        {"type": "GeometryItem", "uuid": "R2", "id": 5, "name": "Room 2", "position": [5, 0, 0],
         "vertices": [[0, 0], [2, 0], [2, 2]], "appendices": []}]},
      {"type": "Layer", "uuid": "L2", "id": 6, "name": "POIs", "appendices": [], "items": [
        {"type": "POIItem", "uuid": "P3", "id": 7, "name": "POI 3", "position": [1, 1, 0],
         "appendices": []},
        {"type": "GraphNodeItem", "uuid": "N1", "id": 8, "name": "n1", "position": [0, 0, 0],
         "appendices": []}]},
      {"type": "Layer", "uuid": "L3", "id": 9, "name": "Notes", "appendices": [], "items": []}]}],
  "assets": [{"type": "Asset", "uuid": "A1", "id": 10, "name": "kiosk",
              "filepath": "models/kiosk.glb", "checksum": 111, "appendices": []}],
  "data": {"prototype": {"annotation": []}},
  "sync": {"project": "p", "snapshot": "s1"},
  "meta": {"uid": 11, "locale": {"primary": 1}, "client": "1.6.4-4"}
})");
}

// Returns a reference into the project, so that the edits write through it. The index must exist:
// on a non-const array, nlohmann's operator[] fills up to a larger index with nulls and does not
// fail.
json& layer(json& project, int i) { return project["stages"][0]["layers"][i]; }
json& item(json& project, int layerIndex, int i) { return layer(project, layerIndex)["items"][i]; }

// uuid and id are separate arguments, so a case can give two objects the same id, or add one
// object on both sides. The empty appendices are written json::array() because {} would become
// null.
json poi(const std::string& uuid, int id, const std::string& name) {
    return {{"type", "POIItem"}, {"uuid", uuid},          {"id", id},
            {"name", name},      {"position", {2, 2, 0}}, {"appendices", json::array()}};
}
json node(const std::string& uuid, int id, double x) {
    return {{"type", "GraphNodeItem"},
            {"uuid", uuid},
            {"id", id},
            {"name", uuid},
            {"position", {x, 0, 0}},
            {"appendices", json::array()}};
}
// nodes names its ends by uuid, so an edge still points to the right nodes when the merge
// renumbers ids. A braced list of two strings becomes an array here, not an object member.
json edge(const std::string& uuid, int id, const std::string& from, const std::string& to) {
    return {{"type", "GraphEdgeItem"},
            {"uuid", uuid},
            {"id", id},
            {"name", uuid},
            {"nodes", {from, to}},
            {"appendices", json::array()}};
}

/// The project as its other author uploads it: the server's ids of their snapshot.
void theirSync(json& p) { p["sync"]["snapshot"] = "s2"; }

// The part of a MergeConflict that the table checks. fields stays empty for a delete against a
// change, where the whole object is in question; otherwise it names the differing fields in order.
struct Conflict {
    std::string uuid;
    MergeConflict::Kind kind;
    std::vector<std::string> fields;
};

// One row of the table. Each edit is applied to its own fresh base, so expected spells out the
// surviving changes of both sides. Neither expected edit sets sync; the test does that for them. A
// null expectedTheirs means that settling as theirs must give expected too, which suits the rows
// without conflicts.
struct Case {
    const char* name;
    Edit mine, theirs;
    Edit expected; ///< the merged project as an edit of the base (mine kept where in conflict)
    std::vector<Conflict> conflicts;
    Edit expectedTheirs = nullptr; ///< with every conflict settled as theirs, when it matters
    std::vector<std::string> theirFiles = {};
};

// Leaves that side equal to the base, so it counts as unchanged.
const auto none = [](json&) {};

std::vector<Case> cases() {
    // These serve both as a side's edit and as an expected result. The two moves set the same
    // field of R1 to different values, which makes a conflict when they meet.
    const auto moveRoom1 = [](json& p) { item(p, 0, 0)["position"] = {3, 0, 0}; };
    const auto moveRoom1Elsewhere = [](json& p) { item(p, 0, 0)["position"] = {0, 4, 0}; };
    const auto renameRoom2 = [](json& p) { item(p, 0, 1)["name"] = "Shop"; };
    return {
            {"a change on one side is taken", moveRoom1, none, moveRoom1, {}},
            {"changes of other fields of one object are both taken",
             moveRoom1,
             [](json& p) { item(p, 0, 0)["name"] = "Lobby"; },
             [](json& p) {
                 item(p, 0, 0)["position"] = {3, 0, 0};
                 item(p, 0, 0)["name"] = "Lobby";
             },
             {}},
            {"the same change on both sides is taken once",
             renameRoom2,
             renameRoom2,
             renameRoom2,
             {}},
            {"different changes of one field conflict",
             moveRoom1,
             moveRoom1Elsewhere,
             moveRoom1,
             {{"R1", MergeConflict::Kind::Fields, {"position"}}},
             moveRoom1Elsewhere},
            {"objects added on both sides are both kept, theirs renumbered",
             [](json& p) {
                 // Both authors work from uid 11, so each gives 12 to a new object: two uuids with
                 // one id.
                 layer(p, 1)["items"].push_back(poi("Y1", 12, "Cafe"));
                 p["meta"]["uid"] = 12;
             },
             [](json& p) {
                 layer(p, 1)["items"].push_back(poi("Z1", 12, "Desk"));
                 p["meta"]["uid"] = 12;
             },
             [](json& p) {
                 layer(p, 1)["items"].push_back(poi("Y1", 12, "Cafe"));
                 // Mine keeps 12 and stays first; theirs gets the next free id, 13, and uid rises
                 // to match.
                 layer(p, 1)["items"].push_back(poi("Z1", 13, "Desk"));
                 p["meta"]["uid"] = 13;
             },
             {}},
            {"one object added on both sides differently conflicts",
             [](json& p) { layer(p, 1)["items"].push_back(poi("Y1", 12, "Cafe")); },
             [](json& p) { layer(p, 1)["items"].push_back(poi("Y1", 12, "Bar")); },
             [](json& p) { layer(p, 1)["items"].push_back(poi("Y1", 12, "Cafe")); },
             {{"Y1", MergeConflict::Kind::Fields, {"name"}}},
             [](json& p) { layer(p, 1)["items"].push_back(poi("Y1", 12, "Bar")); }},
            {"a delete on one side is taken",
             [](json& p) { layer(p, 1)["items"].erase(0); },
             moveRoom1,
             [&](json& p) {
                 // Item 0 of layer 1 is P3. The other side left it unchanged, so it goes without a
                 // conflict, and the move of R1 in the other layer is kept.
                 layer(p, 1)["items"].erase(0);
                 moveRoom1(p);
             },
             {}},
            {"a delete against a change conflicts",
             [](json& p) { layer(p, 1)["items"].erase(0); },
             [](json& p) { item(p, 1, 0)["name"] = "Info"; },
             [](json& p) { layer(p, 1)["items"].erase(0); },
             {{"P3", MergeConflict::Kind::DeleteChange, {}}},
             [](json& p) { item(p, 1, 0)["name"] = "Info"; }},
            {"two edits of one shape's vertices conflict",
             [](json& p) {
                 // Vertex 1 moves from [1, 0] to [1.5, 0] here while the other side appends a
                 // fourth vertex. The edits touch different elements, yet they conflict, because a
                 // vertex list is merged as one value.
                 item(p, 0, 0)["vertices"][1] = {1.5, 0};
             },
             [](json& p) {
                 item(p, 0, 0)["vertices"].push_back({0, 1});
             },
             [](json& p) {
                 item(p, 0, 0)["vertices"][1] = {1.5, 0};
             },
             {{"R1", MergeConflict::Kind::Fields, {"vertices"}}},
             [](json& p) {
                 item(p, 0, 0)["vertices"].push_back({0, 1});
             }},
            {"a vertex edit and a move of one shape are both taken",
             [](json& p) {
                 item(p, 0, 0)["vertices"][1] = {1.5, 0};
             },
             moveRoom1,
             [&](json& p) {
                 item(p, 0, 0)["vertices"][1] = {1.5, 0};
                 moveRoom1(p);
             },
             {}},
            {"a layer reorder on one side is taken, a layer added on the other follows its "
             "neighbour",
             [](json& p) {
                 auto& layers = p["stages"][0]["layers"];
                 layers.insert(layers.begin() + 1, json{{"type", "Layer"},
                                                        {"uuid", "L4"},
                                                        {"id", 12},
                                                        {"name", "Shops"},
                                                        {"appendices", json::array()},
                                                        {"items", json::array()}});
             },
             [](json& p) {
                 auto& layers = p["stages"][0]["layers"];
                 json l3 = layers[2];
                 layers.erase(2);
                 layers.insert(layers.begin(), l3);
             },
             [](json& p) {
                 auto& layers = p["stages"][0]["layers"];
                 json l3 = layers[2];
                 layers.erase(2);
                 layers.insert(layers.begin(), l3);
                 // After the reorder the layers are L3, L1, L2. Index 2 puts L4 behind L1 again
                 // and gives L3, L1, L4, L2; its old index 1 would put it between L3 and L1.
                 layers.insert(layers.begin() + 2, json{{"type", "Layer"},
                                                        {"uuid", "L4"},
                                                        {"id", 12},
                                                        {"name", "Shops"},
                                                        {"appendices", json::array()},
                                                        {"items", json::array()}});
             },
             {}},
            {"two different layer reorders conflict on the stage",
             [](json& p) { std::swap(layer(p, 0), layer(p, 1)); },
             [](json& p) { std::swap(layer(p, 1), layer(p, 2)); },
             [](json& p) { std::swap(layer(p, 0), layer(p, 1)); },
             {{"S1", MergeConflict::Kind::Fields, {"layers (order)"}}},
             [](json& p) { std::swap(layer(p, 1), layer(p, 2)); }},
            {"an asset replaced on one side is taken with its file",
             moveRoom1,
             [](json& p) {
                 // The path and checksum change together; the new path is also what theirFiles()
                 // has to report, since that file belongs to their version.
                 p["assets"][0]["filepath"] = "models/kiosk-2.glb";
                 p["assets"][0]["checksum"] = 222;
             },
             [&](json& p) {
                 moveRoom1(p);
                 p["assets"][0]["filepath"] = "models/kiosk-2.glb";
                 p["assets"][0]["checksum"] = 222;
             },
             {},
             nullptr,
             {"models/kiosk-2.glb"}},
            {"route edges to nodes added on different sides are all kept",
             [](json& p) {
                 layer(p, 1)["items"].push_back(node("N2", 12, 4));
                 layer(p, 1)["items"].push_back(edge("E1", 13, "N1", "N2"));
                 p["meta"]["uid"] = 13;
             },
             [](json& p) {
                 layer(p, 1)["items"].push_back(node("N3", 12, -4));
                 layer(p, 1)["items"].push_back(edge("E2", 13, "N1", "N3"));
                 p["meta"]["uid"] = 13;
             },
             [](json& p) {
                 layer(p, 1)["items"].push_back(node("N2", 12, 4));
                 layer(p, 1)["items"].push_back(edge("E1", 13, "N1", "N2"));
                 // Both sides used 12 and 13. Theirs are renumbered in order after 13, so N3 gets
                 // 14 and E2 gets 15. E2 needs no other change, as it names N1 and N3 by uuid.
                 layer(p, 1)["items"].push_back(node("N3", 14, -4));
                 layer(p, 1)["items"].push_back(edge("E2", 15, "N1", "N3"));
                 p["meta"]["uid"] = 15;
             },
             {}},
            {"AR data in an appendix and a move of its item are both taken",
             [](json& p) { item(p, 0, 0)["appendices"][0]["classId"] = 7; },
             moveRoom1,
             [&](json& p) {
                 // The appendix X1 has its own uuid and is merged as an object of its own, so its
                 // classId does not meet the position of the R1 that carries it.
                 item(p, 0, 0)["appendices"][0]["classId"] = 7;
                 moveRoom1(p);
             },
             {}},
            {"different AR data of one appendix conflicts on the appendix",
             [](json& p) { item(p, 0, 0)["appendices"][0]["classId"] = 7; },
             [](json& p) { item(p, 0, 0)["appendices"][0]["classId"] = 8; },
             [](json& p) { item(p, 0, 0)["appendices"][0]["classId"] = 7; },
             {{"X1", MergeConflict::Kind::Fields, {"classId"}}},
             [](json& p) { item(p, 0, 0)["appendices"][0]["classId"] = 8; }},
            {"a changed coordinate system merges member by member",
             [](json& p) {
                 // The base has no crs, so both sides add one. code and type agree and only offset
                 // differs; the conflict is therefore reported on the project, P, as crs.offset
                 // and not as the whole crs.
                 p["crs"] = {{"code", "EPSG:3857"}, {"type", 0}, {"offset", {0, 0, 0}}};
             },
             [](json& p) {
                 p["crs"] = {{"code", "EPSG:3857"}, {"type", 0}, {"offset", {1, 0, 0}}};
             },
             [](json& p) {
                 p["crs"] = {{"code", "EPSG:3857"}, {"type", 0}, {"offset", {0, 0, 0}}};
             },
             {{"P", MergeConflict::Kind::Fields, {"crs.offset"}}},
             [](json& p) {
                 p["crs"] = {{"code", "EPSG:3857"}, {"type", 0}, {"offset", {1, 0, 0}}};
             }},
    };
}

class ProjectMergeCases : public ::testing::TestWithParam<Case> {};

// Merges the two edited copies and checks the default result, where mine wins a conflict; then the
// conflicts, one by one; then the result settled as theirs, both by one choice for all and by a
// choice for each uuid, which must agree; and last the files to take from their side.
TEST_P(ProjectMergeCases, MergesAsExpected) {
    const Case& c = GetParam();
    json mine = baseProject(), theirs = baseProject(), expected = baseProject();
    c.mine(mine);
    c.theirs(theirs);
    theirSync(theirs);
    c.expected(expected);
    theirSync(expected); // the merged project is made on top of theirs
    ProjectMerge merge(baseProject(), mine, theirs);

    EXPECT_EQ(merge.merged(), expected) << merge.merged().dump(1);
    // ASSERT, because the loop indexes both lists and needs them equally long. The order of the
    // conflicts is checked as well.
    ASSERT_EQ(merge.conflicts().size(), c.conflicts.size());
    std::map<std::string, MergeChoice> allTheirs;
    for (std::size_t i = 0; i < c.conflicts.size(); ++i) {
        const MergeConflict& found = merge.conflicts()[i];
        EXPECT_EQ(found.uuid, c.conflicts[i].uuid);
        EXPECT_EQ(found.kind, c.conflicts[i].kind);
        EXPECT_EQ(found.fields, c.conflicts[i].fields);
        allTheirs[found.uuid] = MergeChoice::Theirs;
    }
    if (c.expectedTheirs) {
        json settled = baseProject();
        c.expectedTheirs(settled);
        theirSync(settled);
        EXPECT_EQ(merge.merged(MergeChoice::Theirs), settled);
        EXPECT_EQ(merge.merged(allTheirs), settled);
    } else {
        EXPECT_EQ(merge.merged(MergeChoice::Theirs), expected);
    }
    EXPECT_EQ(merge.theirFiles(), c.theirFiles);
}

INSTANTIATE_TEST_SUITE_P(Table, ProjectMergeCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // googletest takes only letters, digits and underscores in a name and
                             // needs each to be unique, so the titles must still differ once the
                             // rest is dropped: "a delete on one side is taken" becomes
                             // adeleteononesideistaken.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// Two rooms conflict in one merge, so a choice for one can be seen to leave the other at its
// default.
TEST(ProjectMerge, ConflictsShowBothVersionsAndAreSettledPerObject) {
    json mine = baseProject(), theirs = baseProject();
    item(mine, 0, 0)["position"] = {3, 0, 0};
    item(theirs, 0, 0)["position"] = {0, 4, 0};
    item(mine, 0, 1)["name"] = "Shop";
    item(theirs, 0, 1)["name"] = "Store";
    ProjectMerge merge(baseProject(), mine, theirs);
    ASSERT_EQ(merge.conflicts().size(), 2u);
    const MergeConflict& room1 = merge.conflicts()[0];
    EXPECT_EQ(room1.name, "Room 1");
    EXPECT_EQ(room1.type, "GeometryItem");
    EXPECT_EQ(room1.mine["position"], json({3, 0, 0}));
    EXPECT_EQ(room1.theirs["position"], json({0, 4, 0}));
    // Room 1 theirs, room 2 mine (the default).
    json merged = merge.merged({{"R1", MergeChoice::Theirs}});
    // R1 is in the map and takes theirs; R2 is not and keeps mine, Shop and not Store.
    EXPECT_EQ(item(merged, 0, 0)["position"], json({0, 4, 0}));
    EXPECT_EQ(item(merged, 0, 1)["name"], "Shop");
    // Unchanged sides merge to the side that changed, whole.
    EXPECT_EQ(ProjectMerge(baseProject(), baseProject(), theirs).merged(), theirs);
    // Both of their edits are there, but with mine equal to the base there is nothing for them to
    // collide with.
    EXPECT_TRUE(ProjectMerge(baseProject(), baseProject(), theirs).conflicts().empty());
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
