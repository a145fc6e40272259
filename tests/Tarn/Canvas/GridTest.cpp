// The ground grid's parameters, world offset and quad, on Filament's no-op backend.

#include <gtest/gtest.h>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/Grid.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <cmath>
#include <memory>

using namespace filament::math;
using Tarn::Grid;

namespace {

// Updates the grid with a visitor whose screen's camera stands at `eye`.
void UpdateAt(Tarn::Context& context, Grid& grid, const double3& eye) {
    // The screen lives for one update only and is given back through context.destroy.
    auto* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, 100, 100);
    screen->getCamera()->setModelMatrix(mat4::translation(eye));
    Tarn::SceneVisitor visitor(context);
    // update is handed the visitor and not the screen, so the camera must be placed and begin
    // called before it.
    visitor.begin(*screen);
    grid.update(0.0f, visitor);
    context.destroy(screen);
}

} // namespace

TEST(Grid, CreationQuadAndDirtyParameters) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Grid* grid = Grid::create(context);
    EXPECT_EQ(grid->dirty, Grid::DIRTY_ALL);
    EXPECT_EQ(grid->lineColor, float4(0.3f));
    EXPECT_TRUE(grid->useAxisColor);
    // With automatic cells the offset repeats every 1000 units; a fixed cell size repeats every
    // ten cells, so 0.5 gives 5 further down.
    EXPECT_EQ(grid->offsetPeriod(), 1000.0f);
    ASSERT_NE(context.findMaterial("::grid"), nullptr);
    filament::RenderableManager& rm = context.getEngine()->getRenderableManager();
    auto instance = rm.getInstance(grid->getEntity());
    ASSERT_TRUE(instance);
    EXPECT_EQ(rm.getPrimitiveCount(instance), 1u);
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 0), grid->renderable().materialInstance);
    EXPECT_FALSE(rm.isShadowCaster(instance));
    ASSERT_EQ(grid->getContentCount(), 1u);
    EXPECT_EQ(*grid->getContent(), grid->getEntity());
    EXPECT_EQ(grid->getLocalBounds().halfExtent, double3(0)); // no bounds

    // Rebuilding keeps one renderable with the new buffers.
    grid->buildQuad();
    // The instance is looked up again, since a rebuild may replace the component and leave the
    // earlier handle stale.
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(grid->getEntity())), 1u);

    UpdateAt(context, *grid, double3(0));
    // One update clears every flag that creation set.
    EXPECT_EQ(grid->dirty, 0u);

    Grid* fixed = Grid::create(context, 1, 0.5f);
    EXPECT_EQ(fixed->orientation, 1);
    EXPECT_EQ(fixed->offsetPeriod(), 5.0f);
    Grid* notANumber = Grid::create(context, 0, NAN);
    // A cell size that is not a number is kept as given; it needs isnan, because NaN never equals
    // itself.
    EXPECT_TRUE(std::isnan(notANumber->cellSize));
    context.destroy(grid);
    context.destroy(fixed);
    context.destroy(notANumber);
}

TEST(Grid, WorldOffsetKeepsCoordinatesSmallFarFromTheOrigin) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    struct Case {
        float cellSize;
        double3 eye;
        float3 offset;
    };
    // The offset is the remainder of the eye by the period and keeps the eye's sign: -2500.25 by
    // 1000 leaves -500.25, not 499.75. With cells of 0.5 the period is 5, and 123456.7 - 24691 * 5
    // = 1.7.
    const Case cases[] = {
            {0.0f, {123456.7, 35.0, -2500.25}, {456.7f, 35.0f, -500.25f}},
            {0.5f, {123456.7, 7.0, 12.0}, {1.7f, 2.0f, 2.0f}},
            {0.0f, {-1500.0, 0.0, 999.0}, {-500.0f, 0.0f, 999.0f}},
    };
    for (const Case& k : cases) {
        Grid* grid = Grid::create(context, 0, k.cellSize);
        UpdateAt(context, *grid, k.eye);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(grid->unitWorldOffset()[i], k.offset[i], 1e-3) << i;
        context.destroy(grid);
    }
}

TEST(Grid, AutomaticCellsFollowTheHeightByDecades) {
    // The cell is a tenth of the largest power of ten not above the height: 35 has 10 below it and
    // gives 1, while 0.5 has 0.1 and gives 0.01. The rows 10 and 9.99 stand on either side of a
    // step.
    const double table[][2] = {{35.0, 1.0}, {10.0, 1.0}, {9.99, 0.1}, {350.0, 10.0}, {0.5, 0.01}};
    for (const auto& row : table)
        EXPECT_NEAR(Tarn::GridAutomaticCell(row[0]), row[1], 1e-12) << row[0];
}
