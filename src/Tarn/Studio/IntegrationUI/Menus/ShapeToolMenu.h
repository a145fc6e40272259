#pragma once

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * The shape tools of the scene menu, drawn inside it while only geometry items are selected:
 * boolean operations, alignment, division, buffer, cascade, flip, originate, POI generation and
 * moving to another layer. New shapes go to the current layer. Every entry queues its edit as
 * one history entry for the next flush. Nothing is drawn without a project.
 */
void RenderShapeToolMenu(Project* project);

/// The Flip entries: mirrors every selected plan item about its own centroid (its box centre
/// when it has no finite centroid) with the matrix diag(x, 1, z, 1), one history entry.
void FlipSelection(Project* project, double x, double z);

} // namespace Tarn::Studio::IntegrationUI
