/*
 * Converts leaf values between JSON and typed cells, and draws the ImGui editor for each leaf
 * kind. ScalarTraits<T> holds the JSON rules for one type; the shared serialize and deserialize
 * templates choose the cell or the default and call those traits. Reading puts a T into the cell
 * before looking at the JSON, so later drawing and writing find the type they ask for. The editors
 * fetch that T and change it in place; they return false without drawing when the cell is missing
 * or holds another type.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatScalar.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Documentable/AssignPickedPathRelativeToProject.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/Command/Localize.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Left undefined so that a type without a specialization fails to compile instead of getting some
// default conversion.
template <typename T> struct ScalarTraits;

template <> struct ScalarTraits<bool> {
    static bool read(const nlohmann::json& json, bool* out) {
        // Numbers are rejected here, so 1 does not read as true, although the single-number traits
        // accept true as 1.
        if (!json.is_boolean()) {
            return false;
        }
        *out = json.get<bool>();
        return true;
    }
    template <typename J> static void write(J& out, bool value) { out = value; }
};

/// A JSON number or boolean as a double (a boolean is 0 or 1).
bool ReadNumber(const nlohmann::json& json, double* out) {
    if (json.is_boolean()) {
        *out = json.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    // is_number_integer is true for unsigned values too; reading those as uint64_t keeps numbers
    // above the int64_t range positive.
    if (json.is_number_integer()) {
        *out = json.is_number_unsigned() ? static_cast<double>(json.get<std::uint64_t>())
                                         : static_cast<double>(json.get<std::int64_t>());
        return true;
    }
    if (json.is_number_float()) {
        *out = json.get<double>();
        return true;
    }
    return false;
}

template <> struct ScalarTraits<int> {
    static bool read(const nlohmann::json& json, int* out) {
        if (json.is_number_integer() && !json.is_number_unsigned()) {
            *out = static_cast<int>(json.get<std::int64_t>());
            return true;
        }
        // Unsigned, fractional and boolean input goes through double and is clamped, because
        // converting an out-of-range double to int is undefined: 3000000000 gives 2147483647, 2.9
        // gives 2 and true gives 1.
        double number = 0.0;
        if (!ReadNumber(json, &number)) {
            return false;
        }
        *out = static_cast<int>(std::clamp(number, -2147483648.0, 2147483647.0));
        return true;
    }
    template <typename J> static void write(J& out, int value) { out = value; }
};

template <typename F> struct FloatTraits {
    static bool read(const nlohmann::json& json, F* out) {
        double number = 0.0;
        if (!ReadNumber(json, &number)) {
            return false;
        }
        *out = static_cast<F>(number);
        return true;
    }
    // Widening to double is exact, so a float set to 0.1 is written as the value it really holds,
    // about 0.10000000149.
    template <typename J> static void write(J& out, F value) { out = static_cast<double>(value); }
};
template <> struct ScalarTraits<float> : FloatTraits<float> {};
template <> struct ScalarTraits<double> : FloatTraits<double> {};

template <typename F, std::size_t N> struct ScalarTraits<std::array<F, N>> {
    static bool read(const nlohmann::json& json, std::array<F, N>* out) {
        // Extra elements are ignored: [1, 2, 3] read as two components gives 1 and 2, while [1]
        // fails.
        if (!json.is_array() || json.size() < N) {
            return false;
        }
        // Components are collected in a local array so that a bad element, as in [1, "x"], leaves
        // *out untouched.
        std::array<F, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
            if (!json[i].is_number()) {
                return false;
            }
            values[i] = static_cast<F>(json[i].template get<double>());
        }
        *out = values;
        return true;
    }
    template <typename J> static void write(J& out, const std::array<F, N>& value) {
        // A fresh array drops what out held before; push_back alone would append to an existing
        // array.
        out = J::array();
        for (F component : value) {
            out.push_back(static_cast<double>(component));
        }
    }
};

template <> struct ScalarTraits<std::string> {
    static bool read(const nlohmann::json& json, std::string* out) {
        if (!json.is_string()) {
            return false;
        }
        *out = json.get<std::string>();
        return true;
    }
    template <typename J> static void write(J& out, const std::string& value) { out = value; }
};

template <typename T, typename J> bool WriteScalar(J& out, const T* value) {
    // Nothing is written on failure, so out keeps what the caller put there; WriteObject sets it
    // to null beforehand.
    if (value == nullptr) {
        return false;
    }
    ScalarTraits<T>::write(out, *value);
    return true;
}

} // namespace

template <typename T>
const T* DocumentableFormatScalar<T>::source(const DocumentableValue* value) const {
    return value == nullptr ? &mDefault : value->get<T>();
}

template <typename T>
bool DocumentableFormatScalar<T>::serialize(nlohmann::ordered_json& out,
                                            const DocumentableValue* value) const {
    return WriteScalar<T>(out, source(value));
}

template <typename T> bool
DocumentableFormatScalar<T>::serialize(nlohmann::json& out, const DocumentableValue* value) const {
    return WriteScalar<T>(out, source(value));
}

template <typename T>
bool DocumentableFormatScalar<T>::deserialize(DocumentableValue* value,
                                              const nlohmann::json* json) const {
    if (value == nullptr) {
        return false;
    }
    T* held = value->emplace<T>();
    // Absent JSON is a normal case and succeeds with the default. A JSON null is a present value
    // that the traits reject, so it takes the warning path below.
    if (json == nullptr) {
        *held = mDefault;
        return true;
    }
    if (!ScalarTraits<T>::read(*json, held)) {
        *held = mDefault;
        Logger::Instance().Log(
                LogLevel::Warning,
                "DocumentableFormat::deserialize() -> '{}' : unexpected JSON {}, default kept",
                mName, json->type_name());
        return false;
    }
    return true;
}

// The member templates are defined in this source, so each T needs an instantiation here and a
// matching extern line in the header; otherwise other sources using that T fail to link.
template class DocumentableFormatScalar<bool>;
template class DocumentableFormatScalar<int>;
template class DocumentableFormatScalar<float>;
template class DocumentableFormatScalar<std::array<float, 2>>;
template class DocumentableFormatScalar<std::array<float, 3>>;
template class DocumentableFormatScalar<std::array<float, 4>>;
template class DocumentableFormatScalar<double>;
template class DocumentableFormatScalar<std::array<double, 2>>;
template class DocumentableFormatScalar<std::array<double, 3>>;
template class DocumentableFormatScalar<std::string>;

// ---- Editors ----------------------------------------------------------------------------------

bool DocumentableFormatBool::renderEditable(DocumentableValue* value) const {
    bool* held = value != nullptr ? value->get<bool>() : nullptr;
    return held != nullptr && ImGui::Checkbox(Localize(mLabel.c_str()), held);
}

bool DocumentableFormatInt::renderEditable(DocumentableValue* value) const {
    int* held = value != nullptr ? value->get<int>() : nullptr;
    // Equal limits of 0 and 0 mean no bounds in ImGui, so the value can be dragged below zero.
    return held != nullptr && ImGui::DragInt(Localize(mLabel.c_str()), held, 1.0f, 0, 0, "%d", 0);
}

bool DocumentableFormatFloat::renderEditable(DocumentableValue* value) const {
    float* held = value != nullptr ? value->get<float>() : nullptr;
    return held != nullptr &&
           ImGui::DragFloat(Localize(mLabel.c_str()), held, 1.0f, 0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatFloat2::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<DocumentableFloat2>() : nullptr;
    // std::array stores its components contiguously, so data() can stand in for the float[2] that
    // ImGui edits.
    return held != nullptr &&
           ImGui::DragFloat2(Localize(mLabel.c_str()), held->data(), 1.0f, 0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatFloat3::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<DocumentableFloat3>() : nullptr;
    return held != nullptr &&
           ImGui::DragFloat3(Localize(mLabel.c_str()), held->data(), 1.0f, 0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatFloat4::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<DocumentableFloat4>() : nullptr;
    return held != nullptr &&
           ImGui::DragFloat4(Localize(mLabel.c_str()), held->data(), 1.0f, 0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatDouble::renderEditable(DocumentableValue* value) const {
    double* held = value != nullptr ? value->get<double>() : nullptr;
    return held != nullptr &&
           ImGuiEx::DragDouble(Localize(mLabel.c_str()), held, 1.0f, 0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatDouble2::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<DocumentableDouble2>() : nullptr;
    return held != nullptr && ImGuiEx::DragDouble2(Localize(mLabel.c_str()), held->data(), 1.0f,
                                                   0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatDouble3::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<DocumentableDouble3>() : nullptr;
    return held != nullptr && ImGuiEx::DragDouble3(Localize(mLabel.c_str()), held->data(), 1.0f,
                                                   0.0f, 0.0f, "%.3f", 0);
}

bool DocumentableFormatString::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<std::string>() : nullptr;
    return held != nullptr && ImGuiEx::InputText(Localize(mLabel.c_str()), held);
}

// ---- File -------------------------------------------------------------------------------------

DocumentableFormatFile::DocumentableFormatFile(const DocumentableKeyDescriptor& key,
                                               const std::string& defaultPath)
    : DocumentableFormatScalar<std::string>(key, defaultPath) {
    // A comma separates arguments in the key, so a filter list is written with '|' there: the key
    // path##file%filters:png|jpg stores "png,jpg" in mFilters.
    if (const std::string* filters = key.argument("filters")) {
        mFilters = *filters;
        std::replace(mFilters.begin(), mFilters.end(), '|', ',');
    }
}

bool DocumentableFormatFile::renderEditable(DocumentableValue* value) const {
    auto* held = value != nullptr ? value->get<std::string>() : nullptr;
    if (held == nullptr) {
        return false;
    }
    // Zero horizontal spacing makes the button and the text field touch like one control; the
    // vertical spacing is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    // The square button and the text field share the normal item width: with a width of 200 and a
    // frame height of 20, the field gets 180.
    const float width = ImGui::CalcItemWidth();
    const float button = ImGui::GetFrameHeight();
    // The cell's address keeps the IDs apart, since the folder button of each file field carries
    // the same icon text.
    ImGui::PushID(value);
    if (ImGui::Button(kIconFolderOpen, ImVec2(button, button))) {
        NFD::FileBrowser::Get().request(
                NFD::FileBrowser::OpenFile,
                [held](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                    AssignPickedPathRelativeToProject(held, result, paths);
                },
                Localize("Select File.."), mFilters.c_str());
    }
    ImGui::SameLine();
    // Zero and negative widths have special meanings in ImGui, so a very narrow layout is held at
    // 1 pixel.
    ImGui::SetNextItemWidth(std::max(1.0f, width - button));
    // The result is the text field's alone; the dialog hands its choice to the callback above.
    const bool edited = ImGuiEx::InputText(Localize(mLabel.c_str()), held);
    ImGui::PopID();
    ImGui::PopStyleVar();
    return edited;
}

} // namespace Tarn::Studio::IntegrationUI
