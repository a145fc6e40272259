/*
 * Keeps a process-wide list of toasts and draws it with Dear ImGui. ShowToast appends to the list,
 * and RenderToasts, called once per frame, removes what has expired, starts the clock of toasts
 * that have none yet and draws the rest from the bottom up. Default titles are copied in when a
 * toast is made, while icons are looked up at drawing time, so a changed icon also shows on toasts
 * already up.
 */
#include "Tarn/Studio/IntegrationUI/ImGuiExToast.h"

#include <array>

#include <imgui.h>

namespace ImGuiEx {

namespace {

constexpr std::int32_t kKinds = 5;

struct ToastState {
    std::vector<Toast> toasts;
    std::array<std::string, kKinds> titles;
    std::array<std::string, kKinds> icons;
    std::int32_t lastId = 0;
};

ToastState& State() {
    static ToastState state;
    return state;
}

bool ValidKind(std::int32_t kind) { return kind >= 0 && kind < kKinds; }

const ImVec4 kKindColors[kKinds] = {
        {0.6f, 0.6f, 0.6f, 1.0f}, {0.35f, 0.65f, 1.0f, 1.0f}, {0.3f, 0.85f, 0.4f, 1.0f},
        {1.0f, 0.75f, 0.2f, 1.0f}, {1.0f, 0.35f, 0.35f, 1.0f}};

} // namespace

std::int32_t ShowToast(std::int32_t kind, const std::string& title, const std::string& body) {
    ToastState& state = State();
    Toast toast;
    toast.id = ++state.lastId;
    // An unknown kind becomes 1, so the stored kind is a valid index for the titles, icons and
    // colours read later.
    toast.kind = ValidKind(kind) ? kind : 1;
    toast.title = title.empty() ? state.titles[static_cast<std::size_t>(toast.kind)] : title;
    toast.body = body;
    // GetTime needs a context. Without one the start stays at -1 and the first RenderToasts sets
    // it, so the waiting time does not use up the toast's life.
    if (ImGui::GetCurrentContext() != nullptr) {
        toast.start = ImGui::GetTime();
    }
    state.toasts.push_back(std::move(toast));
    return state.lastId;
}

void RenderToasts() {
    ToastState& state = State();
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    const double now = ImGui::GetTime();
    // A negative start means the clock has not begun, so such a toast is kept. One started at 10.0
    // with duration 3.0 goes once the time reaches 13.0.
    std::erase_if(state.toasts, [now](const Toast& toast) {
        return toast.start >= 0.0 && now - toast.start >= toast.duration;
    });
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float padding = 10.0f;
    float y = viewport->WorkPos.y + viewport->WorkSize.y - padding;
    int index = 0;
    // Newest at the bottom, older ones stacked above it.
    for (auto it = state.toasts.rbegin(); it != state.toasts.rend(); ++it, ++index) {
        Toast& toast = *it;
        if (toast.start < 0.0) {
            toast.start = now;
        }
        // The toast fades over its last half second: with 0.25 s left alpha is 0.5, and the
        // background is drawn at 0.425.
        const float left = static_cast<float>(toast.duration - (now - toast.start));
        const float alpha = left < 0.5f ? (left > 0.0f ? left / 0.5f : 0.0f) : 1.0f;
        ImGui::SetNextWindowBgAlpha(0.85f * alpha);
        // The pivot (1, 1) puts the window's lower right corner at this point, so y is the bottom
        // edge of the next toast.
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - padding, y),
                                ImGuiCond_Always, ImVec2(1.0f, 1.0f));
        char name[32];
        // The window is named after the toast's id and not its place in the stack, so it stays the
        // same ImGui window when its neighbours expire.
        std::snprintf(name, sizeof(name), "##toast%d", toast.id);
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
        if (ImGui::Begin(name, nullptr, flags)) {
            ImVec4 color = kKindColors[toast.kind];
            color.w *= alpha;
            const std::string& icon = state.icons[static_cast<std::size_t>(toast.kind)];
            if (!icon.empty()) {
                ImGui::TextColored(color, "%s", icon.c_str());
                ImGui::SameLine();
            }
            ImGui::TextColored(color, "%s", toast.title.c_str());
            if (!toast.body.empty()) {
                ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
                ImGui::TextUnformatted(toast.body.c_str());
                ImGui::PopTextWrapPos();
            }
            // The height belongs to the current window, so it must be read before End. The next
            // toast sits 5 pixels above this one.
            y -= ImGui::GetWindowHeight() + padding * 0.5f;
        }
        // End is due whatever Begin returned.
        ImGui::End();
    }
}

void SetToastTitle(std::int32_t kind, const std::string& text) {
    if (ValidKind(kind)) {
        State().titles[static_cast<std::size_t>(kind)] = text;
    }
}

void SetToastIcon(std::int32_t kind, const std::string& text) {
    if (ValidKind(kind)) {
        State().icons[static_cast<std::size_t>(kind)] = text;
    }
}

const std::string& GetToastTitle(std::int32_t kind) {
    static const std::string none;
    return ValidKind(kind) ? State().titles[static_cast<std::size_t>(kind)] : none;
}

const std::string& GetToastIcon(std::int32_t kind) {
    static const std::string none;
    return ValidKind(kind) ? State().icons[static_cast<std::size_t>(kind)] : none;
}

// Expired toasts leave the list only in RenderToasts, so some may still be here between frames.
// This is the list itself: ShowToast and RenderToasts can invalidate iterators into it.
const std::vector<Toast>& LiveToasts() { return State().toasts; }

} // namespace ImGuiEx
