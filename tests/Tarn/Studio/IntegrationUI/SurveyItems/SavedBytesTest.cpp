// The bytes a save writes for a project holding every kind of item: the same as the whole
// project's tree printed by the JSON library, and the same as the file the save wrote before
// items were written straight into the text (tests/data/Studio/every-item-kind.tsproj).

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"

#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using filament::math::mat4;
using Feature = Impl::FeatureD;
using Segment = Impl::FeatureSegment;

// Builds one project that holds the different item kinds with awkward values in them, saves it and
// checks that the bytes stay the same. The fixture supplies the project, its category catalog and
// helpers that create items straight into the layer. The test fills these in and then calls
// FixIdentities, which has to come after the last object is added and before the first write. The
// saved text is compared with two other ways of writing the same project and with a stored file,
// so a changed creation order shows up too.
const char kSavedBytesCatalog[] = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                                  "10202,Food,Cafe,Bakery,10200,3,2,0\n";

class SavedBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        Testing::TakeLogLines();
        // The catalog is one shared instance, so rows left by another test are dropped here, and
        // TearDown drops this one's. The size is passed without the literal's closing NUL, which
        // would otherwise count as catalog text.
        CategoryCatalog::Get().clear();
        CategoryCatalog::Get().loadResource(kSavedBytesCatalog, sizeof(kSavedBytesCatalog) - 1, ',',
                                            true);
        f.project->SetId(0);
        f.project->SetName("Every item kind");
        f.project->stageGroups = {f.root};
        f.project->stages = {f.stage};
    }
    void TearDown() override { CategoryCatalog::Get().clear(); }

    /// An item of the kind in the layer.
    template <class T> T* Add(const std::string& name) {
        // Both directions are set together: the item points to its layer and the layer lists it.
        // The place in the list follows the order of the calls, which also decides the identity
        // the item gets later.
        T* item = Project::CreateItem<T>(f.project, name);
        item->SetParent(f.layer);
        f.layer->items.push_back(item);
        return item;
    }

    GeometryItem* AddGeometry(const std::string& name, std::vector<double3> vertices,
                              std::vector<Segment> segments, std::uint32_t kind) {
        auto* item = Add<GeometryItem>(name);
        Feature& shape = item->GetPlanShape()->data;
        shape.vertices = std::move(vertices);
        shape.segments = std::move(segments);
        shape.flags = kind;
        item->GetPlanShape()->flags |= Plan::Object::Changed;
        return item;
    }

    /// Fixed identities for every object of the project, so that its file is always the same.
    void FixIdentities() {
        // The first byte is next * 37 cut to eight bits and the following bytes count up from it:
        // the project gets 37, 38, 39 and so on, the root starts at 74, and the seventh object at
        // 259 - 256 = 3. As 37 is odd, the first bytes differ for up to 256 objects.
        std::uint8_t next = 1;
        auto fix = [&next](Identifiable* object) {
            UUID uuid;
            for (std::uint8_t& byte : uuid.bytes) {
                byte = static_cast<std::uint8_t>(next * 37 + (&byte - uuid.bytes.data()));
            }
            ++next;
            object->SetUUID(uuid);
        };
        fix(f.project);
        fix(f.root);
        fix(f.stage);
        fix(f.layer);
        // Identities follow list order, so an item inserted between two others shifts those of the
        // later items, the assets and the prototypes, and the stored file no longer matches.
        for (Item* item : f.layer->items) fix(item);
        for (Asset* asset : f.project->assets) fix(asset);
        for (AnnotationItem* prototype : f.project->annotationPrototypes) fix(prototype);
    }

    Testing::ProjectFixture f;
};

