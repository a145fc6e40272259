/*
 * Plays scripted frames of mouse, keys and time against the ImGuiEx widgets: toasts, combo boxes,
 * section headers, group panels and menus. Most tests hand the fixture a body that draws the
 * widget and copies its place and open state into locals. A first frame finds out where the widget
 * lies, a click goes to that place, and later frames show how it reacted. Time moves only by the
 * DeltaTime of each frame, so fades, expiry and key repeat can be checked against the clock.
 */
#include "HeadlessImGui.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <gtest/gtest.h>
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <functional>
#include <algorithm>
#include <vector>

namespace {

// Indices into the KeysDown array, tied to Dear ImGui's own keys by the fixture's key map; they
// only have to differ from each other.
constexpr int kEnter = 1;
constexpr int kEscape = 2;
constexpr int kDown = 3;
constexpr int kUp = 4;

/// A headless context with a key map and one host window per frame.
class Widgets : public ::testing::Test {
protected:
    Widgets() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
        io.KeyMap[ImGuiKey_UpArrow] = kUp;
    }
    // The context is a member and so still exists while this body runs; clearing here keeps a
    // toast that is still showing out of the next test.
    ~Widgets() override { ImGuiEx::ToastList().clear(); }
    /// One frame with the body drawn in a window at the top left.
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 400));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        // Toasts are windows of their own, so they are drawn after the host window has ended, but
        // before Render closes the frame.
        ImGuiEx::RenderToasts();
        ImGui::Render();
    }
    void frame() {
        frame([] {});
    }
    void key(int index, bool down) { ImGui::GetIO().KeysDown[index] = down; }
    /// Keeps the popup "menu" open at (50, 50) and begins it; end it with EndPopup when true.
    static bool beginMenuPopup() {
        // A popup that was closed is opened again by the next call, so a test that wants it to
        // stay closed must stop calling this.
        if (!ImGui::IsPopupOpen("menu")) ImGui::OpenPopup("menu");
        // Set in each frame, so that an entry's place recorded in one frame still holds for a
        // click in the next.
        ImGui::SetNextWindowPos(ImVec2(50, 50));
        return ImGui::BeginPopup("menu");
    }
    void mouse(ImVec2 pos, bool down) {
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = down;
    }
    /// Clicks at a point: one frame pressed, one released.
    void click(ImVec2 pos, const std::function<void()>& body) {
        // The body is drawn in both frames, so a widget sees the press and the release as separate
        // changes, and what the body recorded afterwards comes from the release frame.
        mouse(pos, true);
        frame(body);
        mouse(pos, false);
        frame(body);
    }
    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(1280, 800)};
};

// Finds a toast by the window name built from its id. The window's record outlives the toast, so
// one that was not drawn in the last frame counts as missing and gives null.
ImGuiWindow* ToastWindow(unsigned id) {
    char name[32];
    std::snprintf(name, sizeof name, "##toast.%u", id);
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active ? window : nullptr;
}

/// The alpha of the toast's background (its first vertex).
int ToastAlpha(unsigned id) {
    ImGuiWindow* window = ToastWindow(id);
    // A missing toast gives -1, which cannot be confused with the alpha 0 of a toast that is fully
    // transparent.
    return window ? static_cast<int>(window->DrawList->VtxBuffer[0].col >> IM_COL32_A_SHIFT) : -1;
}

TEST_F(Widgets, ToastFadesInStaysAndFadesOutThenExpires) {
    frame();
    const unsigned id = ImGuiEx::ShowToast(ImGuiEx::ToastSuccess, "Saved", "");
    const double start = ImGui::GetTime();
    std::vector<std::pair<double, int>> alphas; // (time since start, background alpha)
    while (ImGui::GetTime() - start < 3.2) {
        frame();
        alphas.emplace_back(ImGui::GetTime() - start, ToastAlpha(id));
    }
    // The bands leave gaps around the turning points, such as 0.1 to 0.2 s and 2.97 to 3.01 s,
    // where the result depends on which side of the point a frame of 1/60 s happens to fall.
    for (const auto& [t, alpha] : alphas) {
        if (t < 0.1) { // fading in
            EXPECT_LT(alpha, 200) << t;
        } else if (t > 0.2 && t < 2.8) { // fully shown
            EXPECT_EQ(alpha, 255) << t;
        } else if (t > 2.9 && t < 2.97) { // fading out
            EXPECT_LT(alpha, 200) << t;
        } else if (t > 3.01) { // gone
            EXPECT_EQ(alpha, -1) << t;
        }
    }
    EXPECT_TRUE(ImGuiEx::ToastList().empty());
    // An expired toast has left the list, so its id no longer names anything to dismiss.
    EXPECT_FALSE(ImGuiEx::DismissToast(id));
}

