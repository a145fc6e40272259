// Figures: the image item's quad, its bounds and the figure renderable build.

#include <gtest/gtest.h>

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/DepthClearQuad.h"
#include "Tarn/Canvas/Figure.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <utils/EntityManager.h>

#include <memory>

using namespace filament::math;

// The same centre, half edges and uv rectangle go first to imageQuad, which takes no context, and
// then to createFigure, so a wrong corner shows up apart from a wrong renderable.
TEST(Figure, ImageItemQuadBoundsAndRenderable) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    // u and v are half edges. The corners come as c-u-v, c+u-v, c-u+v, c+u+v, so corner 0 is 0 -
    // (1, 0, 0) - (0, 0, -1) = (-1, 0, 1).
    const float3 c(0), u(1, 0, 0), v(0, 0, -1);
    // Corner 0 takes the first two numbers as its uv and corner 3 the last two; the corners
    // between mix them, so corner 1 gets (1, 1).
    const float4 rect(0, 1, 1, 0);
    Tarn::CanvasImageVertex q[4];
    Tarn::Figure::imageQuad(c, u, v, rect, q);
    const float expected[4][5] = {
            {-1, 0, 1, 0, 1}, {1, 0, 1, 1, 1}, {-1, 0, -1, 0, 0}, {1, 0, -1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(q[i].position[k], expected[i][k]);
        EXPECT_FLOAT_EQ(q[i].uv[0], expected[i][3]);
        EXPECT_FLOAT_EQ(q[i].uv[1], expected[i][4]);
    }

    Tarn::Figure* figure = context.createFigure(c, u, v, nullptr, rect);
    const Tarn::Box bounds = figure->getLocalBounds();
    EXPECT_EQ(bounds.center, double3(0));
    // Each axis adds the sizes of u and v, whatever their sign: x is 1 + 0 and z is 0 + |-1|.
    EXPECT_EQ(bounds.halfExtent, double3(1, 0, 1));
    ASSERT_EQ(figure->getContentCount(), 1u);
    EXPECT_EQ(*figure->getContent(), figure->getEntity());
    filament::RenderableManager& rm = context.getEngine()->getRenderableManager();
    auto instance = rm.getInstance(figure->getEntity());
    // A Filament instance is false when the entity has no renderable, and the queries below need a
    // real one, so the test stops here in that case.
    ASSERT_TRUE(instance);
    EXPECT_EQ(rm.getPrimitiveCount(instance), 1u);
    EXPECT_FALSE(rm.isShadowCaster(instance));
    filament::MaterialInstance* mi = rm.getMaterialInstanceAt(instance, 0);
    EXPECT_EQ(mi, figure->renderable().materialInstance);
    EXPECT_EQ(mi->getMaterial(), context.findMaterial("::unlit"));

    Tarn::Figure* colored =
            context.createFigure(float3(0, 0, 5), float3(2, 0, 0), float3(0, 3, 0), 0xff00ff00u);
    EXPECT_EQ(colored->getLocalBounds().halfExtent, double3(2, 3, 0));
    EXPECT_EQ(colored->renderable().materialInstance->getMaterial(),
              context.findMaterial("::canvas_triangle"));
    // Taken while the figure still exists, as the check after destroy needs the entity but can no
    // longer ask the figure for it.
    const utils::Entity entity = figure->getEntity();
    context.destroy(figure);
    context.destroy(colored);
    EXPECT_FALSE(rm.hasComponent(entity));
}

TEST(Figure, RenderableBuildMergesRunsAndPutsTheDepthClearFirst) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    filament::Engine& engine = *context.getEngine();
    Tarn::Figure* colored =
            context.createFigure(float3(0), float3(1, 0, 0), float3(0, 1, 0), 0xffffffffu);
    filament::Material* material = context.findMaterial("::canvas_triangle");
    ASSERT_NE(material, nullptr);
    filament::MaterialInstance* a = material->createInstance();
    filament::MaterialInstance* b = material->createInstance();
    // Zeroed, so that only x differs between the vertices and the box below has a known size.
    Tarn::CanvasTriangleVertex vertices[6] = {};
    for (int i = 0; i < 6; ++i) vertices[i].position[0] = float(i);
    const std::uint16_t indices[9] = {0, 1, 2, 1, 2, 3, 3, 4, 5};
    // Each command names its first index, its index count, and the lowest and highest vertex those
    // indices use: the second covers 1, 2, 3. The first two follow each other in the index array
    // and share a, so they can become one primitive.
    const Tarn::CanvasDrawCommand commands[3] = {
            {0, 3, 0, 2, 4, a}, {3, 3, 1, 3, 4, a}, {6, 3, 3, 5, 4, b}};
    Tarn::FigureGeometry g;
    g.vertices = vertices;
    g.vertexCount = 6;
    g.vertexCapacity = 8;
    g.indices = indices;
    g.indexCount = 9;
    g.commands = commands;
    g.commandCount = 3;
    Tarn::RenderableHolder holder(&engine);
    // The test makes a and b and destroys them itself, so the holder must not own them; release
    // below leaves out the same bit.
    holder.ownership = Tarn::OWN_ALL & ~Tarn::OWN_MATERIAL_INSTANCES;
    holder.secondEntity = utils::EntityManager::get().create();
    context.buildFigureRenderable(holder, g, true, true, true, 9);
    filament::RenderableManager& rm = engine.getRenderableManager();
    auto instance = rm.getInstance(holder.secondEntity);
    ASSERT_TRUE(instance);
    ASSERT_EQ(rm.getPrimitiveCount(instance), 3u); // the clear, then runs of a and of b
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 0),
              Tarn::DepthClearQuad::get(context)->holder().materialInstance);
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 1), a);
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 2), b);
    EXPECT_EQ(holder.vertexCapacity, 8u);
    // The centre is (0 + 5) / 2 and the half extent (5 - 0) / 2, equal only because the lowest x
    // is 0.
    EXPECT_DOUBLE_EQ(holder.box[0], 2.5); // x from 0 to 5
    EXPECT_DOUBLE_EQ(holder.box[3], 2.5);

    // No commands: the renderable goes.
    g.commandCount = 0;
    // Vertices and indices are still set; the command count alone makes the geometry empty.
    context.buildFigureRenderable(holder, g, true, false, false, 4);
    EXPECT_FALSE(rm.hasComponent(holder.secondEntity));
    holder.release(Tarn::OWN_ALL & ~Tarn::OWN_MATERIAL_INSTANCES);
    // The empty build has already removed the renderable, so nothing draws with a or b when they
    // go.
    engine.destroy(a);
    engine.destroy(b);
    context.destroy(colored);
}
