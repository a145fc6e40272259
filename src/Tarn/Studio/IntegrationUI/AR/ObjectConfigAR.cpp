/*
 * Finds the AR configuration embedded in an item and moves it to and from project JSON.
 * GetObjectConfig returns a pointer into the item itself, so edits through it change the item and
 * it lasts no longer than the item. WriteJson and ReadJson use the same four keys and have to be
 * changed together; RegisterObjectConfigAR makes them known to the serializer registries.
 */
#include "Tarn/Studio/IntegrationUI/AR/ObjectConfigAR.h"

#include "Tarn/Studio/IntegrationUI/AR/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/AR/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

ObjectConfigAR* GetObjectConfig(Identifiable* object) {
    if (object == nullptr) return nullptr;
    // Compares the exact dynamic type, which is what justifies the static_casts below; a class
    // derived from one of these items would get null.
    const std::type_index type = object->typeInfo();
    if (type == typeid(VideoARItem)) return &static_cast<VideoARItem*>(object)->objectConfig;
    if (type == typeid(AudioARItem)) return &static_cast<AudioARItem*>(object)->objectConfig;
    if (type == typeid(InfoPanelARItem)) {
        return &static_cast<InfoPanelARItem*>(object)->objectConfig;
    }
    return nullptr;
}

// sharedMask is not written, as it only serves multiple-selection editing. A custom range that is
// no longer valid is saved as a null reference.
void WriteJson(const SerializerBase&, ObjectConfigAR& config, OrderedValue& value, void*,
               ProjectFileFormatTag) {
    value["renderingRange"] = config.renderingRange;
    value["actionRange"] = config.actionRange;
    value["visibility"] = config.visibility;
    value["customRange"] =
            Json::ReferenceText(config.customRange.isValid() ? config.customRange.item : nullptr);
}

void ReadJson(const DeserializerBase&, ObjectConfigAR& config, const Value& value,
              Provider* provider, void*, ProjectFileFormatTag) {
    Json::ExpectObject(value, "object configuration");
    Json::ReadOptional(value, "renderingRange", config.renderingRange, Json::ToFloat);
    Json::ReadOptional(value, "actionRange", config.actionRange, Json::ToFloat);
    Json::ReadOptional(value, "visibility", config.visibility, Json::ToInt32);
    // A missing key leaves the reference alone, while a present one that resolves to null clears
    // it. Set is skipped when the shape is unchanged.
    if (const Value* member = Json::Find(value, "customRange")) {
        GeometryItem* shape = Json::ResolveReference<GeometryItem>(*member, provider);
        if (shape != config.customRange.item) config.customRange.Set(shape);
    }
}

void RegisterObjectConfigAR() {
    static const bool registered = [] {
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<ObjectConfigAR>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<ObjectConfigAR>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::ObjectConfigAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ObjectConfigAR, 0)
