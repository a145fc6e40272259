#pragma once

#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Core/UUID.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * Where the AR project appendix hands the project file's state machines (its "fsm" value): the
 * state-machine editor, which the editor's start-up installs here. The AR model does not know
 * the editor; without an installed store the appendix keeps the value it read and writes
 * it back unchanged, so a project read and saved by a program without the editor loses none of
 * its machines.
 */
struct StateMachineStore {
    /// Whether the store holds machines of its own (not an empty placeholder project).
    std::function<bool()> holdsMachines;
    /// Writes the store's machines into the value.
    std::function<void(nlohmann::ordered_json& value)> save;
    /// Replaces the store's machines by those of the value (null: an empty project); false when
    /// the value is refused.
    std::function<bool(const nlohmann::json& value)> load;

    /// Draws the editor's picker of its machines under the label over the UUID; true when the
    /// choice changed. The inspectors of the AR kinds pick their machine through it.
    std::function<bool(const char* label, UUID& fsm)> pick;

    /// Whether the three calls of the project file are installed.
    bool installed() const { return holdsMachines && save && load; }
};

/// The process's store (none installed until the editor's start-up installs the state-machine
/// editor).
StateMachineStore& GetStateMachineStore();

/// The store's machine picker under the label; without one installed nothing is drawn, the UUID
/// is kept and the answer is false.
bool PickStateMachine(const char* label, UUID& fsm);

} // namespace Tarn::Studio::IntegrationUI
