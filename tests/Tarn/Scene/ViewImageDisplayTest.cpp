// A view's picture of a kept drawing, drawn by Filament's OpenGL backend under an X server (Xvfb
// with Mesa in the test runs): at rest it gives the view back as the drawing itself drew it, and
// under a moved camera it shows the drawing where the drawing itself would now be.

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Canvas/KeptDrawing.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"

#include <filament/View.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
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
