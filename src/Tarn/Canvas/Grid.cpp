/*
 * Draws the grid as a single quad with corners at plus and minus one and leaves the lines to the
 * material. Construction makes the node's entity, finds or builds the material, creates an
 * instance of it and puts the quad on the entity. From then on `update` carries the public fields
 * whose dirty bits are raised into that instance, followed by the camera offset. Without a
 * material there is no instance, and both `buildQuad` and `update` return at once.
 */
#include "Tarn/Canvas/Grid.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/SceneVisitor.h"

#include "Embedded/MaterialGrid.h"

#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <cmath>

namespace Tarn {

using namespace filament::math;

namespace {

// Constant data: Filament reads it without a copy.
constexpr float kQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// Both triangles share the edge 1-2 and wind counter-clockwise.
constexpr std::uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// The colour must already be multiplied by its alpha: (0.3, 0.3, 0.3, 0.3) is white at 30 %
// opacity, not grey.
void SetColor(filament::MaterialInstance* mi, const char* name, const float4& color) {
    mi->setParameter(name, filament::RgbaType::PREMULTIPLIED_sRGB, filament::sRGBColorA(color));
}

filament::Material* GridMaterial(Context& context) {
    bool built = false;
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            context, "::grid", Embedded::MaterialGrid(), 0, &built);
    // The defaults go to the default instance only when the material was just built. Instances
    // created later start from them.
    if (!material || !built) return material;
    filament::MaterialInstance* mi = material->getDefaultInstance();
    mi->setParameter("orientation", std::int32_t(0));
    SetColor(mi, "lineColor", float4(0.3f));
    SetColor(mi, "fillColor", float4(0.0f));
    mi->setParameter("useViewDomain", false);
    mi->setParameter("useAxisColor", true);
    mi->setParameter("cellSize", 0.0f);
    mi->setParameter("elevation", 0.0f);
    mi->setParameter("precomputeDistance", 0.0f);
    mi->setParameter("unitWorldOffset", float3(0.0f));
    return material;
}

} // namespace

// Height 350 gives floor(2.54) = 2, so 100 / 10 = 10; height 0.5 gives 0.01. The height must be
// positive: zero yields 0 and a negative one NaN.
double GridAutomaticCell(double height) noexcept {
    return std::pow(10.0, std::floor(std::log10(height))) / 10.0;
}

Grid* Grid::create(Context& context, std::uint8_t orientation, float cellSize) {
    auto* grid = new Grid(context);
    if (orientation != 0) {
        grid->orientation = orientation;
        grid->dirty |= DIRTY_ORIENTATION;
    }
    if (cellSize != 0.0f || std::isnan(cellSize)) {
        grid->cellSize = cellSize;
        grid->dirty |= DIRTY_CELL_SIZE;
    }
    return grid;
}

Grid::Grid(Context& context) : Node(context), mRenderable(context.getEngine()) {
    // The quad draws on the node's own entity; the holder owns the buffers and the instance.
    mRenderable.ownership = OWN_VERTEX_BUFFERS | OWN_INDEX_BUFFERS | OWN_MATERIAL_INSTANCES;
    // Has to come before `getEntity`, which the holder and `buildQuad` rely on.
    attachTransform(); // makes the node entity
    mRenderable.secondEntity = getEntity();
    filament::Material* material = GridMaterial(context);
    if (!material) return;
    mRenderable.material = material;
    mRenderable.materialInstance = material->createInstance();
    buildQuad();
}

Grid::~Grid() {
    // The renderable goes first because it still points at the buffers and the instance, which the
    // holder member releases only after this body.
    if (filament::Engine* engine = mContext->getEngine())
        engine->getRenderableManager().destroy(getEntity());
    // The holder then releases the buffers and the instance the renderable referred to.
}

// The node is itself a `utils::Entity`, so its own address serves as an array of one.
const utils::Entity* Grid::getContent() const { return static_cast<const utils::Entity*>(this); }

std::size_t Grid::getContentCount() const { return 1; }

