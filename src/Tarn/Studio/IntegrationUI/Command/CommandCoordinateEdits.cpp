// Convert Coordinate Reference System (project and stage), stage transform and Change Mode.

#include "Tarn/Studio/IntegrationUI/Command/CommandModeChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandProjectConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageTransform.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

#include <unordered_map>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::mat4;

namespace {

// Walks the layers in order and each layer's items in list order, passing over null layers, null
// items and graph edges. The visitor runs inside range loops over the live lists, so it must not
// add or remove layers or items.
template <class Visit> void ForEachStageItem(Stage* stage, Visit&& visit) {
    for (Layer* layer : stage->layers) {
        if (layer == nullptr) continue;
        for (Item* item : layer->items) {
            if (item != nullptr && !item->isGraphEdgeItem()) visit(item);
        }
    }
}

} // namespace

// --- Convert Coordinate Reference System ------------------------------------------------------

CommandConvertCRSBase::CommandConvertCRSBase(const Coord::CRS* source, const Coord::CRS* target,
                                             const double3& sourceOrigin,
                                             const double3& targetOrigin)
    : mSourceCrs(source), mTargetCrs(target), mSourceOrigin(sourceOrigin),
      mTargetOrigin(targetOrigin) {
    // With either system unknown the transformer stays null, and ConvertPoint falls back to moving
    // points by the difference of the origins.
    if (source != nullptr && target != nullptr) {
        // The origins are in each system's own coordinates, as the project keeps them.
        mTransformer = Coord::Transformer::create(
                source, target,
                Coord::Transformer::Origin{sourceOrigin.x, sourceOrigin.y, sourceOrigin.z},
                Coord::Transformer::Origin{targetOrigin.x, targetOrigin.y, targetOrigin.z}, true);
    }
}

