/*
 * Turns coordinates into text through a format the user can edit, and draws the fields that edit
 * it. The formatter scans the format itself and hands snprintf one checked conversion with one
 * double at a time, so a typed %s or %n is never interpreted. The panel writes straight into the
 * mode, text size and format buffers of its settings object.
 */
#include "Tarn/Studio/IntegrationUI/EditorState/MeasureHelperSettings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of a conversion of the accepted form at `spec` (which starts after '%'), else 0.
std::size_t FloatConversionLength(const char* spec) {
    std::size_t i = 0;
    while (spec[i] != '\0' && std::strchr("-+ #0", spec[i]) != nullptr && i < 5) ++i;
    // A third width digit rejects the whole conversion.
    for (int digits = 0; IsDigit(spec[i]); ++i) {
        if (++digits > 2) return 0;
    }
    if (spec[i] == '.') {
        ++i;
        for (int digits = 0; IsDigit(spec[i]); ++i) {
            if (++digits > 2) return 0;
        }
    }
    // strchr also finds the terminator, hence the separate test for '\0'. For ".4f" the result is
    // 3.
    return std::strchr("fFeEgG", spec[i]) != nullptr && spec[i] != '\0' ? i + 1 : 0;
}

} // namespace

char* FormatCoordinates(const char* format, const double* values, std::size_t count, char* out,
                        std::size_t size) {
    if (out == nullptr || size == 0) return out;
    std::string text;
    std::size_t next = 0;
    for (const char* p = format != nullptr ? format : ""; *p != '\0';) {
        if (*p != '%') {
            text += *p++;
            continue;
        }
        if (p[1] == '%') {
            text += '%';
            p += 2;
            continue;
        }
        const std::size_t length = FloatConversionLength(p + 1);
        // Only the '%' is copied here; the characters after it follow as plain text on the next
        // turns.
        if (length == 0 || next >= count) {
            text += *p++; // not ours to fill: shown as typed
            continue;
        }
        // The conversion was checked character by character: it takes exactly one double.
        const std::string spec(p, length + 1);
        // Longer results, such as a huge value under %f, are cut to 159 characters.
        char number[160];
        std::snprintf(number, sizeof number, spec.c_str(), values[next++]);
        text += number;
        p += length + 1;
    }
    // Leaves room for the terminator; size 0 has already returned, so the subtraction cannot wrap.
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return out;
}

void MeasureHelperSettings::render() {
    const char* preview = mode == 1 ? "2D" : mode == 2 ? "3D" : "";
    char label[128];
    // ImGui takes the ID from "###" on, so the field keeps its identity when the translated label
    // changes.
    std::snprintf(label, sizeof label, "%s###config.display-mode", Localize("Display Mode"));
    if (ImGui::BeginCombo(label, preview)) {
        if (ImGui::Selectable("2D", mode == 1)) mode = 1;
        if (ImGui::Selectable("3D", mode == 2)) mode = 2;
        ImGui::EndCombo();
    }
    std::snprintf(label, sizeof label, "%s###config.font-size", Localize("Font Size"));
    ImGui::DragFloat(label, &textSize, 1.0f, 8.0f, 12.0f, "%.1f");
    std::snprintf(label, sizeof label, "%s###config.format-2d", Localize("Format 2D"));
    ImGui::InputText(label, format2, sizeof format2);
    std::snprintf(label, sizeof label, "%s###config.format-3d", Localize("Format 3D"));
    ImGui::InputText(label, format3, sizeof format3);
}

} // namespace Tarn::Studio::IntegrationUI
