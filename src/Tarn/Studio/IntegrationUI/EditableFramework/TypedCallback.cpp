/*
 * Supplies the sort, create and hide operations for an object list of one type. bind must run
 * before the record is handed out as user data, because CreateObject reads the type from it.
 */
#include "Tarn/Studio/IntegrationUI/EditableFramework/TypedCallback.h"

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

void TypedCallback::bind(std::type_index bound) {
    type = bound;
    order = &ListOrder;
    create = &CreateObject;
    remove = &HideObject;
}

// An immutable object with id 9 precedes a mutable one with id 2. Equal ids in one group return
// false both ways, as sorting requires.
bool TypedCallback::ListOrder(const Identifiable* a, const Identifiable* b) {
    const bool aImmutable = (a->GetState() & Statable::kImmutable) != 0;
    const bool bImmutable = (b->GetState() & Statable::kImmutable) != 0;
    if (aImmutable != bImmutable) return aImmutable;
    return a->GetId() < b->GetId();
}

Identifiable* TypedCallback::CreateObject(void* userData) {
    const auto* self = static_cast<const TypedCallback*>(userData);
    // void is the type of a record that was not bound.
    if (self == nullptr || self->type == typeid(void)) return nullptr;
    Project* project = DocumentContext::Instance().GetCurrentProject();
    const std::string& name = TypeRegistry::Instance().GetName(self->type);
    Statable* object = Project::CreateItem(project, self->type, name, -1, UUID{});
    return object != nullptr ? object->asIdentifiable() : nullptr;
}

// The object stays in the project; list builders must skip hidden objects.
void TypedCallback::HideObject(Identifiable* object, void*) {
    if (object != nullptr) object->setHidden(true);
}

} // namespace Tarn::Studio::IntegrationUI
