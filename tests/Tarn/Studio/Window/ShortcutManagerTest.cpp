/*
 * Drives ShortcutManager through a headless ImGui, one frame at a time: parsing and labels, lookup
 * and direct calls, trigger modes, and the situations in which a key must not fire a shortcut. Key
 * state is written straight into ImGuiIO, with no event queue between. In each frame the optional
 * body draws first, then the managers update in the order given, and the first to claim the frame
 * shuts out those after it. Some tests use a local manager, others one that Get finds by name.
 */
#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/Window/ShortcutManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Tarn::Studio::ShortcutManager;
using Tarn::Studio::ShortcutTuple;
using Tarn::Studio::Testing::HeadlessImGui;

namespace {

// The key indexes ImGuiIO::KeysDown, and -1 leaves the keys as they are. Modifiers default to up,
// so a frame that does not name them lets them go.
struct KeyFrame {
    int key = -1;
    bool down = false;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

/// Runs one UI frame with the key state and calls Update on the managers in order.
void Frame(const KeyFrame& keys, std::initializer_list<ShortcutManager*> managers,
           const std::function<void()>& body = {}) {
    ImGuiIO& io = ImGui::GetIO();
    // Only the named key changes. One pressed in an earlier frame stays down until a frame names
    // it with down set to false, so a test needs a release frame before it can press the same key
    // anew.
    if (keys.key >= 0) io.KeysDown[keys.key] = keys.down;
    io.KeyCtrl = keys.ctrl;
    io.KeyShift = keys.shift;
    io.KeyAlt = keys.alt;
    ImGui::NewFrame();
    // The body draws before the managers update, so the popups it opens are already there when
    // they look at the keys.
    if (body) body();
    // A claim lasts for one frame. It has to be cleared before the first Update, or a manager that
    // took the last frame would still shut out the others.
    ShortcutManager::ResetAll();
    for (ShortcutManager* manager : managers) manager->Update();
    ImGui::EndFrame();
}

class ShortcutManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The check reads the member at each call, so a test can take the focus away between two
        // frames.
        ShortcutManager::SetFocusCheck([this] { return focused; });
    }
    // The installed check holds a pointer to this fixture, so it must be gone before the fixture
    // is.
    void TearDown() override { ShortcutManager::SetFocusCheck(nullptr); }
    bool focused = true;
    HeadlessImGui ui{ImVec2(800, 600)};
};

} // namespace

TEST_F(ShortcutManagerTest, ParsingAndLabels) {
    struct Case {
        const char* text;
        bool parses;
        ShortcutTuple tuple;
        const char* label;
    };
    // Modifiers fill the tuple from the front and unused places stay 0. SHIFT+ALT+CTRL starts as
    // 0x220, 0x110, 0x88, and one pass of neighbour swaps gives 0x110, 0x88, 0x220, which is why
    // its label begins with Alt. The unknown word FOO is dropped, but a fourth modifier, a second
    // plain key or a missing key makes the text fail.
    const Case cases[] = {
            {"MOD+SHIFT+S", true, {0x88, 0x220, 0, 22}, "Ctrl+Shift+S"},
            {"mod+shift+s", true, {0x88, 0x220, 0, 22}, "Ctrl+Shift+S"},
            {"SHIFT+MOD+S", true, {0x88, 0x220, 0, 22}, "Ctrl+Shift+S"},
            {"MOD + ALT + SHIFT + I", true, {0x88, 0x110, 0x220, 12}, "Ctrl+Alt+Shift+I"},
            // One ordering pass: the largest code moves last, the first two keep their order.
            {"SHIFT+ALT+CTRL+A", true, {0x110, 0x88, 0x220, 4}, "Alt+Ctrl+Shift+A"},
            {"ALT+SHIFT+CTRL+A", true, {0x110, 0x88, 0x220, 4}, "Alt+Ctrl+Shift+A"},
            {"SHIFT+CTRL+ALT+A", true, {0x88, 0x110, 0x220, 4}, "Ctrl+Alt+Shift+A"},
            {"DELETE", true, {0, 0, 0, 76}, "Delete"},
            {"\\", true, {0, 0, 0, 49}, "\\"},
            {"MOD+SHIFT+'", true, {0x88, 0x220, 0, 52}, "Ctrl+Shift+'"},
            {"MOD+FOO+S", true, {0x88, 0, 0, 22}, "Ctrl+S"},
            {"F12", true, {0, 0, 0, 69}, "F12"},
            {"0", true, {0, 0, 0, 39}, "0"},
            {"SUPER+LEFT", true, {0x400, 0, 0, 80}, "Window+Left"},
            {"CTRL+ALT+SHIFT+WINDOW+A", false, {}, nullptr},
            {"A+B", false, {}, nullptr},
            {"MOD", false, {}, nullptr},
            {"", false, {}, nullptr},
    };
    ShortcutManager manager;
    for (const Case& c : cases) {
        ShortcutTuple tuple;
        EXPECT_EQ(ShortcutManager::parseShoutcutString(c.text, tuple), c.parses) << c.text;
        if (!c.parses) {
            // Register refuses with -1 the same texts that the parser rejects.
            EXPECT_EQ(manager.Register(
                              c.text, [](const ShortcutTuple&) {}, 2),
                      -1)
                    << c.text;
            continue;
        }
        EXPECT_EQ(tuple.mod0, c.tuple.mod0) << c.text;
        EXPECT_EQ(tuple.mod1, c.tuple.mod1) << c.text;
        EXPECT_EQ(tuple.mod2, c.tuple.mod2) << c.text;
        EXPECT_EQ(tuple.key, c.tuple.key) << c.text;
        const int index = manager.Register(
                c.text, [](const ShortcutTuple&) {}, 2);
        ASSERT_GE(index, 0);
        // The label follows the parsed tuple and not the spelling: "mod+shift+s" also reads
        // Ctrl+Shift+S.
        EXPECT_STREQ(manager.GetLabel(index), c.label) << c.text;
    }
    EXPECT_EQ(manager.GetLabel(-1), nullptr);
    EXPECT_EQ(manager.GetLabel(1000), nullptr);
}

