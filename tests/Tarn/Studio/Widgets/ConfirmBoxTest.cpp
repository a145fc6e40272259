#include "HeadlessImGui.h"

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tarn::Studio {
namespace {

/// A box whose buttons answer whatever the test sets, recording how it was closed.
struct ScriptedBox : ConfirmBoxDelegatorBase {
    explicit ScriptedBox(std::vector<std::string>* events) : events(events) {}
    ~ScriptedBox() override { events->push_back("deleted"); }
    void onRender() override { events->push_back("render"); }
    void onClose(int result) override { events->push_back("close " + std::to_string(result)); }
    void resolveButtons(int* result, bool, bool) override { *result = answer; }
    const char* title() override { return "Scripted"; }
    std::vector<std::string>* events;
    int answer = 0;
};

struct OtherBox : ScriptedBox {
    using ScriptedBox::ScriptedBox;
};

class ConfirmBox : public ::testing::Test {
protected:
    void TearDown() override { ConfirmBoxes::Clear(); }
    void frame() {
        ImGui::NewFrame();
        RenderConfirmBoxes();
        ImGui::Render();
    }
    Testing::HeadlessImGui imgui{ImVec2(800, 600)};
};

TEST_F(ConfirmBox, OneBoxPerClassDrawnUntilAResultClosesItOnce) {
    std::vector<std::string> events;
    std::vector<int> callbacks;
    ScriptedBox* box = OpenConfirmBox<ScriptedBox>(
            0, [&](int r) { callbacks.push_back(r); }, &events);
    EXPECT_EQ(OpenConfirmBox<ScriptedBox>(0, nullptr, &events), box); // arguments dropped
    OtherBox* other =
            OpenConfirmBox<OtherBox>(ConfirmBoxDelegatorBase::KeepAfterClose, nullptr, &events);
    EXPECT_NE(static_cast<ScriptedBox*>(other), box);
    EXPECT_EQ(ConfirmBoxes::Count(), 2u);
    EXPECT_TRUE(box->flags & ConfirmBoxDelegatorBase::OpenRequested);

    frame();
    EXPECT_FALSE(box->flags & ConfirmBoxDelegatorBase::OpenRequested);
    EXPECT_EQ(std::count(events.begin(), events.end(), "render"), 2); // stacked, both drawn

    box->answer = 2;
    frame();
    EXPECT_EQ(callbacks, std::vector<int>{2});
    EXPECT_EQ(std::count(events.begin(), events.end(), "close 2"), 1);
    EXPECT_EQ(events.back(), "deleted");
    EXPECT_EQ(ConfirmBoxes::Count(), 1u);

    // The box stacked above the closed one comes back; kept after closing, it can be opened
    // again, and it is closed once per opening.
    frame();
    EXPECT_EQ(std::count(events.begin(), events.end(), "render"), 4);
    other->answer = 1;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(std::count(events.begin(), events.end(), "close 1"), 1);
    EXPECT_EQ(ConfirmBoxes::Count(), 1u);
    EXPECT_EQ(OpenConfirmBox<OtherBox>(0, nullptr, &events), other);
    frame();
    EXPECT_EQ(std::count(events.begin(), events.end(), "close 1"), 2);
    ConfirmBoxes::Clear(); // before the event list goes
}

TEST(ConfirmBoxButtons, ConfirmWinsOverCancelAndNoPressKeepsTheResult) {
    struct Plain : ConfirmBoxDelegatorBase {};
    Plain box;
    struct Case {
        bool confirm;
        bool cancel;
        int before;
        int after;
    };
    for (Case c : {Case{true, true, 0, 2}, Case{false, true, 0, 1}, Case{true, false, 0, 2},
                   Case{false, false, 0, 0}, Case{false, false, 3, 3}}) {
        int result = c.before;
        box.resolveButtons(&result, c.confirm, c.cancel);
        EXPECT_EQ(result, c.after) << c.confirm << c.cancel << c.before;
    }
}

TEST(ConfirmBoxWidth, NarrowBeatsWide) {
    struct Plain : ConfirmBoxDelegatorBase {};
    Plain box;
    using B = ConfirmBoxDelegatorBase;
    struct Case {
        std::uint32_t flags;
        float width;
    };
    for (Case c : {Case{0, 320.0f}, Case{B::Narrow, 240.0f}, Case{B::Wide, 480.0f},
                   Case{B::Narrow | B::Wide, 240.0f}}) {
        box.flags = c.flags;
        EXPECT_EQ(box.width(), c.width) << c.flags;
    }
}

/// A box on the standard buttons whose confirm state and body the test controls.
struct GatedBox : ConfirmBoxDelegatorBase {
    explicit GatedBox(int* renders) : renders(renders) {}
    void onRender() override {
        ++*renders;
        if (removeSelf) ConfirmBoxes::Remove(id);
    }
    bool isConfirmEnabled() override { return enabled; }
    const char* title() override { return nullptr; } // a null title prints as nothing
    int* renders;
    bool enabled = false;
    bool removeSelf = false;
    int value = 0;
};

TEST_F(ConfirmBox, AutoConfirmClosesInTheFirstFrameItIsEnabled) {
    int renders = 0;
    std::vector<int> results;
    GatedBox* box = OpenConfirmBox<GatedBox>(
            ConfirmBoxDelegatorBase::AutoConfirm, [&](int r) { results.push_back(r); }, &renders);
    frame();
    frame();
    EXPECT_TRUE(results.empty()); // waits while disabled
    EXPECT_EQ(renders, 2);
    box->enabled = true;
    frame();
    EXPECT_EQ(results, std::vector<int>{2});
    EXPECT_EQ(ConfirmBoxes::Count(), 0u);

    // Already enabled at the first frame: closed right away.
    OpenConfirmBox<GatedBox>(
            ConfirmBoxDelegatorBase::AutoConfirm | ConfirmBoxDelegatorBase::NoCancelButton,
            [&](int r) { results.push_back(r); }, &renders)
            ->enabled = true;
    frame();
    EXPECT_EQ(results, (std::vector<int>{2, 2}));
    EXPECT_EQ(ConfirmBoxes::Count(), 0u);
}

TEST_F(ConfirmBox, KeptBoxReopensWithItsStateAndDisabledConfirmNeverCloses) {
    int renders = 0;
    GatedBox* box =
            OpenConfirmBox<GatedBox>(ConfirmBoxDelegatorBase::KeepAfterClose, nullptr, &renders);
    box->value = 7;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(renders, 3); // Confirm disabled: still open
    ConfirmBoxes::Remove(box->id);
    EXPECT_EQ(ConfirmBoxes::Count(), 0u); // outside a pass: removed at once
    box = OpenConfirmBox<GatedBox>(ConfirmBoxDelegatorBase::KeepAfterClose, nullptr, &renders);
    box->value = 9;
    box->flags |= ConfirmBoxDelegatorBase::AutoConfirm;
    box->enabled = true;
    frame();
    EXPECT_EQ(ConfirmBoxes::Count(), 1u); // closed but kept
    EXPECT_EQ(OpenConfirmBox<GatedBox>(0, nullptr, &renders)->value, 9);
}

TEST_F(ConfirmBox, ABoxRemovingItselfWhileDrawnLeavesThePassIntact) {
    int renders = 0;
    std::vector<std::string> events;
    GatedBox* box = OpenConfirmBox<GatedBox>(0, nullptr, &renders);
    ScriptedBox* other = OpenConfirmBox<ScriptedBox>(0, nullptr, &events);
    box->removeSelf = true;
    const auto removedId = box->id; // the box is gone after the pass
    frame();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "render"), 1); // stacked box still drawn
    EXPECT_EQ(ConfirmBoxes::Find(removedId), nullptr);
    EXPECT_EQ(ConfirmBoxes::Count(), 1u);
    // The stacked box lost its place with the box below it and is served again from the next
    // pass on.
    frame();
    frame();
    EXPECT_EQ(std::count(events.begin(), events.end(), "render"), 2);
    EXPECT_EQ(ConfirmBoxes::Find(other->id), other);
    ConfirmBoxes::Clear();
}

} // namespace
} // namespace Tarn::Studio
