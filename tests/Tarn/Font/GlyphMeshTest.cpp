// Glyph meshes: the quad form, custom meshes owned or borrowed, copies and moves.

#include <gtest/gtest.h>

#include "Tarn/Font/GlyphMesh.h"

#include <vector>

using filament::math::float2;

TEST(GlyphMesh, QuadFormWalksFourCornersAndTwoTriangles) {
    Tarn::GlyphMesh glyph('A');
    EXPECT_EQ(glyph.codePoint, std::uint32_t('A'));
    EXPECT_EQ(glyph.getVertexCount(), 4u);
    EXPECT_EQ(glyph.getIndexCount(), 6u);
    float x = -1, y = -1;
    EXPECT_TRUE(glyph.getVertex(3, x, y));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    std::uint32_t index = 99;
    EXPECT_TRUE(glyph.getIndex(5, index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(glyph.getIndex(6, index));
    EXPECT_EQ(index, 3u);

    glyph.setQuad(1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f);
    const float corners[4][4] = {
            {1, 3, 0.1f, 0.3f}, {2, 3, 0.2f, 0.3f}, {1, 4, 0.1f, 0.4f}, {2, 4, 0.2f, 0.4f}};
    for (int i = 0; i < 4; ++i) {
        float u = 0, v = 0;
        ASSERT_TRUE(glyph.getVertex(i, x, y));
        ASSERT_TRUE(glyph.getUV(i, u, v));
        EXPECT_EQ(float2(x, y), float2(corners[i][0], corners[i][1])) << i;
        EXPECT_EQ(float2(u, v), float2(corners[i][2], corners[i][3])) << i;
    }
    EXPECT_FALSE(glyph.getVertex(4, x, y));
    EXPECT_EQ(glyph.getVertexData(), nullptr);
    const std::uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(glyph.getIndex(i, index));
        EXPECT_EQ(index, quad[i]);
    }
}

TEST(GlyphMesh, CustomMeshesOwnedOrBorrowed) {
    // A face's shared store: the glyph borrows a range and leaves it as it was.
    std::vector<float2> store = {{0, 0}, {1, 0}, {0, 1}, {5, 5}};
    std::vector<std::uint32_t> storeIndices = {0, 1, 2};
    {
        Tarn::GlyphMesh borrowed(7);
        borrowed.setMesh(store.data(), 3, storeIndices.data(), 3, false);
        EXPECT_TRUE(borrowed.isMesh());
        EXPECT_EQ(borrowed.flags, Tarn::GlyphMesh::CUSTOM);
        float u = 0, v = 0, x = 0, y = 0;
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(borrowed.getUV(i, u, v));
        EXPECT_TRUE(borrowed.getVertex(2, x, y));
        EXPECT_EQ(y, 1.0f);
        EXPECT_FALSE(borrowed.getVertex(3, x, y)); // past the glyph's range
        EXPECT_EQ(borrowed.getVertexData(), store.data());
    }
    EXPECT_EQ(store[1], float2(1, 0));

    Tarn::GlyphMesh owner(8);
    owner.advance = 3.5f;
    ASSERT_TRUE(owner.copyMesh(store.data(), 3, storeIndices.data(), 3));
    EXPECT_EQ(owner.flags, Tarn::GlyphMesh::CUSTOM | Tarn::GlyphMesh::OWNS_ARRAYS);
    EXPECT_NE(owner.getVertexData(), store.data());
    // A copy of an owning glyph gets arrays of its own with the same contents.
    Tarn::GlyphMesh copy(owner);
    EXPECT_NE(copy.getVertexData(), owner.getVertexData());
    EXPECT_NE(copy.getIndexData(), owner.getIndexData());
    EXPECT_EQ(copy.getVertexData()[1], float2(1, 0));
    EXPECT_EQ(copy.getIndexData()[2], 2u);
    EXPECT_EQ(copy.advance, 3.5f);

    // A move leaves the source owning nothing: destroying both frees the arrays once.
    const float2* arrays = owner.getVertexData();
    {
        Tarn::GlyphMesh moved(std::move(owner));
        EXPECT_EQ(owner.flags, 0u);
        EXPECT_EQ(moved.getVertexData(), arrays);
        owner = Tarn::GlyphMesh(9); // assigning over the moved-from record frees nothing
        Tarn::GlyphMesh target(10);
        target = std::move(moved);
        EXPECT_EQ(target.getVertexData(), arrays);
    }

    // setQuad on an owning glyph frees its arrays and returns to the quad form.
    ASSERT_TRUE(copy.allocateMesh(2, 3));
    EXPECT_EQ(copy.getVertexCount(), 2u);
    copy.getIndexData()[0] = 1;
    copy.setQuad(0, 1, 0, 1, 0, 1, 0, 1);
    EXPECT_FALSE(copy.isMesh());
    EXPECT_EQ(copy.flags & Tarn::GlyphMesh::OWNS_ARRAYS, 0u);
    EXPECT_EQ(copy.getVertexCount(), 4u);
    EXPECT_EQ(copy.advance, 3.5f);
}
