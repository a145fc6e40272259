/*
 * Turns canvas drawings held in CPU memory into Filament buffers and adds their draw commands as
 * primitives of a renderable. Bytes go up either as a copy in a recycled block or by giving away
 * the malloc'ed memory itself, and a callback disposes of them once Filament has read them. A slot
 * keeps its GPU buffers and their capacities between builds, so they are reused while a drawing
 * fits. Drawings sized exactly and handed over may be stored smaller, as packed lines and 16-bit
 * indices. With a capture set, material instances are duplicated and recorded beside the buffers.
 */
#include "Tarn/Canvas/CanvasUploader.h"

#include "Tarn/Canvas/PackedLines.h"
#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/VertexBuffer.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace Tarn {

using filament::VertexAttribute;
using filament::VertexBuffer;
using Type = VertexBuffer::AttributeType;

namespace {

// Blocks for the copies handed to Filament, recycled instead of freed: a steady canvas then
// neither maps nor faults in fresh memory every frame. Filament's driver thread gives blocks back
// through the release callback, hence the lock.
class UploadBlocks {
public:
    static UploadBlocks& instance() {
        static UploadBlocks* blocks = new UploadBlocks(); // outlives late release callbacks
        return *blocks;
    }

    // Returns a block of at least size bytes whose contents are left over from earlier use. The
    // lock covers only the free list; malloc runs outside it.
    void* acquire(std::size_t size) {
        const int sizeClass = classOf(size);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            std::vector<void*>& free = mFree[sizeClass];
            if (!free.empty()) {
                void* block = free.back();
                free.pop_back();
                return block;
            }
        }
        // The size class is stored in front of the data because release receives nothing but the
        // data pointer. A request for 100 bytes has class 7 and allocates 64 + 128 bytes.
        auto* header =
                static_cast<std::size_t*>(std::malloc(kHeader + (std::size_t(1) << sizeClass)));
        if (!header) throw std::bad_alloc();
        *header = static_cast<std::size_t>(sizeClass);
        return reinterpret_cast<std::byte*>(header) + kHeader;
    }

    // Takes only pointers that acquire returned: the class is read from the header just before the
    // block, and an address from elsewhere would have none.
    void release(void* block) {
        void* header = static_cast<std::byte*>(block) - kHeader;
        const auto sizeClass = static_cast<int>(*static_cast<std::size_t*>(header));
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<void*>& free = mFree[sizeClass];
        // Beyond kKeep idle blocks of a class, further ones are freed, so a burst of uploads does
        // not hold its memory forever. free needs the header's address, which is the one malloc
        // gave.
        if (free.size() < kKeep) {
            free.push_back(block);
        } else {
            std::free(header);
        }
    }

private:
    static constexpr std::size_t kHeader = 64; // keeps the data aligned
    static constexpr std::size_t kKeep = 8;    // blocks kept per size class

    // The smallest power of two that holds size, but at least 2^6: 1 and 64 bytes give 6, 65 gives
    // 7, 1000 gives 10.
    static int classOf(std::size_t size) {
        int c = 6;
        while ((std::size_t(1) << c) < size) ++c;
        return c;
    }

    // Guards mFree, which the uploading thread and the release callback both change.
    std::mutex mMutex;
    // Idle blocks by size class; the first six lists stay empty because classOf starts at 6.
    std::vector<void*> mFree[64];
};

// A copy of the bytes that Filament gives back once its driver thread has read them.
// Bytes of a malloc'ed block that Filament frees once its driver thread has read them.
filament::backend::BufferDescriptor HandOverForUpload(void* block, std::size_t size) {
    // The block must be the very address malloc returned, since the callback passes it to free. A
    // block from UploadBlocks does not qualify: its pointer lies past its header.
    return filament::backend::BufferDescriptor(
            block, size, [](void* buffer, std::size_t, void*) { std::free(buffer); });
}

// The bytes are copied before this returns, so the caller may change or free data at once. The
// callback returns the copy to UploadBlocks for the next upload.
filament::backend::BufferDescriptor CopyForUpload(const void* data, std::size_t size) {
    void* copy = UploadBlocks::instance().acquire(size);
    std::memcpy(copy, data, size);
    return filament::backend::BufferDescriptor(copy, size, [](void* buffer, std::size_t, void*) {
        UploadBlocks::instance().release(buffer);
    });
}

