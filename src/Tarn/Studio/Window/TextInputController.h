#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tarn::Studio {

/**
 * Drives IME text input for Dear ImGui text fields. Once per frame the window event handler
 * calls beginFrame (binds the active text field and restarts SDL text input for it), textEvent for
 * every typed text and composition event, and endFrame, which turns the frame's segments into
 * the composition input and applies it to the active field: committed text is inserted, the
 * composition in progress is shown as the field's selection and replaced by the next one.
 *
 * Dear ImGui 1.86 is a prebuilt library here, so the composition is applied from outside the
 * text widget through its edit state (imgui_internal.h), between two UI frames.
 *
 * One process-wide instance (Get). Main thread only.
 */
class TextInputController {
public:
    static constexpr int kSegmentUnits = 31;

    /// One text event of the frame, in UTF-16 code units.
    struct Segment {
        std::array<std::uint16_t, kSegmentUnits> units{};
        int count = 0;
        bool committed = false;
    };

    /// What the active text field applies: the characters in order and the composition's range
    /// within them (character offsets).
    struct CompositionInput {
        std::vector<std::uint16_t> queue;
        int start = 0;
        int end = 0;
    };

    static TextInputController& Get();

    void beginFrame();
    void textEvent(const char* utf8, bool committed);
    void endFrame();
    /// Window shown or focus gained: unbinds the field and turns SDL text input on again.
    void reset();
    /// Window hidden or focus lost: a composition in progress leaves no selection behind.
    void cancel();
    /// A field is bound and a composition shows in it that no event of this frame committed.
    bool composing() const;

    /// Computes the composition input of the frame's segments and updates the state (the
    /// middle of endFrame, without a field).
    CompositionInput buildInput();

    /// Applies a composition input to the active Dear ImGui text field of the current context.
    static void ApplyToActiveField(const CompositionInput& input);

    /// Run first in beginFrame (the shell makes the focused UI's ImGui context current there).
    std::function<void()> beginFrameHook;
    /// Starts (true) or stops (false) SDL text input; replaceable for tests.
    std::function<void(bool)> textInputSwitch;

    std::uint32_t boundField = 0;
    int compositionStart = -1;
    int compositionLength = 0;
    std::vector<Segment> segments;

private:
    TextInputController();
    void resetState();
    void switchTextInput(bool on);

    bool mTextInputOn = true; // as SDL starts, and as the main loop keeps it
};

} // namespace Tarn::Studio
