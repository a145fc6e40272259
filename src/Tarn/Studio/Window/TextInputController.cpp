/*
 * Gathers a frame's typed and composed text for the active Dear ImGui field and writes it into
 * that field's edit state. beginFrame binds the field, textEvent stores segments, and endFrame
 * merges them in buildInput and hands the result to ApplyToActiveField. A composition in progress
 * is inserted as ordinary text and left selected, so the next input replaces it. The binding, the
 * composition range and the stored segments are shared by these steps and cleared together by
 * resetState.
 */
#include "Tarn/Studio/Window/TextInputController.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace Tarn::Studio {

namespace {

/// Decodes UTF-8 into at most max UTF-16 code units (characters beyond the basic plane become
/// surrogate pairs when they fit).
int DecodeUtf16(const char* text, std::uint16_t* out, int max) {
    int count = 0;
    const char* end = text + std::strlen(text);
    while (text < end && count < max) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, text, end);
        if (length <= 0) break;
        text += length;
        if (c >= 0x10000) {
            // A surrogate pair is not split: with one unit of room left, decoding stops before the
            // character.
            if (count + 2 > max) break;
            c -= 0x10000;
            // For U+1F600 the remainder is 0xF600; its upper bits give 0xD83D and its lower ten
            // bits 0xDE00.
            out[count++] = std::uint16_t(0xD800 + (c >> 10));
            out[count++] = std::uint16_t(0xDC00 + (c & 0x3FF));
        } else {
            out[count++] = std::uint16_t(c);
        }
    }
    return count;
}

/// The active text field's edit state, or null.
ImGuiInputTextState* ActiveTextField() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    // Dear ImGui keeps the edit state of the last field after it loses focus, so the state counts
    // only while its id is the active one.
    if (g == nullptr || g->ActiveId == 0 || g->InputTextState.ID != g->ActiveId) return nullptr;
    return &g->InputTextState;
}

/// The character rules of a text field's flags, as the field applies them to typed characters.
bool PassesFilter(unsigned int& c, ImGuiInputTextFlags flags) {
    if (c < 0x20) {
        const bool pass = (c == '\n' && (flags & ImGuiInputTextFlags_Multiline)) ||
                          (c == '\t' && (flags & ImGuiInputTextFlags_AllowTabInput));
        if (!pass) return false;
    }
    if (c == 127) return false;
    // Characters of the Unicode private use area are refused whatever the flags say.
    if (c >= 0xE000 && c <= 0xF8FF) return false;
    if (flags & (ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_CharsHexadecimal |
                 ImGuiInputTextFlags_CharsUppercase | ImGuiInputTextFlags_CharsNoBlank |
                 ImGuiInputTextFlags_CharsScientific)) {
        if ((flags & ImGuiInputTextFlags_CharsDecimal) && !(c >= '0' && c <= '9') &&
            !std::strchr("+-.*/", int(c)))
            return false;
        if ((flags & ImGuiInputTextFlags_CharsScientific) && !(c >= '0' && c <= '9') &&
            !std::strchr("+-.*/eE", int(c)))
            return false;
        if ((flags & ImGuiInputTextFlags_CharsHexadecimal) && !(c >= '0' && c <= '9') &&
            !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F'))
            return false;
        // Changes the caller's character through the reference, so the caller has to insert c and
        // not the unit it started from.
        if ((flags & ImGuiInputTextFlags_CharsUppercase) && c >= 'a' && c <= 'z') c += 'A' - 'a';
        if ((flags & ImGuiInputTextFlags_CharsNoBlank) && (c == ' ' || c == '\t')) return false;
    }
    return c != 0;
}

} // namespace

TextInputController& TextInputController::Get() {
    static TextInputController controller;
    return controller;
}

TextInputController::TextInputController() {
    textInputSwitch = [](bool on) {
        if (on) SDL_StartTextInput();
        else SDL_StopTextInput();
    };
}

void TextInputController::switchTextInput(bool on) {
    // Remembered even when no switch function is set; reset reads it to avoid starting text input
    // twice.
    mTextInputOn = on;
    if (textInputSwitch) textInputSwitch(on);
}

void TextInputController::resetState() {
    boundField = 0;
    compositionStart = -1;
    compositionLength = 0;
    segments.clear();
}

void TextInputController::beginFrame() {
    if (beginFrameHook) beginFrameHook();
    ImGuiInputTextState* field = ActiveTextField();
    if (field != nullptr) {
        // State is reset only when the active field changes. While the same field stays bound, the
        // composition range survives from frame to frame.
        if (field->ID != boundField) {
            if (boundField != 0) switchTextInput(false);
            resetState();
            boundField = field->ID;
            switchTextInput(true);
        }
    } else {
        // Leaving a field ends its composition, but text input stays on: SDL turns a key into
        // text only while text input is on when it reads the key, so a key typed between a
        // click on a field and the frame that binds it would lose its text for good. Text that
        // arrives without a bound field is ignored.
        if (boundField != 0) {
            switchTextInput(false);
            switchTextInput(true);
        }
        resetState();
    }
}

