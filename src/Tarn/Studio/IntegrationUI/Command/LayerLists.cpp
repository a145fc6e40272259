// Layer lists and current-layer navigation, with the mode-kind queries of the editor state.

#include "Tarn/Studio/IntegrationUI/Command/LayerLists.h"

#include <algorithm>
#include <cstdlib>

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::int32_t kNoKind = -1;

// The fitting rule of one query: the editor's mode kind and the kind asked for (-1: none).
struct Fit {
    const Selection* state = nullptr;
    std::int32_t kind = kNoKind;

    // The mode kind is reached through the stage's project. Without a stage or a project state
    // stays null, and then only the wanted kind limits the layers.
    Fit(const Stage* stage, std::int32_t wanted) : kind(wanted) {
        const Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
        state = project != nullptr ? &project->selection : nullptr;
    }

    Layer* current() const { return state != nullptr ? state->currentLayer : nullptr; }
    // Both tests must pass: in a mode of kind 2, a query for kind 3 finds only layers that accept
    // 2 and 3. A kind of -1 on either side drops that side's test.
    bool operator()(const Layer* layer) const {
        if (layer == nullptr) return false;
        if (state != nullptr && !state->LayerFitsMode(layer)) return false;
        return kind == kNoKind || Layer::AcceptsItemKind(layer, kind);
    }
};

std::int32_t KindOf(const Item* item) { return item != nullptr ? item->itemType : kNoKind; }

template <class Emit> void Collect(Stage* stage, std::int32_t kind, Emit&& emit) {
    if (stage == nullptr) return;
    const Fit fits(stage, kind);
    for (Layer* layer : stage->layers) {
        if (fits(layer)) emit(layer);
    }
}

// Without a project there is no scratch list to take, so a shared static list is returned. It is
// emptied on each such call, in case an earlier caller added to it.
std::vector<Layer*>& CollectToScratch(Stage* stage, std::int32_t kind) {
    static std::vector<Layer*> sNone;
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    if (project == nullptr) {
        sNone.clear();
        return sNone;
    }
    std::vector<Layer*>& result = project->LayerResults().Next();
    Collect(stage, kind, [&](Layer* layer) { result.push_back(layer); });
    return result;
}

void CollectToArray(Stage* stage, std::int32_t kind, Layer** out, std::size_t& count) {
    // The count is set before the array is tested, so a null array still reports 0 layers. Nothing
    // here checks the array's capacity.
    count = 0;
    if (out == nullptr) return;
    Collect(stage, kind, [&](Layer* layer) { out[count++] = layer; });
}

Layer* FindNearest(Stage* stage, std::int32_t kind, bool itemGiven) {
    if (stage == nullptr) return nullptr;
    const Fit fits(stage, kind);
    Layer* current = fits.current();
    // The current layer wins here without the mode kind being asked; that test applies only to the
    // search below.
    if (current != nullptr && (!itemGiven || Layer::AcceptsItemKind(current, kind))) {
        return current;
    }
    const std::int64_t reference = current != nullptr ? current->GetIndex() : 0;
    Layer* best = nullptr;
    std::int64_t bestDistance = 0;
    for (Layer* layer : stage->layers) {
        if (!fits(layer)) continue;
        // The subtraction is done in 64 bits, so no pair of 32-bit positions can overflow it.
        const std::int64_t distance = std::llabs(std::int64_t{layer->GetIndex()} - reference);
        // The strict comparison keeps the earlier layer on a tie. With the current layer at 4 and
        // fitting layers at 2, 6 and 7, the distances are 2, 2 and 3, and the layer at 2 is
        // returned.
        if (best == nullptr || distance < bestDistance) {
            best = layer;
            bestDistance = distance;
        }
    }
    return best;
}

// Searches in up to three steps: behind the current position, then from the start up to it, then
// the current layer itself. With five layers, the current one at 2 and wrap set, the order is 3,
// 4, 0, 1, 2. Without a current layer c is -1, so the first loop covers the whole list and the
// second runs zero times.
Layer* FindNext(Stage* stage, std::int32_t kind, bool wrap) {
    if (stage == nullptr) return nullptr;
    const Fit fits(stage, kind);
    Layer* current = fits.current();
    const std::int64_t count = static_cast<std::int64_t>(stage->layers.size());
    const std::int64_t c = current != nullptr ? current->GetIndex() : -1;
    for (std::int64_t i = std::max<std::int64_t>(c + 1, 0); i < count; ++i) {
        if (fits(stage->layers[i])) return stage->layers[i];
    }
    if (!wrap) return nullptr;
    // The bound is capped at the list's length, so a position beyond the end cannot index outside
    // the list.
    for (std::int64_t i = 0; i < std::min(c, count); ++i) {
        if (fits(stage->layers[i])) return stage->layers[i];
    }
    return fits(current) ? current : nullptr;
}

