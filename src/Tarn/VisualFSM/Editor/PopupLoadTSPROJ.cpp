/*
 * Tells the user that no TSPROJ file is loaded and passes the result of closing the box to
 * onCloseCallback, which decides what follows.
 */
#include "Tarn/VisualFSM/Editor/PopupLoadTSPROJ.h"

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::VisualFSM {

void PopupLoadTSPROJ::onRender() {
    ImGui::Indent(4.0f);
    ImGuiEx::TextBox(Studio::Localize("No TSPROJ file has been loaded."));
    ImGuiEx::TextBox(Studio::Localize("Please exit and load an TSPROJ file."));
    ImGui::Unindent(4.0f);
}

void PopupLoadTSPROJ::onClose(int result) {
    // Calling an empty std::function throws, so without a callback the result is dropped.
    if (onCloseCallback) onCloseCallback(*this, result);
}

const char* PopupLoadTSPROJ::title() { return Studio::Localize("No TSPROJ Loaded"); }

const char* PopupLoadTSPROJ::icon() { return kIconFile; }

} // namespace Tarn::VisualFSM