TEST_F(ShortcutManagerTest, FindInvokeAndDuplicates) {
    ShortcutManager manager;
    std::vector<int> fired;
    const int first = manager.Register(
            "MOD+S", [&](const ShortcutTuple& t) { fired.push_back(1 + 0 * t.key); }, 2);
    const int second = manager.Register(
            "MOD+S", [&](const ShortcutTuple&) { fired.push_back(2); }, 2);
    // Lookup by text gives the later of two duplicates, although the key press below runs the
    // earlier one. Unlike parsing, it is case-sensitive.
    EXPECT_EQ(manager.Find("MOD+S"), second);
    EXPECT_EQ(manager.Find("mod+s"), -1);
    EXPECT_EQ(manager.entries().size(), 2u);
    EXPECT_TRUE(manager.Invoke(first));
    EXPECT_FALSE(manager.Invoke(-1));
    // With two entries the last valid index is 1.
    EXPECT_FALSE(manager.Invoke(2));
    EXPECT_EQ(fired, std::vector<int>{1});

    // The first registration fires on the key (registration order).
    fired.clear();
    Frame({22, true, true}, {&manager});
    EXPECT_EQ(fired, std::vector<int>{1});

    const char* texts[] = {"A", "NOPE+", "B"};
    ShortcutManager many;
    many.RegisterMany(
            texts, 3, [](const ShortcutTuple&) {}, 2);
    EXPECT_EQ(many.entries().size(), 2u);
    // The text that fails to parse leaves no gap: A has index 0 and B has 1, not 2.
    EXPECT_EQ(many.Find("B"), 1);
}

TEST_F(ShortcutManagerTest, TriggerModesAndExactModifiers) {
    // The last argument of Register picks the trigger: 0 on release, 1 in every frame while held,
    // 2 once per press, 3 on the press and its repeats.
    ShortcutManager manager;
    int released = 0, held = 0, pressed = 0, repeat = 0, plainS = 0, ctrlS = 0;
    manager.Register(
            "Q", [&](const ShortcutTuple&) { ++released; }, 0);
    manager.Register(
            "W", [&](const ShortcutTuple&) { ++held; }, 1);
    manager.Register(
            "E", [&](const ShortcutTuple&) { ++pressed; }, 2);
    manager.Register(
            "R", [&](const ShortcutTuple&) { ++repeat; }, 3);
    manager.Register(
            "S", [&](const ShortcutTuple&) { ++plainS; }, 2);
    manager.Register(
            "MOD+S", [&](const ShortcutTuple&) { ++ctrlS; }, 2);

    // Q (20): fires on release only.
    Frame({20, true}, {&manager});
    // The second frame with the key down shows that holding does not fire it either.
    Frame({20, true}, {&manager});
    EXPECT_EQ(released, 0);
    Frame({20, false}, {&manager});
    EXPECT_EQ(released, 1);
    // W (26): every frame while held.
    for (int i = 0; i < 3; ++i) Frame({26, true}, {&manager});
    Frame({26, false}, {&manager});
    EXPECT_EQ(held, 3);
    // E (8): once per press even when held long enough to repeat.
    ImGui::GetIO().KeyRepeatDelay = 0.02f;
    // The short delay and rate bring key repeats within ten frames, as R shows further down.
    // Without them the single firing of E would prove nothing.
    ImGui::GetIO().KeyRepeatRate = 0.02f;
    for (int i = 0; i < 10; ++i) Frame({8, true}, {&manager});
    Frame({8, false}, {&manager});
    EXPECT_EQ(pressed, 1);
    // R (21): the repeats count.
    for (int i = 0; i < 10; ++i) Frame({21, true}, {&manager});
    Frame({21, false}, {&manager});
    EXPECT_GT(repeat, 1);
    // S with Ctrl fires only MOD+S; MOD+S does not fire with Ctrl and Shift.
    Frame({22, true, true}, {&manager});
    // S goes up while Ctrl stays down, so the next frame is a new press that differs from the
    // first in Shift alone.
    Frame({22, false, true}, {&manager});
    Frame({22, true, true, true}, {&manager});
    Frame({22, false}, {&manager});
    // The first press counts 1. The second, with Shift added, matches neither entry, since the
    // modifiers must be equal and not merely included.
    EXPECT_EQ(ctrlS, 1);
    EXPECT_EQ(plainS, 0);
}

