// Models read through Assimp: OBJ and DXF fixtures with their boxes, entities, primitives and
// materials; re-basing; the vertex encodings; the resource's life; the loader's extension and
// option rules.

#include <gtest/gtest.h>

#include "Core/LogCapture.h"

#include "Tarn/Scene/ApplicationConfigProvider.h"
#include "Tarn/Core/HelperProgram.h"
#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpImportCheck.h"
#include "Tarn/Resource/AssimpSceneTransfer.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/DxfSolidFaces.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ResourceAssimp.h"
#include "Tarn/Resource/ResourceAssimpInstance.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <assimp/scene.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/TransformManager.h>
#include <math/half.h>
#include <math/mat4.h>
#include <math/quat.h>
#include <utils/Path.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4f;
using filament::math::quatf;

const std::string kData = std::string(TESSARY_TEST_DATA_DIR) + "/Assimp/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExpectNear3(const double3& actual, const double3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6) << what;
}

// The engine name of the material behind an instance ("ai_default", "::ai_gltf_...").
std::string MaterialNameOf(const filament::MaterialInstance* instance) {
    return instance ? instance->getMaterial()->getName() : "";
}

class AssimpLoaderTest : public ::testing::Test {
protected:
    using ResourcePtr = std::unique_ptr<Tarn::Resource>;

    ResourcePtr LoadFile(const std::string& path, Tarn::ResourceOptions options = {}) {
        return ResourcePtr(mLoader.load(utils::Path(path), &options));
    }
    // A model file of the text with the extension, loaded (and removed again).
    ResourcePtr LoadText(const std::string& text, const char* extension) {
        const std::filesystem::path file =
                std::filesystem::temp_directory_path() /
                ("tessary-assimp-edited-" + std::to_string(::getpid()) + "." + extension);
        std::ofstream(file) << text;
        ResourcePtr model = LoadFile(file.string());
        std::filesystem::remove(file);
        return model;
    }
    ResourcePtr LoadBytes(const std::string& bytes, Tarn::ResourceOptions options = {}) {
        return ResourcePtr(mLoader.load(bytes.data(), bytes.size(), &options));
    }
    static std::vector<float3> Positions(Tarn::ModelAsset& asset) {
        Tarn::VertexBufferDescriptor& vertices = *asset.vertexBufferDescriptors.at(0);
        const float3* data = vertices.getData(Tarn::VertexAttribute<0>{});
        return {data, data + vertices.getCount(Tarn::VertexAttributes::POSITION)};
    }
    mat4f LocalTransform(utils::Entity entity) {
        filament::TransformManager& tm = mContext.getEngine()->getTransformManager();
        return tm.getTransform(tm.getInstance(entity));
    }

    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::LoaderAssimp mLoader{mContext};
};

// ------------------------------------------------------------------------------------------------

TEST_F(AssimpLoaderTest, FixturesLoadWithTheirBoxesEntitiesPrimitivesAndMaterials) {
    struct Case {
        const char* file;
        std::size_t entities;    // the scene's nodes; the model root is not among them
        std::size_t renderables; // nodes with meshes
        std::vector<std::uint8_t> primitiveTypes;
        std::vector<const char*> materials;
        double3 centre;
        double3 halfExtent;
    };
    const std::string lit = "::ai_gltf_2164663517247";
    const Case cases[] = {
            // Centred on the origin: neither moved nor turned.
            {"two_colours.obj", 3, 2, {4, 4}, {lit.c_str(), lit.c_str()}, {0, 0, 0}, {1.5, 0.5, 0}},
            // Far from the origin: centred and moved back, upright as it stands in the file.
            {"textured_offset.obj", 2, 1, {4}, {lit.c_str()}, {100001, 200002, 10}, {1, 2, 0}},
            // Lines and a triangle of one material without a material file.
            {"plain_lines.obj", 2, 1, {1, 4}, {lit.c_str()}, {1, 0, 0}, {1, 1, 0}},
            // Millimetres to metres, box from the header's extents (0..5000 x 0..3000), kept at
            // the origin; the 3DFACE layer draws its triangles beside the lines.
            {"plan_extents.dxf", 3, 2, {4, 1}, {"ai_default"}, {0, 0, 0}, {2.5, 0, 1.5}},
            // Without extents the box comes from the lines and the face (0..4000 x 0..2000).
            {"plan_no_extents.dxf", 3, 2, {4, 1}, {"ai_default"}, {0, 0, 0}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResourcePtr model = LoadFile(kData + c.file);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->getKind(), Tarn::ResourceKind::MODEL);
        EXPECT_EQ(model->getEntityCount(), c.entities);
        EXPECT_EQ(model->getRenderableCount(), c.renderables);
        Tarn::ModelAsset& asset = *model->getAsset();
        std::vector<std::uint8_t> types;
        for (const auto& primitive : asset.primitives) types.push_back(primitive.type);
        EXPECT_EQ(types, c.primitiveTypes);
        ASSERT_EQ(model->getMaterialInstanceCount(), c.materials.size());
        for (std::size_t i = 0; i < c.materials.size(); ++i) {
            EXPECT_EQ(MaterialNameOf(model->getMaterialInstances()[i]), c.materials[i]);
        }
        Tarn::Box box;
        ASSERT_TRUE(model->getBoundingBox(box));
        ExpectNear3(box.center, c.centre, "centre");
        ExpectNear3(box.halfExtent, c.halfExtent, "half extent");
        // One vertex and one index buffer; every primitive draws its own range of the indices.
        EXPECT_EQ(asset.vertexBuffers.size(), 1u);
        EXPECT_EQ(asset.indexBuffers.size(), 1u);
        std::uint32_t next = 0;
        for (const auto& primitive : asset.primitives) {
            EXPECT_EQ(primitive.indexOffset, next);
            next += primitive.indexCount;
        }
        EXPECT_EQ(next, asset.indexBufferDescriptors.at(0)->getCount());
        // The root is not an entity of the list; the scene root's entity comes first.
        EXPECT_NE(model->getRootEntity(), model->getEntities()[0]);
    }
}

