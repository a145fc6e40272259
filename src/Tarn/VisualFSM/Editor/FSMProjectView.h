#pragma once

#include "Tarn/Core/UUID.h"

namespace Tarn::VisualFSM {

class FSMProject;

/// The FSM picker of the AR inspectors: the uuid is the item's machine reference, read and
/// overwritten. True when an entry was chosen or the reference does not resolve (it is then reset
/// to all zero).
bool ComboFSM(FSMProject& project, const char* label, UUID& fsmUuid);
/// The machine menu drawn over the node editor.
void RenderFSMHierarchy(FSMProject& project);

} // namespace Tarn::VisualFSM
