/*
 * Implements the editing commands on the selection, the clipboard and the per-frame update of the
 * current stage and layer. The commands change the selected set, notify the objects and refresh
 * the derived values; batch changes go through Reset and AddMany. UpdateCurrent follows the first
 * selected object, not the primary, and falls back to another stage or layer when the current one
 * is unusable. SyncCurrent runs once per frame: it prunes, updates, compares with the project's
 * snapshot and then overwrites that snapshot.
 */
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"

#include <cstdlib>

#include <math/vec3.h>

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

// Gives 0 for null or an object without a factory; FitsKind refuses 0 while the selection is
// empty, unless kinds may mix.
std::uint32_t SelectionKindBit(const Identifiable* object) {
    const TypeFactoryBase* factory = object != nullptr ? object->typeFactory() : nullptr;
    return factory != nullptr ? factory->typeBit() : 0;
}

bool Selectable(const Identifiable* object) {
    // The order matters: the registry looks up the address without touching the object, and only a
    // live object is asked whether it is visible.
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isVisible();
}

// One draw of the C library's generator mapped onto [low, high].
double Draw(double low, double high) {
    const double r = static_cast<double>(std::rand());
    // A draw of 0 gives low and RAND_MAX gives high; with low equal to high the result is that
    // value.
    return low + (high - low) * r / static_cast<double>(RAND_MAX);
}

} // namespace

// --- copies ---------------------------------------------------------------------------------

Selection::Selection(const Selection& other)
    : currentStage(other.currentStage), currentLayer(other.currentLayer), selected(other.selected),
      primary(other.primary), kindMask(other.kindMask), hash(other.hash),
      kindFilter(other.kindFilter) {}

Selection& Selection::operator=(const Selection& other) {
    if (this == &other) return *this;
    currentStage = other.currentStage;
    currentLayer = other.currentLayer;
    kindFilter = other.kindFilter;
    // Assign resets primary and recomputes mask and hash, so the three copies below must follow
    // it. Copying the hash makes an unchanged selection compare equal in the next SyncCurrent.
    Assign(other);
    primary = other.primary;
    kindMask = other.kindMask;
    hash = other.hash;
    return *this;
}

void Selection::Assign(Identifiable* const* objects, std::size_t count) {
    Reset();
    AddMany(objects, count);
}

void Selection::Assign(const Selection& source) {
    // The source may be this very selection's snapshot of itself: copy the list first.
    std::vector<Identifiable*> objects(source.selected.begin(), source.selected.end());
    Assign(objects.data(), objects.size());
}

void Selection::ResetAll() {
    // The stage is dropped before Reset, so that the Refresh inside it does not record a current
    // object on the old stage.
    currentStage = nullptr;
    currentLayer = nullptr;
    clipboard.clear();
    Reset();
    primary = nullptr;
    kindMask = 0;
    hash = 0;
    kindFilter = -1;
    revision = 0;
}

// --- single objects ---------------------------------------------------------------------------

void Selection::Select(Identifiable* object) {
    if (!Selectable(object)) return;
    // The old objects hear deselect first. If the object was already selected, it hears deselect
    // and then select, and so ends up selected.
    Clear();
    selected.clear();
    selected.insert(object);
    object->select();
    primary = object;
    Refresh();
}

void Selection::Toggle(Identifiable* object) {
    // A dead or hidden object is left alone, selected or not: the next prune takes it out.
    if (!Selectable(object)) return;
    if (selected.erase(object) > 0) {
        object->deselect();
        // The object that left stays primary although it is no longer in the set; Refresh keeps it
        // because it is live and visible.
        primary = object;
        Refresh();
        return;
    }
    // With an item of bit 4 selected, an object of bit 4 joins, while one of bit 2 replaces the
    // whole selection.
    if (FitsKind(kindMask, SelectionKindBit(object))) {
        Add(object);
    } else {
        Select(object);
    }
}

void Selection::Add(Identifiable* object) {
    if (!Selectable(object) || !FitsKind(kindMask, SelectionKindBit(object))) return;
    const bool inserted = selected.insert(object).second;
    if (inserted) object->select();
    primary = object;
    // Mask, hash and list depend only on the set, so moving the primary alone needs no refresh.
    if (inserted) Refresh();
}

void Selection::Remove(Identifiable* const* objects, std::size_t count) {
    bool removed = false;
    for (std::size_t i = 0; i < count; ++i) {
        Identifiable* object = objects[i];
        // An object listed twice is handled once, since the second erase finds nothing.
        if (object == nullptr || selected.erase(object) == 0) continue;
        primary = object;
        object->deselect();
        removed = true;
    }
    if (removed) Refresh();
}

void Selection::ClearAll() {
    Clear();
    selected.clear();
    primary = nullptr;
    Refresh();
}

// --- clipboard --------------------------------------------------------------------------------

void Selection::CopyToClipboard() { clipboard = selected; }

void Selection::Paste(bool randomOffset) {
    if (project == nullptr) return;
    std::vector<Identifiable*>& copies = project->ObjectResults().Next();
    for (Identifiable* object : clipboard) {
        // The clipboard holds plain pointers and Prune does not visit it, so each item is checked
        // for liveness before use.
        if (currentLayer == nullptr || object == nullptr || !ReferenceInfo::IsAlive(object)) {
            continue;
        }
        const Item* item = object->asItem();
        if (item == nullptr || !Layer::AcceptsItemKind(currentLayer, item->itemType)) continue;
        if (Identifiable* copy = CloneIdentifiable(object, currentLayer, std::string())) {
            copies.push_back(copy);
        }
    }
    if (randomOffset && !copies.empty()) {
        // One offset for all copies: x and z in [-1, 1], never a change of height.
        const double x = Draw(-1.0, 1.0);
        // Always 0, but the call still takes a number from the generator, so z comes from the
        // third draw.
        const double y = Draw(0.0, 0.0);
        const double z = Draw(-1.0, 1.0);
        for (Identifiable* copy : copies) {
            if (Item* item = copy->asItem()) item->translate(double3(x, y, z));
        }
    }
    // After Reset the mask is 0, so copies of different kinds can be selected together. Without
    // copies the selection is left empty.
    Reset();
    AddMany(copies.data(), copies.size());
}