TEST_F(AssimpLoaderTest, ModelsExportedByAssimpLoadWithTheirVerticesBoundsAndMaterials) {
    // COLLADA, FBX and 3DS files that Debian's assimp tool wrote from the OBJ fixtures
    // (exported/make_exports.sh). They are not re-centred (only OBJ and DXF files are), so each
    // keeps the box of its file, turned Y-up by its importer as the format says (3DS is Z-up,
    // COLLADA as its up axis says); their materials are generated as the OBJ models' are.
    struct Case {
        const char* file;
        std::uint32_t vertices;
        std::size_t materials;
        double3 centre;
        double3 halfExtent;
    };
    const Case cases[] = {
            {"cube.dae", 8, 1, {0, 0, 0}, {0.5, 0.5, 0.5}},
            {"cube.fbx", 8, 1, {0, 0, 0}, {0.5, 0.5, 0.5}},
            {"cube.3ds", 8, 1, {0, 0, 0}, {0.5, 0.5, 0.5}},
            {"two_colours.dae", 8, 2, {0, 0, 0}, {1.5, 0.5, 0}},
            {"two_colours.fbx", 8, 2, {0, 0, 0}, {1.5, 0.5, 0}},
            {"two_colours.3ds", 8, 2, {0, 0, 0}, {1.5, 0, 0.5}},
            {"textured_offset.dae", 4, 1, {100001, 200002, 10}, {1, 2, 0}},
            {"textured_offset.3ds", 4, 1, {100001, 10, -200002}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ResourcePtr model = LoadFile(kData + "exported/" + c.file);
        ASSERT_TRUE(model);
        Tarn::ModelAsset& asset = *model->getAsset();
        ASSERT_EQ(asset.vertexBufferDescriptors.size(), 1u);
        EXPECT_EQ(Positions(asset).size(), c.vertices);
        EXPECT_EQ(model->getMaterialInstanceCount(), c.materials);
        for (std::size_t i = 0; i < model->getMaterialInstanceCount(); ++i) {
            EXPECT_EQ(MaterialNameOf(model->getMaterialInstances()[i]).rfind("::ai_gltf_", 0), 0u);
        }
        Tarn::Box box;
        ASSERT_TRUE(model->getBoundingBox(box));
        ExpectNear3(box.center, c.centre, "centre");
        ExpectNear3(box.halfExtent, c.halfExtent, "half extent");
        EXPECT_GT(model->getRenderableCount(), 0u);
    }

    // The same COLLADA file saying it is Z-up stands up the other way.
    std::string zUp = ReadText(kData + "exported/textured_offset.dae");
    const std::size_t axis = zUp.find("<up_axis>Y_UP</up_axis>");
    ASSERT_NE(axis, std::string::npos);
    zUp.replace(axis, std::strlen("<up_axis>Y_UP</up_axis>"), "<up_axis>Z_UP</up_axis>");
    ResourcePtr turned = LoadText(zUp, "dae");
    ASSERT_TRUE(turned);
    Tarn::Box box;
    ASSERT_TRUE(turned->getBoundingBox(box));
    ExpectNear3(box.center, {100001, 10, -200002}, "Z-up centre");
    ExpectNear3(box.halfExtent, {1, 0, 2}, "Z-up half extent");
}

TEST_F(AssimpLoaderTest, TheHousesTwinsHaveItsMaterialsAndStandAsItDoes) {
    // The house (house/make_house.py): textured walls and a red roof, 4 x 4.5 x 6 m around the
    // origin, as OBJ and as the COLLADA, FBX and 3DS files Assimp wrote of it. Each twin gets
    // the OBJ's materials: the walls' generated material with the picture's texture bound to
    // its base colour (the walls drew white without it), the roof's with its colour; and each
    // stands as the OBJ does, the height along y (the 3DS file is Z-up).
    ResourcePtr obj = LoadFile(kData + "house/house.obj");
    ASSERT_TRUE(obj);
    std::vector<std::string> objMaterials;
    for (std::size_t i = 0; i < obj->getMaterialInstanceCount(); ++i)
        objMaterials.push_back(MaterialNameOf(obj->getMaterialInstances()[i]));
    std::sort(objMaterials.begin(), objMaterials.end());
    ASSERT_EQ(objMaterials.size(), 2u);
    for (const char* file : {"house.obj", "house.dae", "house.fbx", "house.3ds"}) {
        SCOPED_TRACE(file);
        ResourcePtr model = LoadFile(kData + "house/" + file);
        ASSERT_TRUE(model);
        Tarn::ModelAsset& asset = *model->getAsset();
        // One picture, the walls' base colour, and nothing else.
        EXPECT_EQ(asset.textures.size(), 1u);
        std::vector<std::string> materials;
        for (std::size_t i = 0; i < model->getMaterialInstanceCount(); ++i)
            materials.push_back(MaterialNameOf(model->getMaterialInstances()[i]));
        std::sort(materials.begin(), materials.end());
        EXPECT_EQ(materials, objMaterials);
        Tarn::Box box;
        ASSERT_TRUE(model->getBoundingBox(box));
        ExpectNear3(box.center, {0, 0, 0}, "centre");
        // 4.5 m high along y: lying on its side it would be 6 high or 4.5 deep.
        ExpectNear3(box.halfExtent, {2, 2.25, 3}, "half extent");
    }

    // An FBX file whose header says it is Z-up (as 3ds Max writes them) is turned as it says:
    // the same vertices then stand the other way, as the Z-up COLLADA file below does.
    std::string zUp = ReadText(kData + "house/house.fbx");
    for (const auto& [from, to] :
         {std::pair{"\"UpAxis\", \"int\", \"Integer\", \"\", 1",
                    "\"UpAxis\", \"int\", \"Integer\", \"\", 2"},
          std::pair{"\"FrontAxis\", \"int\", \"Integer\", \"\", 2",
                    "\"FrontAxis\", \"int\", \"Integer\", \"\", 1"},
          std::pair{"\"FrontAxisSign\", \"int\", \"Integer\", \"\", 1",
                    "\"FrontAxisSign\", \"int\", \"Integer\", \"\", -1"}}) {
        const std::size_t at = zUp.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        zUp.replace(at, std::strlen(from), to);
    }
    ResourcePtr turned = LoadText(zUp, "fbx");
    ASSERT_TRUE(turned);
    Tarn::Box box;
    ASSERT_TRUE(turned->getBoundingBox(box));
    ExpectNear3(box.halfExtent, {2, 3, 2.25}, "Z-up half extent");
}

TEST_F(AssimpLoaderTest, FormatsOutsideTheRegisteredFiveFindNoImporter) {
    // Debian's Assimp reads STL; the loader's importer set does not.
    const std::string stl = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                            "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tessary-assimp-" + std::to_string(::getpid()) + ".stl");
    std::ofstream(file) << stl;
    EXPECT_FALSE(LoadFile(file.string()));
    std::filesystem::remove(file);
    EXPECT_FALSE(LoadBytes(stl));
    EXPECT_FALSE(LoadFile(kData + "missing.obj"));
    EXPECT_FALSE(LoadBytes(""));
    // COLLADA is one of the five, from a file and from memory alike.
    EXPECT_TRUE(LoadFile(kData + "triangle.dae"));
    EXPECT_TRUE(LoadBytes(ReadText(kData + "triangle.dae")));
}

