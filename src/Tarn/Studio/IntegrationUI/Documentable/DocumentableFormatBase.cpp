/*
 * Supplies the fallbacks for format classes that do not override drawing or conversion: each
 * returns false and leaves its arguments alone.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {

DocumentableFormatBase::DocumentableFormatBase(const DocumentableKeyDescriptor& key)
    : mName(key.name), mLabel(key.label), mOptions(key.options) {}

bool DocumentableFormatBase::renderEditable(DocumentableValue*) const { return false; }
bool DocumentableFormatBase::serialize(nlohmann::ordered_json&, const DocumentableValue*) const {
    return false;
}
bool DocumentableFormatBase::serialize(nlohmann::json&, const DocumentableValue*) const {
    return false;
}
bool DocumentableFormatBase::deserialize(DocumentableValue*, const nlohmann::json*) const {
    return false;
}

// The deserialize call is virtual, so the derived format fills the cell. Its result is dropped:
// the caller receives a cell to own even when json does not fit.
DocumentableValue* DocumentableFormatBase::createValue(const nlohmann::json* json) const {
    auto* value = new DocumentableValue();
    deserialize(value, json);
    return value;
}

} // namespace Tarn::Studio::IntegrationUI
