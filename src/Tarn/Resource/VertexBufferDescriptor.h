#pragma once

#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>

namespace filament {
class Engine;
class VertexBuffer;
} // namespace filament

namespace Tarn {

/// Filament's element type numbers as the descriptors declare them (backend ElementType).
namespace ElementTypes {
inline constexpr std::uint8_t BYTE = 0;
inline constexpr std::uint8_t UBYTE4 = 7;
inline constexpr std::uint8_t SHORT2 = 9;
inline constexpr std::uint8_t SHORT4 = 11;
inline constexpr std::uint8_t USHORT2 = 13;
inline constexpr std::uint8_t USHORT4 = 15;
inline constexpr std::uint8_t UINT = 17;
inline constexpr std::uint8_t FLOAT3 = 20;
inline constexpr std::uint8_t FLOAT4 = 21;
inline constexpr std::uint8_t HALF2 = 23;
inline constexpr std::uint8_t NONE = 255;
} // namespace ElementTypes

/// Filament's vertex attribute numbers that have a block in the descriptors (7 has none).
namespace VertexAttributes {
inline constexpr std::uint8_t POSITION = 0;
inline constexpr std::uint8_t TANGENTS = 1;
inline constexpr std::uint8_t COLOR = 2;
inline constexpr std::uint8_t UV0 = 3;
inline constexpr std::uint8_t UV1 = 4;
inline constexpr std::uint8_t BONE_INDICES = 5;
inline constexpr std::uint8_t BONE_WEIGHTS = 6;
inline constexpr std::uint8_t CUSTOM0 = 8;
inline constexpr std::uint8_t CUSTOM1 = 9;
inline constexpr std::uint8_t CUSTOM2 = 10;
inline constexpr std::uint8_t CUSTOM3 = 11;
} // namespace VertexAttributes

/// A CPU-side array the descriptor owns (malloc storage): elements, count and capacity.
template <typename T> struct DescriptorArray {
    T* data = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;

    /// Grows the capacity to at least n elements keeping the contents (never shrinks); answers
    /// the capacity.
    std::uint32_t reserve(std::uint32_t n);
    void release() noexcept;
};

/// Selects the block of one vertex attribute among the descriptor's operations.
template <std::uint8_t A> struct VertexAttribute {};

/// The stored element type of each attribute block.
template <std::uint8_t A> struct VertexAttributeElement { using type = filament::math::float4; };
template <> struct VertexAttributeElement<0> { using type = filament::math::float3; };
template <> struct VertexAttributeElement<1> { using type = filament::math::short4; };
template <> struct VertexAttributeElement<2> { using type = filament::math::ubyte4; };
template <> struct VertexAttributeElement<3> { using type = filament::math::ushort2; };
template <> struct VertexAttributeElement<4> { using type = filament::math::ushort2; };
template <> struct VertexAttributeElement<5> { using type = filament::math::ushort4; };

/// Filament's element type that matches a stored element type.
template <typename T> struct NaturalElementType;
template <> struct NaturalElementType<filament::math::float3> {
    static constexpr std::uint8_t value = ElementTypes::FLOAT3;
};
template <> struct NaturalElementType<filament::math::float4> {
    static constexpr std::uint8_t value = ElementTypes::FLOAT4;
};
template <> struct NaturalElementType<filament::math::short4> {
    static constexpr std::uint8_t value = ElementTypes::SHORT4;
};
template <> struct NaturalElementType<filament::math::ubyte4> {
    static constexpr std::uint8_t value = ElementTypes::UBYTE4;
};
template <> struct NaturalElementType<filament::math::ushort2> {
    static constexpr std::uint8_t value = ElementTypes::USHORT2;
};
template <> struct NaturalElementType<filament::math::ushort4> {
    static constexpr std::uint8_t value = ElementTypes::USHORT4;
};

// The 13 operations of one attribute block, with the answers of an absent attribute.
#define TARN_VERTEX_ATTRIBUTE_BLOCK(A)                                                             \
    virtual DescriptorArray<VertexAttributeElement<A>::type>* getArray(VertexAttribute<A>) {       \
        return nullptr;                                                                            \
    }                                                                                              \
    virtual VertexAttributeElement<A>::type* getData(VertexAttribute<A>) { return nullptr; }       \
    virtual void* getBytes(VertexAttribute<A>) { return nullptr; }                                 \
    virtual std::uint32_t getCount(VertexAttribute<A>) const { return 0; }                         \
    virtual std::uint32_t getByteSize(VertexAttribute<A>) const { return 0; }                      \
    virtual std::uint32_t getComponentCount(VertexAttribute<A>) const { return 0; }                \
    virtual std::uint32_t getComponentSize(VertexAttribute<A>) const { return 0; }                 \
    virtual std::uint32_t getElementSize(VertexAttribute<A>) const { return 0; }                   \
    virtual std::uint8_t getNaturalType(VertexAttribute<A>) const { return ElementTypes::NONE; }   \
    virtual std::uint8_t getElementType(VertexAttribute<A>) const { return ElementTypes::NONE; }   \
    virtual std::uint32_t reserve(VertexAttribute<A>, std::uint32_t) { return 0; }                 \
    virtual bool isNormalized(VertexAttribute<A>) const { return false; }                          \
    virtual bool hasAttribute(VertexAttribute<A>) const { return false; }

/**
 * CPU-side vertex attribute arrays that build and fill a Filament vertex buffer, one buffer per
 * component array, nothing interleaved.
 *
 * The interface has one block of operations per vertex attribute (selected by a
 * VertexAttribute<A> tag) whose base answers say "absent"; each component of
 * VertexBufferDescriptorImpl overrides the block of its attribute. Builders pick an encoding
 * per attribute at run time and hand one descriptor to the code that builds buffers.
 *
 * Uploads do not copy: the buffer reads the arrays until the descriptor dies, so the descriptor
 * lives as long as the buffer (the model asset keeps it). Deleting a descriptor frees its arrays.
 */
class VertexBufferDescriptor {
public:
    virtual ~VertexBufferDescriptor() = default;

