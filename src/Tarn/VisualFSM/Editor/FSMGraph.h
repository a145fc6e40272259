#pragma once

namespace Tarn::VisualFSM {

class FSM;
class FSMProject;
class NodeEditor;
class State;
class Transition;

/// The node graph of the machine in the current node editor; link gestures and the selection are
/// handled here. Nothing without a current node editor.
void RenderFSMGraph(FSM& fsm);
/// The state's node: title, input pin, one output pin per outgoing transition and a free one, and
/// a box per runnable.
void RenderStateNode(State& state);
/// The transition's link, coloured by its trigger and validity.
void RenderTransitionLink(Transition& transition);

/**
 * A new state "(new state)" in the project's current machine at the screen point, recorded on
 * the editor's history; nothing without a current machine or when the point lies outside the
 * editor's canvas. Returns the state or null.
 */
State* AddState(FSMProject* project, NodeEditor* editor, float screenX, float screenY);

} // namespace Tarn::VisualFSM
