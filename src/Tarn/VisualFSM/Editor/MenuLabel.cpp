/*
 * Builds ImGui labels whose text is localized while the part from ### on alone feeds the widget's
 * id, so changing the language keeps its state, and draws a faint separator.
 */
#include "Tarn/VisualFSM/Editor/MenuLabel.h"

#include <cstdio>

#include <imgui.h>

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::VisualFSM {

const char* MenuLabel(const char* key, const char* id, int index) {
    // The buffer is reused in rotation, so callers should not keep the pointer.
    char* buffer = NextScratchBuffer();
    if (index >= 0) {
        std::snprintf(buffer, kScratchBufferSize, "%s###%s%d", Studio::Localize(key), id, index);
    } else {
        std::snprintf(buffer, kScratchBufferSize, "%s###%s", Studio::Localize(key), id);
    }
    return buffer;
}

void SeparatorStrip() {
    ImVec4 colour = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    colour.w = 0.1f;
    ImGuiEx::ColorStrip(ImGui::GetColorU32(colour), 1.0f, ImGui::GetContentRegionAvail().x - 8.0f,
                        4.0f);
}

} // namespace Tarn::VisualFSM
