// The overlay UI screen over a configured 3-D screen in a real window (OpenGL under Xvfb):
// read-back regions show the sky, an ImGui window with text, images with their own pixel values,
// and a frame of 100,000 vertices.
#include "Scene/DisplayTestHelpers.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/ApplicationConfig.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/UI/InstanceUI.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>
#include <filament/View.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Tarn;
using Tarn::UI::ScreenUI;

using TarnTest::SdlVideo;
const auto* const kSdlVideo = ::testing::AddGlobalTestEnvironment(new SdlVideo);

/// An overlay that reads the window back after it has drawn (it draws last).
class ProbeUI : public ScreenUI {
public:
    using ScreenUI::ScreenUI;
    void render() override {
        ScreenUI::render();
        if (!readBack) return;
        readBack = false;
        const auto v = getViewport();
        width = std::uint32_t(v.z);
        height = std::uint32_t(v.w);
        TarnTest::ReadPixels(*getContext().getRenderer(), width, height, pixels, read);
    }
    /// RGBA of a pixel, y counted from the top as ImGui counts (the renderer hands the rows
    /// over from the top).
    std::array<int, 4> at(std::uint32_t x, std::uint32_t yFromTop) const {
        const std::size_t i = (std::size_t(yFromTop) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    bool readBack = false;
    std::atomic<bool> read{false};
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ScreenUIDisplay : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    void SetUp() override {
        ASSERT_TRUE(SdlVideo::ready) << "needs an X server: " << SDL_GetError();
        context = std::make_unique<Context>(nullptr, Context::BACKEND_OPENGL);
        Application::Get().setContext(context.get());
        WindowManager* manager = context->getWindowManager();
        WindowOptions options;
        options.title = "tessary-ui-test";
        options.setX(0).setY(0).setWidth(kWidth).setHeight(kHeight);
        window = manager->findWindow(manager->createWindow(&options));
        ASSERT_NE(window, nullptr);

        // A configured screen with a blue sky, then the overlay over it.
        ApplicationConfig config;
        ASSERT_TRUE(Application::Get().loadConfig(
                R"({"screens": [{"scene": {"skybox": {"color": [0, 0, 1, 1]}}}]})", config));
        Application::Get().setup(config, kWidth, kHeight);
        {
            std::lock_guard lock(context->getScreenMutex());
            main = context->getScreens().back();
        }
        // Read-back through post-processing gives black on this platform.
        main->getView()->setPostProcessingEnabled(false);
        main->getView()->setBlendMode(filament::View::BlendMode::OPAQUE);
        ui = new ProbeUI(*context);
        manager->findWindowNode(manager->createWindowNode(window, main))->setOrder(1000);
        manager->findWindowNode(manager->createWindowNode(window, ui))->setOrder(0);
    }
    void TearDown() override {
        Application::Get().setContext(nullptr);
        context.reset();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void readBack() {
        for (int i = 0; i < 2; ++i) Application::Get().frame(0);
        ui->readBack = true;
        Application::Get().frame(0);
        context->flushAndWait();
        ASSERT_TRUE(ui->read);
        ASSERT_EQ(ui->width, std::uint32_t(kWidth));
        ASSERT_EQ(ui->height, std::uint32_t(kHeight));
    }
    static void expectNear(std::array<int, 4> actual, std::array<int, 3> expected, int tolerance,
                           const char* where) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual[c], expected[c], tolerance) << where << " channel " << c;
        }
    }

    std::unique_ptr<Context> context;
    Window* window = nullptr;
    Screen* main = nullptr;
    ProbeUI* ui = nullptr;
};

