// The overlay UI screen without a window (Filament's no-op backend): ImGui set-up, input, the
// orthographic camera, frames and the draw data's renderable.
#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/UI/InstanceUI.h"
#include "Tarn/UI/ScreenUI.h"

#include <filament/Camera.h>
#include <filament/RenderableManager.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Tarn;
using Tarn::UI::InstanceUI;
using Tarn::UI::ScreenUI;

class ScreenUITest : public ::testing::Test {
protected:
    void SetUp() override {
        ui = new ScreenUI(context);
        ui->setViewport(0, 0, 400, 300);
    }
    void TearDown() override {
        context.destroy(ui);
        context.getFrameClock().delta = 0.0f;
    }
    // One input step and one update, as a frame runs them.
    void frame(const InputSnapshot& snapshot = InputSnapshot()) {
        context.getFrameClock().delta = 1.0f / 60.0f;
        ui->handleInput(snapshot, 1.0f / 60.0f, 0);
        ui->update();
    }

    Context context{nullptr, Context::BACKEND_NOOP};
    ScreenUI* ui = nullptr;
};

TEST_F(ScreenUITest, StyleFontsKeysAndOrder) {
    EXPECT_EQ(ui->getOrder(), 0xFFFFFFFFu);
    ui->makeCurrent();
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.FramePadding.x, 4.0f);
    EXPECT_EQ(style.FramePadding.y, 6.0f);
    EXPECT_EQ(style.ScrollbarSize, 10.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].x, 0.08f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_CheckMark].z, 1.0f);
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.FontGlobalScale, 0.5f);
    EXPECT_EQ(io.IniFilename, nullptr);
    EXPECT_EQ(io.KeyMap[ImGuiKey_Tab], 43);
    EXPECT_EQ(io.KeyMap[ImGuiKey_Z], 29);
    ASSERT_EQ(io.Fonts->Fonts.Size, 4);
    const char* names[] = {"Default", "Default-small", "Default-medium", "Default-large"};
    const float sizes[] = {26, 22, 40, 52};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(io.Fonts->Fonts[i]->GetDebugName(), names[i]);
        EXPECT_EQ(io.Fonts->Fonts[i]->FontSize, sizes[i]);
    }
    // Latin from the text font, Hangul, kana and ideographs from the merged CJK font.
    for (ImWchar c :
         {ImWchar('A'), ImWchar(0xE9), ImWchar(0xD55C), ImWchar(0x3042), ImWchar(0x5730)}) {
        EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    }
    EXPECT_EQ(io.Fonts->Fonts[2]->FindGlyphNoFallback(0xD55C), nullptr);
    // An icon of the merged icon font advances by exactly the font size.
    const ImFontGlyph* icon =
            io.Fonts->Fonts[0]->FindGlyphNoFallback(ImWchar(IconCodePoint(kIconMinus)));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->AdvanceX, 26.0f);
    EXPECT_NE(InstanceUI::getAtlasTexture(), nullptr);

    // A second overlay shares the atlas; ending it leaves the first one's fonts intact.
    auto* second = new ScreenUI(context);
    second->makeCurrent();
    EXPECT_EQ(ImGui::GetIO().Fonts, io.Fonts);
    context.destroy(second);
    ui->makeCurrent();
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 4);
    EXPECT_NE(InstanceUI::getAtlasTexture(), nullptr);
    frame();
}