// Models on which Debian's Assimp crashes or allocates without bound are imported first in a
// child process and refused with the reason; the loader (and the program) goes on, from a file
// and from memory, through the context's registry too, and the next model loads.
TEST_F(AssimpLoaderTest, DamagedModelsAreRefusedAndTheProgramGoesOn) {
    const struct {
        const char* file;
        const char* reason;
        const char* otherReason; // under the sanitizers, whose allocator ends the child instead
    } cases[] = {
            {"float_array_without_count.dae", "(the importer crashes on it)", nullptr},
            {"accessor_stride_beyond.dae", "(the importer crashes on it)", nullptr},
            {"input_offset_beyond.dae", "needs more than 512 MiB)", "(the importer crashes on it)"},
    };
    Tarn::ApplicationConfigProvider provider;
    ASSERT_TRUE(provider.makeLoader("Assimp", mContext));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kData + "refused/" + c.file;
        TarnTest::LogCapture log;
        EXPECT_FALSE(LoadFile(path));
        EXPECT_TRUE(log.contains("LoaderAssimp::load() -> ") && log.contains(path) &&
                    (log.contains(c.reason) || (c.otherReason && log.contains(c.otherReason))))
                << log.all();
        EXPECT_FALSE(LoadBytes(ReadText(path))); // the importers tell COLLADA by its text
        EXPECT_EQ(std::unique_ptr<Tarn::Resource>(mContext.getResourceRegistry()->load(path)),
                  nullptr);
    }
    EXPECT_TRUE(LoadFile(kData + "exported/cube.dae"));
}

