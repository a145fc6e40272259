// The canvas's shape and image primitives and the order of a frame's primitives, on Filament's
// no-op backend.

#include <gtest/gtest.h>

#include "CanvasTestFixture.h"

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/DepthClearQuad.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace filament::math;
using Tarn::CanvasBuffer;
using Tarn::DrawList;
using Tarn::DrawListStyle;

namespace {

// Reads back what the draw list recorded: buffer() looks at the vertices gathered on the CPU,
// primitives() at the renderable that prepare() builds from them. The second therefore means
// something only after prepare().
class DrawListShapeTest : public TarnTest::CanvasTestFixture {
protected:
    // Layer 1 is the one a fresh or reset list draws into, so shapes drawn after setLayer() do not
    // show up here and need mList->buffer() with their own layer.
    const CanvasBuffer& buffer(int kind) { return *mList->buffer(1, kind); }

    // The material instances of the node's renderable, primitive by primitive.
    std::vector<filament::MaterialInstance*> primitives() {
        filament::RenderableManager& rm = mContext->getEngine()->getRenderableManager();
        std::vector<filament::MaterialInstance*> out;
        // An entity without a renderable component gives a null instance. Returning the empty
        // vector lets a test compare an empty frame like any other instead of asking for the
        // primitive count of nothing.
        auto instance = rm.getInstance(mList->getEntity());
        if (!instance) return out;
        for (std::size_t i = 0; i < rm.getPrimitiveCount(instance); ++i)
            out.push_back(rm.getMaterialInstanceAt(instance, i));
        return out;
    }
};

// Positions are stored as floats and widened here, so compare exactly only values that a float
// holds exactly. Every layout but Triangle is read as a point vertex, so pass only triangle or
// point buffers. The const_cast serves vertexAt() alone; nothing is written.
double3 Corner(const CanvasBuffer& b, std::size_t vertex) {
    const float* p = b.layout() == Tarn::CanvasLayout::Triangle
                             ? const_cast<CanvasBuffer&>(b)
                                       .vertexAt<Tarn::CanvasTriangleVertex>(vertex)
                                       ->position
                             : const_cast<CanvasBuffer&>(b)
                                       .vertexAt<Tarn::CanvasPointVertex>(vertex)
                                       ->position;
    return double3(p[0], p[1], p[2]);
}

} // namespace

