/*
 * Drives widget code through a headless ImGui by faking pointer and keyboard input and running
 * whole frames around a caller's body. The input helpers set IO state and then call frame(), which
 * draws the body in a fixed host window and flushes the command manager, so results can be read
 * right after a helper returns. Ids are computed in a window of the same name, which makes them
 * match those the body produces. The pointer position, active field and open popups carry over
 * from one helper to the next.
 */
#include "WidgetTestSupport.h"

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

#include <imgui_internal.h>

namespace Tarn::Studio::IntegrationUI::Testing {

namespace {
// Shared by the host window's height and the pointer scans, so a scan covers the full window.
constexpr float kHeight = 1400.0f;
constexpr int kEnterKey = 1;
} // namespace

// The locale is copied before the body runs, because tests may change the global one; the
// destructor puts it back.
WidgetTest::WidgetTest() : savedLocale(LocaleConfig::Current()) {
    DocumentContext::Instance().SetCurrentProject(f.project);
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey;
    Manager().Flush();
}

// The body runs while the fixture `f` is still alive, so the document context lets go of the
// project before it is destroyed.
WidgetTest::~WidgetTest() {
    ConfirmBoxes::Clear();
    DocumentContext::Instance().SetCurrentProject(nullptr);
    LocaleConfig::Current() = savedLocale;
    Manager().Reset();
}

void WidgetTest::frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, kHeight));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    body();
    // Must come before End(), while the body's own scopes are the ones being counted.
    EXPECT_EQ(GImGui->DisabledStackSize, 0) << "a disabled scope was left open";
    ImGui::End();
    ImGui::Render();
    Manager().Flush();
}

// Scopes are pushed from outermost to innermost and hashed by pointer value, not by text. The
// frame passes without the widget body, and ImGui deactivates an item that is not submitted, so
// fetch ids before starting an edit.
ImGuiID WidgetTest::id(const char* label, std::initializer_list<const void*> scopes) {
    ImGuiID result = 0;
    ImGui::NewFrame();
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    for (const void* scope : scopes) ImGui::PushID(scope);
    result = ImGui::GetID(label);
    for (std::size_t i = 0; i < scopes.size(); ++i) ImGui::PopID();
    ImGui::End();
    ImGui::EndFrame();
    return result;
}

ImGuiID WidgetTest::id(const std::function<ImGuiID()>& compute) {
    ImGui::NewFrame();
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
    const ImGuiID result = compute();
    ImGui::End();
    ImGui::EndFrame();
    return result;
}

ImGuiID WidgetTest::idIn(std::initializer_list<const char*> scopes, const char* label) {
    return id([&] {
        // A const char* argument selects the PushID overload that hashes the characters, so equal
        // text gives equal ids whatever its address.
        for (const char* scope : scopes) ImGui::PushID(scope);
        const ImGuiID result = ImGui::GetID(label);
        for (std::size_t i = 0; i < scopes.size(); ++i) ImGui::PopID();
        return result;
    });
}

bool WidgetTest::locate(ImGuiID item, const std::function<void()>& body, ImVec2* at, float x) {
    // Steps of 3 pixels are finer than a normal row, so none is jumped over. A miss costs 466
    // frames, from y = 2 to 1397. On success the pointer stays on the item.
    for (float y = 2.0f; y < kHeight; y += 3.0f) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        frame(body);
        if (GImGui->HoveredId == item) {
            *at = ImVec2(x, y);
            return true;
        }
    }
    return false;
}

std::set<ImGuiID> WidgetTest::hovered(const std::function<void()>& body, float x) {
    std::set<ImGuiID> ids;
    for (float y = 2.0f; y < kHeight; y += 3.0f) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        frame(body);
        // Id 0 means nothing is hovered. A tall item is hit at several steps, and the set keeps it
        // once.
        if (GImGui->HoveredId != 0) ids.insert(GImGui->HoveredId);
    }
    return ids;
}

void WidgetTest::click(ImVec2 at, const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = true;
    frame(body);
    io.MouseDown[0] = false;
    frame(body);
}

bool WidgetTest::pickRow(ImGuiID combo, int row, const std::function<void()>& body) {
    ImVec2 at;
    if (!locate(combo, body, &at)) return false;
    click(at, body);
    // Gives the opened popup a further frame to be laid out before its position is read.
    frame(body);
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.empty() || g.OpenPopupStack.back().Window == nullptr) return false;
    const ImVec2 start = g.OpenPopupStack.back().Window->DC.CursorStartPos;
    // Rows are taken to be one frame height apart, starting at the popup's content origin: with a
    // height of 19, row 2 is aimed at 47.5 pixels down.
    const ImVec2 target(start.x + 20.0f, start.y + ImGui::GetFrameHeight() * (float(row) + 0.5f));
    ImGui::GetIO().MousePos = target;
    frame(body);
    click(target, body);
    return true;
}

void WidgetTest::type(const char* text, const std::function<void()>& body) {
    for (const char* c = text; *c != '\0'; ++c) {
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
    }
    frame(body);
}

// The second frame registers the release, so a later call counts as a new press.
void WidgetTest::enter(const std::function<void()>& body) {
    ImGui::GetIO().KeysDown[kEnterKey] = true;
    frame(body);
    ImGui::GetIO().KeysDown[kEnterKey] = false;
    frame(body);
}

void WidgetTest::clickAway(const std::function<void()>& body) {
    // Near the bottom right corner of the 640 by 1400 window, below where content usually ends.
    click(ImVec2(630.0f, kHeight - 4.0f), body);
}

int WidgetTest::entries() const { return Manager().History().Size(); }

} // namespace Tarn::Studio::IntegrationUI::Testing