TEST_F(ScreenUIDisplay, SkyAndAWindowWithText) {
    ui->setFrameCallback(
            [](ScreenUI&, void*) {
                ImGui::SetNextWindowPos(ImVec2(20, 20));
                ImGui::SetNextWindowSize(ImVec2(110, 70));
                ImGui::Begin("Probe", nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
                ImGui::TextUnformatted("Tessary");
                ImGui::End();
            },
            nullptr);
    // The 3-D screen's own read-back request is served once, right after it drew the sky.
    int served = 0;
    std::array<int, 4> corner{};
    main->requestReadPixels([&](std::uint32_t w, std::uint32_t h, std::uint32_t channels,
                                std::shared_ptr<std::uint8_t[]> bytes, std::size_t size) {
        ++served;
        EXPECT_EQ(w, std::uint32_t(kWidth));
        EXPECT_EQ(h, std::uint32_t(kHeight));
        EXPECT_EQ(channels, 4u);
        EXPECT_EQ(size, std::size_t(kWidth) * kHeight * 4);
        corner = {bytes[0], bytes[1], bytes[2], bytes[3]};
    });
    readBack();
    EXPECT_EQ(served, 1);
    expectNear(corner, {0, 0, 255}, 2, "screen read-back");
    EXPECT_FALSE(main->hasReadPixelsRequest());
    expectNear(ui->at(180, 10), {0, 0, 255}, 2, "sky");
    expectNear(ui->at(20, 140), {0, 0, 255}, 2, "sky below the window");
    // The window background (0.08) well below the text line.
    expectNear(ui->at(110, 80), {20, 20, 20}, 3, "window background");
    // The text (0.9 on 0.08): bright pixels in its line, none of them blue.
    int bright = 0;
    for (std::uint32_t y = 24; y < 40; ++y) {
        for (std::uint32_t x = 24; x < 90; ++x) {
            const auto p = ui->at(x, y);
            if (p[0] > 150 && p[1] > 150) ++bright;
            EXPECT_LT(p[2], 240) << x << "," << y;
        }
    }
    EXPECT_GT(bright, 20);
}

TEST_F(ScreenUIDisplay, ImagesShowTheirOwnPixelValues) {
    // The same bytes in a plain and in an sRGB texture (a street-view panorama is one): both show
    // them as they are, not the sRGB one as linear light (200 would show as 147, 40 as 5).
    const std::array<std::uint8_t, 4> texel{200, 40, 120, 255};
    std::array<filament::Texture*, 2> textures{};
    for (int srgb = 0; srgb < 2; ++srgb) {
        textures[std::size_t(srgb)] = context->createTexture(8, 8, 4, 1, srgb == 1);
        auto* bytes = static_cast<std::uint8_t*>(std::malloc(8 * 8 * 4));
        for (int i = 0; i < 64; ++i) std::memcpy(bytes + i * 4, texel.data(), 4);
        context->uploadTexture(
                textures[std::size_t(srgb)], bytes, 8 * 8 * 4,
                [](void* pixels, std::size_t) { std::free(pixels); }, true);
    }
    ui->setFrameCallback(
            [](ScreenUI&, void* user) {
                auto* both = static_cast<std::array<filament::Texture*, 2>*>(user);
                ImDrawList* list = ImGui::GetBackgroundDrawList();
                list->AddImage(static_cast<ImTextureID>((*both)[0]), ImVec2(10, 10),
                               ImVec2(50, 50));
                list->AddImage(static_cast<ImTextureID>((*both)[1]), ImVec2(60, 10),
                               ImVec2(100, 50));
            },
            &textures);
    readBack();
    expectNear(ui->at(30, 30), {200, 40, 120}, 2, "plain texture");
    expectNear(ui->at(80, 30), {200, 40, 120}, 2, "sRGB texture");
    ui->setFrameCallback(nullptr, nullptr);
    for (filament::Texture* texture : textures) context->getEngine()->destroy(texture);
}

TEST_F(ScreenUIDisplay, FrameOfOneHundredThousandVertices) {
    ui->setFrameCallback(
            [](ScreenUI&, void*) {
                ImDrawList* list = ImGui::GetBackgroundDrawList();
                // 17,000 green quads on the left half (68,000 vertices, past 16-bit indices),
                // then 8,000 red quads on the right half: 100,000 vertices in one list.
                for (int i = 0; i < 17000; ++i) {
                    const float x = float(i % 100);
                    const float y = float((i / 100) % kHeight);
                    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1),
                                        IM_COL32(0, 255, 0, 255));
                }
                for (int i = 0; i < 8000; ++i) {
                    const float x = 100.0f + float(i % 100);
                    const float y = float((i / 100) * 2 % kHeight);
                    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 2),
                                        IM_COL32(255, 0, 0, 255));
                }
            },
            nullptr);
    readBack();
    EXPECT_GE(ui->getInstance().getVertexCount(), 100000u);
    for (std::uint32_t y : {5u, 75u, 140u}) {
        expectNear(ui->at(50, y), {0, 255, 0}, 2, "left half");
        expectNear(ui->at(150, y), {255, 0, 0}, 2, "right half");
    }
}

} // namespace
