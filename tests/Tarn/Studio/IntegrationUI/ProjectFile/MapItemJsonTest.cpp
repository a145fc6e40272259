// Geometry items, POIs, annotations and the route graph in the project file.

#include "ProjectFileTestSupport.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using filament::math::double3;
using filament::math::mat4;
using Feature = Impl::FeatureD;
using Segment = Impl::FeatureSegment;

using Testing::ProjectPtr;

// One category row: code 10202 with DP_CODE 10200. The tests rely on 10203 and 999 being absent
// from it.
const char kCatalog[] = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                        "10202,Food,Cafe,Bakery,10200,3,2,0\n";

// The text form in which the file names an object, used to compare references and log lines with
// the objects they mean.
std::string UUIDOf(const Identifiable* object) { return EncodeBase64(object->GetUUID()); }

// A segment is given as offset, count, kind and parent, where the parent is the index of another
// segment or -1. Nothing is checked here, so a test can also build mixed or empty kinds.
Feature ShapeFeature(std::vector<double3> vertices, std::vector<Segment> segments,
                     std::uint32_t kind) {
    Feature shape;
    shape.vertices = std::move(vertices);
    shape.segments = std::move(segments);
    shape.flags = kind;
    return shape;
}

const std::vector<double3> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
// The outer ring takes vertices 0 to 3 and the hole 4 to 7. The hole runs the opposite way round,
// and both rings are open.
const std::vector<double3> kSquareWithHole = {{0, 0, 0},  {4, 0, 0},  {4, 0, -4}, {0, 0, -4},
                                              {1, 0, -1}, {1, 0, -3}, {3, 0, -3}, {3, 0, -1}};

class MapItemJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::TakeLogLines();
        // The catalogue is shared by the whole process, so it is emptied before loading here and
        // again in TearDown; otherwise rows would carry over between tests.
        CategoryCatalog::Get().clear();
        // The size leaves out the terminating zero of the literal, which is not part of the table.
        CategoryCatalog::Get().loadResource(kCatalog, sizeof(kCatalog) - 1, ',', true);
        f.project->SetId(0);
        // The project's own lists are filled here because the writer is given the project alone
        // and has to reach the group and the stage from it.
        f.project->stageGroups = {f.root};
        f.project->stages = {f.stage};
    }
    void TearDown() override { CategoryCatalog::Get().clear(); }

    /// A second stage with one layer, after the first.
    Layer* AddStage() {
        Project* p = f.project;
        auto* stage = Project::CreateItem<Stage>(p, "upper");
        stage->stageGroup = f.root;
        // The group and the stage are linked both ways, and the project lists the stage as well.
        // Its place after the fixture's stage makes it stages[1] in the file, which the tests
        // index directly.
        f.root->children.push_back(stage);
        p->stages.push_back(stage);
        auto* layer = Project::CreateItem<Layer>(p, "upper layer");
        layer->stage = stage;
        stage->layers.push_back(layer);
        return layer;
    }

    // Links the item and the layer in both directions. The order of the calls decides the order in
    // "items", and several tests address elements by that position.
    template <class T> T* AddTo(Layer* layer, const std::string& name = {}) {
        T* item = Project::CreateItem<T>(f.project, name);
        item->SetParent(layer);
        layer->items.push_back(item);
        return item;
    }

    // A null layer means the fixture's first layer. The shape data is assigned directly, so the
    // changed flag is set by hand beside it.
    GeometryItem* AddGeometry(const Feature& shape, Layer* layer = nullptr) {
        auto* item = AddTo<GeometryItem>(layer != nullptr ? layer : f.layer, "geometry");
        item->GetPlanShape()->data = shape;
        item->GetPlanShape()->flags |= Plan::Object::Changed;
        return item;
    }

    // The ordered value keeps keys in the order they were written, so two dumps can be compared as
    // text.
    static ordered_json WriteValue(Project& project) { return Testing::WriteProjectValue(project); }

    /// Reads a file text into a new project as the loader does; null when the read fails.
    ProjectPtr ReadFresh(const std::string& text) {
        // The fixture's own provider does the reading, so a test can print provider.Error() after
        // a null result.
        return Testing::ReadProjectText(text, provider);
    }

    // Returns a reference into the given file, so a test can spoil or add elements in place. It
    // reaches the first layer of the chosen stage.
    static ordered_json& Items(ordered_json& file, std::size_t stage = 0) {
        return file["stages"][stage]["layers"][0]["items"];
    }

    Testing::ProjectFixture f;
    Provider provider;
};

