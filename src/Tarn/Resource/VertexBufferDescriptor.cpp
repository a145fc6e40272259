/*
 * Turns the CPU-side vertex and index arrays into Filament buffers. Calls by attribute number pass
 * through one switch that turns the number into a tag, and the tag selects the virtual block a
 * component overrides, so the building code needs only the base interface. Fill the arrays and set
 * their counts first, then build, then upload into the buffer built from the same descriptor: both
 * steps walk the same buffer indices, which keeps slot i on the same attribute.
 */
#include "Tarn/Resource/VertexBufferDescriptor.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"

#include <backend/BufferDescriptor.h>
#include <backend/DriverEnums.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/VertexBuffer.h>

#include <cstdlib>
#include <cstring>

namespace Tarn {

using filament::backend::ElementType;
// The header writes Filament's numbers out by hand and build casts them back to the enums, so a
// number that differs must stop the compile here.
static_assert(ElementTypes::UBYTE4 == std::uint8_t(ElementType::UBYTE4));
static_assert(ElementTypes::SHORT2 == std::uint8_t(ElementType::SHORT2));
static_assert(ElementTypes::SHORT4 == std::uint8_t(ElementType::SHORT4));
static_assert(ElementTypes::USHORT2 == std::uint8_t(ElementType::USHORT2));
static_assert(ElementTypes::USHORT4 == std::uint8_t(ElementType::USHORT4));
static_assert(ElementTypes::UINT == std::uint8_t(filament::IndexBuffer::IndexType::UINT));
static_assert(ElementTypes::FLOAT3 == std::uint8_t(ElementType::FLOAT3));
static_assert(ElementTypes::FLOAT4 == std::uint8_t(ElementType::FLOAT4));
static_assert(ElementTypes::HALF2 == std::uint8_t(ElementType::HALF2));
static_assert(VertexAttributes::CUSTOM0 == std::uint8_t(filament::VertexAttribute::CUSTOM0));
static_assert(VertexAttributes::BONE_WEIGHTS ==
              std::uint8_t(filament::VertexAttribute::BONE_WEIGHTS));

// Grows to exactly n, with no spare room. Only count elements are copied: with count 3 and
// capacity 8, reserve(16) keeps three, so set count before growing. Growth moves the storage,
// which invalidates pointers taken earlier. If malloc fails the old array stays intact and the old
// capacity is returned, so callers compare the answer with n.
template <typename T> std::uint32_t DescriptorArray<T>::reserve(std::uint32_t n) {
    if (capacity >= n) return capacity;
    T* grown = static_cast<T*>(std::malloc(std::size_t(n) * sizeof(T)));
    if (!grown) return capacity;
    if (data && count) std::memcpy(grown, data, std::size_t(count) * sizeof(T));
    std::free(data);
    data = grown;
    capacity = n;
    return capacity;
}

// Resetting the fields makes a second call harmless, since freeing null does nothing.
template <typename T> void DescriptorArray<T>::release() noexcept {
    std::free(data);
    data = nullptr;
    count = capacity = 0;
}

// The member bodies live in this file, so an element type without a line here would fail to link.
template struct DescriptorArray<filament::math::float3>;
template struct DescriptorArray<filament::math::float4>;
template struct DescriptorArray<filament::math::short4>;
template struct DescriptorArray<filament::math::ubyte4>;
template struct DescriptorArray<filament::math::ushort2>;
template struct DescriptorArray<filament::math::ushort4>;
template struct DescriptorArray<std::uint32_t>;

namespace {

// Calls f with the block tag of an attribute number; answers fallback for a number without one.
template <typename R, typename F> R withBlock(std::uint8_t attribute, R fallback, F&& f) {
    // The return type R is deduced from the fallback, so the fallback's type matters: 0u gives a
    // 32-bit answer, ElementTypes::NONE an 8-bit one.
    switch (attribute) {
    case 0: return f(VertexAttribute<0>{});
    case 1: return f(VertexAttribute<1>{});
    case 2: return f(VertexAttribute<2>{});
    case 3: return f(VertexAttribute<3>{});
    case 4: return f(VertexAttribute<4>{});
    case 5: return f(VertexAttribute<5>{});
    case 6: return f(VertexAttribute<6>{});
    case 8: return f(VertexAttribute<8>{});
    case 9: return f(VertexAttribute<9>{});
    case 10: return f(VertexAttribute<10>{});
    case 11: return f(VertexAttribute<11>{});
    default: return fallback;
    }
}

} // namespace

bool VertexBufferDescriptor::hasAttribute(std::uint8_t a) const {
    // The tag is a type of its own, so this inner call picks the virtual overload instead of
    // recursing into this function.
    return withBlock(a, false, [this](auto tag) { return hasAttribute(tag); });
}

std::uint32_t VertexBufferDescriptor::getCount(std::uint8_t a) const {
    return withBlock(a, 0u, [this](auto tag) { return getCount(tag); });
}

std::uint32_t VertexBufferDescriptor::getByteSize(std::uint8_t a) const {
    return withBlock(a, 0u, [this](auto tag) { return getByteSize(tag); });
}

std::uint8_t VertexBufferDescriptor::getElementType(std::uint8_t a) const {
    return withBlock(a, ElementTypes::NONE, [this](auto tag) { return getElementType(tag); });
}

bool VertexBufferDescriptor::isNormalized(std::uint8_t a) const {
    return withBlock(a, false, [this](auto tag) { return isNormalized(tag); });
}

void* VertexBufferDescriptor::getBytes(std::uint8_t a) {
    return withBlock(a, static_cast<void*>(nullptr), [this](auto tag) { return getBytes(tag); });
}

std::uint32_t VertexBufferDescriptor::reserve(std::uint8_t a, std::uint32_t n) {
    return withBlock(a, 0u, [this, n](auto tag) { return reserve(tag, n); });
}

filament::VertexBuffer* VertexBufferDescriptor::build(filament::Engine& engine) const {
    if (!hasAttribute(VertexAttributes::POSITION)) return nullptr;
    // Positions alone set the vertex count, so the other arrays must hold at least as many
    // elements.
    const std::uint32_t vertexCount = getCount(VertexAttributes::POSITION);
    if (vertexCount == 0) return nullptr;
    const std::uint8_t n = getBufferCount();
    filament::VertexBuffer::Builder builder;
    builder.bufferCount(n).vertexCount(vertexCount);
    for (std::uint8_t i = 0; i < n; ++i) {
        const std::uint8_t a = getBufferAttribute(i);
        const auto attribute = static_cast<filament::VertexAttribute>(a);
        // Asks whether the number has a block at all, not whether this descriptor stores the
        // attribute.
        const bool block = withBlock(a, false, [](auto) { return true; });
        if (!block) {
            builder.attribute(attribute, i, ElementType::BYTE, 0, 0);
            continue;
        }
        // Uses the declared type rather than the natural one: UVs stored as ushort2 are declared
        // SHORT2 or HALF2. Stride 0 means tightly packed, so float3 positions advance 12 bytes per
        // vertex.
        builder.attribute(attribute, i, static_cast<ElementType>(getElementType(a)), 0, 0);
        if (isNormalized(a)) builder.normalized(attribute);
    }
    return builder.build(engine);
}

void VertexBufferDescriptor::upload(filament::Engine& engine, filament::VertexBuffer* buffer,
                                    void (*release)(void*, std::size_t, void*), void* user) {
    if (!buffer) return;
    const std::uint8_t n = getBufferCount();
    for (std::uint8_t i = 0; i < n; ++i) {
        const std::uint8_t a = getBufferAttribute(i);
        // The size follows count, not capacity: 100 float3 positions give 1200 bytes. A release
        // callback runs once per array with the same user pointer, so with four buffers it must
        // expect four calls.
        buffer->setBufferAt(engine, i,
                            filament::VertexBuffer::BufferDescriptor(getBytes(a), getByteSize(a),
                                                                     release, user));
    }
}

// The caller owns the result. For example, uv0Short true with uv1Short false gives Impl2: SHORT2
// for UV0 and HALF2 for UV1.
VertexBufferDescriptor* createVertexBufferDescriptor(bool uv0Short, bool uv1Short) {
    if (uv0Short) {
        if (uv1Short) return new VertexBufferDescriptorImpl1();
        return new VertexBufferDescriptorImpl2();
    }
    if (uv1Short) return new VertexBufferDescriptorImpl3();
    return new VertexBufferDescriptorImpl4();
}

filament::IndexBuffer* IndexBufferDescriptor::build(filament::Engine& engine) const {
    const std::uint32_t count = getCount();
    if (count == 0) return nullptr;
    return filament::IndexBuffer::Builder()
            .indexCount(count)
            .bufferType(static_cast<filament::IndexBuffer::IndexType>(getIndexType()))
            .build(engine);
}

void IndexBufferDescriptor::upload(filament::Engine& engine, filament::IndexBuffer* buffer,
                                   void (*release)(void*, std::size_t, void*), void* user) {
    if (!buffer) return;
    // The closing 0 is the byte offset in the buffer, so the indices are written from its start.
    buffer->setBuffer(
            engine,
            filament::IndexBuffer::BufferDescriptor(getBytes(), getByteSize(), release, user), 0);
}

} // namespace Tarn
