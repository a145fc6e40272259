// The project-file writers and readers of the AR configurations (indicator and POI) and of the
// object configuration embedded in AR objects.

#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARTemplates.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationPrototypes.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

/// The Identifiable keys, then the body's members in its format's order.
void WriteConfiguration(ConfigurationAR& object, OrderedValue& value, void* options) {
    // The base writer fills the same value that the body then adds to, which puts both sets of
    // members side by side in one object.
    ProjectFileWriter<Identifiable>{}.Write(object, value, options);
    // A configuration without a body is still written, with its Identifiable keys alone.
    if (object.body != nullptr) {
        object.body->serialize(value);
    }
}

/// The body is rebuilt from the whole object through its format: members it does not know are
/// left out, members it misses take their defaults.
void ReadConfiguration(ConfigurationAR& object, const Value& value, Provider* provider,
                       void* options) {
    ProjectFileReader<Identifiable>{}.Read(object, value, provider, options);
    // Reading does not create a body. The object must have been initialised from its prototype
    // beforehand, or the settings in the file are passed over and only the Identifiable part is
    // read.
    if (object.body != nullptr) {
        object.body->loadValue(&value);
    }
}

} // namespace

TypeFactoryBase* IndicatorConfigAR::typeFactory() const {
    return IndicatorConfigARTypeFactory::Get();
}

TypeFactoryBase* POIConfigAR::typeFactory() const { return POIConfigARTypeFactory::Get(); }

// This writer, its reader and the pair for POIConfigAR only forward to the shared helpers, so both
// configuration types keep the same file layout. A change to that layout belongs in the helpers.
void WriteJson(const SerializerBase&, IndicatorConfigAR& object, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    WriteConfiguration(object, value, options);
}

void ReadJson(const DeserializerBase&, IndicatorConfigAR& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ReadConfiguration(object, value, provider, options);
}

void WriteJson(const SerializerBase&, POIConfigAR& object, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    WriteConfiguration(object, value, options);
}

void ReadJson(const DeserializerBase&, POIConfigAR& object, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    ReadConfiguration(object, value, provider, options);
}

void WriteJson(const SerializerBase&, ObjectConfigAR& record, OrderedValue& value, void*,
               ProjectFileFormatTag) {
    Json::MakeObject(value);
    value["renderingRange"] = record.renderingRange;
    value["actionRange"] = record.actionRange;
    value["visibility"] = record.visibility;
    // The key is written in either case: a valid range as reference text, an unset or no longer
    // valid one as an empty string.
    value["customRange"] = record.customRange.isValid()
                                   ? Json::ReferenceText(record.customRange.target)
                                   : std::string();
}

void ReadJson(const DeserializerBase&, ObjectConfigAR& record, const Value& value,
              Provider* provider, void*, ProjectFileFormatTag) {
    // Checks the shape first, before any field of the record is touched.
    Json::ExpectObject(value, "object configuration");
    Json::ReadOptional(value, "renderingRange", record.renderingRange, Json::ToFloat);
    Json::ReadOptional(value, "actionRange", record.actionRange, Json::ToFloat);
    Json::ReadOptional(value, "visibility", record.visibility, Json::ToInt32);
    // A missing key leaves the record's present range alone. A key that is there replaces it with
    // whatever the reference resolves to through the provider.
    if (const Value* customRange = Json::Find(value, "customRange")) {
        record.customRange.Assign(Json::ResolveReference<GeometryItem>(*customRange, provider));
    }
}

// Registers the writer as well as returning it, so a call is never a mere lookup.
// RegisterConfigurationsAR calls it for that effect and ignores the result.
SerializerBase* SerializerForIndicatorConfig() {
    return SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<IndicatorConfigAR>>();
}

SerializerBase* SerializerForPOIConfig() {
    return SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<POIConfigAR>>();
}

void RegisterConfigurationsAR() {
    // The static's initialiser runs once, so the function can be called from several places
    // without registering anything twice.
    static const bool registered = [] {
        ConfigurationPrototypes& prototypes = ConfigurationPrototypes::Instance();
        // Prototypes come before the kinds: ConfigurationAR::initialize clones by type, and an
        // object initialised before its prototype is registered would be left with a null body.
        prototypes.Register(typeid(AppendixARProjectMisc), MiscTemplateText());
        prototypes.Register(typeid(IndicatorConfigAR), IndicatorTemplateText());
        prototypes.Register(typeid(POIConfigAR), POITemplateText());
        // A new configuration type needs each of these steps: a prototype, a kind, a writer and a
        // reader.
        RegisterKind<IndicatorConfigARTypeFactory>(TypeRegistry::Instance());
        RegisterKind<POIConfigARTypeFactory>(TypeRegistry::Instance());
        SerializerForIndicatorConfig();
        SerializerForPOIConfig();
        SerializerRegistry& writers = SerializerRegistry::Instance();
        DeserializerRegistry& readers = DeserializerRegistry::Instance();
        // The readers are registered here directly, while the two matching writers come from the
        // functions called above.
        readers.RegisterNew<ProjectFileReader<IndicatorConfigAR>>();
        readers.RegisterNew<ProjectFileReader<POIConfigAR>>();
        // The object configuration is a plain record embedded in items, so it gets a writer and a
        // reader but neither a prototype nor a kind.
        writers.RegisterNew<ProjectFileWriter<ObjectConfigAR>>();
        readers.RegisterNew<ProjectFileReader<ObjectConfigAR>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

// Placed at global scope, hence the full type names. Each type with a writer and reader pair above
// has its two definitions here.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::IndicatorConfigAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::IndicatorConfigAR, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::POIConfigAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::POIConfigAR, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::ObjectConfigAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ObjectConfigAR, 0)
