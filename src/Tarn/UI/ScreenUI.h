#pragma once

#include "Tarn/Scene/Screen.h"

#include <math/vec4.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tarn::UI {

class InstanceUI;

/**
 * A screen that shows a Dear ImGui user interface instead of a 3-D scene. Each frame its input
 * step feeds the window's snapshot to its ImGui context and begins an ImGui frame, its update
 * runs the frame callback (which issues the ImGui calls of the frame) and turns the draw data
 * into its view's renderable, and its render draws the view over what the window drew before.
 * Its order is the largest, so the window's input queue serves it before every 3-D screen; it
 * claims the pointer only while ImGui wants the mouse.
 *
 *     auto* ui = new ScreenUI(context);
 *     ui->setFrameCallback([](ScreenUI&, void*) { ImGui::ShowDemoWindow(); }, nullptr);
 */
class ScreenUI : public Screen {
public:
    using FrameCallback = std::function<void(ScreenUI& screen, void* user)>;

    static constexpr std::uint32_t UI_FRAME_BEGUN = 0x2;
    static constexpr std::uint32_t UI_FRAME_BUILT = 0x4;

    explicit ScreenUI(Context& context);
    ~ScreenUI() override;

    void setFrameCallback(FrameCallback callback, void* user) {
        mFrameCallback = std::move(callback);
        mUserData = user;
    }

    void makeCurrent();
    /// True while the current ImGui context is between its new frame and its end.
    static bool isWithinFrame();
    /// The current ImGui context's keyboard and mouse capture requests.
    static bool wantsKeyboard();
    static bool wantsMouse();
    static void setClipboardGetter(const char* (*getter)(void* user));
    static void setClipboardSetter(void (*setter)(void* user, const char* text));

    void update() override;
    void render() override;
    bool containsPoint(float x, float y) override;
    bool handleInput(const InputSnapshot& snapshot, float dt, std::uint32_t incomingFlags) override;

    InstanceUI& getInstance() const noexcept { return *mInstance; }
    std::uint32_t getUIFlags() const noexcept { return mUIFlags; }

private:
    std::unique_ptr<InstanceUI> mInstance;
    FrameCallback mFrameCallback;
    void* mUserData = nullptr;
    filament::math::float4 mLastViewport{0.0f};
    float mLastScale = 0.0f;
    std::uint32_t mUIFlags = 1;
};

} // namespace Tarn::UI