// The import's own program, run as the checking child runs it: how each end reaches the child,
// and the scene it writes into its reply, from a file or from bytes handed over on a descriptor.
TEST(AssimpImportProgram, WritesTheSceneIntoItsReplyOrEndsAsTheCheckReadsIt) {
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const struct {
        const char* name;
        std::string path;
        std::string hint;
        const std::string* bytes; // handed over on a descriptor instead of the file
        bool ownParent;
        int expected;
        unsigned vertices; // of the scene read back, when written
    } cases[] = {
            {"a model file", kData + "triangle.dae", "dae", nullptr, true,
             Tarn::AssimpImportCheck::IMPORT_WRITTEN, 3},
            {"bytes", "", "obj", &obj, true, Tarn::AssimpImportCheck::IMPORT_WRITTEN, 3},
            {"no importer", kData + "blue.png", "png", nullptr, true,
             Tarn::AssimpImportCheck::IMPORT_NO_SCENE, 0},
            {"a crash", kData + "refused/float_array_without_count.dae", "dae", nullptr, true,
             Tarn::HelperProgram::CRASHED, 0},
            {"another parent", kData + "triangle.dae", "dae", nullptr, false, 2, 0},
    };
    std::vector<std::string> environment;
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer would report the program's crash and exit with 1; the check reads a
    // crash from the signal, as in an ordinary build.
    environment.push_back("ASAN_OPTIONS=handle_segv=0");
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int reply = ::memfd_create("tarn-test-reply", 0);
        ASSERT_GE(reply, 0);
        int input = -1;
        if (c.bytes) {
            input = ::memfd_create("tarn-test-model", 0);
            ASSERT_GE(input, 0);
            ASSERT_EQ(::write(input, c.bytes->data(), c.bytes->size()), ssize_t(c.bytes->size()));
            ASSERT_EQ(::lseek(input, 0, SEEK_SET), 0);
        }
        const long parent = c.ownParent ? long(::getpid()) : long(::getpid()) + 1;
        EXPECT_EQ(Tarn::HelperProgram::run({TARN_ASSIMP_IMPORT_PROGRAM, c.path, c.hint,
                                            std::to_string(input), std::to_string(reply),
                                            std::to_string(std::size_t(512) << 20), "10",
                                            std::to_string(parent)},
                                           environment),
                  c.expected);
        std::string written(std::size_t(::lseek(reply, 0, SEEK_END)), '\0');
        ASSERT_EQ(::pread(reply, written.data(), written.size(), 0), ssize_t(written.size()));
        const Tarn::AssimpConverter::ImportedScene imported =
                Tarn::AssimpSceneTransfer::read(written);
        if (c.expected == Tarn::AssimpImportCheck::IMPORT_WRITTEN) {
            ASSERT_TRUE(imported.scene);
            ASSERT_EQ(imported.scene->mNumMeshes, 1u);
            EXPECT_EQ(imported.scene->mMeshes[0]->mNumVertices, c.vertices);
            EXPECT_EQ(imported.objImporter, c.hint == "obj");
        } else {
            EXPECT_FALSE(imported.scene);
        }
        ::close(reply);
        if (input >= 0) ::close(input);
    }
}

// A COLLADA file of one mesh and `levels` node definitions, each instancing the one before twice:
// 2^levels nodes refer to the mesh, and the model stores it once per node.
std::string DoublingInstances(int levels, int vertices) {
    std::ostringstream positions, corners, nodes;
    for (int i = 0; i < vertices; ++i) positions << i % 97 << ' ' << i % 89 << ' ' << i % 83 << ' ';
    const int triangles = vertices / 3;
    for (int i = 0; i < triangles * 3; ++i) corners << i << ' ';
    nodes << "<node id=\"n0\"><instance_geometry url=\"#g\"/></node>";
    for (int l = 1; l <= levels; ++l) {
        nodes << "<node id=\"n" << l << "\"><instance_node url=\"#n" << l - 1
              << "\"/><instance_node url=\"#n" << l - 1 << "\"/></node>";
    }
    std::ostringstream text;
    text << "<?xml version=\"1.0\"?>\n<COLLADA "
            "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
            "<asset><up_axis>Y_UP</up_axis></asset><library_geometries><geometry id=\"g\"><mesh>"
            "<source id=\"p\"><float_array id=\"pa\" count=\""
         << vertices * 3 << "\">" << positions.str()
         << "</float_array><technique_common><accessor source=\"#pa\" count=\"" << vertices
         << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
            "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
            "</source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
            "<triangles count=\""
         << triangles << "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>"
         << corners.str()
         << "</p></triangles></mesh></geometry></library_geometries><library_nodes>" << nodes.str()
         << "</library_nodes><library_visual_scenes><visual_scene id=\"s\"><node "
            "id=\"top\"><instance_node url=\"#n"
         << levels
         << "\"/></node></visual_scene></library_visual_scenes><scene><instance_visual_scene "
            "url=\"#s\"/></scene></COLLADA>";
    return text.str();
}

