// Vertex and index buffer descriptors: the four layouts, building and zero-copy uploads, array
// growth; the path-text trim of material file names.

#include <gtest/gtest.h>

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"
#include "Tarn/Canvas/TrimPathText.h"
#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/VertexBuffer.h>

#include <memory>

using namespace filament::math;
namespace Types = Tarn::ElementTypes;

namespace {

// The attribute number travels in the type, so Tag<3>{} picks its overload at compile time;
// several methods also take a plain number, as in hasAttribute(7) or reserve(0, 64).
template <std::uint8_t A> using Tag = Tarn::VertexAttribute<A>;

TEST(VertexBufferDescriptor, LayoutsDeclareTheirEncodings) {
    struct Case {
        bool uv0Short, uv1Short;
        std::uint8_t uv0Type, uv1Type;
    };
    // The two flags act independently: true stands for a normalized SHORT2, false for a HALF2 that
    // is not normalized.
    const Case cases[] = {{true, true, Types::SHORT2, Types::SHORT2},
                          {true, false, Types::SHORT2, Types::HALF2},
                          {false, true, Types::HALF2, Types::SHORT2},
                          {false, false, Types::HALF2, Types::HALF2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uv0Short << c.uv1Short);
        std::unique_ptr<Tarn::VertexBufferDescriptor> d(
                Tarn::createVertexBufferDescriptor(c.uv0Short, c.uv1Short));
        ASSERT_EQ(d->getBufferCount(), 4);
        // Buffer slots are dense while attribute numbers are not: slot 2 holds attribute 3 and
        // slot 3 attribute 4, because attribute 2 has no component here.
        const std::uint8_t attributes[4] = {0, 1, 3, 4};
        for (std::uint8_t i = 0; i < 4; ++i) EXPECT_EQ(d->getBufferAttribute(i), attributes[i]);
        EXPECT_EQ(d->getElementType(Tag<0>{}), Types::FLOAT3);
        EXPECT_FALSE(d->isNormalized(Tag<0>{}));
        EXPECT_EQ(d->getComponentCount(Tag<0>{}), 3u);
        EXPECT_EQ(d->getComponentSize(Tag<0>{}), 4u);
        EXPECT_EQ(d->getElementType(Tag<1>{}), Types::SHORT4);
        EXPECT_TRUE(d->isNormalized(Tag<1>{}));
        EXPECT_EQ(d->getElementSize(Tag<1>{}), 8u);
        EXPECT_EQ(d->getElementType(Tag<3>{}), c.uv0Type);
        EXPECT_EQ(d->isNormalized(Tag<3>{}), c.uv0Short);
        EXPECT_EQ(d->getElementType(Tag<4>{}), c.uv1Type);
        EXPECT_EQ(d->isNormalized(Tag<4>{}), c.uv1Short);
        // The natural type of attribute 3 does not follow its encoding and stays USHORT2 in all
        // four cases. The sizes below need no case either, since SHORT2 and HALF2 both have two
        // components of 2 bytes.
        EXPECT_EQ(d->getNaturalType(Tag<3>{}), Types::USHORT2);
        EXPECT_EQ(d->getComponentCount(Tag<4>{}), 2u);
        EXPECT_EQ(d->getComponentSize(Tag<4>{}), 2u);
        // Attributes without a component keep the answers of an absent one.
        EXPECT_FALSE(d->hasAttribute(Tag<2>{}));
        EXPECT_EQ(d->getNaturalType(Tag<2>{}), Types::NONE);
        EXPECT_EQ(d->getArray(Tag<5>{}), nullptr);
        EXPECT_EQ(d->reserve(Tag<6>{}, 10), 0u);
        // Plain numbers outside the layout, here 7 and 12, get the answers of an absent attribute
        // instead of failing.
        EXPECT_FALSE(d->hasAttribute(7));
        EXPECT_EQ(d->getElementType(12), Types::NONE);
    }
}

TEST(VertexBufferDescriptor, ReserveGrowsAndKeepsContents) {
    Tarn::VertexBufferDescriptorImpl4 d;
    // Points at the array record, not at its storage, so it stays usable across reserve(); data is
    // read again after growth because the storage may have moved.
    Tarn::DescriptorArray<float3>* positions = d.getArray(Tag<0>{});
    EXPECT_EQ(d.reserve(Tag<0>{}, 20), 20u);
    // A smaller request does not shrink the array: the capacity stays 20, and that is what the
    // call returns.
    EXPECT_EQ(d.reserve(Tag<0>{}, 10), 20u);
    for (int i = 0; i < 5; ++i) positions->data[i] = float3(i, 2 * i, 3 * i);
    positions->count = 5;
    EXPECT_EQ(d.reserve(0, 64), 64u);
    EXPECT_EQ(positions->count, 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(positions->data[i], float3(i, 2 * i, 3 * i));
    // The byte size follows count, not capacity: 5 entries × 12 bytes = 60, where the 64 reserved
    // entries would make 768.
    EXPECT_EQ(d.getByteSize(Tag<0>{}), 60u);
    EXPECT_EQ(d.getData(Tag<0>{}), positions->data);

    Tarn::IndexBufferDescriptorImpl indices;
    EXPECT_EQ(indices.reserve(6), 6u);
    indices.getArray()->count = 6;
    EXPECT_EQ(indices.getByteSize(), 24u);
    EXPECT_EQ(indices.getElementSize(), 4u);
    EXPECT_EQ(indices.getIndexType(), Types::UINT);
    Tarn::IndexBufferDescriptor base;
    EXPECT_EQ(base.getIndexType(), Types::NONE);
    EXPECT_EQ(base.getData(), nullptr);
}

struct Released {
    std::vector<const void*> pointers;
};

// Upload callback. It frees nothing, since the descriptors still own the arrays; it notes the
// address, in call order, in the Released that user points to.
void Release(void* bytes, std::size_t, void* user) {
    static_cast<Released*>(user)->pointers.push_back(bytes);
}

TEST(VertexBufferDescriptor, BuildsBuffersAndUploadsWithoutCopies) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    filament::Engine& engine = *context.getEngine();

    // No positions: no vertex buffer, whatever the other components hold.
    std::unique_ptr<Tarn::VertexBufferDescriptor> d(
            Tarn::createVertexBufferDescriptor(true, false));
    d->reserve(1, 4);
    d->getArray(Tag<1>{})->count = 4;
    EXPECT_EQ(d->build(engine), nullptr);

    for (std::uint8_t a : {0, 3, 4}) d->reserve(a, 4);
    for (auto* uv : {d->getArray(Tag<3>{}), d->getArray(Tag<4>{})}) uv->count = 4;
    auto* positions = d->getArray(Tag<0>{});
    for (int i = 0; i < 4; ++i) positions->data[i] = float3(i);
    positions->count = 4;
    filament::VertexBuffer* vb = d->build(engine);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->getVertexCount(), 4u);
    // Has to outlive flushAndWait() below, because the callbacks write to it through the user
    // pointer.
    Released released;
    d->upload(engine, vb, Release, &released);

