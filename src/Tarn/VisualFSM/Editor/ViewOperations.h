#pragma once

namespace Tarn::VisualFSM {

class FSM;
class FSMProject;
class NodeEditor;

/// Fits every state node of the machine into the canvas (a margin of 64 around them); nothing
/// for a machine without states or without a current node editor.
void FocusOnScreen(const FSM* fsm);
/// Centres the first selected state's node at zoom 1.5; nothing when the first selected
/// component is not a state known to the node editor.
void FocusOnSelection(const FSMProject* project);
/// Zoom 1 and no panning.
void ResetView(const FSMProject* project);

/// Graph attribute ids: the state id in the high 16 bits, the pin as a 16-bit pattern below.
int InputAttributeId(int stateId);
int OutputAttributeId(int stateId, int pin);
/// The state id and pin of an attribute id, both read as signed 16-bit values.
void DecodeAttributeId(int attribute, int* stateId, int* pin);

} // namespace Tarn::VisualFSM
