/*
 * Checks the draw list's stacks, path building, recording, upload and content hash. Draw calls
 * append to CPU buffers kept per layer and kind; prepare() runs the draw callback and turns those
 * buffers into the primitives of the list's renderable, and reset() empties them for the next
 * frame. Tests that need a camera or pointer first call visit(), which gives the list a screen
 * through a scene visitor; the others run without a screen. The uploader tests bypass the list's
 * buffers and borrow only its material instances. Where they hand memory blocks to the driver,
 * they end by waiting for it.
 */
#include <gtest/gtest.h>

#include "CanvasTestFixture.h"

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Scene/RenderableHolder.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <utils/EntityManager.h>

#include <iterator>
#include <memory>
#include <vector>

using namespace filament::math;
using Tarn::DrawList;
using Tarn::DrawListStyle;

namespace {

class DrawListTest : public TarnTest::CanvasTestFixture {
protected:
    // A 200 x 100 screen whose camera stands at `eye` looking down -z.
    Tarn::Screen& visit(const double3& eye) {
        mScreen = new Tarn::Screen(*mContext, nullptr);
        mScreen->setViewport(0, 0, 200, 100);
        mScreen->setScreenScale(2.0f);
        // The window on the near plane is 0.2 by 0.1 at distance 0.1, the same 2:1 shape as the
        // viewport. At distance 10 the view is therefore 20 units wide over 200 pixels, or 10
        // pixels a unit, which the screen scale test relies on.
        mScreen->getCamera()->setProjection(0, -0.1, 0.1, -0.05, 0.05, 0.1, 100.0);
        mScreen->getCamera()->setModelMatrix(mat4::translation(eye));
        mVisitor = std::make_unique<Tarn::SceneVisitor>(*mContext);
        // The list learns of the screen only through the visitor, so begin() has to come before
        // update().
        mVisitor->begin(*mScreen);
        mList->update(0.0f, *mVisitor);
        return *mScreen;
    }

    Tarn::Screen* mScreen = nullptr;
    // A member rather than a local of visit(), so that the visitor lives on while the test uses
    // the list it updated.
    std::unique_ptr<Tarn::SceneVisitor> mVisitor;
};

} // namespace

TEST_F(DrawListTest, ConstructionBuildsTheCanvasMaterialsAndOneTriplePerDomain) {
    for (const char* name :
         {"::canvas_image", "::canvas_point_encode", "::canvas_line_encode", "::canvas_triangle"}) {
        EXPECT_NE(mContext->findMaterial(name), nullptr) << name;
    }
    for (int domain = 0; domain < 4; ++domain) {
        for (int which = 0; which < 3; ++which) {
            filament::MaterialInstance* mi = mList->materialInstance(domain, which);
            ASSERT_NE(mi, nullptr);
            // Comparing only with the lower domains covers each pair once. Sharing an instance
            // between domains would make their draws merge into one primitive.
            for (int other = 0; other < domain; ++other)
                EXPECT_NE(mi, mList->materialInstance(other, which));
        }
    }
    EXPECT_EQ(mList->getTypeId(), Tarn::ENGINE_TYPE_DRAWLIST);
    EXPECT_EQ(mList->layer(), 1);
    EXPECT_EQ(mList->imageSpaceDomain(), 2);
    EXPECT_EQ(mList->pointer(), nullptr);
    EXPECT_EQ(mList->screen(), nullptr);
}

