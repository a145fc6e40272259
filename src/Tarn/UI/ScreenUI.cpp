/*
 * Runs an ImGui user interface as a screen with its own Filament view and scene, which holds a
 * single entity supplied by the InstanceUI. While the screen is active, handleInput fits the
 * camera, feeds input and opens an ImGui frame; update then lets the frame callback add widgets,
 * turns the draw data into the renderable and closes the frame; render draws the view. Two bits in
 * mUIFlags tie these steps together, so update builds at most once per handleInput.
 */
#include "Tarn/UI/ScreenUI.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/UI/InstanceUI.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/View.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>

namespace Tarn::UI {

using namespace filament::math;

ScreenUI::ScreenUI(Context& context) : Screen(context, NoScene{}) {
    // Served before every 3-D screen once the queue is sorted.
    setOrder(std::numeric_limits<std::uint32_t>::max());
    filament::View* view = getView();
    view->setScene(context.getEngine()->createScene());
    // The UI's colours are final: no tone mapping or other post-processing over them.
    view->setPostProcessingEnabled(false);
    mInstance = std::make_unique<InstanceUI>(context);
    view->getScene()->addEntity(mInstance->getEntity());
}

ScreenUI::~ScreenUI() {
    // The view lets go of the scene first, and the scene is destroyed last because it still lists
    // the instance's entity until then.
    filament::View* view = getView();
    filament::Scene* scene = view->getScene();
    view->setScene(nullptr);
    mInstance.reset();
    getContext().getEngine()->destroy(scene);
}

void ScreenUI::makeCurrent() { mInstance->makeCurrent(); }

bool ScreenUI::isWithinFrame() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    return context && context->WithinFrameScope;
}

bool ScreenUI::wantsKeyboard() {
    return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard;
}

bool ScreenUI::wantsMouse() {
    return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse;
}

void ScreenUI::setClipboardGetter(const char* (*getter)(void*)) {
    // Reaches only the ImGui context that is current, so the intended one must be made current
    // first.
    ImGui::GetIO().GetClipboardTextFn = getter;
}

void ScreenUI::setClipboardSetter(void (*setter)(void*, const char*)) {
    ImGui::GetIO().SetClipboardTextFn = setter;
}

bool ScreenUI::containsPoint(float x, float y) {
    makeCurrent();
    // Inside the viewport, a point counts only if ImGui wants the mouse.
    return Screen::containsPoint(x, y) && wantsMouse();
}

bool ScreenUI::handleInput(const InputSnapshot& snapshot, float dt, std::uint32_t incomingFlags) {
    makeCurrent();
    mUIFlags &= ~(UI_FRAME_BEGUN | UI_FRAME_BUILT);
    if (isActive()) {
        dt = getContext().getFrameClock().delta;
        const float4 v = getViewport();
        const float4 rounded{std::floor(v.x + 0.5f), std::floor(v.y + 0.5f), std::floor(v.z + 0.5f),
                             std::floor(v.w + 0.5f)};
        const float scale = getScreenScale() > 0.0f ? getScreenScale() : 1.0f;
        // Half the size in ImGui units: a 1920 by 1080 viewport at scale 2 gives 480 and 270, so a
        // 960 by 540 display.
        const float halfW = v.z * 0.5f / scale;
        const float halfH = v.w * 0.5f / scale;
        // Rounding serves only this comparison, sparing the camera updates for tiny viewport
        // changes; the projection uses the unrounded size.
        if (rounded != mLastViewport || scale != mLastScale) {
            mLastViewport = rounded;
            mLastScale = scale;
            filament::Camera* camera = getFilamentCamera();
            camera->lookAt({halfW, halfH, 1.0}, {halfW, halfH, 0.0}, {0.0, 1.0, 0.0});
            // y grows downward, as ImGui lays out.
            camera->setProjection(filament::Camera::Projection::ORTHO, -halfW, halfW, halfH, -halfH,
                                  1.0, 10.0);
        }
        mInstance->onInput(*this, snapshot, dt);
        // Input must arrive before the frame starts, since ImGui evaluates it there.
        mInstance->feedInput(*this);
        mInstance->beginFrame(dt, {2.0f * halfW, 2.0f * halfH}, {scale, scale});
        mUIFlags |= UI_FRAME_BEGUN;
    }
    return Screen::handleInput(snapshot, dt, incomingFlags);
}

void ScreenUI::update() {
    makeCurrent();
    if (isActive() && (mUIFlags & UI_FRAME_BEGUN) && !(mUIFlags & UI_FRAME_BUILT)) {
        if (mFrameCallback) mFrameCallback(*this, mUserData);
        ImGui::Render();
        mInstance->render(ImGui::GetDrawData());
        mInstance->endFrame();
        mUIFlags |= UI_FRAME_BUILT;
    }
    setChangeStamp(isActive() ? mInstance->getChangeStamp() : 0);
}

void ScreenUI::render() {
    if (!isActive()) return;
    if (filament::Renderer* renderer = getContext().getRenderer()) renderer->render(getView());
}

} // namespace Tarn::UI
