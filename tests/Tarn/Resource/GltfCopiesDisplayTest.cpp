// Placed copies and clones of one glTF model drawn through Filament's OpenGL backend: a hundred
// copies all show, cost about what one model costs, and a clone shows what its source shows.

#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Scene.h"

#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/Path.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Scene/DisplayTestSupport.h"

namespace {

constexpr int kCopiesViewSize = 100;
// Vertices beyond the quad's four, so that the model's geometry weighs 12 MB.
constexpr std::uint32_t kVertexCount = 1u << 20;
constexpr std::size_t kVertexBytes = std::size_t(kVertexCount) * 12;

std::array<int, 3> CopiesPixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
    return Tarn::Testing::PixelAt(pixels, kCopiesViewSize, x, y);
}

void Append(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Append(out, &value, sizeof(value));
}

// A GLB of one unlit red square (-0.4..0.4 in x and y) whose position accessor carries many
// more vertices than the square uses.
std::vector<std::uint8_t> HeavySquareGlb() {
    std::vector<float> positions(std::size_t(kVertexCount) * 3, 0.0f);
    const float corners[4][3] = {
            {-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}};
    std::memcpy(positions.data(), corners, sizeof(corners));
    const std::uint16_t indices[8] = {0, 1, 2, 0, 2, 3, 0, 0}; // two padding entries
    std::vector<std::uint8_t> bin;
    Append(bin, positions.data(), kVertexBytes);
    Append(bin, indices, sizeof(indices));

    char json[2048];
    std::snprintf(
            json, sizeof(json),
            R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_materials_unlit"],)"
            R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"square","mesh":0}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],)"
            R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]},)"
            R"("extensions":{"KHR_materials_unlit":{}}}],)"
            R"("buffers":[{"byteLength":%zu}],)"
            R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":%zu,"target":34962},)"
            R"({"buffer":0,"byteOffset":%zu,"byteLength":12,"target":34963}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":%u,"type":"VEC3",)"
            R"("min":[-0.4,-0.4,0],"max":[0.4,0.4,0]},)"
            R"({"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})",
            bin.size(), kVertexBytes, kVertexBytes, kVertexCount);
    std::string text = json;
    while (text.size() % 4) text += ' ';

    std::vector<std::uint8_t> glb;
    AppendU32(glb, 0x46546C67); // "glTF"
    AppendU32(glb, 2);
    AppendU32(glb, std::uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    AppendU32(glb, std::uint32_t(text.size()));
    AppendU32(glb, 0x4E4F534A); // "JSON"
    Append(glb, text.data(), text.size());
    AppendU32(glb, std::uint32_t(bin.size()));
    AppendU32(glb, 0x004E4942); // "BIN"
    Append(glb, bin.data(), bin.size());
    return glb;
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the heap bytes in use (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Resident memory of the process; with Mesa's software renderer GPU buffers live there too.
std::size_t ResidentBytes() {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks in quarantine and adds shadow memory, so the
    // resident size grows with its own book-keeping: there the heap bytes in use stand for it.
    return __sanitizer_get_current_allocated_bytes();
#else
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE));
#endif
}

void Place(Tarn::Context& context, utils::Entity root, float x, float y) {
    filament::TransformManager& tm = context.getEngine()->getTransformManager();
    tm.setTransform(tm.getInstance(root),
                    filament::math::mat4f::translation(filament::math::float3{x, y, -2}));
}

class GltfCopiesDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<Tarn::Testing::DisplayContext>("tessary-gltf-copies-test",
                                                                  kCopiesViewSize);
        ASSERT_TRUE(display->ready) << "needs an X server: " << SDL_GetError();
        // Orthographic over -5..5 in x and y: ten pixels to a unit.
        display->screen->getCamera()->setProjection(1, -5, 5, -5, 5, 0.1, 100.0);
        loader = std::make_unique<Tarn::LoaderGLTF>(*display->context);
        const Tarn::ResourceOptions binary{Tarn::BINARY_GLTF};
        const std::vector<std::uint8_t> glb = HeavySquareGlb();
        model.reset(loader->load(glb.data(), glb.size(), &binary));
        ASSERT_TRUE(model);
    }
    void TearDown() override {
        model.reset();
        loader.reset();
        display.reset();
    }
    std::vector<std::uint8_t> Draw() {
        return Tarn::Testing::ReadBackFrames(*display->context, *display->screen,
                                             *display->renderer, *display->swapChain,
                                             kCopiesViewSize);
    }
    filament::Scene* scene() { return display->screen->getScene()->getFilamentScene(); }

    std::unique_ptr<Tarn::Testing::DisplayContext> display;
    std::unique_ptr<Tarn::LoaderGLTF> loader;
    std::unique_ptr<Tarn::Resource> model;
};