// Fills a project with each kind of map item, writes it, loads the text into a new project and
// writes that again. Equal text proves that nothing written was lost or reordered. The checks at
// the end cover what equal text can't show, such as references that must point to the loaded
// objects.
TEST_F(MapItemJsonTest, ItemTableRoundTripsByteEqual) {
    // Annotations first: their targets stand later in the layer and in a later stage.
    std::vector<AnnotationItem*> annotations;
    for (int anchor = 0; anchor < AnnotationItem::kAnchorCount; ++anchor) {
        auto* annotation = AddTo<AnnotationItem>(f.layer);
        annotation->anchor = static_cast<std::uint8_t>(anchor);
        annotation->classId = "door." + std::to_string(anchor);
        // One third has no exact float form, so it shows whether the number text keeps enough
        // digits; the other components are exact in binary.
        annotation->color = {0.25f, 0.5f, 1.0f / 3.0f, 0.75f};
        annotation->node()->setTransform(
                mat4::translation(double3(1234567.891 + anchor, 2.5, 7654321.123)));
        annotations.push_back(annotation);
    }

    // Covers one contour, a contour with a hole, one and two line strips, points, a single vertex,
    // and last a segment with two kind bits beside one with none.
    const Feature shapes[] = {
            ShapeFeature(kSquare, {{0, 4, Segment::Contour, -1}}, Feature::KindPolygons),
            ShapeFeature(kSquareWithHole,
                         {{0, 4, Segment::Contour, -1}, {4, 4, Segment::Contour, 0}},
                         Feature::KindPolygons),
            ShapeFeature(kSquare, {{0, 4, Segment::LineStrip, -1}}, Feature::KindLines),
            ShapeFeature(kSquare, {{0, 2, Segment::LineStrip, -1}, {2, 2, Segment::LineStrip, -1}},
                         Feature::KindLines),
            ShapeFeature(kSquare, {{0, 4, Segment::Points, -1}}, Feature::KindPoints),
            ShapeFeature({{7, 0, 7}}, {{0, 1, Segment::SingleVertex, -1}},
                         Feature::KindSingleVertex),
            ShapeFeature(kSquare,
                         {{0, 2, Segment::LineStrip | Segment::Contour, -1}, {2, 2, 0, -1}},
                         Feature::KindLines),
    };
    std::vector<GeometryItem*> geometries;
    for (const Feature& shape : shapes) {
        geometries.push_back(AddGeometry(shape));
    }

    auto* oneLine = AddTo<POIItem>(f.layer, "cafe");
    // The two text fields are filled under different indexes, and one value is not ASCII, so a
    // mix-up of fields, indexes or encoding changes the output.
    oneLine->textFull.texts[0] = "Bakery Cafe";
    oneLine->textDisplay.texts[1] = "빵집";
    oneLine->category = 10202;
    oneLine->usage = 1;
    oneLine->visibility = 1;
    oneLine->SetGeometry(geometries[0]);
    oneLine->GetLabel()->setPosition({10.0, 4.0, -2.0});
    auto* multiLine = AddTo<POIItem>(f.layer, "exit");
    // The newline and the tab must be escaped in the JSON text and come back as they were.
    multiLine->textFull.texts[0] = "North exit\nLevel 1\tsouth side";
    multiLine->textDisplay.texts[0] = "N\nExit";
    // This code is not in the catalogue, and the category still has to survive the round trip.
    multiLine->category = 999;
    multiLine->display = 2;

    auto* plain = AddTo<GraphNodeItem>(f.layer, "corner");
    plain->weight = 0.3f;
    plain->transitConstraintType = 1;
    plain->GetPlanNode()->setPosition({5.0, 1.2, 8.0});
    auto* lift = AddTo<GraphNodeItem>(f.layer, "lift");
    lift->transitType = 6;
    lift->SetGeometry(geometries[1]);
    auto* stairs = AddTo<GraphNodeItem>(f.layer, "stairs");
    stairs->transitType = 7;
    stairs->GetPlanNode()->setPosition({-1.0, 0.0, 2.0});
    const filament::math::float2 directions[] = {
            {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {2.5f, 0.5f}};
    for (const auto& weights : directions) {
        auto* edge = AddTo<GraphEdgeItem>(f.layer);
        edge->from = plain;
        // The second entry, with the negative x weight, leads to the stairs. The other three edges
        // share the same two ends, so parallel edges must stay separate items.
        edge->to = weights.x < 0 ? stairs : lift;
        edge->weights = weights;
    }

    // The order in this layer matters below: the lifts become items 0 and 1, and the target shape
    // becomes items[2].
    Layer* upper = AddStage();
    auto* upperLift = AddTo<GraphNodeItem>(upper, "upper lift");
    upperLift->transitType = 6;
    auto* thirdLift = AddTo<GraphNodeItem>(upper, "third lift");
    thirdLift->transitType = 6;
    // Joints lead from one stage to the other. The third lift has no joint back, so the two
    // directions must be stored independently.
    lift->joints.insert({upperLift, 2.5f});
    lift->joints.insert({thirdLift, 4.0f});
    upperLift->joints.insert({lift, 2.5f});
    auto* upperTarget = AddGeometry(
            ShapeFeature(kSquare, {{0, 4, Segment::Contour, -1}}, Feature::KindPolygons), upper);

    for (std::size_t i = 0; i < annotations.size(); ++i) {
        // The targets take turns: annotation 0 gets a shape, 1 the POI, 2 the lift, 3 the shape on
        // the upper stage, and 4 a shape again. The checks below depend on annotation 3 having the
        // upper target.
        Item* targets[] = {geometries[i % geometries.size()], oneLine, lift, upperTarget};
        annotations[i]->object.Set(targets[i % 4]);
    }
    // A prototype stands in the project's own list instead of a layer, so its reference into the
    // second stage is resolved apart from those of the layer items.
    auto* prototype = Project::CreateItem<AnnotationItem>(f.project, "prototype");
    prototype->classId = "window";
    prototype->object.Set(upperTarget);
    f.project->annotationPrototypes.push_back(prototype);

    const std::string written = WriteValue(*f.project).dump(4);
    // A save streams the same bytes.
    EXPECT_EQ(Testing::FirstDifference(Testing::WriteProjectStreamed(*f.project), written), "");
    ProjectPtr loaded = ReadFresh(written);
    ASSERT_NE(loaded, nullptr) << provider.Error();
    EXPECT_EQ(Testing::FirstDifference(WriteValue(*loaded).dump(4), written), "");
    // A log line would mean that the loader dropped or reported something, even though the text
    // came out equal.
    EXPECT_TRUE(Testing::TakeLogLines().empty());

    // What the text alone would not show: links to objects, and doubles kept exactly.
    Layer* layer = loaded->stages[0]->layers[0];
    // The annotations were added first, so items[0] is the one with anchor 0, whose x has nothing
    // added to it.
    auto* annotation = layer->items[0]->asAnnotationItem();
    ASSERT_NE(annotation, nullptr);
    const mat4 transform = annotation->node()->getTransform();
    EXPECT_EQ(transform[3].x, 1234567.891);
    EXPECT_EQ(transform[3].z, 7654321.123);
    // The target comes later in the file than the annotation, so this link could not be set until
    // the second stage was read.
    EXPECT_EQ(layer->items[3]->asAnnotationItem()->object.item,
              loaded->stages[1]->layers[0]->items[2]);
    EXPECT_EQ(loaded->annotationPrototypes[0]->object.item, loaded->stages[1]->layers[0]->items[2]);
    // Loading makes new objects, so the originals can't be compared by pointer; the UUID finds the
    // counterpart in the loaded project.
    auto* loadedLift = loaded->FindItem(lift->GetUUID())->asGraphNodeItem();
    ASSERT_NE(loadedLift, nullptr);
    EXPECT_EQ(loadedLift->joints.size(), 2u);
    EXPECT_EQ(loadedLift->geometry, loaded->FindItem(geometries[1]->GetUUID()));
    EXPECT_EQ(loaded->FindItem(oneLine->GetUUID())->asPOIItem()->geometry,
              loaded->FindItem(geometries[0]->GetUUID()));
}

// Takes each shape through write, read and write again. The first text is compared with the
// expected keys, the shape read back with the expected segments and kind, and the second text with
// the first.
TEST_F(MapItemJsonTest, GeometryFormsAsWrittenAndRead) {
    struct Case {
        const char* name;
        Feature shape;
        const char* written;           // the keys after "itemType"
        // May differ from the segments in shape, since some kinds are normalised on the way
        // through the file.
        std::vector<Segment> segments; // as read back
        std::uint32_t kind;
    };
    const std::vector<double3> line = {{1.5, 2.0, -3.0}, {2, 0, 0}};
    // The first vertex has height 2.0 but is written with 0.0: the writer flattens heights.
    const char* lineVertices = R"("vertices":[[1.5,0.0,-3.0],[2.0,0.0,0.0]])";
    // The file leaves out what the reader can rebuild. A lone contour needs no further key, a lone
    // line strip needs "featureType", and several segments need the whole list. Segment types are
    // numbers: 3 for a contour, 2 for a line strip, 0 for no kind. A segment with both LineStrip
    // and Contour is written as 2, and a 0 comes back as kind 1, so that case reads back
    // differently from what was put in.
    const Case cases[] = {
            {"single area",
             ShapeFeature(line, {{0, 2, Segment::Contour, -1}}, Feature::KindPolygons),
             "",
             {{0, 2, Segment::Contour, -1}},
             Feature::KindPolygons},
            {"polyline",
             ShapeFeature(line, {{0, 2, Segment::LineStrip, -1}}, Feature::KindLines),
             R"(,"featureType":2)",
             {{0, 2, Segment::LineStrip, -1}},
             Feature::KindLines},
            {"polygon with hole",
             ShapeFeature(kSquareWithHole,
                          {{0, 4, Segment::Contour, -1}, {4, 4, Segment::Contour, 0}},
                          Feature::KindPolygons),
             R"(,"featureType":3,"segments":[{"offset":0,"count":4,"type":3,"parent":-1},{"offset":4,"count":4,"type":3,"parent":0}])",
             {{0, 4, Segment::Contour, -1}, {4, 4, Segment::Contour, 0}},
             Feature::KindPolygons},
            {"mixed and empty segment kinds",
             ShapeFeature(line, {{0, 1, Segment::LineStrip | Segment::Contour, -1}, {1, 1, 0, -1}},
                          Feature::KindLines),
             R"(,"featureType":2,"segments":[{"offset":0,"count":1,"type":2,"parent":-1},{"offset":1,"count":1,"type":0,"parent":-1}])",
             {{0, 1, Segment::LineStrip, -1}, {1, 1, 1, -1}},
             Feature::KindLines},
            {"single vertices",
             ShapeFeature(line, {{0, 2, Segment::SingleVertex, -1}}, Feature::KindSingleVertex),
             R"(,"featureType":4)",
             {{0, 2, Segment::SingleVertex, -1}},
             Feature::KindSingleVertex},
            // An empty area reads back empty, so it is written the same way again.
            {"empty area",
             ShapeFeature({}, {}, Feature::KindPolygons),
             R"("vertices":[],"featureType":3})",
             {},
             Feature::KindPolygons},
            // No kind: the reader keeps a new item's area kind and adds no segment.
            {"no kind",
             ShapeFeature(line, {}, 0),
             R"(,"featureType":0)",
             {},
             Feature::KindPolygons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryItem* item = AddGeometry(c.shape);
        ordered_json value;
        ASSERT_TRUE(ProjectFileWriter<GeometryItem>{}.Write(*item, value));
        std::string text = value.dump();
        // The comparison starts at "vertices", because the keys before it hold the item's
        // identity, which differs between the two items.
        const std::size_t tail = text.find(R"("vertices")");
        ASSERT_NE(tail, std::string::npos);
        if (c.shape.vertices == line) {
            // An exact match up to the closing brace also proves that no further key follows.
            EXPECT_EQ(text.substr(tail), std::string(lineVertices) + c.written + "}");
        } else {
            EXPECT_NE(text.find(c.written), std::string::npos) << text;
        }

        // Heights are read as the file stores them.
        json file = json::parse(text);
        if (c.shape.vertices == line) {
            // The writer has set the height to 0.0, so it is put back by hand to see that the
            // reader does not flatten it too.
            file["vertices"][0][1] = 2.0;
        }
        auto* fresh = Project::CreateItem<GeometryItem>(f.project);
        provider.Reset(f.project, ResolveMode::Load);
        ASSERT_TRUE(ProjectFileReader<GeometryItem>{}.Read(*fresh, file, &provider));
        const Feature& read = fresh->GetPlanShape()->data;
        EXPECT_EQ(read.segments, c.segments);
        // The mask leaves the kind bits alone, so other flags set while reading don't matter.
        EXPECT_EQ(read.flags & Feature::KindMask, c.kind);
        if (c.shape.vertices == line) {
            EXPECT_EQ(read.vertices[0], double3(1.5, 2.0, -3.0));
        }
        // What was read is written as it was (a shape without a kind takes the area kind).
        if (c.shape.flags != 0) {
            ordered_json again;
            ASSERT_TRUE(ProjectFileWriter<GeometryItem>{}.Write(*fresh, again));
            std::string second = again.dump();
            // The height of 2.0 that was read is flattened again here, and kind 1 goes back to
            // type 0, so both tails are equal.
            EXPECT_EQ(second.substr(second.find(R"("vertices")")), text.substr(tail));
        }
    }
}

// What an imported feature carried beyond the editor's own keys is saved with the shape and read
// back as it was; a shape without any writes no key, and a value that is not an object is
// dropped on reading.
TEST_F(MapItemJsonTest, FeaturePropertiesAreSavedAndReadBack) {
    const Feature square =
            ShapeFeature({{0, 0, 0}, {1, 0, 0}, {1, 0, -1}}, {}, Feature::KindPolygons);
    struct Case {
        const char* name;
        std::string kept;
        // Plain json sorts object keys, so "note" comes before "tags" here although it was put in
        // after it. The text is equal in content, not in bytes.
        std::string read; // after writing and reading back
    };
    const Case cases[] = {
            {"properties", R"({"fips":"06085","tags":{"list":[1,2.5,null]},"note":"a \"b\""})",
             R"({"fips":"06085","note":"a \"b\"","tags":{"list":[1,2.5,null]}})"},
            {"none", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryItem* item = AddGeometry(square);
        item->featureProperties = c.kept;
        ordered_json value;
        ASSERT_TRUE(ProjectFileWriter<GeometryItem>{}.Write(*item, value));
        // An empty string must leave the key out altogether, not write an empty object.
        EXPECT_EQ(value.contains("featureProperties"), !c.kept.empty());
        auto* fresh = Project::CreateItem<GeometryItem>(f.project);
        provider.Reset(f.project, ResolveMode::Load);
        ASSERT_TRUE(ProjectFileReader<GeometryItem>{}.Read(*fresh, json::parse(value.dump()),
                                                           &provider));
        EXPECT_EQ(fresh->featureProperties, c.read);
    }
    GeometryItem* item = AddGeometry(square);
    ordered_json written;
    ASSERT_TRUE(ProjectFileWriter<GeometryItem>{}.Write(*item, written));
    json broken = json::parse(written.dump());
    broken["featureProperties"] = json::array({1, 2});
    auto* fresh = Project::CreateItem<GeometryItem>(f.project);
    // Old text is placed in the item first, so the check shows that a value of the wrong type
    // clears the field instead of leaving it alone. The read itself still succeeds.
    fresh->featureProperties = "{\"stale\":1}";
    provider.Reset(f.project, ResolveMode::Load);
    ASSERT_TRUE(ProjectFileReader<GeometryItem>{}.Read(*fresh, broken, &provider));
    EXPECT_EQ(fresh->featureProperties, "");
}

