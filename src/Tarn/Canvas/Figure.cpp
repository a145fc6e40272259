/*
 * Puts one flat quad, plain coloured or textured, into the scene as a node with its own Filament
 * renderable. Both creation functions make the node, fetch a material instance and expand centre,
 * u and v into four vertices, which a shared helper wraps as a single six-index command. The build
 * step then measures bounds, fills the GPU buffers and sets the renderable on the node's entity.
 * The holder inside the node carries the state between these steps: buffers with their capacities,
 * the box that the bounds query returns, and the entity.
 */
#include "Tarn/Canvas/Figure.h"

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/DepthClearQuad.h"

#include "Embedded/MaterialCanvasTriangle.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tarn {

using namespace filament::math;

// The entity exists only after attachTransform, so it is copied into the holder last. Clearing the
// ownership bits keeps the holder from destroying things that belong to the node, the context or
// the caller.
Figure::Figure(Context& context) : Node(context), mRenderable(context.getEngine()) {
    // The renderable lives on the node's own entity, which the holder does not own.
    mRenderable.ownership &= ~OWN_ENTITIES;
    mRenderable.ownership &= ~OWN_MATERIALS; // materials belong to the context
    mRenderable.ownership &= ~OWN_TEXTURES;  // so do the caller's textures
    attachTransform();                       // makes the node entity
    mRenderable.secondEntity = getEntity();
}

// Removes only the renderable component, since the entity itself is the node's.
Figure::~Figure() {
    if (mRenderable.engine && mRenderable.secondEntity) {
        mRenderable.engine->getRenderableManager().destroy(mRenderable.secondEntity);
    }
}

// Points into this object, so the result is valid only while the figure lives. Null goes together
// with a count of 0.
const utils::Entity* Figure::getContent() const {
    return mRenderable.secondEntity ? &mRenderable.secondEntity : nullptr;
}

std::size_t Figure::getContentCount() const { return mRenderable.secondEntity ? 1 : 0; }

// The box holds centre, then half extent. It is written by a build that computes bounds and finds
// at least one usable index; other builds leave the earlier values.
Box Figure::getLocalBounds() const {
    const double* b = mRenderable.box;
    return Box{double3(b[0], b[1], b[2]), double3(b[3], b[4], b[5])};
}

namespace {

// Two triangles sharing the diagonal between corners 1 and 2, both wound the same way. The 16-bit
// type matches the USHORT index buffer.
constexpr std::uint16_t kFigureQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// The four corners c - V - U, c - V + U, c + V - U, c + V + U.
void QuadCorners(const float3& c, const float3& u, const float3& v, float3 out[4]) {
    // u and v are half edges: c = (0, 0, 0), u = (2, 0, 0), v = (0, 1, 0) gives (-2, -1, 0), (2,
    // -1, 0), (-2, 1, 0), (2, 1, 0), a quad 4 wide and 2 high.
    out[0] = c - v - u;
    out[1] = c - v + u;
    out[2] = c + v - u;
    out[3] = c + v + u;
}

template <typename Vertex> Figure* MakeFigure(Context& context, Figure* figure,
                                              const Vertex (&vertices)[4],
                                              filament::MaterialInstance* mi) {
    figure->renderable().material =
            mi ? const_cast<filament::Material*>(mi->getMaterial()) : nullptr;
    figure->renderable().materialInstance = mi;
    // Without an instance the figure is still returned, but it has no renderable and draws
    // nothing.
    if (!mi) return figure;
    // A flat quad has no inside, so both faces must show when the camera moves behind it.
    mi->setCullingMode(filament::MaterialInstance::CullingMode::NONE);
    const CanvasDrawCommand command{0, 6, 0, 3, 4, mi};
    FigureGeometry geometry;
    geometry.vertices = vertices;
    geometry.vertexCount = geometry.vertexCapacity = 4;
    geometry.stride = sizeof(Vertex);
    geometry.indices = kFigureQuadIndices;
    geometry.indexCount = geometry.indexCapacity = 6;
    geometry.commands = &command;
    geometry.commandCount = 1;
    // The data must be copied here, because the vertices are a local array of the calling function
    // and are gone once it returns.
    context.buildFigureRenderable(figure->renderable(), geometry, true, false, true, 4);
    return figure;
}

} // namespace

