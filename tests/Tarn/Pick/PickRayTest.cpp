/*
 * Checks how a window point becomes a pick ray from the near to the far plane, held in eye space,
 * world space and a shifted space measured from the camera position. Rays come either from
 * RayCamera, which supplies hand-built matrices, or from a Screen with its own camera and
 * viewport. Several cameras stand a million units or more from the origin, where lost digits would
 * show up as wrong directions or pixels. The viewport matrices and the line-plane intersection
 * that picking rests on are tested separately, without a ray.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/ViewState.h"

using namespace filament::math;

namespace {

// glFrustum
mat4 Frustum(double l, double r, double b, double t, double n, double f) {
    // Indices are [column][row]. The -1 in m[2][3] puts -z into the clip w, which gives the
    // perspective divide.
    mat4 m(0.0);
    m[0][0] = 2 * n / (r - l);
    m[1][1] = 2 * n / (t - b);
    m[2][0] = (r + l) / (r - l);
    m[2][1] = (t + b) / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1;
    m[3][2] = -2 * f * n / (f - n);
    return m;
}

// Transposes the rotation and turns the translation back through it. This holds only for a
// rotation plus a translation; a scale in the model matrix would give a wrong view matrix.
mat4 RigidInverse(const mat4& m) {
    // Starts as the identity, so the bottom row that the loops skip is already 0, 0, 0, 1.
    mat4 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r[c][row] = m[row][c];
    double3 t = m[3].xyz;
    r[3] = double4(-(r.upperLeft() * t), 1.0);
    return r;
}

// A 200 x 100 viewport at (10, 20), a perspective camera with near 0.5 and far 100.
struct RayCamera {
    mat4 model;
    // The near window is 1 x 0.5, the same 2:1 shape as the viewport, so one pixel covers equal
    // distances in x and y.
    mat4 projection = Frustum(-0.5, 0.5, -0.25, 0.25, 0.5, 100.0);
    float viewport[4] = {10, 20, 200, 100};

    // Takes window coordinates, so the viewport's corner is (10, 20) and not (0, 0). The matrices
    // go in first, then the float ray gets its copy, and only then is the point set, because that
    // step computes the rays from them.
    Tarn::PickResult pick(double x, double y) const {
        Tarn::PickResult result;
        const float* v = viewport;
        Tarn::updateViewState(result.doubleRay.viewState, RigidInverse(model), projection,
                              Tarn::ClipToScreenMatrix(v[0], v[1], v[2], v[3]), model,
                              inverse(projection),
                              Tarn::ScreenToClipMatrix(v[0], v[1], v[2], v[3]));
        result.doubleRay.toFloat(result.floatRay, true);
        result.setPoint(x, y);
        return result;
    }
};

// The tolerance applies to each component, not to the distance; an eps of 0 asks for equal values.
void ExpectNear(const double3& a, const double3& b, double eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST(PickRay, ViewportMatricesAreInverse) {
    mat4f s2c = Tarn::ScreenToClipMatrix(10, 20, 200, 100);
    mat4f c2s = Tarn::ClipToScreenMatrix(10, 20, 200, 100);
    // The viewport's lower corner maps to clip (-1, -1). Depth 0.5 becomes -0.5, not the 0 that a
    // mapping from 0..1 to -1..1 would give.
    float4 corner = s2c * float4(10, 20, 0.5f, 1);
    EXPECT_FLOAT_EQ(corner.x, -1);
    EXPECT_FLOAT_EQ(corner.y, -1);
    EXPECT_FLOAT_EQ(corner.z, -0.5f);
    float4 back = c2s * (s2c * float4(123, 45, 0.25f, 1));
    EXPECT_NEAR(back.x, 123, 1e-4);
    EXPECT_NEAR(back.y, 45, 1e-4);
    EXPECT_NEAR(back.z, 0.25f, 1e-6);
}

TEST(PickRay, CentreOfViewportGivesAxisRay) {
    RayCamera camera;
    // The centre is 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70, so the ray runs along -z and its
    // length is 100 - 0.5 = 99.5.
    Tarn::PickResult result = camera.pick(110, 70);
    const Tarn::PickRay& ray = result.ray();
    // The viewport matrices come from the screen in single precision.
    EXPECT_NEAR(ray.clipPoint.x, 0, 1e-6);
    EXPECT_NEAR(ray.clipPoint.y, 0, 1e-6);
    ExpectNear(ray.eye.start, double3(0, 0, -0.5), 1e-6);
    ExpectNear(ray.eye.end, double3(0, 0, -100), 1e-4);
    ExpectNear(ray.eye.direction, double3(0, 0, -1), 1e-6);
    EXPECT_NEAR(ray.eye.length, 99.5, 1e-6);
    // The float twin follows the double ray.
    EXPECT_NEAR(result.floatRay.eye.length, 99.5f, 1e-3f);
    EXPECT_FLOAT_EQ(result.floatRay.point.x, 110.0f);
}

TEST(PickRay, FarFromOriginTheShiftedRayKeepsDirectionAndStartsNearOrigin) {
    RayCamera camera;
    // Turned 90 degrees about Y and placed at 1e7 east.
    camera.model =
            mat4::translation(double3(1e7, 50, -3e6)) * mat4::rotation(M_PI / 2, double3(0, 1, 0));
    Tarn::PickResult result = camera.pick(60, 95);
    const Tarn::PickRay& ray = result.ray();
    ExpectNear(ray.shifted.direction, ray.world.direction, 1e-9);
    // Pixel (60, 95) is clip (-0.5, 0.5), which is (-0.25, 0.125, -0.5) on the near plane in eye
    // space. That lies about 0.57 from the camera, and turning the camera does not change the
    // distance.
    EXPECT_LT(length(ray.shifted.start), 1.0);
    ExpectNear(ray.shifted.start + ray.viewState.origin, ray.world.start, 1e-6);
}

TEST(PickRay, AtWorldPointReturnsToThePoint) {
    RayCamera camera;
    camera.model = mat4::translation(double3(5e6, 10, 2e6)) * mat4::rotation(0.3, double3(1, 0, 0));
    Tarn::PickResult result = camera.pick(37.5, 81.25);
    Tarn::PickResult again = result.atWorldPoint(result.ray().world.start);
    // The near plane is 1 unit wide over 200 pixels, so 1e-4 pixels is 5e-7 units there. Single
    // precision near 5e6 has steps of 0.5 and could not bring the pixel back.
    EXPECT_NEAR(again.ray().point.x, 37.5, 1e-4);
    EXPECT_NEAR(again.ray().point.y, 81.25, 1e-4);
    // A point further down the same ray lands on the same pixel.
    double3 mid = result.ray().world.start + result.ray().world.direction * 20.0;
    Tarn::PickResult alongRay = result.atWorldPoint(mid);
    EXPECT_NEAR(alongRay.ray().point.x, 37.5, 1e-4);
    EXPECT_NEAR(alongRay.ray().point.y, 81.25, 1e-4);
}

TEST(IntersectRayPlane, HitsAndParallelLines) {
    // The line runs through o and p, the plane through q with normal n. t counts in steps of p -
    // o, not in distance: the slanted case reaches (-2, -2, 0) at t = -2, though that point is
    // about 2.83 away. A negative t is still a hit, so the line is not cut off at o.
    struct Case {
        double3 o, p, q, n;
        int result;
        double3 point;
        double t;
    } cases[] = {
            // straight down onto y = 2
            {{1, 10, 3}, {1, 9, 3}, {0, 2, 0}, {0, 1, 0}, Tarn::kRayPlaneHit, {1, 2, 3}, 8},
            // slanted line, hit behind the first point
            {{0, 0, 0}, {1, 1, 0}, {0, -2, 0}, {0, 1, 0}, Tarn::kRayPlaneHit, {-2, -2, 0}, -2},
            // parallel to the plane
            {{0, 5, 0}, {3, 5, 1}, {0, 0, 0}, {0, 1, 0}, Tarn::kRayPlaneParallel, {}, 0},
            // almost parallel: |d| below 0.0001 still counts as parallel
            {{0, 5, 0}, {1, 5.00005, 0}, {0, 0, 0}, {0, 1, 0}, Tarn::kRayPlaneParallel, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.o.x << "," << c.o.y << " -> " << c.p.x << "," << c.p.y);
        // No case expects -7, so a write to the point on a parallel line would be noticed.
        double3 point(-7);
        double t = -7;
        EXPECT_EQ(Tarn::IntersectRayPlane(c.o, c.p, c.q, c.n, &point, &t), c.result);
        if (c.result == Tarn::kRayPlaneHit) {
            ExpectNear(point, c.point, 1e-12);
            EXPECT_DOUBLE_EQ(t, c.t);
        } else {
            ExpectNear(point, double3(-7), 0); // untouched
        }
    }
}

TEST(PickRay, FromScreenUsesTheScreensCameraViewportAndScale) {
    auto context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    auto* screen = new Tarn::Screen(*context, nullptr);
    screen->setViewport(0, 0, 320, 200);
    screen->setScreenScale(2.0f);
    screen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 500.0);
    screen->getCamera()->setModelMatrix(mat4::translation(double3(3, 4, 5)));

    Tarn::PickResult result;
    // (160, 100) is the middle of the 320 x 200 viewport, so the ray has no sideways part, and
    // with an unturned camera the world start is the camera position moved 0.1 along -z.
    result.fromScreen(*screen, 160.0, 100.0);
    const Tarn::PickRay& ray = result.ray();
    EXPECT_EQ(ray.screen, screen);
    EXPECT_DOUBLE_EQ(ray.screenScale, 2.0);
    EXPECT_NEAR(ray.nearPlane, 0.1, 1e-6);
    EXPECT_NEAR(ray.farPlane, 500.0, 1e-3);
    ExpectNear(ray.eye.start, double3(0, 0, -0.1), 1e-6);
    ExpectNear(ray.eye.end, double3(0, 0, -500), 1e-3);
    ExpectNear(ray.world.start, double3(3, 4, 5 - 0.1), 1e-6);
    ExpectNear(ray.viewState.origin, double3(3, 4, 5), 0);
    ExpectNear(ray.shifted.start, double3(0, 0, -0.1), 1e-6);
    // The float ray got the matrices too.
    EXPECT_FLOAT_EQ(result.floatRay.viewState.origin.x, 3.0f);
    EXPECT_FLOAT_EQ(result.floatRay.screenScale, 2.0f);
    context.reset();
}

TEST(PickRay, HitPointAndSegmentInPixelsFarFromTheOrigin) {
    RayCamera camera;
    camera.model = mat4::translation(double3(1e6, 2e6, 0.0));
    // The centre of the viewport looks straight down -z from the camera.
    Tarn::PickResult result = camera.pick(110, 70);
    // Set after the pick, as the hit tests multiply their pixel radius by this scale: a radius of
    // 2 reaches 4 pixels and misses the point 5 pixels away, while 3 reaches 6 and hits.
    result.doubleRay.screenScale = 2.0;
    const Tarn::PickRay& ray = result.ray();
    double d2 = -1;
    EXPECT_TRUE(ray.hitPoint(double3(1e6, 2e6, -10), 1.0, &d2));
    EXPECT_NEAR(d2, 0.0, 1e-12);
    // At distance 10 the view is 20 units wide over 200 pixels: 0.5 units aside is 5 pixels.
    d2 = -1;
    EXPECT_FALSE(ray.hitPoint(double3(1e6 + 0.5, 2e6, -10), 2.0, &d2));
    EXPECT_EQ(d2, -1);                                                 // a miss writes nothing
    EXPECT_TRUE(ray.hitPoint(double3(1e6 + 0.5, 2e6, -10), 3.0, &d2)); // 3 x scale 2
    // The result is the squared distance in real pixels, 5 x 5, without the screen scale divided
    // out.
    EXPECT_NEAR(d2, 25.0, 1e-6);
    EXPECT_FALSE(ray.hitPoint(double3(1e6, 2e6, 10), 100.0, nullptr)); // behind the camera

    double3 hit;
    ASSERT_TRUE(
            ray.hitSegment(double3(1e6 - 1, 2e6, -10), double3(1e6 + 1, 2e6, -10), 1.0, &hit, &d2));
    EXPECT_NEAR(hit.x, 1e6, 1e-6);
    EXPECT_NEAR(hit.z, -10.0, 1e-9);
    // This segment starts 5 pixels to the side and leads away from the ray, so its nearest point
    // is its end, outside the 4 pixel reach. The endless line through it would have been hit.
    EXPECT_FALSE(ray.hitSegment(double3(1e6 + 0.5, 2e6, -10), double3(1e6 + 1, 2e6, -10), 2.0, &hit,
                                nullptr));
}

TEST(PickRay, FreshRecordsAndTheShiftedSetFarFromTheOrigin) {
    const Tarn::PickRay fresh;
    EXPECT_EQ(fresh.screen, nullptr);
    EXPECT_EQ(fresh.screenScale, 1.0);
    EXPECT_EQ(fresh.world.length, 0.0);
    EXPECT_EQ(fresh.shifted.direction.x, 0.0);
    EXPECT_EQ(fresh.viewState.worldToScreen[3][0], 0.0);
    EXPECT_EQ(fresh.viewState.origin.y, 0.0);

    RayCamera camera;
    camera.model =
            mat4::translation(double3(1e6, 2e6, 0.0)) * mat4::rotation(0.4, double3(0.3, 1.0, 0.2));
    Tarn::PickResult result = camera.pick(60, 40);
    const Tarn::PickRay& ray = result.ray();
    const Tarn::ViewState& v = ray.viewState;
    for (int i = 0; i < 3; ++i) {
        // The shifted matrices must carry no translation, otherwise the large camera coordinates
        // would come back into the sums they are meant to stay out of.
        EXPECT_EQ(v.shiftedView[3][i], 0.0);
        EXPECT_EQ(v.shiftedModel[3][i], 0.0);
    }
    const double3 p = v.origin + double3(0.3, -0.2, -4.0);
    const double4 a = v.worldToScreen * double4(p, 1.0);
    // The shifted matrix expects points relative to the origin, so the origin is subtracted first;
    // after the divide by w both paths must give the same pixel.
    const double4 b = v.shiftedWorldToScreen * double4(p - v.origin, 1.0);
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-6);
    EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-6);
    for (const auto* r : {&ray.eye, &ray.world, &ray.shifted}) {
        EXPECT_NEAR(length(r->direction), 1.0, 1e-12);
        EXPECT_NEAR(r->length, length(r->end - r->start), 1e-9);
    }
    ExpectNear(ray.world.start, (v.model * double4(ray.eye.start, 1.0)).xyz, 1e-6);
    ExpectNear(ray.shifted.end + v.origin, ray.world.end, 1e-6);
}
