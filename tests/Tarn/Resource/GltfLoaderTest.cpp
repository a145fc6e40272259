// glTF loading on the noop engine: files written by other tools and by hand, options that rewrite
// materials and add vertex colour numbers, refused documents, background loads with their
// progress, instances with their share options, and the animator's poses.

#include <gtest/gtest.h>

#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/GltfDocument.h"
#include "Core/LogCapture.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/LoaderImage.h"
#include "Tarn/Resource/LoaderKTX.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/ApplicationConfigProvider.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/NameComponentManager.h>
#include <utils/Path.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using filament::math::float3;
using filament::math::mat4f;

std::string Fixture(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/resources/" + name;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ResourcePtr = std::unique_ptr<Tarn::Resource>;

class GltfLoaderTest : public ::testing::Test {
protected:
    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::LoaderGLTF mLoader{mContext};

    ResourcePtr loadFile(const std::string& name, const Tarn::ResourceOptions* options = nullptr) {
        return ResourcePtr(mLoader.load(utils::Path(Fixture(name)), options));
    }

    // The entity of a resource or instance that carries a name.
    utils::Entity named(const Tarn::Resource& resource, const char* name) const {
        utils::NameComponentManager& names = *mContext.getNameManager();
        for (std::size_t i = 0; i < resource.getEntityCount(); ++i) {
            const utils::Entity e = resource.getEntities()[i];
            if (names.hasComponent(e) && std::string(names.getName(names.getInstance(e))) == name)
                return e;
        }
        return {};
    }

    mat4f local(utils::Entity e) const {
        filament::TransformManager& tm = mContext.getEngine()->getTransformManager();
        return tm.getTransform(tm.getInstance(e));
    }

    filament::MaterialInstance* firstMaterial(const Tarn::Resource& resource) const {
        filament::RenderableManager& rm = mContext.getEngine()->getRenderableManager();
        return rm.getMaterialInstanceAt(rm.getInstance(resource.getRenderables()[0]), 0);
    }
};

void ExpectMatrixNear(const mat4f& actual, const mat4f& expected, const char* what) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-4)
                    << what << " [" << c << "][" << r << "]";
    }
}

// Translation x rotation about z x uniform scale.
mat4f Trs(float3 t, float degrees, float s) {
    return mat4f::translation(t) *
           mat4f::rotation(degrees * float(M_PI) / 180.0f, float3{0, 0, 1}) *
           mat4f::scaling(float3{s});
}

TEST_F(GltfLoaderTest, FilesOfOtherToolsLoadWithTheirGeometryAndNames) {
    struct Case {
        const char* file;
        std::size_t renderables;
        Tarn::Box box;
    };
    const Case cases[] = {
            {"cube_assimp.gltf", 1, {{0, 0, 0}, {0.5, 0.5, 0.5}}},
            {"cube_assimp.glb", 1, {{0, 0, 0}, {0.5, 0.5, 0.5}}},
            {"textured_quad.gltf", 1, {{0, 0, 0}, {1, 1, 0}}}, // its buffer and picture beside it
            {"skinned.gltf", 1, {}},
            {"morph.gltf", 1, {}},
    };
    for (const Case& c : cases) {
        const ResourcePtr resource = loadFile(c.file);
        ASSERT_TRUE(resource) << c.file;
        EXPECT_EQ(resource->getKind(), Tarn::ResourceKind::MODEL);
        EXPECT_EQ(resource->getProgress(), 1.0f);
        EXPECT_FALSE(resource->getRootEntity().isNull()) << c.file;
        EXPECT_EQ(resource->getRenderableCount(), c.renderables) << c.file;
        EXPECT_GE(resource->getMaterialInstanceCount(), 1u) << c.file;
        Tarn::Box box;
        ASSERT_TRUE(resource->getBoundingBox(box));
        if (c.box.halfExtent.x > 0) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(box.center[i], c.box.center[i], 1e-5) << c.file;
                EXPECT_NEAR(box.halfExtent[i], c.box.halfExtent[i], 1e-5) << c.file;
            }
        }
    }
    // Nodes keep the names the file gives them.
    const ResourcePtr quad = loadFile("textured_quad.gltf");
    EXPECT_FALSE(named(*quad, "picture").isNull());
    EXPECT_EQ(named(*quad, "picture"), quad->getRenderables()[0]);
}

