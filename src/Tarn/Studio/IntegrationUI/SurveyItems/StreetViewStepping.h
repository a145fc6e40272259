#pragma once

#include "Tarn/Studio/StreetView/StreetView.h"

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Selection;
class StreetViewItem;

/**
 * The panorama of the street-view item's viewer to step to from the selected one: among the
 * other objects of the selected object's capture, the one whose viewing direction (turned into
 * the world by the viewer node's rotation) is reached from the selected direction by the
 * largest turn about the vertical (turn 0) or the smallest (any other turn), angles measured
 * in [0, 2 pi); on equal angles the earlier object in the group stays. Null when the layer or
 * the item is missing or inactive, the item has no viewer or its viewer nothing selected.
 */
StreetView::Object* FindNeighbourPanorama(Layer* layer, StreetViewItem* item, int turn);

/**
 * The "LEFT" (turn 0) and "RIGHT" (turn 1) shortcut action: when the first selected object of
 * the current project is a street-view item, its viewer selects exactly the neighbouring
 * panorama and commits that selection. False when nothing changed.
 */
bool StepStreetViewSelection(int turn);

/**
 * Enters or leaves street-view browsing in the default interaction mode (the "S" shortcut):
 * entering stashes the editor state, drops the filter, makes the stage's street-view layer
 * current and selects the stage's remembered street view; leaving restores the stash.
 */
void ToggleStreetViewBrowsing(Selection& selection);

} // namespace Tarn::Studio::IntegrationUI