    Tarn::IndexBufferDescriptorImpl empty;
    EXPECT_EQ(empty.build(engine), nullptr);
    Tarn::IndexBufferDescriptorImpl indices;
    indices.reserve(6);
    indices.getArray()->count = 6;
    filament::IndexBuffer* ib = indices.build(engine);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->getIndexCount(), 6u);
    indices.upload(engine, ib, Release, &released);
    // Waits until the queued uploads are done, so that the callbacks have run before the pointers
    // are compared.
    engine.flushAndWait();

    // Filament read the descriptors' own arrays, one per buffer.
    const std::vector<const void*> expected = {d->getBytes(0), d->getBytes(1), d->getBytes(3),
                                               d->getBytes(4), indices.getBytes()};
    EXPECT_EQ(released.pointers, expected);
    // The buffers belong to the engine, so they go while context, declared first and thus
    // destroyed last, still keeps it alive.
    engine.destroy(vb);
    engine.destroy(ib);
}

TEST(TrimPathText, StripsQuotesAndBlanksAtBothEnds) {
    // Quotes and blanks are stripped in whatever order they are mixed, so the fourth text shrinks
    // to nothing, while the blank inside "brick wall" stays.
    const std::pair<const char*, const char*> cases[] = {
            {"\"wall.png\" ", "wall.png"},
            {"\t'textures/brick wall.jpg'", "textures/brick wall.jpg"},
            {"plain.ktx", "plain.ktx"},
            {" \t\"' '\"", ""},
            {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Tarn::trimPathText(text).getPath(), expected) << text;
    }
    EXPECT_TRUE(Tarn::trimPathText(" \" ").isEmpty());
}

} // namespace