// 4,096 nodes instancing a 6,000-vertex mesh ask for about 750 MiB of vertex and index buffers
// from an 80 KB file whose import takes a few MiB: refused by the check, as a model needing more
// memory than its file allows, before this process reserves any of it.
TEST_F(AssimpLoaderTest, NodesInstancingOneMeshBeyondTheMemoryLimitAreRefused) {
    {
        TarnTest::LogCapture log;
        EXPECT_FALSE(LoadText(DoublingInstances(12, 6000), "dae"));
        EXPECT_TRUE(log.contains("LoaderAssimp::load() -> no model read") &&
                    log.contains("needs more than 517 MiB)"))
                << log.all();
    }
    const ResourcePtr few = LoadText(DoublingInstances(3, 6000), "dae");
    ASSERT_TRUE(few);
}

TEST_F(AssimpLoaderTest, DxfDrawingsShowTheirFacesAndSolidsBesideTheirLines) {
    // faces.dxf (make_faces_dxf.py): a wall line, a four-cornered and a three-cornered 3DFACE
    // and a SOLID, within header extents of 4000 x 1000 x 3000 millimetres.
    ResourcePtr model = LoadFile(kData + "faces.dxf");
    ASSERT_TRUE(model);
    Tarn::ModelAsset& asset = *model->getAsset();
    std::uint32_t lineIndices = 0;
    std::uint32_t triangleIndices = 0;
    for (const auto& primitive : asset.primitives) {
        (primitive.type == 1 ? lineIndices : triangleIndices) += primitive.indexCount;
    }
    EXPECT_EQ(lineIndices, 2u);
    // Two triangles of the floor, one of the roof, two of the solid.
    EXPECT_EQ(triangleIndices, 15u);
    EXPECT_EQ(model->getRenderableCount(), 4u); // one per layer
    Tarn::Box box;
    ASSERT_TRUE(model->getBoundingBox(box));
    ExpectNear3(box.center, {0, 0, 0}, "centre");
    ExpectNear3(box.halfExtent, {2, 1.5, 0.5}, "half extent");

    // The solid covers x 3..4 m of the drawing at the floor's level: centred on the drawing's
    // middle its corners lie at x 1..2 and z -1.5 (the turn to Y-up is the root's).
    const std::vector<float3> positions = Positions(asset);
    for (const float3 corner : {float3(1, -0.5f, -1.5f), float3(2, -0.5f, -1.5f),
                                float3(2, 0.5f, -1.5f), float3(1, 0.5f, -1.5f)}) {
        EXPECT_TRUE(std::any_of(positions.begin(), positions.end(),
                                [&](const float3& p) { return length(p - corner) < 1e-4f; }))
                << corner.x << " " << corner.y;
    }
}

