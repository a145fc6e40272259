/*
 * Draws a shadow-receiving quad that is refitted to the visible part of a horizontal plane on each
 * scene visit. Every update intersects the rays through the four view corners with the plane,
 * uploads the resulting world-space vertices and refreshes the bounding box. GPU buffers and the
 * renderable are created during the first fit that has an engine and a material instance, then
 * reused. Setters for offset and orientation only store the value and mark a change; the geometry
 * follows in the next fit.
 */
#include "Tarn/Scene/ShadowPlane.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/SceneVisitor.h"

#include "Embedded/MaterialShadowPlane.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <math/mat3.h>
#include <math/quat.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Tarn {

using namespace filament::math;

namespace {

// Corners are numbered lower left, lower right, upper left, upper right in clip space. Both
// triangles run counter-clockwise there and share the edge between 1 and 2.
constexpr std::uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
constexpr float2 kUVs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
constexpr float kBoxHalfThickness = 0.01f;

// Signed normalized packing: 1 becomes 32767, -1 becomes -32767 and 0.7071 becomes 23170. The
// clamp keeps slight overshoot of a unit quaternion from overflowing 16 bits.
std::int16_t packComponent(float value) {
    return static_cast<std::int16_t>(std::round(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

// Computed on the first call and kept for the program's lifetime, so callers may hold the pointer.
// The matrix columns are tangent, bitangent and normal. Passing the storage size lets Filament
// keep w far enough from zero that its sign, which carries the handedness, survives the packing.
const std::int16_t* ShadowPlane::packedTangentFrame() {
    static const std::array<std::int16_t, 4> frame = [] {
        const mat3f frameMatrix{float3{1, 0, 0}, float3{0, 0, -1}, float3{0, 1, 0}};
        const quatf q = mat3f::packTangentFrame(frameMatrix, sizeof(std::int16_t));
        return std::array<std::int16_t, 4>{packComponent(q.x), packComponent(q.y),
                                           packComponent(q.z), packComponent(q.w)};
    }();
    return frame.data();
}

// Each clip-space corner is unprojected at the near (z = -1) and far (z = 1) planes, and the
// segment between them is cut with the plane. The results are world positions, so the entity's
// transform has to stay the identity for them to land correctly.
void buildShadowPlaneVertices(bool zUp, float offset, const mat4f& clipToWorld,
                              std::vector<ShadowPlaneVertex>& vertices) {
    vertices.resize(4);
    const std::int16_t* tangents = ShadowPlane::packedTangentFrame();
    const float3 n = zUp ? float3{0, 0, 1} : float3{0, 1, 0};
    const float3 planePoint = n * offset;
    for (int i = 0; i < 4; ++i) {
        ShadowPlaneVertex& vertex = vertices[std::size_t(i)];
        vertex.uv = kUVs[i];
        std::copy(tangents, tangents + 4, vertex.tangents);
        const float x = (i % 2 == 0) ? -1.0f : 1.0f;
        const float y = i < 2 ? -1.0f : 1.0f;
        const float4 nearH = clipToWorld * float4{x, y, -1.0f, 1.0f};
        const float4 farH = clipToWorld * float4{x, y, 1.0f, 1.0f};
        const float3 nearP = nearH.xyz / nearH.w;
        const float3 farP = farH.xyz / farH.w;
        const float3 d = farP - nearP;
        const float c = dot(n, d);
        // The threshold applies to the height difference between the far and near points in world
        // units, not to an angle. It also protects the division below.
        if (std::abs(c) < 1e-4f) {
            vertex.position = float3{0.0f}; // the corner's ray runs parallel to the plane
            continue;
        }
        // With y up, offset 0, a near point at height 10 and a far point at -30, c is -40 and t is
        // -10 / -40 = 0.25, a quarter of the way along the ray.
        const float t = dot(n, planePoint - nearP) / c;
        // A ray rising above the horizon ends up here: near height 9, far height 50 and offset 0
        // give t = -9 / 41, about -0.22. Lower corners then use the near point and upper corners
        // the far one, so the quad still stretches away from the viewer.
        if (t > 1.0f || t < 0.0f) {
            // The plane is not crossed between the near and far planes: the near or far point
            // with its up component dropped.
            vertex.position = (i < 2 ? nearP : farP) * (float3{1.0f} - n);
        } else {
            vertex.position = nearP + d * t;
        }
    }
}

ShadowPlane::ShadowPlane(Context& context)
    : Base(context, ENGINE_TYPE_BASE), mRenderable(context.getEngine()) {
    mRenderable.secondEntity = context.getEntityManager()->create();
    if (filament::TransformManager* transforms = context.getTransformManager()) {
        transforms->create(mRenderable.secondEntity);
    }
    bool built = false;
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            context, kMaterialName, Embedded::MaterialShadowPlane(), 0, &built);
    // Set only when the material was just built, and before createInstance(), because new
    // instances start from the default instance's values.
    if (material && built) material->getDefaultInstance()->setParameter("shadowStrength", 0.3f);
    if (material) mRenderable.materialInstance = material->createInstance();
    // The material belongs to the context's table, the rest to the plane.
    mRenderable.ownership = OWN_ALL & ~OWN_MATERIALS;
}

ShadowPlane::~ShadowPlane() = default; // the holder ends the entity, buffers and instance

ShadowPlane* ShadowPlane::create(Context& context) { return new ShadowPlane(context); }

ShadowPlane* ShadowPlane::create(Context& context, Camera* camera) {
    auto* plane = new ShadowPlane(context);
    plane->mCamera = camera;
    return plane;
}

void ShadowPlane::setOffset(float offset) {
    if (offset == mOffset) return;
    mOffset = offset;
    mChange |= CHANGED;
}

void ShadowPlane::setOrientation(std::uint8_t orientation) {
    if (orientation == mOrientation) return;
    mOrientation = orientation;
    mChange |= CHANGED;
}

// Changes this plane's own instance only; other planes on the shared material keep theirs. Without
// a material the value is dropped.
void ShadowPlane::setStrength(float strength) {
    if (mRenderable.materialInstance)
        mRenderable.materialInstance->setParameter("shadowStrength", strength);
}

void ShadowPlane::update(SceneVisitor& visitor) {
    fit(mat4f(visitor.viewCache.viewState.clipToWorld));
}

void ShadowPlane::fit(const mat4f& clipToWorld) {
    // Runs before the early return, so mVertices is current even when nothing can be drawn.
    buildShadowPlaneVertices(isZUp(), mOffset, clipToWorld, mVertices);
    filament::Engine* engine = mRenderable.engine;
    if (!engine || !mRenderable.materialInstance) return;

    // One interleaved buffer of 28 bytes per vertex: position at 0, uv at 12, tangents at 20.
    // These offsets must match the member order of ShadowPlaneVertex. Normalizing the shorts
    // undoes the scaling by 32767.
    if (!mRenderable.vertexBuffer) {
        mRenderable.vertexBuffer = filament::VertexBuffer::Builder()
                                           .vertexCount(4)
                                           .bufferCount(1)
                                           .attribute(filament::VertexAttribute::POSITION, 0,
                                                      filament::VertexBuffer::AttributeType::FLOAT3,
                                                      0, sizeof(ShadowPlaneVertex))
                                           .attribute(filament::VertexAttribute::UV0, 0,
                                                      filament::VertexBuffer::AttributeType::FLOAT2,
                                                      12, sizeof(ShadowPlaneVertex))
                                           .attribute(filament::VertexAttribute::TANGENTS, 0,
                                                      filament::VertexBuffer::AttributeType::SHORT4,
                                                      20, sizeof(ShadowPlaneVertex))
                                           .normalized(filament::VertexAttribute::TANGENTS)
                                           .build(*engine);
        mRenderable.vertexCapacity = 4;
    }
    // A copy goes to the engine, freed by its release callback: the upload never reads memory
    // the plane may have given up by then.
    CanvasUploader::uploadVertices(*engine, mRenderable.vertexBuffer, mVertices.data(),
                                   mVertices.size() * sizeof(ShadowPlaneVertex));

    // hi starts at the negated maximum because the float type's min() is the smallest positive
    // value. Indices 1 and 2 are visited twice, which doesn't alter the bounds.
    float3 lo{std::numeric_limits<float>::max()};
    float3 hi{-std::numeric_limits<float>::max()};
    for (std::uint16_t index : kIndices) {
        lo = min(lo, mVertices[index].position);
        hi = max(hi, mVertices[index].position);
    }
    // Filament counts a box without depth as empty: a plane whose box is flat along its up axis
    // would receive no shadows at all, so the box gets a little thickness there.
    float3 halfExtent = (hi - lo) * 0.5f;
    const int up = isZUp() ? 2 : 1;
    // A maximum rather than an assignment: if some corners lie at offset 2 and a fallback corner
    // at 0, the half extent is already 1 and must not shrink to 0.01.
    halfExtent[up] = std::max(halfExtent[up], kBoxHalfThickness);
    const filament::Box box{(lo + hi) * 0.5f, halfExtent};
    for (int i = 0; i < 3; ++i) {
        mRenderable.box[i] = box.center[i];
        mRenderable.box[3 + i] = box.halfExtent[i];
    }

    // The indices never change, so they are uploaded once, while the vertices go up in every fit.
    if (!mRenderable.indexBuffer) {
        mRenderable.indexBuffer = filament::IndexBuffer::Builder()
                                          .indexCount(6)
                                          .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                          .build(*engine);
        mRenderable.indexCapacity = 6;
        CanvasUploader::uploadIndices(*engine, mRenderable.indexBuffer, kIndices, sizeof(kIndices));
    }

    filament::RenderableManager& renderables = engine->getRenderableManager();
    const auto instance = renderables.getInstance(mRenderable.secondEntity);
    // An existing renderable already refers to the same vertex buffer, whose contents were
    // replaced above. Only its box needs refreshing; a stale one could get the plane culled after
    // the camera moves.
    if (instance) {
        renderables.setAxisAlignedBoundingBox(instance, box);
        return;
    }
    // Reached once both buffers exist. Priority 5 draws the plane just after renderables at
    // Filament's default of 4, and it receives shadows without casting any.
    filament::RenderableManager::Builder(1)
            .material(0, mRenderable.materialInstance)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES,
                      mRenderable.vertexBuffer, mRenderable.indexBuffer)
            .priority(5)
            .boundingBox(box)
            .receiveShadows(true)
            .castShadows(false)
            .build(*engine, mRenderable.secondEntity);
}

} // namespace Tarn
