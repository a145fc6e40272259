#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DocumentTestSupport.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/FramingBox.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;

namespace {

// A closed ring through the points, as a drawn room.
GeometryItem* AddRing(Layer* layer, Project* project, const std::vector<double3>& points) {
    auto* geometry = Project::CreateItem<GeometryItem>(project);
    geometry->SetParent(layer);
    layer->items.push_back(geometry);
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*geometry);
    data.vertices = points;
    if (!points.empty())
        Tarn::ShapeData::addSegment(data, static_cast<int>(points.size()),
                                    Tarn::ShapeData::ClosedRing{});
    geometry->pending |= GeometryItem::kPendingContent;
    geometry->update();
    geometry->GetPlanShape()->update();
    return geometry;
}

// An axis-aligned square of side `side` with its lower corner at (x, 0, z).
std::vector<double3> Square(double x, double z, double side) {
    return {{x, 0, z}, {x + side, 0, z}, {x + side, 0, z - side}, {x, 0, z - side}};
}

Stage* AddStage(ProjectFixture& f) {
    Stage* stage = Project::CreateItem<Stage>(f.project, "stage");
    stage->stageGroup = f.root;
    f.root->children.push_back(stage);
    stage->node()->setParent(f.root->node());
    f.project->stages.push_back(stage);
    return stage;
}

} // namespace

// The box of each scope: what the layer's, the stage's or the project's items occupy, and a
// camera distance that frames it and stays finite however far from the origin the items are.
TEST(FramingBox, LayerStageAndProjectScopes) {
    ProjectFixture f(kLayerShape);
    f.project->stages.push_back(f.stage);
    // Layer 1: a 40 m room in a projected system, E 500,000 N 4,000,000 (north is -z).
    AddRing(f.layer, f.project, Square(500000.0, -4000000.0, 40.0));
    // Layer 2 of the same stage: a room near the origin and a POI beside it.
    Layer* nearby = AddLayer(f, f.stage, kLayerShape);
    AddRing(nearby, f.project, Square(0.0, 0.0, 10.0));
    auto* poi = Project::CreateItem<POIItem>(f.project, "poi");
    poi->SetParent(nearby);
    nearby->items.push_back(poi);
    poi->setPosition(double3(-5.0, 0.0, 3.0));
    // Layer 3: nothing but a shape without vertices, which has no geometry.
    Layer* empty = AddLayer(f, f.stage, kLayerShape);
    AddRing(empty, f.project, {});
    // A second stage with one room.
    Stage* other = AddStage(f);
    Layer* otherLayer = AddLayer(f, other, kLayerShape);
    AddRing(otherLayer, f.project, Square(20.0, 30.0, 2.0));

    const struct {
        const char* name;
        FramingBox box;
        bool empty;
        double3 min, max;
    } cases[] = {
            {"layer far from the origin",
             FramingBox::OfLayer(*f.layer),
             false,
             {500000.0, 0.0, -4000040.0},
             {500040.0, 0.0, -4000000.0}},
            {"empty layer", FramingBox::OfLayer(*empty), true, {}, {}},
            {"layer with a POI",
             FramingBox::OfLayer(*nearby),
             false,
             {-5.0, 0.0, -10.0},
             {10.0, 0.0, 3.0}},
            {"stage of several layers",
             FramingBox::OfStage(*f.stage),
             false,
             {-5.0, 0.0, -4000040.0},
             {500040.0, 0.0, 3.0}},
            {"the other stage by its object",
             FramingBox::OfObject(other),
             false,
             {20.0, 0.0, 28.0},
             {22.0, 0.0, 30.0}},
            {"all",
             FramingBox::OfObject(f.project),
             false,
             {-5.0, 0.0, -4000040.0},
             {500040.0, 0.0, 30.0}},
            {"an item is no scope", FramingBox::OfObject(poi), true, {}, {}},
    };
    const double tangent = std::tan(M_PI / 8.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.box.empty, c.empty);
        if (c.empty) continue;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_DOUBLE_EQ(c.box.min[axis], c.min[axis]);
            EXPECT_DOUBLE_EQ(c.box.max[axis], c.max[axis]);
        }
        // The box's bounding sphere fits the 45-degree field from that distance.
        const double distance = c.box.viewDistance(tangent, 5.0);
        ASSERT_TRUE(std::isfinite(distance));
        const double radius = length(c.box.halfExtent());
        EXPECT_GE(distance * std::sin(M_PI / 8.0), radius);
        EXPECT_LE(distance * std::sin(M_PI / 8.0), radius * 1.2 + 5.0);
        EXPECT_TRUE(std::isfinite(c.box.center().x) && std::isfinite(c.box.center().z));
    }
    const FramingBox far = FramingBox::OfLayer(*f.layer);
    EXPECT_DOUBLE_EQ(far.center().x, 500020.0);
    EXPECT_DOUBLE_EQ(far.center().z, -4000020.0);
}

// Items with a scene node add their world box; points that are not finite add nothing, and a
// single point is framed from the nearest distance given, not from zero.
TEST(FramingBox, NodeBoxesNonFinitePointsAndSinglePoints) {
    ProjectFixture f;
    auto* note = f.AddItem<AnnotationItem>();
    note->setPosition(double3(100.0, 2.0, -50.0));
    EngineContext().commitTransforms();
    const FramingBox box = FramingBox::OfLayer(*f.layer);
    ASSERT_FALSE(box.empty);
    EXPECT_TRUE(box.min.x <= 100.0 && box.max.x >= 100.0);
    EXPECT_TRUE(box.min.z <= -50.0 && box.max.z >= -50.0);
    // The annotation's box stands on its anchor.
    EXPECT_NEAR(box.min.y, 2.0, 1e-9);

    FramingBox point;
    point.add(double3(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0));
    point.add(double3(std::numeric_limits<double>::infinity(), 0.0, 0.0));
    EXPECT_TRUE(point.empty);
    point.add(double3(1.0, 2.0, 3.0));
    ASSERT_FALSE(point.empty);
    EXPECT_EQ(point.min, double3(1.0, 2.0, 3.0));
    EXPECT_EQ(point.max, double3(1.0, 2.0, 3.0));
    EXPECT_DOUBLE_EQ(point.viewDistance(std::tan(M_PI / 8.0), 5.0), 5.0);
}
