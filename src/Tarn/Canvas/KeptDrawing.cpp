/*
 * Turns the contents of a DrawList into a renderable that outlives the list's next use. `build`
 * clears the previous content, lets the list build onto this drawing's entity while the capture
 * collects the buffers and instances, and then detaches the list from them. From there the capture
 * is the record of what `clear` must destroy and what `setOpacity` can reach. `place` sets the
 * entity's transform and is run again when the world origin moves.
 */
#include "Tarn/Canvas/KeptDrawing.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Context.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cstring>

namespace Tarn {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4f;

namespace {

// One counter serves all drawings, which keeps versions distinct between them. It starts at 1, so
// 0 marks a drawing never built or cleared.
std::uint64_t NextVersion() {
    static std::uint64_t last = 0; // main thread only
    return ++last;
}

} // namespace

KeptDrawing::KeptDrawing(Context& context)
    : mContext(context), mEntity(utils::EntityManager::get().create()),
      mCapture(std::make_unique<CanvasCapture>()) {}

KeptDrawing::~KeptDrawing() {
    clear();
    if (filament::Engine* engine = mContext.getEngine()) {
        // `clear` leaves the transform component in place for the next build, so it is removed
        // here, before the entity itself.
        engine->getTransformManager().destroy(mEntity);
    }
    utils::EntityManager::get().destroy(mEntity);
}

void KeptDrawing::clear() {
    filament::Engine* engine = mContext.getEngine();
    if (engine != nullptr) {
        // The renderable first: it refers to the rest.
        engine->getRenderableManager().destroy(mEntity);
        for (filament::MaterialInstance* mi : mCapture->instances) engine->destroy(mi);
        for (filament::VertexBuffer* vb : mCapture->vertexBuffers) engine->destroy(vb);
        for (filament::IndexBuffer* ib : mCapture->indexBuffers) engine->destroy(ib);
    }
    *mCapture = {};
    mPrimitives = 0;
    mBufferBytes = 0;
    mContentHash = 0;
    // A new version is taken even if nothing was kept.
    mVersion = NextVersion();
}

void KeptDrawing::build(DrawList& list, const double3& origin, const Box& bounds,
                        std::uint8_t priority) {
    clear();
    mOrigin = origin;
    if (mContext.getEngine() == nullptr || mEntity.isNull()) return;
    // Filament culls by the box and refuses an empty one: a point or a flat drawing gets a
    // sliver of depth.
    constexpr double kThinnest = 1e-4;
    // A flat drawing with half extent 0 in z gets 0.0001. The options hold only a pointer to this
    // array, so it must live until `list.build` returns.
    const double box[6] = {bounds.center.x,
                           bounds.center.y,
                           bounds.center.z,
                           std::max(bounds.halfExtent.x, kThinnest),
                           std::max(bounds.halfExtent.y, kThinnest),
                           std::max(bounds.halfExtent.z, kThinnest)};
    DrawList::BuildOptions options;
    options.bounds = box;
    options.priority = priority;
    options.culling = 1;
    options.capture = mCapture.get();
    options.handOver = true;
    options.exact = true;
    options.packLines = mPackedLines;
    // Read before the build, which hands the list's buffers over.
    const std::uint32_t hash = list.getContentHash(0);
    list.build(mEntity, options);
    // The buffers and instances now belong to this drawing, not to the list's slots.
    list.resetRenderables();
    mPrimitives = list.primitiveCount();
    mBufferBytes = list.handedBytes();
    mContentHash = mPrimitives > 0 ? hash : 0;
    if (mPrimitives > 0) place();
}

void KeptDrawing::place() {
    filament::Engine* engine = mContext.getEngine();
    if (engine == nullptr || mPrimitives == 0) return;
    filament::TransformManager& tm = engine->getTransformManager();
    const double3 worldOrigin = mContext.getWorldOrigin();
    // Subtracting in double keeps the fraction: 5000000.3 - 5000000 gives 0.3, while a float that
    // large steps by 0.5.
    const mat4f placed = mat4f::translation(float3(mOrigin - worldOrigin));
    // The component survives `clear`, so only the first placement creates it.
    if (!tm.hasComponent(mEntity)) {
        tm.create(mEntity, {}, placed);
    } else {
        tm.setTransform(tm.getInstance(mEntity), placed);
    }
}

void KeptDrawing::setOpacity(const char* materialName, float opacity) {
    for (filament::MaterialInstance* mi : mCapture->instances) {
        // The name test matters because Filament rejects a parameter that a material does not
        // declare. A later build brings new instances, so the value does not carry over.
        if (std::strcmp(mi->getMaterial()->getName(), materialName) == 0)
            mi->setParameter("opacity", opacity);
    }
}

} // namespace Tarn