// A toast raised by the callback of a native file dialog: the dialog held that frame for seconds,
// so the next frame comes that much later. The toast still shows for its three seconds, counted
// from the frame that first draws it.
TEST_F(Widgets, ToastRaisedInAFrameThatADialogHeldShowsItsFullTime) {
    frame();
    const unsigned id = ImGuiEx::ShowToast(ImGuiEx::ToastError, "Cannot Open Project", "x.tsproj");
    // Longer than the toast's three seconds: counted from the call to ShowToast, its time would
    // already be over in the next frame, before it was drawn once.
    ImGui::GetIO().DeltaTime = 4.0f; // the dialog was open for four seconds
    frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    const double firstDrawn = ImGui::GetTime();
    ASSERT_NE(ToastWindow(id), nullptr) << "the toast expired before it was ever drawn";
    double lastShown = firstDrawn;
    while (ImGui::GetTime() - firstDrawn < 3.5) {
        frame();
        if (ToastWindow(id) != nullptr) lastShown = ImGui::GetTime();
    }
    // The margin of 0.05 s to either side is three frames of 1/60 s.
    EXPECT_GT(lastShown - firstDrawn, 2.95);
    EXPECT_LT(lastShown - firstDrawn, 3.05);
    EXPECT_TRUE(ImGuiEx::ToastList().empty());
}

TEST_F(Widgets, ToastsStackUpwardsTenPixelsApartAndDismissKeepsOrder) {
    frame();
    const unsigned a = ImGuiEx::ShowToast(ImGuiEx::ToastInfo, "First", "one");
    const unsigned b = ImGuiEx::ShowToast(ImGuiEx::ToastWarning, "Second", "two");
    const unsigned c = ImGuiEx::ShowToast(ImGuiEx::ToastError, "", "three");
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    for (int i = 0; i < 3; ++i) frame(); // auto-resized windows settle
    ImGuiWindow* wa = ToastWindow(a);
    ImGuiWindow* wb = ToastWindow(b);
    ImGuiWindow* wc = ToastWindow(c);
    ASSERT_TRUE(wa && wb && wc);
    // The first toast sits 20 pixels from the right and bottom edges, so it ends at 1260, 780. If
    // it were 50 high, its top would be at 730 and the next toast would end at 720.
    EXPECT_FLOAT_EQ(wa->Pos.x + wa->Size.x, 1280 - 20);
    EXPECT_FLOAT_EQ(wa->Pos.y + wa->Size.y, 800 - 20);
    EXPECT_FLOAT_EQ(wb->Pos.y + wb->Size.y, wa->Pos.y - 10);
    EXPECT_FLOAT_EQ(wc->Pos.y + wc->Size.y, wb->Pos.y - 10);

    EXPECT_TRUE(ImGuiEx::DismissToast(b));
    // A dismissed toast leaves the list at once, without a frame in between, and the remaining
    // ones keep their order.
    ASSERT_EQ(ImGuiEx::ToastList().size(), 2u);
    EXPECT_EQ(ImGuiEx::ToastList()[0].id, a);
    EXPECT_EQ(ImGuiEx::ToastList()[1].id, c);

    // A duration below the minimum lasts 0.3 s.
    ImGuiEx::ToastDesc brief;
    brief.duration = 0.05;
    const unsigned d = ImGuiEx::Toast(brief);
    // The limit is applied when the toast is added: its end already lies 0.3 s after its start,
    // not 0.05 s.
    EXPECT_DOUBLE_EQ(ImGuiEx::ToastList().back().end - ImGuiEx::ToastList().back().start, 0.3);
    EXPECT_EQ(ImGuiEx::ToastList().back().id, d);
}

