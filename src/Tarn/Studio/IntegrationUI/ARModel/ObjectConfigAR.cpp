/*
 * Finds the AR configuration record embedded in or attached to an object. GetObjectConfig tries
 * the model appendix itself, then a model item's appendix, and last the table that
 * RegisterObjectConfigSource fills. The returned pointer refers to the owner's own record, so
 * writes through it change the object.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"

#include <tsl/robin_map.h>

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

tsl::robin_map<std::type_index, ObjectConfigSource>& ConfigSources() {
    static tsl::robin_map<std::type_index, ObjectConfigSource> sources;
    return sources;
}

} // namespace

void RegisterObjectConfigSource(std::type_index kind, ObjectConfigSource source) {
    if (source != nullptr) {
        // emplace leaves an existing entry alone, so a repeated registration has no effect.
        ConfigSources().emplace(kind, source);
    }
}

ObjectConfigAR* GetObjectConfig(Statable* object) {
    if (object == nullptr) {
        return nullptr;
    }
    const std::type_index kind = object->typeInfo();
    if (kind == typeid(AppendixARModel)) {
        return &static_cast<AppendixARModel*>(object)->objectConfig;
    }
    // A model item is settled here: without an appendix the answer is null and the source table is
    // not asked.
    if (Identifiable* identifiable = object->asIdentifiable();
        identifiable != nullptr && identifiable->isModelItem()) {
        auto* appendix =
                static_cast<AppendixARModel*>(identifiable->GetAppendix(typeid(AppendixARModel)));
        return appendix != nullptr ? &appendix->objectConfig : nullptr;
    }
    const auto source = ConfigSources().find(kind);
    return source != ConfigSources().end() ? source->second(object) : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
