/*
 * Picks a layer of a stage that accepts a given asset type or item kind, measured from the
 * editor's current layer. The Find, Next and Previous methods go through Choose, which captures
 * the selection in a Choice and searches without changing it; the Select methods also write the
 * found layer back as the current one. Working layers, kept per editing category, reuse the same
 * search by briefly swapping values into the shared selection, so the selection must be set before
 * a Choice is built.
 */
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

#include <cstdlib>

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// A layer test by asset type or by item kind.
using Accepts = bool (*)(const Layer*, std::int32_t);

// The selection is read once, in the constructor, so later changes to it do not reach an existing
// Choice. The layers member refers to the stage's own list, which must not change while a search
// runs.
struct Choice {
    const std::vector<Layer*>& layers;
    Layer* current = nullptr; // the editor's current layer, when it lies in this stage
    int currentIndex = -1;    // its position in the stage's list
    std::int32_t filter = -1; // the editor's kind filter, -1 for none
    Accepts accepts;
    std::int32_t key;

    Choice(const Stage& stage, Accepts test, std::int32_t value)
        : layers(stage.layers), accepts(test), key(value) {
        // A stage without an owner is searched with no current layer and no filter. A current
        // layer from another stage is treated like none, but the filter still applies.
        if (const Project* project = stage.GetOwner()) {
            filter = project->selection.kindFilter;
            Layer* layer = project->selection.currentLayer;
            for (std::size_t i = 0; layer != nullptr && i < layers.size(); ++i) {
                if (layers[i] == layer) {
                    current = layer;
                    currentIndex = static_cast<int>(i);
                    break;
                }
            }
        }
    }

    bool passesFilter(const Layer* layer) const {
        return filter == -1 || Layer::AcceptsItemKind(layer, filter);
    }
    bool qualifies(const Layer* layer) const {
        return layer != nullptr && passesFilter(layer) && accepts(layer, key);
    }
    Layer* at(int i) const { return qualifies(layers[i]) ? layers[i] : nullptr; }

    // A current layer that accepts the key wins at once, even if the kind filter would reject it.
    // Otherwise the nearest qualifying layer is taken, and the strict comparison keeps the earlier
    // one on a tie: with the current layer at 3 and matches at 1 and 5, both 2 away, 1 wins.
    // Without a current layer the distance counts from 0, so the first match wins.
    Layer* find() const {
        if (current != nullptr && accepts(current, key)) return current; // no filter here
        const int c = currentIndex < 0 ? 0 : currentIndex;
        Layer* best = nullptr;
        int bestDistance = 0;
        for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
            if (!qualifies(layers[i])) continue;
            const int distance = std::abs(i - c);
            if (best == nullptr || distance < bestDistance) {
                best = layers[i];
                bestDistance = distance;
            }
        }
        return best;
    }

    // With five layers and the current one at 2, the order is 3, 4, then with wrap 0, 1 and last 2
    // itself, so a lone match is found again. Without a current layer the first loop already
    // covers the whole list.
    Layer* next(bool wrap) const {
        const int count = static_cast<int>(layers.size());
        const int c = currentIndex; // -1 without a current layer
        for (int i = c + 1; i < count; ++i) {
            if (Layer* layer = at(i)) return layer;
        }
        if (!wrap) return nullptr;
        for (int i = 0; i < c; ++i) {
            if (Layer* layer = at(i)) return layer;
        }
        return current != nullptr && qualifies(current) ? current : nullptr;
    }

    Layer* previous(bool wrap) const {
        const int count = static_cast<int>(layers.size());
        // Without a current layer the walk starts past the end and covers the list from last to
        // first; the wrap loop then has no index above c to visit.
        const int c = current != nullptr ? currentIndex : count;
        for (int i = c - 1; i >= 0; --i) {
            if (Layer* layer = at(i)) return layer;
        }
        if (!wrap) return nullptr;
        for (int i = count - 1; i > c; --i) {
            if (Layer* layer = at(i)) return layer;
        }
        return current != nullptr && qualifies(current) ? current : nullptr;
    }
};

enum class Direction { Find, Next, Previous };