TEST_F(MapItemJsonTest, POIKeysCatalogueCodeAndDefaults) {
    auto* geometry = AddGeometry(
            ShapeFeature(kSquare, {{0, 4, Segment::Contour, -1}}, Feature::KindPolygons));
    auto* poi = AddTo<POIItem>(f.layer);
    poi->category = 10202;
    poi->SetGeometry(geometry);
    poi->GetLabel()->setPosition({10.0, -4.0, -2.0});
    // The POI still points to the hidden shape, yet the reference is written as "", so the file
    // names no removed item.
    geometry->setHidden(true); // deleted by the remove command
    ordered_json value;
    ASSERT_TRUE(ProjectFileWriter<POIItem>{}.Write(*poi, value));
    // The height of -4.0 is written as 0.0, like the heights of shape vertices.
    EXPECT_EQ(value["center"].dump(), "[10.0,0.0,-2.0]");
    EXPECT_EQ(value["dpcode"], 10200);
    EXPECT_EQ(value["geometry"], "");
    // The catalogue has no such row, so the lookup gives code 0 and the write still succeeds.
    poi->category = 10203;
    poi->visibility = poi->display = 1;
    poi->usage = 1;
    ordered_json unknown;
    ASSERT_TRUE(ProjectFileWriter<POIItem>{}.Write(*poi, unknown));
    EXPECT_EQ(unknown["dpcode"], 0);

    // Absent keys keep a new POI's values; "dpcode" never sets the category.
    auto* fresh = Project::CreateItem<POIItem>(f.project);
    // The file comes from the first write and still holds "dpcode" 10200, so a category of 0 below
    // shows that the reader doesn't derive one from it.
    json file = json::parse(value.dump());
    for (const char* key : {"visibility", "display", "usage", "category"}) {
        file.erase(key);
    }
    file["geometry"] = "";
    provider.Reset(f.project, ResolveMode::Load);
    ASSERT_TRUE(ProjectFileReader<POIItem>{}.Read(*fresh, file, &provider));
    EXPECT_EQ(fresh->visibility, 3);
    EXPECT_EQ(fresh->display, 3);
    EXPECT_EQ(fresh->usage, 0u);
    EXPECT_EQ(fresh->category, 0);
    EXPECT_EQ(fresh->geometry, nullptr);
}

