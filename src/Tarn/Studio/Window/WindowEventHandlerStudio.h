#pragma once

#include "Tarn/Core/InputManager.h"
#include "Tarn/Studio/Window/WindowEventCarry.h"
#include "Tarn/Window/WindowEventHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

namespace Tarn::Studio {

class TextInputController;
class Window;

/// The engine key code of an SDL scancode (the scancode itself on the engine's key ranges, 0
/// elsewhere).
std::uint8_t TranslateScancode(int scancode);

/// What the translation of one batch of window events starts from.
struct WindowEventBatchInput {
    float windowWidth = 1.0f;
    float windowHeight = 1.0f;
    float drawableWidth = 1.0f;
    float drawableHeight = 1.0f;
    /// The mouse buttons held before the batch, as the window's handler has seen them.
    std::uint16_t heldButtons = 0;
    /// The input queue still holds keys or clicks (other than the keys that typed text) that the
    /// UI has not seen.
    bool queuePending = false;
    /// The Studio window's state flags before the batch.
    std::uint32_t stateFlags = 0;
};

/// The batch input of a window and drawable of these sizes (a size of 0 or less counts as 1),
/// with the held buttons of the input queue's last applied state.
WindowEventBatchInput MakeWindowEventBatchInput(int width, int height, int drawableWidth,
                                                int drawableHeight, const InputManager& queue);

/// What one batch of window events becomes.
struct WindowEventBatchResult {
    std::vector<InputManager::Event> entries;
    std::vector<std::string> droppedPaths;
    std::uint32_t stateFlags = 0;
    /// A close request ended the batch (the events after it were dropped).
    bool closeRequested = false;
    /// How many events of the batch were taken; the rest wait for the next batch.
    std::size_t consumed = 0;
    /// The mouse buttons held after the events taken.
    std::uint16_t heldButtons = 0;
    /// Keys or clicks that typed text must wait for were pushed (see queuePending).
    bool unseenPushed = false;
};


/**
 * Turns a batch of SDL window events into input-queue entries, in order: keys (each followed by
 * the clear-mask of every modifier and the set-mask of the modifiers held), pointer phases while
 * buttons are held, button masks, wheel steps and dropped files; window events update the shown
 * and focused flags and the text controller; text and composition events go to the controller.
 * A close request ends the batch. Text is taken only while the UI has seen every key and click
 * before it (but the key that typed it); otherwise the batch ends before the text (`consumed`).
 * Positions become drawable pixels with the origin at the bottom-left. Drop texts are copied;
 * freeing SDL's copies is the caller's.
 */
WindowEventBatchResult TranslateWindowEvents(const SDL_Event* events, std::size_t count,
                                             const WindowEventBatchInput& input,
                                             TextInputController& text);

/// Window coordinates to drawable pixels with the origin at the bottom-left (fractional ratios).
void WindowToDrawable(const WindowEventBatchInput& input, float x, float y, float& outX,
                      float& outY);

/**
 * The event handler of the editor's main window: once per frame it translates the window's SDL
 * events into its input queue, keeps the Studio window's state (shown, focused, sizes, cursor,
 * pointer inside), drives IME text input, and calls the Studio window's resize, file-drop and
 * close-request callbacks.
 */
class WindowEventHandlerStudio : public WindowEventHandler {
public:
    explicit WindowEventHandlerStudio(Window& studio) : mStudio(&studio) {}
    ~WindowEventHandlerStudio() override;

    void handle(Tarn::Window& window) override;

    /// Pushes translated entries into an input queue.
    static void PushEntries(InputManager& queue, const std::vector<InputManager::Event>& entries);

private:
    Window* mStudio;
    WindowEventCarry mCarry;
    std::vector<std::string> mDropped;
};

} // namespace Tarn::Studio
