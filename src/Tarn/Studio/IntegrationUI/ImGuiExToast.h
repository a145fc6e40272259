#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ImGuiEx {

/// One toast of the widget set: kind 0-4 (Debug, Info, Success, Warning, Error).
struct Toast {
    std::int32_t id = 0;
    std::int32_t kind = 0;
    std::string title;
    std::string body;
    double start = -1.0; // Dear ImGui time; -1 until a frame has seen the toast
    double duration = 3.0;
};

/**
 * Appends a toast with the next id of the process-wide counter (the first toast gets 1), living
 * three seconds from its start in Dear ImGui time. An empty title takes the kind's default
 * title. Main thread only.
 */
std::int32_t ShowToast(std::int32_t kind, const std::string& title, const std::string& body);
/// Draws the live toasts stacked in the lower right corner of the main viewport and drops the
/// expired ones; needs a current Dear ImGui context inside a frame.
void RenderToasts();
/// The default title and the icon text of a toast kind (a kind outside 0-4 is ignored).
void SetToastTitle(std::int32_t kind, const std::string& text);
void SetToastIcon(std::int32_t kind, const std::string& text);
const std::string& GetToastTitle(std::int32_t kind);
const std::string& GetToastIcon(std::int32_t kind);
/// The toasts not yet expired, oldest first.
const std::vector<Toast>& LiveToasts();

} // namespace ImGuiEx