TEST_F(GltfLoaderTest, BinaryIsToldByTheExactExtensionOrTheContainer) {
    // The same GLB under ".gltf" is recognised by its magic; under ".GLB" too.
    const auto folder =
            std::filesystem::temp_directory_path() / ("tessary-gltf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"cube.gltf", "cube.GLB"}) {
        std::filesystem::copy_file(Fixture("cube_assimp.glb"), folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
        const ResourcePtr resource(mLoader.load(utils::Path((folder / name).string()), nullptr));
        ASSERT_TRUE(resource) << name;
        EXPECT_EQ(resource->getRenderableCount(), 1u) << name;
    }
    // Memory loads: GLB bytes with or without the binary option.
    const std::vector<std::uint8_t> glb = ReadBytes(Fixture("cube_assimp.glb"));
    const Tarn::ResourceOptions binary{Tarn::BINARY_GLTF};
    for (const Tarn::ResourceOptions* options :
         {&binary, static_cast<const Tarn::ResourceOptions*>(nullptr)}) {
        const ResourcePtr resource(mLoader.load(glb.data(), glb.size(), options));
        ASSERT_TRUE(resource);
        EXPECT_EQ(resource->getRenderableCount(), 1u);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(GltfLoaderTest, DocumentsThatCannotBeReadFailTheLoad) {
    const std::vector<std::uint8_t> glb = ReadBytes(Fixture("cube_assimp.glb"));
    nlohmann::json shortBuffer = nlohmann::json::parse(ReadBytes(Fixture("animated.gltf")));
    shortBuffer["buffers"][0]["uri"] = "data:application/octet-stream;base64,AAAA";
    nlohmann::json badIndex = nlohmann::json::parse(ReadBytes(Fixture("animated.gltf")));
    badIndex["nodes"][0]["mesh"] = 7;
    nlohmann::json badView = nlohmann::json::parse(ReadBytes(Fixture("animated.gltf")));
    badView["bufferViews"][0]["byteLength"] = 1 << 30;

    const std::vector<std::string> refused = {
            "{not json",
            R"({"asset": {"version": "1.0"}})",
            shortBuffer.dump(),
            badIndex.dump(),
            badView.dump(),
            std::string(glb.begin(), glb.begin() + 40), // a GLB cut inside its JSON chunk
            std::string(glb.begin(), glb.end() - 16),   // a GLB cut inside its binary chunk
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        std::unique_ptr<char[]> copy(new char[refused[i].size()]);
        std::memcpy(copy.get(), refused[i].data(), refused[i].size());
        EXPECT_EQ(mLoader.load(copy.get(), refused[i].size(), nullptr), nullptr) << "case " << i;
    }
    EXPECT_EQ(mLoader.load(nullptr, 4, nullptr), nullptr);
    EXPECT_EQ(mLoader.load(utils::Path(Fixture("missing.gltf")), nullptr), nullptr);
}

// Accessors, views and indices that reach past the data they name are refused with the reason
// before the engine's glTF loader reads them; the same triangle with its data in place loads.
TEST_F(GltfLoaderTest, DataBeyondItsBuffersIsRefusedWithTheReason) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
            {"accessor_count_beyond_view.gltf", "accessor 0 claims more data than its buffer view"},
            {"accessor_count_50m.gltf", "accessor 0 claims more data than its buffer view"},
            {"accessor_offset_beyond_view.gltf",
             "accessor 0 claims more data than its buffer view"},
            {"view_beyond_buffer.gltf", "a buffer view lies outside its buffer"},
            {"count_not_whole.gltf", "\"count\" is not a whole number"},
            {"weight_beyond_float.gltf", "\"weights\" holds a number beyond a float"},
            {"triangle_of_two_corners.gltf", "a triangle primitive has 2 corners"},
            {"accessor_without_elements.gltf", "accessor 2 has no elements"},
            {"weights_without_data.gltf", "the skinning weights of a primitive have no data"},
            {"index_beyond_vertices.gltf", "accessor 1 has index 7 beyond 3 vertices"},
            {"attributes_differ_in_count.gltf", "the attributes of a primitive differ in count"},
            {"sparse_count_beyond_view.gltf", "accessor 0 has sparse data beyond its buffer views"},
            {"sparse_count_beyond_accessor.gltf", "accessor 0 has a sparse count beyond its own"},
            {"sparse_index_beyond_accessor.gltf", "accessor 0 has sparse index 9 beyond its 3"},
            {"joint_outside_scene.gltf", "a skin's joint is not in the scene that is shown"},
            {"skinned_node_outside_scene.gltf", "a skinned node is not in the scene that is shown"},
            {"bind_matrices_without_view.gltf",
             "a skin's inverse bind matrices are not a float matrix for each joint"},
            {"glb_length_below_header.glb", "the GLB has no complete JSON chunk"},
            {"skinned_without_scene.gltf", "a skinned model lists no scene"},
            {"attribute_position_1.gltf", "attribute \"POSITION_1\" is not a glTF attribute name"},
            {"attribute_weights_joints.gltf",
             "attribute \"WEIGHTS_JOINTS_0\" is not a glTF attribute name"},
    };
    for (const Case& c : cases) {
        TarnTest::LogCapture log;
        EXPECT_EQ(loadFile(std::string("refused/") + c.file), nullptr) << c.file;
        EXPECT_TRUE(log.contains(c.reason)) << c.file << "\n" << log.all();
    }
    for (const char* good : {"triangle_indexed.gltf", "triangle_sparse.gltf"}) {
        ResourcePtr resource = loadFile(good);
        ASSERT_TRUE(resource) << good;
        Tarn::Box box;
        ASSERT_TRUE(resource->getBoundingBox(box)) << good;
        EXPECT_NEAR(box.center.x, 0.5f, 1e-5) << good;
        EXPECT_NEAR(box.halfExtent.y, 0.5f, 1e-5) << good;
    }
}

TEST_F(GltfLoaderTest, OptionsRewriteTheMaterials) {
    using Blending = filament::BlendingMode;
    const Tarn::ResourceOptions none;
    const Tarn::ResourceOptions keep{Tarn::KEEP_ALPHA_MODE_GLTF};
    const Tarn::ResourceOptions keepUnlit{Tarn::KEEP_ALPHA_MODE_GLTF, Tarn::UNLIT_GLTF};
    struct Case {
        const char* file;
        const Tarn::ResourceOptions* options;
        Blending blending;
        filament::Shading shading;
    };
    const Case cases[] = {
            // Assimp writes specular-glossiness materials; blending is the loader's fading.
            {"cube_assimp.glb", nullptr, Blending::FADE, filament::Shading::SPECULAR_GLOSSINESS},
            {"cube_assimp.glb", &none, Blending::FADE, filament::Shading::SPECULAR_GLOSSINESS},
            {"cube_assimp.glb", &keep, Blending::OPAQUE, filament::Shading::SPECULAR_GLOSSINESS},
            {"cube_assimp.glb", &keepUnlit, Blending::OPAQUE, filament::Shading::UNLIT},
    };
    for (const Case& c : cases) {
        const ResourcePtr resource = loadFile(c.file, c.options);
        ASSERT_TRUE(resource);
        const filament::Material* material = firstMaterial(*resource)->getMaterial();
        EXPECT_EQ(material->getBlendingMode(), c.blending);
        EXPECT_EQ(material->getShading(), c.shading);
    }
}

TEST_F(GltfLoaderTest, VertexColourLabelsNumberTheCornersOfTriangles) {
    // The quad's four vertices with triangles (0, 1, 2) and (2, 1, 3) in 16-bit indices.
    std::string error;
    auto document = Tarn::GltfDocument::parse(ReadBytes(Fixture("animated.gltf")), false, error);
    ASSERT_TRUE(document) << error;
    ASSERT_TRUE(document->resolveBuffers("", error)) << error;
    const std::size_t buffers = document->getBufferCount();
    EXPECT_EQ(document->addVertexColorLabels(), 1u);
    ASSERT_EQ(document->getBufferCount(), buffers + 1);
    const std::uint8_t* colours = document->getBufferData(buffers);
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(document->getBufferSize(buffers), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(colours, colours + expected.size()), expected);

    // Loaded with the option (and unlit, which it overrides), the primitive takes the white,
    // unlit, blending label material.
    const Tarn::ResourceOptions labels{Tarn::VERTEX_COLOR_LABELS_GLTF, Tarn::UNLIT_GLTF};
    const ResourcePtr resource = loadFile("animated.gltf", &labels);
    ASSERT_TRUE(resource);
    const filament::Material* material = firstMaterial(*resource)->getMaterial();
    EXPECT_EQ(material->getShading(), filament::Shading::UNLIT);
    EXPECT_EQ(material->getBlendingMode(), filament::BlendingMode::FADE);
    EXPECT_TRUE(material->hasParameter("baseColorFactor"));
}

TEST_F(GltfLoaderTest, BackgroundLoadsEndAtExactlyOneAndLeaveTheLoadingSet) {
    Tarn::ResourceRegistry registry;
    ASSERT_TRUE(registry.registerLoader<Tarn::LoaderGLTF>({"gltf", "glb"}, mContext));
    auto* loader = registry.findLoader("gltf");
    ResourcePtr resource(registry.loadAsync(Fixture("textured_quad.gltf")));
    ASSERT_TRUE(resource);
    EXPECT_TRUE(loader->isTracking(resource.get()));
    float last = 0.0f;
    for (int frame = 0; frame < 2000 && loader->isTracking(resource.get()); ++frame) {
        const float progress = resource->getProgress();
        EXPECT_GE(progress, last);
        EXPECT_LE(progress, 1.0f);
        last = progress;
        registry.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(loader->isTracking(resource.get()));
    EXPECT_EQ(resource->getProgress(), 1.0f);
    EXPECT_EQ(resource->getRenderableCount(), 1u);

    // Deleted while loading, with an instance made before the end: nothing leaks, the set
    // forgets it.
    ResourcePtr early(registry.loadAsync(Fixture("textured_quad.gltf")));
    ASSERT_TRUE(early);
    Tarn::Resource* instance = nullptr;
    ASSERT_EQ(early->createInstances(&instance, 1), 1u);
    delete instance;
    Tarn::Resource* raw = early.get();
    early.reset();
    EXPECT_FALSE(loader->isTracking(raw));
    registry.update();
}

TEST_F(GltfLoaderTest, InstancesCopyTheModelWithTheShareOptionsOfTheirTime) {
    const ResourcePtr model = loadFile("animated.gltf");
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->getAnimator());
    Tarn::Resource* first[2] = {};
    ASSERT_EQ(model->createInstances(first, 2), 2u);
    model->setOption("material.share");
    model->setOption("animator.share");
    Tarn::Resource* shared = nullptr;
    ASSERT_EQ(model->createInstances(&shared, 1), 1u);
    std::unique_ptr<Tarn::Resource> a(first[0]), b(first[1]), c(shared);
    EXPECT_EQ(model->getInstanceCount(), 3u);

    for (Tarn::Resource* instance : {a.get(), b.get(), c.get()}) {
        EXPECT_TRUE(instance->isInstance());
        EXPECT_TRUE(instance->isInstanceOf(model.get()));
        EXPECT_EQ(instance->getEntityCount(), model->getEntityCount());
        EXPECT_EQ(instance->getRenderableCount(), model->getRenderableCount());
        EXPECT_NE(instance->getRenderables()[0], model->getRenderables()[0]);
        EXPECT_FALSE(named(*instance, "spinner").isNull());
        EXPECT_EQ(instance->getProgress(), 1.0f);
    }
    EXPECT_NE(a->getRootEntity(), b->getRootEntity());
    EXPECT_EQ(a->getAssetInstance()->index, 0);
    EXPECT_EQ(b->getAssetInstance()->index, 1);
    // Made before the options: own animators. Every copy of a glTF model draws with the
    // model's material instances (and buffers and textures): nothing is loaded twice.
    EXPECT_TRUE(a->getAnimator());
    EXPECT_NE(a->getAnimator(), b->getAnimator());
    EXPECT_EQ(firstMaterial(*a), firstMaterial(*model));
    // Made after them: the model's.
    EXPECT_EQ(c->getAnimator(), nullptr);
    EXPECT_EQ(model->getAnimator(), model->getAsset()->animator);
    EXPECT_EQ(firstMaterial(*c), firstMaterial(*model));
    EXPECT_EQ(c->getMaterialInstances()[0], model->getMaterialInstances()[0]);

    // The model's animator poses every instance and leaves the model's own nodes alone.
    const mat4f before = local(named(*model, "spinner"));
    model->getAnimator()->applyAnimation("spin", 1.0f);
    const mat4f posed = Trs({1, 2, 3}, 90, 2);
    for (Tarn::Resource* instance : {a.get(), b.get(), c.get()}) {
        ExpectMatrixNear(local(named(*instance, "spinner")), posed, "instance spinner");
    }
    ExpectMatrixNear(local(named(*model, "spinner")), before, "model spinner");
    c.reset();
    b.reset();
    a.reset();
    EXPECT_EQ(model->getInstanceCount(), 3u);
}

TEST_F(GltfLoaderTest, PlacedCopiesAndClonesShareTheOneLoadedModel) {
    filament::RenderableManager& rm = mContext.getEngine()->getRenderableManager();
    for (const char* file : {"animated.gltf", "skinned.gltf", "morph.gltf", "textured_quad.gltf"}) {
        SCOPED_TRACE(file);
        const ResourcePtr model = loadFile(file);
        ASSERT_TRUE(model);
        ASSERT_GT(model->getRenderableCount(), 0u);
        // Another model loaded before the copies are placed: the loader then holds that one's
        // material instances, and copies must still draw with their own model's.
        const ResourcePtr other = loadFile("cube_assimp.glb");
        ASSERT_TRUE(other);
        const std::size_t builtBefore = mLoader.getModelsBuilt();
        std::vector<Tarn::Resource*> made(100, nullptr);
        ASSERT_EQ(model->createInstances(made.data(), made.size()), made.size());
        std::vector<ResourcePtr> copies(made.begin(), made.end());
        // No model is built for the copies, however many are placed.
        EXPECT_EQ(mLoader.getModelsBuilt(), builtBefore);

        // Each copy has entities of its own, with renderables that draw the model's primitives
        // with the model's material instances.
        const auto source = rm.getInstance(model->getRenderables()[0]);
        for (const ResourcePtr& copy : copies) {
            ASSERT_EQ(copy->getRenderableCount(), model->getRenderableCount());
            const auto drawn = rm.getInstance(copy->getRenderables()[0]);
            ASSERT_TRUE(drawn);
            EXPECT_NE(copy->getRootEntity(), model->getRootEntity());
            EXPECT_EQ(rm.getPrimitiveCount(drawn), rm.getPrimitiveCount(source));
            EXPECT_EQ(rm.getMaterialInstanceAt(drawn, 0), rm.getMaterialInstanceAt(source, 0));
        }
        // Copies do not hang under the model: moving the model's root moves none of them.
        filament::TransformManager& tm = mContext.getEngine()->getTransformManager();
        EXPECT_TRUE(tm.getParent(tm.getInstance(copies[0]->getRootEntity())).isNull());

        // A clone of the model asset draws what its source draws, with its own entities.
        Tarn::ModelAsset* clone = model->getAsset()->clone();
        ASSERT_EQ(clone->renderables.size(), model->getRenderableCount());
        const auto cloned = rm.getInstance(clone->renderables[0]);
        ASSERT_TRUE(cloned);
        EXPECT_NE(clone->renderables[0], model->getRenderables()[0]);
        EXPECT_EQ(rm.getPrimitiveCount(cloned), rm.getPrimitiveCount(source));
        EXPECT_EQ(rm.getMaterialInstanceAt(cloned, 0), rm.getMaterialInstanceAt(source, 0));
        EXPECT_EQ(clone->entities.size(), model->getEntityCount());
        EXPECT_EQ(bool(clone->animator), bool(model->getAsset()->animator));

        // Copies and the clone go before the model; what they drew with stays for the model.
        const utils::Entity gone = copies[0]->getRenderables()[0];
        copies.clear();
        EXPECT_FALSE(rm.getInstance(gone));
        delete clone;
        EXPECT_TRUE(rm.getInstance(model->getRenderables()[0]));
        EXPECT_EQ(rm.getMaterialInstanceAt(rm.getInstance(model->getRenderables()[0]), 0),
                  rm.getMaterialInstanceAt(source, 0));
    }
}

// A document need not list a scene. The loader makes shared copies only of documents that do
// (without one it ended the program), so such a model loads on its own and clones as before.
TEST_F(GltfLoaderTest, AModelWithoutASceneLoadsAndClones) {
    const ResourcePtr model = loadFile("no_scene.gltf");
    ASSERT_TRUE(model);
    std::unique_ptr<Tarn::ModelAsset> clone(model->getAsset()->clone());
    EXPECT_TRUE(clone);
}

TEST_F(GltfLoaderTest, ACloneAnimatesItsOwnNodes) {
    const ResourcePtr model = loadFile("animated.gltf");
    ASSERT_TRUE(model);
    std::unique_ptr<Tarn::ModelAsset> clone(model->getAsset()->clone());
    ASSERT_TRUE(clone->animator);
    utils::NameComponentManager& names = *mContext.getNameManager();
    utils::Entity spinner;
    for (utils::Entity e : clone->entities) {
        if (names.hasComponent(e) &&
            std::string(names.getName(names.getInstance(e))) == "spinner") {
            spinner = e;
        }
    }
    ASSERT_FALSE(spinner.isNull());
    const mat4f before = local(named(*model, "spinner"));
    clone->animator->applyAnimation("spin", 1.0f);
    ExpectMatrixNear(local(spinner), Trs({1, 2, 3}, 90, 2), "clone spinner");
    ExpectMatrixNear(local(named(*model, "spinner")), before, "model spinner");
    clone.reset();
}

TEST_F(GltfLoaderTest, AnimationsPoseNodesAtTheirTimes) {
    const ResourcePtr model = loadFile("animated.gltf");
    ASSERT_TRUE(model);
    Tarn::AnimatorImpl* animator = model->getAnimator();
    ASSERT_TRUE(animator);
    std::vector<std::string> names;
    animator->getAnimationNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"spin", "slide", "", "pulse"}));
    EXPECT_TRUE(animator->hasAnimation(""));
    EXPECT_FALSE(animator->hasAnimation("Spin"));
    EXPECT_FLOAT_EQ(animator->getAnimationDuration("spin"), 2.0f);
    EXPECT_FLOAT_EQ(animator->getAnimationDuration("pulse"), 0.0f); // one key: no duration
    EXPECT_FLOAT_EQ(animator->getAnimationDuration("missing"), 0.0f);

    const utils::Entity spinner = named(*model, "spinner");
    const utils::Entity slider = named(*model, "slider");
    const utils::Entity hopper = named(*model, "hopper");
    // Rotation only: the node keeps its own translation (1, 2, 3) and scale 2.
    struct SpinCase {
        float time;
        float degrees;
    };
    for (const SpinCase& c : {SpinCase{0.0f, 0},
                              {0.5f, 45},
                              {1.0f, 90},
                              {1.5f, 135},
                              {2.0f, 0},
                              {3.0f, 90},
                              {-0.5f, 0}}) {
        animator->applyAnimation("spin", c.time);
        ExpectMatrixNear(local(spinner), Trs({1, 2, 3}, c.degrees, 2),
                         ("spin at " + std::to_string(c.time)).c_str());
    }
    // Step: the preceding key until the next key time is passed.
    struct SlideCase {
        float time;
        float x;
    };
    for (const SlideCase& c : {SlideCase{0.5f, 0}, {1.0f, 0}, {1.5f, 1}, {1.99f, 1}}) {
        animator->applyAnimation("slide", c.time);
        ExpectMatrixNear(local(slider), mat4f::translation(float3{c.x, 0, 0}),
                         ("slide at " + std::to_string(c.time)).c_str());
    }
    // Cubic spline halfway (u = 0.5, d = 2): 0.125 * 2 * 3 + 0.5 * 4 + 0.125 * 2 * 3 = 3.5; the
    // node keeps its own rotation.
    animator->applyAnimation("", 1.0f);
    ExpectMatrixNear(local(hopper), Trs({0, 3.5f, 0}, 90, 1), "hop at 1");
    // A one-key sampler never applies.
    const mat4f slid = local(slider);
    animator->applyAnimation("pulse", 0.5f);
    ExpectMatrixNear(local(slider), slid, "pulse");
    // Time 0 of every animation in order.
    animator->resetPose();
    ExpectMatrixNear(local(spinner), Trs({1, 2, 3}, 0, 2), "reset spinner");
    ExpectMatrixNear(local(hopper), Trs({0, 0, 0}, 90, 1), "reset hopper");
}