TEST_F(ShortcutManagerTest, OneManagerPerFrameAndGates) {
    ShortcutManager& first = ShortcutManager::Get("test.first");
    ShortcutManager& second = ShortcutManager::Get("test.second");
    EXPECT_EQ(&ShortcutManager::Get("test.first"), &first);
    int a = 0, b = 0;
    first.Register(
            "Z", [&](const ShortcutTuple&) { ++a; }, 2);
    second.Register(
            "X", [&](const ShortcutTuple&) { ++b; }, 2);
    // The first manager claims the frame although none of its entries fired.
    Frame({27, true}, {&first, &second});
    // Key 27 is X, which only the second manager knows, yet the first was updated earlier and took
    // the frame.
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(first.dispatched());
    EXPECT_FALSE(second.dispatched());
    // X is still down from the frame before, so it has to go up before it can count as a new
    // press.
    Frame({27, false}, {&second});
    Frame({27, true}, {&second});
    EXPECT_EQ(b, 1);
    Frame({27, false}, {&second});

    // Another window has the keyboard: nothing fires and nobody claims the frame.
    focused = false;
    Frame({29, true}, {&first});
    EXPECT_EQ(a, 0);
    // The focus gate comes before the claim: here the manager does not even mark the frame as
    // taken.
    EXPECT_FALSE(first.dispatched());
    Frame({29, false}, {&first});
    focused = true;

    // A text field wants the keyboard: nothing fires.
    char text[16] = "";
    bool focus = true;
    auto field = [&] {
        ImGui::Begin("w");
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("t", text, sizeof text);
        ImGui::End();
    };
    // Keyboard focus asked for in one frame reaches the field in a later one, so two frames pass
    // before Z goes down.
    Frame({29, false}, {}, field);
    Frame({29, false}, {}, field);
    Frame({29, true}, {&first}, field);
    EXPECT_EQ(a, 0);
    // The frame sets key states but feeds no characters, so the field stays empty although it has
    // the keyboard.
    EXPECT_STREQ(text, "");
}

TEST_F(ShortcutManagerTest, EscapeClosesAnOpenMenuAndDoesNothingElse) {
    ShortcutManager& manager = ShortcutManager::Get("escape");
    int escapes = 0;
    manager.Register(
            "ESCAPE", [&](const ShortcutTuple&) { ++escapes; }, 2);
    constexpr int kEscape = 41;
    bool openMenu = true;
    bool modal = false;
    bool menuShown = false;
    bool boxShown = false;
    auto body = [&] {
        if (openMenu) ImGui::OpenPopup("menu");
        // The menu is asked for once. After that it shows only as long as ImGui keeps it open.
        openMenu = false;
        menuShown = ImGui::BeginPopup("menu");
        if (menuShown) {
            ImGui::MenuItem("Entry");
            ImGui::EndPopup();
        }
        if (modal && !ImGui::IsPopupOpen("box")) ImGui::OpenPopup("box");
        boxShown = ImGui::BeginPopupModal("box");
        if (boxShown) {
            ImGui::TextUnformatted("a box");
            ImGui::EndPopup();
        }
    };
    // A frame without keys opens the menu before Escape arrives.
    Frame({}, {&manager}, body);
    EXPECT_TRUE(menuShown);
    Frame({kEscape, true}, {&manager}, body);
    Frame({kEscape, false}, {&manager}, body);
    // This holds what the body saw in its last run, the release frame, so the menu was closed by
    // then.
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(escapes, 0);
    // With no menu open, Escape is the shortcut.
    Frame({kEscape, true}, {&manager}, body);
    Frame({kEscape, false}, {&manager}, body);
    EXPECT_EQ(escapes, 1);
    // A modal box stays: it has the keyboard.
    modal = true;
    Frame({}, {&manager}, body);
    Frame({kEscape, true}, {&manager}, body);
    Frame({kEscape, false}, {&manager}, body);
    EXPECT_TRUE(boxShown);
    // Still 1 from the press before the box opened.
    EXPECT_EQ(escapes, 1);
}
