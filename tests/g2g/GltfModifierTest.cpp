/*
 * Tests the class through which components enter a glTF document. Data goes in two steps: append
 * copies bytes into the binary buffer and returns a view, and Append then places that view, or
 * another component, in the matching array of the JSON and returns its index. The tests check the
 * JSON after each step, and that refused calls leave it unchanged. The last test covers a typed
 * wrapper that reads and writes a view's JSON in place.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "g2g/GltfComponent/Accessor.h"
#include "g2g/GltfComponent/BufferViewJson.h"
#include "g2g/GltfComponent/Material.h"
#include "g2g/GltfComponent/MeshPrimitive.h"
#include "g2g/GltfComponent/Node.h"
#include "g2g/GltfModifier.h"

namespace {

using namespace g2g;
using namespace g2g::GltfComponent;

// Turns a failure into its message so that a test can compare it as text. Only GltfModifierFailure
// is caught; any other exception leaves the helper and fails the test.
template <typename Call> std::string FailureOf(Call&& call) {
    try {
        call();
    } catch (const GltfModifierFailure& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(GltfModifier, AppendsBytesPaddedToFourWithBlanks) {
    GltfDocument document;
    GltfModifier modifier(document);
    const BufferView first = modifier.append("abcde", 5);
    // Five bytes grow to eight with three blanks, and the view's byteLength counts the padding.
    // Every append therefore starts at a multiple of four, here 0 and then 8.
    EXPECT_EQ(std::string(document.buffer.begin(), document.buffer.end()), "abcde   ");
    EXPECT_EQ(first.json(), (Json{{"buffer", 0}, {"byteLength", 8}, {"byteOffset", 0}}));
    EXPECT_EQ(document.gltf["buffers"][0]["byteLength"], 8);
    const BufferView second = modifier.append("wxyz", 4);
    EXPECT_EQ(second.json(), (Json{{"buffer", 0}, {"byteLength", 4}, {"byteOffset", 8}}));
    EXPECT_EQ(document.gltf["buffers"][0]["byteLength"], 12);
    // append returns the view to the caller without listing it in the document; that takes a
    // separate Append call.
    EXPECT_EQ(modifier.getBufferViewCount(), 0); // the views are not placed yet

    const std::string tooSmall =
            "GltfModifier::append(char* data, int size): bytes appended to buffer must have size > 0";
    EXPECT_EQ(FailureOf([&] { modifier.append("x", 0); }), tooSmall);
    EXPECT_EQ(FailureOf([&] { modifier.append("x", -3); }), tooSmall);
    // A buffer past the format's 32-bit sizes is refused before anything is copied.
    EXPECT_EQ(
            FailureOf([&] { modifier.append("x", INT_MAX); }),
            "GltfModifier::append(char* data, int size): the binary buffer would pass 2147483644 bytes");
    EXPECT_EQ(document.buffer.size(), 12u);
    EXPECT_EQ(document.gltf["buffers"][0]["byteLength"], 12);
}

TEST(GltfModifier, PlacesComponentsByTheirType) {
    GltfDocument document;
    GltfModifier modifier(document);
    EXPECT_EQ(modifier.getMaterialCount(), 0);
    EXPECT_TRUE(document.gltf.is_null()); // counting adds nothing

    Material material;
    Material::MaterialBuilder().setDoubleSided(true).build(material);
    // Passing false copies the component's JSON and leaves the component usable. The default moves
    // it out, so the component is null afterwards and must be built again before another use.
    EXPECT_EQ(modifier.Append(material, false), 0);
    EXPECT_EQ(material.json(), (Json{{"doubleSided", true}})); // copied
    EXPECT_EQ(modifier.Append(material), 1);
    EXPECT_TRUE(material.json().is_null()); // moved
    EXPECT_EQ(modifier.getMaterialCount(), 2);

    Node empty;
    Node::NodeBuilder().build(empty);
    // A node with nothing set is null JSON, yet it takes a place in the array, so later indices
    // count it.
    EXPECT_EQ(modifier.Append(empty), 0);
    EXPECT_TRUE(modifier.getNode(0).is_null());
    // One node is placed, so index 1 is the first one out of range. A lookup must not create the
    // entry it misses.
    EXPECT_EQ(FailureOf([&] { modifier.getNode(1); }), "Index Out of Bound at getNode()");
    EXPECT_EQ(FailureOf([&] { modifier.getAccessor(0); }), "Index Out of Bound at getAccessor()");

    MeshPrimitive primitive;
    // A primitive and a material block live inside other components and have no array of their own
    // at the top of the document. They are refused before any key is added.
    EXPECT_EQ(FailureOf([&] { modifier.Append(primitive); }),
              "GltfModifier::Append was called with unsupported GltfComponent Type");
    MaterialPbrMetallicRoughness block;
    EXPECT_EQ(FailureOf([&] { modifier.Append(block); }),
              "GltfModifier::Append was called with unsupported GltfComponent Type");
    EXPECT_FALSE(document.gltf.contains("meshes"));
}

TEST(GltfModifier, ScenesAndTheUnlitExtension) {
    GltfDocument document;
    GltfModifier modifier(document);
    // The arguments are node, then scene, and the result is the node's position within that scene.
    // Asking for scene 2 first creates the empty scenes 0 and 1. The node index is not checked:
    // this document has no nodes.
    EXPECT_EQ(modifier.addNodeToScene(5, 2), 0);
    EXPECT_EQ(modifier.addNodeToScene(6, 2), 1);
    EXPECT_EQ(document.gltf["scenes"],
              Json::parse(R"([{"nodes":[]},{"nodes":[]},{"nodes":[5,6]}])"));

    modifier.addUnlitExtension(true);
    EXPECT_FALSE(document.gltf.contains("extensionsUsed"));
    // The second call must not add the name again, so the lists below hold it once.
    modifier.addUnlitExtension();
    modifier.addUnlitExtension();
    EXPECT_EQ(document.gltf["extensionsUsed"], Json::array({"KHR_materials_unlit"}));
    EXPECT_EQ(document.gltf["extensionsRequired"], Json::array({"KHR_materials_unlit"}));
    modifier.removeUnlitExtension();
    // Removing the last name leaves an empty array, not a missing key.
    EXPECT_EQ(document.gltf["extensionsUsed"], Json::array());
    // A list that is neither an array nor null is reported, not overwritten.
    document.gltf["extensionsRequired"] = "x";
    EXPECT_EQ(FailureOf([&] { modifier.addUnlitExtension(); }),
              "Extension was added to non-array, non-null object");
}

TEST(GltfModifier, BufferViewJsonReadsAndSetsTheViewKeys) {
    GltfDocument document;
    GltfModifier modifier(document);
    BufferView view = modifier.append("abc", 3);
    BufferViewJson fresh(view.json());
    EXPECT_EQ(fresh.buffer(), 0);
    EXPECT_EQ(fresh.byteLength(), 4);
    EXPECT_EQ(fresh.byteOffset(), 0);
    EXPECT_EQ(fresh.byteStride(), std::nullopt);
    // The wrapper works on the view's own JSON, so these settings travel with the view when it is
    // placed below.
    fresh.setTarget(34962).setByteStride(12);
    const int index = modifier.Append(view);

    // Wraps the entry inside the document, so the direct changes that follow show through it.
    // Appending another view can move the array's storage and leave the wrapper pointing at
    // nothing.
    BufferViewJson placed(modifier.getBufferView(static_cast<std::uint32_t>(index)));
    EXPECT_EQ(placed.target(), 34962);
    EXPECT_EQ(placed.byteStride(), 12);
    modifier.getBufferView(0)["byteOffset"] = 7.9;
    modifier.getBufferView(0)["buffer"] = true;
    EXPECT_EQ(placed.byteOffset(), 7); // reals truncate
    EXPECT_EQ(placed.buffer(), 1);     // booleans read as 0 or 1
    modifier.getBufferView(0)["target"] = "ARRAY_BUFFER";
    // A string is not converted to a number; reading it throws.
    EXPECT_THROW(placed.target(), Json::type_error);
}

} // namespace
