/*
 * Carries a pooled map tile from its address to a drawn quad. setTile turns column, row and zoom
 * into a box, createResources allocates the GPU objects, and finalize binds them into a renderable
 * once the loading and uploaded bits are both set. The state lives in the bits of flags; RESOURCES
 * stands apart from the others and survives reset, so a reused tile skips the allocation. The
 * entity's transform is relative to the world origin, so applyTransform has to run again when that
 * origin moves.
 */
#include "Tarn/Tilemap/Tile.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Tilemap/TileFootprint.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

namespace Tarn {

using namespace filament::math;

Tile::Tile(Context* context, TileTree* tree)
    : context(context), tree(tree), renderable(context ? context->getEngine() : nullptr) {
    // The index buffer is the context's shared quad and the material the context's "::unlit".
    renderable.ownership =
            OWN_ENTITIES | OWN_VERTEX_BUFFERS | OWN_MATERIAL_INSTANCES | OWN_TEXTURES;
}

Tile::~Tile() = default;

bool Tile::setQuadKey(const std::string& key) {
    // Thirty digits is the deepest zoom setTile accepts, and it keeps the shift below within 32
    // bits.
    if (key.size() > 30) return false;
    std::int32_t x = 0, y = 0;
    // The step halves with each digit; the digit's low bit moves the column and its high bit the
    // row. For "213" the step runs 4, 2, 1, giving column 2 + 1 = 3 and row 4 + 1 = 5 at zoom 3.
    // An empty key is the single tile of zoom 0.
    std::int32_t bit = key.empty() ? 0 : (1 << (key.size() - 1));
    for (char digit : key) {
        if (digit < '0' || digit > '3') return false;
        if ((digit - '0') & 1) x += bit;
        if ((digit - '0') & 2) y += bit;
        bit >>= 1;
    }
    return setTile(x, y, static_cast<std::int32_t>(key.size()));
}

bool Tile::setTile(std::int32_t x, std::int32_t y, std::int32_t z) {
    if (z < 0 || z > 30) return false;
    const std::int64_t n = std::int64_t(1) << z;
    if (x < 0 || y < 0 || x >= n || y >= n) return false;
    column = x;
    row = y;
    zoom = z;
    static const TilemapSourceInfo kDefaultInfo;
    // A tile without a tree, or whose tree has no description, still gets a box from the default
    // one.
    const TilemapSourceInfo* info = tree && tree->getInfo() ? tree->getInfo() : &kDefaultInfo;
    info->tileBounds(x, y, z, centre, halfExtent, corners[0], corners[1], corners[2], corners[3],
                     0.0);
    flags = (flags & ~(FREE | REQUESTED | LOADING | SHOWN)) | PLACED;
    return true;
}

bool Tile::getQuadKey(std::string& out) const {
    return TilemapSourceInfo::quadKeyOf(column, row, zoom, out);
}

bool Tile::markRequested() {
    if (!(flags & PLACED)) return false;
    flags = (flags & ~(FREE | PLACED | LOADING | SHOWN)) | REQUESTED;
    // A generation number noted before this point no longer matches, so older work for the tile
    // can be told apart.
    ++generation;
    return true;
}

void Tile::reset() {
    // The counter goes on growing across reuse instead of returning to 0, so a number noted for
    // the previous address does not match the next one.
    ++generation;
    column = row = zoom = 0;
    flags = FREE | (flags & RESOURCES);
    visible = false;
}

bool Tile::finalize() {
    if ((flags & (LOADING | UPLOADED)) != (LOADING | UPLOADED)) return false;
    buildRenderable();
    // FAILED is left on, so a shown tile still tells that it was built with the fallback texture.
    flags = (flags & ~(FREE | PLACED | REQUESTED | LOADING | UPLOADED)) | SHOWN;
    ++generation;
    return true;
}

void Tile::updateVisibility(const TileFootprint& footprint) {
    const double3& shift = footprint.viewState.origin;
    // The distance ignores height: a tile 30 away in x and 40 in z gets 900 + 1600 = 2500. It is
    // set before the empty-box test, so it is current for hidden tiles too.
    const double dx = centre[0] - shift.x;
    const double dz = centre[2] - shift.z;
    distance2 = dx * dx + dz * dz;
    if (halfExtent[0] == 0.0 && halfExtent[1] == 0.0 && halfExtent[2] == 0.0) {
        visible = false;
        return;
    }
    visible = footprint.isVisible(centre, halfExtent, distance2);
}

void Tile::createResources() {
    if ((flags & RESOURCES) || !context || !context->getEngine()) return;
    filament::Engine& engine = *context->getEngine();
    renderable.engine = &engine;
    // Each object has its own guard, so a call after ensureTextureSize makes a new texture and
    // keeps the entity, material instance and vertex buffer.
    if (!renderable.secondEntity) {
        const utils::Entity entity = utils::EntityManager::get().create();
        context->getTransformManager()->create(entity);
        renderable.entity = renderable.secondEntity = entity;
    }
    const std::int32_t size = tree && tree->getInfo() ? tree->getInfo()->tileSize : 512;
    if (!renderable.texture) {
        renderable.texture = filament::Texture::Builder()
                                     .width(static_cast<std::uint32_t>(size))
                                     .height(static_cast<std::uint32_t>(size))
                                     .levels(1)
                                     .sampler(filament::Texture::Sampler::SAMPLER_2D)
                                     .format(filament::Texture::InternalFormat::SRGB8)
                                     .build(engine);
    }
    if (!renderable.materialInstance) {
        filament::Material* material = context->findMaterial("::unlit");
        if (!material) {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "Tile::createResources() -> material not found : {}", "::unlit");
            // RESOURCES stays off on this path, so the next call tries again, reusing the entity
            // and texture made above.
            return;
        }
        renderable.material = material;
        renderable.materialInstance = material->createInstance();
        renderable.materialInstance->setDepthWrite(false);
        renderable.materialInstance->setDepthCulling(true);
        renderable.materialInstance->setParameter("tint", float4(1.0f));
    }
    if (!renderable.vertexBuffer) {
        using Attribute = filament::VertexBuffer::AttributeType;
        // A vertex takes 20 bytes, three position floats (12) followed by two UV floats (8), so
        // the four corners take 80. Only the storage is made here; no vertices are written.
        renderable.vertexBuffer =
                filament::VertexBuffer::Builder()
                        .vertexCount(4)
                        .bufferCount(1)
                        .attribute(filament::VertexAttribute::POSITION, 0, Attribute::FLOAT3, 0, 20)
                        .attribute(filament::VertexAttribute::UV0, 0, Attribute::FLOAT2, 12, 20)
                        .build(engine);
        renderable.vertexCapacity = 4;
    }
    renderable.indexBuffer = context->getQuadIndexBuffer();
    renderable.indexCapacity = 6;
    flags |= RESOURCES;
    ++resourceBuilds;
}

