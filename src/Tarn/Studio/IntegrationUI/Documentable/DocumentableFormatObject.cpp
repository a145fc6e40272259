/*
 * Builds, draws, writes and reads a group of named fields by handing each step to the field
 * formats it owns. The constructor asks DocumentableSchema::buildFormat for a format per schema
 * member, and nested objects recurse through the same call. Field i belongs to cell i of the
 * value's list: deserialize creates the cells in field order, and renderEditable and WriteObject
 * rely on that pairing by index. Edited data lives in the DocumentableValue, so the format itself
 * stays unchanged during these calls.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatObject.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableSchema.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"
#include "Tarn/Studio/Widgets/LocalizedLabel.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {

DocumentableFormatObject::DocumentableFormatObject(const DocumentableKeyDescriptor& key,
                                                   const nlohmann::ordered_json& schema)
    : DocumentableFormatBase(key) {
    // The base copied the shared descriptor before the members overwrite it.
    for (const auto& [member, value] : schema.items()) {
        // A null result, as for a key starting with "//" or an empty array, drops the member, so a
        // field's index can be lower than its position in the schema.
        if (DocumentableFormatBase* field = DocumentableSchema::buildFormat(member, value)) {
            mFields.emplace_back(field);
        }
    }
}

DocumentableFormatObject::DocumentableFormatObject(const DocumentableFormatObject& other)
    : DocumentableFormatBase(other) {
    mFields.reserve(other.mFields.size());
    for (const auto& field : other.mFields) {
        mFields.emplace_back(field->clone());
    }
}

DocumentableFormatObject::~DocumentableFormatObject() = default;

bool DocumentableFormatObject::renderEditable(DocumentableValue* value) const {
    // An object with an empty name, such as the schema root, is drawn without a header or indent.
    const bool header = !mName.empty();
    if (header) {
        if (!CollapsingHeaderLocalized(mLabel.c_str(), (mOptions & Closed) == 0)) {
            return true;
        }
        ImGui::Indent(ImGui::GetStyle().IndentSpacing);
    }
    ImGui::PushID(this);
    DocumentableValue::List* list =
            value != nullptr ? value->get<DocumentableValue::List>() : nullptr;
    for (std::size_t i = 0; i < mFields.size(); ++i) {
        const auto& field = mFields[i];
        // Skipped fields keep their index, so a hidden field 1 does not shift field 2 onto the
        // wrong cell.
        if ((field->options() & Hidden) != 0 || list == nullptr || i >= list->size()) {
            continue;
        }
        const bool disabled = (field->options() & Disabled) != 0;
        if (disabled) {
            ImGui::BeginDisabled(true);
        }
        field->renderEditable((*list)[i].get());
        if (disabled) {
            ImGui::EndDisabled();
        }
    }
    ImGui::PopID();
    if (header) {
        ImGui::Unindent(ImGui::GetStyle().IndentSpacing);
    }
    return true;
}

namespace {

template <typename J>
bool WriteObject(J& out, const std::vector<std::unique_ptr<DocumentableFormatBase>>& fields,
                 const DocumentableValue* value) {
    // Indexing by name throws on a value such as a number, so a non-object is replaced first. In
    // an existing object, members that match no field stay as they are.
    if (!out.is_object()) {
        out = J::object();
    }
    const DocumentableValue::List* list =
            value != nullptr ? value->get<DocumentableValue::List>() : nullptr;
    bool ok = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        J& member = out[fields[i]->name()];
        // The null remains when the field has no cell or writes nothing, so no old value survives
        // under this name.
        member = nullptr;
        if (list != nullptr && i < list->size() && (*list)[i] != nullptr) {
            // The call stands before ok so that one failure does not stop later fields from being
            // written.
            ok = fields[i]->serialize(member, (*list)[i].get()) && ok;
        }
    }
    return ok;
}

} // namespace

bool DocumentableFormatObject::serialize(nlohmann::ordered_json& out,
                                         const DocumentableValue* value) const {
    return WriteObject(out, mFields, value);
}

bool DocumentableFormatObject::serialize(nlohmann::json& out,
                                         const DocumentableValue* value) const {
    return WriteObject(out, mFields, value);
}

bool DocumentableFormatObject::deserialize(DocumentableValue* value,
                                           const nlohmann::json* json) const {
    if (value == nullptr) {
        return false;
    }
    DocumentableValue::List* list = value->emplaceList();
    list->clear();
    list->reserve(mFields.size());
    bool ok = true;
    if (json != nullptr && !json->is_object() && !json->is_null()) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "DocumentableFormatObject::deserialize() -> '{}' : expected an object, not {}",
                mName, json->type_name());
        ok = false;
    }
    for (const auto& field : mFields) {
        // A null member pointer tells the field that its name was absent; scalar fields then take
        // their default.
        const nlohmann::json* member = nullptr;
        if (json != nullptr && json->is_object()) {
            if (const auto found = json->find(field->name()); found != json->end()) {
                member = &*found;
            }
        }
        auto cell = std::make_unique<DocumentableValue>();
        ok = field->deserialize(cell.get(), member) && ok;
        // The cell is added even after a failure, which keeps the list as long as mFields.
        list->push_back(std::move(cell));
    }
    return ok;
}

} // namespace Tarn::Studio::IntegrationUI