TEST_F(MapItemJsonTest, AnnotationTargetsAndTransform) {
    auto* target = AddGeometry(
            ShapeFeature(kSquare, {{0, 4, Segment::Contour, -1}}, Feature::KindPolygons));
    auto* annotation = AddTo<AnnotationItem>(f.layer);
    annotation->object.Set(target);
    const mat4 transform = mat4::translation(double3(1234567.891, 2.5, 7654321.123));
    annotation->node()->setTransform(transform);
    ordered_json value;
    ASSERT_TRUE(ProjectFileWriter<AnnotationItem>{}.Write(*annotation, value));
    EXPECT_EQ(value["object"], UUIDOf(target));
    EXPECT_FALSE(value.contains("anchor")); // the default anchor

    // Read twice with the same target: the second read forces no refresh.
    const json file = json::parse(value.dump());
    auto* fresh = Project::CreateItem<AnnotationItem>(f.project);
    provider.Reset(f.project, ResolveMode::Load);
    ASSERT_TRUE(ProjectFileReader<AnnotationItem>{}.Read(*fresh, file, &provider));
    EXPECT_EQ(fresh->object.item, target);
    const mat4 readTransform = fresh->node()->getTransform();
    // Comparing the bytes is stricter than a tolerance: the doubles must come back from the text
    // bit for bit.
    EXPECT_EQ(std::memcmp(&readTransform, &transform, sizeof(mat4)), 0);
    // Asking also resets the change mark. Without this call the mark of the first read would still
    // be set when the second read is checked.
    EXPECT_TRUE(fresh->object.pollChanged());
    ASSERT_TRUE(ProjectFileReader<AnnotationItem>{}.Read(*fresh, file, &provider));
    EXPECT_FALSE(fresh->object.pollChanged());

    // Without "transform" the node keeps its transform; without a provider no target.
    json bare = file;
    bare.erase("transform");
    fresh->node()->setTransform(mat4::translation(double3(1.0, 2.0, 3.0)));
    // The element still names its target, but without a provider the name can't be resolved. The
    // target from the earlier read is cleared, not kept.
    ASSERT_TRUE(ProjectFileReader<AnnotationItem>{}.Read(*fresh, bare, nullptr));
    const mat4 kept = fresh->node()->getTransform();
    EXPECT_EQ(kept[3].x, 1.0);
    EXPECT_EQ(kept[3].z, 3.0);
    EXPECT_EQ(fresh->object.item, nullptr);

    // A removed target is written as "".
    annotation->object.Set(target);
    target->setHidden(true);
    ASSERT_TRUE(ProjectFileWriter<AnnotationItem>{}.Write(*annotation, value));
    EXPECT_EQ(value["object"], "");
}