TEST(DxfSolidFacesTest, SolidsBecomeFacesWithTheirOutlineInOrder) {
    auto solid = [](const std::string& extra, bool fourth) {
        std::string text = "0\nSECTION\n2\nENTITIES\n0\nSOLID\n8\nslab\n62\n3\n"
                           "10\n0\n20\n0\n30\n5\n11\n1\n21\n0\n31\n5\n"
                           "12\n0\n22\n2\n32\n5\n";
        if (fourth) text += "13\n1\n23\n2\n33\n5\n";
        return text + extra + "0\nENDSEC\n0\nEOF\n";
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<double3> corners; // of the 3DFACE, in its order
    };
    const Case cases[] = {
            {"quad", solid("", true), {{0, 0, 5}, {1, 0, 5}, {1, 2, 5}, {0, 2, 5}}},
            {"triangle", solid("", false), {{0, 0, 5}, {1, 0, 5}, {0, 2, 5}, {0, 2, 5}}},
            // Seen from below (extrusion -Z) the object's X axis runs along the world's -X.
            {"extruded down",
             solid("210\n0\n220\n0\n230\n-1\n", true),
             {{0, 0, -5}, {-1, 0, -5}, {-1, 2, -5}, {0, 2, -5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        ASSERT_TRUE(Tarn::rewriteDxfSolidsAsFaces(text));
        std::istringstream in(text);
        std::string code, value;
        std::vector<std::pair<int, std::string>> groups;
        while (std::getline(in, code) && std::getline(in, value)) {
            groups.emplace_back(std::stoi(code), value);
        }
        auto find = [&](int wanted) {
            for (const auto& [k, v] : groups)
                if (k == wanted) return v;
            return std::string("missing");
        };
        EXPECT_EQ(find(0).empty(), false);
        EXPECT_NE(text.find("0\n3DFACE\n"), std::string::npos);
        EXPECT_EQ(text.find("SOLID"), std::string::npos);
        EXPECT_EQ(find(8), "slab");
        EXPECT_EQ(find(62), "3");
        EXPECT_EQ(find(210), "missing");
        for (int k = 0; k < 4; ++k) {
            const double3 p(std::stod(find(10 + k)), std::stod(find(20 + k)),
                            std::stod(find(30 + k)));
            ExpectNear3(p, c.corners[std::size_t(k)], "corner");
        }
    }
    std::string plain = "0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n";
    EXPECT_FALSE(Tarn::rewriteDxfSolidsAsFaces(plain));
}

// Meshes whose corners all coincide (found by fuzzing) load without stopping the program: the
// engine takes their empty boxes from renderables that are never culled.
TEST_F(AssimpLoaderTest, MeshesWithEmptyBoxesLoad) {
    for (const char* file : {"found/empty_bounds.obj", "found/empty_bounds.dxf"}) {
        SCOPED_TRACE(file);
        LoadFile(kData + file);
    }
    // Corners 1e-30 apart: a box with extent in double precision, empty in the engine's single
    // precision (the engine refused it with an exception out of the load).
    EXPECT_TRUE(LoadText("v 0 0 0\nv 1e-30 0 0\nv 0 1e-30 0\nf 1 2 3\n", "obj"));
}

TEST_F(AssimpLoaderTest, RebasingCentresTheVerticesAndMovesTheRootBack) {
    ResourcePtr model = LoadFile(kData + "textured_offset.obj");
    ASSERT_TRUE(model);
    for (const float3& p : Positions(*model->getAsset())) {
        EXPECT_LE(std::abs(p.x), 1.0f);
        EXPECT_LE(std::abs(p.y), 2.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    // The scene root carries the way back to the file's place, and no turn.
    const mat4f root = LocalTransform(model->getEntities()[0]);
    const float3 origin = (root * filament::math::float4(0, 0, 0, 1)).xyz;
    EXPECT_NEAR(origin.x, 100001.0f, 0.01f);
    EXPECT_NEAR(origin.y, 200002.0f, 0.02f);
    EXPECT_NEAR(origin.z, 10.0f, 0.01f);
    const float3 up = (root * filament::math::float4(0, 1, 0, 0)).xyz; // the file's Y
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);

    // Kept at the origin, the box stays centred there.
    ResourcePtr kept = LoadFile(kData + "textured_offset.obj", {Tarn::KEEP_AT_ORIGIN_ASSIMP});
    ASSERT_TRUE(kept);
    Tarn::Box box;
    ASSERT_TRUE(kept->getBoundingBox(box));
    ExpectNear3(box.center, {0, 0, 0}, "kept centre");
    ExpectNear3(box.halfExtent, {1, 2, 0}, "kept half extent");

    // A centred model is not re-based: its scene root keeps the file's axes.
    ResourcePtr centred = LoadFile(kData + "two_colours.obj", {Tarn::KEEP_AT_ORIGIN_ASSIMP});
    ASSERT_TRUE(centred);
    EXPECT_EQ(LocalTransform(centred->getEntities()[0]), mat4f());
}

// Which way a model stands depends on its format, never on where its box lies: a 1 x 4 x 1
// tower in an OBJ stands whether it is centred, 1 mm off or 1 km away (it used to lie down as
// soon as it was off the origin), and a DXF drawing is turned Y-up wherever it lies.
TEST_F(AssimpLoaderTest, AModelStandsTheSameWayWhereverItsBoxLies) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessary-assimp-tower-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto tower = [&](const char* name, double x) {
        // The box's eight corners and two faces (top and bottom) suffice.
        std::ostringstream obj;
        for (int i = 0; i < 8; ++i) {
            obj << "v " << x + ((i & 1) ? 0.5 : -0.5) << ' ' << ((i & 2) ? 2 : -2) << ' '
                << ((i & 4) ? 0.5 : -0.5) << '\n';
        }
        obj << "f 1 2 6 5\nf 3 4 8 7\n";
        std::ofstream(folder / name) << obj.str();
        return (folder / name).string();
    };
    const struct {
        std::string file;
        double3 centre;
        double3 halfExtent;
    } cases[] = {
            {tower("centred.obj", 0.0), {0, 0, 0}, {0.5, 2, 0.5}},
            {tower("off.obj", 0.001), {0.001, 0, 0}, {0.5, 2, 0.5}},
            {tower("far.obj", 1000.0), {1000, 0, 0}, {0.5, 2, 0.5}},
            // Drawn in the XY plane of a Z-up file (0..5 m by 0..3 m), lying flat in Y-up.
            {kData + "plan_extents.dxf", {0, 0, 0}, {2.5, 0, 1.5}},
            {kData + "plan_no_extents.dxf", {0, 0, 0}, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ResourcePtr model = LoadFile(c.file);
        ASSERT_TRUE(model);
        Tarn::Box box;
        ASSERT_TRUE(model->getBoundingBox(box));
        ExpectNear3(box.center, c.centre, "centre");
        ExpectNear3(box.halfExtent, c.halfExtent, "half extent");
    }
    std::filesystem::remove_all(folder);
}

TEST_F(AssimpLoaderTest, ExtensionCaseAndMemoryHintDecideRecentringAndMaterials) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessary-assimp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kData + "textured_offset.obj", folder / "SIGN.OBJ",
                               std::filesystem::copy_options::overwrite_existing);
    Tarn::Box box;

    // Capitals are lower-cased: re-centred like any OBJ.
    ResourcePtr upper = LoadFile((folder / "SIGN.OBJ").string());
    ASSERT_TRUE(upper);
    ASSERT_TRUE(upper->getBoundingBox(box));
    ExpectNear3(box.center, {100001, 200002, 10}, "upper-case path");
    EXPECT_NE(LocalTransform(upper->getEntities()[0]), mat4f()); // moved back
    std::filesystem::remove_all(folder);

    // From memory without the OBJ key: no hint, no re-basing, the default material path.
    const std::string bytes = ReadText(kData + "textured_offset.obj");
    ResourcePtr plain = LoadBytes(bytes);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->getBoundingBox(box));
    ExpectNear3(box.center, {100001, 200002, 10}, "memory without hint");
    EXPECT_EQ(MaterialNameOf(plain->getMaterialInstances()[0]), "ai_default");

    // With it: an OBJ, re-centred, with a generated material (unlit with key 32: bit 512).
    ResourcePtr obj = LoadBytes(bytes, {Tarn::OBJ_DATA_ASSIMP, Tarn::UNLIT_ASSIMP});
    ASSERT_TRUE(obj);
    ASSERT_TRUE(obj->getBoundingBox(box));
    ExpectNear3(box.center, {100001, 200002, 10}, "memory with the OBJ key");
    EXPECT_NE(LocalTransform(obj->getEntities()[0]), mat4f()); // moved back
    EXPECT_EQ(MaterialNameOf(obj->getMaterialInstances()[0]), "::ai_gltf_2164663517759");

    // Key 65 alone on a model that needs no re-basing changes nothing.
    ResourcePtr centred =
            LoadBytes(ReadText(kData + "two_colours.obj"), {Tarn::KEEP_AT_ORIGIN_ASSIMP});
    ASSERT_TRUE(centred);
    EXPECT_EQ(LocalTransform(centred->getEntities()[0]), mat4f());
}

TEST_F(AssimpLoaderTest, SharedMeshIsStoredPerNodeAndPlacedOnce) {
    // The importer shares one mesh between two nodes; re-basing must move it once per copy.
    ResourcePtr model = LoadFile(kData + "twin_boxes.obj");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->getRenderableCount(), 2u);
    const std::vector<float3> positions = Positions(*model->getAsset());
    ASSERT_EQ(positions.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(positions[i], positions[i + 3]) << i;
        EXPECT_LE(std::abs(positions[i].x), 0.5f) << i;
        EXPECT_LE(std::abs(positions[i].y), 0.5f) << i;
    }
}

