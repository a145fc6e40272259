// Keys, text and clicks from SDL's events through the window's event translation, the input
// queue and the UI layer, frame by frame as the editor runs them: however many of them arrive
// within one frame, each reaches the UI once and in order.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Studio/Window/TextInputController.h"
#include "Tarn/Studio/Window/WindowEventHandlerStudio.h"
#include "Tarn/UI/FeedImGuiInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using Tarn::InputManager;
using namespace Tarn::Studio;

namespace {

constexpr float kWidth = 800.0f;
constexpr float kHeight = 600.0f;

SDL_Event Key(bool down, SDL_Scancode code, std::uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event TextEvent(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}
SDL_Event WindowStateEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = std::uint8_t(id);
    return e;
}
SDL_Event ButtonEvent(bool down, int x, int y, std::uint32_t time = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.timestamp = time;
    return e;
}

/// Ctrl+2 as a person types it, in both release orders: the key let go first, or Ctrl first (as
/// xdotool sends a chord).
struct ChordOrder {
    const char* name;
    std::vector<SDL_Event> events;
};
std::vector<ChordOrder> CtrlTwoOrders() {
    const SDL_Event ctrlDown = Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    const SDL_Event twoDown = Key(true, SDL_SCANCODE_2, KMOD_LCTRL);
    return {{"released key first",
             {ctrlDown, twoDown, Key(false, SDL_SCANCODE_2, KMOD_LCTRL),
              Key(false, SDL_SCANCODE_LCTRL)}},
            {"released Ctrl first",
             {ctrlDown, twoDown, Key(false, SDL_SCANCODE_LCTRL), Key(false, SDL_SCANCODE_2)}}};
}

/// What the UI of the test frame saw: shortcuts fired, button clicks, double clicks, the field.
struct Seen {
    std::map<std::string, int> shortcuts;
    int buttonClicks = 0;
    int doubleClicks = 0;
    std::string field;
};

Seen* gSeen = nullptr; // what the current test saw (the shortcut entries outlive each test)

/// The editor's input path without a window: events of a frame are translated (the untaken
/// ones wait, as the window's handler keeps them), pushed, folded into the snapshot, fed to a
/// headless UI, and the UI frame draws a text field and a button and dispatches shortcuts.
class InputOrder : public ::testing::Test {
protected:
    void SetUp() override {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
        io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
        text.textInputSwitch = [](bool) {};
        text.reset();
        ShortcutManager::SetFocusCheck([] { return true; });
        gSeen = &seen;
        shortcuts = &ShortcutManager::Get("input-order-test");
        if (shortcuts->entries().empty()) {
            for (const char* name : {"P", "MOD+2", "2", "A"}) {
                shortcuts->Register(
                        name, [name](const ShortcutTuple&) { ++gSeen->shortcuts[name]; }, 2);
            }
        }
        frame({}); // the first frame lays the window out
    }
    void TearDown() override {
        ShortcutManager::SetFocusCheck(nullptr);
        text.reset();
        gSeen = nullptr;
    }