void TextInputController::textEvent(const char* utf8, bool committed) {
    if (boundField == 0 || utf8 == nullptr) return;
    // A negative start means no composition yet. The first text event of a binding makes it
    // non-negative, which composing requires.
    if (compositionStart < 0) {
        ImGuiInputTextState* field = ActiveTextField();
        compositionStart =
                field != nullptr ? std::min(field->Stb.select_start, field->Stb.select_end) : 0;
    }
    Segment segment;
    // Text beyond kSegmentUnits (31) units is cut off here.
    segment.count = DecodeUtf16(utf8, segment.units.data(), kSegmentUnits);
    segment.committed = committed;
    segments.push_back(segment);
}

bool TextInputController::composing() const {
    if (boundField == 0 || compositionStart < 0 || compositionLength <= 0) return false;
    if (segments.empty()) return true;
    const Segment& last = segments.back();
    // The last segment decides: non-empty uncommitted text keeps the composition going, while a
    // commit or an empty text ends it.
    return !last.committed && last.count > 0;
}

// Committed segments are joined in order, and of the uncommitted ones only the last counts, since
// each replaces the one before. Committed "ab" followed by uncommitted "k" gives the queue "abk"
// with start 2 and end 3.
TextInputController::CompositionInput TextInputController::buildInput() {
    CompositionInput input;
    int inserted = 0;
    for (const Segment& segment : segments) {
        if (!segment.committed) continue;
        input.queue.insert(input.queue.end(), segment.units.begin(),
                           segment.units.begin() + segment.count);
        inserted += segment.count;
    }
    const Segment* pending =
            !segments.empty() && !segments.back().committed ? &segments.back() : nullptr;
    if (pending != nullptr && pending->count > 0) {
        input.queue.insert(input.queue.end(), pending->units.begin(),
                           pending->units.begin() + pending->count);
        input.start = inserted;
        input.end = inserted + pending->count;
        compositionStart = inserted;
        compositionLength = pending->count;
        // Only the segments are dropped. The binding and range stay, so that composing still
        // answers true in the next frame.
        segments.clear();
        return input;
    }
    int emptyRun = 0;
    for (auto it = segments.rbegin(); it != segments.rend() && !it->committed && it->count == 0;
         ++it)
        ++emptyRun;
    // A queue of one zero unit is a marker: ApplyToActiveField reads it as an order to delete the
    // selection, not as a character.
    if (pending != nullptr && emptyRun >= 2) input.queue.assign(1, 0);
    input.start = input.end = inserted;
    // This also unbinds the field. The next beginFrame binds it again, and as boundField is then 0
    // it starts text input without stopping it first.
    resetState();
    return input;
}

void TextInputController::endFrame() {
    // Without new segments the field is left alone; applying an empty input would collapse the
    // selection that marks the composition.
    if (boundField == 0 || segments.empty()) return;
    const CompositionInput input = buildInput();
    ApplyToActiveField(input);
}

void TextInputController::reset() {
    // Text typed before a late focus or shown event of the same batch was typed into the field.
    endFrame();
    resetState();
    if (!mTextInputOn) switchTextInput(true);
}

void TextInputController::cancel() {
    endFrame(); // what was typed before the focus left reaches the field
    // Still true after endFrame only if a composition is left selected in the field; a commit has
    // already reset the state.
    if (composing()) {
        if (ImGuiInputTextState* field = ActiveTextField()) field->ClearSelection();
    }
    resetState();
    switchTextInput(false);
}

void TextInputController::ApplyToActiveField(const CompositionInput& input) {
    ImGuiInputTextState* field = ActiveTextField();
    if (field == nullptr) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Ctrl alone means a shortcut, so its text is dropped. Ctrl with Alt passes, because AltGr can
    // arrive as that pair.
    if ((field->Flags & ImGuiInputTextFlags_ReadOnly) || (io.KeyCtrl && !io.KeyAlt)) return;
    field->CursorClamp();
    ImStb::STB_TexteditState& stb = field->Stb;
    const bool selected = stb.select_start != stb.select_end;
    // Insertion starts at the selection's lower end, as a selection may run backwards, or at the
    // cursor when nothing is selected.
    const int p = selected ? std::min(stb.select_start, stb.select_end) : stb.cursor;
    const int n = selected ? std::abs(stb.select_end - stb.select_start) : 0;

    if (input.queue.size() == 1 && input.queue[0] == 0) {
        if (n > 0) {
            ImWchar* text = field->TextW.Data;
            // The extra unit moves the terminator along. With length 10, p = 4 and n = 3, four
            // units move from 7 to 4 and the length becomes 7.
            std::memmove(text + p, text + p + n,
                         std::size_t(field->CurLenW - p - n + 1) * sizeof(ImWchar));
            field->CurLenW -= n;
            field->CurLenA = ImTextCountUtf8BytesFromStr(text, text + field->CurLenW);
            field->Edited = true;
        }
    } else {
        for (std::uint16_t unit : input.queue) {
            unsigned int c = unit;
            // The first inserted character replaces the selection, which is how new composition
            // text takes the place of the old.
            if (PassesFilter(c, field->Flags)) field->OnKeyPressed(int(c));
        }
    }
    // Offsets count from the insertion point: p = 5 with start 2 and end 3 selects 7 to 8.
    // CursorClamp then limits them to the text length, which can be shorter when the filter
    // refused characters.
    stb.select_start = p + input.start;
    stb.select_end = p + input.end;
    stb.cursor = stb.select_end;
    field->CursorClamp();
    field->CursorFollow = true;
    field->CursorAnimReset();
}

} // namespace Tarn::Studio
