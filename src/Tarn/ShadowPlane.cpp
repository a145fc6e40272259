/*
 * Creates one Filament entity that lives as long as the plane, and records offset or orientation
 * edits in a change word.
 */
#include "Tarn/ShadowPlane.h"

#include "Tarn/Context.h"

#include <utils/EntityManager.h>

namespace Tarn {

ShadowPlane::ShadowPlane(Context& context) : Base(context, ENGINE_TYPE_BASE) {
    mEntity = context.getEntityManager()->create();
}

ShadowPlane::~ShadowPlane() { mContext->getEntityManager()->destroy(mEntity); }

void ShadowPlane::update(SceneVisitor& visitor) {}

ShadowPlane* ShadowPlane::create(Context& context, Camera* camera) {
    auto* plane = new ShadowPlane(context);
    plane->mCamera = camera;
    return plane;
}

void ShadowPlane::setOffset(float offset) {
    // An equal value returns early, so setting the same offset again does not mark the plane
    // changed.
    if (offset == mOffset) return;
    mOffset = offset;
    mChange |= CHANGED;
}

void ShadowPlane::setOrientation(std::uint8_t orientation) {
    if (orientation == mOrientation) return;
    mOrientation = orientation;
    mChange |= CHANGED;
}

} // namespace Tarn