TEST_F(AssimpLoaderTest, VertexEncodingsFollowTheModel) {
    // A wall facing +X without tangents: its frame still turns Z onto the normal.
    ResourcePtr wall = LoadFile(kData + "x_facing_wall.obj");
    ASSERT_TRUE(wall);
    Tarn::VertexBufferDescriptor& frames = *wall->getAsset()->vertexBufferDescriptors.at(0);
    const auto* tangents = frames.getData(Tarn::VertexAttribute<1>{});
    const std::uint32_t count = frames.getCount(Tarn::VertexAttributes::TANGENTS);
    ASSERT_GT(count, 0u);
    for (std::uint32_t i = 0; i < count; ++i) {
        const quatf q = normalize(quatf(tangents[i].w / 32767.0f, tangents[i].x / 32767.0f,
                                        tangents[i].y / 32767.0f, tangents[i].z / 32767.0f));
        const float3 normal = q * float3(0, 0, 1);
        EXPECT_NEAR(normal.x, 1.0f, 1e-3f) << i;
        EXPECT_NEAR(normal.y, 0.0f, 1e-3f) << i;
        EXPECT_NEAR(normal.z, 0.0f, 1e-3f) << i;
    }

    // Coordinates in [0, 1] are normalised int16; one of 1.5 makes the set half floats.
    ResourcePtr inside = LoadFile(kData + "textured_offset.obj");
    ResourcePtr wide = LoadFile(kData + "wide_uv.obj");
    ASSERT_TRUE(inside && wide);
    auto& shortUV = *inside->getAsset()->vertexBufferDescriptors.at(0);
    auto& halfUV = *wide->getAsset()->vertexBufferDescriptors.at(0);
    EXPECT_EQ(shortUV.getElementType(Tarn::VertexAttributes::UV0), Tarn::ElementTypes::SHORT2);
    EXPECT_TRUE(shortUV.isNormalized(Tarn::VertexAttributes::UV0));
    EXPECT_EQ(halfUV.getElementType(Tarn::VertexAttributes::UV0), Tarn::ElementTypes::HALF2);
    const auto* uv = halfUV.getData(Tarn::VertexAttribute<3>{});
    bool foundWide = false;
    for (std::uint32_t i = 0; i < halfUV.getCount(Tarn::VertexAttributes::UV0); ++i) {
        foundWide |= uv[i].x == getBits(filament::math::half(1.5f));
    }
    EXPECT_TRUE(foundWide);
    // A model without set 1 stores it as half floats of zero.
    EXPECT_EQ(shortUV.getElementType(Tarn::VertexAttributes::UV1), Tarn::ElementTypes::HALF2);
}

