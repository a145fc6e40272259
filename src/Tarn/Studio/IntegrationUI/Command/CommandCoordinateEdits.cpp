// Convert Coordinate Reference System (project and stage), stage transform and Change Mode.

#include "Tarn/Studio/IntegrationUI/Command/CommandModeChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandProjectConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageTransform.h"

#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::mat4;

namespace {

// A transformer between two known systems, with the plan origins (east, north) of the two
// scene origins; null when either system is unknown.
std::unique_ptr<Coord::Transformer> MakeTransformer(const Coord::CRS* source,
        const Coord::CRS* target, const double3& sourceOrigin, const double3& targetOrigin) {
    if (source == nullptr || target == nullptr) return nullptr;
    return Coord::Transformer::create(source, target,
            Coord::Transformer::Origin2D{sourceOrigin.x, -sourceOrigin.z},
            Coord::Transformer::Origin2D{targetOrigin.x, -targetOrigin.z}, true);
}

void DestroyTransformer(std::unique_ptr<Coord::Transformer>& transformer) {
    if (transformer != nullptr) Coord::Transformer::destroy(transformer.get());
    transformer.reset();
}

/**
 * One point of a coordinate conversion. With a transformer the plan point (x, -z) is converted
 * (forward, or back when `inverse`); without one x and z move by `shift`. Heights move by
 * `shift.y` only when `shiftHeight` is set. A point the transformer cannot convert stays where
 * it is (the transformer logs it).
 */
struct PointConversion {
    const Coord::Transformer* transformer;
    bool inverse;
    double3 shift;
    bool shiftHeight;

    void operator()(double3& p) const {
        if (transformer != nullptr) {
            double east = 0.0, north = 0.0;
            const bool done = inverse
                    ? Coord::Transformer::inverse2D(transformer, p.x, -p.z, east, north,
                              Coord::Transformer::KeepOrder)
                    : Coord::Transformer::forward2D(transformer, p.x, -p.z, east, north,
                              Coord::Transformer::KeepOrder);
            if (done) {
                p.x = east;
                p.z = -north;
            }
        } else {
            p.x += shift.x;
            p.z += shift.z;
        }
        if (shiftHeight) p.y += shift.y;
    }
};

template <class Visit>
void ForEachStageItem(Stage* stage, Visit&& visit) {
    for (Layer* layer : stage->layers) {
        if (layer == nullptr) continue;
        for (Item* item : layer->items) {
            if (item != nullptr && !item->isGraphEdgeItem()) visit(item);
        }
    }
}

} // namespace

// --- Convert Coordinate Reference System: project -----------------------------------------------

CommandProjectConvertCRS::CommandProjectConvertCRS(Project* project, const Coord::CRS* oldCrs,
        const Coord::CRS* newCrs, const double3& oldOrigin, const double3& newOrigin,
        bool convertItems)
    : mProject(project), mTransformer(MakeTransformer(oldCrs, newCrs, oldOrigin, newOrigin)),
      mOldCrs(oldCrs), mNewCrs(newCrs), mOldOrigin(oldOrigin), mNewOrigin(newOrigin),
      mConvertItems(convertItems) {}

CommandProjectConvertCRS::~CommandProjectConvertCRS() {
    DestroyTransformer(mTransformer);
}

const char* CommandProjectConvertCRS::name() const {
    return Localize("Convert Coordinate Reference System");
}

const char* CommandProjectConvertCRS::icon() const {
    return "\uE797";
}

bool CommandProjectConvertCRS::Execute(bool inverse) {
    if (mProject == nullptr || IsDestroyed(mProject)) return false;
    if (mConvertItems) {
        const PointConversion convert{mTransformer.get(), inverse,
                                      inverse ? mNewOrigin - mOldOrigin : mOldOrigin - mNewOrigin,
                                      false};
        const CoordinateTransform function = convert;
        for (Stage* stage : mProject->stages) {
            if (stage == nullptr) continue;
            ForEachStageItem(stage, [&](Item* item) {
                // A POI on a live, present geometry follows that geometry.
                if (POIItem* poi = item->asPOIItem();
                        poi != nullptr && IsAliveAndActive(poi->geometry)) {
                    return;
                }
                item->transformCoordinates(function);
            });
        }
    }
    const Coord::CRS* crs = inverse ? mOldCrs : mNewCrs;
    const double3& origin = inverse ? mOldOrigin : mNewOrigin;
    mProject->crs.crs = crs;
    mProject->crs.origin = origin;
    mProject->crsTarget.crs = crs;
    mProject->crsTarget.origin = origin;
    mProject->crsChangePending = false;
    return true;
}

// --- Convert Coordinate Reference System: stage -------------------------------------------------

CommandStageConvertCRS::CommandStageConvertCRS(Stage* stage, const Coord::CRS* sourceCrs,
        const Coord::CRS* targetCrs, const double3& sourceOrigin, const double3& targetOrigin)
    : mStage(stage),
      mTransformer(MakeTransformer(sourceCrs, targetCrs, sourceOrigin, targetOrigin)),
      mSourceCrs(sourceCrs), mTargetCrs(targetCrs), mSourceOrigin(sourceOrigin),
      mTargetOrigin(targetOrigin) {}

CommandStageConvertCRS::~CommandStageConvertCRS() {
    DestroyTransformer(mTransformer);
}

const char* CommandStageConvertCRS::name() const {
    return Localize("Convert Coordinate Reference System");
}

const char* CommandStageConvertCRS::icon() const {
    return "\uE797";
}

bool CommandStageConvertCRS::Execute(bool inverse) {
    if (mStage == nullptr || IsDestroyed(mStage)) return false;
    const PointConversion convert{
            mTransformer.get(), inverse,
            inverse ? mTargetOrigin - mSourceOrigin : mSourceOrigin - mTargetOrigin, true};
    const CoordinateTransform function = convert;
    ForEachStageItem(mStage, [&](Item* item) { item->transformCoordinates(function); });
    return true;
}

// --- Stage transform ----------------------------------------------------------------------------

void CommandStageTransform::Apply(const mat4& matrix) {
    ForEachStageItem(mStage, [&](Item* item) { item->setTransform(matrix * item->transform()); });
}

bool CommandStageTransform::redo() {
    if (mStage == nullptr || IsDestroyed(mStage)) return false;
    Apply(mMatrix);
    return true;
}

bool CommandStageTransform::undo() {
    if (mStage == nullptr || IsDestroyed(mStage)) return false;
    Apply(inverse(mMatrix));
    return true;
}

// --- Change Mode --------------------------------------------------------------------------------

const char* CommandModeChange::name() const {
    return Localize("Change Mode");
}

const char* CommandModeChange::icon() const {
    return "\uEC5C";
}

bool CommandModeChange::redo() {
    if (mNewMode >= 0) DocumentContext::Instance().SetCurrentMode(mNewMode);
    return true;
}

bool CommandModeChange::undo() {
    if (mOldMode >= 0) DocumentContext::Instance().SetCurrentMode(mOldMode);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