// The atlas is drawn at half size and smaller, from its second mipmap level (two of its pixels a
// texel): the texels under a glyph's quad and the ring of texels its edges are filtered with
// hold nothing of another glyph, so no letter shows a sliver of its neighbour.
TEST_F(ScreenUITest, GlyphsStayApartInTheSecondMipmapLevel) {
    ui->makeCurrent();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    struct Rect {
        int x0, y0, x1, y1;
    };
    const auto pixels = [&atlas](const ImFontGlyph& g) {
        return Rect{
                int(std::lround(g.U0 * atlas.TexWidth)), int(std::lround(g.V0 * atlas.TexHeight)),
                int(std::lround(g.U1 * atlas.TexWidth)), int(std::lround(g.V1 * atlas.TexHeight))};
    };
    std::vector<Rect> all;
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& g : font->Glyphs) {
            if (g.U1 > g.U0) all.push_back(pixels(g));
        }
    }
    const auto down = [](int v) { return v / 2 * 2; };
    const auto up = [](int v) { return (v + 1) / 2 * 2; };
    for (int f = 0; f < atlas.Fonts.Size; ++f) {
        for (ImWchar c = 0x21; c < 0x7F; ++c) {
            const ImFontGlyph* glyph = atlas.Fonts[f]->FindGlyphNoFallback(c);
            ASSERT_NE(glyph, nullptr);
            const Rect r = pixels(*glyph);
            const Rect ring{down(r.x0) - 2, down(r.y0) - 2, up(r.x1) + 2, up(r.y1) + 2};
            for (const Rect& o : all) {
                if (o.x0 == r.x0 && o.y0 == r.y0) continue; // the glyph itself
                const bool overlaps =
                        o.x0 < ring.x1 && ring.x0 < o.x1 && o.y0 < ring.y1 && ring.y0 < o.y1;
                EXPECT_FALSE(overlaps) << "font " << f << " '" << char(c) << "' at " << r.x0 << ","
                                       << r.y0 << " touches a glyph at " << o.x0 << "," << o.y0;
            }
        }
    }
}

TEST_F(ScreenUITest, InputAndCameraFollowViewportAndScale) {
    ui->setViewport(100, 50, 1600, 1000);
    ui->setScreenScale(2.0f);
    InputSnapshot s;
    s.pointerX = 300; // 200 px right of the viewport's left edge
    s.pointerY = 850; // 800 px above its bottom edge
    s.buttons = InputSnapshot::BUTTON_RIGHT | InputSnapshot::MOD_SHIFT;
    s.wheelY = 0.25f;
    s.wheelX = -3.0f;
    std::memcpy(s.texts[0], "h\xC3\xA9", 4);
    s.keys[0] = {43, InputSnapshot::KEY_DOWN};
    s.keys[1] = {4, InputSnapshot::KEY_UP};
    context.getFrameClock().delta = 1.0f / 60.0f;
    ui->handleInput(s, 0.0f, 0);

    ui->makeCurrent();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.DisplaySize.x, 800.0f);
    EXPECT_EQ(io.DisplaySize.y, 500.0f);
    EXPECT_EQ(io.DisplayFramebufferScale.x, 2.0f);
    EXPECT_EQ(io.MousePos.x, 100.0f);
    EXPECT_EQ(io.MousePos.y, 100.0f); // 500 - 800 / 2: ImGui's y grows downward
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_TRUE(io.KeyShift);
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_TRUE(io.KeysDown[43]);
    EXPECT_FALSE(io.KeysDown[4]);
    // A quarter wheel step still scrolls one whole step.
    EXPECT_EQ(io.MouseWheel, 1.0f);
    EXPECT_EQ(io.MouseWheelH, -1.0f);
    ASSERT_GE(io.InputQueueCharacters.Size, 2);
    EXPECT_EQ(io.InputQueueCharacters[1], 0xE9);
    EXPECT_TRUE(ScreenUI::isWithinFrame());
    EXPECT_TRUE(ui->getUIFlags() & ScreenUI::UI_FRAME_BEGUN);

    // Orthographic half extents 400 x 250 with y growing downward.
    const auto p = ui->getFilamentCamera()->getProjectionMatrix();
    EXPECT_NEAR(p[0][0], 1.0 / 400.0, 1e-9);
    EXPECT_NEAR(p[1][1], -1.0 / 250.0, 1e-9);
    ui->update();
    EXPECT_FALSE(ScreenUI::isWithinFrame());
}

