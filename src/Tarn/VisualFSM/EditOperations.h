#pragma once

#include <vector>

#include <tsl/robin_set.h>

namespace Tarn::VisualFSM {

class Component;
class FSM;
class FSMProject;
class State;

/// A machine offered by the import dialog, and whether it is to be copied.
struct ImportEntry {
    FSM* source = nullptr;        // not owned: a machine of the source project
    FSMProject* target = nullptr; // not owned
    bool import = true;
};

/**
 * Deletes the selected states (with every transition that starts or ends at them) and the selected
 * transitions as one history entry, then empties the selection. A deleted initial state is
 * replaced first by the nearest state before it that survives, else the nearest after it.
 */
void DeleteSelection(FSM* current, tsl::robin_set<Component*>& selection);

/// The close callback of the import dialog: on Confirm (2) copies the ticked machines into the
/// target as one history entry and merges the flag names; in any case deletes the source project.
void ImportSelectedFSMs(int result, const std::vector<ImportEntry>& entries, FSMProject* target,
                        FSMProject* source);

} // namespace Tarn::VisualFSM
