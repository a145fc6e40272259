#pragma once

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"

#include <memory>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// A fixed sequence of named fields in schema order; its value is one cell per field.
class DocumentableFormatObject : public DocumentableFormatBase {
public:
    /// One field per member of schema that builds a format, in the order of the text.
    DocumentableFormatObject(const DocumentableKeyDescriptor& key,
                             const nlohmann::ordered_json& schema);
    DocumentableFormatObject(const DocumentableFormatObject& other);
    ~DocumentableFormatObject() override;

    TARN_DOCUMENTABLE_OWN_KIND(Object)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatObject(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool serialize(nlohmann::ordered_json& out, const DocumentableValue* value) const override;
    bool serialize(nlohmann::json& out, const DocumentableValue* value) const override;
    bool deserialize(DocumentableValue* value, const nlohmann::json* json) const override;

    const std::vector<std::unique_ptr<DocumentableFormatBase>>& fields() const { return mFields; }

private:
    std::vector<std::unique_ptr<DocumentableFormatBase>> mFields;
};

} // namespace Tarn::Studio::IntegrationUI