    TARN_VERTEX_ATTRIBUTE_BLOCK(0)
    TARN_VERTEX_ATTRIBUTE_BLOCK(1)
    TARN_VERTEX_ATTRIBUTE_BLOCK(2)
    TARN_VERTEX_ATTRIBUTE_BLOCK(3)
    TARN_VERTEX_ATTRIBUTE_BLOCK(4)
    TARN_VERTEX_ATTRIBUTE_BLOCK(5)
    TARN_VERTEX_ATTRIBUTE_BLOCK(6)
    TARN_VERTEX_ATTRIBUTE_BLOCK(8)
    TARN_VERTEX_ATTRIBUTE_BLOCK(9)
    TARN_VERTEX_ATTRIBUTE_BLOCK(10)
    TARN_VERTEX_ATTRIBUTE_BLOCK(11)

    /// Number of component arrays (one Filament buffer each).
    virtual std::uint8_t getBufferCount() const { return 0; }
    /// Attribute number of the i-th component array.
    virtual std::uint8_t getBufferAttribute(std::uint8_t i) const { return 0; }

    /// The block operations by attribute number; an attribute without a block answers as absent.
    bool hasAttribute(std::uint8_t attribute) const;
    std::uint32_t getCount(std::uint8_t attribute) const;
    std::uint32_t getByteSize(std::uint8_t attribute) const;
    std::uint8_t getElementType(std::uint8_t attribute) const;
    bool isNormalized(std::uint8_t attribute) const;
    void* getBytes(std::uint8_t attribute);
    std::uint32_t reserve(std::uint8_t attribute, std::uint32_t n);

    /// A vertex buffer of getBufferCount buffers over the POSITION count; null without positions.
    filament::VertexBuffer* build(filament::Engine& engine) const;
    /// Hands every component array to its buffer without a copy. Filament calls release(bytes,
    /// size, user) once done with an array; with no callback the arrays must stay alive.
    void upload(filament::Engine& engine, filament::VertexBuffer* buffer,
                void (*release)(void* bytes, std::size_t size, void* user) = nullptr,
                void* user = nullptr);
};

#undef TARN_VERTEX_ATTRIBUTE_BLOCK

// Brings every block's operations into a derived class's scope, so that overriding one block
// hides none of the others (and several components do not make the names ambiguous).
#define TARN_VERTEX_DESCRIPTOR_OPERATIONS                                                          \
    using VertexBufferDescriptor::getArray;                                                        \
    using VertexBufferDescriptor::getByteSize;                                                     \
    using VertexBufferDescriptor::getBytes;                                                        \
    using VertexBufferDescriptor::getComponentCount;                                               \
    using VertexBufferDescriptor::getComponentSize;                                                \
    using VertexBufferDescriptor::getCount;                                                        \
    using VertexBufferDescriptor::getData;                                                         \
    using VertexBufferDescriptor::getElementSize;                                                  \
    using VertexBufferDescriptor::getElementType;                                                  \
    using VertexBufferDescriptor::getNaturalType;                                                  \
    using VertexBufferDescriptor::hasAttribute;                                                    \
    using VertexBufferDescriptor::isNormalized;                                                    \
    using VertexBufferDescriptor::reserve;

/**
 * One component: the array of attribute A, stored as T, declared to Filament as element type E
 * (normalised when N). Components share the descriptor interface as a virtual base.
 */
template <std::uint8_t A, typename T, bool N, std::uint8_t E> class VertexBufferComponentDescriptor
    : public virtual VertexBufferDescriptor {
    static_assert(sizeof(T) == sizeof(typename VertexAttributeElement<A>::type));

public:
    using Element = typename VertexAttributeElement<A>::type;
    static constexpr std::uint8_t kAttribute = A;

    VertexBufferComponentDescriptor() = default;
    ~VertexBufferComponentDescriptor() override { mArray.release(); }
    VertexBufferComponentDescriptor(const VertexBufferComponentDescriptor&) = delete;
    VertexBufferComponentDescriptor& operator=(const VertexBufferComponentDescriptor&) = delete;

    TARN_VERTEX_DESCRIPTOR_OPERATIONS

    DescriptorArray<Element>* getArray(VertexAttribute<A>) override { return &mArray; }
    Element* getData(VertexAttribute<A>) override { return mArray.data; }
    void* getBytes(VertexAttribute<A>) override { return mArray.data; }
    std::uint32_t getCount(VertexAttribute<A>) const override { return mArray.count; }
    std::uint32_t getByteSize(VertexAttribute<A>) const override {
        return mArray.count * std::uint32_t(sizeof(Element));
    }
    std::uint32_t getComponentCount(VertexAttribute<A>) const override {
        return std::uint32_t(Element::SIZE);
    }
    std::uint32_t getComponentSize(VertexAttribute<A>) const override {
        return std::uint32_t(sizeof(typename Element::value_type));
    }
    std::uint32_t getElementSize(VertexAttribute<A>) const override {
        return std::uint32_t(sizeof(Element));
    }
    std::uint8_t getNaturalType(VertexAttribute<A>) const override {
        return NaturalElementType<Element>::value;
    }
    std::uint8_t getElementType(VertexAttribute<A>) const override { return E; }
    std::uint32_t reserve(VertexAttribute<A>, std::uint32_t n) override {
        return mArray.reserve(n);
    }
    bool isNormalized(VertexAttribute<A>) const override { return N; }
    bool hasAttribute(VertexAttribute<A>) const override { return true; }

private:
    DescriptorArray<Element> mArray;
};

/// Four components over one shared interface; buffer i holds component Ci.
template <typename C0, typename C1, typename C2, typename C3>
class VertexBufferDescriptorImpl final : public C0, public C1, public C2, public C3 {
public:
    TARN_VERTEX_DESCRIPTOR_OPERATIONS

