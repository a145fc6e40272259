#pragma once

namespace Tarn::Studio::IntegrationUI {

class Stage;

/**
 * Merges the source stage into the target stage of the same project as one history entry
 * ("Stage -> Merge"), every step run at once.
 *
 * Each target layer, in order, takes the first still unmatched source layer of the same type:
 * Object, Reference, Symbol, Route, Arrow and Labeling layers match by type alone, Shape layers
 * only when their names are equal, General and expansion layers never. The items of a matched
 * source layer move into its target layer ("Layer - Merge"); an unmatched source layer is
 * recreated in the target at its own position (name, colour, type and immutable bit copied) and
 * its items moved there. Last the source stage leaves the document. Matched pairs and unmatched
 * layers are handled in the source's layer order. One undo restores both stages.
 */
void MergeStages(Stage* target, Stage* source);

} // namespace Tarn::Studio::IntegrationUI
