#pragma once

namespace Tarn::VisualFSM {

/**
 * The node positions of the graph being shown, which the state commands keep in step with the
 * states' x and y (grid space). The node-graph widget fills both in when it is made current; left
 * empty, or while no widget is current, there is no graph: `find` answers false and `move` does
 * nothing.
 */
struct NodePositionHooks {
    /// Whether the graph knows the state's node; then its grid position.
    bool (*find)(int stateId, float* x, float* y) = nullptr;
    /// Moves the state's node (making it known when it was not).
    void (*move)(int stateId, float x, float y) = nullptr;
};

/// The one set of hooks of the process (main thread).
NodePositionHooks& NodePositions();

/// The hooks' find, false while none is installed.
bool FindNodePosition(int stateId, float* x, float* y);
/// The hooks' move, nothing while none is installed.
void MoveNodePosition(int stateId, float x, float y);

} // namespace Tarn::VisualFSM
