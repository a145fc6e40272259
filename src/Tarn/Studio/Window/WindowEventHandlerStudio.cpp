#include "Tarn/Studio/Window/WindowEventHandlerStudio.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Studio/Window/TextInputController.h"
#include "Tarn/Studio/Window/Window.h"
#include "Tarn/Window/ScancodeToKey.h"
#include "Tarn/Window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace Tarn::Studio {

namespace {

// The modifier keys (Ctrl, Shift, Alt and GUI, left and right).
constexpr std::uint8_t kFirstModifierKey = 224;
constexpr std::uint8_t kLastModifierKey = 231;

InputManager::Event MakeEvent(std::uint8_t kind) {
    InputManager::Event event;
    std::memset(&event, 0, sizeof(event));
    event.kind = kind;
    return event;
}

InputManager::Event MaskEvent(std::uint8_t kind, std::uint16_t mask) {
    InputManager::Event event = MakeEvent(kind);
    event.mask = mask;
    return event;
}

InputManager::Event PointerEvent(float x, float y, std::uint8_t phase) {
    InputManager::Event event = MakeEvent(InputManager::EVENT_POINTER);
    event.pointer.x = x;
    event.pointer.y = y;
    event.pointer.id = 0;
    event.pointer.phase = phase;
    return event;
}

} // namespace

std::uint8_t TranslateScancode(int scancode) { return ScancodeToKey(scancode); }

void WindowToDrawable(const WindowEventBatchInput& input, float x, float y, float& outX,
                      float& outY) {
    outX = float(int(input.drawableWidth / input.windowWidth * x));
    outY = float(int(input.drawableHeight / input.windowHeight * (input.windowHeight - y)));
}

