// The project-file writer and reader of the AR project appendix.

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

/// The AR appendix a project read without one receives: one immutable default configuration
/// of each kind under fixed UUIDs, selected as the project's global ones.
constexpr const char* kDefaultAppendix = R"json({
    "indicatorConfigs": [{"uuid": "IndicatorConfigARAAAAA==", "name": "IndicatorConfigAR (Default)", "immutable": true}],
    "pathFinderConfigs": [{"uuid": "PathFinderConfigARAAAA==", "name": "PathFinderConfig (Default)", "immutable": true,
        "layers": [{"layer": "Sector", "checkRegion": false, "checkLOS": false},
                   {"layer": "Object", "checkRegion": false, "checkLOS": false}]}],
    "poiConfigs": [{"uuid": "POIConfigARAAAAAAAAAAA==", "name": "POIConfig (Default)", "immutable": true}],
    "indicatorConfig": "IndicatorConfigARAAAAA==",
    "pathFinderConfig": "PathFinderConfigARAAAA==",
    "poiConfig": "POIConfigARAAAAAAAAAAA==",
    "poiStyle": {"name": "POIStyle (Default)", "immutable": true},
    "fsm": {},
    "misc": {}
})json";

bool StoreHoldsMachines() {
    const StateMachineStore& store = GetStateMachineStore();
    return store.installed() && store.holdsMachines();
}

/// Every live configuration of the kind in the project's type index, each by its own writer.
template <class Kind> void WriteConfigurationList(Project* project, SerializerBase* writer,
                                                  OrderedValue& value, const char* key,
                                                  void* options) {
    OrderedValue& list = Json::MakeArray(value, key);
    const ObjectTypeIndex::ObjectList* objects =
            project != nullptr ? project->changes.Objects(typeid(Kind)) : nullptr;
    if (objects == nullptr || writer == nullptr) {
        return;
    }
    for (Statable* object : *objects) {
        if (!ReferenceInfo::IsAlive(object)) {
            continue;
        }
        OrderedValue element;
        if (writer->serialize(object, &element, options)) {
            list.push_back(std::move(element));
        }
    }
}

/// Each element becomes (or updates) a configuration object of the project.
template <class Kind> void ReadConfigurationList(const DeserializerBase& self, const Value& value,
                                                 const char* key, Provider* provider,
                                                 Project* owner, void* options) {
    const Value* list = Json::Find(value, key);
    if (list == nullptr) {
        return;
    }
    if (!list->is_array()) {
        throw ProjectFileError(std::string("\"") + key + "\": type must be array, but is " +
                               list->type_name());
    }
    DeserializerBase* reader = self.lookup(typeid(Kind), 1, kProjectFileFormat);
    if (reader == nullptr) {
        return;
    }
    for (const Value& element : *list) {
        Json::ReadDefinedElement(typeid(Kind), *reader, element, provider, owner, options);
    }
}

/// A selected configuration: the UUID text it names, resolved as the kind (none: null).
template <class Kind>
void ReadSelection(const Value& value, const char* key, Provider* provider, Kind*& target) {
    if (const Value* selected = Json::Find(value, key)) {
        target = Json::ResolveReference<Kind>(*selected, provider);
    }
}

OrderedValue CopyOf(const Value& value) { return OrderedValue::parse(value.dump()); }

/**
 * The project's POI style: the one the element defines, else the live one the appendix has,
 * else a new immutable "POIStyle (Default)" of the project (null only without a project to
 * make it in).
 */
POIStyleAR* ReadPOIStyle(const DeserializerBase& self, const Value& value, Provider* provider,
                         Project* owner, void* options, POIStyleAR* current) {
    const Value* element = Json::Find(value, "poiStyle");
    DeserializerBase* reader = self.lookup(typeid(POIStyleAR), 1, kProjectFileFormat);
    if (element != nullptr && !element->is_null() && reader != nullptr) {
        Identifiable* read = Json::ReadDefinedElement(typeid(POIStyleAR), *reader, *element,
                                                      provider, owner, options);
        if (read != nullptr && read->typeInfo() == typeid(POIStyleAR)) {
            return static_cast<POIStyleAR*>(read);
        }
    }
    if (current != nullptr && ReferenceInfo::IsAlive(current)) {
        return current;
    }
    auto* style = Project::CreateItem<POIStyleAR>(owner, "POIStyle (Default)");
    if (style != nullptr) {
        style->state |= Statable::kImmutable;
        style->pending = Statable::kPendingAll; // unresolved, as every object a read makes
    }
    return style;
}

} // namespace