// Mirrors FindNext: with five layers and the current one at 2 the order is 1, 0, 4, 3, 2. Without
// a current layer c equals the count, so the first loop starts at the last layer and the wrapped
// loop is empty.
Layer* FindPrevious(Stage* stage, std::int32_t kind, bool wrap) {
    if (stage == nullptr) return nullptr;
    const Fit fits(stage, kind);
    Layer* current = fits.current();
    const std::int64_t count = static_cast<std::int64_t>(stage->layers.size());
    const std::int64_t c = current != nullptr ? current->GetIndex() : count;
    for (std::int64_t i = std::min(c, count) - 1; i >= 0; --i) {
        if (fits(stage->layers[i])) return stage->layers[i];
    }
    if (!wrap) return nullptr;
    for (std::int64_t i = count - 1; i > std::max<std::int64_t>(c, -1); --i) {
        if (fits(stage->layers[i])) return stage->layers[i];
    }
    return fits(current) ? current : nullptr;
}

// Runs the choice (after emptying the selection when asked) and makes a found layer current.
template <class Choose> Layer* ChooseCurrent(Stage* stage, bool clearSelection, Choose&& choose) {
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    // Returning before the reset means that a stage without a project leaves the selection
    // untouched.
    if (project == nullptr) return nullptr;
    if (clearSelection) project->selection.Reset();
    Layer* layer = choose();
    if (layer != nullptr) project->selection.currentLayer = layer;
    return layer;
}

Stage* CurrentStage() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    return project != nullptr ? project->selection.currentStage : nullptr;
}

} // namespace

bool Layer::AcceptsItemOf(const Layer* layer, const Item* item) {
    // No item means no demand, so this is true even for a null layer.
    return item == nullptr || AcceptsItemKind(layer, item->itemType);
}

std::vector<Layer*>& CollectLayersAcceptingItem(Stage* stage, const Item* item) {
    return CollectToScratch(stage, KindOf(item));
}

std::vector<Layer*>& CollectLayersAcceptingKind(Stage* stage, std::int32_t kind) {
    return CollectToScratch(stage, kind);
}

void CollectLayersAcceptingItemInto(Stage* stage, const Item* item, Layer** out,
                                    std::size_t& count) {
    CollectToArray(stage, KindOf(item), out, count);
}

void CollectLayersAcceptingKindInto(Stage* stage, std::int32_t kind, Layer** out,
                                    std::size_t& count) {
    CollectToArray(stage, kind, out, count);
}

Layer* FindNearestAcceptingLayer(Stage* stage, const Item* item) {
    // Passing whether an item was given lets FindNearest return the current layer untested when
    // there is none.
    return FindNearest(stage, KindOf(item), item != nullptr);
}

Layer* FindNearestLayerAcceptingKind(Stage* stage, std::int32_t kind) {
    // A kind is a demand in itself, so the current layer is returned only if it accepts that kind.
    return FindNearest(stage, kind, true);
}

Layer* ChooseNearestAcceptingLayer(Stage* stage, const Item* item, bool clearSelection) {
    return ChooseCurrent(stage, clearSelection,
                         [&] { return FindNearestAcceptingLayer(stage, item); });
}

Layer* FindNextAcceptingLayer(Stage* stage, const Item* item, bool wrap) {
    return FindNext(stage, KindOf(item), wrap);
}

Layer* FindPreviousAcceptingLayer(Stage* stage, const Item* item, bool wrap) {
    return FindPrevious(stage, KindOf(item), wrap);
}

Layer* SelectNextLayer(Stage* stage, const Item* item, bool clearSelection) {
    return ChooseCurrent(stage, clearSelection,
                         [&] { return FindNext(stage, KindOf(item), true); });
}

Layer* SelectPreviousLayer(Stage* stage, const Item* item, bool clearSelection) {
    return ChooseCurrent(stage, clearSelection,
                         [&] { return FindPrevious(stage, KindOf(item), true); });
}

// With no current stage the null passes through to ChooseCurrent, which returns null and changes
// no selection.
Layer* SelectNextLayerInCurrentStage() { return SelectNextLayer(CurrentStage(), nullptr, true); }

Layer* SelectPreviousLayerInCurrentStage() {
    return SelectPreviousLayer(CurrentStage(), nullptr, true);
}

// --- the editor state's mode kind ---------------------------------------------------------------

bool Selection::LayerFitsMode(const Layer* layer) const {
    return kindFilter == kNoKind || Layer::AcceptsItemKind(layer, kindFilter);
}

bool Selection::StageHasLayerForMode(const Stage* stage) const {
    // Kinds -1 and 0 are answered before the stage is looked at, so even a null stage gives true.
    // For other kinds only the current stage can qualify.
    if (kindFilter == kNoKind || kindFilter == 0) return true;
    if (stage == nullptr || stage != currentStage) return false;
    return std::any_of(stage->layers.begin(), stage->layers.end(), [this](const Layer* layer) {
        return layer != nullptr && Layer::AcceptsItemKind(layer, kindFilter);
    });
}

bool Selection::SetModeKind(std::int32_t kind) {
    // The kind is stored before the search, because LayerFitsMode reads it there, and it stays
    // stored when no layer fits and false is returned.
    kindFilter = kind;
    if (kind == kNoKind ||
        (currentLayer != nullptr && Layer::AcceptsItemKind(currentLayer, kind))) {
        return true;
    }
    // The selection is emptied only when the current layer has to change; a layer that accepts the
    // new kind keeps it.
    Reset();
    Layer* layer = FindNearestLayerAcceptingKind(currentStage, kind);
    if (layer != nullptr) currentLayer = layer;
    return layer != nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