WindowEventBatchResult TranslateWindowEvents(const SDL_Event* events, std::size_t count,
                                             const WindowEventBatchInput& input,
                                             TextInputController& text) {
    WindowEventBatchResult result;
    result.stateFlags = input.stateFlags;
    result.consumed = count;
    // The buttons held before each event, following the batch's own button events.
    std::uint16_t held = input.heldButtons & 0x7;
    // Typed text goes to the active text field at once, while keys and clicks reach the UI
    // through the input queue in a later step. Text is therefore taken only while everything
    // before it has been seen by the UI, but for the key that typed it; otherwise the batch
    // ends before it and the rest waits for the next frame, in order.
    bool unseen = input.queuePending;
    bool textTaken = false;
    auto& entries = result.entries;
    for (std::size_t i = 0; i < count; ++i) {
        const SDL_Event& event = events[i];
        const std::size_t entryCount = entries.size();
        switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_SHOWN:
                text.reset();
                result.stateFlags |= Window::STATE_SHOWN;
                break;
            case SDL_WINDOWEVENT_HIDDEN:
                text.cancel();
                result.stateFlags &= ~Window::STATE_SHOWN;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                text.reset();
                result.stateFlags |= Window::STATE_FOCUSED;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                text.cancel();
                result.stateFlags &= ~Window::STATE_FOCUSED;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                result.closeRequested = true; // the events after it are dropped
                result.heldButtons = held;
                return result;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (text.composing()) break;
            InputManager::Event key = MakeEvent(InputManager::EVENT_KEY);
            key.key.code = TranslateScancode(event.key.keysym.scancode);
            key.key.action = event.type == SDL_KEYDOWN ? InputManager::KEY_ACTION_DOWN
                                                       : InputManager::KEY_ACTION_UP;
            // The modifiers held with the key come first: those not held are let go, then those
            // held pressed, so that a modifier held throughout never changes in between.
            const std::uint16_t modifiers = ModifierMaskOf(event.key.keysym.mod);
            entries.push_back(MaskEvent(InputManager::EVENT_RELEASED,
                                        std::uint16_t(InputSnapshot::MOD_ALL & ~modifiers)));
            entries.push_back(MaskEvent(InputManager::EVENT_PRESSED, modifiers));
            entries.push_back(key);
            // Modifiers, releases and the keys that type the text right behind them do nothing
            // to a text field; any other key must reach the UI before later text does.
            const bool modifier =
                    key.key.code >= kFirstModifierKey && key.key.code <= kLastModifierKey;
            const bool typing = i + 1 < count && (events[i + 1].type == SDL_TEXTINPUT ||
                                                  events[i + 1].type == SDL_TEXTEDITING);
            if (event.type == SDL_KEYDOWN && !modifier && !typing) {
                // A key after text taken in this batch (Enter after the last letter) waits for
                // the next frame: the field takes in the text before it acts on the key.
                if (textTaken) {
                    entries.resize(entryCount);
                    result.consumed = i;
                    result.heldButtons = held;
                    return result;
                }
                unseen = true;
                result.unseenPushed = true;
            }
            break;
        }
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
            if (unseen) {
                result.consumed = i;
                result.heldButtons = held;
                return result;
            }
            if (event.type == SDL_TEXTEDITING) text.textEvent(event.edit.text, false);
            else text.textEvent(event.text.text, true);
            textTaken = true;
            break;
        case SDL_MOUSEMOTION:
            if (held != 0) {
                float x = 0.0f, y = 0.0f;
                WindowToDrawable(input, float(event.motion.x), float(event.motion.y), x, y);
                entries.push_back(PointerEvent(x, y, InputManager::PHASE_MOVED));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const std::uint16_t bit = ButtonBit(event.button.button);
            float x = 0.0f, y = 0.0f;
            WindowToDrawable(input, float(event.button.x), float(event.button.y), x, y);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                InputManager::Event press = MaskEvent(InputManager::EVENT_PRESSED, bit);
                // Its own time goes with the press, which may wait for a later frame: a double
                // click is told by the time between the presses, not by the frames between.
                press.time = std::max<std::uint32_t>(event.button.timestamp, 1u);
                entries.push_back(press);
                if (held == 0 && bit != 0)
                    entries.push_back(PointerEvent(x, y, InputManager::PHASE_DOWN));
                held |= bit;
            } else {
                entries.push_back(MaskEvent(InputManager::EVENT_RELEASED, bit));
                if ((held & ~bit) == 0)
                    entries.push_back(PointerEvent(x, y, InputManager::PHASE_UP));
                held &= std::uint16_t(~bit);
            }
            unseen = true;
            result.unseenPushed = true;
            break;
        }
        case SDL_MOUSEWHEEL: {
            InputManager::Event wheel = MakeEvent(InputManager::EVENT_WHEEL);
            wheel.position.x = float(event.wheel.x);
            wheel.position.y = float(event.wheel.y);
            entries.push_back(wheel);
            break;
        }
        case SDL_DROPFILE:
            result.stateFlags |= Window::STATE_FILES_DROPPED;
            if (event.drop.file != nullptr) result.droppedPaths.emplace_back(event.drop.file);
            break;
        default: break;
        }
    }
    result.heldButtons = held;
    return result;
}

void WindowEventHandlerStudio::PushEntries(InputManager& queue,
                                           const std::vector<InputManager::Event>& entries) {
    for (const InputManager::Event& entry : entries) {
        switch (entry.kind) {
        case InputManager::EVENT_KEY: queue.pushKey(entry.key.code, entry.key.action); break;
        case InputManager::EVENT_POINTER_POSITION:
            queue.pushPointerPosition(entry.position.x, entry.position.y);
            break;
        case InputManager::EVENT_POINTER:
            queue.pushPointer(entry.pointer.id, entry.pointer.x, entry.pointer.y,
                              entry.pointer.phase);
            break;
        case InputManager::EVENT_WHEEL: queue.pushWheel(entry.position.x, entry.position.y); break;
        case InputManager::EVENT_PRESSED: queue.pushPressed(entry.mask, entry.time); break;
        case InputManager::EVENT_RELEASED: queue.pushReleased(entry.mask); break;
        default: break;
        }
    }
}