TEST_F(Widgets, FilteredComboOpensEditsAcceptsAndCancels) {
    // A copy taken while the list is open, because BeginFilteredCombo returns null in frames where
    // it is closed.
    ImGuiEx::FilteredComboState seen;
    bool endResult = false;
    bool open = false;
    ImRect comboRect;
    auto body = [&] {
        ImGuiEx::FilteredComboState* state = ImGuiEx::BeginFilteredCombo("Finder", "current");
        if (!state) {
            // While the combo is closed its own field is the last item drawn; once open, the last
            // item belongs to the list, so the place is recorded only here.
            comboRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            open = false;
            return;
        }
        open = true;
        seen = *state;
        ImGuiEx::SelectableRow("row", false);
        endResult = ImGuiEx::EndFilteredCombo();
    };
    frame(body);
    EXPECT_FALSE(open);
    click(comboRect.GetCenter(), body);
    ASSERT_TRUE(open);
    // An event belongs to the frame that reports it: opened in this one, and none again two frames
    // later.
    EXPECT_EQ(seen.event, ImGuiEx::ComboOpened);
    // Moves the pointer off the list, so that what follows comes from the keyboard alone.
    mouse(ImVec2(-100, -100), false);
    frame(body);
    frame(body);
    EXPECT_EQ(seen.event, ImGuiEx::ComboNone);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput); // the field has the keyboard

    // One queued character makes one edit event; the text stays in the state while the event is
    // gone a frame later.
    ImGui::GetIO().AddInputCharacter('k');
    frame(body);
    EXPECT_EQ(seen.event, ImGuiEx::ComboEdited);
    EXPECT_EQ(seen.text, "k");
    frame(body);
    EXPECT_EQ(seen.event, ImGuiEx::ComboNone);

    key(kEnter, true);
    frame(body);
    // Released before the next frame, so that the combo sees a single press and not a held key.
    key(kEnter, false);
    EXPECT_EQ(seen.event, ImGuiEx::ComboAccepted);
    EXPECT_TRUE(endResult); // closed in that frame
    frame(body);
    EXPECT_FALSE(open);

    // Opened again: a fresh state; Escape cancels.
    click(comboRect.GetCenter(), body);
    ASSERT_TRUE(open);
    EXPECT_EQ(seen.event, ImGuiEx::ComboOpened);
    EXPECT_EQ(seen.text, "");
    key(kEscape, true);
    frame(body);
    key(kEscape, false);
    EXPECT_EQ(seen.event, ImGuiEx::ComboCancelled);
    frame(body);
    EXPECT_FALSE(open);
}

TEST_F(Widgets, FilteredComboRepeatsHeldDownAtTheKeyRate) {
    int downs = 0;
    int frames = 0;
    ImRect comboRect;
    auto body = [&] {
        ImGuiEx::FilteredComboState* state = ImGuiEx::BeginFilteredCombo("Finder", "current");
        if (!state) {
            comboRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            return;
        }
        // A value of 1 marks a frame in which the selection should move down, so the count is the
        // number of steps.
        if (state->navigation == 1) ++downs;
        ImGuiEx::EndFilteredCombo();
    };
    frame(body);
    click(comboRect.GetCenter(), body);
    key(kDown, true);
    const double start = ImGui::GetTime();
    while (ImGui::GetTime() - start < 0.5) {
        frame(body);
        ++frames;
    }
    key(kDown, false);
    // One press, then after the repeat delay one every repeat interval.
    const ImGuiIO& io = ImGui::GetIO();
    // With a delay of 0.275 s and an interval of 0.05 s, 0.225 / 0.05 = 4.5 is cut to 4, so five
    // steps are expected. One step either way is allowed, because frames do not fall exactly on
    // the repeat times.
    const int expected = 1 + static_cast<int>((0.5 - io.KeyRepeatDelay) / io.KeyRepeatRate);
    EXPECT_NEAR(downs, expected, 1);
    // Half a second is about 30 frames, so a combo that stepped in every frame would go far beyond
    // this bound.
    EXPECT_LT(downs, frames / 2);
}

