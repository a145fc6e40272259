// The node graph of a state machine: its nodes, links and gestures, and new states at a point.
#include "Tarn/VisualFSM/Editor/FSMGraph.h"

#include <algorithm>

#include <imgui.h>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/VisualFSM/CommandStateAddOrRemove.h"
#include "Tarn/VisualFSM/CommandStateUpdatePosition.h"
#include "Tarn/VisualFSM/CommandTransitionAddOrRemove.h"
#include "Tarn/VisualFSM/CommandTransitionReconnect.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

namespace Tarn::VisualFSM {

namespace {

constexpr ImU32 kInitialTitle = 0xff00a551;
constexpr ImU32 kInitialTitleActive = 0xff00b15a;
constexpr ImU32 kSelectedOutline = 0xffffffff;
constexpr float kSelectedOutlineThickness = 1.5f;
// With ImGui's default packing the low byte is red: 0xff00ddff is red 255, green 221, blue 0, a
// yellow, and 0xff0000ff is pure red.
constexpr ImU32 kAutoLink = 0xff00ddff;
constexpr ImU32 kInvalidLink = 0xff0000ff;
constexpr ImU32 kCheckFlagsLink = 0xffff6464;
constexpr ImU32 kActiveLink = 0xffffffff;
const ImVec4 kPinText(74.0f / 255.0f, 239.0f / 255.0f, 47.0f / 255.0f, 1.0f);
const ImVec4 kRunnableBoxValid(0.4f, 0.4f, 0.4f, 1.0f);
const ImVec4 kRunnableBoxInvalid(1.0f, 0.0f, 0.0f, 1.0f);
constexpr float kMinContentWidth = 100.0f;

} // namespace

// Draws nodes and links between begin and end, then turns the link gestures the node editor
// reports into edits, and finally copies the graph's selection to the project. Gestures are read
// after end, when the loops over states and links are finished, so an edit cannot disturb them.
void RenderFSMGraph(FSM& fsm) {
    NodeEditor* editor = NodeEditor::Current();
    if (!editor) return;
    bool appearing = ImGui::IsWindowAppearing();
    bool newlyShown = (fsm.stateBits & kComponentNewlyShown) != 0;

    editor->begin();
    for (State* state : fsm.states) {
        // Only a newly shown machine pushes its stored positions into the node editor. Doing so
        // every frame would pull a node back while it is being dragged, since x and y change only
        // through a command after the mouse is released.
        if (newlyShown) editor->setNodeGridPos(state->id, ImVec2(state->x, state->y));
        RenderStateNode(*state);
    }
    for (auto& [key, transition] : fsm.links) {
        if ((transition->stateBits & kComponentDragging) == 0) RenderTransitionLink(*transition);
    }
    editor->end();

    // On the frame the window appears the mark is kept, so the nodes are positioned again and the
    // view is fitted on a later frame.
    if (!appearing && newlyShown) {
        fsm.stateBits &= ~kComponentNewlyShown;
        if (fsm.states.empty()) {
            editor->setZoom(1.0f);
            editor->setPanning(ImVec2(0.0f, 0.0f));
        } else {
            FocusOnScreen(&fsm);
        }
    }

    // Link gestures.
    Studio::CommandManager& history = FSMHistory();
    int attribute = 0;
    int stateId = 0;
    int pin = 0;
    // Dragging a link off an occupied pin marks its transition, which hides the link from the loop
    // above until the drag ends in one of the two branches below.
    if (editor->isLinkStarted(&attribute)) {
        DecodeAttributeId(attribute, &stateId, &pin);
        if (Transition* dragged = fsm.transitionAt(stateId, pin)) {
            dragged->stateBits |= kComponentDragging;
            if (editor->isLinkSelected(dragged->id)) editor->clearLinkSelection(dragged->id);
        }
    }
    if (editor->isLinkDropped(&attribute)) {
        DecodeAttributeId(attribute, &stateId, &pin);
        if (Transition* dropped = fsm.transitionAt(stateId, pin)) {
            // The mark is cleared before the removal, so an undo brings back a transition whose
            // link is drawn.
            dropped->stateBits &= ~kComponentDragging;
            if (editor->isLinkSelected(dropped->id)) editor->clearLinkSelection(dropped->id);
            history.Push<CommandTransitionAddOrRemove<true>>(Studio::CommandAction::Redo, &fsm,
                                                             dropped);
        }
    }
    int start = 0;
    int end = 0;
    if (editor->isLinkCreated(&start, &end)) {
        int aState = 0, aPin = 0, bState = 0, bPin = 0;
        DecodeAttributeId(start, &aState, &aPin);
        DecodeAttributeId(end, &bState, &bPin);
        // A link can be drawn from either end, and a negative pin means the input side. Dragging
        // from the input of state 5 to output pin 0 of state 3 gives aState 5 and bPin 0; after
        // the swap the link runs from state 3, pin 0, to state 5. Two inputs or two outputs fail
        // the next test and are ignored.
        if (aPin < 0 && bPin >= 0) {
            std::swap(aState, bState);
            std::swap(aPin, bPin);
        }
        if (aPin >= 0 && bPin < 0) {
            Link drawn{aState, aPin, bState, bPin};
            Transition* existing = fsm.transitionAt(aState, aPin);
            if (!existing) {
                if (!fsm.hasTransitionBetween(aState, bState)) fsm.connect(drawn);
            } else {
                // Cleared even if the reconnection is refused, so a link dropped back on its own
                // target reappears unchanged.
                existing->stateBits &= ~kComponentDragging;
                if (!fsm.hasTransitionBetween(aState, bState)) {
                    history.Push<CommandTransitionReconnect>(Studio::CommandAction::Redo, &fsm,
                                                             existing, existing->link, drawn);
                }
            }
        }
    }

    // The graph's selection becomes the project's.
    fsm.project->selection.clear();
    // States and transitions share one id space within a machine, so a single index serves both
    // lists; ids it does not know are skipped.
    for (const std::vector<int>* ids : {&editor->selectedNodes(), &editor->selectedLinks()}) {
        for (int id : *ids) {
            auto it = fsm.byId.find(id);
            if (it != fsm.byId.end()) fsm.project->selection.insert(it->second);
        }
    }
}

// Draws one state as a node with an input pin, an output pin for each outgoing transition plus a
// spare one, and a box per runnable, then records a finished move. Its colours and border are
// pushed before beginNode and popped at the end, so a return added in between would leave them on
// the node editor's stacks.
void RenderStateNode(State& state) {
    NodeEditor* editor = NodeEditor::Current();
    if (!editor) return;
    FSM* machine = state.parent ? state.parent->asFSM() : nullptr;
    bool initial = machine && machine->initialState == &state;
    // The project's selection is refilled after the nodes are drawn, so a click in the graph shows
    // in this outline one frame later.
    bool selected = state.project && state.project->selection.count(&state) != 0;
    if (initial) {
        editor->pushColor(NodeEditor::ColorTitleBar, kInitialTitle);
        editor->pushColor(NodeEditor::ColorTitleBarHovered, kInitialTitleActive);
        editor->pushColor(NodeEditor::ColorTitleBarSelected, kInitialTitleActive);
    }
    if (selected) {
        editor->pushNodeBorderThickness(kSelectedOutlineThickness);
        editor->pushColor(NodeEditor::ColorNodeOutline, kSelectedOutline);
    }

    ImGui::PushID(state.id);
    // Off the canvas (or too small to read) the node is drawn from its last layout: only its
    // pins are declared.
    bool content = editor->beginNode(state.id);
    float left = 0.0f;
    float outOffset = 0.0f;
    if (content) {
        editor->beginTitleBar();
        ImGui::TextUnformatted(state.name.c_str());
        editor->endTitleBar();
        left = ImGui::GetCursorScreenPos().x;
    }
    editor->beginInputAttribute(InputAttributeId(state.id), NodeEditor::PinTriangleFilled);
    if (content) ImGui::TextColored(kPinText, "In");
    editor->endInputAttribute();
    if (content) {
        ImGui::SameLine();
        // Node dimensions are unscaled, hence the zoom factor. A node 216 wide with padding 8
        // leaves 200; at zoom 1.5 that is 300 pixels, and an "Out" 20 pixels wide starts at 280.
        // While the dimensions are still 0, the minimum of 100 applies.
        float width = std::max(kMinContentWidth, editor->nodeDimensions(state.id).x -
                                                         2.0f * editor->style().nodePadding.x) *
                      editor->zoom();
        outOffset = width - ImGui::CalcTextSize("Out").x;
    }
    auto outputPin = [&](int pin) {
        int attribute = OutputAttributeId(state.id, pin);
        if (content) {
            ImGui::NewLine();
            ImGui::SetCursorScreenPos(ImVec2(left + outOffset, ImGui::GetCursorScreenPos().y));
            ImGui::PushID(attribute);
        }
        editor->beginOutputAttribute(attribute);
        if (content) ImGui::TextColored(kPinText, "Out");
        editor->endOutputAttribute();
        if (content) ImGui::PopID();
    };
    int nextPin = 0;
    for (const Transition* transition : state.links) {
        // A state's links include the incoming ones, which have no output pin here.
        if (transition->link.prevState != state.id) continue;
        outputPin(transition->link.fromPin);
        // The spare pin comes after the highest one in use and gaps are not filled: with pins 0
        // and 2 taken it is 3, and with no outgoing transition it is 0. A new transition is drawn
        // from it.
        nextPin = std::max(nextPin, transition->link.fromPin + 1);
    }
    outputPin(nextPin);

    if (content) {
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 4.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
        const FSMVocabulary& vocabulary = FSMVocabulary::Get();
        for (const Runnable& runnable : state.runnables.items) {
            int status = 0;
            const char* label = RunnableLabel(runnable, vocabulary, status);
            ImGuiEx::TextBox(label, status == 0 ? kRunnableBoxValid : kRunnableBoxInvalid);
        }
        ImGui::PopStyleVar(2);
    }
    editor->endNode();
    ImGui::PopID();

    // Selected nodes are checked as well as the hovered one because a group drag moves nodes that
    // are not under the mouse. Each moved node gets its own command; one whose position equals the
    // stored x and y gets none.
    if ((editor->hoveredNode() == state.id || editor->isNodeSelected(state.id)) &&
        ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        ImVec2 position = editor->nodeGridPos(state.id);
        if (position.x != state.x || position.y != state.y) {
            FSMHistory().Push<CommandStateUpdatePosition>(
                    Studio::CommandAction::Redo, &state,
                    CommandStateUpdatePosition::Position{state.x, state.y},
                    CommandStateUpdatePosition::Position{position.x, position.y});
        }
    }

    // Pops run in the reverse order of the pushes and test the same two locals, so they stay
    // balanced whatever was pushed to the history in between.
    if (selected) {
        editor->popColor(1);
        editor->popNodeBorderThickness(1);
    }
    if (initial) editor->popColor(3);
}

void RenderTransitionLink(Transition& transition) {
    NodeEditor* editor = NodeEditor::Current();
    if (!editor) return;
    bool invalid = !TransitionIsValid(transition);
    int pushed = 0;
    auto push = [&](ImU32 normal) {
        editor->pushColor(NodeEditor::ColorLink, normal);
        editor->pushColor(NodeEditor::ColorLinkHovered, kActiveLink);
        editor->pushColor(NodeEditor::ColorLinkSelected, kActiveLink);
        pushed = 3;
    };
    // The order sets the priority: an automatic transition keeps its own colour even when invalid,
    // and an invalid "Check Flags" one shows as invalid. Any other transition pushes nothing, so
    // pushed stays 0 and the node editor's default colours apply.
    if (transition.isAuto) {
        push(kAutoLink);
    } else if (invalid) {
        push(kInvalidLink);
    } else if (transition.name == "Check Flags") {
        push(kCheckFlagsLink);
    }
    editor->link(transition.id,
                 OutputAttributeId(transition.link.prevState, transition.link.fromPin),
                 OutputAttributeId(transition.link.nextState, transition.link.toPin));
    editor->popColor(pushed);
}

// Returns null and changes nothing without a current machine or a node editor, or when the point
// is outside the canvas.
State* AddState(FSMProject* project, NodeEditor* editor, float screenX, float screenY) {
    FSM* fsm = project ? project->currentFSM() : nullptr;
    if (!fsm || !editor || !editor->canvasContains(ImVec2(screenX, screenY))) return nullptr;
    // The counter is raised first and then used as the id: from 7, the new state gets id 8.
    ++fsm->incremental;
    State* state = fsm->createState("(new state)", UUID{}, fsm->incremental, nullptr);
    FSMHistory().Push<CommandStateAddOrRemove<false>>(Studio::CommandAction::Applied, fsm, state);
    editor->setNodeScreenPos(state->id, ImVec2(screenX, screenY));
    // The node editor converts the screen point to grid coordinates, which are read back into the
    // state. If x and y differed from the node's position, the next mouse release over it would
    // push a move the user never made.
    ImVec2 grid = editor->nodeGridPos(state->id);
    state->x = grid.x;
    state->y = grid.y;
    return state;
}

} // namespace Tarn::VisualFSM