// Whether every command of the buffer is drawn with a material that unpacks packed lines.
bool UnpacksLines(const CanvasBuffer& buffer) {
    // Without this an empty command list would pass the loop below and count as unpacking.
    if (buffer.commands.count == 0) return false;
    for (const CanvasDrawCommand& c : buffer.commands) {
        if (c.materialInstance == nullptr ||
            !c.materialInstance->getMaterial()->hasParameter("packing"))
            return false;
    }
    return true;
}

} // namespace

VertexBuffer* CanvasUploader::buildPackedLineBuffer(filament::Engine& engine, std::size_t vertices,
                                                    bool sharedWords) {
    // A vertex with shared words ends where its color field would begin, so that field's offset is
    // its whole size. PackedLines::strideOf has to agree, as addPackedLines sizes the upload by
    // it.
    const auto stride = static_cast<std::uint8_t>(sharedWords ? offsetof(PackedLineVertex, color)
                                                              : sizeof(PackedLineVertex));
    VertexBuffer::Builder b;
    b.vertexCount(static_cast<std::uint32_t>(vertices)).bufferCount(1);
    b.attribute(VertexAttribute::POSITION, 0, Type::FLOAT2, offsetof(PackedLineVertex, position),
                stride);
    b.attribute(VertexAttribute::CUSTOM0, 0, Type::HALF2, offsetof(PackedLineVertex, segment),
                stride);
    // With shared words the material reads neither attribute, but Filament wants every attribute
    // the material requires declared: they then read the segment's bytes.
    const std::uint32_t color =
            sharedWords ? offsetof(PackedLineVertex, segment) : offsetof(PackedLineVertex, color);
    const std::uint32_t custom1 =
            sharedWords ? offsetof(PackedLineVertex, segment) : offsetof(PackedLineVertex, custom1);
    b.attribute(VertexAttribute::COLOR, 0, Type::UBYTE4, color, stride);
    b.attribute(VertexAttribute::CUSTOM1, 0, Type::UBYTE4, custom1, stride);
    // Normalized bytes reach the shader as 0 to 1, with 255 read as 1.0.
    b.normalized(VertexAttribute::COLOR);
    b.normalized(VertexAttribute::CUSTOM1);
    return b.build(engine);
}

// Declares one interleaved buffer for a canvas layout. The offsets are byte positions inside the
// vertex structs the canvas fills, so a change to one of those structs has to be repeated here.
VertexBuffer* CanvasUploader::buildVertexBuffer(filament::Engine& engine, CanvasLayout layout,
                                                std::size_t vertices) {
    const auto stride = static_cast<std::uint8_t>(canvasLayoutStride(layout));
    VertexBuffer::Builder b;
    b.vertexCount(static_cast<std::uint32_t>(vertices)).bufferCount(1);
    switch (layout) {
    case CanvasLayout::Image:
        // Three floats fill bytes 0 to 11, two more 12 to 19, and the color's four bytes start at
        // 20.
        b.attribute(VertexAttribute::POSITION, 0, Type::FLOAT3, 0, stride);
        b.attribute(VertexAttribute::UV0, 0, Type::FLOAT2, 12, stride);
        b.attribute(VertexAttribute::COLOR, 0, Type::UBYTE4, 20, stride);
        b.normalized(VertexAttribute::COLOR);
        break;
    case CanvasLayout::Triangle:
        b.attribute(VertexAttribute::POSITION, 0, Type::FLOAT3, 0, stride);
        b.attribute(VertexAttribute::COLOR, 0, Type::UBYTE4, 12, stride);
        b.normalized(VertexAttribute::COLOR);
        break;
    case CanvasLayout::Line:
    case CanvasLayout::Point:
        // Here the color comes straight after the position, at 12, and the four floats of CUSTOM0
        // run from 16 to 31.
        b.attribute(VertexAttribute::POSITION, 0, Type::FLOAT3, 0, stride);
        b.attribute(VertexAttribute::COLOR, 0, Type::UBYTE4, 12, stride);
        b.attribute(VertexAttribute::CUSTOM0, 0, Type::FLOAT4, 16, stride);
        b.attribute(VertexAttribute::CUSTOM1, 0, Type::UBYTE4, 32, stride);
        b.normalized(VertexAttribute::COLOR);
        b.normalized(VertexAttribute::CUSTOM1);
        break;
    case CanvasLayout::Glyph:
        // The first 24 bytes match the Image layout; four floats and three groups of four bytes
        // follow, up to byte 51.
        b.attribute(VertexAttribute::POSITION, 0, Type::FLOAT3, 0, stride);
        b.attribute(VertexAttribute::UV0, 0, Type::FLOAT2, 12, stride);
        b.attribute(VertexAttribute::COLOR, 0, Type::UBYTE4, 20, stride);
        b.attribute(VertexAttribute::CUSTOM0, 0, Type::FLOAT4, 24, stride);
        b.attribute(VertexAttribute::CUSTOM1, 0, Type::UBYTE4, 40, stride);
        b.attribute(VertexAttribute::CUSTOM2, 0, Type::UBYTE4, 44, stride);
        b.attribute(VertexAttribute::CUSTOM3, 0, Type::UBYTE4, 48, stride);
        b.normalized(VertexAttribute::COLOR);
        b.normalized(VertexAttribute::CUSTOM1);
        b.normalized(VertexAttribute::CUSTOM2);
        b.normalized(VertexAttribute::CUSTOM3);
        break;
    }
    return b.build(engine);
}

