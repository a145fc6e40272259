/*
 * The tests drive the glTF component builders through their three stages: setters collect values,
 * validate checks them and composes a report, and build writes the JSON of a component passed in
 * by reference. A table of small lambdas covers validation, comparing the verdict and the exact
 * report text, so both the wording and the order of the errors are fixed here. Separate tests
 * cover what build does after a failed check, the one case where validate changes the builder, and
 * the exact JSON written. Nested components are built first and then moved into the builder of
 * their parent.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "g2g/GltfComponent/Accessor.h"
#include "g2g/GltfComponent/BufferView.h"
#include "g2g/GltfComponent/Material.h"
#include "g2g/GltfComponent/MaterialPbrMetallicRoughness.h"
#include "g2g/GltfComponent/Mesh.h"
#include "g2g/GltfComponent/MeshAttributes.h"
#include "g2g/GltfComponent/MeshPrimitive.h"
#include "g2g/GltfComponent/Node.h"

namespace {

using namespace g2g;
using namespace g2g::GltfComponent;
using AccessorBuilder = Accessor::AccessorBuilder;
using NodeBuilder = Node::NodeBuilder;
using PbrBuilder = MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder;
using AttributesBuilder = MeshAttributes::MeshAttributesBuilder;

// Composes the expected report: a header line, then one tab-indented line per error. With no
// errors the header alone remains, which is also what a builder reports after a successful check.
std::string Report(const std::string& name, const std::vector<std::string>& errors) {
    std::string text = name + " failed build: List of errors: \n";
    for (const std::string& error : errors) {
        text += "\t" + error + "\n";
    }
    return text;
}

struct Validation {
    bool valid;
    std::string message;
};

// The forwarding reference accepts both a temporary builder and the result of a setter chain.
// validate has to run before message is read, because it produces that text. The result holds its
// own copy of the message, so it outlives the builder.
template <typename Builder> Validation Validate(Builder&& builder) {
    const bool valid = builder.validate(true);
    return {valid, builder.message()};
}

// Sets just the four required fields, so a case can spoil or add one value and see one error. Each
// call returns a new builder, and no state leaks between cases.
AccessorBuilder CompleteAccessor() {
    AccessorBuilder builder;
    builder.setBufferView(0).setComponentType(5126).setCount(3).setType(AccessorType::VEC3);
    return builder;
}

// Returns a fresh matrix that a case may alter. Values are in glTF's column-major order, so
// elements 0 to 3 form the first column and 12 to 14 hold the translation.
std::vector<float> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The lambda delays building and checking until the test runs, inside its trace. The name is the
// text the builder prints, which for mesh attributes is MeshAttributeBuilder and so differs from
// the class name.
struct BuilderCase {
    const char* label;
    std::function<Validation()> run;
    std::string name;                // builder name in the report
    std::vector<std::string> errors; // empty: the builder validates
};

// Each builder with nothing set, each check failing alone, and several failing together in order.
const BuilderCase kBuilderCases[] = {
        {"accessor nothing set",
         [] { return Validate(AccessorBuilder()); },
         "AccessorBuilder",
         {"Some Required Elements not filled"}},
        {"accessor complete", [] { return Validate(CompleteAccessor()); }, "AccessorBuilder", {}},
        {"accessor normalized float",
         [] { return Validate(CompleteAccessor().setNormalized(true)); },
         "AccessorBuilder",
         {"Component Type Float is not allowed when normalized"}},
        {"accessor normalized unsigned int",
         [] { return Validate(CompleteAccessor().setComponentType(5125).setNormalized(true)); },
         "AccessorBuilder",
         {"Component Type UNSIGNED_INT is not allowed when normalized"}},
        {"accessor normalized unsigned short",
         [] { return Validate(CompleteAccessor().setComponentType(5123).setNormalized(true)); },
         "AccessorBuilder",
         {}},
        {"accessor max without min",
         [] {
             // VEC3 has three components, so max passes. Setting max also makes min subject to the
             // size check, and the unset min counts as size 0.
             return Validate(CompleteAccessor().setMax({1, 2, 3}));
         },
         "AccessorBuilder",
         {"Min array.size() is 0, when it should be 3"}},
        {"accessor min alone is not tested",
         [] { return Validate(CompleteAccessor().setMin({1})); },
         "AccessorBuilder",
         {}},
        {"accessor max and min of the wrong size",
         [] {
             // MAT2 has four components. Both arrays are measured against the type, not against
             // each other, so 3 and 5 each give an error, max first.
             return Validate(CompleteAccessor()
                                     .setType(AccessorType::MAT2)
                                     .setMax({1, 2, 3})
                                     .setMin({1, 2, 3, 4, 5}));
         },
         "AccessorBuilder",
         {"Max array.size() is 3, when it should be 4",
          "Min array.size() is 5, when it should be 4"}},
        {"accessor count 0",
         [] { return Validate(CompleteAccessor().setCount(0)); },
         "AccessorBuilder",
         {"Count is 0"}},
        {"accessor buffer view -1",
         [] { return Validate(CompleteAccessor().setBufferView(-1)); },
         "AccessorBuilder",
         {"Buffer view is -1"}},
        {"accessor several",
         [] {
             // The type is left out, which causes the first error. One component is then expected:
             // the single max value passes and the absent min is reported against 1. The errors
             // follow the order of the checks, not that of the setters.
             return Validate(AccessorBuilder()
                                     .setBufferView(-2)
                                     .setCount(-1)
                                     .setComponentType(5126)
                                     .setNormalized(true)
                                     .setMax({1}));
         },
         "AccessorBuilder",
         {"Some Required Elements not filled", "Min array.size() is 0, when it should be 1",
          "Buffer view is -2", "Count is -1",
          "Component Type Float is not allowed when normalized"}},

        {"buffer view nothing set",
         [] { return Validate(BufferView::BufferViewBuilder()); },
         "BufferViewBuilder",
         {"Some Required Elements not filled"}},
        {"buffer view without length",
         [] { return Validate(BufferView::BufferViewBuilder().setBuffer(0)); },
         "BufferViewBuilder",
         {"Some Required Elements not filled"}},
        {"buffer view with buffer and length",
         [] {
             // Buffer and byte length are both needed, as the case above fails with the buffer
             // alone. A stride of 1 raises no error.
             return Validate(
                     BufferView::BufferViewBuilder().setBuffer(0).setByteLength(4).setByteStride(
                             1));
         },
         "BufferViewBuilder",
         {}},

        {"material nothing set",
         [] { return Validate(Material::MaterialBuilder()); },
         "MaterialBuilder",
         {}},
        {"material cutoff alone",
         [] { return Validate(Material::MaterialBuilder().setAlphaCutoff(0.5f)); },
         "MaterialBuilder",
         {"alphaCutoff must not be defined when alphaMode is not defined"}},
        {"material cutoff with mask",
         [] {
             // The same cutoff that fails alone in the case above is accepted once a mode is set,
             // whichever setter is called first.
             return Validate(Material::MaterialBuilder().setAlphaCutoff(0.5f).setAlphaMode(
                     AlphaMode::MASK));
         },
         "MaterialBuilder",
         {}},

        {"pbr nothing set",
         [] { return Validate(PbrBuilder()); },
         "MaterialPbrMetallicRoughnessBuilder",
         {}},
        {"pbr colour of 3",
         [] {
             return Validate(PbrBuilder().setBaseColorFactor({1, 1, 1}));
         },
         "MaterialPbrMetallicRoughnessBuilder",
         {"Size of baseColorFactor should be 4"}},
        {"pbr colour out of range",
         [] {
             // Two of the four values lie outside 0 to 1, yet the report has one line: the range
             // error is given per colour, not per value.
             return Validate(PbrBuilder().setBaseColorFactor({1.5f, 0, -1, 1}));
         },
         "MaterialPbrMetallicRoughnessBuilder",
         {"Value of baseColorFactor out of range"}},
        {"pbr factors in order",
         [] {
             // An empty colour counts as set and fails the size check, unlike a colour that was
             // never set. The metallic factor is set first but reported last.
             return Validate(PbrBuilder()
                                     .setMetallicFactor(-0.1f)
                                     .setRoughnessFactor(1.1f)
                                     .setBaseColorFactor({}));
         },
         "MaterialPbrMetallicRoughnessBuilder",
         {"Size of baseColorFactor should be 4",
          "Value of roughnessFactor should be inside [0.0f. 1.0f]",
          "Value of metallicFactor should be inside [0.0f. 1.0f]"}},
        {"pbr NaN passes the range tests",
         [] { return Validate(PbrBuilder().setRoughnessFactor(NAN)); },
         "MaterialPbrMetallicRoughnessBuilder",
         {}},

        {"attributes nothing set",
         [] { return Validate(AttributesBuilder()); },
         "MeshAttributeBuilder",
         {}},
        {"attributes texcoord 0 and 1",
         [] { return Validate(AttributesBuilder().setTexcoord(0, 1).setTexcoord(1, 2)); },
         "MeshAttributeBuilder",
         {}},
        {"attributes texcoord 1 and 2",
         [] { return Validate(AttributesBuilder().setTexcoord(1, 1).setTexcoord(2, 2)); },
         "MeshAttributeBuilder",
         {"Texcoord_n should have consecutive n. Starting from 0"}},
        {"attributes gaps in every semantic",
         [] {
             // Texcoord and joints have sets 0 and 2 without 1, while colour starts at 3 and
             // weights at 1. Each semantic gives one error, in the fixed order texcoord, colour,
             // joints, weights.
             return Validate(AttributesBuilder()
                                     .setWeights(1, 0)
                                     .setJoints(0, 0)
                                     .setJoints(2, 0)
                                     .setColor(3, 0)
                                     .setTexcoord(0, 0)
                                     .setTexcoord(2, 0));
         },
         "MeshAttributeBuilder",
         {"Texcoord_n should have consecutive n. Starting from 0",
          "Color_n should have consecutive n. Starting from 0",
          "Joints_n should have consecutive n. Starting from 0",
          "Weights_n should have consecutive n. Starting from 0"}},

        {"primitive nothing set",
         [] { return Validate(MeshPrimitive::MeshPrimitiveBuilder()); },
         "MeshPrimitiveBuilder",
         {"Some Required Elements not filled"}},
        {"mesh nothing set",
         [] { return Validate(Mesh::MeshBuilder()); },
         "MeshBuilder",
         {"Some Required Elements not filled"}},

        {"node nothing set", [] { return Validate(NodeBuilder()); }, "NodeBuilder", {}},
        {"node matrix and translation",
         [] {
             return Validate(NodeBuilder().setMatrix(Identity()).setTranslation({1, 2, 3}));
         },
         "NodeBuilder",
         {"Matrix and translation cannot be both set"}},
        {"node uniform scale 2",
         [] {
             // The columns (2,0,0), (0,2,0) and (0,0,2) are perpendicular, and that is enough:
             // they need not have length 1. The translation 5, 6, 7 plays no part in the check.
             return Validate(
                     NodeBuilder().setMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}));
         },
         "NodeBuilder",
         {}},
        {"node m15 is not tested",
         [] {
             std::vector<float> m = Identity();
             m[15] = 2;
             return Validate(NodeBuilder().setMatrix(m));
         },
         "NodeBuilder",
         {}},
        {"node sheared",
         [] {
             // The first column is (1,0,0) and the second (1,1,0). Their dot product is 1 instead
             // of 0, which is the shear being reported.
             return Validate(
                     NodeBuilder().setMatrix({1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
         },
         "NodeBuilder",
         {"Matrix is not orthogonal. Shearing is not allowed in gltf"}},
        {"node last row",
         [] {
             std::vector<float> m = Identity();
             // Element 7 is the last row's entry in the second column. Together with the next case
             // this puts the tolerance for zero between 5e-9 and 1e-7.
             m[7] = 1e-7f;
             return Validate(NodeBuilder().setMatrix(m));
         },
         "NodeBuilder",
         {"Matrix's last row should be 0 0 0 1"}},
        {"node tiny last row counts as zero",
         [] {
             std::vector<float> m = Identity();
             m[11] = 5e-9f;
             return Validate(NodeBuilder().setMatrix(m));
         },
         "NodeBuilder",
         {}},
        {"node zero columns",
         [] {
             // Zero columns have dot products of 0, so no shearing error appears and each column
             // is reported by its own check.
             return Validate(
                     NodeBuilder().setMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
         },
         "NodeBuilder",
         {"First column is zero", "Second column is zero", "Third column is zero"}},
        {"node 15 values and a scale",
         [] {
             std::vector<float> m = Identity();
             // With 15 values only the size error concerns the matrix contents, but the conflict
             // with scale is still reported, since it depends on the matrix being set and not on
             // its being valid.
             m.pop_back();
             return Validate(NodeBuilder().setMatrix(m).setScale({1, 1, 1}));
         },
         "NodeBuilder",
         {"Matrix should be 16 floats", "Matrix and scale cannot be both set"}},
        {"node sizes in order",
         [] {
             return Validate(
                     NodeBuilder().setTranslation({1}).setRotation({0, 0, 0}).setScale({1, 1}));
         },
         "NodeBuilder",
         {"Translation should be 3 floats", "Rotation should be 4 floats",
          "Scale should be 3 floats"}},
        {"node matrix with everything",
         [] {
             // The scale, rotation and translation given here would change nothing, yet all three
             // conflict: what counts is that they are set. Conflicts are listed scale first,
             // whereas the size errors above start with translation.
             return Validate(NodeBuilder()
                                     .setMatrix(Identity())
                                     .setScale({1, 1, 1})
                                     .setRotation({0, 0, 0, 1})
                                     .setTranslation({0, 0, 0}));
         },
         "NodeBuilder",
         {"Matrix and scale cannot be both set", "Matrix and rotation cannot be both set",
          "Matrix and translation cannot be both set"}},
        {"node skin and weights without mesh",
         [] { return Validate(NodeBuilder().setSkin(0).setWeights({0.5f})); },
         "NodeBuilder",
         {"Mesh should be set when skin is set", "Mesh should be set when weights is set"}},
        {"node skin with mesh",
         [] { return Validate(NodeBuilder().setSkin(0).setMesh(1)); },
         "NodeBuilder",
         {}},
};

TEST(ComponentBuilder, ValidationReportsEveryFailedCheckInOrder) {
    for (const BuilderCase& c : kBuilderCases) {
        SCOPED_TRACE(c.label);
        const Validation result = c.run();
        // A case is expected to be valid exactly when it lists no errors, so the table needs no
        // separate flag. The checks are non-fatal, and one failing case does not hide the others.
        EXPECT_EQ(result.valid, c.errors.empty());
        EXPECT_EQ(result.message, Report(c.name, c.errors));
    }
}

TEST(ComponentBuilder, BuildThrowsTheReportAndLeavesTheComponent) {
    // The component starts with a key that no builder writes, which makes it visible whether build
    // touched the JSON.
    Accessor accessor(Json{{"kept", true}});
    AccessorBuilder builder;
    builder.setCount(0);
    try {
        builder.build(accessor);
        FAIL() << "an invalid accessor was built";
    } catch (const GltfComponentBuildFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  Report("AccessorBuilder", {"Some Required Elements not filled", "Count is 0"}));
    }
    // The check runs before anything is written, so a failed build leaves the component as it was.
    // The builder also stays usable, as the next call shows.
    EXPECT_EQ(accessor.json(), (Json{{"kept", true}}));
    // Without the check the same builder writes its fields.
    builder.build(accessor, false);
    EXPECT_EQ(accessor.json()["count"], 0);
    // A build replaces the whole JSON instead of merging into it, so keys from before are lost.
    EXPECT_FALSE(accessor.json().contains("kept"));

    // The mesh builder never lists its errors.
    Mesh mesh;
    try {
        Mesh::MeshBuilder().build(mesh);
        FAIL() << "a mesh without primitives was built";
    } catch (const GltfComponentBuildFailure& failure) {
        // Through build the mesh error is a fixed text, while validate(true) in the table above
        // does list the missing element. Code that needs the details has to call validate itself.
        EXPECT_STREQ(failure.what(),
                     "MeshBuilder failed build: Writing Error Messages is Disabled.");
    }
    EXPECT_TRUE(mesh.json().is_null());
}

// validate is not a pure query: it reports a matrix of the wrong length and then shortens the
// stored copy. The same builder therefore fails on the first call and passes on the second.
TEST(ComponentBuilder, ValidateCorrectsTheNodeMatrixToSixteenValues) {
    Node node;
    NodeBuilder builder;
    // The two surplus values come last, so cutting to 16 leaves the identity matrix, which passes
    // the remaining checks.
    builder.setMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 9, 9});
    EXPECT_FALSE(builder.validate(true));
    // Cut to 16, the matrix is valid and the builder keeps it so.
    EXPECT_TRUE(builder.validate(true));
    builder.build(node);
    EXPECT_EQ(node.json()["matrix"].size(), 16u);
}

TEST(ComponentBuilder, WritesTheKeysOfEachComponentSorted) {
    Accessor accessor;
    CompleteAccessor().setMax({1, 2, 3}).setMin({0.1f, 0, 0}).setByteOffset(12).build(accessor);
    // The JSON library keeps object keys sorted, so the text does not depend on the setter order.
    // The float 0.1f is widened to double and prints as 0.10000000149011612. "normalized" is
    // written as false even though it was never set.
    EXPECT_EQ(
            accessor.json().dump(),
            R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"max":[1.0,2.0,3.0],)"
            R"("min":[0.10000000149011612,0.0,0.0],"normalized":false,"type":"VEC3"})");
    EXPECT_EQ(accessor.type(), ACCESSOR);

    BufferView view;
    BufferView::BufferViewBuilder().setTarget(34962).setByteLength(8).setBuffer(0).build(view);
    // The optional offset and stride were not set and are left out, not written with defaults.
    EXPECT_EQ(view.json().dump(), R"({"buffer":0,"byteLength":8,"target":34962})");

    PbrBuilder pbr;
    MaterialPbrMetallicRoughness block;
    pbr.setRoughnessFactor(0.9f)
            .setBaseColorFactor({1, 0.5f, 0, 1})
            .setBaseColorTexture(TextureInfo(Json{{"index", 2}}));
    // The block has to be built before the material, because the material builder takes a finished
    // component and not a builder. It is moved from below and should not be read afterwards.
    pbr.build(block);
    Material material;
    Material::MaterialBuilder()
            .setPbrMetallicRoughness(std::move(block))
            .setAlphaMode(AlphaMode::BLEND)
            .setDoubleSided(true)
            .setEmissiveFactor({0, 0, 0})
            .setNormalTexture(MaterialNormalTextureInfo(Json{{"index", 1}, {"scale", 2}}))
            .build(material);
    EXPECT_EQ(
            material.json().dump(),
            R"({"alphaMode":"BLEND","doubleSided":true,"emissiveFactor":[0.0,0.0,0.0],)"
            R"("normalTexture":{"index":1,"scale":2},"pbrMetallicRoughness":{"baseColorFactor":[1.0,0.5,0.0,1.0],)"
            R"("baseColorTexture":{"index":2},"roughnessFactor":0.8999999761581421}})");

    Material unknownMode;
    Material::MaterialBuilder().setAlphaMode(static_cast<AlphaMode>(7)).build(unknownMode);
    // A mode outside the known values passes the check but writes no key. As nothing else is set,
    // the JSON stays null and does not become an empty object.
    EXPECT_TRUE(unknownMode.json().is_null());

    MeshAttributes attributes;
    AttributesBuilder()
            .setPosition(0)
            .setNormal(-1)
            .setCustomAttribute("ID", 4)
            .setColor(0, 3)
            .build(attributes);
    // build fills an existing component, so the vector is created with one element to write into
    // and is then moved into the mesh builder.
    std::vector<MeshPrimitive> primitives(1);
    MeshPrimitive::MeshPrimitiveBuilder()
            .setAttributes(std::move(attributes))
            .setIndices(1)
            .setMaterial(0)
            .setMode(4)
            .build(primitives[0]);
    Mesh mesh;
    Mesh::MeshBuilder().setPrimitives(std::move(primitives)).build(mesh);
    // The normal index of -1 is treated as absent and gets no key. The custom attribute "ID" gains
    // a leading underscore, and it sorts last because that character follows the capital letters.
    EXPECT_EQ(
            mesh.json().dump(),
            R"({"primitives":[{"attributes":{"COLOR_0":3,"POSITION":0,"_ID":4},"indices":1,"material":0,"mode":4}]})");

    // Sets are written by their decimal text, so 10 sorts before 2.
    MeshAttributes texcoords;
    AttributesBuilder builder;
    // The sets run from 0 to 10 without a gap, since build would otherwise throw for
    // non-consecutive numbers.
    for (int set = 0; set <= 10; ++set) {
        builder.setTexcoord(set, set);
    }
    builder.build(texcoords);
    EXPECT_EQ(texcoords.json().begin().key(), "TEXCOORD_0");
    // The sorted keys begin TEXCOORD_0, TEXCOORD_1, TEXCOORD_10, so two steps from the start is
    // set 10. Code that walks these keys must not take their position for the set number.
    EXPECT_EQ(std::next(texcoords.json().begin(), 2).key(), "TEXCOORD_10");

    Node node;
    NodeBuilder().build(node);
    // A node needs no fields, so an empty builder passes and leaves the JSON null.
    EXPECT_TRUE(node.json().is_null());
    NodeBuilder().setTranslation({1, 2, 3}).setChildren({2, 1}).setMesh(0).build(node);
    // Keys are sorted but array contents are not: the children keep the given order 2, 1.
    EXPECT_EQ(node.json().dump(), R"({"children":[2,1],"mesh":0,"translation":[1.0,2.0,3.0]})");
}

} // namespace