TEST_F(GltfLoaderTest, SkinsAndMorphTargetsAreDescribedForTheEngine) {
    const ResourcePtr skinned = loadFile("skinned.gltf");
    ASSERT_TRUE(skinned);
    const Tarn::ModelAsset& asset = *skinned->getAsset();
    ASSERT_EQ(asset.skins.size(), 1u);
    const Tarn::ModelAsset::Skin& skin = asset.skins[0];
    EXPECT_EQ(skin.name, "legs");
    ASSERT_EQ(skin.joints.size(), 2u);
    EXPECT_EQ(skin.joints[0], named(*skinned, "hip"));
    EXPECT_EQ(skin.joints[1], named(*skinned, "knee"));
    EXPECT_EQ(skin.targets, std::vector<utils::Entity>{named(*skinned, "strip")});
    ASSERT_EQ(skin.inverseBindMatrices.size(), 2u);
    ExpectMatrixNear(skin.inverseBindMatrices[0], mat4f::translation(float3{1, 0, 0}), "bind 0");
    ASSERT_EQ(asset.renderableRecords.size(), 1u);
    EXPECT_EQ(asset.renderableRecords[0].skin, 0);
    // Bending runs through the bone update (the bones themselves stay inside the engine).
    skinned->getAnimator()->applyAnimation("bend", 0.5f);
    skinned->getAnimator()->updateBoneMatrices();
    ExpectMatrixNear(local(named(*skinned, "knee")), Trs({1, 0, 0}, 45, 1), "knee");

    const ResourcePtr morph = loadFile("morph.gltf");
    ASSERT_TRUE(morph);
    const auto& record = morph->getAsset()->renderableRecords.at(0);
    EXPECT_EQ(record.morphTargetCount, 4u); // five weights on the node, four kept
    EXPECT_FLOAT_EQ(record.morphWeights[0], 0.1f);
    EXPECT_FLOAT_EQ(record.morphWeights[3], 0.4f);
    EXPECT_EQ(record.skin, -1);
    // A weights animation leaves the node's own transform as it is.
    const utils::Entity flag = named(*morph, "flag");
    morph->getAnimator()->applyAnimation("wave", 0.5f);
    ExpectMatrixNear(local(flag), mat4f(), "flag");
}

