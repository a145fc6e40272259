// The project-file writer and reader of the AR project appendix.

#include "Tarn/Logger.h"
#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"
#include "Tarn/VisualFSM/EditorWindow.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/SaveLoadEditor.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

/// The configuration members, in the order they are written.
constexpr const char* kConfigurationKeys[] = {
        "indicatorConfig", "pathFinderConfig", "poiConfig", "indicatorConfigs",
        "pathFinderConfigs", "poiConfigs", "poiStyle", "misc"};

bool EditorHoldsMachines() {
    VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
    return window.editor != nullptr && window.editor->project != nullptr &&
           !window.editor->project->placeholder;
}

} // namespace

void WriteJson(const SerializerBase& self, AppendixARProject& object, OrderedValue& value,
               void* options, ProjectFileFormatTag) {
    ProjectFileWriter<Appendix>{}.Write(object, value, options);
    for (const char* key : kConfigurationKeys) {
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
    value["pathfinder.remote.url"] = object.remoteUrl;
    value["pathfinder.remote.tolerance"] = object.remoteTolerance;
    value["fsm"] = nullptr;
    if (object.rejectedFSM != nullptr && !EditorHoldsMachines()) {
        // The editor refused this project's machines: write them back as they were read.
        value["fsm"] = OrderedValue::parse(object.rejectedFSM->dump());
        return;
    }
    VisualFSM::GetFSMEditorWindow().save(value["fsm"]);
}

void ReadJson(const DeserializerBase& self, AppendixARProject& object, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    ProjectFileReader<Appendix>{}.Read(object, value, provider, options);
    for (const char* key : kConfigurationKeys) {
        if (const Value* member = Json::Find(value, key)) {
            (*object.configurations)[key] = OrderedValue::parse(member->dump());
        }
    }
    if (const Value* url = Json::Find(value, "pathfinder.remote.url")) {
        object.remoteUrl = Json::Member(*url, "pathfinder.remote.url", Json::ToString);
    }
    if (const Value* tolerance = Json::Find(value, "pathfinder.remote.tolerance")) {
        if (!tolerance->is_number()) {
            throw ProjectFileError(std::string("\"pathfinder.remote.tolerance\": type must be "
                                               "number, but is ") +
                                   tolerance->type_name());
        }
        object.remoteTolerance = tolerance->get<double>();
    }
    // Reading a project replaces the editor's machines. When it refuses this project's, it must
    // not keep the machines of the project read before: it gets an empty project, and the
    // refused value is kept so that saving writes it back instead of losing it.
    VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
    const Value* fsm = Json::Find(value, "fsm");
    object.rejectedFSM.reset();
    if (!window.load(fsm != nullptr ? *fsm : Value())) {
        Logger::Instance().Log(3, "AppendixARProject::deserialize() -> state machines refused, "
                                  "kept unchanged for the next save");
        object.rejectedFSM = std::make_unique<Value>(*fsm);
        window.load(Value());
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