// Pins the size of each shape's output, which shows how it is split into triangles, outline
// segments and points. The flags are bits: 1 draws the points, 2 the outline, 4 the fill.
TEST_F(DrawListShapeTest, VertexAndIndexCountsOfEveryShape) {
    Tarn::Impl::FeatureD square;
    square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.indices = {0, 1, 2, 0, 2, 3};
    // One contour over all four vertices gives the outline 4 closed segments, while the fill takes
    // its 6 indices as they stand.
    square.segments = {{0, 4, Tarn::Impl::FeatureSegment::Contour}};
    square.flags = Tarn::Impl::FeatureD::KindPolygons;
    Tarn::Impl::FeatureF chain;
    chain.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    chain.flags = Tarn::Impl::FeatureF::KindLines; // no segments: one closed ring of all vertices
    Tarn::Impl::FeatureD pointSet = square;
    pointSet.flags = Tarn::Impl::FeatureD::KindPoints;

    struct Case {
        const char* name;
        int flags;
        std::function<void(DrawList&)> draw;
        std::size_t triangleVertices, triangleIndices, lineVertices, pointVertices;
    };
    const double3 c(1, 2, 3), z(0, 0, 1);
    // A line segment costs 4 vertices, so the 12 edges of a box give 48. A convex ring of n
    // corners fills with n - 2 triangles: the circle of 8 has 6 x 3 = 18 indices. The cone of 6
    // adds an apex to its rim and has 4 base and 6 side triangles. The cylinder has two caps of 4
    // triangles and 6 side quads, 24 + 36. The torus of 3 by 4 has (3 + 1) x 4 = 16 vertices and 3
    // x 4 quads of 6 indices, 72. Cones, cylinders and tori fill even with flags 0.
    const Case cases[] = {
            {"box, outline and corners", 3, [&](DrawList& l) { l.drawBox(c, double3(1)); }, 0, 0,
             12 * 4, 8},
            {"box, fill only", 4, [&](DrawList& l) { l.drawBox(c, double3(1)); }, 8, 36, 0, 0},
            {"oriented box", 7, [&](DrawList& l) { l.drawOrientedBox(mat4::translation(c)); }, 8,
             36, 48, 8},
            {"quad", 7, [&](DrawList& l) { l.drawQuad(c, double3(1, 0, 0), double3(0, 1, 0)); }, 4,
             6, 16, 4},
            {"rectangle never fills", 7, [&](DrawList& l) { l.drawRect(0, 0, 4, 2, 0); }, 0, 0, 16,
             4},
            {"circle of 8", 7, [&](DrawList& l) { l.drawCircle(c, z, 1, 8, false); }, 8, 18, 32, 8},
            {"cone of 6", 0, [&](DrawList& l) { l.drawCone(c, c + z, 1, 6, false); }, 7,
             4 * 3 + 6 * 3, 0, 0},
            {"cylinder of 6", 0, [&](DrawList& l) { l.drawCylinder(c, c + z, 1, 6, false); }, 12,
             24 + 36, 0, 0},
            {"cylinder of 2 has no caps", 0,
             [&](DrawList& l) { l.drawCylinder(c, c + z, 1, 2, false); }, 4, 12, 0, 0},
            {"flat torus band", 0,
             [&](DrawList& l) { l.drawTorus(c, z, 2, 0.5, 8, 2, 0, M_PI, false); }, 18, 48, 0, 0},
            {"round torus", 0,
             [&](DrawList& l) { l.drawTorus(c, z, 2, 0.5, 3, 4, 0, M_PI, false); }, 16, 72, 0, 0},
            {"filled polygon shape", 7, [&](DrawList& l) { l.drawShape(square); }, 4, 6, 16, 4},
            {"shape without segments", 2, [&](DrawList& l) { l.drawShape(chain); }, 0, 0, 12, 0},
            {"point shape has no outline", 3, [&](DrawList& l) { l.drawShape(pointSet); }, 0, 0, 0,
             4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Without the reset each case would add to the buffers of the one before, and the counts
        // are totals per buffer.
        mList->reset();
        mList->pushStyleInt(DrawListStyle::drawFlags, k.flags);
        k.draw(*mList);
        mList->popStyle(1);
        // All three buffers are checked for every case, so a shape that draws something its flags
        // did not ask for fails as well.
        EXPECT_EQ(buffer(DrawList::Triangles).vertexCount(), k.triangleVertices);
        EXPECT_EQ(buffer(DrawList::Triangles).indices.count, k.triangleIndices);
        EXPECT_EQ(buffer(DrawList::Lines).vertexCount(), k.lineVertices);
        EXPECT_EQ(buffer(DrawList::Points).vertexCount(), k.pointVertices);
    }
}

TEST_F(DrawListShapeTest, BoxCornersAndRingStarts) {
    mList->pushStyleInt(DrawListStyle::drawFlags, 1);
    // The second argument holds half extents: the corners lie at plus and minus 1, 2 and 3. The
    // three corners checked fit an index whose lowest bit picks +x, the next +y and the third -z,
    // so 5 is (1, -2, -3).
    mList->drawBox(double3(0), double3(1, 2, 3));
    const CanvasBuffer& points = buffer(DrawList::Points);
    EXPECT_EQ(Corner(points, 0), double3(-1, -2, 3)); // corners 0-3 on the +z side
    EXPECT_EQ(Corner(points, 3), double3(1, 2, 3));
    EXPECT_EQ(Corner(points, 5), double3(1, -2, -3));

    // An odd ring starts on its start vector, an even one half a step off it.
    mList->reset();
    // The reset emptied the style stack too, so the points-only flag has to be pushed again before
    // the circles.
    mList->pushStyleInt(DrawListStyle::drawFlags, 1);
    mList->drawCircle(double3(0), double3(0, 0, 1), 2, 3, false);
    mList->drawCircle(double3(0), double3(0, 0, 1), 2, 4, false);
    // The ring of 4 has steps of 90 degrees, so half a step off the +y start vector is 45 degrees:
    // both coordinates are 2 / sqrt(2), about 1.414. Its first corner is vertex 3, after the three
    // of the odd ring.
    const double r = 2 / std::sqrt(2.0);
    EXPECT_NEAR(distance(Corner(buffer(DrawList::Points), 0), double3(0, 2, 0)), 0, 1e-6);
    EXPECT_NEAR(distance(Corner(buffer(DrawList::Points), 3), double3(r, r, 0)), 0, 1e-6);

    // Any other normal: the ring lies in the plane through the centre, at the radius.
    mList->reset();
    mList->pushStyleInt(DrawListStyle::drawFlags, 1);
    const double3 n = normalize(double3(1, 1, 0));
    mList->drawCircle(double3(5, 0, 0), n, 2, 5, true);
    for (std::size_t i = 0; i < 5; ++i) {
        // Taken relative to the centre, a ring point must be perpendicular to the normal and 2
        // long. The tolerance leaves room for the float rounding of coordinates around 5.
        const double3 p = Corner(buffer(DrawList::Points), i) - double3(5, 0, 0);
        EXPECT_NEAR(dot(p, n), 0, 1e-5);
        EXPECT_NEAR(length(p), 2, 1e-5);
    }
}

// A cone axis along the reference axis or against it has a zero cross product with it, which gives
// no axis to turn about. Both cases are drawn here, and both rims must begin at +z.
TEST_F(DrawListShapeTest, ConeAboutItsReferenceAxisOrTheOppositeKeepsTheStartVector) {
    // With the orientation flag the reference axis is -y and the start vector +z.
    mList->drawCone(double3(0), double3(0, -1, 0), 1, 3, true);
    // Each cone of 3 has three rim vertices and an apex, so this one's vertices are 4 to 7.
    mList->drawCone(double3(0), double3(0, 1, 0), 1, 3, true);
    const CanvasBuffer& t = buffer(DrawList::Triangles);
    ASSERT_EQ(t.vertexCount(), 8u);
    EXPECT_NEAR(distance(Corner(t, 0), double3(0, 0, 1)), 0, 1e-6);
    EXPECT_NEAR(distance(Corner(t, 4), double3(0, 0, 1)), 0, 1e-6);
    EXPECT_EQ(Corner(t, 7), double3(0, 1, 0)); // the apex closes each cone's vertices
}

TEST_F(DrawListShapeTest, ImagesUsePooledInstancesByTheirPlaceInTheFrame) {
    const float4 tint(1.0f, 0.5f, 0.0f, 1.0f), uv(0, 0, 1, 1);
    // The second round would bring the count to 4 if instances were made anew for each image. It
    // stays at 2 because a frame takes them again from the first place on.
    for (int frame = 0; frame < 2; ++frame) {
        mList->reset();
        mList->pushTransform(mat4::translation(double3(100)), true); // images ignore it
        // The two vectors after the origin are the image's edges, so vertex 3, the corner opposite
        // the origin, is (0, 0) + (2, 0) + (0, 1) = (2, 1). With the pushed transform applied it
        // would be (102, 101).
        mList->drawImage(nullptr, true, float2(0, 0), float2(2, 0), float2(0, 1), tint, uv);
        mList->drawImage(nullptr, false, float2(0, 0), float2(1, 0), float2(0, 1), tint, uv);
        mList->popTransform(1);
        EXPECT_EQ(mList->imageInstanceCount(), 2u);
    }
    const CanvasBuffer& front = buffer(DrawList::ImagesInFront);
    const CanvasBuffer& behind = buffer(DrawList::ImagesBehind);
    // Four vertices are one image: the first frame's quad was dropped by the reset, and the other
    // image of this frame went to the buffer behind.
    ASSERT_EQ(front.vertexCount(), 4u);
    auto* v = const_cast<CanvasBuffer&>(front).vertexAt<Tarn::CanvasImageVertex>(3);
    EXPECT_FLOAT_EQ(v->position[0], 2.0f);
    EXPECT_FLOAT_EQ(v->position[1], 1.0f);
    EXPECT_FLOAT_EQ(v->position[2], 0.9999f);
    EXPECT_FLOAT_EQ(
            const_cast<CanvasBuffer&>(behind).vertexAt<Tarn::CanvasImageVertex>(0)->position[2],
            0.0001f);
    EXPECT_EQ(v->color, 0xff0080ffu); // straight tint bytes: r 255, g 128, b 0, a 255
    filament::MaterialInstance* a = front.commands[0].materialInstance;
    filament::MaterialInstance* b = behind.commands[0].materialInstance;
    // Neither image has a texture and both share tint and corners, yet each place in the frame has
    // an instance of its own.
    EXPECT_NE(a, b);
}

TEST_F(DrawListShapeTest, FrameOrderAcrossLayersAndDepthClearing) {
    const float3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::uint32_t tri[3] = {0, 1, 2};
    // The second index picks the kind within a domain: 0 triangles, 1 lines, 2 points. These
    // pointers identify the primitives in the lists below.
    filament::MaterialInstance* triangle = mList->materialInstance(0, 0);
    filament::MaterialInstance* line = mList->materialInstance(0, 1);
    filament::MaterialInstance* point = mList->materialInstance(0, 2);
    const float4 white(1.0f), uv(0, 0, 1, 1);

    // Images behind first, then layer by layer, images in front last.
    mList->setLayer(3);
    mList->drawPoints(pts, 3);
    mList->setLayer(0);
    mList->drawImage(nullptr, true, float2(0), float2(1, 0), float2(0, 1), white, uv);
    mList->drawLines(pts, 2, nullptr, 0);
    mList->setLayer(2);
    mList->drawImage(nullptr, false, float2(0), float2(1, 0), float2(0, 1), white, uv);
    mList->prepare();
    std::vector<filament::MaterialInstance*> order = primitives();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], mList->buffer(2, DrawList::ImagesBehind)->commands[0].materialInstance);
    EXPECT_EQ(order[1], line);
    EXPECT_EQ(order[2], point);
    EXPECT_EQ(order[3], mList->buffer(0, DrawList::ImagesInFront)->commands[0].materialInstance);

    // With depth culling every layer starts with the depth-clear quad.
    mList->reset();
    // The shapes go to layer 1 after the reset. The expected list has one quad for each of the
    // four layers, even the empty ones: layer 0, layer 1 with its triangles before its lines, then
    // layers 2 and 3.
    mList->setDepthCulling(true);
    mList->drawTriangles(pts, 3, tri, 3);
    mList->drawPolyline(pts, 3, false);
    mList->prepare();
    const Tarn::DepthClearQuad* quad = Tarn::DepthClearQuad::get(*mContext);
    ASSERT_NE(quad, nullptr);
    filament::MaterialInstance* clear = quad->holder().materialInstance;
    EXPECT_EQ(primitives(), (std::vector<filament::MaterialInstance*>{clear, clear, triangle, line,
                                                                      clear, clear}));
    EXPECT_EQ(Tarn::DepthClearQuad::get(*mContext), quad); // one per context

    // Nothing drawn: no renderable, and no clearing quads either.
    mList->reset();
    mList->prepare();
    EXPECT_TRUE(primitives().empty());
}

