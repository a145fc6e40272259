#include "Tarn/Studio/IntegrationUI/Editable/EditableGeometryItem.h"

#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <cstring>

namespace Tarn::Studio::IntegrationUI {

const char* FeatureTypeText(const Tarn::Impl::FeatureD& shape) {
    // The record's own ladder names the type "Feature<Type>"; its unknown name is spelt the way
    // stored files expect, which is not what the inspector shows.
    const char* name = shape.typeName();
    constexpr const char* kPrefix = "Feature";
    if (std::strncmp(name, kPrefix, std::strlen(kPrefix)) != 0) return "Unknown";
    return name + std::strlen(kPrefix);
}

void EditableGeometryItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<GeometryItem*>(object);
    if (item == nullptr) return;
    target = item;
    EditableScope scope(item);
    if (CollapsingHeaderLocalized("GeometryItem", true)) RenderIdentityHeader(item, true);
    if (CollapsingHeaderLocalized("Properties", true)) {
        ReadOnlyField(Localize("FeatureType"), FeatureTypeText(GeometryItem::GetShapeData(*item)));
    }
    RenderAppendices(item);
}

} // namespace Tarn::Studio::IntegrationUI
