/*
 * Resolves the custom-range reference of an object and fills such references from plan shapes.
 * Both commands get each link through GetCustomRangeLink, test positions with Contains, hand the
 * objects to a CommandARLinks::Recorder before assigning, and then commit under one title.
 * AssignCustomRangeToLayer starts from one geometry and tests a layer's items, while
 * LinkCustomRangesAutomatically starts from the selection and picks a shape for each object.
 * Registration and lookup share one source table.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"

#include <limits>
#include <vector>

#include <tsl/robin_map.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CommandARLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

namespace {

// The local static is built at the first call, so a registration made during another source file's
// static initialisation finds a ready map.
tsl::robin_map<std::type_index, CustomRangeLinkSource>& Sources() {
    static tsl::robin_map<std::type_index, CustomRangeLinkSource> sources;
    return sources;
}

// Both commands test containment through here, so update() runs on the shape before contains()
// reads it.
bool Contains(Plan::Shape& shape, const double3& position) {
    shape.update();
    return shape.contains(position, 0);
}

} // namespace

void RegisterCustomRangeLinkSource(std::type_index kind, CustomRangeLinkSource source) {
    if (source != nullptr) {
        Sources().emplace(kind, source);
    }
}

ObjectReference<GeometryItem>* GetCustomRangeLink(Statable* object) {
    if (object == nullptr) {
        return nullptr;
    }
    // A registered source has the last word: its answer is returned even when null, without trying
    // the appendix or the configuration.
    if (const auto source = Sources().find(object->typeInfo()); source != Sources().end()) {
        return source->second(object);
    }
    if (Identifiable* identifiable = object->asIdentifiable()) {
        if (auto* appendix = static_cast<AppendixARCustomRange*>(
                    identifiable->GetAppendix(typeid(AppendixARCustomRange)))) {
            return &appendix->customRange;
        }
        ObjectConfigAR* config = GetObjectConfig(identifiable);
        return config != nullptr ? &config->customRange : nullptr;
    }
    return nullptr;
}

void AssignCustomRangeToLayer(GeometryItem* geometry, Layer* layer) {
    Plan::Shape* shape = geometry != nullptr ? geometry->GetPlanShape() : nullptr;
    Stage* stage = geometry != nullptr ? geometry->stage() : nullptr;
    if (shape == nullptr || stage == nullptr || layer == nullptr) {
        return;
    }
    CommandARLinks::Recorder record;
    // The layer is looked for by address among the stage's layers, so a layer of another stage
    // changes no item.
    for (Layer* member : stage->layers) {
        if (member != layer) {
            continue;
        }
        for (Item* item : member->items) {
            if (item == nullptr || !Contains(*shape, item->worldPosition())) {
                continue;
            }
            if (ObjectReference<GeometryItem>* link = GetCustomRangeLink(item)) {
                // Watched while the link still holds its old reference, which Assign then
                // replaces.
                record.watchRange(item);
                link->Assign(geometry);
            }
        }
    }
    record.commit("Custom Range - Assign", kIconShape);
}

void LinkCustomRangesAutomatically(Layer* layer) {
    Project* project = layer != nullptr ? layer->GetOwner() : nullptr;
    if (project == nullptr) {
        return;
    }
    struct Candidate {
        ObjectReference<GeometryItem>* link;
        double3 position;
        // Stays null when no shape contains the position, and the final Assign then clears the
        // link.
        GeometryItem* choice = nullptr;
        double bestDistance = std::numeric_limits<double>::max();
    };
    std::vector<Candidate> candidates;
    for (Identifiable* object : project->selection.selected) {
        Locatable* located = object != nullptr ? object->asLocatable() : nullptr;
        ObjectReference<GeometryItem>* link =
                located != nullptr ? GetCustomRangeLink(located) : nullptr;
        if (link != nullptr) {
            candidates.push_back({link, located->worldPosition()});
        }
    }
    for (Item* item : layer->items) {
        GeometryItem* geometry = item != nullptr ? item->asGeometryItem() : nullptr;
        Plan::Shape* shape = geometry != nullptr ? geometry->GetPlanShape() : nullptr;
        if (shape == nullptr) {
            continue;
        }
        for (Candidate& candidate : candidates) {
            if (!Contains(*shape, candidate.position)) {
                continue;
            }
            // Squared distance is enough for comparing: offsets of 3, 0 and 4 give 25. A later
            // shape that also gives 25 fails the strict test, so the earlier one stays.
            const double3 d = shape->centroid - candidate.position;
            const double distance = dot(d, d);
            if (distance < candidate.bestDistance) {
                candidate.bestDistance = distance;
                candidate.choice = geometry;
            }
        }
    }
    CommandARLinks::Recorder record;
    // Watching is finished for the whole selection before the first link changes.
    for (Identifiable* object : project->selection.selected) {
        record.watchRange(object);
    }
    for (Candidate& candidate : candidates) {
        candidate.link->Assign(candidate.choice);
    }
    record.commit("Custom Range - Link Automatically", kIconShape);
}

} // namespace Tarn::Studio::IntegrationUI
