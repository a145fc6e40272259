// Info panels drawn by Filament's OpenGL backend under an X server and read back: a sign with
// Hangul text and a ring frame with Latin text, each showing its frame picture and its text where
// the layout puts them, facing the camera.
#include "Tarn/Carto/InfoPanel.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/LoaderImage.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Skybox.h"

#include <math/mat4.h>

#include "Core/LogCapture.h"

#include <gtest/gtest.h>

#include <array>

// Last: the X11 headers under it define macros that others use as names.
#include "Scene/DisplayTestSupport.h"

namespace {

using Tarn::Carto::InfoPanel;
using Tarn::Testing::PixelAt;

constexpr int kSize = 128;

// Pixels of a rectangle (inclusive, from the bottom left) that satisfy a test.
template <typename Test>
int Count(const std::vector<std::uint8_t>& pixels, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) n += test(PixelAt(pixels, kSize, x, y)) ? 1 : 0;
    }
    return n;
}

bool IsWhite(const std::array<int, 3>& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool IsSky(const std::array<int, 3>& p) { return p[0] < 30 && p[1] < 30 && p[2] > p[0] + 15; }
bool IsBright(const std::array<int, 3>& p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; }
bool IsBrown(const std::array<int, 3>& p) { return p[0] > p[2] + 40 && p[0] < 200 && p[1] < 170; }

class InfoPanelDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready) << "needs an X server";
        Tarn::Context& context = *display.context;
        context.getResourceRegistry()->registerLoader<Tarn::LoaderImage>({"png", "jpg", "jpeg"},
                                                                         context);
        InfoPanel::LoadStyles(context);
        sky = new Tarn::Skybox(context);
        sky->setColor(0.1f, 0.1f, 0.4f, 1.0f);
        display.screen->getScene()->setSkybox(sky);
        // 2 units in front of the camera the view spans -1..1: 64 pixels per unit.
        display.screen->getCamera()->setProjection(0, -0.05, 0.05, -0.05, 0.05, 0.1, 100.0);
    }
    void TearDown() override {
        if (display.ready) display.screen->getScene()->setSkybox(nullptr);
    }
    // Draws the panel with the camera at a distance on the z axis (the view spans the distance
    // / 2 each way).
    std::vector<std::uint8_t> draw(InfoPanel* panel, double distance = 2.0) {
        display.screen->getCamera()->setModelMatrix(
                filament::math::mat4::translation(filament::math::double3(0, 0, distance)));
        panel->setParent(display.screen->getScene()->getRoot());
        auto pixels = Tarn::Testing::ReadBackFrames(*display.context, *display.screen,
                                                    *display.renderer, *display.swapChain, kSize);
        display.context->destroy(panel);
        return pixels;
    }

    TarnTest::LogCapture log; // from the fonts' loading on
    Tarn::Testing::DisplayContext display{"tessary-info-panel-test", kSize};
    Tarn::Skybox* sky = nullptr;
};

TEST_F(InfoPanelDisplay, SignWithHangulText) {
    // Type 200: a 1.5 x 0.67 white sign (pixels 16..112 by 43..85 and the pointer below), brown
    // text in the middle.
    InfoPanel* sign = InfoPanel::Create(*display.context);
    sign->setType(200);
    sign->setText("안녕하세요", 0);
    const auto pixels = draw(sign);
    EXPECT_GT(Count(pixels, 24, 50, 104, 82, IsWhite), 800) << "the sign's white face";
    EXPECT_GT(Count(pixels, 30, 55, 98, 78, IsBrown), 40) << "the brown text on it";
    EXPECT_GT(Count(pixels, 0, 100, 127, 127, IsSky), 2500) << "the sky above the sign";
    EXPECT_EQ(Count(pixels, 0, 0, 8, 8, IsWhite), 0);
}

TEST_F(InfoPanelDisplay, RingFrameWithLatinText) {
    // Type 201: a small ring frame around white text, seen from 0.6 m (about 213 pixels per
    // metre); transparent inside the ring, so the sky shows between the text and the frame.
    InfoPanel* ring = InfoPanel::Create(*display.context);
    ring->setType(201);
    ring->setText("Hall", 0);
    const auto pixels = draw(ring, 0.6);
    EXPECT_GT(Count(pixels, 34, 44, 94, 84, IsBright), 60) << "text and ring";
    EXPECT_GT(Count(pixels, 34, 44, 94, 84, IsSky), 300) << "the ground inside and around the ring";
    EXPECT_EQ(Count(pixels, 0, 0, 20, 20, IsBright), 0) << "nothing far from the panel";
    EXPECT_EQ(Count(pixels, 107, 107, 127, 127, IsBright), 0);
    // Every glyph of the panels' mesh fonts triangulates as its outline asks.
    EXPECT_EQ(log.count("area off or misplaced"), 0);
}

} // namespace
