/*
 * Creates, links and unlinks POIs in bulk, with the commands of each operation inside one batch.
 * Both linking operations take an area's centre from CentrePoint and make the link through Link,
 * which records nothing for a link that already exists. The automatic one first finds a winner for
 * each POI and issues commands only afterwards.
 */
#include "Tarn/Studio/IntegrationUI/Command/POILinkOperations.h"

#include <limits>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPOILinkGeometry.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using filament::math::double3;

// The shape's centre point: the area-weighted centroid of a polygon, else the mean vertex.
double3 CentrePoint(GeometryItem& geometry) {
    Plan::Shape* shape = geometry.GetPlanShape();
    if (shape == nullptr) return double3{0.0};
    // The centroid is a stored field, so the shape is brought up to date before it is read.
    shape->update();
    return shape->centroid;
}

// Links the POI to the geometry through a link command run at once; nothing when already so.
void Link(POIItem* poi, GeometryItem* geometry) {
    if (poi->geometry == geometry) return;
    QueueEdit<CommandPOILinkGeometry>(true, poi, poi->geometry, geometry);
}

} // namespace

void GenerateAndLinkShapes(std::span<Identifiable* const> selection, Layer* target) {
    std::vector<Identifiable*> created;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Shape - Generate And Link To.."), kIconLink);
    for (Identifiable* object : selection) {
        GeometryItem* geometry = object != nullptr ? object->asGeometryItem() : nullptr;
        // The layer is tested before the POI is created, so a refusing layer leaves the batch
        // empty.
        if (geometry == nullptr || !Layer::AcceptsItemKind(target, kItemTypePOI)) continue;
        POIItem* poi = CreatePOIInLayer(CentrePoint(*geometry), target);
        if (poi == nullptr) continue;
        Link(poi, geometry);
        poi->update();
        // Only POIs that were really created are collected, so the selection set below holds no
        // null.
        created.push_back(poi);
    }
    manager.EndBatch();
    Project* project = target != nullptr ? target->GetOwner() : nullptr;
    if (project == nullptr) return;
    // Reset rather than Clear: Clear only deselects and would leave the old objects in the set.
    project->selection.Reset();
    project->selection.AddMany(created.data(), created.size());
}

void LinkPOIsAutomatically(std::span<Identifiable* const> selection, Layer* target) {
    struct Candidate {
        POIItem* poi;
        double3 position;
        // Starting at the largest double lets the first containing polygon win whatever its
        // distance.
        double bestDistance = std::numeric_limits<double>::max();
        GeometryItem* best = nullptr;
    };
    std::vector<Candidate> candidates;
    for (Identifiable* object : selection) {
        POIItem* poi = object != nullptr ? object->asPOIItem() : nullptr;
        // The position is taken once here, because it is compared with every shape of the layer
        // below.
        if (poi != nullptr) candidates.push_back({poi, poi->worldPosition()});
    }
    if (target != nullptr) {
        for (Item* item : target->items) {
            GeometryItem* geometry = item != nullptr ? item->asGeometryItem() : nullptr;
            Plan::Shape* shape = geometry != nullptr ? geometry->GetPlanShape() : nullptr;
            if (shape == nullptr) continue;
            const double3 centre = CentrePoint(*geometry);
            for (Candidate& candidate : candidates) {
                // Containment comes before distance: a nearer centre does not count when its
                // polygon leaves the POI outside.
                if (!shape->contains(candidate.position, 0)) continue;
                const double3 d = centre - candidate.position;
                // Squared distances order like real ones and save the root. A POI at the origin
                // inside areas centred at (3, 0, 0) and (0, 0, 2) compares 9 with 4 and takes the
                // second.
                const double distance = dot(d, d);
                if (distance < candidate.bestDistance) {
                    candidate.bestDistance = distance;
                    candidate.best = geometry;
                }
            }
        }
    }
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("POI - Link Automatically To.."), kIconLink);
    for (const Candidate& candidate : candidates) {
        // A null best means that no polygon held the POI, or that there was no target layer; its
        // old link then stays.
        if (candidate.best != nullptr) Link(candidate.poi, candidate.best);
    }
    manager.EndBatch();
}

void UnlinkPOIs(std::span<Identifiable* const> selection) {
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("POI - Unlink"), kIconUnlink);
    for (Identifiable* object : selection) {
        POIItem* poi = object != nullptr ? object->asPOIItem() : nullptr;
        if (poi != nullptr && poi->geometry != nullptr) {
            // The current geometry is passed as the old value, and null as the new one removes the
            // link.
            QueueEdit<CommandPOILinkGeometry>(true, poi, poi->geometry, nullptr);
        }
    }
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