TEST_F(Widgets, ComboHeightFlagsLimitTheVisibleRows) {
    struct Case {
        ImGuiComboFlags flags;
        float rows;
    };
    // The popup's height is a number of rows times the frame height. The 50 entries exceed even
    // the largest limit of 20, so each list has to scroll.
    for (Case c : {Case{0, 8}, Case{ImGuiComboFlags_HeightSmall, 4},
                   Case{ImGuiComboFlags_HeightLarge, 20}}) {
        ImRect comboRect;
        bool open = false;
        auto body = [&] {
            // Gives the combo of each case its own id, so no state is carried over from the case
            // before.
            ImGui::PushID(static_cast<int>(c.flags));
            open = ImGuiEx::BeginCombo("list", "preview", c.flags);
            if (!open) comboRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            if (open) {
                for (int i = 0; i < 50; ++i) {
                    ImGui::PushID(i);
                    ImGuiEx::SelectableRow("entry", false);
                    ImGui::PopID();
                }
                ImGuiEx::EndPopupFramed();
            }
            ImGui::PopID();
        };
        frame(body);
        click(comboRect.GetCenter(), body);
        mouse(ImVec2(-100, -100), false);
        for (int i = 0; i < 3; ++i) frame(body);
        ASSERT_TRUE(open);
        // Dear ImGui names combo popups by their depth, so each case's list uses this same window;
        // that is why the list is closed at the end of the loop body.
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        ASSERT_NE(popup, nullptr);
        EXPECT_FLOAT_EQ(popup->Size.y, c.rows * ImGui::GetFrameHeight()) << c.flags;
        EXPECT_GT(popup->ScrollMax.y, 0.0f);
        key(kEscape, true);
        frame(body);
        key(kEscape, false);
        frame(body);
    }
}