TEST_F(DrawListTest, StylePushesCheckTypesAndPopsRestore) {
    // The first two pushes name a real style but with the wrong type. Index 25 lies just past the
    // 25 styles that a whole-style push counts below. A rejected push must leave no entry, or
    // later pops would be out of step.
    EXPECT_FALSE(mList->pushStyleInt(DrawListStyle::lineWidth, 3));
    EXPECT_FALSE(mList->pushStyleFloat(DrawListStyle::pointShape, 1.0f));
    EXPECT_FALSE(mList->pushStyleColor(24, 0xffffffffu));
    EXPECT_FALSE(mList->pushStyleFloat(25, 1.0f));
    EXPECT_EQ(mList->styleStackSize(), 0u);

    // A push of the current value still pushes (pops stay balanced).
    EXPECT_TRUE(mList->pushStyleFloat(DrawListStyle::lineWidth, 0.5f));
    EXPECT_TRUE(mList->pushStyleColor(DrawListStyle::fillColor, 0xff00ff00u));
    EXPECT_EQ(mList->encodedStyle().fill, 0xff00ff00u);
    // The result is the number of entries really popped, so asking for more than the stack holds
    // empties it and returns 2 here.
    EXPECT_EQ(mList->popStyle(5), 2);
    EXPECT_EQ(mList->popStyle(0), 0);
    EXPECT_EQ(mList->popStyle(1), 0);
    EXPECT_EQ(mList->encodedStyle().fill, 0xff0000ffu);

    // A whole style is pushed as one entry per field, even for fields that keep their value, so
    // undoing it takes 25 pops and not one.
    EXPECT_EQ(mList->pushStyle(DrawListStyle()), 25);
    EXPECT_EQ(mList->popStyle(100), 25);

    // The display scale alone scales the default point size and line width.
    mList->pushStyleFloat(DrawListStyle::displayScale, 2.0f);
    EXPECT_FLOAT_EQ(mList->encodedStyle().point.size, 8.0f);
    EXPECT_EQ(mList->encodedStyle().line.packed & 0xff, 4u); // 1 px in 64/255 steps
}