TEST_F(MapItemJsonTest, GraphNodeJoints) {
    auto* plain = AddTo<GraphNodeItem>(f.layer);
    auto* lift = AddTo<GraphNodeItem>(f.layer);
    auto* upper = AddTo<GraphNodeItem>(f.layer);
    auto* gone = AddTo<GraphNodeItem>(f.layer);
    auto* escalator = AddTo<GraphNodeItem>(f.layer);
    // Joints are written between nodes of the same transit type. Here plain has type 0, escalator
    // 5 and the other three 6, so of lift's joints those to escalator and to the hidden node are
    // left out.
    lift->transitType = upper->transitType = gone->transitType = 6;
    escalator->transitType = 5;
    plain->joints.insert({lift, 1.0f});
    lift->joints.insert({upper, 2.5f});
    lift->joints.insert({escalator, 1.0f});
    lift->joints.insert({gone, 1.0f});
    gone->setHidden(true);
    plain->GetPlanNode()->setPosition({5.0, 1.2, 8.0});

    ordered_json value;
    ASSERT_TRUE(ProjectFileWriter<GraphNodeItem>{}.Write(*plain, value));
    EXPECT_EQ(value["joints"].dump(), "[]");
    EXPECT_EQ(value["transitType"], 0);
    EXPECT_EQ(value["position"].dump(), "[5.0,0.0,8.0]");
    // The same value is written over on purpose: the joints of this node must replace the earlier
    // list.
    ASSERT_TRUE(ProjectFileWriter<GraphNodeItem>{}.Write(*lift, value));
    EXPECT_EQ(value["joints"].dump(), "[[\"" + UUIDOf(upper) + "\",2.5]]");

    // A number is an id (of a node the file gives by id only) with weight 1.0; the first
    // weight read for a node wins.
    provider.Reset(f.project, ResolveMode::Load);
    const json idOnly = {{"id", 42}};
    // Makes the node with id 42 known to the provider, so that the bare number in "joints" below
    // has something to find.
    auto* byId = provider.Resolve<GraphNodeItem>(idOnly);
    ASSERT_NE(byId, nullptr);
    provider.Invalidate(byId, idOnly);
    auto* fresh = Project::CreateItem<GraphNodeItem>(f.project);
    // Three entries give two joints: 42 with weight 1.0 and upper with 3.0, while 7.0 is ignored.
    // The element has no other keys, and the reader accepts that.
    const json file = {{"joints", json::array({42, json::array({UUIDOf(upper), 3.0}),
                                               json::array({UUIDOf(upper), 7.0})})}};
    ASSERT_TRUE(ProjectFileReader<GraphNodeItem>{}.Read(*fresh, file, &provider))
            << provider.Error();
    ASSERT_EQ(fresh->joints.size(), 2u);
    EXPECT_EQ(fresh->joints.at(byId), 1.0f);
    EXPECT_EQ(fresh->joints.at(upper), 3.0f);
}

