// A view's picture of a kept drawing, drawn by Filament's OpenGL backend under an X server (Xvfb
// with Mesa in the test runs): at rest it gives the view back as the drawing itself drew it, and
// under a moved camera it shows the drawing where the drawing itself would now be.

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Canvas/KeptDrawing.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"

#include <filament/View.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace filament::math;

namespace {

constexpr int kPictureSize = 64;

/// A camera at (x, height, z) looking straight down, north (-z) up.
mat4 DownwardCamera(double x, double height, double z) {
    mat4 m(1.0);
    m[1] = {0.0, 0.0, -1.0, 0.0};
    m[2] = {0.0, 1.0, 0.0, 0.0};
    m[3] = {x, height, z, 1.0};
    return m;
}

/// The same camera turned about its view axis and tilted towards north.
mat4 TurnedTiltedCamera(double height, double turn, double tilt) {
    const mat4 spin = mat4::rotation(turn, double3(0.0, 1.0, 0.0));
    const mat4 pitch = mat4::rotation(tilt, double3(1.0, 0.0, 0.0));
    return spin * DownwardCamera(0.0, height, 0.0) * pitch;
}

struct PictureRedArea {
    int count = 0;
    double x = 0.0, y = 0.0; // centroid in pixels from the bottom left
};

PictureRedArea RedOfPicture(const std::vector<std::uint8_t>& pixels) {
    PictureRedArea area;
    for (int y = 0; y < kPictureSize; ++y) {
        for (int x = 0; x < kPictureSize; ++x) {
            const auto c = Tarn::Testing::PixelAt(pixels, kPictureSize, x, y);
            if (c[0] > 128 && c[1] < 100 && c[2] < 100) {
                ++area.count;
                area.x += x;
                area.y += y;
            }
        }
    }
    if (area.count > 0) {
        area.x /= area.count;
        area.y /= area.count;
    }
    return area;
}

struct PictureScene {
    explicit PictureScene(Tarn::Testing::DisplayContext& display)
        : display(display), drawing(*display.context), picture(*display.context) {
        Tarn::Screen& screen = *display.screen;
        screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
        screen.getCamera()->setModelMatrix(DownwardCamera(0.0, 10.0, 0.0));
        // A red rectangle on the ground, x from -3 to 1, z from -4 to 2, and a green square in
        // its north-east corner, so that a turn shows.
        Tarn::DrawList* list = Tarn::DrawList::create(*display.context);
        list->setSpaceDomain(0);
        const double3 origin{-1.0, 0.0, -1.0};
        const double3 red[4] = {{-3, 0, 2}, {1, 0, 2}, {1, 0, -4}, {-3, 0, -4}};
        const double3 green[4] = {{0, 0, -3}, {1, 0, -3}, {1, 0, -4}, {0, 0, -4}};
        const std::uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        double3 local[4];
        list->pushStyleColor(Tarn::DrawListStyle::fillColor, 0xff0000ffu);
        for (int i = 0; i < 4; ++i) local[i] = red[i] - origin;
        list->drawTriangles(local, 4, quad, 6);
        list->pushStyleColor(Tarn::DrawListStyle::fillColor, 0xff00ff00u);
        for (int i = 0; i < 4; ++i) local[i] = green[i] - origin;
        list->drawTriangles(local, 4, quad, 6);
        list->popStyle(2);
        drawing.build(*list, origin, Tarn::Box{{0.0, 0.0, 0.0}, {2.0, 0.0, 3.0}}, 6);
        display.context->destroy(list);
    }

