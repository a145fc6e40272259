#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace filament::math;

void ExpectCameraMatrixNear(const mat4& actual, const mat4& expected, double tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance)
                    << "element [" << c << "][" << r << "]";
        }
    }
}

double3 Project(const mat4& p, const double3& eye) {
    const double4 clip = p * double4(eye, 1.0);
    return clip.xyz / clip.w;
}

// A Filament camera component on the noop backend, without an engine context.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        mEngine = filament::Engine::create(filament::Engine::Backend::NOOP);
        ASSERT_NE(mEngine, nullptr);
        mEntity = utils::EntityManager::get().create();
        mComponent = mEngine->createCamera(mEntity);
    }
    void TearDown() override {
        mEngine->destroyCameraComponent(mEntity);
        utils::EntityManager::get().destroy(mEntity);
        filament::Engine::destroy(&mEngine);
    }

    filament::Engine* mEngine = nullptr;
    utils::Entity mEntity;
    filament::Camera* mComponent = nullptr;
};

struct ProjectionCase {
    const char* name;
    int kind;
    double l, r, b, t, n, f;
};

TEST_F(CameraTest, ProjectionsMapTheFrustumOntoClipSpaceAndInvertInClosedForm) {
    const ProjectionCase cases[] = {
            {"symmetric perspective", 0, -0.1, 0.1, -0.075, 0.075, 0.1, 1000.0},
            {"asymmetric perspective", 0, -0.3, 0.1, -0.05, 0.2, 0.5, 80.0},
            {"deep perspective", 0, -0.01, 0.01, -0.01, 0.01, 0.01, 1.0e6},
            {"orthographic", 1, -640.0, 640.0, -400.0, 400.0, 1.0, 10.0},
            {"off-center orthographic", 1, 10.0, 30.0, -5.0, 45.0, -100.0, 100.0},
            {"any other kind is orthographic", 7, -2.0, 2.0, -1.0, 1.0, 0.5, 4.0},
    };
    Tarn::Camera camera(mComponent);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setProjection(c.kind, c.l, c.r, c.b, c.t, c.n, c.f);
        const mat4 p = camera.getProjectionMatrix();
        EXPECT_EQ(camera.isOrthographic(), c.kind != 0);

        // Frustum corners on the near and far planes land on the clip-space cube's corners.
        const double farScale = c.kind == 0 ? c.f / c.n : 1.0;
        for (int corner = 0; corner < 8; ++corner) {
            const double sx = (corner & 1) ? 1.0 : -1.0;
            const double sy = (corner & 2) ? 1.0 : -1.0;
            const double sz = (corner & 4) ? 1.0 : -1.0;
            const double scale = sz > 0 ? farScale : 1.0;
            const double3 eye{(sx > 0 ? c.r : c.l) * scale, (sy > 0 ? c.t : c.b) * scale,
                              sz > 0 ? -c.f : -c.n};
            const double3 ndc = Project(p, eye);
            EXPECT_NEAR(ndc.x, sx, 1e-9);
            EXPECT_NEAR(ndc.y, sy, 1e-9);
            EXPECT_NEAR(ndc.z, sz, 1e-9);
        }

        ExpectCameraMatrixNear(p * camera.getInverseProjectionMatrix(), mat4(), 1e-12);
        ExpectCameraMatrixNear(camera.getInverseProjectionMatrix() * p, mat4(), 1e-12);
    }
}

