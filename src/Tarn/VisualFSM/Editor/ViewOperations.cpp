/*
 * Packs a state id and a pin number into one attribute id, and aims the current node editor's
 * view. The view functions set the zoom before the panning; the focus ones measure nodes in grid
 * units and divide the canvas size by the zoom to centre them. With no current editor they do
 * nothing.
 */
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

#include <algorithm>
#include <cstdint>

#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/Link.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/State.h"

namespace Tarn::VisualFSM {

namespace {
constexpr float kFocusMargin = 64.0f;
constexpr float kSelectionZoom = 1.5f;
} // namespace

int InputAttributeId(int stateId) { return OutputAttributeId(stateId, kInputPin); }

int OutputAttributeId(int stateId, int pin) {
    // State 3 with pin 2 gives 0x00030002. The mask keeps a negative pin from spilling into the
    // state's half: pin -1 fills only the low 16 bits.
    auto high = static_cast<std::uint32_t>(stateId) << 16;
    return static_cast<int>(high | (static_cast<std::uint32_t>(pin) & 0xFFFFu));
}

// Reverses OutputAttributeId. Each half is read as a signed 16-bit number, so 0x0003FFFF gives
// state 3, pin -1, and state ids outside -32768 to 32767 do not survive the round trip.
void DecodeAttributeId(int attribute, int* stateId, int* pin) {
    auto bits = static_cast<std::uint32_t>(attribute);
    *stateId = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> 16));
    *pin = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

void FocusOnScreen(const FSM* fsm) {
    NodeEditor* editor = NodeEditor::Current();
    if (!fsm || !editor || fsm->states.empty()) return;
    // Starts inside out so that the first node sets both corners; an empty machine, which would
    // leave it so, has returned above.
    ImVec2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (const State* state : fsm->states) {
        ImVec2 p = editor->nodeGridPos(state->id);
        ImVec2 d = editor->nodeDimensions(state->id);
        lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = ImVec2(std::max(hi.x, p.x + d.x), std::max(hi.y, p.y + d.y));
    }
    lo = ImVec2(lo.x - kFocusMargin, lo.y - kFocusMargin);
    hi = ImVec2(hi.x + kFocusMargin, hi.y + kFocusMargin);
    float width = hi.x - lo.x, height = hi.y - lo.y;
    ImVec2 canvas = editor->canvasSize();
    if (canvas.x <= 0.0f || canvas.y <= 0.0f) return;
    // The tighter side decides. Nodes spanning 0 to 672 become 800 wide with margins; if the box
    // is 400 high on a 400 by 400 canvas, 2 > 1 picks 400 / 800 = 0.5.
    float zoom = width / height > canvas.x / canvas.y ? canvas.x / width : canvas.y / height;
    editor->setZoom(zoom);
    // Reads back the zoom the editor really holds, so the centring matches it.
    zoom = editor->zoom();
    editor->setPanning(ImVec2(canvas.x / 2.0f / zoom - (lo.x + hi.x) / 2.0f,
                              canvas.y / 2.0f / zoom - (lo.y + hi.y) / 2.0f));
}

void FocusOnSelection(const FSMProject* project) {
    NodeEditor* editor = NodeEditor::Current();
    if (!project || !editor || project->selection.empty()) return;
    // Only the first selected item counts, and if it is not a state the view stays put.
    const State* state = (*project->selection.begin())->asState();
    if (!state || !editor->hasNode(state->id)) return;
    ImVec2 p = editor->nodeGridPos(state->id);
    ImVec2 d = editor->nodeDimensions(state->id);
    ImVec2 canvas = editor->canvasSize();
    editor->setZoom(kSelectionZoom);
    // On a canvas 900 wide, 900 / 2 / 1.5 = 300; a node at x 100, 40 wide, has its centre at 120,
    // so the pan is 180.
    editor->setPanning(ImVec2(canvas.x / 2.0f / kSelectionZoom - (d.x / 2.0f + p.x),
                              canvas.y / 2.0f / kSelectionZoom - (d.y / 2.0f + p.y)));
}

void ResetView(const FSMProject* project) {
    NodeEditor* editor = NodeEditor::Current();
    if (!project || !editor) return;
    editor->setZoom(1.0f);
    editor->setPanning(ImVec2(0.0f, 0.0f));
}

} // namespace Tarn::VisualFSM