TEST_F(SavedBytesTest, EveryItemKindIsSavedAsBefore) {
    auto* asset = Project::CreateItem<Asset>(f.project, "box");
    asset->assetType = kAssetModel;
    // Beside the project's file, so that the stored relative path does not depend on the folder
    // the test runs in.
    f.project->path = "/nonexistent/project/every-item-kind.tsproj";
    asset->SetPath("/nonexistent/project/models/box.glb", false);
    f.project->assets.push_back(asset);

    // Geometry of every form, with numbers at the edges of their text: a negative zero, a
    // height that is written as 0.0, large and small magnitudes, and one that is not finite.
    const std::vector<double3> square = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
    auto* room = AddGeometry("room", square, {{0, 4, Segment::Contour, -1}}, Feature::KindPolygons);
    room->featureProperties = R"({"kind":"room","área":12.5,"tags":["a","b\n"],"n":null})";
    // The two contours share one vertex list: the first takes vertices 0 to 3, the second starts
    // at 4 and takes 4 to 7. 0.30000000000000004 needs all 17 digits to read back as the same
    // double, and 5e-324 is the smallest positive one.
    AddGeometry("hall",
                {{-0.0, 7.25, 0.1},
                 {1e21, 0, 1e-7},
                 {1234567.891, 0, 7654321.123},
                 {0.30000000000000004, 0, -2.5},
                 {1, 0, -3},
                 {3, 0, -3},
                 {3, 0, -1},
                 {std::numeric_limits<double>::infinity(), 0, 5e-324}},
                {{0, 4, Segment::Contour, -1}, {4, 4, Segment::Contour, 0}}, Feature::KindPolygons);
    AddGeometry("wall", square, {{0, 2, Segment::LineStrip, -1}, {2, 2, Segment::LineStrip, -1}},
                Feature::KindLines);
    AddGeometry("posts", square, {{0, 4, Segment::Points, -1}}, Feature::KindPoints);
    AddGeometry("spot", {{7, 0, 7}}, {{0, 1, Segment::SingleVertex, -1}},
                Feature::KindSingleVertex);
    auto* empty = AddGeometry("empty", {}, {}, Feature::KindLines);
    // Unlike the room's properties, this text does not parse as JSON, so it cannot be carried over
    // as an object with members.
    empty->featureProperties = "not an object";

    auto* cafe = Add<POIItem>("caf\xC3\xA9 \"north\"");
    // Newline, tab, backslash and the control character 1 may not stand as they are in a JSON
    // string, so each has to come out as an escape.
    cafe->textFull.texts[0] = "Bakery Cafe\nLevel 1\tsouth \\ side \x01";
    cafe->textDisplay.texts[1] = "빵집";
    cafe->category = 10202;
    cafe->usage = 1;
    cafe->visibility = 1;
    cafe->SetGeometry(room);
    cafe->GetLabel()->setPosition({10.0, 4.0, -2.0});
    auto* exit = Add<POIItem>("exit");
    exit->category = 999;
    exit->display = 2;
    exit->state |= Statable::kImmutable | Statable::kUneditable;

    auto* door = Add<AnnotationItem>("door");
    door->classId = "door.7";
    door->anchor = 7;
    door->color = {0.25f, 0.5f, 1.0f / 3.0f, 0.75f};
    // The product turns by 0.3 radians about the y axis first and moves afterwards, so the large
    // offsets reach the translation part unrotated.
    door->node()->setTransform(mat4::translation(double3(1234567.891, 2.5, 7654321.123)) *
                               mat4::rotation(0.3, double3(0, 1, 0)));
    door->object.Set(room);
    Add<AnnotationItem>("plain annotation");

    auto* corner = Add<GraphNodeItem>("corner");
    corner->weight = 0.3f;
    corner->transitConstraintType = 1;
    corner->GetPlanNode()->setPosition({5.0, 1.2, 8.0});
    auto* lift = Add<GraphNodeItem>("lift");
    lift->transitType = 6;
    lift->SetGeometry(room);
    auto* upperLift = Add<GraphNodeItem>("upper lift");
    upperLift->transitType = 6;
    // The joint is entered in both nodes with the same 2.5. The lift therefore refers to a node
    // that comes after it in the layer, and the upper lift to one that comes before.
    lift->joints.insert({upperLift, 2.5f});
    upperLift->joints.insert({lift, 2.5f});
    auto* edge = Add<GraphEdgeItem>("edge");
    edge->from = corner;
    edge->to = lift;
    edge->weights = {2.5f, 0.5f};

    auto* model = Add<ModelItem>("model");
    model->assetReference.Set(asset);
    model->autoRotate = 3;
    model->isShadowCaster = false;
    model->setTransform(mat4::translation(double3(-3.0, 0.0, 4.0)));
    auto* image = Add<ImageItem>("image");
    image->assetReference.Set(asset);
    image->opacity = 0.3f;
    auto* cloud = Add<PointCloudItem>("cloud");
    cloud->assetReference.Set(asset);
    cloud->main.pointSize = 2.5f;
    cloud->main.color = {0.1f, 0.2f, 0.3f, 0.4f};
    cloud->blueprint.colormapRange = {0.5f, 2.5f};
    cloud->coordinate = 6;
    Add<StreetViewItem>("street")->assetReference.Set(asset);
    auto* map = Add<VectorMapItem>("map");
    map->assetReference.Set(asset);
    map->color = {1.0f / 3.0f, 0.5f, 0.25f, 0.75f};

    // A feature pack's kind and appendix (written through their trees), an item its author hid
    // and a name that is not UTF-8.
    Add<Testing::MarkItem>("mark")->mark = "m";
    // The cast is unchecked, so the typeid asked for and the type cast to have to name the same
    // appendix.
    static_cast<Testing::NoteAppendix*>(room->GetOrCreateAppendix(typeid(Testing::NoteAppendix)))
            ->text = "on the room";
    Add<GeometryItem>("hidden")->SetHiddenByAuthor(true);
    // A lone 0xE9 opens a three-byte UTF-8 sequence that never continues, which makes the name
    // invalid. The check on the replaced message below relies on it.
    Add<GeometryItem>("latin \xE9");

    auto* prototype = Project::CreateItem<AnnotationItem>(f.project, "prototype");
    prototype->classId = "window";
    f.project->annotationPrototypes.push_back(prototype);
    FixIdentities();

    std::string saved, error, replaced;
    ASSERT_TRUE(WriteProjectText(*f.project, saved, &error, &replaced)) << error;
    EXPECT_NE(replaced.find("UTF-8"), std::string::npos) << replaced;
    EXPECT_EQ(Testing::FirstDifference(saved, Testing::WriteProjectStreamed(*f.project)), "");
    EXPECT_EQ(Testing::FirstDifference(saved,
                                       DumpJsonText(Testing::WriteProjectValue(*f.project), 4)),
              "");

    // Binary mode keeps line ends from being translated on platforms that do so, as the comparison
    // is byte for byte.
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/Studio/every-item-kind.tsproj",
                     std::ios::binary);
    // Without this stop a missing file would read as empty text and look like a difference in the
    // saved bytes.
    ASSERT_TRUE(in.good());
    // The extra parentheses round the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string before((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(Testing::FirstDifference(saved, before), "");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