TEST_F(CameraTest, ScalingAndShiftAreFoldedIntoTheReadBack) {
    Tarn::Camera camera(mComponent);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        camera.setProjection(kind, -0.2, 0.2, -0.1, 0.1, 0.1, 100.0);
        camera.setScaling({1.0, 1.0});
        mComponent->setShift({0.0, 0.0});
        const mat4 plain = camera.getProjectionMatrix();

        camera.setScaling({0.5, 0.5});
        mat4 scaled = camera.getProjectionMatrix();
        EXPECT_DOUBLE_EQ(scaled[0][0], plain[0][0] * 0.5);
        EXPECT_DOUBLE_EQ(scaled[1][1], plain[1][1] * 0.5);
        EXPECT_EQ(camera.getScaling(), double4(0.5, 0.5, 1.0, 1.0));

        // A shift moves every clip-space point by the same offset, and the read-back is the
        // matrix Filament renders with.
        mComponent->setShift({0.25, -0.5});
        camera.setProjection(kind, -0.2, 0.2, -0.1, 0.1, 0.1, 100.0);
        const mat4 shifted = camera.getProjectionMatrix();
        ExpectCameraMatrixNear(shifted, mComponent->getProjectionMatrix(), 0.0);
        const double3 near{0.03, -0.02, -0.5}, far{-0.01, 0.04, -50.0};
        const double3 offsetNear = Project(shifted, near) - Project(scaled, near);
        const double3 offsetFar = Project(shifted, far) - Project(scaled, far);
        EXPECT_GT(std::abs(offsetNear.x), 0.1);
        EXPECT_NEAR(distance(offsetNear, offsetFar), 0.0, 1e-12);
        ExpectCameraMatrixNear(shifted * camera.getInverseProjectionMatrix(), mat4(), 1e-12);
    }
}

TEST_F(CameraTest, ConstructionRendersWithTheFiniteCullingProjection) {
    mComponent->setProjection(60.0, 1.5, 0.25, 500.0);
    // Filament renders with an infinite far plane until the wrapper takes the component over.
    EXPECT_NE(mComponent->getProjectionMatrix(), mComponent->getCullingProjectionMatrix());
    Tarn::Camera camera(mComponent);
    EXPECT_EQ(mComponent->getProjectionMatrix(), mComponent->getCullingProjectionMatrix());
    ExpectCameraMatrixNear(camera.getProjectionMatrix(), mComponent->getCullingProjectionMatrix(),
                           0.0);
    EXPECT_FLOAT_EQ(mComponent->getCullingFar(), 500.0f);

    // Scaling and shift already on the component are kept, not applied a second time.
    mComponent->setProjection(45.0, 1.0, 0.5, 50.0);
    mComponent->setScaling({0.5, 2.0});
    mComponent->setShift({0.125, -0.25});
    const mat4 culling = mComponent->getCullingProjectionMatrix();
    Tarn::Camera again(mComponent);
    ExpectCameraMatrixNear(mComponent->getCullingProjectionMatrix(), culling, 1e-15);
    ExpectCameraMatrixNear(mComponent->getProjectionMatrix(), culling, 1e-15);
    ExpectCameraMatrixNear(again.getProjectionMatrix(), culling, 1e-15);
}

TEST_F(CameraTest, KeepsFarAwayPosesInDoublePrecision) {
    const double3 position{1234567.891, 0.1, -7654321.123};
    const mat4 rigid[] = {
            mat4::translation(position),
            mat4(mat3::rotation(0.7, normalize(double3(1, 2, 3))), position),
            mat4(mat3::rotation(-2.5, double3(0, 1, 0)), double3(-3.5, 12.25, 0.125)),
    };
    Tarn::Camera camera(mComponent);
    for (const auto& model : rigid) {
        camera.setModelMatrix(model);
        EXPECT_EQ(camera.getModelMatrix(), model);
        ExpectCameraMatrixNear(camera.computeViewMatrix() * camera.getModelMatrix(), mat4(), 1e-9);
        ExpectCameraMatrixNear(camera.getModelMatrix() * camera.computeViewMatrix(), mat4(), 1e-9);
    }

    // With the origin next to the camera, Filament receives a small, exact offset.
    camera.setModelMatrix(mat4::translation(position));
    camera.setOrigin({1234567.0, 0.0, -7654321.0});
    const mat4f handed = mComponent->getModelMatrix();
    EXPECT_NEAR(handed[3].x, 0.891, 1e-6);
    EXPECT_NEAR(handed[3].y, 0.1, 1e-6);
    EXPECT_NEAR(handed[3].z, -0.123, 1e-6);
    EXPECT_EQ(camera.getModelMatrix()[3].xyz, position);
}

TEST_F(CameraTest, DestroyingTheCameraKeepsTheComponent) {
    auto camera = std::make_unique<Tarn::Camera>(mComponent);
    camera.reset();
    EXPECT_EQ(mEngine->getCameraComponent(mEntity), mComponent);
}