Layer* Choose(Stage* stage, Accepts accepts, std::int32_t key, Direction direction, bool wrap) {
    if (stage == nullptr) return nullptr;
    const Choice choice(*stage, accepts, key);
    switch (direction) {
    case Direction::Find: return choice.find();
    case Direction::Next: return choice.next(wrap);
    case Direction::Previous: return choice.previous(wrap);
    }
    return nullptr;
}

Layer* ChooseAndSelect(Stage* stage, Accepts accepts, std::int32_t key, Direction direction,
                       bool clearSelection) {
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    if (project == nullptr) return nullptr;
    // The reset must come before the search, because Choice reads the current layer and kind
    // filter from this same selection.
    if (clearSelection) project->selection.Reset();
    // Wrapping is on, so Next or Previous can come back round to the current layer, which then
    // needs no write.
    Layer* layer = Choose(stage, accepts, key, direction, true);
    if (layer != nullptr && layer != project->selection.currentLayer) {
        project->selection.currentLayer = layer;
    }
    return layer;
}

} // namespace

Layer* Stage::FindLayerForAssetType(Stage* stage, std::int32_t type) {
    return Choose(stage, &Layer::AcceptsAssetType, type, Direction::Find, false);
}

Layer* Stage::FindLayerForItemKind(Stage* stage, std::int32_t kind) {
    return Choose(stage, &Layer::AcceptsItemKind, kind, Direction::Find, false);
}

Layer* Stage::NextLayerForAssetType(Stage* stage, std::int32_t type, bool wrap) {
    return Choose(stage, &Layer::AcceptsAssetType, type, Direction::Next, wrap);
}

Layer* Stage::NextLayerForItemKind(Stage* stage, std::int32_t kind, bool wrap) {
    return Choose(stage, &Layer::AcceptsItemKind, kind, Direction::Next, wrap);
}

Layer* Stage::PreviousLayerForAssetType(Stage* stage, std::int32_t type, bool wrap) {
    return Choose(stage, &Layer::AcceptsAssetType, type, Direction::Previous, wrap);
}

Layer* Stage::PreviousLayerForItemKind(Stage* stage, std::int32_t kind, bool wrap) {
    return Choose(stage, &Layer::AcceptsItemKind, kind, Direction::Previous, wrap);
}

Layer* Stage::SelectLayerForAssetType(Stage* stage, std::int32_t type, bool clearSelection) {
    return ChooseAndSelect(stage, &Layer::AcceptsAssetType, type, Direction::Find, clearSelection);
}

Layer* Stage::SelectLayerForItemKind(Stage* stage, std::int32_t kind, bool clearSelection) {
    return ChooseAndSelect(stage, &Layer::AcceptsItemKind, kind, Direction::Find, clearSelection);
}

Layer* Stage::SelectNextLayerForAssetType(Stage* stage, std::int32_t type, bool clearSelection) {
    return ChooseAndSelect(stage, &Layer::AcceptsAssetType, type, Direction::Next, clearSelection);
}

Layer* Stage::SelectNextLayerForItemKind(Stage* stage, std::int32_t kind, bool clearSelection) {
    return ChooseAndSelect(stage, &Layer::AcceptsItemKind, kind, Direction::Next, clearSelection);
}

Layer* Stage::SelectPreviousLayerForAssetType(Stage* stage, std::int32_t type,
                                              bool clearSelection) {
    return ChooseAndSelect(stage, &Layer::AcceptsAssetType, type, Direction::Previous,
                           clearSelection);
}

Layer* Stage::SelectPreviousLayerForItemKind(Stage* stage, std::int32_t kind, bool clearSelection) {
    return ChooseAndSelect(stage, &Layer::AcceptsItemKind, kind, Direction::Previous,
                           clearSelection);
}

std::vector<Layer*>& Stage::LayersAcceptingAssetType(Stage* stage, std::int32_t type) {
    static std::vector<Layer*> none;
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    if (project == nullptr) {
        // Callers get a mutable reference to this shared list, so it is emptied each time in case
        // an earlier caller added to it.
        none.clear();
        return none;
    }
    std::vector<Layer*>& result = project->LayerResults().Next();
    const Choice choice(*stage, &Layer::AcceptsAssetType, type);
    for (Layer* layer : stage->layers) {
        if (choice.qualifies(layer)) result.push_back(layer);
    }
    return result;
}

