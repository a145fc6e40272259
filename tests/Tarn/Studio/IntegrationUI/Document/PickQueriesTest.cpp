// Pick queries of placed objects: the pick ray's point and segment tests, box edges, and the
// pick modes, view and rectangle tests of items.

#include "AssetItemTestSupport.h"

#include "Tarn/Pick/OrientedBox.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace filament::math;

/// Far from the world origin, so that the origin shift matters.
const double3 kOrigin(1e6, 2e6, 50.0);

/**
 * A view straight down -z through the origin: a world point p shows at the pixel
 * 10 (p - origin).xy + (100, 100); the clip square is 10 units on each side of the origin. The
 * pointer is at the given pixel and the ray runs from z = origin.z into the scene.
 */
ScreenProjectionState ViewAt(double x, double y, double screenScale = 1.0) {
    ScreenProjectionState pick;
    PickRay& ray = pick.doubleRay;
    ViewState& v = ray.viewState;
    v.origin = kOrigin;
    mat4 toScreen =
            mat4::translation(double3(100.0, 100.0, 0.0)) * mat4::scaling(double3(10.0, 10.0, 1.0));
    toScreen[2][2] = 0.0; // depth plays no part
    v.shiftedWorldToScreen = toScreen;
    v.worldToScreen = toScreen * mat4::translation(-kOrigin);
    v.viewProjection = mat4::scaling(double3(0.1, 0.1, 0.0)) * mat4::translation(-kOrigin);
    v.viewProjection[3][3] = 1.0;
    ray.point = double2(x, y);
    ray.screenScale = screenScale;
    const double3 start((x - 100.0) / 10.0, (y - 100.0) / 10.0, 0.0);
    ray.shifted.start = start;
    ray.shifted.end = start + double3(0.0, 0.0, -100.0);
    ray.shifted.direction = double3(0.0, 0.0, -1.0);
    ray.shifted.length = 100.0;
    ray.world.start = ray.shifted.start + kOrigin;
    ray.world.end = ray.shifted.end + kOrigin;
    ray.world.direction = ray.shifted.direction;
    ray.world.length = 100.0;
    ray.toFloat(pick.floatRay, true);
    return pick;
}

/// A world point at the pixel (x, y), at depth z below the origin.
double3 At(double x, double y, double z = -10.0) {
    return kOrigin + double3((x - 100.0) / 10.0, (y - 100.0) / 10.0, z);
}

TEST(PickRayTests, PointsAndSegmentsInPixels) {
    struct Case {
        const char* name;
        double cursorX;
        double scale;
        bool segment; // else the point at (100, 100)
        double3 a, b;
        double tolerance;
        bool hit;
    };
    const Case cases[] = {
            {"point inside the tolerance", 107.9, 1.0, false, {}, {}, 8.0, true},
            {"point exactly at the tolerance is a miss", 108.0, 1.0, false, {}, {}, 8.0, false},
            {"screen scale 2 doubles the radius", 115.9, 2.0, false, {}, {}, 8.0, true},
            {"segment under the cursor", 100.0, 1.0, true, At(90, 100), At(110, 100), 2.0, true},
            {"segment ends projecting to one point: distance to that point", 101.0, 1.0, true,
             At(100, 100, -5.0), At(100, 100, -20.0), 2.0, true},
            {"... and beyond the tolerance from it", 103.0, 1.0, true, At(100, 100, -5.0),
             At(100, 100, -20.0), 2.0, false},
            {"beside the line beyond an end: passes the screen test, missed in 3-D", 100.0, 1.0,
             true, At(102, 100), At(120, 100), 8.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PickRay ray = ViewAt(c.cursorX, 100.0, c.scale).doubleRay;
        double d2 = -1.0;
        double3 point(-1.0);
        const bool hit = c.segment ? ray.hitSegment(c.a, c.b, c.tolerance, &point, &d2)
                                   : ray.hitPoint(At(100, 100), c.tolerance, &d2);
        EXPECT_EQ(hit, c.hit);
        if (!hit) {
            EXPECT_EQ(d2, -1.0); // a miss writes nothing
            EXPECT_EQ(point, double3(-1.0));
        }
    }
    // The point written is the segment's point under the ray, in world coordinates.
    double3 point;
    ASSERT_TRUE(ViewAt(104.0, 100.0)
                        .doubleRay.hitSegment(At(90, 100), At(110, 100), 2.0, &point, nullptr));
    EXPECT_NEAR(point.x, kOrigin.x + 0.4, 1e-9);
    EXPECT_NEAR(point.z, kOrigin.z - 10.0, 1e-9);
}

TEST(PickRayTests, BoxEdgesAndTheRayFromInside) {
    OrientedBox box{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kOrigin + double3(0, 0, -10)};
    // On the box's outline (x = +1): an edge; in its middle: no edge.
    double3 point;
    EXPECT_TRUE(box.hitEdges(ViewAt(110.0, 103.0).doubleRay, 1.0, &point));
    EXPECT_NEAR(point.x, kOrigin.x + 1.0, 1e-9);
    EXPECT_FALSE(box.hitEdges(ViewAt(103.0, 103.0).doubleRay, 1.0, nullptr));

    // A ray that starts inside the box reports the exit distance.
    float distance = 0.0f;
    EXPECT_TRUE(intersectRayBox(box, double3(0, 0, -10), double3(0, 0, -1), &distance, &kOrigin));
    EXPECT_FLOAT_EQ(distance, 1.0f);
    // Parallel to a face and outside its slab: a miss.
    EXPECT_FALSE(intersectRayBox(box, double3(3, 0, 0), double3(0, 0, -1), nullptr, &kOrigin));
}

/// A placed object of the tests that is no item: only its world position.
class Spot : public Locatable {
public:
    double3 worldPosition() const override { return position; }
    double3 position{0.0};
};

class PickQueriesTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::RegisterAssetItemTestLoaders(); }

    /// An image of 200 x 100 pixels (2 x 1 units) lying at the world point, seen from above:
    /// turned to face the view (its plane is x, y here).
    ImageItem* ImageAt(const double3& position) {
        auto* asset = Project::CreateItem<Asset>(f.project, "plan.png");
        asset->assetType = kAssetTexture;
        asset->SetPath(folder.write("plan.png", "200x100"), true);
        auto* image = f.AddItem<ImageItem>("plan");
        image->assetReference.Set(asset);
        image->setTransform(mat4::translation(position) *
                            mat4::rotation(std::numbers::pi / 2, double3(1, 0, 0)));
        image->update();
        Testing::EngineContext().commitTransforms();
        return image;
    }

    Testing::TempFolder folder;
    Testing::ProjectFixture f;
};

