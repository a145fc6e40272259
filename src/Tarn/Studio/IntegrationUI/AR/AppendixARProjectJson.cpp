// The project-file writer and reader of the AR project appendix.

#include "Tarn/Logger.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AR/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/VisualFSM/EditorWindow.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/SaveLoadEditor.h"

// Defined with the configuration's own writer and reader.
TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::PathFinderConfigAR, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::PathFinderConfigAR, 0)

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

/// The configuration members, in the order they are written.
constexpr const char* kConfigurationKeys[] = {
        "indicatorConfig", "pathFinderConfig", "poiConfig", "indicatorConfigs",
        "pathFinderConfigs", "poiConfigs", "poiStyle", "misc"};

// A placeholder project counts as holding no machines. WriteJson relies on this to choose between
// the refused value and the editor's own content.
bool EditorHoldsMachines() {
    VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
    return window.editor != nullptr && window.editor->project != nullptr &&
           !window.editor->project->placeholder;
}

/// The project whose configurations the appendix writes: its host, else the current project.
Project* ListedProject(const AppendixARProject& appendix) {
    if (Project* host = appendix.HostProject()) return host;
    return DocumentContext::Instance().GetCurrentProject();
}

/// The live path-finder configurations of the project, in the order of its type index.
void WritePathFinderConfigs(const AppendixARProject& appendix, OrderedValue& list) {
    // Made an array before the early return, so a missing project or one without such
    // configurations writes [] and not null.
    list = OrderedValue::array();
    Project* project = ListedProject(appendix);
    const auto* objects =
            project != nullptr ? project->changes.Objects(typeid(PathFinderConfigAR)) : nullptr;
    if (objects == nullptr) return;
    SerializerBase* writer = SerializerForPathFinderConfig();
    for (Statable* object : *objects) {
        // The type index can hand out null or dead objects, which must not reach the file.
        if (object == nullptr || !ReferenceInfo::IsAlive(object)) continue;
        OrderedValue element = OrderedValue::object();
        // Each element is built on its own and appended only when the writer succeeds, so a failed
        // configuration leaves no half-filled entry in the list.
        if (writer->serialize(object, &element, nullptr)) list.push_back(std::move(element));
    }
}

/// Reads each element of "pathFinderConfigs" as a configuration of the project.
void ReadPathFinderConfigs(const Value& list, Provider* provider) {
    // A wrong type stops the read with an exception here, before any configuration of the list is
    // resolved.
    if (!list.is_array()) {
        throw ProjectFileError(std::string("\"pathFinderConfigs\": type must be array, but is ") +
                               list.type_name());
    }
    for (const Value& element : list) {
        // An element that resolves to no configuration is skipped and the rest of the list is
        // still read. For the others the order is fixed: resolve the object, invalidate it, fill
        // its members, and attach it to its parent only once it has been read.
        auto* config = Json::ResolveReference<PathFinderConfigAR>(element, provider);
        if (config == nullptr) continue;
        provider->Invalidate(config, element);
        ProjectFileReader<PathFinderConfigAR>{}.Read(*config, element, provider, nullptr);
        provider->AttachToParent(config, element);
    }
}

} // namespace

