#pragma once

#include <span>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Layer;

// The POI link operations of the plan view's menu: a POI may be linked to one geometry item, the
// area it describes. Each operation is one history entry (one command batch) and every link it
// makes or removes is a link command, so one undo takes all of it back. Selections are the
// selected objects in selection order; objects of other kinds are skipped. Main thread only.

/**
 * "Shape - Generate And Link To..": a new POI in the target layer at the centre point of every
 * selected geometry item's shape, linked to that item; the new POIs, in creation order, become
 * the project's whole selection. Nothing is created when the layer takes no POIs.
 */
void GenerateAndLinkShapes(std::span<Identifiable* const> selection, Layer* target);

/**
 * "POI - Link Automatically To..": links every selected POI to the geometry item of the target
 * layer whose polygon contains it in the plan and whose centre point is nearest to it (the
 * earlier one in the layer on equal distance). A POI no polygon contains keeps its link; one
 * already linked to the winner is left untouched.
 */
void LinkPOIsAutomatically(std::span<Identifiable* const> selection, Layer* target);

/// "POI - Unlink": removes the link of every selected POI that has one.
void UnlinkPOIs(std::span<Identifiable* const> selection);

} // namespace Tarn::Studio::IntegrationUI