void Tile::ensureTextureSize(std::int32_t size) {
    filament::Texture* texture = renderable.texture;
    if (!texture || !renderable.engine) return;
    if (texture->getWidth() == std::size_t(size) && texture->getHeight() == std::size_t(size))
        return;
    renderable.release(OWN_TEXTURES);
    // Without clearing this bit createResources would return at once and the tile would stay
    // without a texture.
    flags &= ~RESOURCES;
}

void Tile::setOpacity(float opacity) {
    // Without a material instance the value is dropped; buildRenderable reads the tree's opacity
    // when it sets up the material.
    if (renderable.materialInstance) renderable.materialInstance->setParameter("opacity", opacity);
}

void Tile::applyTransform() {
    if (!context || !renderable.secondEntity) return;
    filament::TransformManager& tm = *context->getTransformManager();
    const auto instance = tm.getInstance(renderable.secondEntity);
    if (!instance) return;
    transformOrigin = context->getWorldOrigin();
    // The subtraction is done in doubles and only the small result becomes float. At 10000000.25 a
    // float can no longer hold the quarter, but less an origin of 10000000 the offset is exactly
    // 0.25.
    const double3 offset = double3(centre[0], centre[1], centre[2]) - transformOrigin;
    tm.setTransform(instance, mat4f::translation(float3(offset)));
}

void Tile::buildRenderable() {
    if (!(flags & RESOURCES) || !renderable.materialInstance || !renderable.engine) return;
    filament::Engine& engine = *renderable.engine;
    filament::MaterialInstance* mi = renderable.materialInstance;
    using filament::TextureSampler;
    // Clamping keeps filtering at a tile's border from mixing in texels of the opposite edge,
    // which would show as seams between neighbours.
    TextureSampler sampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                           TextureSampler::MagFilter::LINEAR,
                           TextureSampler::WrapMode::CLAMP_TO_EDGE);
    sampler.setAnisotropy(4.0f);
    filament::Texture* texture =
            (flags & FAILED) ? context->getFallbackTexture() : renderable.texture;
    mi->setParameter("baseColor", texture, sampler);
    mi->setParameter("opacity", tree ? tree->getOpacity() : 1.0f);

    filament::RenderableManager& rm = engine.getRenderableManager();
    const utils::Entity entity = renderable.secondEntity;
    using Primitive = filament::RenderableManager::PrimitiveType;
    // A reused tile already has a renderable component, so only its material instance and geometry
    // are set again.
    if (rm.hasComponent(entity)) {
        const auto instance = rm.getInstance(entity);
        rm.setMaterialInstanceAt(instance, 0, mi);
        rm.setGeometryAt(instance, 0, Primitive::TRIANGLES, renderable.vertexBuffer,
                         renderable.indexBuffer, 0, 6);
    } else {
        // With culling off, Filament does not test this box against the view frustum; the tile's
        // own visible flag comes from updateVisibility. Priority 3 orders the tile ahead of
        // renderables left at the default of 4.
        filament::RenderableManager::Builder(1)
                .boundingBox({{-float(halfExtent[0]), -1.0f, -float(halfExtent[2])},
                              {float(halfExtent[0]), 1.0f, float(halfExtent[2])}})
                .material(0, mi)
                .geometry(0, Primitive::TRIANGLES, renderable.vertexBuffer, renderable.indexBuffer,
                          0, 6)
                .culling(false)
                .castShadows(false)
                .receiveShadows(false)
                .priority(3)
                .build(engine, entity);
    }
    applyTransform();
}

} // namespace Tarn