TEST_F(AssimpLoaderTest, TexturesAreFoundNextToTheModelOrLeftAsDefaults) {
    // The material file names "blue.png" in double quotes.
    ResourcePtr textured = LoadFile(kData + "textured_offset.obj");
    ASSERT_TRUE(textured);
    EXPECT_EQ(textured->getAsset()->textures.size(), 1u);

    // A missing or non-image texture leaves the material's default map.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessary-assimp-tex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "m.obj") << "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                       "vt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n"
                                       "usemtl b\nf 3/3 2/2 1/1\n";
    std::ofstream(folder / "m.mtl") << "newmtl a\nmap_Kd gone.png\nnewmtl b\nmap_Kd m.obj\n";
    ResourcePtr untextured = LoadFile((folder / "m.obj").string());
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(untextured);
    EXPECT_TRUE(untextured->getAsset()->textures.empty());
    EXPECT_EQ(untextured->getMaterialInstanceCount(), 2u);
}

TEST_F(AssimpLoaderTest, ResourceReleasesItsConverterOnceAndInstancesKeepTheirOptions) {
    ResourcePtr model = LoadFile(kData + "two_colours.obj");
    ASSERT_TRUE(model);
    auto& resource = static_cast<Tarn::ResourceAssimp&>(*model);
    EXPECT_NE(resource.getConverter(), nullptr);
    constexpr std::uint32_t kConverterBits =
            Tarn::ResourceAssimp::CONVERTER_PRESENT | Tarn::ResourceAssimp::CONVERTER_RELEASED;
    EXPECT_EQ(resource.getFlags() & kConverterBits, Tarn::ResourceAssimp::CONVERTER_PRESENT);
    EXPECT_EQ(model->getProgress(), 1.0f);
    EXPECT_EQ(resource.getConverter(), nullptr);
    EXPECT_EQ(resource.getFlags() & kConverterBits, Tarn::ResourceAssimp::CONVERTER_RELEASED);
    EXPECT_EQ(model->getProgress(), 1.0f);
    EXPECT_EQ(model->update(), 1.0f);

    Tarn::Resource* own[2] = {};
    ASSERT_EQ(model->createInstances(own, 2), 2u);
    std::unique_ptr<Tarn::Resource> first(own[0]), second(own[1]);
    model->setOption("material.share");
    Tarn::Resource* shared[1] = {};
    ASSERT_EQ(model->createInstances(shared, 1), 1u);
    std::unique_ptr<Tarn::Resource> third(shared[0]);

    EXPECT_EQ(model->getInstanceCount(), 3u);
    EXPECT_EQ(model->getAnimator(), nullptr);
    for (Tarn::Resource* instance : {first.get(), second.get(), third.get()}) {
        EXPECT_TRUE(instance->isInstance());
        EXPECT_TRUE(instance->isInstanceOf(model.get()));
        EXPECT_EQ(instance->getProgress(), 1.0f);
        EXPECT_EQ(instance->getRenderableCount(), 2u);
        EXPECT_NE(instance->getRootEntity(), model->getRootEntity());
    }
    // Instances made before "material.share" keep instances of their own.
    EXPECT_NE(first->getMaterialInstances()[0], model->getMaterialInstances()[0]);
    EXPECT_EQ(third->getMaterialInstances(), model->getMaterialInstances());
    EXPECT_EQ(static_cast<Tarn::ResourceAssimpInstance&>(*second).getIndex(), 1u);
}

TEST_F(AssimpLoaderTest, ConfigurationNameRegistersTheLoaderForFiveExtensions) {
    Tarn::ApplicationConfigProvider provider;
    ASSERT_TRUE(provider.makeLoader("Assimp", mContext));
    Tarn::ResourceRegistry& registry = *mContext.getResourceRegistry();
    Tarn::ResourceLoader* loader = registry.findLoader("obj");
    ASSERT_NE(loader, nullptr);
    for (const char* extension : {"dae", "fbx", "3ds", "dxf"}) {
        EXPECT_EQ(registry.findLoader(extension), loader) << extension;
    }
    provider.makeLoader("Assimp", mContext); // a second one is not made
    EXPECT_EQ(registry.findLoader("obj"), loader);
    std::unique_ptr<Tarn::Resource> model(registry.load(kData + "plan_extents.dxf"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->getRenderableCount(), 2u);
    std::unique_ptr<Tarn::Resource> collada(registry.load(kData + "exported/cube.dae"));
    ASSERT_TRUE(collada);
    EXPECT_EQ(collada->getRenderableCount(), 1u);
}

} // namespace