    /// One frame with the events that arrived since the last one.
    void frame(const std::vector<SDL_Event>& arrived) {
        std::vector<SDL_Event> events = waiting;
        events.insert(events.end(), arrived.begin(), arrived.end());
        WindowEventBatchInput input;
        input.windowWidth = input.drawableWidth = kWidth;
        input.windowHeight = input.drawableHeight = kHeight;
        input.heldButtons = held;
        unseenPending = unseenPending && queue.hasPending();
        input.queuePending = unseenPending;
        queue.pushPointerPosition(pointer.x, kHeight - pointer.y); // as the handler does each frame
        text.beginFrame();
        const WindowEventBatchResult result =
                TranslateWindowEvents(events.data(), events.size(), input, text);
        waiting.assign(events.begin() + std::ptrdiff_t(result.consumed), events.end());
        held = result.heldButtons;
        unseenPending = unseenPending || result.unseenPushed;
        WindowEventHandlerStudio::PushEntries(queue, result.entries);
        text.endFrame();
        const Tarn::InputSnapshot& snapshot = queue.update();
        Tarn::UI::FeedImGuiInput(ImGui::GetIO(), snapshot, 0.0f, 0.0f, kHeight, 1.0f);
        Tarn::UI::TimeImGuiClicks(ImGui::GetIO(), snapshot, clickTimes);

        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PushID(fieldId);
        if (focusField) ImGui::SetKeyboardFocusHere();
        focusField = false;
        ImGuiEx::InputText("##field", &seen.field);
        fieldCentre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                             (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
        ImGui::PopID();
        if (ImGui::Button("button", ImVec2(200, 40))) ++seen.buttonClicks;
        buttonCentre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                              (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
        if (ImGui::IsItemHovered() && ImGuiEx::IsMouseDoubleClickedHere(ImGuiMouseButton_Left))
            ++seen.doubleClicks;
        ImGui::End();
        ShortcutManager::ResetAll();
        shortcuts->Update();
        ImGui::EndFrame();
    }
    /// Frames without new events until nothing waits any more.
    void settle(int frames = 8) {
        for (int i = 0; i < frames; ++i) frame({});
    }

    Testing::HeadlessImGui ui{ImVec2(kWidth, kHeight)};
    TextInputController& text = TextInputController::Get();
    InputManager queue;
    ShortcutManager* shortcuts = nullptr;
    std::vector<SDL_Event> waiting;
    std::uint16_t held = 0;
    bool unseenPending = false;
    ImVec2 pointer{kWidth - 1.0f, kHeight - 1.0f}; // where the mouse is, in window coordinates
    bool focusField = false;
    int fieldId = 0; // a new field for each case
    ImVec2 buttonCentre;
    ImVec2 fieldCentre;
    Seen seen;
    Tarn::UI::ImGuiClickTimes clickTimes;
};

} // namespace

TEST_F(InputOrder, KeysPressedAndReleasedWithinOneFrameFireOnce) {
    struct Case {
        const char* name;
        std::vector<std::vector<SDL_Event>> frames;
        std::map<std::string, int> fired;
    };
    const std::vector<Case> cases = {
            {"a tap", {{Key(true, SDL_SCANCODE_P), Key(false, SDL_SCANCODE_P)}}, {{"P", 1}}},
            {"a chord",
             {{Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL), Key(true, SDL_SCANCODE_2, KMOD_LCTRL),
               Key(false, SDL_SCANCODE_2, KMOD_LCTRL), Key(false, SDL_SCANCODE_LCTRL)}},
             {{"MOD+2", 1}}},
            {"two taps",
             {{Key(true, SDL_SCANCODE_P), Key(false, SDL_SCANCODE_P), Key(true, SDL_SCANCODE_P),
               Key(false, SDL_SCANCODE_P)}},
             {{"P", 2}}},
            {"a held key that repeats",
             {{Key(true, SDL_SCANCODE_P)},
              {Key(true, SDL_SCANCODE_P, 0, true)},
              {Key(true, SDL_SCANCODE_P, 0, true), Key(true, SDL_SCANCODE_P, 0, true)},
              {Key(false, SDL_SCANCODE_P)}},
             {{"P", 1}}},
    };
    for (const Case& c : cases) {
        seen = {};
        for (const auto& events : c.frames) frame(events);
        settle();
        EXPECT_EQ(seen.shortcuts, c.fired) << c.name;
    }
}

// On a loaded machine the four changes of a chord sent back to back reach the editor in one,
// two, three or four batches, split anywhere, and Ctrl may be let go before the key (as xdotool
// sends Ctrl+2): the shortcut fires once however they are split, and never as the plain key.
TEST_F(InputOrder, AChordSplitAnywhereAcrossFramesFiresOnce) {
    for (const ChordOrder& order : CtrlTwoOrders()) {
        const std::vector<SDL_Event>& chord = order.events;
        for (unsigned splits = 0; splits < (1u << (chord.size() - 1)); ++splits) {
            SCOPED_TRACE(splits);
            SCOPED_TRACE(order.name);
            for (const bool idleFrames : {false, true}) {
                seen = {};
                std::vector<SDL_Event> batch;
                for (std::size_t i = 0; i < chord.size(); ++i) {
                    batch.push_back(chord[i]);
                    if (i + 1 == chord.size() || (splits >> i) & 1u) {
                        frame(batch);
                        batch.clear();
                        if (idleFrames) frame({});
                    }
                }
                settle();
                EXPECT_EQ(seen.shortcuts, (std::map<std::string, int>{{"MOD+2", 1}})) << idleFrames;
            }
        }
    }
}

TEST_F(InputOrder, TextTypedWithinOneFrameKeepsItsOrder) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        const char* typed;
    };
    const std::vector<Case> cases = {
            {"a letter",
             {Key(true, SDL_SCANCODE_A), TextEvent("a"), Key(false, SDL_SCANCODE_A)},
             "a"},
            {"a letter, Backspace, a letter",
             {Key(true, SDL_SCANCODE_A), TextEvent("a"), Key(false, SDL_SCANCODE_A),
              Key(true, SDL_SCANCODE_BACKSPACE), Key(false, SDL_SCANCODE_BACKSPACE),
              Key(true, SDL_SCANCODE_B), TextEvent("b"), Key(false, SDL_SCANCODE_B)},
             "b"},
            {"keys rolled over",
             {Key(true, SDL_SCANCODE_X), TextEvent("x"), Key(true, SDL_SCANCODE_Y), TextEvent("y"),
              Key(false, SDL_SCANCODE_X), Key(false, SDL_SCANCODE_Y)},
             "xy"},
    };
    for (const Case& c : cases) {
        seen = {};
        ++fieldId;
        focusField = true;
        settle(2);
        frame(c.events);
        settle();
        EXPECT_EQ(seen.field, c.typed) << c.name;
        // The field has the keyboard: the letters are no shortcuts.
        EXPECT_EQ(seen.shortcuts.count("A"), 0u) << c.name;
    }
}