    /// What the screen shows with the drawing itself in its canvas.
    std::vector<std::uint8_t> direct() {
        const utils::Entity entity = drawing.entity();
        return show(entity, ++stamp);
    }
    /// What it shows with the picture in its place.
    std::vector<std::uint8_t> pictured() {
        const utils::Entity entity = picture.entity();
        return show(entity, ++stamp);
    }
    std::vector<std::uint8_t> show(utils::Entity entity, std::uint32_t s) {
        return show(std::vector<utils::Entity>{entity}, s);
    }
    std::vector<std::uint8_t> show(const std::vector<utils::Entity>& entities, std::uint32_t s) {
        Tarn::DrawList* canvas = display.screen->getScene()->getCanvas();
        canvas->setKeptContent({entities.data(), entities.size()}, s);
        Tarn::Context& context = *display.context;
        filament::Renderer& renderer = *display.renderer;
        Tarn::Screen& screen = *display.screen;
        return Tarn::Testing::ReadBackFrames(
                context, screen, renderer, *display.swapChain, kPictureSize,
                [canvas] { canvas->reset(); },
                [&] {
                    Tarn::ViewImage::RenderWaiting(context);
                    renderer.render(screen.getView());
                });
    }

    Tarn::Testing::DisplayContext& display;
    Tarn::KeptDrawing drawing;
    Tarn::ViewImage picture;
    std::uint32_t stamp = 1;
};

int LargestPixelDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

} // namespace

