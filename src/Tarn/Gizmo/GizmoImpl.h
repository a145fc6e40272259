#pragma once

// The private record of Tarn::Gizmo and the routines of its drag math, shared by Gizmo.cpp,
// GizmoDrag.cpp and the tests.

#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Core/GizmoMesh.h"
#include "Tarn/Core/PickGeometry.h"
#include "Tarn/Pick/PickRay.h"
#include "Tarn/Core/TRS.h"

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec3.h>

#include <array>
#include <memory>
#include <vector>

namespace filament {
class Engine;
class Material;
} // namespace filament

namespace Tarn {

/// What a gizmo keeps between frames: the camera of the screen being drawn, the handle meshes
/// and pick geometries, the working mesh and the drag record.
struct GizmoImpl {
    using mat4 = filament::math::mat4;
    using double3 = filament::math::double3;

    GizmoImpl(filament::Engine* engine, const GizmoStyle& style) : engine(engine), style(style) {}

    filament::Engine* engine;
    GizmoStyle style;
    mat4 view;   // world to camera
    mat4 camera; // camera to world
    mat4 projection;
    mat4 handle;                  // where the handles are placed this frame (world)
    double3 inverseViewport{0.0}; // 1 / width, 1 / height, height / width
    std::array<std::unique_ptr<GizmoMesh>, 4> meshes;   // by operation; 0 empty
    std::array<std::unique_ptr<PickGeometry>, 4> picks; // by operation; 0 empty
    std::vector<filament::Material*> materials;         // the context's "gizmo" (not owned)
    GizmoMesh working;
    int hovered = -1;

    // The drag record.
    mat4 dragOrigin;
    mat4 dragFrame;
    Impl::TRS startTRS;
    mat4 deltaMatrix;
    Impl::TRS delta;
    PickRay startRay;
    PickRay currentRay;
    double3 startPoint{0.0};
    double3 currentPoint{0.0};
    double3 startHit{0.0};
    double3 currentHit{0.0};
    mat4 previousLocal;
    mat4 newLocal;
    int active = -1;
    int facing = 0;
    double3 edgeStart{0.0};
    double3 edgeEnd{0.0};
};

namespace Impl {

/// The rotation part of a transform (no translation); the identity when it does not decompose.
filament::math::mat4 rotationPart(const filament::math::mat4& m);
/// The three columns of a 3x3 rotation with w 0, and (0, 0, 0, 1) as the last column.
filament::math::mat4 embedRotation(const filament::math::mat3& r);
/// 1 when axis i of H points away from the camera within 22.5 degrees, -1 toward it, else 0.
int axisFacing(int i, const filament::math::mat4& H, const filament::math::mat4& camera);
/// The point of the axis line through o along column i of H nearest to the ray's line; the
/// ray's origin shift when they are parallel.
filament::math::double3 closestPointOnAxis(int i, const PickRay& ray, const filament::math::mat4& H,
                                           const filament::math::double3& o);
/// Where the ray's line meets the plane through o normal to column i of H; the ray's origin
/// shift when it runs parallel.
filament::math::double3 planePoint(int i, const PickRay& ray, const filament::math::mat4& H,
                                   const filament::math::double3& o);
/**
 * The line P1-P2 against the plane through p with normal n: 1 (meeting point written) when it
 * meets it within the segment (2^-10 tolerance), 0 (written) outside it, 2 when the segment
 * lies in the plane and -1 when it is parallel (nothing written).
 */
int intersectSegmentPlane(const filament::math::double3& p, const filament::math::double3& n,
                          const filament::math::double3& P1, const filament::math::double3& P2,
                          filament::math::double3& out);
/// The rotation about column k of H (through the origin) that turns the middle of the half ring
/// about that axis toward the camera.
filament::math::mat4 orientRingToCamera(int k, const filament::math::mat4& H,
                                        const filament::math::mat4& camera);

/// Builds the three handle sets and pick geometries of a style into the record.
void buildGizmoHandles(GizmoImpl& impl, filament::MaterialInstance* material);

} // namespace Impl

} // namespace Tarn
