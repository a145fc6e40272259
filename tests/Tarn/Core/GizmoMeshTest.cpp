// The gizmo's mesh builder: shape generators, triangle appending, merging and colour words.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Tarn/Core/GizmoMesh.h"

namespace {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;
using Tarn::GizmoMesh;

// The using declarations don't name dot; it is found through its float3 arguments.
float Length(const float3& v) { return std::sqrt(dot(v, v)); }

// The same mesh goes through every case, so each generator has to replace the previous shape's
// positions and indices. If one appended instead, the counts of the next case would be too high.
TEST(GizmoMesh, ShapeGeneratorCounts) {
    GizmoMesh mesh;
    const struct {
        const char* name;
        void (*make)(GizmoMesh&);
        std::size_t positions;
        std::size_t indices;
    } cases[] = {
            {"cylinder 32",
             [](GizmoMesh& m) {
                 // Two circles of 32 points make 64 positions. The side takes 2 triangles per
                 // segment and each cap 32 - 2, so 64 + 30 + 30 = 124 triangles. The same sum for
                 // 5 segments gives 10 + 3 + 3 = 16.
                 m.cylinder({0.1f, 0, 0}, {0.9f, 0, 0}, 0.01f, 32);
             },
             64, 124 * 3},
            {"cone 128",
             [](GizmoMesh& m) {
                 // The tip adds one point to the 128 of the base circle. There are 128 side
                 // triangles and 126 in the base, 254 together.
                 m.cone({0.9f, 0, 0}, {1, 0, 0}, 0.04f, 128);
             },
             129, 254 * 3},
            {"cylinder 5 (odd)",
             [](GizmoMesh& m) {
                 m.cylinder({0, 0, 0}, {0, 0, 1}, 1, 5);
             },
             10, 16 * 3},
            {"disc 32",
             [](GizmoMesh& m) {
                 // 32 positions leave no room for a centre point: the rim alone is cut into 32 - 2
                 // = 30 triangles.
                 m.disc({0, 0, 0}, {0, 0, 1}, 0.025f, 32);
             },
             32, 30 * 3},
            {"flat ring 64 x 2",
             [](GizmoMesh& m) {
                 // 64 segments need 65 columns even for a full turn, since the last column repeats
                 // the first instead of sharing its points. With 2 points per column, a segment is
                 // a single quad of 6 indices.
                 m.ring({0, 0, 0}, {0, 0, 1}, 1, 0.015f, 64, 2, 0, 6.2831853f);
             },
             65 * 2, 64 * 6},
            {"tube ring 64 x 32",
             [](GizmoMesh& m) {
                 // Here the 32 points of a column close into a tube, so a segment has 32 quads,
                 // not 31.
                 m.ring({0, 0, 0}, {0, 1, 0}, 0.72f, 0.01f, 64, 32, 3.14159265f, 6.2831853f);
             },
             65 * 32, 64 * 32 * 6},
            {"box",
             [](GizmoMesh& m) {
                 m.boxCorners({0, 0, 0}, {1, 1, 1});
                 m.boxIndices();
             },
             8, 36},
            {"quad",
             [](GizmoMesh& m) {
                 m.quadCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
                 m.quadIndices();
             },
             4, 6},
    };
    for (const auto& c : cases) {
        c.make(mesh);
        EXPECT_EQ(mesh.shapePositions.count, c.positions) << c.name;
        EXPECT_EQ(mesh.shapeIndices.count, c.indices) << c.name;
        for (std::size_t i = 0; i < mesh.shapeIndices.count; ++i) {
            // An ASSERT ends the test at the first index out of range, where an EXPECT could
            // report hundreds.
            ASSERT_LT(mesh.shapeIndices[i], c.positions) << c.name;
        }
    }
}

TEST(GizmoMesh, CirclesAndRingsLieWhereAsked) {
    GizmoMesh mesh;
    // A shaft along x: the base circle in the plane x = 0.1 at radius 0.01, the top at x = 0.9.
    mesh.cylinder({0.1f, 0, 0}, {0.9f, 0, 0}, 0.01f, 32);
    // Positions 0 to 31 hold the base circle and 32 to 63 the top, so i and 32 + i are the two
    // ends of one side line.
    for (int i = 0; i < 32; ++i) {
        EXPECT_NEAR(mesh.shapePositions[i].x, 0.1f, 1e-6f);
        EXPECT_NEAR(mesh.shapePositions[32 + i].x, 0.9f, 1e-6f);
        EXPECT_NEAR(Length(mesh.shapePositions[i] - float3(0.1f, 0, 0)), 0.01f, 1e-6f);
    }
    // The half ring about y from pi to 2 pi: every point at the radius in the y = 0 plane
    // (flat band of width 0), its middle pointing along +z.
    mesh.ring({0, 0, 0}, {0, 1, 0}, 0.72f, 0.0f, 64, 2, 3.14159265f, 6.2831853f);
    for (std::size_t i = 0; i < mesh.shapePositions.count; ++i) {
        EXPECT_NEAR(Length(mesh.shapePositions[i]), 0.72f, 1e-5f);
        EXPECT_NEAR(mesh.shapePositions[i].y, 0.0f, 1e-6f);
    }
    // Each step stores two points, so step 32 of 64 starts at position 64. Its angle is pi + pi /
    // 2; measured from +x about +y, that points along +z.
    const float3 middle = mesh.shapePositions[32 * 2];
    EXPECT_NEAR(middle.z, 0.72f, 1e-5f);
    EXPECT_NEAR(mesh.shapePositions[0].x, -0.72f, 1e-5f);
    // About -y the start direction is -x.
    mesh.ring({0, 0, 0}, {0, -1, 0}, 1.0f, 0.0f, 4, 2, 0.0f, 1.0f);
    EXPECT_NEAR(mesh.shapePositions[0].x, -1.0f, 1e-6f);
    // A ring about z: the half ring's middle points along -y.
    mesh.ring({0, 0, 0}, {0, 0, 1}, 1.0f, 0.0f, 64, 2, 3.14159265f, 6.2831853f);
    EXPECT_NEAR(mesh.shapePositions[64].y, -1.0f, 1e-5f);
}

TEST(GizmoMesh, AppendMergeAndTransformGroups) {
    GizmoMesh mesh;
    // There is no object at either address. The pointers only have to differ, and nothing called
    // here may read through them.
    auto* material = reinterpret_cast<filament::MaterialInstance*>(0x10);
    auto* other = reinterpret_cast<filament::MaterialInstance*>(0x20);
    const std::uint32_t red = 0xff0000ffu;
    mesh.quadCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.quadIndices();
    // Copying the command keeps its values as they were when appended; the merge below changes
    // entry 0 in place.
    const Tarn::CanvasDrawCommand first = *mesh.addTriangles(material, nullptr, false, &red);
    EXPECT_EQ(first.indexOffset, 0u);
    EXPECT_EQ(first.indexCount, 6u);
    EXPECT_EQ(first.minVertex, 0u);
    // The vertex range includes both ends: four vertices are 0 to 3.
    EXPECT_EQ(first.maxVertex, 3u);
    EXPECT_EQ(first.primitiveType, 4);
    mesh.quadCorners({5, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.quadIndices();
    mesh.addTriangles(material, nullptr, false, &red);
    mesh.quadCorners({9, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.quadIndices();
    mesh.addTriangles(other, nullptr, false, nullptr);
    ASSERT_EQ(mesh.commands.count, 3u);
    // The second quad's first shape index is 0 and four vertices precede it, so 0 + 4 is stored.
    // The indices address the shared vertex array directly.
    EXPECT_EQ(mesh.indices[6], 4u); // offset by the earlier vertices
    EXPECT_EQ(mesh.vertices[4].color, red);

    EXPECT_FALSE(mesh.mergeCommands(1)); // another material
    EXPECT_FALSE(mesh.mergeCommands(2)); // no command after it
    // Commands 0 and 1 share a material and their index ranges adjoin, so one command can cover
    // both: 6 + 6 indices, vertices 0 to 7. The third command moves down to entry 1, which is the
    // group number used below.
    EXPECT_TRUE(mesh.mergeCommands(0));
    ASSERT_EQ(mesh.commands.count, 2u);
    EXPECT_EQ(mesh.commands[0].indexCount, 12u);
    EXPECT_EQ(mesh.commands[0].maxVertex, 7u);
    EXPECT_EQ(mesh.commands[1].materialInstance, other);

    // Only the second group moves.
    mesh.transformGroup(1, mat4::translation(double3{0, 10, 0}));
    mesh.transformGroup(7, mat4::translation(double3{0, 10, 0})); // no such group: nothing
    // A quad's first corner is its centre minus both half edges, here y = 0 - 1. Vertex 8 is the
    // first of the third quad, so it ends at -1 + 10 = 9.
    EXPECT_EQ(mesh.vertices[0].position.y, -1.0f);
    EXPECT_EQ(mesh.vertices[8].position.y, 9.0f);

    // A transform on the way in, and an empty shape that makes no command.
    mesh.quadCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    mesh.quadIndices();
    const filament::math::mat4f twice = filament::math::mat4f::scaling(2.0f);
    mesh.addTriangles(material, &twice, true, &red);
    // The three earlier quads fill vertices 0 to 11. The new first corner has x = -1, doubled as
    // it is appended.
    EXPECT_EQ(mesh.vertices[12].position.x, -2.0f);
    mesh.quadCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The corners stay in place: having no indices is enough to make the shape empty. The command
    // count stays at 3, two after the merge and one since.
    mesh.shapeIndices.clear();
    EXPECT_EQ(mesh.addTriangles(material, nullptr, false, &red), nullptr);
    EXPECT_EQ(mesh.commands.count, 3u);

    GizmoMesh copy;
    copy.copyFrom(mesh);
    EXPECT_EQ(copy.vertices.count, mesh.vertices.count);
    EXPECT_EQ(copy.commands.count, 3u);
    EXPECT_EQ(copy.vertices[12].position.x, -2.0f);
}

TEST(GizmoMesh, ViewsBoundsAndDoublePositions) {
    GizmoMesh mesh;
    mesh.boxCorners({1, 2, 3}, {0.5f, 1, 2});
    mesh.boxIndices();
    Tarn::PickBufferView positions = mesh.positionsView();
    Tarn::PickBufferView indices = mesh.indicesView();
    EXPECT_EQ(positions.count, 8u);
    EXPECT_EQ(positions.stride, 12u);
    EXPECT_EQ(indices.count, 36u);
    Tarn::PickBufferView doubles = Tarn::toDoublePositions(positions);
    EXPECT_EQ(doubles.stride, 24u);
    // Corner 1 lies at +x, -y, +z from the centre: 1 + 0.5, 2 - 1, 3 + 2.
    EXPECT_EQ(static_cast<double3*>(doubles.data)[1], double3(1.5, 1, 5));
    // The last argument is the byte stride of the float positions. The corners run from (0.5, 1,
    // 1) to (1.5, 3, 5), values that floats hold exactly, so the comparisons need no tolerance.
    const Tarn::GizmoBounds box = GizmoMesh::indexedBounds(
            positions.data, static_cast<const std::uint16_t*>(indices.data), indices.count, 12);
    EXPECT_EQ(box.centre, float3(1, 2, 3));
    EXPECT_EQ(box.halfExtent, float3(0.5f, 1, 2));
    // A count of 0 means the null index pointer is not read. The negative half extent tells this
    // result from the bounds of a single point, whose half extent is 0.
    const Tarn::GizmoBounds empty = GizmoMesh::indexedBounds(positions.data, nullptr, 0, 12);
    EXPECT_EQ(empty.centre.x, 0.0f); // the extremes stay at -+FLT_MAX
    EXPECT_LT(empty.halfExtent.x, 0.0f);
    // The caller owns all three blocks. The conversion to doubles made a new one and left the
    // float positions in use for the bounds above.
    std::free(positions.data);
    std::free(indices.data);
    std::free(doubles.data);
}

TEST(GizmoMesh, ColourWords) {
    const struct {
        std::uint32_t in;
        std::uint32_t out; // scaled by 0.8, then linear
    } cases[] = {
            {0xff0000ffu, 0xcc00009cu}, // red
            {0xff00ff00u, 0xcc009c00u}, // green
            {0xffff0000u, 0xcc9c0000u}, // blue
            {0xffffffffu, 0xcc9c9c9cu}, // white
            {0xff0080ffu, 0xcc00229cu}, // orange
    };
    for (const auto& c : cases) {
        // Scaling comes first: 255 * 0.8 = 204 = 0xcc, and 0.8 to the power 2.2 is about 0.612, or
        // 156 = 0x9c. Alpha is scaled too but is not made linear, so it stays 0xcc. In the other
        // order a full channel would end at 0xcc.
        EXPECT_EQ(Tarn::linearColorWord(Tarn::scaleColorWord(c.in, 0.8f)), c.out)
                << std::hex << c.in;
    }
    // Fractions are cut off, not rounded: 255 * 0.25 = 63.75 gives 0x3f.
    EXPECT_EQ(Tarn::scaleColorWord(0xff8040ffu, 0.25f), 0x3f20103fu);
    // 128 * 4 = 512 is held at 255 in each byte, so nothing carries into the next channel.
    EXPECT_EQ(Tarn::scaleColorWord(0x80808080u, 4.0f), 0xffffffffu);
}

TEST(GizmoMesh, RotationBetweenSnapsNearlyParallelVectors) {
    float angle = -1.0f;
    float3 axis(0.0f);
    // The result is 1 for the same direction, -1 for opposite ones and 0 for a proper rotation.
    // Starting the angle at -1 shows that the parallel case writes it as well.
    EXPECT_EQ(Tarn::rotationBetween({0, 0, 1}, {0, 0, 1}, angle, axis), 1);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(Tarn::rotationBetween({0, 0, 1}, {0, 0, -1}, angle, axis), -1);
    EXPECT_EQ(Tarn::rotationBetween({0, 1, 0}, {1, 0, 0}, angle, axis), 0);
    EXPECT_NEAR(angle, 1.5707963f, 1e-6f);
    // The axis is the cross product of from and to: y cross x is -z.
    EXPECT_EQ(axis, float3(0, 0, -1));
    // Feeding axis and angle back through the quaternion checks that the functions agree on the
    // sign of a turn.
    const float3 turned =
            Tarn::rotateByQuaternion(Tarn::quaternionFromAxisAngle(axis, angle), {0, 1, 0});
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
}

} // namespace
