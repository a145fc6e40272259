/*
 * Moves the selection between the panoramas of one capture and switches the editor in and out of
 * street-view browsing. A step takes the item from the project's selection and a layer from the
 * current stage, lets FindNeighbourPanorama choose by turning angle, and hands the result to the
 * item's viewer. Browsing keeps the earlier editor state in the project's selectionStash, and the
 * kind of the current layer decides whether a toggle enters or leaves.
 */
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewStepping.h"

#include <cmath>

#include <math/mat3.h>
#include <math/mat4.h>

#include "Tarn/Scene/Node.h"
#include "Tarn/Studio/IntegrationUI/Command/LayerLists.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Core/VectorAngle.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using filament::math::double3;
using filament::math::mat3;

// The rotation part of the viewer's world transform.
mat3 ViewerRotation(const StreetView& viewer) { return viewer.getWorldTransform().upperLeft(); }

} // namespace

StreetView::Object* FindNeighbourPanorama(Layer* layer, StreetViewItem* item, int turn) {
    if (layer == nullptr || item == nullptr || !layer->isNodeActive() || !item->isNodeActive() ||
        item->viewer == nullptr) {
        return nullptr;
    }
    const StreetView& viewer = *item->viewer;
    StreetView::Object* selected = viewer.getSelectedObject();
    if (selected == nullptr) return nullptr;
    const std::vector<StreetView::Object*>* candidates = viewer.findObject(selected->captureIndex);
    if (candidates == nullptr) return nullptr;

    // Directions are turned into the world first because the angle is taken about the world's Y
    // axis, which need not be the file's vertical.
    const mat3 rotation = ViewerRotation(viewer);
    const double3 up{0.0, 1.0, 0.0};
    const double3 s = rotation * selected->getViewDirection();
    StreetView::Object* best = nullptr;
    double bestAngle = 0.0;
    for (StreetView::Object* candidate : *candidates) {
        if (candidate == nullptr || candidate->id == selected->id) continue;
        const double3 w = rotation * candidate->getViewDirection();
        double angle = SignedAngle(w, s, up);
        // Brings negative angles into [0, 2 pi): -pi / 2 becomes 3 pi / 2. Against another
        // candidate at pi / 2, turn 0 then picks the first and turn 1 the second.
        if (angle < 0.0) angle += 2.0 * M_PI;
        const bool better = best == nullptr || (turn == 0 ? angle > bestAngle : angle < bestAngle);
        if (better) {
            best = candidate;
            bestAngle = angle;
        }
    }
    // Still null when the capture holds no object besides the selected one.
    return best;
}

bool StepStreetViewSelection(int turn) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) return false;
    Identifiable* front = project->selection.Front();
    StreetViewItem* item = front != nullptr ? front->asStreetViewItem() : nullptr;
    if (item == nullptr || project->selection.currentStage == nullptr) return false;
    Layer* layer =
            FindNearestLayerAcceptingKind(project->selection.currentStage, kItemTypeStreetView);
    StreetView::Object* next = FindNeighbourPanorama(layer, item, turn);
    if (next == nullptr) return false;
    // A neighbour is found only for an item with a viewer, so item->viewer needs no test here.
    item->viewer->select(&next, 1);
    item->viewer->updateSelection();
    item->viewer->pickFlags |= StreetView::kCommitPick;
    return true;
}

void ToggleStreetViewBrowsing(Selection& selection) {
    Project* project = selection.project;
    if (project == nullptr) return;
    Layer* layer = Stage::FindLayerForItemKind(selection.currentStage, kItemTypeStreetView);
    if (layer == nullptr ||
        DocumentContext::Instance().CurrentMode() != InteractionMode::Navigation ||
        selection.currentLayer == nullptr) {
        return;
    }
    Selection& stash = project->selectionStash;
    if (Layer::AcceptsItemKind(selection.currentLayer, kItemTypeStreetView)) {
        // Replaces the whole selection, so what was selected while browsing is dropped.
        selection = stash; // leave street-view browsing
        return;
    }
    // Copied before the fields below change; otherwise leaving would restore the browsing state.
    stash = selection;
    selection.kindFilter = -1;
    selection.currentLayer = layer;
    Stage* stage = selection.currentStage;
    auto remembered = stage->currentByKind.find(typeid(StreetViewItem));
    if (remembered != stage->currentByKind.end()) {
        Identifiable* item = remembered->second;
        // IsAlive comes before the calls on the item, as the remembered pointer may outlast its
        // object. Without a usable item only the filter and the layer change.
        if (item != nullptr && ReferenceInfo::IsAlive(item) && item->isItem() &&
            item->asItem()->isEnabled()) {
            selection.Select(item);
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