TEST_F(MapItemJsonTest, EdgesWithoutBothNodesAreDroppedOnLoad) {
    auto* a = AddTo<GraphNodeItem>(f.layer, "a");
    auto* b = AddTo<GraphNodeItem>(f.layer, "b");
    auto* kept = AddTo<GraphEdgeItem>(f.layer, "kept");
    kept->from = a;
    kept->to = b;
    auto* removedEnd = AddTo<GraphEdgeItem>(f.layer, "removed end");
    removedEnd->from = a;
    removedEnd->to = b;
    auto* poi = AddTo<POIItem>(f.layer, "poi");
    poi->textFull.texts[0] = "after the edges";
    ordered_json file = WriteValue(*f.project);
    // The elements stand as a, b, kept, removed end, poi, at indexes 0 to 4. The reference is to
    // the array itself, so it stays usable after the insert below.
    ordered_json& items = Items(file);
    ASSERT_EQ(items.size(), 5u);
    items[3]["link.from"] = ""; // its node was removed before the save
    // An edge naming a node that no element defines, before the nodes it names.
    ordered_json dangling = items[2];
    dangling["uuid"] = EncodeBase64(UUIDGenerator::Instance().Generate());
    dangling["id"] = 77;
    dangling["name"] = "dangling";
    dangling["link.to"] = EncodeBase64(UUIDGenerator::Instance().Generate());
    items.insert(items.begin(), dangling);
    // Raised to match the id 77 given to the added element.
    file["meta"]["uid"] = 77;
    // A joint of "a" to a node that no element defines.
    ordered_json& nodeA = items[1];
    nodeA["transitType"] = 6;
    // The array is spelled out because nlohmann reads a braced list of string and value pairs as
    // an object, which would turn the joint into a key.
    nodeA["joints"] = ordered_json::array(
            {ordered_json::array({EncodeBase64(UUIDGenerator::Instance().Generate()), 2.0})});

    ProjectPtr loaded = ReadFresh(file.dump());
    ASSERT_NE(loaded, nullptr) << provider.Error();
    std::vector<std::string> names;
    for (Item* item : loaded->stages[0]->layers[0]->items) {
        names.push_back(item->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "kept", "poi"}));
    // The lines are taken once and kept, since all three checks look through the same set.
    const auto lines = Testing::TakeLogLines();
    EXPECT_TRUE(Testing::AnyLineContains(lines, "graph edge without both ends dropped : " +
                                                        UUIDOf(removedEnd)));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "graph edge without both ends dropped : " +
                                                        dangling["uuid"].get<std::string>()));
    EXPECT_TRUE(Testing::AnyLineContains(lines,
                                         "joint to a missing graph node dropped : " + UUIDOf(a)));
    EXPECT_TRUE(loaded->FindItem(a->GetUUID())->asGraphNodeItem()->joints.empty());

    // Saving the loaded project writes neither the edges nor the missing node.
    ordered_json saved = WriteValue(*loaded);
    // Six elements were in the file, and the two dropped edges leave four.
    EXPECT_EQ(Items(saved).size(), 4u);

    // An edge read without "link.from" keeps its first node.
    auto* edge = Project::CreateItem<GraphEdgeItem>(f.project);
    // Set before the read, because an absent key must leave it untouched; an empty "link.from" in
    // a file is a different case and makes the loader drop the edge.
    edge->from = a;
    const json element = {{"link.to", UUIDOf(b)}, {"link.weights", {1.0, -1.0}}};
    provider.Reset(f.project, ResolveMode::Load);
    ASSERT_TRUE(ProjectFileReader<GraphEdgeItem>{}.Read(*edge, element, &provider));
    EXPECT_EQ(edge->from, a);
    EXPECT_EQ(edge->to, b);
    EXPECT_EQ(edge->weights, filament::math::float2(1.0f, -1.0f));
}