TEST_F(GltfCopiesDisplay, HundredPlacedCopiesAllDrawAndCostAboutOneModel) {
    Tarn::Context& context = *display->context;
    // One copy placed and drawn: the model's buffers are on the GPU from here on.
    std::vector<Tarn::Resource*> made(100, nullptr);
    ASSERT_EQ(model->createInstances(made.data(), 1), 1u);
    Place(context, made[0]->getRootEntity(), -4.5f, -4.5f);
    scene()->addEntities(made[0]->getEntities(), made[0]->getEntityCount());
    Draw();
    const std::size_t withOne = ResidentBytes();

    ASSERT_EQ(model->createInstances(made.data() + 1, 99), 99u);
    std::vector<std::unique_ptr<Tarn::Resource>> copies(made.begin(), made.end());
    for (int i = 1; i < 100; ++i) {
        Place(context, copies[std::size_t(i)]->getRootEntity(), -4.5f + float(i % 10),
              -4.5f + float(i / 10));
        scene()->addEntities(copies[std::size_t(i)]->getEntities(),
                             copies[std::size_t(i)]->getEntityCount());
    }
    const std::vector<std::uint8_t> pixels = Draw();
    const std::size_t withHundred = ResidentBytes();
    for (const auto& copy : copies) {
        scene()->removeEntities(copy->getEntities(), copy->getEntityCount());
    }

    EXPECT_EQ(loader->getModelsBuilt(), 1u);
    // 99 more copies weigh less than half the geometry of one more model.
    EXPECT_LT(withHundred - std::min(withHundred, withOne), kVertexBytes / 2)
            << "one copy: " << withOne << " bytes resident, a hundred: " << withHundred;
    // Every copy is a red square in the middle of its cell of the grid.
    for (int i = 0; i < 100; ++i) {
        const int x = 5 + 10 * (i % 10);
        const int y = 5 + 10 * (i / 10);
        const std::string what = "copy " + std::to_string(i);
        Tarn::Testing::ExpectColor(CopiesPixel(pixels, x, y), {255, 0, 0}, what.c_str());
    }
    EXPECT_NE(CopiesPixel(pixels, 0, 0), (std::array<int, 3>{255, 0, 0})) << "between the copies";
}

TEST_F(GltfCopiesDisplay, ACloneDrawsWhatItsSourceDraws) {
    std::unique_ptr<Tarn::ModelAsset> clone(model->getAsset()->clone());
    ASSERT_FALSE(clone->renderables.empty());
    Place(*display->context, model->getRootEntity(), -2, 0);
    Place(*display->context, clone->root, 2, 0);
    scene()->addEntities(model->getEntities(), model->getEntityCount());
    scene()->addEntities(clone->entities.data(), clone->entities.size());
    const std::vector<std::uint8_t> pixels = Draw();
    scene()->removeEntities(clone->entities.data(), clone->entities.size());
    scene()->removeEntities(model->getEntities(), model->getEntityCount());

    Tarn::Testing::ExpectColor(CopiesPixel(pixels, 30, 50), {255, 0, 0}, "the source, left");
    Tarn::Testing::ExpectColor(CopiesPixel(pixels, 70, 50), {255, 0, 0}, "the clone, right");
    EXPECT_NE(CopiesPixel(pixels, 50, 50), (std::array<int, 3>{255, 0, 0})) << "between them";
}

} // namespace

// A copy of a textured model placed after the loader built another model draws its texture, as
// one placed before does (it drew nothing but its box: the loader gave it material instances of
// its own, which never got the texture).
TEST_F(GltfCopiesDisplay, ACopyPlacedAfterAnotherModelLoadedDrawsItsTexture) {
    const std::string quad = std::string(TESSARY_TEST_DATA_DIR) + "/resources/textured_quad.gltf";
    std::unique_ptr<Tarn::Resource> textured(loader->load(utils::Path(quad), nullptr));
    ASSERT_TRUE(textured);
    Tarn::Resource* made[2] = {};
    ASSERT_EQ(textured->createInstances(&made[0], 1), 1u);
    const std::string other = std::string(TESSARY_TEST_DATA_DIR) + "/resources/cube_assimp.glb";
    std::unique_ptr<Tarn::Resource> another(loader->load(utils::Path(other), nullptr));
    ASSERT_TRUE(another);
    ASSERT_EQ(textured->createInstances(&made[1], 1), 1u);
    std::unique_ptr<Tarn::Resource> before(made[0]);
    std::unique_ptr<Tarn::Resource> after(made[1]);
    Place(*display->context, before->getRootEntity(), -2, 0);
    Place(*display->context, after->getRootEntity(), 2, 0);
    for (Tarn::Resource* copy : {before.get(), after.get()})
        scene()->addEntities(copy->getEntities(), copy->getEntityCount());
    const std::vector<std::uint8_t> pixels = Draw();
    for (Tarn::Resource* copy : {before.get(), after.get()})
        scene()->removeEntities(copy->getEntities(), copy->getEntityCount());

    // Each copy spans 20 pixels around its place: its picture's left half red, its right green.
    for (const auto& [centre, what] :
         {std::pair{30, "placed before"}, std::pair{70, "placed after"}}) {
        SCOPED_TRACE(what);
        Tarn::Testing::ExpectColor(CopiesPixel(pixels, centre - 5, 50), {255, 0, 0}, "left half");
        Tarn::Testing::ExpectColor(CopiesPixel(pixels, centre + 5, 50), {0, 255, 0}, "right half");
    }
}
