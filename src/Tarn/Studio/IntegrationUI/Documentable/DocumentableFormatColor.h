#pragma once

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * A colour of 3 or 4 components held as float[4] (red, green, blue, alpha in 0..1), written as
 * floats or, in byte mode, as integers 0..255 (clamped: a component above 1 writes 255).
 */
class DocumentableFormatColor : public DocumentableFormatBase {
public:
    DocumentableFormatColor() = default;
    DocumentableFormatColor(const DocumentableKeyDescriptor& key,
                            const nlohmann::json& schemaValue);

    TARN_DOCUMENTABLE_OWN_KIND(Color)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatColor(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool serialize(nlohmann::ordered_json& out, const DocumentableValue* value) const override;
    bool serialize(nlohmann::json& out, const DocumentableValue* value) const override;
    bool deserialize(DocumentableValue* value, const nlohmann::json* json) const override;

    /// Component count from the array's size; byte mode when an element's integer part exceeds 1.
    void parseDefault(const nlohmann::json& schemaValue);

    const float* defaultColor() const { return mDefault; }
    int componentCount() const { return mCount; }
    bool floatComponents() const { return mFloat; }

private:
    float mDefault[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int mCount = 4;
    bool mFloat = true;
};

} // namespace Tarn::Studio::IntegrationUI