    std::uint8_t getBufferCount() const override { return 4; }
    std::uint8_t getBufferAttribute(std::uint8_t i) const override {
        static constexpr std::uint8_t kAttributes[4] = {C0::kAttribute, C1::kAttribute,
                                                        C2::kAttribute, C3::kAttribute};
        return i < 4 ? kAttributes[i] : 0;
    }
};

/// The components the mesh builders use.
using PositionComponent =
        VertexBufferComponentDescriptor<VertexAttributes::POSITION, filament::math::float3, false,
                                        ElementTypes::FLOAT3>;
using TangentsComponent =
        VertexBufferComponentDescriptor<VertexAttributes::TANGENTS, filament::math::short4, true,
                                        ElementTypes::SHORT4>;
/// UV arrays hold either normalised 16-bit integers (the int16 bit patterns, stored by cast) or
/// half floats, both in ushort2 elements.
using UV0ShortComponent =
        VertexBufferComponentDescriptor<VertexAttributes::UV0, filament::math::ushort2, true,
                                        ElementTypes::SHORT2>;
using UV0HalfComponent =
        VertexBufferComponentDescriptor<VertexAttributes::UV0, filament::math::ushort2, false,
                                        ElementTypes::HALF2>;
using UV1ShortComponent =
        VertexBufferComponentDescriptor<VertexAttributes::UV1, filament::math::ushort2, true,
                                        ElementTypes::SHORT2>;
using UV1HalfComponent =
        VertexBufferComponentDescriptor<VertexAttributes::UV1, filament::math::ushort2, false,
                                        ElementTypes::HALF2>;

/// Position, tangent frame and two UV sets in the four encodings of the UV pair.
using VertexBufferDescriptorImpl1 =
        VertexBufferDescriptorImpl<PositionComponent, TangentsComponent, UV0ShortComponent,
                                   UV1ShortComponent>;
using VertexBufferDescriptorImpl2 = VertexBufferDescriptorImpl<PositionComponent, TangentsComponent,
                                                               UV0ShortComponent, UV1HalfComponent>;
using VertexBufferDescriptorImpl3 = VertexBufferDescriptorImpl<PositionComponent, TangentsComponent,
                                                               UV0HalfComponent, UV1ShortComponent>;
using VertexBufferDescriptorImpl4 = VertexBufferDescriptorImpl<PositionComponent, TangentsComponent,
                                                               UV0HalfComponent, UV1HalfComponent>;

/// Picks the descriptor for the UV encodings (true: normalised SHORT2, false: HALF2).
VertexBufferDescriptor* createVertexBufferDescriptor(bool uv0Short, bool uv1Short);

#undef TARN_VERTEX_DESCRIPTOR_OPERATIONS

extern template struct DescriptorArray<filament::math::float3>;
extern template struct DescriptorArray<filament::math::float4>;
extern template struct DescriptorArray<filament::math::short4>;
extern template struct DescriptorArray<filament::math::ubyte4>;
extern template struct DescriptorArray<filament::math::ushort2>;
extern template struct DescriptorArray<filament::math::ushort4>;
extern template struct DescriptorArray<std::uint32_t>;

} // namespace Tarn
