/*
 * Creates a further engine window through the context's window manager and turns that window's SDL
 * events into entries of its input queue. The window is made once and then looked up by id for
 * each operation, so calls made after it is gone do nothing. A close request only hides it. The
 * event handler passes held buttons and pending state from one batch to the next, and hands typed
 * text to the process-wide text controller.
 */
#include "Tarn/Studio/Window/Subwindow.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Studio/Window/TextInputController.h"
#include "Tarn/Studio/Window/WindowEventHandlerStudio.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>

namespace Tarn::Studio {

const WindowOptions& Subwindow::DefaultOptions() {
    static const WindowOptions options = [] {
        WindowOptions o;
        o.title = "Studio Subwindow ";
        o.setX(0).setY(0).setWidth(1200).setHeight(800).setAllowHighDPI(true).setResizable(true);
        return o;
    }();
    return options;
}

bool Subwindow::create(Context& context, const WindowOptions* options) {
    // A repeated call reports the outcome of the first. The flag is set before anything can fail,
    // so a failed creation is not retried.
    if (mCreated) return mWindow != nullptr;
    mCreated = true;
    mContext = &context;
    WindowManager* manager = context.getWindowManager();
    if (manager == nullptr) return false;
    mWindowId = manager->createWindow(options != nullptr ? options : &DefaultOptions());
    mWindow = manager->findWindow(mWindowId);
    if (mWindow == nullptr) return false;
    mWindow->setEventHandler(new WindowEventHandlerSubwindow(*this), true);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    mWindow->setClearOptions(black, true, true);
    // Drawn every frame: the panels in it change without the scene changing.
    mWindow->registerSkip([](Tarn::Window&) { return false; });
    return true;
}

Tarn::Window* Subwindow::getWindow() const {
    // Looked up by id instead of returning mWindow, which keeps its old value after the manager
    // has dropped the window.
    if (mContext == nullptr || mContext->getWindowManager() == nullptr) return nullptr;
    return mContext->getWindowManager()->findWindow(mWindowId);
}

void Subwindow::requestClose() {
    if (Tarn::Window* window = getWindow()) window->requestClose(true);
}

void Subwindow::hide() {
    if (Tarn::Window* window = getWindow()) {
        window->setActive(false);
        window->setHidden(true);
    }
}

void Subwindow::show() {
    if (Tarn::Window* window = getWindow()) {
        window->setActive(true);
        window->setHidden(false);
    }
}

bool Subwindow::isHidden() const {
    const Tarn::Window* window = getWindow();
    // A window that is gone or was never created counts as hidden.
    return window == nullptr || window->isHidden();
}

void WindowEventHandlerSubwindow::handle(Tarn::Window& window) {
    std::vector<SDL_Event> events = mCarry.take(window);
    TextInputController& text = TextInputController::Get();
    InputManager& queue = *window.getInputQueue();

    int w = 0, h = 0, dw = 0, dh = 0;
    window.getSize(w, h);
    window.getDrawableSize(dw, dh);
    WindowEventBatchInput input = MakeWindowEventBatchInput(w, h, dw, dh, queue);
    input.heldButtons = mCarry.heldButtons;
    // The flag lasts only while the queue still holds entries; once they have been taken it falls
    // back to false, until this batch sets it again below.
    mCarry.unseenPending = mCarry.unseenPending && queue.hasPending();
    input.queuePending = mCarry.unseenPending;

    int mx = 0, my = 0;
    window.getMousePosition(mx, my);
    float px = 0.0f, py = 0.0f;
    // The mouse position is in window units and the queue works in drawable pixels. With a window
    // 1200 wide and a drawable 2400 wide, x = 300 becomes 600.
    WindowToDrawable(input, float(mx), float(my), px, py);
    queue.pushPointerPosition(px, py);

    // Must come before the translation, which feeds the controller: text arriving while no field
    // is bound is dropped.
    text.beginFrame();
    const WindowEventBatchResult result =
            TranslateWindowEvents(events.data(), events.size(), input, text);
    mCarry.keep(events, result.consumed, result.heldButtons);
    mCarry.unseenPending = mCarry.unseenPending || result.unseenPushed;
    for (SDL_Event& event : events) {
        // Files dropped onto a subwindow are not imported; SDL's copies of their paths are freed.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    }
    WindowEventHandlerStudio::PushEntries(queue, result.entries);
    if (result.closeRequested) mSubwindow->hide();
    // The main window's handler ends the text controller's frame for the whole process.
}

} // namespace Tarn::Studio