TEST_F(DrawListShapeTest, TextInFontsABAGivesThreePrimitivesAndAnUnchangedFrameTheSameHash) {
    Tarn::Font* a = mContext->defaultFont();
    Tarn::Font* b = mContext->defaultSdfFont();
    ASSERT_TRUE(a && b);
    // Only neighbouring text in the same font is merged. The optional "x" returns to the first
    // font after the second one was used, so it becomes a third primitive rather than joining the
    // first.
    auto frame = [&](bool third) {
        mList->reset();
        mList->drawText("Ab", 2, double3(0));
        mList->drawText("cd", 2, double3(1, 0, 0)); // same font: merged
        mList->pushFont(b);
        mList->drawText("Ab", 2, double3(0));
        mList->popFont(1);
        if (third) mList->drawText("x", 1, double3(0));
        mList->prepare();
        return mList->getContentHash(0);
    };
    const std::uint32_t first = frame(true);
    EXPECT_EQ(mList->primitiveCount(), 3u);
    EXPECT_EQ(frame(true), first);
    // Leaving out the last text must change the hash, since the hash is what tells a changed frame
    // from an unchanged one.
    EXPECT_NE(frame(false), first);
    EXPECT_EQ(mList->primitiveCount(), 2u);
}

TEST_F(DrawListShapeTest, AnUnchangedFrameKeepsItsBuffersAndItsHash) {
    auto frame = [&](double radius) {
        mList->reset();
        mList->pushStyleInt(DrawListStyle::drawFlags, 7);
        for (int i = 0; i < 50; ++i)
            mList->drawCircle(double3(i, 0, 0), double3(0, 0, 1), radius, 24, false);
        mList->drawTorus(double3(0), double3(0, 0, 1), 3, 1, 16, 8, 0, 2 * M_PI, false);
        mList->popStyle(1);
        mList->prepare();
        return mList->getContentHash(0);
    };
    const std::uint32_t first = frame(1.0);
    const Tarn::RenderableHolder* lines = mList->renderableSlot(1, DrawList::Lines);
    const Tarn::RenderableHolder* triangles = mList->renderableSlot(1, DrawList::Triangles);
    // The slots stay in place from frame to frame, so the test keeps the buffer pointers as they
    // are now and compares them with what the same slots hold later.
    const auto* lineBuffer = lines->vertexBuffer;
    const auto* triangleIndices = triangles->indexBuffer;
    EXPECT_EQ(frame(1.0), first);
    EXPECT_EQ(lines->vertexBuffer, lineBuffer);
    EXPECT_EQ(triangles->indexBuffer, triangleIndices);
    // Doubling the radius moves vertices without adding any. The hash follows the contents, while
    // the vertex buffer is kept because the data still fits.
    EXPECT_NE(frame(2.0), first); // the same counts, other vertices
    EXPECT_EQ(lines->vertexBuffer, lineBuffer);
}

