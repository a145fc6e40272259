#pragma once

namespace Tarn::VisualFSM {

class Component;
class FSM;
class State;
class Transition;
struct FlagCheck;
struct Runnable;
struct RunnableList;

/// The panel of the component's kind (machine, state or transition); nothing for another kind.
void RenderComponentProperties(Component& component);
/// The machine's panel, or the first selected component's.
void RenderFSMProperties(FSM& fsm);
void RenderStateProperties(State& state);
void RenderTransitionProperties(Transition& transition);
/// One row of the transition's flag checks (operators and flag).
void RenderFlagCheck(Transition& transition, FlagCheck& check, int index);
/// The "Runnables" section of a state's panel.
void RenderRunnableList(RunnableList& list);
/// The editor of one runnable: method and parameters.
void RenderRunnableEditor(Runnable& runnable, int index);

} // namespace Tarn::VisualFSM