// Keeps the low 16 bits of each index, so 65536 would turn into 0. The caller must know that every
// index fits; addBuffer asks takesShortIndices first.
void CanvasUploader::narrowIndices(const std::uint32_t* indices, std::size_t count,
                                   std::uint16_t* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(indices[i]);
}

// Replaces the first bytes of the buffer only, so one with spare capacity takes a smaller drawing
// without being rebuilt.
void CanvasUploader::uploadVertices(filament::Engine& engine, VertexBuffer* buffer,
                                    const void* data, std::size_t bytes) {
    buffer->setBufferAt(engine, 0, CopyForUpload(data, bytes));
}

void CanvasUploader::uploadIndices(filament::Engine& engine, filament::IndexBuffer* buffer,
                                   const void* data, std::size_t bytes) {
    buffer->setBuffer(engine, CopyForUpload(data, bytes));
}

// Returns the material registered under name, or builds it from the package and registers it for
// the next call. With no engine or a failed build the result is null and nothing is registered.
// built is set to true only for a new material, so a caller can do further set-up once.
filament::Material* CanvasUploader::findOrBuildMaterial(Context& context, const char* name,
                                                        std::span<const std::byte> package,
                                                        int spaceDomain, bool* built) {
    if (built) *built = false;
    if (filament::Material* found = context.findMaterial(name)) return found;
    filament::Engine* engine = context.getEngine();
    if (!engine) return nullptr;
    filament::Material* material =
            filament::Material::Builder().package(package.data(), package.size()).build(*engine);
    if (!material) {
        Logger::Instance().Log(
                LogLevel::Fatal,
                "CanvasUploader::findOrBuildMaterial() -> material cannot be built : {}", name);
        return nullptr;
    }
    context.getMaterials().emplace(name, material);
    filament::MaterialInstance* instance = material->getDefaultInstance();
    // Setting a parameter that a material does not declare is an error in Filament, so each
    // default is tested for first.
    if (material->hasParameter("spaceDomain"))
        instance->setParameter("spaceDomain", std::int32_t(spaceDomain));
    if (material->hasParameter("color"))
        instance->setParameter("color", filament::math::float4(1.0f));
    if (material->hasParameter("opacity")) instance->setParameter("opacity", 1.0f);
    // The default instance carries zero here; packedInstanceFor sets a real plane on its own
    // copies.
    if (material->hasParameter("packing"))
        instance->setParameter("packing", filament::math::float4(0.0f));
    if (built) *built = true;
    return material;
}

CanvasUploader::CanvasUploader(filament::Engine& engine,
                               filament::RenderableManager::Builder& builder,
                               DuplicateMap& duplicates, CanvasCapture* capture,
                               Duplicate duplicate)
    : mEngine(engine), mBuilder(builder), mDuplicates(duplicates), mCapture(capture),
      mDuplicate(std::move(duplicate)) {}

// Returns the instance to draw with: the given one when nothing is captured, else its duplicate.
// The first request for a source makes the duplicate and records it in the capture; later ones
// find it in the map, so commands sharing a material go on sharing one instance.
filament::MaterialInstance* CanvasUploader::instanceFor(filament::MaterialInstance* instance) {
    if (!mCapture || !instance || !mDuplicate) return instance;
    auto found = mDuplicates.find(instance);
    if (found != mDuplicates.end()) return found->second;
    filament::MaterialInstance* copy = mDuplicate(instance);
    mDuplicates.emplace(instance, copy);
    mCapture->instances.push_back(copy);
    return copy;
}