TEST_F(GltfLoaderTest, SparseAccessorsAnimateAsTheirDenseEquivalents) {
    // sparse_animated.gltf is animated.gltf with sparse outputs ("spin": a buffer view and a
    // sparse part with 8-bit indices; "slide": no buffer view, a sparse part with 16-bit ones).
    const ResourcePtr dense = loadFile("animated.gltf");
    const ResourcePtr sparse = loadFile("sparse_animated.gltf");
    ASSERT_TRUE(dense && sparse);
    ASSERT_TRUE(dense->getAnimator() && sparse->getAnimator());
    for (const char* animation : {"spin", "slide"}) {
        for (float time : {0.0f, 0.5f, 1.0f, 1.25f, 2.0f}) {
            SCOPED_TRACE(std::string(animation) + " at " + std::to_string(time));
            dense->getAnimator()->applyAnimation(animation, time);
            sparse->getAnimator()->applyAnimation(animation, time);
            for (const char* node : {"spinner", "slider"}) {
                ExpectMatrixNear(local(named(*sparse, node)), local(named(*dense, node)), node);
            }
        }
    }
    // The sparse moves are really there: from 1 s on the slider stands a unit along x.
    sparse->getAnimator()->applyAnimation("slide", 1.5f);
    EXPECT_NEAR(local(named(*sparse, "slider"))[3][0], 1.0f, 1e-5f);

    // Skins and morph weights: sparse_skinned_morph.gltf holds skinned.gltf's skin with sparse
    // inverse bind matrices and morph.gltf's weights animation with a sparse output.
    const ResourcePtr skinned = loadFile("skinned.gltf");
    const ResourcePtr mixed = loadFile("sparse_skinned_morph.gltf");
    ASSERT_TRUE(skinned && mixed);
    ASSERT_EQ(mixed->getAsset()->skins.size(), 1u);
    const auto& expected = skinned->getAsset()->skins[0].inverseBindMatrices;
    const auto& actual = mixed->getAsset()->skins[0].inverseBindMatrices;
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t j = 0; j < actual.size(); ++j) {
        ExpectMatrixNear(actual[j], expected[j], "inverse bind matrix");
    }
    skinned->getAnimator()->applyAnimation("bend", 0.5f);
    mixed->getAnimator()->applyAnimation("bend", 0.5f);
    ExpectMatrixNear(local(named(*mixed, "knee")), local(named(*skinned, "knee")), "knee");

    std::string error;
    auto parse = [&](const char* name) {
        return Tarn::GltfDocument::parse(ReadBytes(Fixture(name)), false, error);
    };
    auto morph = parse("morph.gltf");
    auto sparseMorph = parse("sparse_skinned_morph.gltf");
    ASSERT_TRUE(morph && sparseMorph) << error;
    ASSERT_TRUE(morph->resolveBuffers(std::string(TESSARY_TEST_DATA_DIR) + "/resources", error));
    ASSERT_TRUE(
            sparseMorph->resolveBuffers(std::string(TESSARY_TEST_DATA_DIR) + "/resources", error));
    std::vector<float> denseWeights, sparseWeights;
    ASSERT_TRUE(morph->readFloats(morph->getAnimations()[0].samplers[0].output, denseWeights));
    ASSERT_TRUE(sparseMorph->readFloats(sparseMorph->getAnimations()[1].samplers[0].output,
                                        sparseWeights));
    EXPECT_EQ(sparseWeights, denseWeights);
}