TEST_F(ScreenUITest, FramesBuildOnceAndStampFollowsTheDrawData) {
    int calls = 0;
    bool hovered = false;
    ui->setFrameCallback(
            [&](ScreenUI&, void* user) {
                ++calls;
                EXPECT_EQ(user, &calls);
                ImGui::SetNextWindowPos(ImVec2(10, 10));
                ImGui::SetNextWindowSize(ImVec2(150, 80));
                ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoSavedSettings);
                ImGui::Button("Press");
                hovered = ImGui::IsItemHovered();
                ImGui::End();
            },
            &calls);
    InputSnapshot away;
    away.pointerX = 390;
    away.pointerY = 10;
    frame(away);
    frame(away);
    EXPECT_EQ(calls, 2);
    ui->update(); // a second update in the same frame builds nothing
    EXPECT_EQ(calls, 2);
    const std::uint32_t stamp = ui->getChangeStamp();
    EXPECT_NE(stamp, 0u);
    frame(away);
    EXPECT_EQ(ui->getChangeStamp(), stamp);
    EXPECT_TRUE(context.getRenderableManager()->hasComponent(ui->getInstance().getEntity()));

    // Hovering the button changes its colour and so the stamp; the overlay then claims the
    // pointer (the window layout is 300 high: ImGui's y 30 is 270 from the bottom).
    InputSnapshot over;
    over.pointerX = 40;
    over.pointerY = 300 - 40;
    frame(over);
    frame(over);
    EXPECT_TRUE(hovered);
    EXPECT_NE(ui->getChangeStamp(), stamp);
    EXPECT_TRUE(ui->containsPoint(40, 260));
    frame(away);
    frame(away);
    EXPECT_FALSE(ui->containsPoint(390, 10));

    ui->setActive(false);
    frame(over);
    EXPECT_EQ(ui->getChangeStamp(), 0u);
    EXPECT_EQ(calls, 7);
}

TEST_F(ScreenUITest, LargeFramesKeepEveryVertex) {
    // 25,000 quads: 100,000 vertices in one draw list, more than 16-bit indices reach.
    ui->setFrameCallback(
            [](ScreenUI&, void*) {
                ImDrawList* list = ImGui::GetBackgroundDrawList();
                for (int i = 0; i < 25000; ++i) {
                    const float x = float(i % 200);
                    const float y = float(i / 200);
                    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1),
                                        IM_COL32(255, 0, 0, 255));
                }
            },
            nullptr);
    frame();
    EXPECT_GE(ui->getInstance().getVertexCount(), 100000u);
}

TEST_F(ScreenUITest, FramesKeepTheRenderablesPrimitivesAndGrowThemOnlyForMoreCommands) {
    // Each rectangle under a clip rectangle of its own is a draw command of its own.
    int rectangles = 3;
    ui->setFrameCallback(
            [&](ScreenUI&, void*) {
                ImDrawList* list = ImGui::GetBackgroundDrawList();
                for (int i = 0; i < rectangles; ++i) {
                    const float x = float(i % 20) * 10.0f;
                    const float y = float(i / 20) * 10.0f;
                    list->PushClipRect(ImVec2(x, y), ImVec2(x + 9, y + 9));
                    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 8, y + 8),
                                        IM_COL32(255, 0, 0, 255));
                    list->PopClipRect();
                }
            },
            nullptr);
    filament::RenderableManager& rm = *context.getRenderableManager();
    const utils::Entity entity = ui->getInstance().getEntity();
    const auto primitives = [&] { return rm.getPrimitiveCount(rm.getInstance(entity)); };
    frame();
    const std::size_t first = primitives();
    EXPECT_GE(first, 4u);
    const std::size_t released = context.releasedPrimitives();
    // Frames of as many commands or fewer destroy no primitive: rebuilt every frame, each frame
    // destroyed one per command, which the renderer frees only when it reaches them.
    for (int n : {3, 1, 0, 3}) {
        rectangles = n;
        frame();
        EXPECT_EQ(primitives(), first) << n;
        EXPECT_EQ(context.releasedPrimitives(), released) << n;
    }
    // More commands than primitives: one rebuild with room for them.
    rectangles = int(first) + 40;
    frame();
    EXPECT_GE(primitives(), first + 41);
    EXPECT_EQ(context.releasedPrimitives(), released + first);
    const std::size_t grown = primitives();
    rectangles = 5;
    frame();
    frame();
    EXPECT_EQ(primitives(), grown);
    EXPECT_EQ(context.releasedPrimitives(), released + first);
}

} // namespace
