/*
 * Shows the embedded notice bytes as unformatted text in a bordered child region, viewing them in
 * place with an explicit length.
 */
#include "Tarn/Studio/IntegrationUI/PopupOpenSource.h"

#include "Embedded/OpenSourceNotices.h"

#include <imgui.h>

#include <cfloat>

namespace Tarn::Studio::IntegrationUI {

std::string_view PopupOpenSource::NoticeText() {
    const auto bytes = Embedded::OpenSourceNotices();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void PopupOpenSource::onRender() {
    // Width -FLT_MIN stretches the region to the right edge; the height stays at 480.
    if (ImGui::BeginChild("###scroll.area", ImVec2(-FLT_MIN, 480.0f), true)) {
        ImFontAtlas* fonts = ImGui::GetIO().Fonts;
        const bool secondFont = fonts->Fonts.Size > 1;
        if (secondFont) ImGui::PushFont(fonts->Fonts[1]);
        const std::string_view text = NoticeText();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        if (secondFont) ImGui::PopFont();
    }
    // ImGui wants EndChild even when BeginChild returned false.
    ImGui::EndChild();
}

} // namespace Tarn::Studio::IntegrationUI
