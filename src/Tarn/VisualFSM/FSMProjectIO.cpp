/*
 * Moves a whole project between memory and a JSON document, choosing the writer by a version
 * number and the reader by the document's content.
 */
#include "Tarn/VisualFSM/FSMProjectIO.h"

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/VisualFSM/FSMDeserializer.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMSerializer.h"

namespace Tarn::VisualFSM {

bool SaveFSMProject(FSMProject* project, nlohmann::ordered_json& target, int version) {
    // The writer refuses a target that is neither null nor an object, so an old array or string
    // has to be cleared first.
    target = nullptr;
    auto writer = MakeFSMSerializer(version);
    if (!writer->serialize(project, target)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "VisualFSM::SaveFSMProject() -> faild to serialize : {}",
                               writer->error);
        return false;
    }
    // The version 3 writer itself puts 3.1 here; this overwrites it with the integer 3.
    target["version"] = writer->version();
    project->placeholder = false;
    return true;
}

bool LoadFSMProject(FSMProject*& project, const nlohmann::json& source) {
    if (source.is_null() || ((source.is_object() || source.is_array()) && source.empty())) {
        auto* empty = new FSMProject();
        empty->placeholder = true;
        delete project;
        project = empty;
        return true;
    }
    auto reader = MakeFSMDeserializer(source);
    FSMProject* loaded = reader->deserialize(source);
    if (reader->failed || !loaded) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "VisualFSM::LoadFSMProject() -> faild to deserialize : {}",
                               reader->error);
        delete loaded;
        return false;
    }
    // The old project is deleted only after the read succeeded. Pointers to its components are
    // dangling from here on.
    delete project;
    project = loaded;
    return true;
}

} // namespace Tarn::VisualFSM