TEST_F(InputOrder, ClicksWithinOneFrameAreSeen) {
    const int x = int(buttonCentre.x);
    const int y = int(buttonCentre.y);
    pointer = ImVec2(float(x), float(y));
    frame({});
    frame({{ButtonEvent(true, x, y), ButtonEvent(false, x, y)}});
    settle();
    EXPECT_EQ(seen.buttonClicks, 1);

    settle(30); // half a second: the next click is no double click with this one
    seen = {};
    frame({{ButtonEvent(true, x, y), ButtonEvent(false, x, y), ButtonEvent(true, x, y),
            ButtonEvent(false, x, y)}});
    settle();
    EXPECT_EQ(seen.buttonClicks, 2);
    EXPECT_EQ(seen.doubleClicks, 1);
}

// On a loaded machine a frame takes a quarter of a second, and the four changes of a double click
// that arrived together reach the UI in four frames: the presses' own times still make it a
// double click. Two clicks half a second apart that arrived together make none.
TEST_F(InputOrder, DoubleClicksFollowThePressTimesNotTheFrames) {
    struct Case {
        const char* name;
        std::uint32_t secondPress; // milliseconds after the first
        int doubleClicks;
    };
    const Case cases[] = {{"a double click", 120, 1}, {"two clicks apart", 500, 0}};
    const int x = int(buttonCentre.x);
    const int y = int(buttonCentre.y);
    pointer = ImVec2(float(x), float(y));
    std::uint32_t clock = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const float frameTime : {0.25f, 1.0f / 60.0f}) {
            SCOPED_TRACE(frameTime);
            ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
            settle(40);
            ImGui::GetIO().DeltaTime = frameTime;
            seen = {};
            clock += 5000;
            frame({{ButtonEvent(true, x, y, clock), ButtonEvent(false, x, y, clock + 60),
                    ButtonEvent(true, x, y, clock + c.secondPress),
                    ButtonEvent(false, x, y, clock + c.secondPress + 60)}});
            settle();
            EXPECT_EQ(seen.buttonClicks, 2);
            EXPECT_EQ(seen.doubleClicks, c.doubleClicks);
        }
    }
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
}

