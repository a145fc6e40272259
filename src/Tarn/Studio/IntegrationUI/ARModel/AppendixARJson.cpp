// The project-file writers and readers of the stage, model and custom-range appendices.

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

/// A reference as the file stores it: the UUID text of a valid target, else "".
template <class Reference>
std::string TextOf(const Reference& reference, const Identifiable* target) {
    // The target is passed separately because object references hold it in "target" and asset
    // references in "asset". Validity is asked of the reference, so one that is set but not valid
    // at the moment of saving is stored as "" too.
    return reference.isValid() ? Json::ReferenceText(target) : std::string();
}

// An absent key leaves the reference as it was, while a present key assigns whatever the provider
// resolves, replacing the earlier target. Reading into an existing object therefore updates only
// what the element mentions.
template <class T> void ReadReference(const Value& value, const char* key, Provider* provider,
                                      ObjectReference<T>& reference) {
    if (const Value* member = Json::Find(value, key)) {
        reference.Assign(Json::ResolveReference<T>(*member, provider));
    }
}

// Follows the same absent-key rule as ReadReference, but assets are resolved as Asset and must be
// set through AssignAsset, since AssetReference is a type of its own.
void ReadAsset(const Value& value, const char* key, Provider* provider, AssetReference& reference) {
    if (const Value* member = Json::Find(value, key)) {
        AssignAsset(reference, Json::ResolveReference<Asset>(*member, provider));
    }
}

} // namespace

// Writes the shared appendix members first, then all six references. A key is written even when
// its reference is not valid, so a saved element has a fixed set of keys, which must match those
// in the reader below.
void WriteJson(const SerializerBase&, AppendixARStage& object, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(object, value, options);
    value["indicatorConfig"] = TextOf(object.indicatorConfig, object.indicatorConfig.target);
    value["pathFinderConfig"] = TextOf(object.pathFinderConfig, object.pathFinderConfig.target);
    value["poiConfig"] = TextOf(object.poiConfig, object.poiConfig.target);
    value["map"] = TextOf(object.map, object.map.asset);
    value["ibl"] = TextOf(object.ibl, object.ibl.asset);
    value["hf"] = TextOf(object.hf, object.hf.asset);
}

// Each reference is read on its own: an element holding only "map", for example, replaces the map
// and leaves ibl, hf and the three configurations untouched.
void ReadJson(const DeserializerBase&, AppendixARStage& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(object, value, provider, options);
    ReadReference(value, "indicatorConfig", provider, object.indicatorConfig);
    ReadReference(value, "pathFinderConfig", provider, object.pathFinderConfig);
    ReadReference(value, "poiConfig", provider, object.poiConfig);
    ReadAsset(value, "map", provider, object.map);
    ReadAsset(value, "ibl", provider, object.ibl);
    ReadAsset(value, "hf", provider, object.hf);
}

void WriteJson(const SerializerBase&, AppendixARModel& object, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(object, value, options);
    value["classId"] = object.classId;
    // The object configuration is handed the same JSON element rather than a nested one, so its
    // keys must not clash with "classId", "fsm" or those of the base appendix.
    ProjectFileWriter<ObjectConfigAR>{}.Write(object.objectConfig, value, options);
    // Written on every save, also when no state machine is chosen, so reading the element back
    // replaces an older choice.
    value["fsm"] = EncodeBase64(object.fsm);
}

void ReadJson(const DeserializerBase&, AppendixARModel& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(object, value, provider, options);
    Json::ReadOptional(value, "classId", object.classId, Json::ToString);
    // Mirrors the writer: the configuration reads from the same element as the appendix, not from
    // a member of it.
    ProjectFileReader<ObjectConfigAR>{}.Read(object.objectConfig, value, provider, options);
    // Without an "fsm" member the object keeps the state machine it already had; a present one
    // replaces it.
    if (const Value* fsm = Json::Find(value, "fsm")) {
        // Text that is not 16 bytes of base64 names no state machine.
        object.fsm = DecodeUUID(Json::Member(*fsm, "fsm", Json::ToString));
    }
}

// The range is stored as a reference only. The geometry item itself is not written here, so the
// UUID has to be resolvable through the provider when the project is read.
void WriteJson(const SerializerBase&, AppendixARCustomRange& object, OrderedValue& value,
               void* options, ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(object, value, options);
    value["customRange"] = TextOf(object.customRange, object.customRange.target);
}

void ReadJson(const DeserializerBase&, AppendixARCustomRange& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(object, value, provider, options);
    ReadReference(value, "customRange", provider, object.customRange);
}

// The static initializer runs the block once, however often the function is called, and later
// calls do nothing. The returned true only gives the static a value to hold.
void RegisterObjectAppendicesAR() {
    static const bool registered = [] {
        TypeRegistry& kinds = TypeRegistry::Instance();
        RegisterKind<AppendixARStageTypeFactory>(kinds);
        // Lets the stage appendix react when an asset's resource is released. Being inside the
        // once-only block, the listener is added here a single time.
        Asset::AddResourceReleaseListener(&AppendixARStage::ReleaseResourceOf);
        RegisterKind<AppendixARModelTypeFactory>(kinds);
        RegisterKind<AppendixARCustomRangeTypeFactory>(kinds);
        SerializerRegistry& writers = SerializerRegistry::Instance();
        DeserializerRegistry& readers = DeserializerRegistry::Instance();
        // Each kind registered above gets a writer and a reader. A new appendix kind in this file
        // needs its RegisterKind call, this pair and the two macro lines at the end.
        writers.RegisterNew<ProjectFileWriter<AppendixARStage>>();
        readers.RegisterNew<ProjectFileReader<AppendixARStage>>();
        writers.RegisterNew<ProjectFileWriter<AppendixARModel>>();
        readers.RegisterNew<ProjectFileReader<AppendixARModel>>();
        writers.RegisterNew<ProjectFileWriter<AppendixARCustomRange>>();
        readers.RegisterNew<ProjectFileReader<AppendixARCustomRange>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

// These stand outside the namespace, hence the fully qualified names, with one serializer and one
// deserializer line for each kind.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARStage, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARStage, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARModel, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARModel, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARCustomRange, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARCustomRange, 0)