TEST_F(CameraTest, FrameFitsABoxAndOptionallyTurnsFirst) {
    Tarn::Camera camera(mComponent);
    // 90 degrees both ways: the view is 2 units wide at unit distance.
    camera.setProjection(0, -1.0, 1.0, -1.0, 1.0, 1.0, 1000.0);
    camera.setModelMatrix(mat4());
    const double3 center{0.0, 0.0, -10.0};
    camera.frame(center, {1.0, 0.5, 3.0}, nullptr, 1.0f);
    mat4 m = camera.getModelMatrix();
    EXPECT_EQ(m.upperLeft(), mat3());
    EXPECT_NEAR(distance(m[3].xyz, center + double3(0, 0, 1)), 0.0, 1e-12);

    // A smaller factor moves the eye further back.
    camera.frame(center, {1.0, 0.5, 3.0}, nullptr, 0.5f);
    EXPECT_NEAR(distance(camera.getModelMatrix()[3].xyz, center + double3(0, 0, 2)), 0.0, 1e-12);

    // Turned so that the back axis is +X: the box's Z extent (3) is now across the view.
    const float3 direction{1.0f, 0.0f, 0.0f};
    camera.frame(center, {1.0, 0.5, 3.0}, &direction, 1.0f);
    m = camera.getModelMatrix();
    EXPECT_NEAR(distance(m[2].xyz, double3(1, 0, 0)), 0.0, 1e-12);
    EXPECT_NEAR(distance(m[3].xyz, center + double3(3, 0, 0)), 0.0, 1e-12);

    // A non-positive factor leaves the pose alone.
    camera.frame(center, {1.0, 1.0, 1.0}, nullptr, 0.0f);
    EXPECT_EQ(camera.getModelMatrix(), m);
}

TEST(CameraContextTest, FollowsTheWorldOriginAndFramesNodes) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::Camera camera(context);
    filament::Camera* component = camera.getFilamentCamera();
    ASSERT_NE(component, nullptr);

    // 1,000 km out: Filament sees the pose relative to the context's world origin.
    const double3 origin{1234567.0, 10.0, -7654321.0};
    context.setWorldOrigin(origin);
    camera.setModelMatrix(mat4::translation(origin + double3(0.25, 0.5, 2.125)));
    camera.applyModelMatrix();
    EXPECT_EQ(component->getModelMatrix()[3].xyz, float3(0.25f, 0.5f, 2.125f));
    EXPECT_EQ(camera.getOrigin(), origin);

    // A pose set after the origin moved is handed over relative to the new origin at once.
    const double3 moved = origin + double3(4096.0, 0.0, -2048.0);
    context.setWorldOrigin(moved);
    camera.setModelMatrix(mat4::translation(moved + double3(0.375, 0.0, -1.5)));
    EXPECT_EQ(component->getModelMatrix()[3].xyz, float3(0.375f, 0.0f, -1.5f));
    context.setWorldOrigin(origin);

    // A box of half extents (1, 2, 3), turned a quarter about Y and moved, is framed as a box of
    // half extents (3, 2, 1) around the node's world position.
    struct BoxNode : Tarn::Node {
        using Node::Node;
        Tarn::Box getLocalBounds() const override { return {{0, 0, 0}, {1, 2, 3}}; }
    };
    auto* node = new BoxNode(context);
    node->setTransform(
            mat4(mat3::rotation(std::acos(0.0), double3(0, 1, 0)), origin + double3(0, 0, -10)));
    context.commitTransforms();
    camera.setProjection(0, -1.0, 1.0, -1.0, 1.0, 1.0, 1000.0);
    camera.setModelMatrix(mat4::translation(origin));
    camera.frameNode(*node, 1.0f);
    // The larger extent across the view (3 along the camera's right axis, with a view 2 wide
    // at unit distance) sets the distance: 3 units back from the box.
    const double3 eye = camera.getModelMatrix()[3].xyz;
    EXPECT_NEAR(eye.x - origin.x, 0.0, 1e-6);
    EXPECT_NEAR(eye.y - origin.y, 0.0, 1e-6);
    EXPECT_NEAR(eye.z - origin.z, -10.0 + 3.0, 1e-6);
}

} // namespace
