#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace Tarn {

/**
 * The state of a window's input at one moment, folded from the window's input events once per
 * frame (InputManager::update). Positions are drawable pixels with the origin at the bottom-left.
 *
 * Slot states keep their value in the low 4 bits; STATE_CHANGED marks a slot that an event of
 * this frame changed. Keys: 0 free, 1 went down this frame, 2 held, 3 went up this frame.
 * Pointers: 0 free, 1 went down, 2 held still, 3 moved, 4 went up.
 */
struct InputSnapshot {
    static constexpr int kSlots = 16;
    static constexpr int kTextSize = 8;

    static constexpr std::uint8_t STATE_VALUE_MASK = 0x0F;
    static constexpr std::uint8_t STATE_CHANGED = 0x10;

    static constexpr std::uint8_t KEY_FREE = 0;
    static constexpr std::uint8_t KEY_DOWN = 1;
    static constexpr std::uint8_t KEY_HELD = 2;
    static constexpr std::uint8_t KEY_UP = 3;

    static constexpr std::uint8_t POINTER_FREE = 0;
    static constexpr std::uint8_t POINTER_DOWN = 1;
    static constexpr std::uint8_t POINTER_HELD = 2;
    static constexpr std::uint8_t POINTER_MOVED = 3;
    static constexpr std::uint8_t POINTER_UP = 4;

    // Button and modifier mask bits.
    static constexpr std::uint16_t BUTTON_LEFT = 0x1;
    static constexpr std::uint16_t BUTTON_RIGHT = 0x2;
    static constexpr std::uint16_t BUTTON_MIDDLE = 0x4;
    static constexpr std::uint16_t MOD_CONTROL = 0x88;
    static constexpr std::uint16_t MOD_ALT = 0x110;
    static constexpr std::uint16_t MOD_SHIFT = 0x220;
    static constexpr std::uint16_t MOD_SYSTEM = 0x400;
    static constexpr std::uint16_t MOD_ALL = 0x1FF8;

    // Frame events.
    static constexpr std::uint32_t FIRST_POINTER_DOWN = 0x1;
    static constexpr std::uint32_t LAST_POINTER_UP = 0x2;

    struct Key {
        std::uint8_t code;
        std::uint8_t state;
    };
    struct Pointer {
        float x;
        float y;
        std::uint8_t id;
        std::uint8_t state;
    };

    float pointerX;
    float pointerY;
    Key keys[kSlots];
    Pointer pointers[kSlots];
    char texts[kSlots][kTextSize];
    float wheelX;
    float wheelY;
    std::uint16_t buttons;
    std::uint32_t frameEvents;
    /// When each mouse button (left, right, middle) last went down, in milliseconds of the event
    /// source's clock; 0 when not known. A click that waited for a later frame keeps its own time.
    std::uint32_t pressTimes[3];

    InputSnapshot() { reset(); }

    /// No known pointer position, every slot free, no wheel, buttons or frame events.
    void reset() {
        pointerX = -FLT_MAX;
        pointerY = -FLT_MAX;
        std::memset(keys, 0, sizeof(keys));
        std::memset(pointers, 0, sizeof(pointers));
        std::memset(texts, 0, sizeof(texts));
        wheelX = 0.0f;
        wheelY = 0.0f;
        buttons = 0;
        frameEvents = 0;
        std::memset(pressTimes, 0, sizeof(pressTimes));
    }
};

} // namespace Tarn
