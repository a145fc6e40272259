/*
 * Builds ImGui labels that show a key's localized text but take their identity from the key.
 */
#include "Tarn/Studio/Widgets/LocalizedLabel.h"

#include <cstdio>

#include <imgui.h>

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

const char* LocalizedLabel(const char* key) {
    char* buffer = NextScratchBuffer();
    const char* text = Localize(key);
    if (text == nullptr || text[0] == '\0') {
        std::snprintf(buffer, 512, "##%s", key);
    } else {
        // ImGui hashes the ID from the ### on, so switching between two non-empty translations
        // keeps the header's open state.
        std::snprintf(buffer, 512, "%s###%s", text, key);
    }
    return buffer;
}

bool CollapsingHeaderLocalized(const char* key, bool defaultOpen) {
    return ImGui::CollapsingHeader(LocalizedLabel(key),
                                   defaultOpen ? ImGuiTreeNodeFlags_DefaultOpen : 0);
}

} // namespace Tarn::Studio::IntegrationUI