// SDL turns a key into text only while text input is on at the moment it reads the key from the
// system, once per frame before the window's events are handled. On a loaded machine the frame
// that reads the first typed keys comes before the frame in which the clicked field is bound:
// text input must already be on then, or the field never gets those letters.
TEST_F(InputOrder, TextTypedRightAfterClickingAFieldReachesIt) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    text.textInputSwitch = [](bool on) {
        if (on) SDL_StartTextInput();
        else SDL_StopTextInput();
    };
    // The events of a frame as SDL reads them: a key makes text only while text input is on.
    const auto read = [](const std::vector<SDL_Event>& typed) {
        std::vector<SDL_Event> events;
        for (const SDL_Event& event : typed) {
            if (event.type != SDL_TEXTINPUT || SDL_IsTextInputActive()) events.push_back(event);
        }
        return events;
    };
    const auto letter = [](SDL_Scancode code, const char* typed) {
        return std::vector<SDL_Event>{Key(true, code), TextEvent(typed), Key(false, code)};
    };
    ++fieldId;
    focusField = true; // a field was in use before, and is left
    settle(2);
    const int x = int(buttonCentre.x);
    const int y = int(buttonCentre.y);
    pointer = ImVec2(float(x), float(y));
    frame(read({ButtonEvent(true, x, y), ButtonEvent(false, x, y)}));
    settle(2);
    seen = {};

    // A click on the field, and two letters read in the frames before the one that binds it.
    const int fx = int(fieldCentre.x);
    const int fy = int(fieldCentre.y);
    pointer = ImVec2(float(fx), float(fy));
    frame(read({ButtonEvent(true, fx, fy), ButtonEvent(false, fx, fy)}));
    frame(read(letter(SDL_SCANCODE_A, "a")));
    frame(read(letter(SDL_SCANCODE_U, "u")));
    frame(read(letter(SDL_SCANCODE_T, "t")));
    settle();
    EXPECT_EQ(seen.field, "aut");

    text.textInputSwitch = [](bool) {};
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A focus or shown event that arrives late, after letters of the same frame, leaves the letters
// in the field.
TEST_F(InputOrder, TextBeforeALateFocusEventOfTheSameFrameIsKept) {
    for (const SDL_WindowEventID late :
         {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_FOCUS_LOST}) {
        SCOPED_TRACE(int(late));
        seen = {};
        ++fieldId;
        focusField = true;
        settle(2);
        frame({Key(true, SDL_SCANCODE_A), TextEvent("a"), Key(false, SDL_SCANCODE_A),
               Key(true, SDL_SCANCODE_B), TextEvent("b"), WindowStateEvent(late),
               Key(false, SDL_SCANCODE_B)});
        settle();
        EXPECT_EQ(seen.field, "ab");
    }
}

// A slow frame (a new project being made) gathers a click and the chord typed after it: the
// UI sees the click and the shortcut fires once, however the chord's keys were sent.
TEST_F(InputOrder, AClickAndAChordGatheredByASlowFrameAreBothSeen) {
    const int x = int(buttonCentre.x);
    const int y = int(buttonCentre.y);
    for (const ChordOrder& order : CtrlTwoOrders()) {
        SCOPED_TRACE(order.name);
        settle(30);
        pointer = ImVec2(float(x), float(y));
        seen = {};
        std::vector<SDL_Event> batch = {ButtonEvent(true, x, y), ButtonEvent(false, x, y)};
        batch.insert(batch.end(), order.events.begin(), order.events.end());
        frame(batch);
        settle();
        EXPECT_EQ(seen.buttonClicks, 1);
        EXPECT_EQ(seen.shortcuts, (std::map<std::string, int>{{"MOD+2", 1}}));
    }
}