// Writes the base appendix first and then the members in the order of kConfigurationKeys, since an
// ordered JSON object keeps its keys in insertion order. The two path-finder members come from the
// live document; the remaining configuration members are copied from the stored values. The remote
// settings and the state machines follow at the end.
void WriteJson(const SerializerBase& self, AppendixARProject& object, OrderedValue& value,
               void* options, ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(object, value, options);
    for (const char* key : kConfigurationKeys) {
        const std::string_view name(key);
        if (name == "pathFinderConfig") {
            value[key] = Json::ReferenceText(object.pathFinderConfig);
            continue;
        }
        if (name == "pathFinderConfigs") {
            // Indexing with the key creates the member, and the helper fills it in place through
            // the reference.
            WritePathFinderConfigs(object, value[key]);
            continue;
        }
        // A key without a stored value still gets written, with an empty value of the fitting
        // type. For example, "poiConfigs" ends with "Configs" and becomes [], "poiStyle" becomes
        // null, "misc" becomes {}, and "indicatorConfig" falls through to the last branch and
        // becomes "".
        const auto found = object.configurations->find(key);
        if (found != object.configurations->end()) {
            value[key] = *found;
        } else if (std::string_view(key).ends_with("Configs")) {
            value[key] = OrderedValue::array();
        } else if (std::string_view(key) == "poiStyle") {
            value[key] = nullptr;
        } else if (std::string_view(key) == "misc") {
            value[key] = OrderedValue::object();
        } else {
            value[key] = "";
        }
    }
    value["pathfinder.remote.url"] = object.routing->remoteClient->url;
    value["pathfinder.remote.tolerance"] = object.routing->remoteClient->tolerance;
    // Creates the member up front, so "fsm" is present whichever branch below fills it.
    value["fsm"] = nullptr;
    // Both conditions are needed: once the editor holds machines of its own, they take precedence
    // over the refused value. The refused value is plain JSON while the output is ordered JSON, so
    // it is converted by way of its text.
    if (object.rejectedFSM != nullptr && !EditorHoldsMachines()) {
        // The editor refused this project's machines: write them back as they were read.
        value["fsm"] = OrderedValue::parse(object.rejectedFSM->dump());
        return;
    }
    VisualFSM::GetFSMEditorWindow().save(value["fsm"]);
}

// Reads the base appendix, then the path-finder list, then the single members, and the state
// machines last. Apart from "fsm", a member missing from the file leaves the object's present
// value as it is. A member of the wrong type can throw midway, and what was read up to then stays
// in the object.
void ReadJson(const DeserializerBase& self, AppendixARProject& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(object, value, provider, options);
    // Must come before the loop below: "pathFinderConfig" is resolved there and may name a
    // configuration that this call creates or fills.
    if (const Value* list = Json::Find(value, "pathFinderConfigs")) {
        ReadPathFinderConfigs(*list, provider);
    }
    // "pathFinderConfigs" is passed over here because it has been read above. Members other than
    // the two path-finder ones are stored as ordered JSON, converted through their text, which is
    // where WriteJson looks them up again.
    for (const char* key : kConfigurationKeys) {
        const Value* member = Json::Find(value, key);
        if (member == nullptr) continue;
        const std::string_view name(key);
        if (name == "pathFinderConfig") {
            // Resolved after the list, so it may name one of its configurations.
            object.pathFinderConfig = Json::Member(*member, key, [&](const Value& text) {
                return Json::ResolveReference<PathFinderConfigAR>(text, provider);
            });
        } else if (name != "pathFinderConfigs") {
            (*object.configurations)[key] = OrderedValue::parse(member->dump());
        }
    }
    if (const Value* url = Json::Find(value, "pathfinder.remote.url")) {
        object.routing->remoteClient->url =
                Json::Member(*url, "pathfinder.remote.url", Json::ToString);
    }
    if (const Value* tolerance = Json::Find(value, "pathfinder.remote.tolerance")) {
        // Integers pass this check as well, so a tolerance of 2 is read as 2.0; a quoted "2" is
        // refused.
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
    VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
    const Value* fsm = Json::Find(value, "fsm");
    // Cleared before the load, so a value refused in an earlier read cannot be written into this
    // project.
    object.rejectedFSM.reset();
    if (!window.load(fsm != nullptr ? *fsm : Value())) {
        Logger::Instance().Log(3, "AppendixARProject::deserialize() -> state machines refused, "
                                  "kept unchanged for the next save");
        object.rejectedFSM = std::make_unique<Value>(*fsm);
        window.load(Value());
    }
}

// The initializer of the local static runs once, on the first call, so repeated calls register
// nothing twice.
void RegisterAppendixARProject() {
    static const bool registered = [] {
        RegisterKind<AppendixARProjectTypeFactory>(TypeRegistry::Instance());
        RegisterPathFinderConfigAR();
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<AppendixARProject>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<AppendixARProject>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARProject, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AppendixARProject, 0)