void Grid::buildQuad() {
    filament::Engine* engine = mRenderable.engine;
    if (!engine || !mRenderable.materialInstance) return;
    using filament::VertexBuffer;
    // The old buffers are released before their fields are overwritten, so a rebuild does not lose
    // them.
    mRenderable.release(OWN_VERTEX_BUFFERS);
    mRenderable.vertexBuffer = VertexBuffer::Builder()
                                       .vertexCount(4)
                                       .bufferCount(1)
                                       .attribute(filament::VertexAttribute::POSITION, 0,
                                                  VertexBuffer::AttributeType::FLOAT3, 0, 12)
                                       .build(*engine);
    mRenderable.vertexBuffer->setBufferAt(*engine, 0,
                                          VertexBuffer::BufferDescriptor(kQuad, sizeof kQuad));
    mRenderable.vertexCapacity = 4;
    mRenderable.release(OWN_INDEX_BUFFERS);
    mRenderable.indexBuffer = filament::IndexBuffer::Builder()
                                      .indexCount(6)
                                      .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                      .build(*engine);
    mRenderable.indexBuffer->setBuffer(
            *engine, filament::IndexBuffer::BufferDescriptor(kQuadIndices, sizeof kQuadIndices));
    mRenderable.indexCapacity = 6;
    filament::RenderableManager& rm = engine->getRenderableManager();
    const auto triangles = filament::RenderableManager::PrimitiveType::TRIANGLES;
    // On a rebuild the entity keeps its renderable and only the geometry and instance are swapped;
    // priority, culling and shadow flags stay as first built.
    if (auto instance = rm.getInstance(getEntity())) {
        rm.setGeometryAt(instance, 0, triangles, mRenderable.vertexBuffer, mRenderable.indexBuffer,
                         0, 6);
        rm.setMaterialInstanceAt(instance, 0, mRenderable.materialInstance);
        return;
    }
    // No bounding box is given. Filament accepts that only with culling off and the object neither
    // casting nor receiving shadows, so these three flags belong together. Priority 5 is one above
    // Filament's default of 4, which draws the grid later than default blended objects.
    filament::RenderableManager::Builder(1)
            .material(0, mRenderable.materialInstance)
            .geometry(0, triangles, mRenderable.vertexBuffer, mRenderable.indexBuffer)
            .priority(5)
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .build(*engine, getEntity());
}

float Grid::offsetPeriod() const noexcept { return cellSize > 0.0f ? 10.0f * cellSize : 1000.0f; }

void Grid::update(float, SceneVisitor& visitor) {
    filament::MaterialInstance* mi = mRenderable.materialInstance;
    // Returning here leaves the dirty bits raised, so nothing set so far is forgotten.
    if (!mi) return;
    if (dirty & DIRTY_ORIENTATION) mi->setParameter("orientation", std::int32_t(orientation));
    if (dirty & DIRTY_CELL_SIZE) mi->setParameter("cellSize", cellSize);
    if (dirty & DIRTY_ELEVATION) mi->setParameter("elevation", elevation);
    if (dirty & DIRTY_FILL_COLOR) SetColor(mi, "fillColor", fillColor);
    if (dirty & DIRTY_LINE_COLOR) SetColor(mi, "lineColor", lineColor);
    if (dirty & DIRTY_USE_VIEW_DOMAIN) mi->setParameter("useViewDomain", useViewDomain);
    if (dirty & DIRTY_USE_AXIS_COLOR) mi->setParameter("useAxisColor", useAxisColor);
    dirty = 0;
    // Far from the world origin the grid works on coordinates reduced by whole periods.
    const double period = offsetPeriod();
    // The remainder is taken in double and only then narrowed. At x = 12345678.3 a float steps by
    // whole units, but with period 10 the remainder 8.3 keeps its fraction. `fmod` keeps the sign,
    // so -12 becomes -2.
    const double3 o = visitor.viewCache.viewState.origin;
    mUnitWorldOffset =
            float3(std::fmod(o.x, period), std::fmod(o.y, period), std::fmod(o.z, period));
    // Sent on each update without a dirty bit, since the camera moves independently of the fields.
    mi->setParameter("unitWorldOffset", mUnitWorldOffset);
    if (useViewDomain && distanceProvider)
        mi->setParameter("precomputeDistance", distanceProvider());
}

} // namespace Tarn
