#include "Tarn/ShadowPlane.h"

#include "Tarn/Context.h"

#include <utils/EntityManager.h>

namespace Tarn {

ShadowPlane::ShadowPlane(Context& context) : Base(context, ENGINE_TYPE_BASE) {
    mEntity = context.getEntityManager()->create();
}

ShadowPlane::~ShadowPlane() { mContext->getEntityManager()->destroy(mEntity); }

void ShadowPlane::update(SceneVisitor& visitor) {}

} // namespace Tarn
