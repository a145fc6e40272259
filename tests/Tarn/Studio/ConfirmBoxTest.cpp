#include "HeadlessImGui.h"

#include "Tarn/Studio/ConfirmBoxDelegatorBase.h"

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
    void resolveButtons(int& result) override { result = answer; }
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
    ScriptedBox* box = OpenConfirmBox<ScriptedBox>(0, [&](int r) { callbacks.push_back(r); }, &events);
    EXPECT_EQ(OpenConfirmBox<ScriptedBox>(0, nullptr, &events), box); // arguments dropped
    OtherBox* other = OpenConfirmBox<OtherBox>(ConfirmBoxDelegatorBase::KeepAfterClose, nullptr,
                                               &events);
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

} // namespace
} // namespace Tarn::Studio
