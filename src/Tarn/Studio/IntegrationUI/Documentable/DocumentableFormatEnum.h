#pragma once

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"

#include <memory>

namespace Tarn::Studio::IntegrationUI {

/// A choice from a list of [caption, stored value] items; the cell holds the item index.
class DocumentableFormatEnum : public DocumentableFormatBase {
public:
    /// Items = a copy of schemaValue; default index from the "default" argument (0 without it).
    DocumentableFormatEnum(const DocumentableKeyDescriptor& key, const nlohmann::json& schemaValue);
    DocumentableFormatEnum(const DocumentableFormatEnum& other);
    ~DocumentableFormatEnum() override;

    TARN_DOCUMENTABLE_OWN_KIND(Enum)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatEnum(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool serialize(nlohmann::ordered_json& out, const DocumentableValue* value) const override;
    bool serialize(nlohmann::json& out, const DocumentableValue* value) const override;
    bool deserialize(DocumentableValue* value, const nlohmann::json* json) const override;

    const nlohmann::json& items() const { return *mItems; }
    int defaultIndex() const { return mDefaultIndex; }
    /// The caption of item i, or null when there is no such well-formed item.
    const char* caption(int index) const;

private:
    std::unique_ptr<nlohmann::json> mItems;
    int mDefaultIndex = 0;
};

} // namespace Tarn::Studio::IntegrationUI
