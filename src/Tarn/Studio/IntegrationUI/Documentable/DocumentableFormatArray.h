#pragma once

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"

#include <memory>

namespace Tarn::Studio::IntegrationUI {

/// A list of elements of one element format, with a default list, appended, removed and
/// reordered by drag and drop in its editor.
class DocumentableFormatArray : public DocumentableFormatBase {
public:
    /// The move an editor call applies at its end: source, target (-1: none) and after flag.
    struct PendingMove {
        int source = -1;
        int target = -1;
        bool after = false;
    };
    /// The drag payload: the dragged element's index and the list it belongs to.
    struct MovePayload {
        const void* list = nullptr;
        std::int32_t index = -1;
    };
    static constexpr const char* kPayloadType = "document.element.move";

    /// The element format is built from elementSchema under the empty key.
    DocumentableFormatArray(const DocumentableKeyDescriptor& key,
                            const nlohmann::ordered_json& elementSchema);
    DocumentableFormatArray(const DocumentableFormatArray& other);
    ~DocumentableFormatArray() override;

    TARN_DOCUMENTABLE_OWN_KIND(Array)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatArray(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    bool serialize(nlohmann::ordered_json& out, const DocumentableValue* value) const override;
    bool serialize(nlohmann::json& out, const DocumentableValue* value) const override;
    bool deserialize(DocumentableValue* value, const nlohmann::json* json) const override;

    /// Fills the default list from the schema array once (elements holding "//template" skipped).
    void setDefaultElements(const nlohmann::json& array);
    /// The drop target of element index of the list being drawn.
    void moveDropTarget(PendingMove* move, const DocumentableValue* list, int index) const;
    /// Moves element source before (or after) target; false when nothing moved.
    static bool applyMove(DocumentableValue* list, const PendingMove& move);

    const DocumentableFormatBase* elementFormat() const { return mElement.get(); }
    const DocumentableValue* defaultElements() const { return mDefaults.get(); }

private:
    std::unique_ptr<DocumentableFormatBase> mElement;
    std::unique_ptr<DocumentableValue> mDefaults;
};

} // namespace Tarn::Studio::IntegrationUI
