// The project-file writer and reader of the path-finder configurations.

#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

// Writes the Identifiable part first and then adds the options to the same value. The key names
// must match those in ReadJson, or an option is lost between saving and loading.
void WriteJson(const SerializerBase& self, PathFinderConfigAR& object, OrderedValue& value,
               void* options, ProjectFileFormatTag) {
    ProjectFileWriter<Identifiable>{}.Write(object, value, options);
    const Route::RoutePathConfig& data = object.data;
    value["searchAroundStart"] = data.searchAroundStart;
    value["searchAroundEnd"] = data.searchAroundEnd;
    value["pathSearchRadius"] = static_cast<double>(data.pathSearchRadius);
    value["startPointInObject"] = data.startPointInObject;
    value["endPointInObject"] = data.endPointInObject;
    value["stepBackOnTransition"] = data.stepBackOnTransition;
    value["stepBackDistance"] = static_cast<double>(data.stepBackDistance);
    value["use4DirectionSearch"] = data.use4DirectionSearch;
    // The reference points into the output value, so the rules pushed below land there directly. A
    // configuration without rules still writes an empty array, which the reader takes as an order
    // to clear the list.
    OrderedValue& layers = value["layers"] = OrderedValue::array();
    for (const Route::RoutePathConfig::Layer& rule : data.layers) {
        layers.push_back(OrderedValue{{"layer", rule.name},
                                      {"checkRegion", rule.checkRegion},
                                      {"checkLOS", rule.checkLOS}});
    }
}

// Reads into an existing object: the base part first, then each option under the key WriteJson
// gave it.
void ReadJson(const DeserializerBase& self, PathFinderConfigAR& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Identifiable>{}.Read(object, value, provider, options);
    Route::RoutePathConfig& data = object.data;
    Json::ReadOptional(value, "searchAroundStart", data.searchAroundStart, Json::ToBool);
    Json::ReadOptional(value, "searchAroundEnd", data.searchAroundEnd, Json::ToBool);
    Json::ReadOptional(value, "pathSearchRadius", data.pathSearchRadius, Json::ToFloat);
    Json::ReadOptional(value, "startPointInObject", data.startPointInObject, Json::ToBool);
    Json::ReadOptional(value, "endPointInObject", data.endPointInObject, Json::ToBool);
    Json::ReadOptional(value, "stepBackOnTransition", data.stepBackOnTransition, Json::ToBool);
    Json::ReadOptional(value, "stepBackDistance", data.stepBackDistance, Json::ToFloat);
    Json::ReadOptional(value, "use4DirectionSearch", data.use4DirectionSearch, Json::ToBool);
    const Value* layers = Json::Find(value, "layers");
    // Without this key the object keeps the rules it already has, whereas an empty array removes
    // them.
    if (layers == nullptr) return;
    // The type is checked before the old rules are cleared, so a value of the wrong type leaves
    // the list as it was. The options above have been read by then.
    if (!layers->is_array()) {
        throw ProjectFileError(std::string("\"layers\": type must be array, but is ") +
                               layers->type_name());
    }
    data.layers.clear();
    data.layers.reserve(layers->size());
    for (const Value& element : *layers) {
        Json::ExpectObject(element, "\"layers\" element");
        // Both checks start off, so a rule checks nothing its element does not turn on.
        Route::RoutePathConfig::Layer rule = PathFinderConfigAR::DefaultLayerRule();
        Json::ReadOptional(element, "layer", rule.name, Json::ToString);
        Json::ReadOptional(element, "checkRegion", rule.checkRegion, Json::ToBool);
        Json::ReadOptional(element, "checkLOS", rule.checkLOS, Json::ToBool);
        data.layers.push_back(std::move(rule));
    }
}

SerializerBase* SerializerForPathFinderConfig() {
    return SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<PathFinderConfigAR>>();
}

void RegisterPathFinderConfigAR() {
    // The initializer of a function-local static runs once, even when several threads arrive
    // together, so later calls register nothing again. The kind, its writer and its reader are
    // registered together here, so one call is enough for both directions of the project file.
    static const bool registered = [] {
        RegisterKind<PathFinderConfigARTypeFactory>(TypeRegistry::Instance());
        SerializerForPathFinderConfig();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<PathFinderConfigAR>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

// These macros stand outside the namespace, hence the fully qualified type name.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::PathFinderConfigAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::PathFinderConfigAR, 0)