// rect is ordered (u0, u1, v0, v1), unlike the (u0, v0, u1, v1) of DrawList::drawImage. For
// example, (0, 0.5, 0, 1) shows the half of the texture with u below 0.5, stretched over the whole
// quad.
void Figure::imageQuad(const float3& centre, const float3& u, const float3& v, const float4& rect,
                       CanvasImageVertex out[4]) {
    float3 corners[4];
    QuadCorners(centre, u, v, corners);
    // The unlit material takes its colour from baseColor: the vertices carry a constant white.
    const float2 uv[4] = {
            {rect[0], rect[2]}, {rect[1], rect[2]}, {rect[0], rect[3]}, {rect[1], rect[3]}};
    for (int i = 0; i < 4; ++i) {
        out[i] = CanvasImageVertex{
                {corners[i].x, corners[i].y, corners[i].z}, {uv[i].x, uv[i].y}, 0xffffffffu};
    }
}

Figure* Context::createFigure(const float3& centre, const float3& u, const float3& v,
                              std::uint32_t color) {
    auto* figure = new Figure(*this);
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            *this, "::canvas_triangle", Embedded::MaterialCanvasTriangle());
    float3 corners[4];
    QuadCorners(centre, u, v, corners);
    CanvasTriangleVertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = CanvasTriangleVertex{{corners[i].x, corners[i].y, corners[i].z}, color};
    return MakeFigure(*this, figure, vertices, material ? material->createInstance() : nullptr);
}

Figure* Context::createFigure(const float3& centre, const float3& u, const float3& v,
                              filament::Texture* texture, const float4& rect) {
    auto* figure = new Figure(*this);
    filament::Material* material = findMaterial("::unlit");
    filament::MaterialInstance* mi = material ? material->createInstance() : nullptr;
    if (mi && texture) {
        using filament::TextureSampler;
        // Clamping keeps linear filtering from blending in texels of the opposite edge at the
        // quad's border. The instance only refers to the texture, which has to stay alive while
        // the figure is drawn.
        mi->setParameter("baseColor", texture,
                         TextureSampler(TextureSampler::MinFilter::LINEAR,
                                        TextureSampler::MagFilter::LINEAR,
                                        TextureSampler::WrapMode::CLAMP_TO_EDGE));
    }
    CanvasImageVertex vertices[4];
    Figure::imageQuad(centre, u, v, rect, vertices);
    return MakeFigure(*this, figure, vertices, mi);
}

