/*
 * Checks the shadow plane's vertices, its Filament renderable and the light wrapper, all without
 * drawing. The geometry tests need no context: they pass hand-made clip-to-world matrices to the
 * vertex builder and compare the corners with values worked out from the frustum's slope. The
 * other tests run on a no-op backend, make their changes through the Tarn objects and read the
 * results back from Filament's own managers. A plane has to be set on the scene and the screen
 * updated before there is a renderable to read.
 */
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Light.h"
#include "Tarn/Scene/LightInstance.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ShadowPlane.h"

#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <filament/RenderableManager.h>

#include <gtest/gtest.h>

#include <memory>

using namespace filament::math;

namespace {

// Column-major, so m[2][3] = -1 puts -z into w for the perspective divide. The off-centre terms
// m[2][0] and m[2][1] stay zero, so the result is right only when l = -r and b = -t.
mat4f glFrustum(float l, float r, float b, float t, float n, float f) {
    mat4f m(0.0f);
    m[0][0] = 2 * n / (r - l);
    m[1][1] = 2 * n / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1;
    m[3][2] = -2 * f * n / (f - n);
    return m;
}

// Clip to world for a camera with the given model matrix and a symmetric frustum.
mat4f clipToWorld(const mat4f& model, float near = 0.1f, float far = 100.0f) {
    // Undoes the projection first, then places the camera in the world. At near 0.1 the scale is 2
    // * 0.1 / 0.2 = 1, so the frustum's edges move one unit sideways per unit of depth; another
    // near value changes that slope and the distances expected below.
    return model * inverse(glFrustum(-0.1f, 0.1f, -0.1f, 0.1f, near, far));
}

TEST(ShadowPlaneGeometry, CoversTheVisiblePartOfThePlane) {
    std::vector<Tarn::ShadowPlaneVertex> vertices;
    // Straight down from y = 10 (the camera's -z along world -y).
    const mat4f down =
            mat4f::translation(float3{0, 10, 0}) * mat4f::rotation(-1.5707964f, float3{1, 0, 0});
    Tarn::buildShadowPlaneVertices(false, -0.05f, clipToWorld(down), vertices);
    ASSERT_EQ(vertices.size(), 4u);
    const float reach = (10.0f + 0.05f); // frustum slope 1 at near 0.1
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(vertices[i].position.y, -0.05f, 1e-4f) << i;
        EXPECT_NEAR(std::abs(vertices[i].position.x), reach, 1e-2f) << i;
        EXPECT_NEAR(std::abs(vertices[i].position.z), reach, 1e-2f) << i;
    }
    // Vertex 0 is the bottom-left corner of the screen, vertex 3 the top right.
    EXPECT_LT(vertices[0].position.x, 0.0f);
    EXPECT_GT(vertices[3].position.x, 0.0f);
    EXPECT_FLOAT_EQ(vertices[3].uv.x, 1.0f);
    // Vertex 2 is thus the top left, which leaves 1 as the bottom right: bottom row first, then
    // the top.
    EXPECT_FLOAT_EQ(vertices[2].uv.y, 1.0f);

    // Looking at the horizon from y = 1: the top corners miss the plane before the far plane
    // and become the far points with their up component 0; the bottom ones lie on the plane.
    const mat4f level =
            mat4f::translation(float3{0, 1, 0}) * mat4f::rotation(-0.3f, float3{1, 0, 0});
    // The edges open 45 degrees and the camera is pitched down by 0.3 radians, about 17 degrees,
    // so the top rays still climb by some 28 degrees and never come down to the plane.
    Tarn::buildShadowPlaneVertices(false, -0.05f, clipToWorld(level), vertices);
    EXPECT_NEAR(vertices[0].position.y, -0.05f, 1e-4f);
    EXPECT_NEAR(vertices[1].position.y, -0.05f, 1e-4f);
    EXPECT_EQ(vertices[2].position.y, 0.0f);
    EXPECT_EQ(vertices[3].position.y, 0.0f);
    // The far corner is near (100, 100, -100) in camera space; the pitch takes its z to about
    // -125. Only the up component is replaced.
    EXPECT_LT(vertices[3].position.z, -50.0f);

    // Z up: the quad lies on z = offset.
    const mat4f downZ = mat4f::translation(float3{0, 0, 10});
    Tarn::buildShadowPlaneVertices(true, 0.5f, clipToWorld(downZ), vertices);
    // Goes over the whole reused vector, so corners left from an earlier call would fail here.
    for (const auto& v : vertices) EXPECT_NEAR(v.position.z, 0.5f, 1e-4f);

    // Corner rays parallel to the plane put their vertices at the origin: an orthographic view
    // along the plane.
    const mat4f ortho = mat4f::translation(float3{0, 5, 0}) *
                        inverse(mat4f::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f));
    Tarn::buildShadowPlaneVertices(false, -0.05f, ortho, vertices);
    for (const auto& v : vertices) EXPECT_EQ(v.position, float3(0.0f));
}

