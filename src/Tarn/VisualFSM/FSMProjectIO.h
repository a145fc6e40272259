#pragma once

#include <nlohmann/json_fwd.hpp>

namespace Tarn::VisualFSM {

class FSMProject;

/// Writes the project into the target (replacing what it held) in format version 3, or 4 for any
/// other number. On success "version" holds the integer version and the project is no longer a
/// placeholder; on failure the error is logged and the target keeps what was written.
bool SaveFSMProject(FSMProject* project, nlohmann::ordered_json& target, int version);

/// Replaces the caller's project by the one the source holds. Null, {} and [] give an empty
/// placeholder project. On failure the error is logged and the caller keeps its project.
bool LoadFSMProject(FSMProject*& project, const nlohmann::json& source);

} // namespace Tarn::VisualFSM