// Writes one good project, then spoils a single element per case and expects the whole load to
// fail with a log line. This is unlike an edge without an end or a joint to a missing node, which
// are dropped while the load goes on.
TEST_F(MapItemJsonTest, MalformedItemsFailTheLoadWithALogLine) {
    // A shape with a hole is used because a lone contour is written without "segments", and the
    // cases below need two entries there.
    auto* geometry = AddGeometry(ShapeFeature(
            kSquareWithHole, {{0, 4, Segment::Contour, -1}, {4, 4, Segment::Contour, 0}},
            Feature::KindPolygons));
    auto* poi = AddTo<POIItem>(f.layer);
    poi->SetGeometry(geometry);
    auto* annotation = AddTo<AnnotationItem>(f.layer);
    auto* node = AddTo<GraphNodeItem>(f.layer);
    node->transitType = 6;
    auto* other = AddTo<GraphNodeItem>(f.layer);
    other->transitType = 6;
    // Both ends have transit type 6, so the joint is written and "joints"[0] exists for the cases
    // to spoil.
    node->joints.insert({other, 2.0f});
    auto* edge = AddTo<GraphEdgeItem>(f.layer);
    edge->from = node;
    edge->to = other;
    (void)annotation;
    const ordered_json original = WriteValue(*f.project);

    struct Case {
        const char* name;
        // Index in the layer's items: 0 shape, 1 POI, 2 annotation, 3 and 4 graph nodes, 5 edge.
        // It follows the order of the AddTo calls above.
        std::size_t item;
        std::function<void(ordered_json&)> spoil;
    };
    // Some cases sit just past a limit. A count of 5 from offset 4 ends at 9 with 8 vertices, and
    // parent 2 is one past the two segments. Erasing entry 1 of a joint leaves the UUID without a
    // weight.
    const Case cases[] = {
            {"no vertices", 0, [](ordered_json& v) { v.erase("vertices"); }},
            {"vertices as text", 0, [](ordered_json& v) { v["vertices"] = "0,0,0"; }},
            {"segment without parent", 0,
             [](ordered_json& v) { v["segments"][1].erase("parent"); }},
            {"segment beyond the vertices", 0,
             [](ordered_json& v) { v["segments"][1]["count"] = 5; }},
            {"segment of a number", 0, [](ordered_json& v) { v["segments"][0] = 3; }},
            {"parent out of range", 0, [](ordered_json& v) { v["segments"][1]["parent"] = 2; }},
            {"no full text", 1, [](ordered_json& v) { v.erase("text.full"); }},
            {"category as text", 1, [](ordered_json& v) { v["category"] = "10202"; }},
            {"immutable as number", 1, [](ordered_json& v) { v["immutable"] = 1; }},
            {"class id as number", 2, [](ordered_json& v) { v["classId"] = 7; }},
            {"no colour", 2, [](ordered_json& v) { v.erase("color"); }},
            {"anchor out of range", 2, [](ordered_json& v) { v["anchor"] = 27; }},
            {"joint as text", 3, [](ordered_json& v) { v["joints"][0] = "x"; }},
            {"joint of one value", 3, [](ordered_json& v) { v["joints"][0].erase(1); }},
            {"joint weight as text", 3, [](ordered_json& v) { v["joints"][0][1] = "2"; }},
            {"no weights", 5, [](ordered_json& v) { v.erase("link.weights"); }},
            {"weights as text", 5, [](ordered_json& v) { v["link.weights"] = "1,1"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the damage of one does not hide the effect of the
        // next.
        ordered_json file = original;
        c.spoil(Items(file)[c.item]);
        // Clears what earlier cases logged, so the line found below must come from this load.
        Testing::TakeLogLines();
        EXPECT_EQ(ReadFresh(file.dump()), nullptr);
        EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "deserialize() -> "));
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