void Context::buildFigureRenderable(RenderableHolder& holder, const FigureGeometry& g, bool copy,
                                    bool depthClear, bool computeBounds, std::uint8_t priority) {
    filament::Engine* engine = holder.engine;
    if (!engine) return;
    filament::RenderableManager& rm = engine->getRenderableManager();
    // Empty geometry takes the old renderable off the entity, so the figure disappears; its
    // buffers stay in the holder for a later build.
    if (!g.vertices || !g.vertexCount || !g.indices || !g.indexCount || !g.commands ||
        !g.commandCount) {
        rm.destroy(holder.secondEntity);
        return;
    }
    // The stride alone selects the layout: anything but the image vertex size is read as triangle
    // vertices.
    const CanvasLayout layout =
            g.stride == sizeof(CanvasImageVertex) ? CanvasLayout::Image : CanvasLayout::Triangle;
    const std::size_t stride = canvasLayoutStride(layout);
    bool bounded = false;
    if (computeBounds) {
        float3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        // Walks the indices rather than the vertices, so that unreferenced vertices do not widen
        // the box; indices past the vertex count are skipped. Each vertex must begin with its
        // position as three floats.
        for (std::size_t i = 0; i < g.indexCount; ++i) {
            if (g.indices[i] >= g.vertexCount) continue;
            float3 p;
            std::memcpy(&p, static_cast<const std::byte*>(g.vertices) + g.indices[i] * stride,
                        sizeof p);
            lo = min(lo, p);
            hi = max(hi, p);
            bounded = true;
        }
        if (bounded) {
            for (int k = 0; k < 3; ++k) {
                // With lo = -2 and hi = 4 the centre is 1 and the half extent 3.
                holder.box[k] = (double(hi[k]) + double(lo[k])) / 2.0;
                holder.box[3 + k] = (double(hi[k]) - double(lo[k])) / 2.0;
            }
        }
    }
    const std::size_t vertexCapacity = std::max(g.vertexCapacity, g.vertexCount);
    // Buffers are reused until the count outgrows them. With room for 4, a request for 5 vertices
    // and capacity 8 allocates 8, and later builds of up to 8 keep that buffer.
    if (!holder.vertexBuffer || holder.vertexCapacity < g.vertexCount) {
        holder.release(OWN_VERTEX_BUFFERS);
        holder.vertexBuffer = CanvasUploader::buildVertexBuffer(*engine, layout, vertexCapacity);
        holder.vertexCapacity = static_cast<std::uint32_t>(vertexCapacity);
    }
    const std::size_t indexCapacity = std::max(g.indexCapacity, g.indexCount);
    if (!holder.indexBuffer || holder.indexCapacity < g.indexCount) {
        holder.release(OWN_INDEX_BUFFERS);
        holder.indexBuffer = filament::IndexBuffer::Builder()
                                     .indexCount(static_cast<std::uint32_t>(indexCapacity))
                                     .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                     .build(*engine);
        holder.indexCapacity = static_cast<std::uint32_t>(indexCapacity);
    }
    const std::size_t vertexBytes = g.vertexCount * stride,
                      indexBytes = g.indexCount * sizeof(std::uint16_t);
    if (copy) {
        CanvasUploader::uploadVertices(*engine, holder.vertexBuffer, g.vertices, vertexBytes);
        CanvasUploader::uploadIndices(*engine, holder.indexBuffer, g.indices, indexBytes);
    } else {
        // Filament reads this memory asynchronously and no release callback is passed, so without
        // copying the caller must keep both arrays alive and unchanged until the upload is done.
        holder.vertexBuffer->setBufferAt(
                *engine, 0, filament::VertexBuffer::BufferDescriptor(g.vertices, vertexBytes));
        holder.indexBuffer->setBuffer(
                *engine, filament::IndexBuffer::BufferDescriptor(g.indices, indexBytes));
    }

    // Runs of commands with one primitive type and instance become one primitive each.
    std::vector<CanvasDrawCommand> merged;
    for (std::size_t i = 0; i < g.commandCount; ++i) {
        const CanvasDrawCommand& c = g.commands[i];
        if (!merged.empty() && merged.back().primitiveType == c.primitiveType &&
            merged.back().materialInstance == c.materialInstance) {
            // Only the count and the last vertex grow, so merged commands must be adjacent in the
            // index buffer with rising vertex ranges: offset 0, count 6, vertices 0-3 and offset
            // 6, count 6, vertices 4-7 become offset 0, count 12, vertices 0-7.
            merged.back().indexCount += c.indexCount;
            merged.back().maxVertex = c.maxVertex;
            continue;
        }
        merged.push_back(c);
    }
    const DepthClearQuad* clear = depthClear ? DepthClearQuad::get(*this) : nullptr;
    // The clear quad, when there is one, takes primitive 0 and shifts the commands up by one, so
    // that it comes before them.
    const std::size_t first = clear ? 1 : 0;
    filament::RenderableManager::Builder builder(first + merged.size());
    // Filament priorities run from 0 to 7, with 7 drawn last. Culling and shadows are off, which
    // Filament requires of a renderable without a bounding box, as happens when no bounds were
    // computed.
    builder.priority(std::min<std::uint8_t>(priority, 7))
            .culling(false)
            .castShadows(false)
            .receiveShadows(false);
    if (bounded) {
        const double* b = holder.box;
        builder.boundingBox(
                {{float(b[0]), float(b[1]), float(b[2])}, {float(b[3]), float(b[4]), float(b[5])}});
    }
    if (clear) clear->addTo(builder, 0);
    for (std::size_t k = 0; k < merged.size(); ++k) {
        const CanvasDrawCommand& c = merged[k];
        const std::size_t index = first + k;
        builder.geometry(index,
                         static_cast<filament::RenderableManager::PrimitiveType>(c.primitiveType),
                         holder.vertexBuffer, holder.indexBuffer, c.indexOffset, c.minVertex,
                         c.maxVertex, c.indexCount);
        builder.material(index, c.materialInstance);
        // Blended primitives would otherwise be free to change places; an order equal to the index
        // keeps them in command order.
        builder.blendOrder(index, static_cast<std::uint16_t>(index));
    }
    // Only the renderable component is replaced; the entity and its transform carry on.
    rm.destroy(holder.secondEntity);
    builder.build(*engine, holder.secondEntity);
}

} // namespace Tarn