WindowEventBatchInput MakeWindowEventBatchInput(int width, int height, int drawableWidth,
                                                int drawableHeight, const InputManager& queue) {
    WindowEventBatchInput input;
    input.windowWidth = float(width > 0 ? width : 1);
    input.windowHeight = float(height > 0 ? height : 1);
    input.drawableWidth = float(drawableWidth > 0 ? drawableWidth : 1);
    input.drawableHeight = float(drawableHeight > 0 ? drawableHeight : 1);
    input.heldButtons = queue.getSnapshot().buttons;
    return input;
}

WindowEventHandlerStudio::~WindowEventHandlerStudio() = default;

void WindowEventHandlerStudio::handle(Tarn::Window& window) {
    Window& studio = *mStudio;
    mDropped.clear();
    std::vector<SDL_Event> events = mCarry.take(window);
    InputManager& queue = *window.getInputQueue();

    int w = 0, h = 0, dw = 0, dh = 0;
    studio.getWindowSize(w, h);
    studio.getDrawableSize(dw, dh);
    WindowEventBatchInput input = MakeWindowEventBatchInput(w, h, dw, dh, queue);
    input.stateFlags = studio.stateFlags;
    input.heldButtons = mCarry.heldButtons;
    mCarry.unseenPending = mCarry.unseenPending && queue.hasPending();
    input.queuePending = mCarry.unseenPending;

    if (SDL_Cursor* cursor =
                studio.cursorSlot >= 0 ? studio.getCursor(studio.cursorSlot) : nullptr) {
        SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }

    // Inside the window SDL's own pointer record follows every motion event; outside it (or
    // during a drag captured elsewhere) only the global position tells where the pointer is.
    int mx = 0, my = 0;
    if (studio.getSDLWindow() != nullptr && SDL_GetMouseFocus() == studio.getSDLWindow())
        SDL_GetMouseState(&mx, &my);
    else window.getMousePosition(mx, my);
    float px = 0.0f, py = 0.0f;
    WindowToDrawable(input, float(mx), float(my), px, py);
    queue.pushPointerPosition(px, py);
    studio.mouseInside =
            px > 0.0f && px < input.drawableWidth && py > 0.0f && py < input.drawableHeight;

    TextInputController& text = TextInputController::Get();
    text.beginFrame();
    const WindowEventBatchResult result =
            TranslateWindowEvents(events.data(), events.size(), input, text);
    mCarry.keep(events, result.consumed, result.heldButtons);
    mCarry.unseenPending = mCarry.unseenPending || result.unseenPushed;
    for (SDL_Event& event : events) ReleaseEventData(event);
    PushEntries(queue, result.entries);
    studio.stateFlags = result.stateFlags;
    if (result.closeRequested) {
        studio.onCloseRequested();
        return;
    }
    text.endFrame();
    mDropped = result.droppedPaths;

    SDL_Window* sdl = studio.getSDLWindow();
    const int display = sdl != nullptr ? SDL_GetWindowDisplayIndex(sdl) : studio.displayIndex;
    if (display != studio.displayIndex || w != studio.windowWidth || h != studio.windowHeight ||
        dw != studio.drawableWidth || dh != studio.drawableHeight) {
        studio.displayIndex = display;
        studio.windowWidth = w;
        studio.windowHeight = h;
        studio.drawableWidth = dw;
        studio.drawableHeight = dh;
        studio.stateFlags |= Window::STATE_SIZE_CHANGED;
    }
    if (studio.stateFlags & Window::STATE_SIZE_CHANGED) {
        studio.refreshDrawableSize();
        if (studio.resizeCallback) {
            studio.resizeCallback(studio, studio.windowWidth, studio.windowHeight,
                                  studio.drawableWidth, studio.drawableHeight);
        }
        studio.stateFlags &= ~Window::STATE_SIZE_CHANGED;
    }
    if (studio.stateFlags & Window::STATE_FILES_DROPPED) {
        studio.stateFlags &= ~Window::STATE_FILES_DROPPED;
        if (studio.fileDropCallback) {
            for (const std::string& path : mDropped) studio.fileDropCallback(studio, path.c_str());
        }
        mDropped.clear();
    }
}

} // namespace Tarn::Studio
