#pragma once

#include <cstdint>

namespace Tarn {
class Base;
struct Event;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * A pick in one of the views changes the current project's selection. Only picks with the
 * left button (bit 0 of `buttons`) count:
 * - nothing picked: the selection is emptied;
 * - an item's scene node (a street view's node too): its item, which with the flag
 *   "layer.lock" must lie in the current layer (a layer counts as itself, a stage never);
 *   with Shift (either Shift bit, 0x220) it is toggled, else selected alone;
 * - the plan node: the plan object it reports under the pointer (the tap channel's, else the
 *   hover channel's) gives its item by the same rule; no object empties the selection;
 * - any other node (gizmos, grids, skies) changes nothing.
 * Main thread.
 */
void OnSceneItemPicked(Base* picked, std::uint16_t buttons);

/// The engine-event form: the sender is the picked object, the data the gesture record.
void OnSceneItemPickedCallback(void* subject, Event* event);

/// Registers OnSceneItemPickedCallback for the views' tap events (30002) with the engine
/// context's event manager. Called once at start-up, after the gizmos.
void InitializeEventListeners();

} // namespace Tarn::Studio::IntegrationUI