// --- plan items ---------------------------------------------------------------

void Selection::SelectStagePlanItems(Stage* stage) {
    if (project == nullptr || stage == nullptr) return;
    const bool mixed = allowMixedKinds;
    // Must be set before AddMany, which asks FitsKind for each item. The caller's setting is
    // restored at the end, and the mixed mask then lets no further object join unless mixing is
    // allowed.
    allowMixedKinds = true;
    Reset();
    std::vector<Identifiable*>& items = project->ObjectResults().Next();
    for (Layer* layer : stage->layers) {
        if (layer == nullptr) continue;
        if (layer->layerType != kLayerShape && layer->layerType != kLayerSymbol &&
            layer->layerType != kLayerRoute) {
            continue;
        }
        items.insert(items.end(), layer->items.begin(), layer->items.end());
    }
    // Null entries are skipped here, and hidden items are added but leave at the next Prune.
    AddMany(items.data(), items.size());
    allowMixedKinds = mixed;
}

// --- the current stage and layer --------------------------------------------------------------

void Selection::UpdateCurrent() {
    Identifiable* first = Front();
    if (first != nullptr) {
        if (first->isStageGroup()) {
            currentStage = nullptr; // the fallback below picks the stage
        } else if (Stage* stage = first->asStage()) {
            currentStage = stage;
            // A current layer that already belongs to this stage is kept, so selecting the stage
            // does not switch layers.
            if (currentLayer == nullptr || currentLayer->stage != stage) {
                currentLayer = Stage::PreferredLayer(stage);
            }
        } else if (Layer* layer = first->asLayer()) {
            currentLayer = layer;
            currentStage = layer->stage;
        } else if (Item* item = first->asItem()) {
            currentLayer = item->GetLayer();
            currentStage = item->stage();
        } else if (Locatable* locatable = first->asLocatable()) {
            // No layer follows from such an object; the check further down picks the preferred
            // layer of its stage.
            currentLayer = nullptr;
            currentStage = locatable->stage();
        }
        // Focus survives only while it is the first selected object and that object is neither a
        // stage nor a layer.
        if (focus != first || first->isStage() || first->isLayer()) focus = nullptr;
    } else {
        focus = nullptr;
    }

    // True for a null, dead or hidden stage.
    if (!Selectable(currentStage)) {
        Stage* fallback = nullptr;
        if (project != nullptr && !project->stages.empty()) {
            const auto& stages = project->stages;
            // The index still dates from the previous update. If stage 1 of three was removed,
            // index 1 now gives the stage that moved up; if stage 2 was removed, index 2 is out of
            // range and the last stage is taken.
            fallback = currentStageIndex >= 0 &&
                                       currentStageIndex < static_cast<std::int32_t>(stages.size())
                               ? stages[static_cast<std::size_t>(currentStageIndex)]
                               : stages.back();
        }
        currentStage = fallback;
        currentLayer = Stage::PreferredLayer(fallback);
    } else if (!Selectable(currentLayer) || currentLayer->stage != currentStage) {
        currentLayer = Stage::PreferredLayer(currentStage);
    }

    if (currentStage != nullptr) {
        currentStageGroup = currentStage->stageGroup;
        // Stays -1 when the stage is not in the project's list, which makes a later fallback take
        // the last stage.
        currentStageIndex = -1;
        if (project != nullptr) {
            const auto& stages = project->stages;
            for (std::size_t i = 0; i < stages.size(); ++i) {
                if (stages[i] == currentStage) {
                    currentStageIndex = static_cast<std::int32_t>(i);
                    break;
                }
            }
        }
    } else {
        currentStageIndex = -1;
    }
}

void Selection::SyncCurrent() {
    // Pruning comes first so that UpdateCurrent does not start from a dead or hidden object.
    Prune();
    UpdateCurrent();
    // Cleared before the project test, so flags from an earlier frame do not linger without a
    // project.
    stageChanged = layerChanged = selectionChanged = false;
    if (project == nullptr) return;
    Selection& snapshot = project->selectionSnapshot;
    selectionChanged = hash != snapshot.hash;
    if (currentStage != snapshot.currentStage || currentLayer != snapshot.currentLayer) {
        // The snapshot may name a stage or layer destroyed since the last frame, so its state is
        // touched only if it is alive.
        if (snapshot.currentStage != nullptr && ReferenceInfo::IsAlive(snapshot.currentStage)) {
            snapshot.currentStage->state &= ~Statable::kCurrent;
        }
        if (snapshot.currentLayer != nullptr && ReferenceInfo::IsAlive(snapshot.currentLayer)) {
            snapshot.currentLayer->state &= ~Statable::kCurrent;
        }
        // Set after the old bits are cleared: when only the layer changed, the stage loses the bit
        // above and gets it back here.
        if (currentStage != nullptr) currentStage->state |= Statable::kCurrent;
        if (currentLayer != nullptr) currentLayer->state |= Statable::kCurrent;
        // Both flags are raised together, even when only one of the two changed.
        stageChanged = layerChanged = true;
    }
    // Must come last, since it replaces the values that the flags and bits were compared with.
    snapshot = *this;
}

} // namespace Tarn::Studio::IntegrationUI