TEST_F(PickQueriesTest, ModesOfAnItemWithAScreenBox) {
    ImageItem* image = ImageAt(At(100, 100)); // covers pixels 90..110 across, 95..105 up
    struct Case {
        const char* name;
        double x, y;
        int mode;
        bool hit;
    };
    const Case cases[] = {
            {"mode 0: the ray through the box", 104, 102, 0, true},
            {"mode 0: beside the box", 120, 100, 0, false},
            {"mode 1: the point", 102, 101, 1, true},
            {"mode 1: an edge of the box", 109.5, 102, 1, true},
            {"mode 1: inside, far from point and edges", 91.5, 101, 1, false},
            {"box by ray", 91.5, 101, Locatable::kPickBoxRay, true},
            {"point only", 91.5, 101, Locatable::kPickPoint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image->hitTest(ViewAt(c.x, c.y), c.mode), c.hit);
    }
    float distance = 0.0f;
    OrientedBox box;
    EXPECT_TRUE(
            image->hitBox(ViewAt(104, 102).doubleRay, &image->GetWorldOrientedBox(box), &distance));
    EXPECT_NEAR(distance, 10.0f, 0.02f);
    EXPECT_FALSE(image->hitBox(ViewAt(104, 102).doubleRay, nullptr, &distance));

    // In view while its box projects into the clip square; a rectangle around its corner.
    EXPECT_TRUE(image->isInView(ViewAt(0, 0)));
    const mat4 clip = ViewAt(0, 0).ray().viewState.viewProjection; // the box: x +-0.1, y +-0.05
    EXPECT_TRUE(image->isInRect(double2(-0.15, -0.1), double2(0.0, 0.0), clip));
    EXPECT_FALSE(image->isInRect(double2(-0.05, -0.1), double2(0.0, 0.0), clip));
    image->setPosition(At(100, 400));
    Testing::EngineContext().commitTransforms();
    EXPECT_FALSE(image->isInView(ViewAt(0, 0)));
}

TEST_F(PickQueriesTest, ItemsWithoutContentAndObjectsThatAreNoItems) {
    // A node without bounds projects to nothing: not in view even at the view's centre, and
    // never hit by the ray through its (empty) box.
    auto* model = f.AddItem<ModelItem>("empty");
    model->setPosition(At(100, 100));
    Testing::EngineContext().commitTransforms();
    EXPECT_FALSE(model->isInView(ViewAt(100, 100)));
    EXPECT_FALSE(model->hitTest(ViewAt(100, 100), 0));
    EXPECT_FALSE(f.layer->hitTest(ViewAt(100, 100), 0));
    EXPECT_TRUE(model->hitTest(ViewAt(100, 100), 1)); // its position, by the point test

    // Modes 0 and 1 of an object that is no item are the point test.
    Spot spot;
    spot.position = At(100, 100);
    EXPECT_TRUE(spot.hitTest(ViewAt(105, 100), 0));
    EXPECT_TRUE(spot.hitTest(ViewAt(105, 100), 1));
    EXPECT_FALSE(spot.hitTest(ViewAt(109, 100), 0));
    EXPECT_FALSE(spot.hitTest(ViewAt(100, 100), Locatable::kPickFirst));
    EXPECT_TRUE(spot.isInView(ViewAt(0, 0)));
}

TEST_F(PickQueriesTest, PlanItemsUseTheirPlanObjectsTests) {
    auto* node = f.AddItem<GraphNodeItem>("corner");
    node->GetPlanNode()->setPosition(At(100, 100));
    EXPECT_TRUE(node->hitTest(ViewAt(104, 100), 0));                       // first: the vertex
    EXPECT_FALSE(node->hitTest(ViewAt(104, 100), Locatable::kPickSecond)); // a node has no edge
    EXPECT_TRUE(node->hitTest(ViewAt(104, 100), Locatable::kPickThird));   // its body
    EXPECT_FALSE(node->hitTest(ViewAt(120, 100), 0));
    // Without a plan node every plan item may show.
    EXPECT_TRUE(node->isInView(ViewAt(0, 0)));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