TEST(ShadowPlaneGeometry, PackedTangentFrameOfThePlusYPlane) {
    const std::int16_t* frame = Tarn::ShadowPlane::packedTangentFrame();
    // 23170 is 32767 * 0.7071 rounded. Read as x, y, z, w this quaternion turns +z onto +y, the
    // plane's normal. Negating all four would give the same rotation, but Filament takes the
    // bitangent's direction from the sign of w, so the signs matter.
    EXPECT_EQ(frame[0], 23170);
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[3], -23170);
}

// Gives each test its own context. Tests destroy what they made before they end, while the context
// still exists.
class LightAndPlaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    }
    void TearDown() override { mContext.reset(); }
    std::unique_ptr<Tarn::Context> mContext;
};

TEST_F(LightAndPlaneTest, PlaneBuildsItsRenderableAtItsFirstUpdate) {
    auto* screen = new Tarn::Screen(*mContext, nullptr);
    screen->setViewport(0, 0, 64, 64);
    screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen->getCamera()->setModelMatrix(mat4::translation(double3(0, 5, 0)) *
                                        mat4::rotation(-1.5707963, double3(1, 0, 0)));
    Tarn::ShadowPlane* plane = Tarn::ShadowPlane::create(*mContext);
    Tarn::ShadowPlane* second = Tarn::ShadowPlane::create(*mContext);
    ASSERT_NE(mContext->findMaterial(Tarn::ShadowPlane::kMaterialName), nullptr);
    // Each plane needs its own material instance, or parameters set for one would show on the
    // other.
    EXPECT_NE(plane->getRenderable().materialInstance, second->getRenderable().materialInstance);
    auto& renderables = *mContext->getRenderableManager();
    // create() makes the entity but no renderable yet; the first update adds it.
    EXPECT_FALSE(renderables.getInstance(plane->getEntity()));

    screen->getScene()->setShadowPlane(plane);
    screen->update();
    auto instance = renderables.getInstance(plane->getEntity());
    ASSERT_TRUE(instance);
    EXPECT_TRUE(renderables.isShadowReceiver(instance));
    EXPECT_FALSE(renderables.isShadowCaster(instance));
    const filament::Box box = renderables.getAxisAlignedBoundingBox(instance);
    EXPECT_NEAR(box.center.y, -0.05f, 1e-4f);
    // From 5 down to -0.05 is 5.05. create() was given no camera here, so the extent shows that
    // the plane follows the camera of the screen being updated.
    EXPECT_NEAR(box.halfExtent.x, 5.05f, 1e-2f); // slope 1 from y = 5 down to the plane
    plane->setOffset(-1.0f);
    screen->update();
    // Reads through the instance fetched after the first update, so a new offset has to change the
    // existing renderable and not replace it.
    EXPECT_NEAR(renderables.getAxisAlignedBoundingBox(instance).center.y, -1.0f, 1e-4f);
    // Taken out of the scene first, so that the scene doesn't keep a pointer to a destroyed plane.
    screen->getScene()->setShadowPlane(nullptr);
    mContext->destroy(plane);
    mContext->destroy(second);
}

TEST_F(LightAndPlaneTest, LightInstanceForwardsToTheLightManager) {
    Tarn::Light* sun = Tarn::createLight(*mContext, true, true);
    Tarn::Light* directional = Tarn::createLight(*mContext, false, false);
    filament::LightManager& lights = *mContext->getLightManager();
    EXPECT_EQ(lights.getType(lights.getInstance(sun->entity)), filament::LightManager::Type::SUN);
    EXPECT_EQ(lights.getType(lights.getInstance(directional->entity)),
              filament::LightManager::Type::DIRECTIONAL);

    Tarn::LightInstance light = Tarn::getLightInstance(*mContext, *sun);
    ASSERT_TRUE(light.isValid());
    light.setColor(0.5f, 0.5f, 0.5f);
    // Colours are given in sRGB and stored linear: ((0.5 + 0.055) / 1.055)^2.4 is about 0.214.
    EXPECT_NEAR(lights.getColor(lights.getInstance(sun->entity)).r, 0.214f, 1e-3f);
    light.setShadowCaster(true);
    EXPECT_TRUE(light.isShadowCaster());
    // Qualities 0 to 3 double the map size from 512 to 4096; a value out of range gives 1024.
    // Since 7 follows 3, a call that was ignored would leave 4096 and fail.
    for (auto [quality, size] :
         {std::pair{0, 512u}, {1, 1024u}, {2, 2048u}, {3, 4096u}, {7, 1024u}}) {
        light.setShadowQuality(std::uint8_t(quality));
        EXPECT_EQ(lights.getShadowOptions(lights.getInstance(sun->entity)).mapSize, size)
                << quality;
    }
    light.setDirection(0, -1, 0);
    EXPECT_FLOAT_EQ(lights.getDirection(lights.getInstance(sun->entity)).y, -1.0f);
    light.setIntensity(50000.0f);
    EXPECT_FLOAT_EQ(lights.getIntensity(lights.getInstance(sun->entity)), 50000.0f);
    mContext->destroy(sun);
    mContext->destroy(directional);
}

} // namespace