TEST_F(Widgets, ClickInsideAModalOutsideAnOpenComboClosesTheList) {
    ImRect comboRect;
    bool open = false;
    auto body = [&] {
        if (!ImGui::IsPopupOpen("modal")) ImGui::OpenPopup("modal");
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        if (ImGui::BeginPopupModal("modal", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
            open = ImGuiEx::BeginCombo("inner", "preview");
            if (!open) comboRect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            if (open) {
                ImGuiEx::SelectableRow("entry", false);
                ImGuiEx::EndPopupFramed();
            }
            ImGui::EndPopup();
        }
    };
    frame(body);
    // Two frames are drawn before the click, so that the modal is in place and the recorded
    // rectangle can be aimed at.
    frame(body);
    click(comboRect.GetCenter(), body);
    frame(body);
    ASSERT_TRUE(open);
    // The modal covers 100 to 400 in both directions, so this point is 20 pixels inside its lower
    // right corner.
    click(ImVec2(380, 380), body); // inside the modal, away from the list
    frame(body);
    EXPECT_FALSE(open);
    // With this flag Dear ImGui ignores the name and asks whether any popup is open at this level,
    // so the check does not depend on the id the name would get outside the body.
    EXPECT_TRUE(ImGui::IsPopupOpen("modal", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(Widgets, SectionHeaderTogglesAndKeepsItsState) {
    // Starts as true, so the first check can only pass on the value the header itself returned.
    bool open = true;
    ImRect header;
    auto body = [&] {
        open = ImGuiEx::SectionHeader("Details");
        header = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    frame(body);
    EXPECT_FALSE(open); // closed by default
    click(ImVec2(header.Min.x + 40, header.Min.y + 5), body);
    EXPECT_TRUE(open);
    // Frames without a click show that the state is remembered by the header and not tied to the
    // click.
    for (int i = 0; i < 3; ++i) frame(body);
    EXPECT_TRUE(open);
    click(ImVec2(header.Min.x + 40, header.Min.y + 5), body);
    EXPECT_FALSE(open);
}

TEST_F(Widgets, NestedGroupPanelsDrawTheOuterBackgroundFirst) {
    const ImU32 outer = IM_COL32(10, 20, 30, 255);
    const ImU32 inner = IM_COL32(40, 50, 60, 255);
    std::vector<ImU32> order;
    frame([&] {
        ImGuiEx::BeginGroupPanel(ImVec2(8, 8));
        ImGui::TextUnformatted("outer");
        ImGuiEx::BeginGroupPanel(ImVec2(4, 4));
        ImGui::TextUnformatted("inner");
        // The inner panel ends first, so its background colour is handed over before the outer
        // one's. Drawn in that order, the outer background would cover the inner panel.
        ImGuiEx::EndGroupPanel(inner, 0.0f);
        ImGuiEx::EndGroupPanel(outer, 0.0f);
        const ImDrawList* list = ImGui::GetWindowDrawList();
        // Merging draw channels reorders the indices and leaves the vertices where they were, so
        // only a walk over the indices shows what is painted first.
        for (ImDrawIdx index : list->IdxBuffer) { // drawing order after the merge
            const ImDrawVert& v = list->VtxBuffer[index];
            // Repeats of a colour are folded into one entry, so the expected pair means that all
            // of the outer background comes before all of the inner one.
            if ((v.col == outer || v.col == inner) && (order.empty() || order.back() != v.col))
                order.push_back(v.col);
        }
    });
    EXPECT_EQ(order, (std::vector<ImU32>{outer, inner}));
}

TEST_F(Widgets, MenusOpenByClickOrHoverAndItemsToggle) {
    bool toggled = false;
    bool hoverOpen = false;
    bool clickOpen = false;
    ImRect hoverEntry;
    ImRect clickEntry;
    ImRect item;
    auto body = [&] {
        if (!beginMenuPopup()) return;
        ImGuiEx::MenuItem("Toggle", nullptr, "Ctrl+T", &toggled);
        item = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // Taken before the entry is drawn: once its submenu is open, the last item may be one
        // inside the submenu. The rectangle of 60 by one frame height only has to cover a point on
        // the entry.
        const ImVec2 clickAt = ImGui::GetCursorScreenPos();
        clickOpen = ImGuiEx::BeginMenuClick("Click");
        if (clickOpen) {
            ImGuiEx::MenuItem("Other");
            ImGuiEx::EndMenuFramed();
        }
        clickEntry = ImRect(clickAt, clickAt + ImVec2(60, ImGui::GetFrameHeight()));
        const ImVec2 hoverAt = ImGui::GetCursorScreenPos();
        hoverOpen = ImGuiEx::BeginMenu("Hover");
        if (hoverOpen) {
            ImGuiEx::MenuItem("Inner");
            ImGuiEx::EndMenuFramed();
        }
        hoverEntry = ImRect(hoverAt, hoverAt + ImVec2(60, ImGui::GetFrameHeight()));
        ImGui::EndPopup();
    };
    frame(body);
    frame(body);
    // Items toggle their flag and keep the popup open.
    click(item.GetCenter(), body);
    EXPECT_TRUE(toggled);
    click(item.GetCenter(), body);
    // The second click turns the flag off again, so the item flips the value and does not merely
    // set it.
    EXPECT_FALSE(toggled);
    EXPECT_TRUE(ImGui::IsPopupOpen("menu", ImGuiPopupFlags_AnyPopupId));

    // The click menu ignores hovering and opens on a click.
    mouse(clickEntry.GetCenter(), false);
    frame(body);
    frame(body);
    // The pointer has rested on the entry for two frames, which would be the time for a hover menu
    // to react.
    EXPECT_FALSE(clickOpen);
    click(clickEntry.GetCenter(), body);
    frame(body);
    EXPECT_TRUE(clickOpen);
    EXPECT_FALSE(hoverOpen);

    // With a menu of the set open, hovering another entry opens that one instead.
    mouse(hoverEntry.GetCenter(), false);
    // Several frames, because the open submenu has to close and the other one has to open before
    // the result can be read.
    for (int i = 0; i < 3; ++i) frame(body);
    EXPECT_TRUE(hoverOpen);
    EXPECT_FALSE(clickOpen);
}

TEST_F(Widgets, ADisabledMenuLooksDisabledAndDoesNotOpen) {
    // The vertex colours each entry drew, its label and arrow among them.
    std::vector<ImU32> shownColors, offColors;
    bool offOpen = false;
    ImRect offEntry;
    auto colorsOf = [](int from) {
        const ImDrawList* list = ImGui::GetWindowDrawList();
        std::vector<ImU32> colors;
        for (int i = from; i < list->VtxBuffer.Size; ++i) colors.push_back(list->VtxBuffer[i].col);
        return colors;
    };
    auto body = [&] {
        if (!beginMenuPopup()) return;
        // The buffer's size before an entry is drawn marks where its vertices begin. A submenu
        // draws into its own window's list and is ended before the colours are read, so only the
        // entry itself is collected.
        int from = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        if (ImGuiEx::BeginMenu("Shown", true)) ImGuiEx::EndMenuFramed();
        shownColors = colorsOf(from);
        from = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        offOpen = ImGuiEx::BeginMenu("Off", false);
        if (offOpen) ImGuiEx::EndMenuFramed();
        offColors = colorsOf(from);
        offEntry = ImRect(at, at + ImVec2(60, ImGui::GetFrameHeight()));
        ImGui::EndPopup();
    };
    frame(body);
    frame(body);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    auto has = [](const std::vector<ImU32>& colors, ImU32 c) {
        return std::find(colors.begin(), colors.end(), c) != colors.end();
    };
    // The enabled entry is the control: finding the text colour there shows that its absence from
    // the disabled entry is not a fault of the search.
    EXPECT_TRUE(has(shownColors, text));
    EXPECT_FALSE(has(offColors, text)) << "the disabled entry draws text in the enabled colour";
    EXPECT_TRUE(has(offColors, disabled));
    mouse(offEntry.GetCenter(), false);
    // Hovering and clicking are both tried, since either of them could open a menu.
    for (int i = 0; i < 3; ++i) frame(body);
    click(offEntry.GetCenter(), body);
    EXPECT_FALSE(offOpen);
}

TEST_F(Widgets, ChoosingAMenuEntryClicksNothingBeneathIt) {
    // A panel row that takes clicks also where other items overlap it (as the hierarchy's rows),
    // lying under an entry of an open menu.
    bool menuOpen = true;
    int chosen = 0;
    int rowClicks = 0;
    ImRect entry;
    auto body = [&] {
        if (menuOpen && beginMenuPopup()) {
            if (ImGui::MenuItem("Entry")) {
                ++chosen;
                // The helper would open the popup again in the next frame, so the body has to stop
                // calling it once the entry is chosen.
                menuOpen = false;
            }
            entry = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::EndPopup();
        }
        // Places the row in the host window at the entry's height. The popup is drawn earlier in
        // the same frame, so the entry's rectangle is already known here.
        ImGui::SetCursorScreenPos(ImVec2(0, entry.Min.y));
        ImGui::InvisibleButton("row", ImVec2(400, entry.GetHeight()));
        const bool released = ImGuiEx::IsMouseReleasedHere(ImGuiMouseButton_Left);
        // Both conditions must hold in the same frame. The hover test accepts overlapped items, so
        // the result of IsMouseReleasedHere has to keep a release meant for the menu away from the
        // row.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped) && released) ++rowClicks;
    };
    frame(body);
    frame(body);
    click(entry.GetCenter(), body);
    frame(body);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(rowClicks, 0);
    // The same place clicked again, the menu closed: the row takes it.
    click(entry.GetCenter(), body);
    // Also shows that the row does lie under that point, so the zero counted before was not a
    // click that missed it.
    EXPECT_EQ(rowClicks, 1);
}

TEST_F(Widgets, ClickOnAnItemOfASubmenuInsideAPopupIsConfirmed) {
    bool subOpen = false;
    int clicked = 0;
    ImRect subEntry;
    ImRect innerItem;
    auto body = [&] {
        if (!beginMenuPopup()) return;
        ImGuiEx::MenuItem("First");
        const ImVec2 at = ImGui::GetCursorScreenPos();
        subOpen = ImGuiEx::BeginMenu("Sub");
        subEntry = ImRect(at, at + ImVec2(40, ImGui::GetFrameHeight()));
        if (subOpen) {
            // Takes the submenu's first row, so Inner lies lower than that and the pointer has to
            // travel down inside the submenu.
            ImGuiEx::MenuItem("Before");
            if (ImGuiEx::MenuItem("Inner")) ++clicked;
            innerItem = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGuiEx::EndMenuFramed();
        }
        ImGui::EndPopup();
    };
    frame(body);
    frame(body);
    mouse(subEntry.GetCenter(), false);
    for (int i = 0; i < 3; ++i) frame(body);
    ASSERT_TRUE(subOpen);
    // The rectangle stays empty until the submenu has drawn the item, so a width above zero means
    // there is a real place to aim at.
    ASSERT_GT(innerItem.GetWidth(), 0.0f);
    // Move along the entry's row into the submenu, then onto the item, and click it.
    mouse(ImVec2(innerItem.Min.x + 4, subEntry.GetCenter().y), false);
    // Going sideways first keeps the pointer off the other entries of the parent menu, where
    // hovering could close the submenu on the way.
    frame(body);
    mouse(innerItem.GetCenter(), false);
    frame(body);
    frame(body);
    ASSERT_TRUE(subOpen);
    click(innerItem.GetCenter(), body);
    // The body runs for the press and for the release, and only one of the two frames may report
    // the click.
    EXPECT_EQ(clicked, 1);
}

} // namespace
