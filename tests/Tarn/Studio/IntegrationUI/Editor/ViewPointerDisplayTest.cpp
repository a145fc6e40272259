// The pointer the views read for the measuring label and the status bar, in a real window (SDL
// under Xvfb): the perspective view owns the window node, the top view shares its screen and has
// none of its own, and both read the window's pointer, so that the label is drawn in the top
// view too.
#include "Scene/DisplayTestHelpers.h"

#include "Tarn/Core/InputManager.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/EditorState/MeasureHelperSettings.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenOverlays.h"
#include "Tarn/Window/Application.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowManager.h"
#include "Tarn/Window/WindowOptions.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

// SDL's video system comes from the program's environment (WindowMigratorDisplayTest.cpp).

/// The measuring label's canvas of a view as the editor's is: its pointer read through the
/// view's window, the ground under it given.
class PointerCanvas final : public OverlayCanvas {
public:
    explicit PointerCanvas(const Screen& view) : mView(view) {}
    void setLayer(int) override {}
    int layer() const override { return 0; }
    void setSpaceDomain(int) override {}
    int spaceDomain() const override { return 0; }
    void setTextSpaceDomain(int) override {}
    int textSpaceDomain() const override { return 0; }
    void pushStyleInt(int, std::int32_t) override {}
    void pushStyleFloat(int, float) override {}
    void pushStyleColor(int, std::uint32_t) override {}
    void popStyle(int) override {}
    bool pushViewOrigin() override { return false; }
    bool pushScreenScale(const filament::math::double3&, double) override { return false; }
    void popTransform(int) override {}
    void drawLines(const filament::math::double3*, std::size_t) override {}
    void drawPoints(const filament::math::double3*, std::size_t) override {}
    void drawOrientedBox(const filament::math::mat4&) override {}
    void drawCircle(const filament::math::double3&, const filament::math::double3&, double,
                    int) override {}
    double drawText(const std::string& text, const filament::math::double3& at) override {
        texts.push_back(text);
        positions.push_back(at);
        return 0.0;
    }
    double clipY(double) const override { return 0.0; }
    float viewportWidth() const override { return 320.0f; }
    float viewportHeight() const override { return 240.0f; }
    float displayScale() const override { return 1.0f; }
    float viewportLeft() const override { return 0.0f; }
    float viewportBottom() const override { return 0.0f; }
    bool pointerInside() const override { return true; }
    filament::math::double2 pointer() const override {
        filament::math::double2 at(-1.0);
        ViewPointer(mView, at);
        return at;
    }
    bool northOnScreen(filament::math::double2&) const override { return false; }
    bool groundUnderPointer(MeasureHelperSettings&, filament::math::double3& world) override {
        world = {3.0, 0.0, -4.0};
        return true;
    }

    std::vector<std::string> texts;
    std::vector<filament::math::double3> positions;

private:
    const Screen& mView;
};

TEST(ViewPointerDisplay, TheTopViewReadsThePointerOfItsGroupsWindow) {
    ASSERT_TRUE(TarnTest::SdlVideo::ready) << "needs an X server: " << SDL_GetError();
    auto context = std::make_unique<Context>(nullptr, Context::BACKEND_OPENGL);
    Application::Get().setContext(context.get());
    WindowManager& manager = *context->getWindowManager();
    WindowOptions options;
    options.title = "tessary-view-pointer-test";
    options.setX(0).setY(0).setWidth(320).setHeight(240);
    Tarn::Window* window = manager.findWindow(manager.createWindow(&options));
    ASSERT_NE(window, nullptr);
    auto* perspective = new Screen(*context, nullptr);
    ASSERT_GE(manager.createWindowNode(window, perspective), 0);
    auto* top = new Screen(*context, perspective);
    ASSERT_EQ(top->getWindowNode(), nullptr);
    ASSERT_EQ(top->getShareScreen(), perspective);

    window->getInputQueue()->pushPointerPosition(120.0f, 90.0f);
    window->getInputQueue()->dispatch(0.0f);
    for (const Screen* view :
         {static_cast<const Screen*>(perspective), static_cast<const Screen*>(top)}) {
        filament::math::double2 at(0.0);
        ASSERT_TRUE(ViewPointer(*view, at));
        EXPECT_EQ(at, filament::math::double2(120.0, 90.0));

        // The label reads east 3, north 4, beside the pointer.
        MeasureHelperSettings settings;
        settings.mode = 1;
        PointerCanvas canvas(*view);
        DrawMeasureLabel(settings, canvas);
        ASSERT_EQ(canvas.texts, std::vector<std::string>{"(3.0000, 4.0000)"});
        EXPECT_NEAR(canvas.positions[0].x, (120.0 + settings.offsetX) / 320.0 * 2.0 - 1.0, 1e-9);
        EXPECT_NEAR(canvas.positions[0].y, (90.0 + settings.offsetY) / 240.0 * 2.0 - 1.0, 1e-9);
    }
    // A view in no window reads nothing.
    auto* loose = new Screen(*context, nullptr);
    filament::math::double2 at(0.0);
    EXPECT_FALSE(ViewPointer(*loose, at));
    loose->destroy();
    top->destroy();
    Application::Get().setContext(nullptr);
    context.reset();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
