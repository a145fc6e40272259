/*
 * Lets a value pick one entry of a schema list, where an entry is an array of a caption followed
 * by the stored value. The cell holds the entry's index, not its value: reading looks up the index
 * for a JSON value, the editor changes the index, and writing turns it back into the stored value.
 * Malformed entries are passed over but keep their place, so indices follow the schema's own
 * order.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatEnum.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace Tarn::Studio::IntegrationUI {

namespace {

// An entry such as ["Low", 10] qualifies, and elements after the second are ignored. Callers rely
// on this test before they access element 0 or 1.
bool WellFormedItem(const nlohmann::json& item) {
    return item.is_array() && item.size() >= 2 && item[0].is_string();
}

} // namespace

DocumentableFormatEnum::DocumentableFormatEnum(const DocumentableKeyDescriptor& key,
                                               const nlohmann::json& schemaValue)
    : DocumentableFormatBase(key), mItems(std::make_unique<nlohmann::json>(schemaValue)) {
    // The argument is a position in the list, not a stored value. strtol gives 0 for text without
    // leading digits; the range is checked where the index is used.
    if (const std::string* text = key.argument("default")) {
        mDefaultIndex = static_cast<int>(std::strtol(text->c_str(), nullptr, 10));
    }
}

DocumentableFormatEnum::DocumentableFormatEnum(const DocumentableFormatEnum& other)
    : DocumentableFormatBase(other), mItems(std::make_unique<nlohmann::json>(*other.mItems)),
      mDefaultIndex(other.mDefaultIndex) {}

DocumentableFormatEnum::~DocumentableFormatEnum() = default;

const char* DocumentableFormatEnum::caption(int index) const {
    if (!mItems->is_array() || index < 0 || static_cast<std::size_t>(index) >= mItems->size()) {
        return nullptr;
    }
    const auto& item = (*mItems)[static_cast<std::size_t>(index)];
    // get_ref avoids a copy, whose characters would be gone on return. The pointer lives as long
    // as this format's items.
    return WellFormedItem(item) ? item[0].get_ref<const std::string&>().c_str() : nullptr;
}

bool DocumentableFormatEnum::renderEditable(DocumentableValue* value) const {
    int* held = value != nullptr ? value->get<int>() : nullptr;
    if (held == nullptr) {
        return false;
    }
    const char* preview = caption(*held);
    if (!ImGuiEx::BeginCombo(mLabel.c_str(), preview != nullptr ? preview : "", 0)) {
        return false;
    }
    bool picked = false;
    const int count = mItems->is_array() ? static_cast<int>(mItems->size()) : 0;
    for (int i = 0; i < count; ++i) {
        const char* text = caption(i);
        if (text == nullptr) {
            continue;
        }
        // The index as ID keeps two entries with the same caption apart.
        ImGui::PushID(i);
        if (ImGuiEx::SelectableRow(text, i == *held)) {
            *held = i;
            picked = true;
        }
        ImGui::PopID();
    }
    // Reached only when BeginCombo returned true, which is when the popup has to be ended.
    ImGuiEx::EndPopupFramed();
    return picked;
}

namespace {

/// The stored value of the cell's item, or of the default item when the cell's index names none.
template <typename J> bool WriteEnum(J& out, const nlohmann::json& items, int index,
                                     int defaultIndex, const std::string& name) {
    // With three well-formed entries, index 7 and default 0, the first candidate is out of range
    // and the value of entry 0 is written.
    for (int candidate : {index, defaultIndex}) {
        if (items.is_array() && candidate >= 0 &&
            static_cast<std::size_t>(candidate) < items.size() &&
            WellFormedItem(items[static_cast<std::size_t>(candidate)])) {
            out = items[static_cast<std::size_t>(candidate)][1];
            return true;
        }
    }
    Logger::Instance().Log(LogLevel::Warning,
                           "DocumentableFormatEnum::serialize() -> '{}' : no item at index {}",
                           name, index);
    return false;
}

} // namespace

bool DocumentableFormatEnum::serialize(nlohmann::ordered_json& out,
                                       const DocumentableValue* value) const {
    // For a null value the default index takes the place of the held one, so both candidates in
    // WriteEnum are the same.
    const int* held = value != nullptr ? value->get<int>() : &mDefaultIndex;
    return held != nullptr && WriteEnum(out, *mItems, *held, mDefaultIndex, mName);
}

bool DocumentableFormatEnum::serialize(nlohmann::json& out, const DocumentableValue* value) const {
    const int* held = value != nullptr ? value->get<int>() : &mDefaultIndex;
    return held != nullptr && WriteEnum(out, *mItems, *held, mDefaultIndex, mName);
}

bool DocumentableFormatEnum::deserialize(DocumentableValue* value,
                                         const nlohmann::json* json) const {
    if (value == nullptr) {
        return false;
    }
    // Has to be asked before emplace, after which the cell holds an int in any case.
    const bool fresh = value->get<int>() == nullptr;
    int* held = value->emplace<int>();
    if (json == nullptr) {
        *held = mDefaultIndex;
        return true;
    }
    int match = -1;
    if (mItems->is_array()) {
        // The search does not stop at a match, so the last of several entries with an equal value
        // wins. JSON numbers compare by value, so 2 matches 2.0.
        for (std::size_t i = 0; i < mItems->size(); ++i) {
            const auto& item = (*mItems)[i];
            if (WellFormedItem(item) && item[1] == *json) {
                match = static_cast<int>(i);
            }
        }
    }
    // Without a match, a cell that already held an int is not assigned here, while a fresh one
    // gets the default; both count as success.
    if (match >= 0) {
        *held = match;
    } else if (fresh) {
        *held = mDefaultIndex;
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
