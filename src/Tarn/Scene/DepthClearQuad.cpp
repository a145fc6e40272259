/*
 * Builds a quad of two triangles that writes depth without testing it, and adds it to renderable
 * builders as one primitive. get() looks in the context's user map and constructs the quad on a
 * miss; the constructor fills the holder, whose buffers and material instance addTo() hands to a
 * builder. A holder without a material marks a failed construction, and such a quad is deleted
 * instead of stored, so a later get() tries again. The destructor takes the quad's map entry out.
 */
#include "Tarn/Scene/DepthClearQuad.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"

#include "Embedded/MaterialDepthClear.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/VertexBuffer.h>

#include <cstdint>

namespace Tarn {

namespace {

constexpr const char* kKey = "::depth_clear_quad";
constexpr float kPositions[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
// Corners 0 to 3 are (-1, -1), (1, -1), (-1, 1) and (1, 1); the triangles share the edge 1-2 and
// wind the same way.
constexpr std::uint16_t kClearQuadIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

DepthClearQuad* DepthClearQuad::get(Context& context) {
    auto& map = context.getUserMap();
    auto found = map.find(kKey);
    if (found != map.end()) return static_cast<DepthClearQuad*>(found->second);
    filament::Engine* engine = context.getEngine();
    if (!engine) return nullptr;
    auto* quad = new DepthClearQuad(context);
    if (!quad->mHolder.material) {
        delete quad;
        return nullptr;
    }
    map[kKey] = quad;
    return quad;
}

DepthClearQuad::DepthClearQuad(Context& context)
    : Base(context, ENGINE_TYPE_BASE), mHolder(context.getEngine()) {
    filament::Engine& engine = *context.getEngine();
    // The material belongs to the context's table, which ends it with the context.
    mHolder.ownership = OWN_VERTEX_BUFFERS | OWN_INDEX_BUFFERS;
    bool built = false;
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            context, "depth_clear", Embedded::MaterialDepthClear(), 0, &built);
    if (!material) return;
    // The default instance belongs to a shared material, so its depth state is set just when this
    // call built it. With depth culling off the quad covers whatever depth is there, and with
    // depth write on it replaces it.
    if (built) {
        material->getDefaultInstance()->setDepthWrite(true);
        material->getDefaultInstance()->setDepthCulling(false);
    }
    mHolder.material = material;
    mHolder.materialInstance = material->getDefaultInstance();
    using filament::VertexBuffer;
    mHolder.vertexBuffer = VertexBuffer::Builder()
                                   .vertexCount(4)
                                   .bufferCount(1)
                                   .attribute(filament::VertexAttribute::POSITION, 0,
                                              VertexBuffer::AttributeType::FLOAT3, 0, 12)
                                   .build(engine);
    // The arrays have static storage, so the descriptors need no release callback even though
    // Filament may read the data later.
    mHolder.vertexBuffer->setBufferAt(
            engine, 0, VertexBuffer::BufferDescriptor(kPositions, sizeof kPositions));
    mHolder.indexBuffer = filament::IndexBuffer::Builder()
                                  .indexCount(6)
                                  .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                  .build(engine);
    mHolder.indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(
                                                   kClearQuadIndices, sizeof kClearQuadIndices));
    mHolder.vertexCapacity = 4;
    mHolder.indexCapacity = 6;
}

DepthClearQuad::~DepthClearQuad() {
    auto& map = mContext->getUserMap();
    auto found = map.find(kKey);
    if (found != map.end() && found->second == this) map.erase(found);
}

void DepthClearQuad::addTo(filament::RenderableManager::Builder& builder, std::size_t index) const {
    // The numbers are index offset 0, lowest vertex 0, highest vertex 3 and index count 6. The
    // builder gets pointers to the holder's buffers, so the quad must outlive the renderable.
    builder.geometry(index, filament::RenderableManager::PrimitiveType::TRIANGLES,
                     mHolder.vertexBuffer, mHolder.indexBuffer, 0, 0, 3, 6);
    builder.material(index, mHolder.materialInstance);
    builder.blendOrder(index, static_cast<std::uint16_t>(index));
}

} // namespace Tarn
