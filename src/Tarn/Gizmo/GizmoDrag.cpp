// How the transform gizmo takes the pointer: hit tests, pick events and the drag math that
// turns the pointer's path into the target's new transform.

#include "Tarn/Gizmo/Gizmo.h"

#include "Tarn/Gizmo/GizmoImpl.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Core/VectorAngle.h"

#include <cmath>

namespace Tarn {

using namespace filament::math;

namespace {

// Used by intersectSegmentPlane both as an absolute limit on dot products and as a margin on the
// segment parameter, so it does not scale with the segment's length.
constexpr double kNear = 1.0 / 1024.0;
constexpr std::uint32_t kDragStateBits = GizmoState::kDragMask;

// Pick event kinds the gizmo takes.
constexpr std::uint32_t kEnter = PickHandler::EVENT_HOVER_ENTER;
constexpr std::uint32_t kHover = PickHandler::EVENT_HOVER_MOVE;
constexpr std::uint32_t kLeave = PickHandler::EVENT_HOVER_LEAVE;
constexpr std::uint32_t kPress = PickHandler::EVENT_DRAG_BEGAN;
constexpr std::uint32_t kMove = PickHandler::EVENT_DRAG_MOVED;
constexpr std::uint32_t kRelease = PickHandler::EVENT_DRAG_ENDED;

// A NaN compares unequal to itself and therefore counts as a change.
bool Differs(double a, double b) { return !(a == b); }

double3 NormalisedDevice(const GizmoImpl& g, const double3& p) {
    const double4 c = g.projection * (g.view * double4(p, 1.0));
    return c.xyz / c.w;
}

// The point of line A-B nearest to the line through the 2-D point along z.
double3 EdgePoint(const GizmoImpl& g, const double2& clip) {
    // Starts at the edge's first point, so the result is defined even if the call leaves it
    // untouched.
    double3 onEdge = g.edgeStart;
    closestPointsOfSegments(g.edgeStart, g.edgeEnd, double3(clip, 1.0), double3(clip, 0.0), &onEdge,
                            nullptr, nullptr, nullptr);
    return onEdge;
}

} // namespace

namespace Impl {

mat4 embedRotation(const mat3& r) {
    mat4 m(r);
    m[3] = double4(0.0, 0.0, 0.0, 1.0);
    return m;
}

// Tells whether a drag axis lies within 22.5 degrees of the viewing direction: 1 when it points
// away from the viewer, -1 when towards, 0 otherwise. The axis must have unit length, which the
// drag frame provides. At 10 degrees the dot product is about 0.985, above the limit of 0.924;
// there the pointer ray runs almost along the axis and gives no steady nearest point.
int axisFacing(int i, const mat4& H, const mat4& camera) {
    const double c = double(std::cos(0.3926991f));
    const double d = dot(H[i].xyz, camera[2].xyz);
    if (d < -c) return 1;
    if (d > c) return -1;
    return 0;
}

// The shifted ray is relative to the view's origin, so the axis is moved there as well and the
// result moved back; the small numbers keep precision far from zero. Results other than 0 and 1
// yield that origin itself.
double3 closestPointOnAxis(int i, const PickRay& ray, const mat4& H, const double3& o) {
    const double3& g = ray.viewState.origin;
    const double3 A = o - g;
    const double3 B = A + H[i].xyz;
    double3 point;
    const int result = closestPointsOfSegments(A, B, ray.shifted.start, ray.shifted.end, &point,
                                               nullptr, nullptr, nullptr);
    return (result == 0 || result == 1) ? point + g : g;
}

double3 planePoint(int i, const PickRay& ray, const mat4& H, const double3& o) {
    const double3& g = ray.viewState.origin;
    double3 out;
    const int result =
            intersectSegmentPlane(o - g, H[i].xyz, ray.shifted.start, ray.shifted.end, out);
    // Result 0 is accepted too, so the plane may be met beyond the ends of the ray segment. For a
    // parallel ray nothing was written to out, and the view's origin is returned.
    return (result == 0 || result == 1) ? out + g : g;
}

// Returns 1 for a crossing within the segment, 0 for one on its extension, 2 for a segment in the
// plane and -1 for one parallel to it; out is written only for 1 and 0. With the plane at y = 0
// and the segment from y = 4 to y = -4, e is -8, h is -4 and t is 0.5. Ending at y = 2 instead, t
// is 2 and the result 0.
int intersectSegmentPlane(const double3& p, const double3& n, const double3& P1, const double3& P2,
                          double3& out) {
    const double e = dot(n, P2 - P1);
    const double h = dot(n, p - P1);
    if (std::abs(e) < kNear) return std::abs(h) < kNear ? 2 : -1;
    const double t = h / e;
    out = P1 + t * (P2 - P1);
    return (t > -kNear && t < 1.0 + kNear) ? 1 : 0;
}

} // namespace Impl

// --- picking -------------------------------------------------------------------------------

bool Gizmo::hitTest(PickContext* context, const mat4* volume, float* distance) {
    if (!context || !context->result || (context->eventCode & 0xf9fu) == 0) return false;
    // The volume test comes first and also supplies the distance, as the handle test below asks
    // for no hit point. A ray that passes between the handles fails the second test and leaves
    // stop alone.
    if (!Pickable::hitTest(context, volume, distance)) return false;
    PickGeometry* pick = getPickGeometry(operation);
    if (!pick) return false;
    const PickRay& ray = context->result->ray();
    if (pick->intersect(ray.world.start, ray.world.end, nullptr, -1) < 0) return false;
    context->stop = true;
    return true;
}

// Records what the pointer did and leaves the maths to prepare, so several events in a frame cost
// one drag step. The event must point to a PickResult, as it is cast without a check.
bool Gizmo::onPickEvent(std::uint32_t kind, void* event) {
    if (!mTarget || operation == None || !event) return false;
    if (kind != kEnter && kind != kHover && kind != kLeave && kind != kPress && kind != kMove &&
        kind != kRelease) {
        return false;
    }
    PickGeometry* pick = getPickGeometry(operation);
    if (!pick) return false;
    GizmoImpl& g = *mImpl;
    const PickRay& ray = static_cast<const PickResult*>(event)->ray();
    double3 hit(0.0);
    // The pick transforms date from the last prepare, so the ray meets the handles where they were
    // last placed. The active handle is passed along, and is -1 while none is held.
    const int h = pick->intersect(ray.world.start, ray.world.end, &hit, g.active);
    g.hovered = h;
    if (kind == kPress) g.active = h;
    // Hover events without a held handle end here, having only updated hovered for the next
    // highlight. A press that misses the handles ends here too.
    if (g.active < 0) return false;
    if (kind == kPress) {
        // The old drag bits go first, so nothing left of an earlier drag mixes with the new one.
        // Start and current values begin equal, which makes the first displacement zero.
        state = (state & ~kDragStateBits) | kBegin;
        g.startRay = ray;
        g.currentRay = ray;
        g.startHit = hit;
        g.currentHit = hit;
        return true;
    }
    if ((state & kDragStateBits) == 0) return false;
    // A pending begin (and a pending change) survive the later events of the same frame, so a
    // press and its release before one prepare still run the drag from its own start.
    if (kind == kMove) {
        state = (state & ~kDragging) | kChange;
    } else if (kind == kRelease) {
        state = (state & ~kDragging) | kEnd;
    } else {
        return false;
    }
    // A release stores its ray as well, but sets no kChange, so without a pending move dragStep
    // keeps the delta it had.
    g.currentRay = ray;
    g.currentHit = hit;
    return true;
}

// --- dragging ------------------------------------------------------------------------------

void Gizmo::beginDrag(const mat4& world, int space) {
    // Freezes the axes, the origin and the target's world transform at the press. Later steps
    // measure from these, so the handle axes do not turn with the target while it is being
    // rotated.
    GizmoImpl& g = *mImpl;
    g.dragFrame = space == 0   ? Impl::rotationPart(world)
                  : space == 2 ? Impl::rotationPart(g.camera)
                               : mat4();
    g.dragOrigin = mat4::translation(world[3].xyz);
    g.startTRS.assignMatrix(world);
    g.deltaMatrix = mat4();
    g.delta = Impl::TRS{};
}

// Rebuilds the target from its start transform and the whole delta since the press, so rounding
// errors do not add up over frames. Without a new movement the last delta is applied again, which
// also holds the target's world placement if its parent moves.
void Gizmo::dragStep(const mat4& local, const mat4& parent, const double3& o, double width) {
    GizmoImpl& g = *mImpl;
    const int a = g.active;
    const mat4& H = g.dragFrame;
    const double3 Z = g.camera[2].xyz;
    const double3 X = g.camera[0].xyz;
    // World units per pixel at the target's depth.
    const double px = width * g.inverseViewport.x;
    const bool changed = (state & kChange) != 0;
    const bool begin = (state & kBegin) != 0;
    const double s = std::min(double(g.style.screenSize) * px, width * 0.125);

    // The axis handles of translate and scale: axis-facing mode, start and current points.
    const auto axisDisplacement = [&](double3& out) -> bool {
        if (begin) {
            g.facing = Impl::axisFacing(a, H, g.camera);
            if (g.facing == 0)
                g.startPoint = g.currentPoint = Impl::closestPointOnAxis(a, g.currentRay, H, o);
        } else if (g.facing == 0) {
            g.currentPoint = Impl::closestPointOnAxis(a, g.currentRay, H, o);
        }
        // Without a pointer movement the caller must leave the delta as it is, and false tells it
        // so.
        if (!changed) return false;
        if (g.facing == 0) {
            out = g.currentPoint - g.startPoint;
        } else {
            // The axis is nearly in line with the view, so the pointer's path along screen y
            // stands in for the distance. A path of 40 pixels at 0.01 units per pixel moves 0.4
            // units along the axis, with the sign set by facing.
            out = H[a].xyz *
                  ((g.currentRay.point.y - g.startRay.point.y) * px * (g.facing > 0 ? 1.0 : -1.0));
        }
        return true;
    };

    if (operation == Translate) {
        double3 d(0.0);
        bool computed = false;
        if (a >= 0 && a <= 2) {
            computed = axisDisplacement(d);
        } else if (a >= 3 && a <= 6 && changed) {
            // Planes and the centre use the difference of two world hit points, so the target
            // keeps its offset from the pointer instead of jumping to it.
            d = g.currentHit - g.startHit;
            computed = true;
        }
        if (computed) {
            g.deltaMatrix[3] = double4(d, 1.0);
            if (Differs(d.x, g.delta.translation.x) || Differs(d.y, g.delta.translation.y) ||
                Differs(d.z, g.delta.translation.z)) {
                g.delta.translation = d;
                g.delta.flags |= Impl::TRS::MatrixStale;
            }
        }
    } else if (operation == Rotate) {
        bool computed = false;
        quat q;
        if (a >= 0 && a <= 2) {
            // Ring 0 turns about y, ring 1 about z and ring 2 about x. This must match the table
            // in faceCamera and the ring axes in buildGizmoHandles.
            static constexpr int kAxisOfRing[3] = {1, 2, 0};
            const int j = kAxisOfRing[a];
            const double3 n = H[j].xyz;
            if (begin) {
                // The limit is the cosine of 81 degrees, about 0.156. Nearer than that to the
                // viewing direction, the axis leaves the ring open enough to meet its plane;
                // beyond it the ring is seen almost edge-on and the pointer is followed along a
                // line on the screen instead.
                if (std::abs(dot(n, Z)) > double(std::cos(1.4137167f))) {
                    g.facing = 0;
                } else {
                    g.facing = dot(Z, cross(X, n)) > 0.0 ? 1 : -1;
                }
                if (g.facing == 0) {
                    g.startPoint = g.currentPoint = Impl::planePoint(j, g.startRay, H, o);
                } else {
                    const double3 A = NormalisedDevice(g, o);
                    const double3 T = NormalisedDevice(g, o + n);
                    g.edgeStart = double3(A.x, A.y, 0.0);
                    // The vector T itself turned by -pi/2 about z.
                    g.edgeEnd = double3(T.y, -T.x, 0.0);
                    g.startPoint = g.currentPoint = EdgePoint(g, g.startRay.clipPoint);
                }
            } else if (g.facing == 0) {
                g.currentPoint = Impl::planePoint(j, g.currentRay, H, o);
            } else {
                g.currentPoint = EdgePoint(g, g.currentRay.clipPoint);
            }
            if (changed) {
                double theta;
                if (g.facing == 0) {
                    // The angle runs from the press to now around the target, not from the last
                    // frame.
                    theta = SignedAngle(g.startPoint - o, g.currentPoint - o, n);
                } else {
                    const double3 travel = g.currentPoint - g.startPoint;
                    // A travel of 1 on the projected screen is a full turn, and whole turns are
                    // taken off: 0.25 and 1.25 both give a quarter turn.
                    theta = std::fmod(length(travel) * M_PI * 2.0, 2.0 * M_PI) *
                            (g.facing > 0 ? 1.0 : -1.0) *
                            (dot(travel, g.edgeEnd) > 0.0 ? 1.0 : -1.0);
                }
                q = quat::fromAxisAngle(normalize(n), theta);
                computed = true;
            }
        } else if (a == 3 && changed) {
            // The view ring works on the screen: the pointer's sweep around the target's projected
            // centre becomes a turn about the camera's z axis.
            const double3 centre = NormalisedDevice(g, o);
            const double2 c(centre.x, centre.y);
            const double theta =
                    SignedAngle(double3(g.startRay.clipPoint - c, 0.0),
                                double3(g.currentRay.clipPoint - c, 0.0), double3(0.0, 0.0, 1.0));
            q = quat::fromAxisAngle(normalize(Z), theta);
            computed = true;
        }
        if (computed) {
            g.deltaMatrix = mat4(q);
            // The quaternion is brought up to date before the comparison, which would otherwise
            // read an old value.
            g.delta.syncQuaternion();
            const quat& r = g.delta.rotation;
            if (Differs(r.x, q.x) || Differs(r.y, q.y) || Differs(r.z, q.z) || Differs(r.w, q.w)) {
                g.delta.rotation = q;
                g.delta.flags = (g.delta.flags & ~std::uint32_t{Impl::TRS::EulerSet}) | 5u;
            }
        }
    } else if (operation == Scale) {
        // Dragging across the whole viewport width counts as 16, so a sixteenth of it gives 1 and,
        // with the 1 added below, doubles the size whatever the distance to the camera.
        const double k = double(16.0f / float(width));
        const mat4 R = Impl::embedRotation(g.startTRS.rotationMatrix3());
        double3 v(0.0);
        bool computed = false;
        if (a >= 0 && a <= 2) {
            computed = axisDisplacement(v);
            v *= k;
        } else if (a >= 3 && a <= 5 && changed) {
            v = (g.currentHit - g.startHit) * k;
            computed = true;
        } else if (a == 6 && changed) {
            const double r = length(g.currentRay.clipPoint - g.startRay.clipPoint);
            const double u = r * 16.0 * 0.5;
            // The equal amounts are turned by R so that the inverse of R below restores them and
            // the three axes scale alike: a path of 0.25 gives u = 2 and a factor of 3 on each.
            v = (R * double4(u, u, u, 1.0)).xyz;
            computed = true;
        }
        if (computed) {
            // The displacement is in world space, while scale acts along the target's own axes at
            // the press, hence the turn back. Adding 1 makes no movement a factor of 1.
            const double4 back = inverse(R) * double4(v, 1.0);
            const double3 f = back.xyz / back.w + 1.0;
            if (Differs(f.x, g.delta.scale.x) || Differs(f.y, g.delta.scale.y) ||
                Differs(f.z, g.delta.scale.z)) {
                g.delta.scale = f;
                g.delta.flags |= Impl::TRS::MatrixStale;
            }
        }
    }

    // The handles: scale handles stay, translate and rotate handles follow the drag.
    mat4 handle = g.dragFrame * mat4::scaling(double3(s));
    // The delta stands left of the frame, so it acts along world axes, and right of dragOrigin, so
    // a rotation pivots on the target's position at the press.
    if (operation != Scale) handle = g.deltaMatrix * handle;
    g.handle = g.dragOrigin * handle;

    // The new world transform: the start composed with the delta, then back into the parent.
    Impl::TRS N = g.startTRS;
    N.translation += g.delta.translation;
    N.flags |= Impl::TRS::MatrixStale;
    N.syncQuaternion();
    g.delta.syncQuaternion();
    // The delta's rotation goes on the left because it is a world turn applied after the starting
    // one; the other order would turn about the target's own axes.
    N.rotation = g.delta.rotation * N.rotation;
    N.scale *= g.delta.scale;
    N.flags = (N.flags & ~std::uint32_t{Impl::TRS::EulerSet}) | 5u;
    const mat4 Wn = N.matrix(true);
    // The accessor expects a local transform, so the parent's world matrix is taken off again.
    const mat4 Ln = inverse(parent) * Wn;
    mSetTransform(mTarget, Ln);
    // Kept for the callbacks, which prepare runs after this write, and for the end callback in
    // setTarget. The previous value is the local transform read at the start of this prepare, not
    // the one at the press.
    g.previousLocal = local;
    g.newLocal = Ln;
}

} // namespace Tarn
