/*
 * Reads, edits and writes a colour that is held as four floats whichever number form its JSON
 * uses. The schema value sets the component count, the default and that form. In byte form,
 * numbers are divided by 255 on reading and scaled back on writing, so the cell and the editor
 * work with floats alone. A count other than 3 or 4 is remembered, but such a colour is neither
 * drawn nor written.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatColor.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"
#include "Tarn/Studio/Command/Localize.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

namespace {

using Color = std::array<float, 4>;

/// A byte component: the integer part of component x 255 + 0.5 of the component clamped to
/// 0..1, so a value slightly above 1 stays white instead of wrapping to 0.
std::uint32_t ToByte(float component) {
    // The negated test also catches NaN, which would otherwise reach the integer cast.
    if (!(component > 0.0f)) {
        return 0;
    }
    if (component >= 1.0f) {
        return 255;
    }
    // Adding a half rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 and gives 128.
    return static_cast<std::uint32_t>(component * 255.0f + 0.5f);
}

template <typename J> bool WriteColor(J& out, const float* color, int count, bool floats) {
    if (count != 3 && count != 4) {
        return true;
    }
    out = J::array();
    for (int i = 0; i < count; ++i) {
        if (floats) {
            out.push_back(static_cast<double>(color[i]));
        } else {
            out.push_back(ToByte(color[i]));
        }
    }
    return true;
}

} // namespace

DocumentableFormatColor::DocumentableFormatColor(const DocumentableKeyDescriptor& key,
                                                 const nlohmann::json& schemaValue)
    : DocumentableFormatBase(key) {
    parseDefault(schemaValue);
}

void DocumentableFormatColor::parseDefault(const nlohmann::json& schemaValue) {
    mCount = 4;
    mFloat = true;
    for (float& c : mDefault) {
        c = 0.0f;
    }
    // Anything but an array leaves four float components, all zero.
    if (!schemaValue.is_array()) {
        return;
    }
    mCount = static_cast<int>(schemaValue.size());
    for (const auto& element : schemaValue) {
        // The count is already taken from the array here; an element that is not a number leaves
        // the default colour at zero.
        if (!element.is_number()) {
            return;
        }
        // One such element decides for the whole array: [1, 0.5, 0] stays in float form, [255,
        // 128, 0] switches to bytes.
        if (element.get<double>() >= 2.0) { // integer part above 1
            mFloat = false;
        }
    }
    for (float& c : mDefault) {
        c = 1.0f;
    }
    // A size other than 4 reads at most three channels, and the size test in the loop covers
    // shorter arrays.
    const std::size_t channels = mCount == 4 ? 4 : 3;
    for (std::size_t i = 0; i < channels && i < schemaValue.size(); ++i) {
        mDefault[i] = schemaValue[i].get<float>();
    }
    // [255, 128, 0, 255] becomes about 1, 0.502, 0 and 1.
    if (!mFloat) {
        for (float& c : mDefault) {
            c /= 255.0f;
        }
    }
}

bool DocumentableFormatColor::renderEditable(DocumentableValue* value) const {
    Color* held = value != nullptr ? value->get<Color>() : nullptr;
    if (held == nullptr || (mCount != 3 && mCount != 4)) {
        return false;
    }
    constexpr ImGuiColorEditFlags flags =
            ImGuiColorEditFlags_NoOptions | ImGuiColorEditFlags_NoTooltip |
            ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoDragDrop |
            ImGuiColorEditFlags_DisplayRGB;
    return ImGuiEx::ColorPickerButton(Localize(mLabel.c_str()), held->data(), mCount == 4, 0.0f,
                                      flags);
}

bool DocumentableFormatColor::serialize(nlohmann::ordered_json& out,
                                        const DocumentableValue* value) const {
    const Color* held = value != nullptr ? value->get<Color>() : nullptr;
    // A null value stands for the default, but a cell holding another type is refused and out
    // stays untouched.
    if (value != nullptr && held == nullptr) {
        return false;
    }
    return WriteColor(out, held != nullptr ? held->data() : mDefault, mCount, mFloat);
}

bool DocumentableFormatColor::serialize(nlohmann::json& out, const DocumentableValue* value) const {
    const Color* held = value != nullptr ? value->get<Color>() : nullptr;
    if (value != nullptr && held == nullptr) {
        return false;
    }
    return WriteColor(out, held != nullptr ? held->data() : mDefault, mCount, mFloat);
}

bool DocumentableFormatColor::deserialize(DocumentableValue* value,
                                          const nlohmann::json* json) const {
    if (value == nullptr) {
        return false;
    }
    // Starting from the default means that components a short array does not reach keep their
    // default; elements past the fourth are ignored.
    Color color{mDefault[0], mDefault[1], mDefault[2], mDefault[3]};
    bool ok = true;
    if (json != nullptr) {
        if (!json->is_array()) {
            ok = false;
        } else {
            // Read into a copy, so that a bad element late in the array does not leave a half-read
            // colour.
            Color read = color;
            for (std::size_t i = 0; i < 4 && i < json->size() && ok; ++i) {
                const auto& element = (*json)[i];
                if (element.is_boolean()) {
                    read[i] = element.get<bool>() ? 1.0f : 0.0f;
                } else if (element.is_number()) {
                    read[i] = element.get<float>();
                } else {
                    ok = false;
                    break;
                }
                // A stored 51 becomes 0.2, which ToByte turns back into 51.
                if (!mFloat) {
                    read[i] /= 255.0f;
                }
            }
            if (ok) {
                color = read;
            }
        }
        if (!ok) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "DocumentableFormatColor::deserialize() -> '{}' : unexpected JSON {}, default kept",
                    mName, json->type_name());
        }
    }
    *value->emplace<Color>() = color;
    // The cell has been filled by now in either case, so it holds a colour even when this is
    // false.
    return ok;
}

} // namespace Tarn::Studio::IntegrationUI
