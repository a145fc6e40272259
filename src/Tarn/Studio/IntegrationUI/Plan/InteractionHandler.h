#pragma once

#include <cstdint>
#include <functional>

#include <math/vec3.h>

#include "Tarn/Scene/InteractableNode.h"

namespace Tarn {
struct InputSnapshot;
struct PickResult;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * An invisible node over the whole view that catches pointer events for a tool mode wherever
 * the pointer ray meets the view's elevation plane, while its predicate holds. The labeling and
 * link modes are interaction handlers; subclasses draw and act in their per-frame `update`.
 */
class InteractionHandler : public InteractableNode {
public:
    /// The pointer events a handler takes: hover 0x1-0x10, drags 0x80-0x800 and taps.
    static constexpr std::uint32_t kAcceptedEvents = 0x1F9F;

    /// Pickable, taking drags and updated in every scene visit.
    explicit InteractionHandler(Context& context);

    /// The predicate's answer; false without one.
    virtual bool isEnabled() const { return enabled && enabled(); }
    static bool acceptsEvent(std::uint32_t code) { return (code & kAcceptedEvents) != 0; }

    /// A hit while enabled, for an event of `acceptedEvents` whose ray meets the elevation plane.
    bool hitTest(PickContext* context, const mat4* volume, float* distance) override;
    /// The whole view, so that the pick pre-test never skips the handler.
    ProjectedRect getWorldBounds(const mat4& viewProjection, const mat4* volume) const override;

    std::function<bool()> enabled;
    /// The pointer events this handler takes (a subset of kAcceptedEvents).
    std::uint32_t acceptedEvents = kAcceptedEvents;
};

/**
 * Where the pick's ray meets the horizontal plane at the elevation of its screen's camera
 * manipulator (the parameter "elevation"); the height is the elevation exactly. False without a
 * screen, manipulator or elevation, or for a ray parallel to the plane.
 */
bool PickOnElevationPlane(const PickResult& pick, filament::math::double3& out);

/// Whether the key (a scan code; Space is 44) is down or held in the snapshot.
bool IsKeyHeld(const InputSnapshot* snapshot, int code);
/// Whether Space is held in the engine context's input snapshot.
bool IsSpaceHeld(const Context& context);

/**
 * The stage visibility actions, for a selected stage (anything else does nothing): with
 * `showSelected` only the selected stage stays shown, without it every stage but the selected
 * one. They hide and show stages as the Hierarchy's eyes do: one undoable edit, saved with the
 * project; stages already in the state asked for are left alone.
 */
void ShowOnlySelectedStage(bool showSelected);

/// Start-up: the labeling and link mode handlers under the main scene's root, the link handler
/// with its joint visitor made the active one (LinkInteractionHandler::Active).
void InitializeInteractionHandlers();

} // namespace Tarn::Studio::IntegrationUI