TEST_F(DrawListShapeTest, TextUnderATransformMovesOnlyItsAnchor) {
    mList->drawText("Ab", 2, double3(1, 2, 3));
    // The point is scaled first and then moved: x is 5 x 1 + 10 = 15 and z is 5 x 3 = 15. If the
    // scale reached the glyph corners too, their offsets would be five times as large.
    mList->pushTransform(mat4::translation(double3(10, 0, 0)) * mat4::scaling(double3(5)), true);
    mList->drawText("Ab", 2, double3(1, 2, 3));
    mList->popTransform(1);
    CanvasBuffer& glyphs = *mList->buffer(1, DrawList::Glyphs);
    ASSERT_EQ(glyphs.vertexCount(), 16u);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto* plain = glyphs.vertexAt<Tarn::CanvasGlyphVertex>(i);
        // Two characters take 8 vertices, so the same corner of the second text lies 8 further on
        // in the shared glyph buffer.
        const auto* moved = glyphs.vertexAt<Tarn::CanvasGlyphVertex>(i + 8);
        EXPECT_FLOAT_EQ(moved->position[0], plain->position[0]); // the same pixel offsets
        EXPECT_FLOAT_EQ(moved->position[1], plain->position[1]);
        EXPECT_FLOAT_EQ(moved->custom0[0], 15.0f); // the anchor moved: 10 + 5 x 1
        EXPECT_FLOAT_EQ(moved->custom0[2], 15.0f);
        EXPECT_FLOAT_EQ(plain->custom0[0], 1.0f);
    }
}