void WriteJson(const SerializerBase& self, AppendixARProject& object, OrderedValue& value,
               void* options, ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(object, value, options);
    value["indicatorConfig"] = Json::ReferenceText(object.indicatorConfig);
    value["pathFinderConfig"] = Json::ReferenceText(object.pathFinderConfig);
    value["poiConfig"] = Json::ReferenceText(object.poiConfig);
    Project* project = object.GetOwner() != nullptr ? object.GetOwner() : object.HostProject();
    WriteConfigurationList<IndicatorConfigAR>(project, SerializerForIndicatorConfig(), value,
                                              "indicatorConfigs", options);
    WriteConfigurationList<PathFinderConfigAR>(project, SerializerForPathFinderConfig(), value,
                                               "pathFinderConfigs", options);
    WriteConfigurationList<POIConfigAR>(project, SerializerForPOIConfig(), value, "poiConfigs",
                                        options);
    value["poiStyle"] = nullptr;
    if (object.poiStyle != nullptr && ReferenceInfo::IsAlive(object.poiStyle)) {
        ProjectFileWriter<POIStyleAR>{}.Write(*object.poiStyle, value["poiStyle"], options);
    }
    if (object.misc != nullptr) {
        object.misc->serialize(value);
    } else {
        value["misc"] = OrderedValue::object();
    }
    value["pathfinder.remote.url"] = object.routing->remoteClient->url;
    value["pathfinder.remote.tolerance"] = object.routing->remoteClient->tolerance;
    value["fsm"] = nullptr;
    if (object.rejectedFSM != nullptr && !StoreHoldsMachines()) {
        // The editor refused this project's machines, or there is none: write them back as
        // they were read.
        value["fsm"] = CopyOf(*object.rejectedFSM);
        return;
    }
    const StateMachineStore& store = GetStateMachineStore();
    if (store.installed()) {
        store.save(value["fsm"]);
    }
}

void ReadJson(const DeserializerBase& self, AppendixARProject& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(object, value, provider, options);
    Project* owner = provider != nullptr ? provider->GetProject() : object.GetOwner();
    ReadConfigurationList<IndicatorConfigAR>(self, value, "indicatorConfigs", provider, owner,
                                             options);
    ReadConfigurationList<PathFinderConfigAR>(self, value, "pathFinderConfigs", provider, owner,
                                              options);
    ReadConfigurationList<POIConfigAR>(self, value, "poiConfigs", provider, owner, options);
    // The selections may name configurations of the lists, so they are read after them.
    ReadSelection(value, "indicatorConfig", provider, object.indicatorConfig);
    ReadSelection(value, "pathFinderConfig", provider, object.pathFinderConfig);
    ReadSelection(value, "poiConfig", provider, object.poiConfig);
    object.poiStyle = ReadPOIStyle(self, value, provider, owner, options, object.poiStyle);
    if (object.misc != nullptr) {
        // The misc format's root holds the single member "misc".
        object.misc->loadValue(&value);
    }
    if (const Value* url = Json::Find(value, "pathfinder.remote.url")) {
        object.routing->remoteClient->url =
                Json::Member(*url, "pathfinder.remote.url", Json::ToString);
    }
    if (const Value* tolerance = Json::Find(value, "pathfinder.remote.tolerance")) {
        if (!tolerance->is_number()) {
            throw ProjectFileError(std::string("\"pathfinder.remote.tolerance\": type must be "
                                               "number, but is ") +
                                   tolerance->type_name());
        }
        object.routing->remoteClient->tolerance = tolerance->get<double>();
    }
    // Reading a project replaces the editor's machines. When it refuses this project's, it must
    // not keep the machines of the project read before: it gets an empty project, and the
    // refused value is kept so that saving writes it back instead of losing it.
    const StateMachineStore& store = GetStateMachineStore();
    const Value* fsm = Json::Find(value, "fsm");
    object.rejectedFSM.reset();
    if (!store.installed()) {
        // No editor to take the machines: they are kept to be written back as they were.
        if (fsm != nullptr && !fsm->is_null()) {
            object.rejectedFSM = std::make_unique<Value>(*fsm);
        }
        return;
    }
    if (!store.load(fsm != nullptr ? *fsm : Value())) {
        Logger::Instance().Log(LogLevel::Warning,
                               "AppendixARProject::deserialize() -> state machines refused, "
                               "kept unchanged for the next save");
        object.rejectedFSM = std::make_unique<Value>(*fsm);
        store.load(Value());
    }
}

void AppendixARProject::GiveDefault(Project* project) {
    if (project == nullptr || project->GetAppendix(typeid(AppendixARProject)) != nullptr) return;
    Appendix* appendix = project->GetOrCreateAppendix(typeid(AppendixARProject));
    if (appendix == nullptr) {
        Logger::Instance().Log(LogLevel::Fatal, "Loader::Deserialize() -> invalid format");
        return;
    }
    const Value value = Value::parse(kDefaultAppendix);
    Provider provider;
    provider.Reset(project, ResolveMode::Upsert);
    DeserializerBase* reader = appendix->typeFactory() != nullptr
                                       ? appendix->typeFactory()->deserializer(1, 0)
                                       : nullptr;
    if (reader == nullptr || !reader->deserialize(appendix, &value, &provider, nullptr) ||
        provider.Failed()) {
        Logger::Instance().Log(LogLevel::Fatal, "Loader::Deserialize() -> invalid format");
    }
}

void RegisterAppendixARProject() {
    static const bool registered = [] {
        RegisterKind<AppendixARProjectTypeFactory>(TypeRegistry::Instance());
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<AppendixARProject>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<AppendixARProject>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARProject, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARProject, 0)
