#include "Tarn/Core/InputManager.h"

#include "Tarn/Core/InputHandler.h"

#include <algorithm>
#include <cstring>

namespace Tarn {

namespace {

constexpr std::uint8_t kLow = InputSnapshot::STATE_VALUE_MASK;
constexpr std::uint8_t kChanged = InputSnapshot::STATE_CHANGED;
constexpr std::uint16_t kMouseButtons =
        InputSnapshot::BUTTON_LEFT | InputSnapshot::BUTTON_RIGHT | InputSnapshot::BUTTON_MIDDLE;
// The modifier keys (Ctrl, Shift, Alt and GUI, left and right).
constexpr std::uint8_t kFirstModifierKey = 224;
constexpr std::uint8_t kLastModifierKey = 231;

bool isModifierKey(std::uint8_t code) {
    return code >= kFirstModifierKey && code <= kLastModifierKey;
}

/// True when a slot goes up in this frame and so is free in the next. A new key or pointer
/// that finds every slot taken waits for such a slot; when none is going up it is dropped
/// instead, because the releases that could free a slot would queue behind it for ever.
template <typename Slot, std::size_t N>
bool freesNextFrame(const Slot (&slots)[N], std::uint8_t upState) {
    for (const Slot& slot : slots) {
        if ((slot.state & kLow) == upState) return true;
    }
    return false;
}

} // namespace

// --- producers -------------------------------------------------------------------------------

void InputManager::pushKey(std::uint8_t code, std::uint8_t action) {
    Event event{};
    event.kind = EVENT_KEY;
    event.key = {code, action};
    push(event);
}

void InputManager::pushPointerPosition(float x, float y) {
    Event event{};
    event.kind = EVENT_POINTER_POSITION;
    event.position = {x, y};
    push(event);
}

void InputManager::pushPointer(std::uint8_t id, float x, float y, std::uint8_t phase) {
    Event event{};
    event.kind = EVENT_POINTER;
    event.pointer = {x, y, id, phase};
    push(event);
}

void InputManager::pushWheel(float x, float y) {
    Event event{};
    event.kind = EVENT_WHEEL;
    event.position = {x, y};
    push(event);
}

void InputManager::pushText(const char* text) {
    Event event{};
    event.kind = EVENT_TEXT;
    if (text) std::strncpy(event.text, text, sizeof(event.text) - 1);
    push(event);
}

void InputManager::pushPressed(std::uint16_t mask, std::uint32_t time) {
    Event event{};
    event.kind = EVENT_PRESSED;
    event.mask = mask;
    event.time = time;
    push(event);
}

void InputManager::pushReleased(std::uint16_t mask) {
    Event event{};
    event.kind = EVENT_RELEASED;
    event.mask = mask;
    push(event);
}

// --- handlers --------------------------------------------------------------------------------

void InputManager::addHandler(InputHandler* handler) {
    std::lock_guard lock(mHandlerLock);
    mHandlers.push_back(handler);
    mHandlersChanged = true;
}

void InputManager::removeHandler(InputHandler* handler) {
    std::lock_guard lock(mHandlerLock);
    auto it = std::find(mHandlers.begin(), mHandlers.end(), handler);
    if (it != mHandlers.end()) mHandlers.erase(it);
    mHandlersChanged = true;
    if (mCaptured == handler) mCaptured = nullptr;
}

void InputManager::sort() {
    std::lock_guard lock(mHandlerLock);
    std::stable_sort(mHandlers.begin(), mHandlers.end(),
                     [](const InputHandler* a, const InputHandler* b) {
                         return a->getOrder() < b->getOrder();
                     });
}

std::vector<InputHandler*> InputManager::getHandlers() const {
    std::lock_guard lock(mHandlerLock);
    return mHandlers;
}

// --- per frame -------------------------------------------------------------------------------

bool InputManager::apply(const Event& event) {
    InputSnapshot& s = mSnapshot;
    switch (event.kind) {
    case EVENT_POINTER_POSITION:
        s.pointerX = event.position.x;
        s.pointerY = event.position.y;
        return true;
    case EVENT_POINTER: {
        const auto& e = event.pointer;
        int active = 0;
        InputSnapshot::Pointer* same = nullptr;
        InputSnapshot::Pointer* free = nullptr;
        for (auto& slot : s.pointers) {
            if (slot.state != 0) {
                ++active;
                if (!same && slot.id == e.id) same = &slot;
            } else if (!free) {
                free = &slot;
            }
        }
        if (same) {
            const std::uint8_t state = same->state & kLow;
            const bool applies = (state == PHASE_UP && e.phase == PHASE_DOWN) || state <= e.phase;
            if (!applies) return true;
            if ((same->state & kChanged) && state != PHASE_MOVED) return false;
            same->x = e.x;
            same->y = e.y;
            same->state = std::uint8_t(e.phase | kChanged);
            if (e.phase == PHASE_MOVED) mHeldPointerMoved = true;
            mInputArrived = true;
            if (active == 1 && e.phase == PHASE_UP) s.frameEvents |= InputSnapshot::LAST_POINTER_UP;
            return true;
        }
        if (!free) return !freesNextFrame(s.pointers, PHASE_UP);
        if (e.phase == PHASE_DOWN) {
            *free = {e.x, e.y, e.id, std::uint8_t(PHASE_DOWN | kChanged)};
            if (active == 0) s.frameEvents |= InputSnapshot::FIRST_POINTER_DOWN;
            mInputArrived = true;
        }
        return true;
    }
    case EVENT_KEY: {
        const auto& e = event.key;
        // A key that went down in this frame keeps the modifiers it was pressed with: a modifier
        // that changes after it (Ctrl let go right after S of a quick Ctrl+S) waits for the next.
        if (mKeyWentDown && isModifierKey(e.code)) return false;
        InputSnapshot::Key* same = nullptr;
        InputSnapshot::Key* free = nullptr;
        for (auto& slot : s.keys) {
            if (slot.state != 0 && slot.code == e.code) {
                same = &slot;
                break;
            }
            if (slot.state == 0 && !free) free = &slot;
        }
        // A key pressed after a mouse button changed in this frame waits for the next: the UI
        // ends the click first (a widget held by the click would take the key, and a shortcut
        // typed right after a click on a slow frame would be lost).
        const bool waitsForClick =
                e.action == KEY_ACTION_DOWN && !isModifierKey(e.code) && mChangedButtons != 0;
        if (same) {
            const std::uint8_t state = same->state & kLow;
            // A repeat of a key that is down changes nothing.
            if (e.action == KEY_ACTION_DOWN && state <= InputSnapshot::KEY_HELD) return true;
            if (same->state & kChanged) return false;
            if (waitsForClick) return false;
            if (state > e.action) return true;
            same->state = std::uint8_t(e.action | kChanged);
            if (e.action == KEY_ACTION_DOWN && !isModifierKey(e.code)) mKeyWentDown = true;
            mInputArrived = true;
            return true;
        }
        if (!free) return !freesNextFrame(s.keys, KEY_ACTION_UP);
        if (waitsForClick) return false;
        // A new key is changed too: its release waits for the next frame, so that every key
        // pressed is seen down in one frame at least.
        if (e.action == KEY_ACTION_DOWN) {
            *free = {e.code, std::uint8_t(KEY_ACTION_DOWN | kChanged)};
            if (!isModifierKey(e.code)) mKeyWentDown = true;
            mInputArrived = true;
        }
        return true;
    }
    case EVENT_WHEEL:
        s.wheelX += event.position.x;
        s.wheelY += event.position.y;
        mInputArrived = true;
        return true;
    case EVENT_TEXT:
        mInputArrived = true;
        for (auto& text : s.texts) {
            if (text[0] == '\0') {
                std::memcpy(text, event.text, sizeof(text));
                text[sizeof(text) - 1] = '\0';
                break;
            }
        }
        return true;
    case EVENT_PRESSED:
    case EVENT_RELEASED: {
        // A mouse button changes once per frame: its second change waits for the next one, so
        // that a click within one frame is seen down, then up. Modifier bits follow their keys.
        const bool pressed = event.kind == EVENT_PRESSED;
        const std::uint16_t flips =
                event.mask & kMouseButtons & (pressed ? std::uint16_t(~s.buttons) : s.buttons);
        if (flips & mChangedButtons) return false;
        // A button let go after the pointer moved with it held waits for the next frame: the UI
        // sees the button held where the pointer went (a drag begins there) before it is let go.
        // In a slow frame the moves of a quick drag and its release arrive together, and a UI
        // that saw the release with the moves would take the drag for a click.
        if (!pressed && (flips & kMouseButtons) && mHeldPointerMoved) return false;
        const std::uint16_t modifierFlips = event.mask & InputSnapshot::MOD_ALL &
                                            (pressed ? std::uint16_t(~s.buttons) : s.buttons);
        if (modifierFlips && mKeyWentDown) return false;
        mChangedButtons |= flips;
        if (pressed) s.buttons |= event.mask;
        else s.buttons &= std::uint16_t(~event.mask);
        for (int i = 0; i < 3 && pressed && event.time != 0; ++i) {
            if (flips & (1u << i)) s.pressTimes[i] = event.time;
        }
        if (flips) mInputArrived = true;
        return true;
    }
    default: return true;
    }
}

const InputSnapshot& InputManager::update() {
    {
        std::lock_guard lock(mEventLock);
        const std::uint64_t read = mWriteIndex;
        mWriteIndex ^= 1;
        mBuffers[mWriteIndex].clear();
        mRead.assign(mBuffers[read].begin(), mBuffers[read].end());
        mBuffers[read].clear();
    }

    InputSnapshot& s = mSnapshot;
    for (auto& key : s.keys) {
        const std::uint8_t state = key.state & kLow;
        if (state == KEY_ACTION_UP) {
            key = {0, 0};
        } else {
            key.state = state == KEY_ACTION_DOWN ? InputSnapshot::KEY_HELD : state;
        }
    }
    for (auto& pointer : s.pointers) {
        const std::uint8_t state = pointer.state & kLow;
        if (state == PHASE_UP) {
            pointer = {0.0f, 0.0f, 0, 0};
        } else if (state == PHASE_DOWN || state == PHASE_MOVED) {
            pointer.state = InputSnapshot::POINTER_HELD;
        } else {
            pointer.state = state;
        }
    }
    for (auto& text : s.texts) text[0] = '\0';
    s.wheelX = 0.0f;
    s.wheelY = 0.0f;
    s.frameEvents = 0;
    mChangedButtons = 0;
    mKeyWentDown = false;
    mHeldPointerMoved = false;
    mInputArrived = false;

    std::size_t applied = 0;
    while (applied < mRead.size() && apply(mRead[applied])) ++applied;
    if (applied < mRead.size()) {
        std::lock_guard lock(mEventLock);
        auto& write = mBuffers[mWriteIndex];
        write.insert(write.begin(), mRead.begin() + std::ptrdiff_t(applied), mRead.end());
    }
    mRead.clear();

    if (mOptions & OPTION_POINTER_AS_MOUSE) {
        if (s.pointers[0].state != 0) {
            s.pointerX = s.pointers[0].x;
            s.pointerY = s.pointers[0].y;
        }
        if (s.frameEvents & InputSnapshot::FIRST_POINTER_DOWN) {
            s.buttons |= InputSnapshot::BUTTON_LEFT;
        } else if (s.frameEvents & InputSnapshot::LAST_POINTER_UP) {
            s.buttons &= std::uint16_t(~InputSnapshot::BUTTON_LEFT);
        }
    }
    return s;
}

void InputManager::dispatch(float dt) {
    const InputSnapshot snapshot = update();
    {
        std::lock_guard lock(mHandlerLock);
        if (mHandlersChanged) {
            mDispatchCopy = mHandlers;
            mHandlersChanged = false;
        }
        mWalk = mDispatchCopy;
    }
    std::uint32_t flags = 0;
    for (auto it = mWalk.rbegin(); it != mWalk.rend(); ++it) {
        InputHandler* handler = *it;
        if (!handler->handleInput(snapshot, dt, flags)) break;
        const std::uint32_t own = handler->getInputFlags();
        flags |= own;
        if (own & InputHandler::INPUT_FOCUSED) mCaptured = handler;
    }
    if (snapshot.frameEvents & InputSnapshot::LAST_POINTER_UP) mCaptured = nullptr;
}

bool InputManager::hasPending() {
    std::lock_guard lock(mEventLock);
    return !mBuffers[mWriteIndex].empty();
}

void InputManager::reset() {
    {
        std::lock_guard lock(mEventLock);
        mWriteIndex = 0;
        mBuffers[0].clear();
        mBuffers[1].clear();
    }
    mSnapshot.reset();
    mCaptured = nullptr;
}

} // namespace Tarn