// One running number serves as primitive index and blend order, so primitives blend in the order
// they were added. The builder must have been made with room for them all.
void CanvasUploader::addPrimitive(filament::RenderableManager::PrimitiveType type,
                                  VertexBuffer* vertices, filament::IndexBuffer* indices,
                                  std::size_t offset, std::size_t minIndex, std::size_t maxIndex,
                                  std::size_t count, filament::MaterialInstance* material) {
    mBuilder.geometry(mPrimitive, type, vertices, indices, offset, minIndex, maxIndex, count);
    mBuilder.material(mPrimitive, material);
    mBuilder.blendOrder(mPrimitive, static_cast<std::uint16_t>(mPrimitive));
    ++mPrimitive;
}

// Like instanceFor, but the duplicate also carries this buffer's plane, so it is kept in a list of
// its own that addBuffer clears for each buffer. Through the shared map, a second buffer would
// draw with the first one's plane. Needs mCapture and mDuplicate, which addBuffer checks before it
// looks for a plane.
filament::MaterialInstance* CanvasUploader::packedInstanceFor(filament::MaterialInstance* instance,
                                                              const PackedLines::Plane& plane) {
    for (const auto& [source, copy] : mPackedInstances) {
        if (source == instance) return copy;
    }
    filament::MaterialInstance* copy = mDuplicate(instance);
    copy->setParameter("packing", PackedLines::parameter(plane));
    copy->setParameter("packedColor", PackedLines::colorParameter(plane));
    copy->setParameter("packedStyle", PackedLines::styleParameter(plane));
    mPackedInstances.emplace_back(instance, copy);
    mCapture->instances.push_back(copy);
    return copy;
}

void CanvasUploader::addPackedLines(CanvasBuffer& buffer, RenderableHolder& slot,
                                    const PackedLines::Plane& plane) {
    const std::size_t vertices = buffer.vertexCount();
    // The old buffer goes even if it is large enough, because its attributes are laid out
    // differently.
    slot.release(OWN_VERTEX_BUFFERS);
    slot.vertexBuffer = buildPackedLineBuffer(mEngine, vertices, plane.sharedWords);
    // Counted as no room, so that a later build into this slot, in the canvas's form, makes a
    // buffer of its own.
    slot.vertexCapacity = 0;
    const std::size_t bytes = vertices * PackedLines::strideOf(plane);
    void* packed = std::malloc(bytes);
    if (!packed) throw std::bad_alloc();
    // Packing reads the canvas's vertices, so they can be freed only after it. The packed block
    // then belongs to Filament.
    PackedLines::pack(buffer.vertexAt<CanvasLineVertex>(0), vertices, plane, packed);
    std::free(buffer.releaseVertices());
    mHanded += bytes;
    slot.vertexBuffer->setBufferAt(mEngine, 0, HandOverForUpload(packed, bytes));
}

