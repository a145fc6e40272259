/*
 * Ends and copies the life of a value cell by matching its type tag against the kinds that own
 * more than their inline bytes. Everything else is handled as raw bytes, so a new kind that owns
 * memory needs a branch in both functions.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

namespace Tarn::Studio::IntegrationUI {

void DocumentableValue::reset() {
    if (*mType == typeid(std::string)) {
        std::destroy_at(get<std::string>());
    } else if (*mType == typeid(List)) {
        std::destroy_at(get<List>());
    } else if (*mType == typeid(Mat4d)) {
        delete get<Mat4d>();
    }
    // With the tag back at void, a second reset, such as the destructor's, destroys nothing twice.
    std::memset(mStorage, 0, sizeof(mStorage));
    mType = &typeid(void);
}

std::unique_ptr<DocumentableValue> DocumentableValue::clone() const {
    auto copy = std::make_unique<DocumentableValue>();
    if (const auto* text = get<std::string>()) {
        copy->emplace<std::string>(text);
    } else if (const auto* list = get<List>()) {
        List* target = copy->emplaceList();
        target->reserve(list->size());
        for (const auto& cell : *list) {
            // Null elements stay null, so positions in the list are kept.
            target->push_back(cell ? cell->clone() : nullptr);
        }
    } else if (const auto* matrix = get<Mat4d>()) {
        copy->emplace<Mat4d>(matrix);
    } else {
        std::memcpy(copy->mStorage, mStorage, sizeof(mStorage));
        copy->mType = mType;
    }
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