// At rest the picture gives every pixel back as the drawing drew it.
TEST(ViewImageDisplay, APictureAtRestGivesTheViewBackAsDrawn) {
    Tarn::Testing::DisplayContext display("tessary-view-image-test", kPictureSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    PictureScene s(display);
    const std::vector<std::uint8_t> drawn = s.direct();
    const PictureRedArea red = RedOfPicture(drawn);
    ASSERT_GT(red.count, 100) << "the drawing shows";

    s.picture.setContent({std::vector<utils::Entity>{s.drawing.entity()}});
    s.picture.take(*display.screen);
    EXPECT_TRUE(s.picture.renderPending());
    EXPECT_TRUE(s.picture.place(*display.screen, 0.0)) << "the camera that took it";
    const std::vector<std::uint8_t> shown = s.pictured();
    EXPECT_TRUE(s.picture.drawn());
    EXPECT_FALSE(s.picture.renderPending());
    EXPECT_LE(LargestPixelDifference(drawn, shown), 3);
}

// Under a moved camera (a pan, a zoom, a turn with a tilt) the picture, not taken again, shows
// the drawing where the drawing itself now shows: about the same pixels, the same place.
TEST(ViewImageDisplay, APictureMovesWithTheCamera) {
    Tarn::Testing::DisplayContext display("tessary-view-image-test", kPictureSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    struct Case {
        const char* name;
        mat4 camera;
    };
    const Case cases[] = {
            {"pan east and north", DownwardCamera(4.0, 10.0, -2.0)},
            {"zoom in", DownwardCamera(0.0, 6.0, 0.0)},
            {"zoom out", DownwardCamera(0.0, 14.0, 0.0)},
            {"turn and tilt", TurnedTiltedCamera(10.0, 0.5, 0.3)},
    };
    PictureScene s(display);
    const PictureRedArea atRest = RedOfPicture(s.direct());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.screen->getCamera()->setModelMatrix(DownwardCamera(0.0, 10.0, 0.0));
        s.picture.setContent({std::vector<utils::Entity>{s.drawing.entity()}});
        s.picture.take(*display.screen);
        ASSERT_TRUE(s.picture.place(*display.screen, 0.0));
        s.pictured();

        display.screen->getCamera()->setModelMatrix(c.camera);
        EXPECT_FALSE(s.picture.place(*display.screen, 0.0));
        EXPECT_FALSE(s.picture.renderPending()) << "moved, not taken again";
        const PictureRedArea moved = RedOfPicture(s.pictured());
        const PictureRedArea expected = RedOfPicture(s.direct());
        ASSERT_GT(expected.count, 50);
        EXPECT_TRUE(std::hypot(expected.x - atRest.x, expected.y - atRest.y) > 3.0 ||
                    std::abs(expected.count - atRest.count) > atRest.count / 3)
                << "the camera move changes the drawing on the screen";
        EXPECT_NEAR(moved.x, expected.x, 1.0);
        EXPECT_NEAR(moved.y, expected.y, 1.0);
        EXPECT_NEAR(moved.count, expected.count, expected.count * 0.08 + 4);
    }
}

// A picture with a margin gives the view back as drawn at rest, and a pan brings in what lay
// outside the view when it was taken: without the margin that edge shows nothing.
TEST(ViewImageDisplay, APictureWithAMarginShowsWhatAPanBringsIn) {
    // The view covers x from 0 to 20: of the red rectangle (x -3 to 1) only a sliver shows.
    const mat4 atRest = DownwardCamera(10.0, 10.0, 0.0);
    const mat4 panned = DownwardCamera(6.0, 10.0, 0.0);
    struct Case {
        double margin;
        bool comesIn;
    };
    for (const Case c : {Case{0.25, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.margin);
        Tarn::Testing::DisplayContext display("tessary-view-image-test", kPictureSize);
        ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
        PictureScene s(display);
        Tarn::ViewImage picture(*display.context);
        picture.setMargin(c.margin);
        display.screen->getCamera()->setModelMatrix(atRest);
        const std::vector<std::uint8_t> drawn = s.direct();
        picture.setContent({std::vector<utils::Entity>{s.drawing.entity()}});
        ASSERT_TRUE(picture.take(*display.screen));
        EXPECT_EQ(picture.pictureWidth(),
                  std::uint32_t(kPictureSize + 2 * std::lround(kPictureSize * c.margin)));
        ASSERT_TRUE(picture.place(*display.screen, 0.0));
        const std::vector<std::uint8_t> shown = s.show(picture.entity(), ++s.stamp);
        EXPECT_LE(LargestPixelDifference(drawn, shown), 3) << "at rest, as drawn";

        display.screen->getCamera()->setModelMatrix(panned);
        EXPECT_FALSE(picture.place(*display.screen, 0.0));
        const PictureRedArea moved = RedOfPicture(s.show(picture.entity(), ++s.stamp));
        const PictureRedArea expected = RedOfPicture(s.direct());
        ASSERT_GT(expected.count, 200);
        if (c.comesIn) {
            EXPECT_NEAR(moved.count, expected.count, expected.count * 0.08 + 4);
            EXPECT_NEAR(moved.x, expected.x, 1.0);
        } else {
            EXPECT_LT(moved.count, expected.count / 2) << "no margin: the edge shows nothing";
        }
        picture.setContent({});
    }
}

namespace {

constexpr int kPartViewSize = 64;

/// A few dozen translucent polygons on the ground in kept drawings of four polygons each (as the
/// plan keeps its chunks), overlapping their neighbours, seen from above.
struct TranslucentPlan {
    /// Seen from above, or (`tilted`) from a camera turned and tilted, so that no two chunks
    /// lie at one distance along the view.
    explicit TranslucentPlan(Tarn::Testing::DisplayContext& display, bool tilted = false)
        : display(display) {
        Tarn::Screen& screen = *display.screen;
        screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
        screen.getCamera()->setModelMatrix(tilted ? TurnedTiltedCamera(10.0, 0.3, 0.2)
                                                  : DownwardCamera(0.0, 10.0, 0.0));
        for (int i = 0; i < 36; ++i) {
            const double x = -9.0 + 3.0 * (i % 6) + 0.3 * (i % 4);
            const double z = -9.0 + 3.0 * (i / 6) + 0.2 * (i % 3);
            polygons.push_back({x, z, 2.2 + 0.3 * (i % 3), i});
        }
        for (int c = 0; c < 9; ++c)
            chunks.push_back(std::make_unique<Tarn::KeptDrawing>(*display.context));
        for (int c = 0; c < 9; ++c) build(c);
    }

    struct Polygon {
        double x, z, size;
        int id;
    };

    /// The chunk a polygon belongs to, by its place (three by three chunks).
    static int chunkOf(const Polygon& p) {
        const int cx = std::clamp(int((p.x + 9.0) / 6.0), 0, 2);
        const int cz = std::clamp(int((p.z + 9.0) / 6.0), 0, 2);
        return cz * 3 + cx;
    }

    /// The box on the ground the chunk's polygons cover (empty: a zero box at the origin).
    Tarn::Box boundsOf(int chunk) const {
        double minX = 1e9, minZ = 1e9, maxX = -1e9, maxZ = -1e9;
        for (const Polygon& p : polygons) {
            if (chunkOf(p) != chunk) continue;
            minX = std::min(minX, p.x);
            minZ = std::min(minZ, p.z);
            maxX = std::max(maxX, p.x + p.size);
            maxZ = std::max(maxZ, p.z + p.size);
        }
        if (minX > maxX) return Tarn::Box{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        return Tarn::Box{{(minX + maxX) / 2, 0.0, (minZ + maxZ) / 2},
                         {(maxX - minX) / 2, 0.0, (maxZ - minZ) / 2}};
    }

    void build(int chunk) {
        Tarn::DrawList* list = Tarn::DrawList::create(*display.context);
        list->setSpaceDomain(0);
        const double3 origin{0.0, 0.0, 0.0};
        const std::uint32_t fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
        for (const Polygon& p : polygons) {
            if (chunkOf(p) != chunk) continue;
            // A pentagon, half transparent, in one of three colours, with its outline.
            const double s = p.size;
            const double3 points[5] = {{p.x, 0, p.z},
                                       {p.x + s, 0, p.z},
                                       {p.x + s, 0, p.z + 0.7 * s},
                                       {p.x + 0.5 * s, 0, p.z + s},
                                       {p.x, 0, p.z + 0.7 * s}};
            const std::uint32_t colours[3] = {0x800000ffu, 0x8000c000u, 0x80ff4000u};
            list->pushStyleColor(Tarn::DrawListStyle::fillColor, colours[p.id % 3]);
            list->drawTriangles(points, 5, fan, 9);
            list->popStyle(1);
            list->pushStyleColor(Tarn::DrawListStyle::lineColor, 0xc0202020u);
            list->pushStyleFloat(Tarn::DrawListStyle::lineWidth, 2.0f);
            list->drawPolyline(points, 5, true);
            list->popStyle(2);
        }
        chunks[chunk]->build(*list, origin, boundsOf(chunk), 6);
        display.context->destroy(list);
    }

    std::vector<utils::Entity> content() const {
        std::vector<utils::Entity> entities;
        for (const auto& c : chunks) {
            if (!c->empty()) entities.push_back(c->entity());
        }
        return entities;
    }

    /// Draws frames (with the pictures that wait) until the picture's own pixels are read back.
    std::vector<std::uint8_t> readPicture(Tarn::ViewImage& picture) {
        Tarn::Context& context = *display.context;
        filament::Renderer& renderer = *display.renderer;
        std::vector<std::uint8_t> pixels;
        std::atomic<bool> read = false;
        bool requested = false;
        for (int frame = 0; frame < 50 && !read; ++frame) {
            display.screen->update();
            if (renderer.beginFrame(display.swapChain)) {
                Tarn::ViewImage::RenderWaiting(context);
                if (!requested && !picture.renderPending()) {
                    requested = picture.offscreen()->readPixels(
                            [&](std::uint32_t, std::uint32_t, std::uint32_t,
                                const std::uint8_t* data, std::size_t size) {
                                pixels.assign(data, data + size);
                                read = true;
                            },
                            false);
                }
                renderer.render(display.screen->getView());
                renderer.endFrame();
            }
            context.flushAndWait();
        }
        EXPECT_TRUE(read);
        return pixels;
    }

    /// The picture's rectangle that the chunks' boxes cover, now and before the edit.
    Tarn::ViewImage::Part changedPart(const Tarn::ViewImage& picture, const Tarn::Box& before,
                                      int chunk) const {
        const Tarn::Box after = boundsOf(chunk);
        // The outlines are 2 pixels wide, antialiased.
        const auto a = picture.partOf(before.center, before.halfExtent, 4);
        const auto b = picture.partOf(after.center, after.halfExtent, 4);
        const std::int32_t l = std::min(a.left, b.left), bt = std::min(a.bottom, b.bottom);
        const std::int32_t r = std::max(a.left + a.width, b.left + b.width);
        const std::int32_t t = std::max(a.bottom + a.height, b.bottom + b.height);
        return {l, bt, r - l, t - bt};
    }

    Tarn::Testing::DisplayContext& display;
    std::vector<Polygon> polygons;
    std::vector<std::unique_ptr<Tarn::KeptDrawing>> chunks;
};

int CountDiffering(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        if (std::memcmp(&a[i], &b[i], 4) != 0) ++count;
    }
    return count;
}

} // namespace

// An edit of one chunk (a polygon added, deleted or moved) drawn into the rectangle it changed
// gives the picture byte for byte as taking it whole does, translucent fills and outlines
// included, and the pixels outside the rectangle are the kept ones. Only the drawings that meet
// the rectangle are drawn for it, cut to it; seen from above, where the chunks lie at one
// distance along the view and the renderer orders overlapping ones as it likes, the picture is
// drawn whole instead (a part drawn there came out a shade off in 28-104 pixels of 84 x 84).
TEST(ViewImageDisplay, APartRetakenIsThePictureTakenWhole) {
    enum class Edit { Add, Delete, Move };
    struct Case {
        const char* name;
        Edit edit;
        int polygon;  // the one deleted or moved (Add: a new one near it)
        bool tilted;  // the camera turned and tilted: drawn as a part
        bool leftOut; // some chunks lie away from the rectangle and are not drawn for it
    };
    const Case cases[] = {
            {"add", Edit::Add, 14, true, false},
            {"delete", Edit::Delete, 8, true, false},
            {"move", Edit::Move, 21, true, false},
            {"delete at the margin", Edit::Delete, 0, true, true},
            {"add, from above", Edit::Add, 14, false, false},
            {"move, from above", Edit::Move, 21, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tarn::Testing::DisplayContext display("tessary-view-image-test", kPartViewSize);
        ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
        TranslucentPlan plan(display, c.tilted);
        Tarn::ViewImage picture(*display.context);
        picture.setMargin(0.15);
        picture.setContent(plan.content());
        ASSERT_TRUE(picture.take(*display.screen));
        ASSERT_TRUE(picture.place(*display.screen, 0.0));
        const std::vector<std::uint8_t> before = plan.readPicture(picture);

        TranslucentPlan::Polygon& p = plan.polygons[std::size_t(c.polygon)];
        const int chunk = TranslucentPlan::chunkOf(p);
        const Tarn::Box was = plan.boundsOf(chunk);
        switch (c.edit) {
        case Edit::Add: plan.polygons.push_back({p.x + 1.1, p.z + 0.9, 1.7, 99}); break;
        case Edit::Delete: plan.polygons.erase(plan.polygons.begin() + c.polygon); break;
        case Edit::Move:
            p.x += 0.8;
            p.z -= 0.6;
            break;
        }
        if (c.edit == Edit::Add) {
            ASSERT_EQ(TranslucentPlan::chunkOf(plan.polygons.back()), chunk);
        }
        plan.build(chunk);
        const Tarn::ViewImage::Part part = plan.changedPart(picture, was, chunk);
        ASSERT_GT(part.width, 0);
        ASSERT_LT(part.width * part.height,
                  int(picture.pictureWidth() * picture.pictureHeight()) / 2)
                << "a part, not the picture";

        picture.setContent(plan.content());
        ASSERT_TRUE(picture.retakePart(*display.screen, part, 4));
        EXPECT_TRUE(picture.partPending());
        const std::uint64_t parts = picture.partsDrawn();
        const std::vector<std::uint8_t> byPart = plan.readPicture(picture);
        EXPECT_EQ(picture.partsDrawn(), parts + (c.tilted ? 1u : 0u)) << "drawn as a part";
        if (c.tilted) {
            EXPECT_GT(picture.partDrawings(), 0u);
        }
        if (c.leftOut) {
            EXPECT_LT(picture.partDrawings(), plan.content().size()) << "what meets it alone";
        }
        EXPECT_NE(CountDiffering(before, byPart), 0) << "the edit shows";

        ASSERT_TRUE(picture.take(*display.screen));
        const std::vector<std::uint8_t> whole = plan.readPicture(picture);
        EXPECT_EQ(CountDiffering(byPart, whole), 0) << "pixel for pixel the whole picture";
        picture.setContent({});
    }
}

// The rectangle a box covers in the picture is what its part in front of the near plane projects
// to: a box that reaches past the camera (a large chunk around it) covers only that, not the whole
// picture, and a box wholly behind the camera covers nothing.
TEST(ViewImageDisplay, ABoxReachingBehindTheCameraCoversWhatLiesInFrontOfIt) {
    Tarn::Testing::DisplayContext display("tessary-view-image-test", kPartViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Screen& screen = *display.screen;
    screen.getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen.getCamera()->setModelMatrix(DownwardCamera(0.0, 10.0, 0.0));
    Tarn::ViewImage picture(*display.context);
    picture.setMargin(0.15);
    ASSERT_TRUE(picture.take(screen));
    const auto width = std::int32_t(picture.pictureWidth());
    const auto height = std::int32_t(picture.pictureHeight());

    // A rod beside the camera's axis, from under the ground to above the camera: what lies in
    // front of the camera is seen to the right of the middle, towards the picture's edge.
    const Tarn::ViewImage::Part rod =
            picture.partOf(double3(1.0, 9.5, 0.0), double3(0.5, 10.5, 0.5), 0);
    // (The rectangle may reach past the picture, which its users cut it to.)
    EXPECT_GT(rod.left, width / 2) << "right of the middle, not the whole picture";
    EXPECT_LT(rod.left, width) << "in the picture";
    EXPECT_GE(rod.left + rod.width, width) << "out to the edge";
    EXPECT_LE(rod.bottom, 0);
    EXPECT_GE(rod.bottom + rod.height, height);
    // The same rod wholly behind the camera.
    const Tarn::ViewImage::Part behind =
            picture.partOf(double3(1.0, 15.0, 0.0), double3(0.5, 4.0, 0.5), 0);
    EXPECT_EQ(behind.width, 0);
    // A box in front of it, as before: the rectangle of its corners, grown.
    const Tarn::ViewImage::Part ahead = picture.partOf(double3(0.0), double3(1.0, 0.0, 1.0), 2);
    EXPECT_GT(ahead.width, 0);
    EXPECT_LT(ahead.width, width);
}

// Drawing the edited chunk over the kept picture, without clearing what it covered, draws its
// other translucent polygons twice: they do not come out as in the picture taken whole.
TEST(ViewImageDisplay, TheEditedChunkDrawnOverThePictureDrawsItsOtherPolygonsTwice) {
    Tarn::Testing::DisplayContext display("tessary-view-image-test", kPartViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    TranslucentPlan plan(display);
    Tarn::ViewImage picture(*display.context);
    picture.setContent(plan.content());
    ASSERT_TRUE(picture.take(*display.screen));
    ASSERT_TRUE(picture.place(*display.screen, 0.0));
    plan.readPicture(picture);

    TranslucentPlan::Polygon& p = plan.polygons[14];
    const int chunk = TranslucentPlan::chunkOf(p);
    plan.polygons.push_back({p.x + 1.1, p.z + 0.9, 1.7, 99});
    plan.build(chunk);

    // The old picture with the chunk drawn over it, on the screen.
    PictureScene shown(display);
    const std::vector<std::uint8_t> over =
            shown.show({picture.entity(), plan.chunks[std::size_t(chunk)]->entity()}, 50);
    // The picture taken whole after the edit, on the screen.
    picture.setContent(plan.content());
    ASSERT_TRUE(picture.take(*display.screen));
    ASSERT_TRUE(picture.place(*display.screen, 0.0));
    const std::vector<std::uint8_t> whole = shown.show(picture.entity(), 51);
    // The chunk's other polygons, drawn twice, differ from the picture taken whole (a part
    // retaken gives every pixel of it, as the test above shows).
    EXPECT_GT(CountDiffering(over, whole), 100) << "translucent fills drawn twice";
    picture.setContent({});
}