// Uploads one canvas buffer into slot and adds its commands. handOver gives the buffer's own
// memory away, leaving nothing to refill; otherwise the data is copied and the buffer stays
// usable. exact sizes the GPU buffers to the drawing and, together with handOver, allows the
// smaller forms. A buffer without vertices or indices adds no primitive and nothing to the
// capture.
void CanvasUploader::addBuffer(CanvasBuffer& buffer, RenderableHolder& slot, bool handOver,
                               bool exact) {
    const std::size_t vertices = buffer.vertexCount();
    if (vertices == 0) return;
    // Lines kept long in one plane (each primitive with its own instance of the line material,
    // which learns the plane) take the packed form.
    PackedLines::Plane plane;
    if (exact && handOver && mPackLines && mCapture && mDuplicate &&
        buffer.layout() == CanvasLayout::Line && UnpacksLines(buffer)) {
        plane = PackedLines::planeOf(buffer.vertexAt<CanvasLineVertex>(0), vertices);
    }
    // The copies of the previous buffer carry that buffer's plane and must not be found again.
    mPackedInstances.clear();
    // Computed before the hand-over, which takes the vertices out of the buffer.
    const std::size_t vertexBytes = vertices * buffer.stride();
    if (plane.axis >= 0) {
        addPackedLines(buffer, slot, plane);
    } else if (!slot.vertexBuffer || slot.vertexCapacity < vertices) {
        slot.release(OWN_VERTEX_BUFFERS);
        // Unless exact, the GPU buffer gets the canvas's whole capacity: 100 vertices in room for
        // 256 make a buffer of 256, and a later drawing of 200 only uploads.
        const std::size_t capacity = exact ? vertices : buffer.vertexCapacity();
        slot.vertexBuffer = buildVertexBuffer(mEngine, buffer.layout(), capacity);
        slot.vertexCapacity = static_cast<std::uint32_t>(capacity);
    }
    if (plane.axis >= 0) {
        // Uploaded above.
    } else if (handOver) {
        // Counts the full capacity, not just the bytes in use, because the whole allocation leaves
        // with the pointer. It has to be read before releaseVertices.
        mHanded += buffer.vertexCapacity() * buffer.stride();
        slot.vertexBuffer->setBufferAt(mEngine, 0,
                                       HandOverForUpload(buffer.releaseVertices(), vertexBytes));
    } else {
        uploadVertices(mEngine, slot.vertexBuffer, buffer.vertexData(), vertexBytes);
    }
    const std::size_t indexCount = buffer.indices.count;
    if (indexCount == 0) return;
    if (exact && handOver && takesShortIndices(vertices)) {
        // A drawing kept long with few enough vertices takes 16-bit indices: half the bytes the
        // renderer keeps of them (a software renderer keeps them in this process).
        slot.release(OWN_INDEX_BUFFERS);
        slot.indexBuffer = filament::IndexBuffer::Builder()
                                   .indexCount(static_cast<std::uint32_t>(indexCount))
                                   .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                   .build(mEngine);
        // Counted as no room, so that a later build into this slot, whose indices are 32-bit,
        // makes a buffer of its own.
        slot.indexCapacity = 0;
        auto* narrow = static_cast<std::uint16_t*>(std::malloc(indexCount * sizeof(std::uint16_t)));
        if (!narrow) throw std::bad_alloc();
        // The 32-bit indices are read here and freed on the next line, so this order matters.
        narrowIndices(buffer.indices.data, indexCount, narrow);
        std::free(buffer.indices.release());
        mHanded += indexCount * sizeof(std::uint16_t);
        slot.indexBuffer->setBuffer(mEngine,
                                    HandOverForUpload(narrow, indexCount * sizeof(std::uint16_t)));
    } else if (!slot.indexBuffer || slot.indexCapacity < indexCount) {
        // Also reached after a 16-bit build: its capacity of 0 is below any count that gets this
        // far, so its buffer is replaced by a 32-bit one.
        slot.release(OWN_INDEX_BUFFERS);
        const std::size_t capacity = exact ? indexCount : buffer.indices.capacity;
        slot.indexBuffer = filament::IndexBuffer::Builder()
                                   .indexCount(static_cast<std::uint32_t>(capacity))
                                   .bufferType(filament::IndexBuffer::IndexType::UINT)
                                   .build(mEngine);
        slot.indexCapacity = static_cast<std::uint32_t>(capacity);
    }
    // Zero can only come from the 16-bit branch, since the other ways here leave a capacity of at
    // least indexCount, which is above zero.
    if (slot.indexCapacity == 0) {
        // Uploaded above as 16-bit indices.
    } else if (handOver) {
        mHanded += buffer.indices.capacity * sizeof(std::uint32_t);
        slot.indexBuffer->setBuffer(mEngine, HandOverForUpload(buffer.indices.release(),
                                                               indexCount * sizeof(std::uint32_t)));
    } else {
        uploadIndices(mEngine, slot.indexBuffer, buffer.indices.data,
                      indexCount * sizeof(std::uint32_t));
    }
    // All commands share the slot's two buffers; each draws its own index range. Packing keeps the
    // number and order of vertices, so the commands' ranges hold for packed lines too.
    for (const CanvasDrawCommand& c : buffer.commands) {
        addPrimitive(static_cast<filament::RenderableManager::PrimitiveType>(c.primitiveType),
                     slot.vertexBuffer, slot.indexBuffer, c.indexOffset, c.minVertex, c.maxVertex,
                     c.indexCount,
                     plane.axis >= 0 ? packedInstanceFor(c.materialInstance, plane)
                                     : instanceFor(c.materialInstance));
    }
    // Both pointers are set by now, as drawings without vertices or indices have already returned.
    if (mCapture) {
        mCapture->vertexBuffers.push_back(slot.vertexBuffer);
        mCapture->indexBuffers.push_back(slot.indexBuffer);
    }
}

} // namespace Tarn
