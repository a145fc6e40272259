#pragma once

#include "Studio/Widgets/HeadlessImGui.h"

#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include <gtest/gtest.h>
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"

#include <imgui.h>

#include <functional>
#include <set>

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * Widgets driven by scripted input: the command fixture as the current project, a headless
 * ImGui context, a host window over the left of the display, and helpers that find an item by
 * its id by moving the pointer down a column until ImGui reports it hovered. Every frame is
 * followed by the flush the editor runs. The inspectors' fixture (InspectorTest) adds their
 * registrations.
 */
class WidgetTest : public ::testing::Test {
protected:
    WidgetTest();
    ~WidgetTest() override;

    /// One frame of the body inside the host window, then a flush.
    void frame(const std::function<void()>& body);
    /// The id a label gets inside the host window under the given id scopes.
    ImGuiID id(const char* label, std::initializer_list<const void*> scopes = {});
    /// The id a label gets inside the host window under the named id scopes (PushID of strings).
    ImGuiID idIn(std::initializer_list<const char*> scopes, const char* label);
    /// The id the function computes inside the host window (it pushes what it needs).
    ImGuiID id(const std::function<ImGuiID()>& compute);
    /// Moves the pointer down the column x until the item is hovered; false when never.
    bool locate(ImGuiID item, const std::function<void()>& body, ImVec2* at, float x = 30.0f);
    /// Every item id hovered along the column x.
    std::set<ImGuiID> hovered(const std::function<void()>& body, float x = 30.0f);
    /// A press and a release at the point, one frame each.
    void click(ImVec2 at, const std::function<void()>& body);
    /// Clicks the combo with the id, then row `row` of its popup; false when the combo is missing.
    bool pickRow(ImGuiID combo, int row, const std::function<void()>& body);
    /// Types the text into the active field, then one frame.
    void type(const char* text, const std::function<void()>& body);
    /// Presses and releases Enter.
    void enter(const std::function<void()>& body);
    /// Clicks an empty spot of the host window (leaves the active field).
    void clickAway(const std::function<void()>& body);
    int entries() const;

    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(1280, 1400)};
    CommandFixture f;
    LocaleConfig savedLocale;
};

} // namespace Tarn::Studio::IntegrationUI::Testing