TEST_F(GltfLoaderTest, SparsePartsOutsideTheirAccessorAreRefused) {
    // A sparse index past the accessor's count refuses the document once its buffers are read;
    // a sparse part that names no buffer view refuses it at once.
    auto document = [](const std::string& sparse) {
        const std::string json =
                R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":8,)"
                R"("uri":"data:application/octet-stream;base64,BQAAAAAAgD8="}],)"
                R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":2},)"
                R"({"buffer":0,"byteOffset":4,"byteLength":4}],)"
                R"("accessors":[{"componentType":5126,"count":3,"type":"SCALAR",)" +
                sparse + "}]}";
        return std::vector<std::uint8_t>(json.begin(), json.end());
    };
    std::string error;
    // Index 5 into three elements.
    auto outside = Tarn::GltfDocument::parse(
            document(R"("sparse":{"count":1,"indices":{"bufferView":0,"componentType":5123},)"
                     R"("values":{"bufferView":1}})"),
            false, error);
    ASSERT_TRUE(outside) << error;
    // The indices are read with the buffers: the document is refused there, saying why.
    EXPECT_FALSE(outside->resolveBuffers("", error));
    EXPECT_EQ(error, "accessor 0 has sparse index 5 beyond its 3 elements");
    EXPECT_FALSE(Tarn::GltfDocument::parse(
            document(R"("sparse":{"count":1,"indices":{"componentType":5123},)"
                     R"("values":{"bufferView":1}})"),
            false, error));
}