// The count is only an output, not a capacity: out must have room for up to stage->layers.size()
// pointers.
void Stage::LayersAcceptingAssetType(Stage* stage, std::int32_t type, Layer** out,
                                     std::size_t& count) {
    count = 0;
    if (stage == nullptr || out == nullptr) return;
    const Choice choice(*stage, &Layer::AcceptsAssetType, type);
    for (Layer* layer : stage->layers) {
        if (choice.qualifies(layer)) out[count++] = layer;
    }
}

// The tests run in order, and selected kinds count as much as the mode, so a selected shape gives
// kCategoryShapes even in POIStamping mode. 0 means no category.
int Stage::EditingCategory(const Project* project) {
    const std::uint32_t mask = project != nullptr ? project->selection.kindMask : 0;
    const int mode = DocumentContext::Instance().CurrentMode();
    if ((mask & GeometryItemTypeFactory::Get()->typeBit()) != 0 ||
        mode == InteractionMode::ShapeDrawing || mode == InteractionMode::RectangleDrawing ||
        mode == InteractionMode::EllipseDrawing || mode == InteractionMode::ShapeEditing) {
        return kCategoryShapes;
    }
    if ((mask & POIItemTypeFactory::Get()->typeBit()) != 0 || mode == InteractionMode::POIStamping)
        return kCategoryPOIs;
    if ((mask & GraphNodeItemTypeFactory::Get()->typeBit()) != 0 ||
        mode == InteractionMode::GraphDrawing) {
        return kCategoryRouteGraph;
    }
    return 0;
}

Layer* Stage::GetWorkingLayer(const Stage* stage, int category) {
    if (stage == nullptr) return nullptr;
    if (category == -1) category = EditingCategory(stage->GetOwner());
    if (category < kCategoryShapes || category > kCategoryRouteGraph) return nullptr;
    return stage->workingLayers[category - 1];
}

// Steps with wrap off, so running off either end stores null, and the next step enters again at
// the first match going forward or the last going backward. With matches A and B, forward steps
// from null give A, B, null, A.
Layer* Stage::CycleWorkingLayer(Stage* stage, int category, int direction) {
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    if (project == nullptr) return nullptr;
    if (category == -1) category = EditingCategory(project);
    if (category < kCategoryShapes || category > kCategoryRouteGraph) return nullptr;

    // Each category cycles through the layers that take its own kind of item.
    static constexpr std::int32_t kKinds[] = {kItemTypeGeometry, kItemTypePOI, kItemTypeGraphNode};
    static constexpr std::uint32_t kPendingBits[] = {kPendingShapesLayer, kPendingPOIsLayer,
                                                     kPendingRouteGraphLayer};

    Selection& selection = project->selection;
    Layer* savedLayer = selection.currentLayer;
    const std::int32_t savedFilter = selection.kindFilter;
    // The search takes its starting point and filter from the selection, so both are borrowed here
    // and put back below. An early return in between would leave the editor with the borrowed
    // values.
    selection.currentLayer = stage->workingLayers[category - 1];
    selection.kindFilter = -1;

    Layer* result = nullptr;
    if (direction == kCycleBackward) {
        result = PreviousLayerForItemKind(stage, kKinds[category - 1], false);
    } else if (direction == kCycleForward) {
        result = NextLayerForItemKind(stage, kKinds[category - 1], false);
    }
    stage->workingLayers[category - 1] = result;
    stage->pending |= kPendingBits[category - 1];

    selection.currentLayer = savedLayer;
    selection.kindFilter = savedFilter;
    return result;
}

Layer* Stage::PreferredLayer(const Stage* stage) {
    if (stage == nullptr) return nullptr;
    auto remembered = stage->currentByKind.find(typeid(Layer));
    if (remembered != stage->currentByKind.end()) {
        Identifiable* object = remembered->second;
        // The remembered layer may since have died, been hidden or moved to another stage, so it
        // is checked before it is used.
        if (IsAliveAndVisible(object) && object->isLayer() && object->asLayer()->stage == stage) {
            return object->asLayer();
        }
    }
    for (Layer* layer : stage->layers) {
        if (layer != nullptr && layer->layerType == kLayerObject) return layer;
    }
    // With no object layer the middle of the list is taken: index 2 for four layers as well as for
    // five.
    return stage->layers.empty() ? nullptr : stage->layers[stage->layers.size() / 2];
}

} // namespace Tarn::Studio::IntegrationUI