TEST_F(DrawListTest, TransformClipFontAndStateStacks) {
    EXPECT_EQ(mList->transform(), nullptr);
    mList->pushTransform(mat4::translation(double3(1, 0, 0)), false);
    // With false the matrix is multiplied onto the current one: x = 1 is scaled to 2, then moved
    // to 3. With true, as in the push below, it replaces the current transform until it is popped.
    mList->pushTransform(mat4::scaling(double3(2.0)), false);
    const double4 p = *mList->transform() * double4(1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(p.x, 3.0); // translate after scale: current x m
    mList->pushTransform(mat4(), true);
    EXPECT_EQ(mList->popTransform(1), 1);
    EXPECT_DOUBLE_EQ((*mList->transform() * double4(1, 1, 1, 1)).x, 3.0);
    EXPECT_EQ(mList->popTransform(1), 1);
    ASSERT_NE(mList->transform(), nullptr);
    EXPECT_EQ(mList->popTransform(1), 1); // the last entry restored, then no transform
    EXPECT_EQ(mList->transform(), nullptr);
    EXPECT_EQ(mList->popTransform(1), 0);

    // The matrix maps a point into the volume's unit range: 1.5 x 0.5 = 0.75 lies inside, so the
    // volume reaches to 2 along x.
    mList->pushClipVolume(mat4::scaling(double3(0.5)));
    ASSERT_NE(mList->clipVolume(), nullptr);
    EXPECT_TRUE(mList->clipVolume()->contains(double3(1.5, 0, 0)));
    EXPECT_EQ(mList->popClipVolume(3), 1);
    EXPECT_EQ(mList->clipVolume(), nullptr);

    // A made-up address that is only stored and compared. Nothing may draw text while it is
    // pushed, as there is no font behind it.
    auto* font = reinterpret_cast<Tarn::Font*>(0x40);
    mList->pushFont(font);
    EXPECT_EQ(mList->font(), font);
    EXPECT_EQ(mList->popFont(2), 1);
    EXPECT_EQ(mList->font(), nullptr);

    Tarn::DrawListState saved;
    mList->setLayer(3);
    mList->setSpaceDomain(2);
    // The current state is written into the caller's object as well, which is why saved.layer can
    // be read right away. The pop then brings back layer, domain and depth culling together.
    mList->pushState(saved);
    EXPECT_EQ(saved.layer, 3);
    mList->setLayer(0);
    mList->setDepthCulling(true);
    EXPECT_TRUE(mList->popState());
    EXPECT_FALSE(mList->popState());
    EXPECT_EQ(mList->layer(), 3);
    EXPECT_EQ(mList->spaceDomain(), 2);
    EXPECT_FALSE(mList->depthCulling());

    // The frame reset empties every stack but the state stack.
    mList->pushState(saved);
    mList->pushStyleInt(DrawListStyle::pointShape, 2);
    mList->pushTransform(mat4(), true);
    // The layer returns to its default of 1, but the pushed state stays on its stack and still
    // needs its own pop.
    mList->reset();
    EXPECT_EQ(mList->styleStackSize(), 0u);
    EXPECT_EQ(mList->transform(), nullptr);
    EXPECT_EQ(mList->stateStackSize(), 1u);
    EXPECT_EQ(mList->layer(), 1);
}

TEST_F(DrawListTest, PriorityIsLimitedToSeven) {
    // The initial 255 lies above the limit and is seen only until the first setPriority(), which
    // turns 200 into 7.
    EXPECT_EQ(mList->priority(), 255);
    mList->setPriority(200);
    EXPECT_EQ(mList->priority(), 7);
    mList->setPriority(3);
    EXPECT_EQ(mList->priority(), 3);
}

TEST_F(DrawListTest, ViewOperationsNeedAScreen) {
    // These helpers need the camera of a screen. Before the first visit they report false, so a
    // caller must check the result before it pops.
    EXPECT_FALSE(mList->pushViewOrigin());
    EXPECT_FALSE(mList->pushScreenScale(double3(0.0), 10.0));
    EXPECT_FALSE(mList->pushClipFromWorld());
    mList->beginView(nullptr); // nothing without a screen
    EXPECT_EQ(mList->styleStackSize(), 0u);

    // endView pops what the caller pushed, whether or not beginView did.
    mList->pushStyleFloat(DrawListStyle::pointSize, 9.0f);
    mList->pushTransform(mat4(), true);
    mList->pushClipVolume(mat4());
    EXPECT_EQ(mList->endView(), 1);
    EXPECT_EQ(mList->transform(), nullptr);
    EXPECT_EQ(mList->clipVolume(), nullptr);
    EXPECT_EQ(mList->styleStackSize(), 0u);
}

TEST_F(DrawListTest, VisitRecordsTheScreenAndViewHelpersUseIt) {
    // At 2,000,000 a float can only step by 0.125, so positions this far out must be shifted near
    // the camera in doubles before they are stored as floats. The view helpers do that shift.
    visit(double3(1e6, 2e6, 0));
    ASSERT_NE(mList->pointer(), nullptr);
    EXPECT_EQ(mList->styleStackSize(), 1u); // the display scale
    EXPECT_FLOAT_EQ(mList->style().getFloat(DrawListStyle::displayScale), 2.0f);

    Tarn::PointerRay& pen = *mList->pointer();
    pen.x = 200;
    pen.y = 100;
    // Coordinates written by hand take effect only once the ray is marked dirty; get() then
    // computes and caches. (200, 100) is the far corner of the viewport, which is (1, 1) in clip
    // space.
    pen.dirty = 1;
    const double4 clip = pen.get(2);
    EXPECT_DOUBLE_EQ(clip.x, 1.0);
    EXPECT_DOUBLE_EQ(clip.y, 1.0);
    EXPECT_DOUBLE_EQ(pen.get(3).x, 1.0); // cached: the domain is not recorded

    ASSERT_TRUE(mList->pushViewOrigin());
    // The camera's own x of 1,000,000 must map to 0.
    EXPECT_DOUBLE_EQ((*mList->transform() * double4(1e6, 2e6, 5, 1)).x, 0.0);
    mList->popTransform(1);

    // 10 pixels at a point 10 units in front of the camera: 1 unit spans 10 pixels there.
    const double3 anchor(1e6, 2e6, -10);
    ASSERT_TRUE(mList->pushScreenScale(anchor, 10.0));
    // A point one unit beside the anchor is sent through the pushed transform, while the anchor is
    // used untransformed below, since the scaling must leave it where it is.
    const double3 moved = (*mList->transform() * double4(anchor + double3(1, 0, 0), 1)).xyz;
    const double4 a = mList->clipFromWorld() * double4(anchor, 1);
    const double4 b = mList->clipFromWorld() * double4(moved, 1);
    // Clip space is 2 wide across the 200 pixels, so a difference is multiplied by 100. One unit
    // at distance 10 is 0.1 in clip space, or 10 pixels.
    EXPECT_NEAR((b.x / b.w - a.x / a.w) * 100.0, 10.0, 1e-6);
    mList->popTransform(1);

    mList->beginView(nullptr);
    EXPECT_EQ(mList->spaceDomain(), 1);
    EXPECT_EQ(mList->textSpaceDomain(), 1);
    ASSERT_NE(mList->clipVolume(), nullptr);
    // A world point in front of the camera is inside the view volume after the origin shift.
    const double3 shifted = (*mList->transform() * double4(1e6, 2e6, -5, 1)).xyz;
    EXPECT_TRUE(mList->clipVolume()->contains(shifted));
    EXPECT_EQ(mList->endView(), 1);
    EXPECT_EQ(mList->spaceDomain(), 0);

    // update() pushed the display scale and prepare() takes it off again, so each visit needs its
    // prepare() to keep the style stack level.
    mList->prepare(); // pops the display scale of the visit
    EXPECT_EQ(mList->styleStackSize(), 0u);
}

TEST_F(DrawListTest, PathOperations) {
    Tarn::DrawListPathBuffer& path = mList->path();
    EXPECT_EQ(path.owner, mList);
    // moveTo() starts a new path, so each count below is for its own line alone and includes the
    // start point.
    path.moveTo({0, 0, 0}).quadTo({1, 1, 0}, {2, 0, 0}, 0);
    EXPECT_EQ(path.points.count, 3u);
    path.moveTo({0, 0, 0}).cubicTo({1, 1, 0}, {2, 1, 0}, {3, 0, 0}, 0);
    EXPECT_EQ(path.points.count, 4u);
    path.moveTo({0, 0, 0}).lineTo({4, 0, 0}, 0);
    EXPECT_EQ(path.points.count, 2u);
    // The last argument is the number of points put in between: 3 of them cut the length of 4 into
    // four steps of 1, and with both ends the path has 5 points.
    path.moveTo({0, 0, 0}).lineTo({4, 0, 0}, 3);
    ASSERT_EQ(path.points.count, 5u);
    EXPECT_DOUBLE_EQ(path.points[1].x, 1.0);
    // One point in between lies at t = 0.5: y = 2 x 0.5 x 0.5 x 2 = 1.
    path.moveTo({0, 0, 0}).quadTo({1, 2, 0}, {2, 0, 0}, 1);
    EXPECT_DOUBLE_EQ(path.points[1].y, 1.0); // the curve's midpoint

    path.moveTo({0, 0, 0}).lineTo({1, 0, 0}).lineTo({1, 1, 0});
    // Closing a path of three points only sets the flag. With four points the start is added again
    // as a fifth, unless the last point already lies on it or very near, as with 0.0001 further
    // down.
    path.close();
    EXPECT_EQ(path.points.count, 3u);
    EXPECT_EQ(path.closed, 1);
    path.moveTo({0, 0, 0}).lineTo({1, 0, 0}).lineTo({1, 1, 0}).lineTo({0, 1, 0}).close();
    EXPECT_EQ(path.points.count, 5u);
    path.moveTo({0, 0, 0})
            .lineTo({1, 0, 0})
            .lineTo({1, 1, 0})
            .lineTo({0, 1, 0})
            .lineTo({0, 0.0001, 0})
            .close();
    EXPECT_EQ(path.points.count, 5u);

    // The open path has two segments of 4 vertices. A closed flag left over from the path before
    // would add a third segment and give 12, so moveTo() must clear it.
    path.moveTo({0, 0, 0}).lineTo({1, 0, 0}).lineTo({1, 1, 0}).stroke().strokePoints();
    EXPECT_EQ(mList->buffer(1, DrawList::Lines)->vertexCount(), 8u);
    EXPECT_EQ(mList->buffer(1, DrawList::Points)->vertexCount(), 3u);
}

TEST_F(DrawListTest, PrimitivesUseTheCurrentLayerDomainAndStyle) {
    const float3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::uint32_t tri[3] = {0, 1, 2};
    mList->setLayer(2);
    mList->setSpaceDomain(3);
    mList->pushStyleColor(DrawListStyle::lineColor, 0xff00ff00u);
    mList->drawPolyline(pts, 3, true);
    // Input too short for a shape leaves no command behind, so the counts of 1 below come from the
    // valid calls alone.
    mList->drawPolyline(pts, 1, false);   // one point: nothing
    mList->drawTriangles(pts, 3, tri, 2); // two indices: nothing
    mList->drawTriangles(pts, 3, tri, 3);
    Tarn::CanvasBuffer* lines = mList->buffer(2, DrawList::Lines);
    ASSERT_EQ(lines->commands.count, 1u);
    // The instance is chosen when the shape is drawn: domain 3, kind 1 for lines. Changing the
    // domain later does not touch what is already recorded.
    EXPECT_EQ(lines->commands[0].materialInstance, mList->materialInstance(3, 1));
    EXPECT_EQ(lines->vertexAt<Tarn::CanvasLineVertex>(0)->color, 0xff00ff00u);
    EXPECT_EQ(mList->buffer(2, DrawList::Triangles)->commands.count, 1u);

    // A transform moves float input through the splitter.
    mList->pushTransform(mat4::translation(double3(0, 0, 5)), true);
    mList->drawPoints(pts, 3);
    EXPECT_FLOAT_EQ(
            mList->buffer(2, DrawList::Points)->vertexAt<Tarn::CanvasPointVertex>(2)->position[2],
            5.0f);
    mList->reset();
    EXPECT_EQ(mList->buffer(2, DrawList::Lines)->vertexCount(), 0u);
}

TEST_F(DrawListTest, UploaderRebuildsBuffersOnlyBeyondTheirCapacity) {
    filament::Engine& engine = *mContext->getEngine();
    Tarn::CanvasBuffer buffer(Tarn::CanvasLayout::Point);
    Tarn::RenderableHolder slot(&engine);
    Tarn::CanvasUploader::DuplicateMap map;
    filament::MaterialInstance* mi = mList->materialInstance(0, 2);
    const double3 pts[8] = {};
    // Appends n points and then one more, without merging, so the buffer holds n + 1 vertices in
    // two commands of the same instance. That is why the builder is made for 2 primitives.
    auto upload = [&](std::size_t n, Tarn::CanvasCapture* capture, int* made) {
        buffer.clear();
        buffer.appendPoints(pts, n, mi, nullptr);
        buffer.appendPoints(pts, 1, mi, nullptr);
        filament::RenderableManager::Builder builder(2);
        // Duplicates belong to a single build. Without clearing, a later build could find an
        // instance made for an earlier one.
        map.clear();
        Tarn::CanvasUploader uploader(engine, builder, map, capture,
                                      [&](filament::MaterialInstance* src) {
                                          ++*made;
                                          return src->getMaterial()->createInstance();
                                      });
        uploader.addBuffer(buffer, slot);
        return uploader.primitiveCount();
    };
    int made = 0;
    EXPECT_EQ(upload(2, nullptr, &made), 2u); // 3 vertices: a first block of 4
    EXPECT_EQ(slot.vertexCapacity, 4u);
    upload(4, nullptr, &made); // 5 vertices: grown to 8, rebuilt
    EXPECT_EQ(slot.vertexCapacity, 8u);
    filament::VertexBuffer* second = slot.vertexBuffer;
    upload(7, nullptr, &made); // 8 vertices: fits
    EXPECT_EQ(slot.vertexBuffer, second);
    // The duplicating callback is needed only for a captured build. The three builds above had no
    // capture and never called it, which is why an empty one will do further down.
    EXPECT_EQ(made, 0);

    // A captured build duplicates each instance once and lists the buffers.
    Tarn::CanvasCapture capture;
    EXPECT_EQ(upload(2, &capture, &made), 2u);
    // Both commands use the same instance, so the map finds the first duplicate for the second
    // command.
    EXPECT_EQ(made, 1);
    ASSERT_EQ(capture.instances.size(), 1u);
    EXPECT_EQ(capture.vertexBuffers.size(), 1u);
    EXPECT_EQ(capture.indexBuffers.size(), 1u);
    // The duplicate came from this test's callback, so the test destroys it.
    engine.destroy(capture.instances[0]);

    // Handed over, the buffer's blocks go to the upload: the same primitives, nothing left.
    buffer.clear();
    buffer.appendPoints(pts, 5, mi, nullptr);
    filament::RenderableManager::Builder builder(1);
    map.clear();
    Tarn::CanvasUploader uploader(engine, builder, map, nullptr, {});
    uploader.addBuffer(buffer, slot, true);
    EXPECT_EQ(uploader.primitiveCount(), 1u);
    EXPECT_EQ(buffer.vertexCount(), 0u);
    EXPECT_EQ(buffer.vertexData(), nullptr);
    EXPECT_EQ(buffer.indices.data, nullptr);
    mContext->flushAndWait(); // the driver frees the blocks it was given
}

// A kept build (exact, handed over) of a buffer of at most 65,536 vertices uploads 16-bit
// indices, each the same number; one of more vertices keeps 32-bit indices.
TEST_F(DrawListTest, KeptBuildsOfFewVerticesTakeShortIndices) {
    // Indices start at 0, so 65,536 vertices need no index above 65,535, the largest 16-bit value.
    EXPECT_TRUE(Tarn::CanvasUploader::takesShortIndices(65536));
    EXPECT_FALSE(Tarn::CanvasUploader::takesShortIndices(65537));
    // The values cover both sides of the byte boundary at 255 and 256 and the top of the range,
    // where a lost byte or a sign would show.
    const std::uint32_t wide[] = {0, 1, 2, 255, 256, 4095, 65534, 65535};
    std::uint16_t narrow[std::size(wide)] = {};
    Tarn::CanvasUploader::narrowIndices(wide, std::size(wide), narrow);
    for (std::size_t i = 0; i < std::size(wide); ++i) EXPECT_EQ(std::uint32_t(narrow[i]), wide[i]);

    filament::Engine& engine = *mContext->getEngine();
    filament::MaterialInstance* mi = mList->materialInstance(0, 1);
    struct Case {
        std::size_t points;
        bool shortIndices;
    };
    // A closed polyline: each of its segments is a quad of 4 vertices and 6 indices.
    for (const Case c : {Case{16384, true}, Case{16385, false}, Case{3, true}}) {
        SCOPED_TRACE(c.points);
        std::vector<double3> pts(c.points);
        // Neighbouring points differ in x, so no segment has zero length and the counts below are
        // exact.
        for (std::size_t i = 0; i < pts.size(); ++i)
            pts[i] = double3(double(i), 0.0, double(i % 7));
        Tarn::CanvasBuffer buffer(Tarn::CanvasLayout::Line);
        buffer.appendPolyline(pts.data(), pts.size(), mi, Tarn::CanvasBuffer::kDirectionOffset,
                              true, nullptr);
        const std::size_t indices = buffer.indices.count;
        ASSERT_EQ(buffer.vertexCount(), 4 * c.points);
        ASSERT_EQ(indices, 6 * c.points);
        // Both block sizes have to be read before addBuffer(), which takes the blocks and leaves
        // the buffer empty. With short indices the index part is counted by use and not by
        // capacity: 98,304 indices of 2 bytes, 196,608 bytes, for the first case.
        const std::size_t vertexBlock = buffer.vertexCapacity() * buffer.stride();
        const std::size_t indexBlock = buffer.indices.capacity * sizeof(std::uint32_t);
        Tarn::RenderableHolder slot(&engine);
        Tarn::CanvasUploader::DuplicateMap map;
        filament::RenderableManager::Builder builder(1);
        Tarn::CanvasUploader uploader(engine, builder, map, nullptr, {});
        uploader.addBuffer(buffer, slot, true, true);
        EXPECT_EQ(uploader.primitiveCount(), 1u);
        ASSERT_NE(slot.indexBuffer, nullptr);
        EXPECT_EQ(slot.indexBuffer->getIndexCount(), indices);
        // A slot with short indices counts as having no room, so 32-bit data never goes there.
        EXPECT_EQ(slot.indexCapacity, c.shortIndices ? 0u : indices);
        // Handed over: the vertex block as it was, and the indices at the size uploaded.
        EXPECT_EQ(uploader.handedBytes(),
                  vertexBlock + (c.shortIndices ? indices * sizeof(std::uint16_t) : indexBlock));
    }
    mContext->flushAndWait(); // the driver frees the blocks it was given
}

TEST_F(DrawListTest, BuildMergesCommandsAndRemovesAnEmptyRenderable) {
    filament::RenderableManager& rm = mContext->getEngine()->getRenderableManager();
    const float3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // The callback runs inside prepare(), so its draws land in the same buffers as direct calls
    // and are built at once.
    mList->setDrawCallback([&](Tarn::Context* context, Tarn::Screen*, DrawList* list) {
        EXPECT_EQ(context, mContext.get());
        list->drawPolyline(pts, 3, false);
        list->drawPolyline(pts, 3, true); // same instance: merged into the first
        list->setSpaceDomain(3);
        list->drawPolyline(pts, 3, false); // another instance: a primitive of its own
        list->setLayer(0);
        list->drawPoints(pts, 3);
    });
    mList->prepare();
    EXPECT_EQ(mList->primitiveCount(), 3u);
    EXPECT_TRUE(rm.hasComponent(mList->getEntity()));
    ASSERT_EQ(mList->buffer(1, DrawList::Lines)->commands.count, 2u);
    // The open polyline has 2 segments and the closed one 3, at 6 indices each: 12 + 18 = 30 in
    // the merged command.
    EXPECT_EQ(mList->buffer(1, DrawList::Lines)->commands[0].indexCount, 30u);
    const std::uint32_t hash = mList->getContentHash(0);
    EXPECT_NE(hash, 0u);
    // Asking for the hash must not change it, so that it can be read more than once a frame.
    EXPECT_EQ(hash, mList->getContentHash(0));

    mList->reset();
    mList->setDrawCallback(nullptr);
    mList->prepare();
    EXPECT_FALSE(rm.hasComponent(mList->getEntity()));
    // With nothing recorded the seed comes back unchanged, so an empty list adds nothing to a hash
    // chained through it.
    EXPECT_EQ(mList->getContentHash(7), 7u);
}

TEST_F(DrawListTest, RebuildsAndRemovalsCountTheirDestroyedPrimitives) {
    const float3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // The callback holds this by reference, so setting it later changes the next frame without
    // installing another callback.
    bool more = false;
    mList->setDrawCallback([&](Tarn::Context*, Tarn::Screen*, DrawList* list) {
        list->drawPolyline(pts, 3, false);
        list->setLayer(0);
        list->drawPoints(pts, 3);
        if (more) {
            list->setSpaceDomain(3); // another instance: a primitive of its own
            list->drawPoints(pts, 2);
        }
    });
    mList->prepare();
    ASSERT_EQ(mList->primitiveCount(), 2u);
    EXPECT_EQ(mContext->releasedPrimitives(), 0u); // the first build destroys nothing
    more = true;
    mList->reset();
    mList->prepare();
    ASSERT_EQ(mList->primitiveCount(), 3u);
    EXPECT_EQ(mContext->releasedPrimitives(), 2u); // the first build's two
    mList->reset();
    mList->setDrawCallback(nullptr);
    mList->prepare(); // the renderable removed
    // The count adds up over the frames: the 2 primitives replaced by the second build and the 3
    // that go with the renderable.
    EXPECT_EQ(mContext->releasedPrimitives(), 5u);
}

TEST_F(DrawListTest, ContentHashOfLargeBuffersCoversBothEnds) {
    // 70,000 bytes of triangle vertices: the count, the last 0x8000 bytes, the first 0x8000.
    std::vector<double3> pts(4375, double3(1.0));
    std::vector<std::uint32_t> tri = {0, 1, 2};
    mList->drawTriangles(pts.data(), pts.size(), tri.data(), 3);
    const Tarn::CanvasBuffer& b = *mList->buffer(1, DrawList::Triangles);
    // 4,375 vertices of 16 bytes are 70,000 bytes, more than the two ends of 32,768 together, so
    // 4,464 bytes in the middle do not enter the expected value.
    ASSERT_EQ(b.vertexCount() * b.stride(), 70000u);
    const auto* bytes = static_cast<const std::uint8_t*>(b.vertexData());
    // The count is hashed as 8 bytes, so the type must stay 64 bits wide. Each step starts from
    // the previous result, which makes the order of count, tail and head part of the value. The
    // indices are not included.
    const std::uint64_t n = b.vertexCount();
    std::uint32_t h = Tarn::computeCrc32(5, &n, 8);
    h = Tarn::computeCrc32(h, bytes + 70000 - 0x8000, 0x8000);
    h = Tarn::computeCrc32(h, bytes, 0x8000);
    EXPECT_EQ(mList->getContentHash(5), h);
}
