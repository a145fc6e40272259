/*
 * Formats ImGui menu labels into scratch buffers; the part from "###" on is not drawn and alone
 * decides the entry's ID.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/MenuLabel.h"

#include <cstdio>

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

const char* MenuLabel(const char* icon, const char* text, const char* key) {
    char* label = NextScratchBuffer();
    if (icon != nullptr)
        std::snprintf(label, kScratchBufferSize, "%s  %s###%s", icon, Localize(text), key);
    else std::snprintf(label, kScratchBufferSize, "%s###%s", Localize(text), key);
    return label;
}

const char* ObjectMenuLabel(const char* icon, const char* name, std::int32_t id) {
    char* label = NextScratchBuffer();
    // Id 42 ends the label in "###42", so a renamed object keeps its entry's ID.
    std::snprintf(label, kScratchBufferSize, "%s  %s###%d", icon, name, static_cast<int>(id));
    return label;
}

} // namespace Tarn::Studio::IntegrationUI