// One flat list holds the points of every item in the order they were visited, and each item keeps
// its slice of it. If the first item has 3 coordinates and the second 2, their ranges are {0, 3}
// and {3, 2}. The item pointers serve only as lookup keys.
struct CommandConvertCRSBase::Remembered {
    struct Range {
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::unordered_map<const Item*, Range> items;
    std::vector<double3> points;
};

// Defined here rather than in the header because unique_ptr needs the complete Remembered type to
// delete it.
CommandConvertCRSBase::~CommandConvertCRSBase() {
    if (mTransformer != nullptr) Coord::Transformer::destroy(mTransformer.get());
}

// Must run before the first ConvertItem, which dereferences mRemembered without a check. An
// inverse pass keeps the memory, since that is what it restores from; with no forward pass before
// it the memory is empty and every point is converted back instead.
void CommandConvertCRSBase::BeginPass(bool inverse) {
    if (mRemembered == nullptr) mRemembered = std::make_unique<Remembered>();
    if (inverse) return;
    mRemembered->items.clear();
    mRemembered->points.clear();
}

// Points are matched by position only, so this relies on transformCoordinates visiting an item's
// coordinates in the same order on the way forward and on the way back.
void CommandConvertCRSBase::ConvertItem(Item& item, bool inverse, bool shiftHeight) {
    Remembered& memory = *mRemembered;
    if (!inverse) {
        Remembered::Range& range = memory.items[&item];
        range.first = memory.points.size();
        item.transformCoordinates([&](double3& p) {
            // Must come before ConvertPoint, which overwrites p in place. The whole point is
            // stored, so undo also brings back the height.
            memory.points.push_back(p);
            ConvertPoint(p, false, shiftHeight);
        });
        range.count = memory.points.size() - range.first;
        return;
    }
    const auto found = memory.items.find(&item);
    // An item the forward pass did not see gets an empty range, which sends all its coordinates to
    // ConvertPoint below.
    const Remembered::Range range =
            found != memory.items.end() ? found->second : Remembered::Range{};
    std::size_t next = 0;
    item.transformCoordinates([&](double3& p) {
        // Coordinates past the remembered count are converted back. With the range {3, 2} and an
        // item that now has 3 coordinates, the first two come from points[3] and points[4] and the
        // third is computed.
        if (next < range.count) p = memory.points[range.first + next];
        else ConvertPoint(p, true, shiftHeight);
        ++next;
    });
}

const char* CommandConvertCRSBase::name() const {
    return Localize("Convert Coordinate Reference System");
}

const char* CommandConvertCRSBase::icon() const { return kIconCoordinateSystem; }

// Without a transformer, take a source origin (1000, 2000, 50) and a target origin (900, 1800,
// 40): the forward shift is (100, 200, 10). The point (5, 1, -7), which is 5 east and 7 north,
// becomes x = 105 and z = -207, and y = 11 if heights shift. Seen from the target origin that is
// the same place, 1005 east and 2007 north.
void CommandConvertCRSBase::ConvertPoint(double3& p, bool inverse, bool shiftHeight) const {
    // (east, north, height) of the source origin seen from the target origin.
    const double3 shift = inverse ? mTargetOrigin - mSourceOrigin : mSourceOrigin - mTargetOrigin;
    if (mTransformer != nullptr) {
        double east = 0.0, north = 0.0;
        constexpr int kOrder = Coord::Transformer::KeepOrder;
        const bool done = inverse ? Coord::Transformer::inverse2D(mTransformer.get(), p.x, -p.z,
                                                                  east, north, kOrder)
                                  : Coord::Transformer::forward2D(mTransformer.get(), p.x, -p.z,
                                                                  east, north, kOrder);
        if (done) {
            p.x = east;
            p.z = -north;
        }
    } else {
        p.x += shift.x;
        p.z -= shift.y;
    }
    // The transformer calls take and return only the plan pair, so height depends on the origins
    // alone.
    if (shiftHeight) p.y += shift.z;
}

CommandProjectConvertCRS::CommandProjectConvertCRS(Project* project, const Coord::CRS* oldCrs,
                                                   const Coord::CRS* newCrs,
                                                   const double3& oldOrigin,
                                                   const double3& newOrigin, bool convertItems)
    : CommandConvertCRSBase(oldCrs, newCrs, oldOrigin, newOrigin), mProject(project),
      mConvertItems(convertItems) {}

double3 CommandProjectConvertCRS::OriginIn(const Coord::CRS* from, const double3& origin,
                                           const Coord::CRS* to) {
    // These cases give the origin back unchanged: an unknown system on either side, no change of
    // system, or a user-defined target.
    if (from == nullptr || to == nullptr || from == to || to->type == Coord::CRSType::User) {
        return origin;
    }
    // Local frames are placed by the longitude and latitude of their origin.
    const bool local =
            to->type == Coord::CRSType::Topocentric || to->type == Coord::CRSType::Orthographic;
    const Coord::CRS* target = local ? Coord::CRSRegistry::find("EPSG:4326") : to;
    if (target == nullptr) return origin;
    // Points are converted relative to the two origins, so (0, 0) stands for the source origin
    // itself, and a zero target origin makes the result its full coordinates in the target system.
    // The height is passed through unconverted.
    const auto transformer = Coord::Transformer::create(
            from, target, Coord::Transformer::Origin{origin.x, origin.y, origin.z},
            Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
    double east = 0.0, north = 0.0;
    if (!Coord::Transformer::forward2D(transformer.get(), 0.0, 0.0, east, north,
                                       Coord::Transformer::KeepOrder)) {
        return origin;
    }
    return double3{east, north, origin.z};
}

// Rewrites the project's system and origin in both directions; the items are converted only when
// mConvertItems is set.
bool CommandProjectConvertCRS::Execute(bool inverse) {
    if (mProject == nullptr || IsDestroyed(mProject)) return false;
    if (mConvertItems) {
        BeginPass(inverse);
        for (Stage* stage : mProject->stages) {
            if (stage == nullptr) continue;
            ForEachStageItem(stage, [&](Item* item) {
                // A POI on a live, present geometry follows that geometry.
                if (POIItem* poi = item->asPOIItem();
                    poi != nullptr && IsAliveAndActive(poi->geometry)) {
                    // The test is made afresh in each pass. A POI skipped on the way forward has
                    // no remembered range, so if it is no longer skipped on the way back,
                    // ConvertPoint computes its position.
                    return;
                }
                // Heights stay as they are here, unlike in the stage conversion below.
                ConvertItem(*item, inverse, false);
            });
        }
    }
    const Coord::CRS* crs = inverse ? mSourceCrs : mTargetCrs;
    const double3& origin = inverse ? mSourceOrigin : mTargetOrigin;
    mProject->crs.crs = crs;
    mProject->crs.origin = origin;
    mProject->crsTarget.crs = crs;
    mProject->crsTarget.origin = origin;
    // The kind follows the system, so the tile map's binding reads the right origin fields.
    if (crs != nullptr) {
        // A null system has no type to read, so the previous kind is left in place.
        mProject->crs.kind = static_cast<std::int32_t>(crs->type);
        mProject->crsTarget.kind = mProject->crs.kind;
    }
    mProject->crsChangePending = false;
    return true;
}

// Unlike the project conversion, this shifts heights, also converts POIs linked to a geometry, and
// leaves the project's system and origin alone.
bool CommandStageConvertCRS::Execute(bool inverse) {
    if (mStage == nullptr || IsDestroyed(mStage)) return false;
    BeginPass(inverse);
    ForEachStageItem(mStage, [&](Item* item) { ConvertItem(*item, inverse, true); });
    return true;
}

// --- Stage transform ----------------------------------------------------------------------------

void CommandStageTransform::Apply(const mat4& matrix) {
    // The matrix multiplies from the left, so it acts in the space the item transforms map into: a
    // translation by (10, 0, 0) moves an item at x = 1 to x = 11 whatever its own rotation.
    ForEachStageItem(mStage, [&](Item* item) { item->setTransform(matrix * item->transform()); });
}

bool CommandStageTransform::redo() {
    if (mStage == nullptr || IsDestroyed(mStage)) return false;
    Apply(mMatrix);
    return true;
}

bool CommandStageTransform::undo() {
    if (mStage == nullptr || IsDestroyed(mStage)) return false;
    // Nothing is remembered per item: the inverse cancels the matrix only up to rounding, needs
    // mMatrix to be invertible, and acts on the items the stage holds at that moment.
    Apply(inverse(mMatrix));
    return true;
}

// --- Change Mode --------------------------------------------------------------------------------

const char* CommandModeChange::name() const { return Localize("Change Mode"); }

const char* CommandModeChange::icon() const { return kIconVertexMove; }

bool CommandModeChange::redo() {
    // A negative mode means there is none to set; the step still counts as done.
    if (mNewMode >= 0) DocumentContext::Instance().SetCurrentMode(mNewMode);
    return true;
}

bool CommandModeChange::undo() {
    if (mOldMode >= 0) DocumentContext::Instance().SetCurrentMode(mOldMode);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