TEST_F(GltfLoaderTest, AnInvalidChannelLeavesTheAnimatorWithoutAnimations) {
    nlohmann::json document = nlohmann::json::parse(ReadBytes(Fixture("animated.gltf")));
    // Weights on a node without a mesh.
    document["animations"][0]["channels"].push_back(
            {{"sampler", 0}, {"target", {{"node", 1}, {"path", "weights"}}}});
    const std::string text = document.dump();
    const ResourcePtr resource(mLoader.load(text.data(), text.size(), nullptr));
    ASSERT_TRUE(resource);
    ASSERT_TRUE(resource->getAnimator());
    EXPECT_EQ(resource->getAnimator()->getAnimationCount(), 0u);
    EXPECT_FALSE(resource->getAnimator()->hasAnimation("spin"));
    resource->getAnimator()->resetPose(); // does nothing
}

} // namespace

namespace {

TEST(ApplicationConfigProvider, RegistersTheLoadersByTheirConfigurationNames) {
    Tarn::Context context{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::ApplicationConfigProvider provider;
    for (const char* name : {"KTX", "GLTF", "Image"})
        EXPECT_TRUE(provider.makeLoader(name, context)) << name;
    EXPECT_FALSE(provider.makeLoader("gltf", context));
    Tarn::ResourceRegistry& registry = *context.getResourceRegistry();
    EXPECT_TRUE(dynamic_cast<Tarn::LoaderKTX*>(registry.findLoader("ktx")));
    EXPECT_TRUE(dynamic_cast<Tarn::LoaderGLTF*>(registry.findLoader("glb")));
    EXPECT_EQ(registry.findLoader("gltf"), registry.findLoader("glb"));
    EXPECT_TRUE(dynamic_cast<Tarn::LoaderImage*>(registry.findLoader("jpeg")));
    EXPECT_EQ(registry.findLoader("PNG"), nullptr);
    // Through the registry, a model by path.
    std::unique_ptr<Tarn::Resource> cube(
            registry.load(std::string(TESSARY_TEST_DATA_DIR) + "/resources/cube_assimp.glb"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->getKind(), Tarn::ResourceKind::MODEL);
}

} // namespace

namespace {

// A folder of its own, removed with it.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const char* name)
        : path(std::filesystem::temp_directory_path() /
               (std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

// A GLB of a JSON chunk alone: its buffers are files beside it.
std::string JsonOnlyGlb(std::string json) {
    while (json.size() % 4) json += ' ';
    std::string out = "glTF";
    auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(2);
    u32(std::uint32_t(20 + json.size()));
    u32(std::uint32_t(json.size()));
    out += "JSON";
    return out + json;
}

// The textured quad beside a second quad of its own (node "second") whose data lie in a buffer
// file of their own, "second.bin".
nlohmann::json TwoBufferQuads() {
    nlohmann::json doc = nlohmann::json::parse(ReadBytes(Fixture("textured_quad.gltf")));
    doc["buffers"].push_back({{"uri", "second.bin"}, {"byteLength", 140}});
    const std::size_t views = doc["bufferViews"].size();
    const std::size_t accessors = doc["accessors"].size();
    for (std::size_t v = 0; v < views; ++v) {
        nlohmann::json view = doc["bufferViews"][v];
        view["buffer"] = 1;
        doc["bufferViews"].push_back(view);
    }
    for (std::size_t a = 0; a < accessors; ++a) {
        nlohmann::json accessor = doc["accessors"][a];
        accessor["bufferView"] = accessor["bufferView"].get<int>() + int(views);
        doc["accessors"].push_back(accessor);
    }
    nlohmann::json mesh = doc["meshes"][0];
    for (auto& [name, accessor] : mesh["primitives"][0]["attributes"].items())
        accessor = accessor.get<int>() + int(accessors);
    mesh["primitives"][0]["indices"] = mesh["primitives"][0]["indices"].get<int>() + int(accessors);
    doc["meshes"].push_back(mesh);
    doc["nodes"].push_back({{"name", "second"}, {"mesh", 1}, {"translation", {3, 0, 0}}});
    doc["scenes"][0]["nodes"].push_back(1);
    return doc;
}

} // namespace

// A model is not lost for a file beside it that cannot be read: a picture that is missing or
// is no picture leaves its material untextured, a missing or short buffer file leaves out the
// parts in it, each with a warning naming the file, and copies of what is left draw as the
// model does (the engine's reader ended the program on a copy of a model whose picture it
// could not read).
TEST_F(GltfLoaderTest, FilesThatCannotBeReadAreLeftOutOfTheModelWithAWarning) {
    const auto text = [](const std::vector<std::uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string bin = text(ReadBytes(Fixture("textured_quad.bin")));
    const std::string png = text(ReadBytes(Fixture("red_green.png")));
    const struct {
        const char* name;
        bool binary;           // written as house.glb, else as house.gltf
        const char* image;     // what lies at the picture's place (null: nothing)
        const char* secondBin; // what lies at second.bin (null: nothing)
        std::size_t renderables;
        const char* warning; // "" for none
    } cases[] = {
            {"all there", false, "png", "bin", 2, ""},
            {"picture missing", false, nullptr, "bin", 2,
             "image file \"house%20walls.png\" is not found: the model is drawn without it"},
            {"picture missing beside a GLB", true, nullptr, "bin", 2,
             "image file \"house%20walls.png\" is not found: the model is drawn without it"},
            {"picture of no known kind", false, "text", "bin", 2,
             "image file \"house%20walls.png\" is no PNG or JPEG picture"},
            {"buffer missing", false, "png", nullptr, 1,
             "buffer file \"second.bin\" is not found: the parts of the model in it are left out"},
            {"buffer short", true, "png", "short", 1,
             "buffer file \"second.bin\" holds 40 of its 140 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("tessary-gltf-unreadable-files");
        nlohmann::json doc = TwoBufferQuads();
        doc["images"][0]["uri"] = "house%20walls.png"; // a name with a space, escaped
        folder.write("textured_quad.bin", bin);
        if (c.image)
            folder.write("house walls.png", std::string(c.image) == "png" ? png : "not a picture");
        if (c.secondBin) {
            folder.write("second.bin", std::string(c.secondBin) == "bin" ? bin : bin.substr(0, 40));
        }
        const std::string file = c.binary ? folder.write("house.glb", JsonOnlyGlb(doc.dump()))
                                          : folder.write("house.gltf", doc.dump());
        TarnTest::LogCapture log;
        const ResourcePtr model(mLoader.load(utils::Path(file), nullptr));
        ASSERT_TRUE(model) << log.all();
        EXPECT_EQ(model->getRenderableCount(), c.renderables);
        if (*c.warning) {
            EXPECT_TRUE(
                    log.contains(std::string("LoaderGLTF::load() -> ") + file + ": " + c.warning))
                    << log.all();
        } else {
            EXPECT_FALSE(log.contains("LoaderGLTF::load()")) << log.all();
        }
        // Placed twice, as the editor does for two items of the model.
        std::vector<Tarn::Resource*> made(2, nullptr);
        ASSERT_EQ(model->createInstances(made.data(), 1), 1u);
        ASSERT_EQ(model->createInstances(made.data() + 1, 1), 1u);
        const std::vector<ResourcePtr> copies(made.begin(), made.end());
        for (const ResourcePtr& copy : copies) {
            EXPECT_EQ(copy->getRenderableCount(), c.renderables);
        }
        // And cloned.
        const std::unique_ptr<Tarn::ModelAsset> clone(model->getAsset()->clone());
        EXPECT_EQ(clone->renderables.size(), c.renderables);
    }
}

// What the engine's reader is given: no texture of a picture that cannot be read, and a buffer
// that cannot be read neither named nor read from.
TEST_F(GltfLoaderTest, TheRewrittenDocumentNamesNothingThatCannotBeRead) {
    ScratchFolder folder("tessary-gltf-rewritten");
    nlohmann::json doc = TwoBufferQuads();
    doc["materials"][0]["emissiveTexture"] = {{"index", 0}};
    doc["materials"][0]["extensions"]["KHR_materials_clearcoat"] = {
            {"clearcoatTexture", {{"index", 0}}}, {"clearcoatFactor", 1}};
    doc["images"][0]["uri"] = "gone.png";
    const std::vector<std::uint8_t> bytes = [&] {
        const std::string text = doc.dump();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    std::filesystem::copy_file(Fixture("textured_quad.bin"), folder.path / "textured_quad.bin");
    std::string error;
    const auto document = Tarn::GltfDocument::parse(bytes, false, error);
    ASSERT_TRUE(document) << error;
    ASSERT_TRUE(document->resolveBuffers(folder.path.string(), error)) << error;
    document->resolveImages(folder.path.string());
    EXPECT_EQ(document->getWarnings().size(), 2u);
    EXPECT_EQ(document->getMeshes().size(), 1u);
    EXPECT_EQ(document->getNodes()[1].mesh, -1);
    std::vector<std::uint8_t> written;
    document->write(written);
    const nlohmann::json out = nlohmann::json::parse(written);
    const nlohmann::json& material = out["materials"][0];
    EXPECT_FALSE(material["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_FALSE(material.contains("emissiveTexture"));
    EXPECT_FALSE(material["extensions"]["KHR_materials_clearcoat"].contains("clearcoatTexture"));
    EXPECT_EQ(material["extensions"]["KHR_materials_clearcoat"]["clearcoatFactor"], 1);
    EXPECT_FALSE(out["images"][0].contains("uri"));
    EXPECT_FALSE(out["buffers"][1].contains("uri"));
    EXPECT_EQ(out["meshes"].size(), 1u);
    EXPECT_FALSE(out["nodes"][1].contains("mesh"));
    EXPECT_EQ(out["nodes"][1]["name"], "second");
}

// The files a document names beside it, for whatever copies or sends the model with them.
TEST(GltfDocumentUris, ExternalFilesAreListedAsWrittenAndFoundDecoded) {
    nlohmann::json doc = TwoBufferQuads();
    doc["images"].push_back({{"uri", "data:image/png;base64,AAAA"}});
    doc["images"].push_back({{"uri", "tex/wall%201.jpg"}});
    const std::string text = doc.dump();
    std::vector<std::string> uris;
    std::string error;
    ASSERT_TRUE(Tarn::GltfDocument::listExternalUris(
            reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), uris, error))
            << error;
    EXPECT_EQ(uris, (std::vector<std::string>{"textured_quad.bin", "second.bin", "red_green.png",
                                              "tex/wall%201.jpg"}));
    const std::vector<std::uint8_t> glb = ReadBytes(Fixture("cube_assimp.glb"));
    ASSERT_TRUE(Tarn::GltfDocument::listExternalUris(glb.data(), glb.size(), uris, error));
    EXPECT_TRUE(uris.empty());
    EXPECT_FALSE(Tarn::GltfDocument::listExternalUris(glb.data(), 30, uris, error));

    EXPECT_EQ(Tarn::GltfDocument::uriToPath("tex/wall%201.jpg", "/m"), "/m/tex/wall 1.jpg");
    EXPECT_EQ(Tarn::GltfDocument::uriToPath("file:///abs/a.png", "/m"), "/abs/a.png");
    EXPECT_EQ(Tarn::GltfDocument::uriToPath("https://example.org/a.png", "/m"), "");
    EXPECT_EQ(Tarn::GltfDocument::uriToPath("data:image/png;base64,AAAA", "/m"), "");
}
