/*
 * Builds the handles that move, turn and scale a target node, and places and redraws them as the
 * frames go by. The constructor makes a handle mesh and a pick geometry for each operation; update
 * stores the camera, and prepare then reads the target, places the handles or runs the drag step,
 * refills the working mesh, uploads it and calls the callbacks. Setters and pointer events only
 * leave bits in the shared state word, which prepare acts on later. A handle's number is at once
 * its draw command, its pick primitive and the value of hovered and active, so those orders must
 * change together.
 */
#include "Tarn/Gizmo/Gizmo.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/Figure.h"
#include "Tarn/Gizmo/GizmoImpl.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Core/TransformMath.h"
#include "Tarn/Core/VectorAngle.h"

#include "Embedded/MaterialGizmo.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tarn {

using namespace filament::math;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr std::uint32_t kDragBits = GizmoState::kDragMask;

// The default accessors turn the void pointer straight back into a Node, so the pointer given to
// setTarget must have been a Node pointer before it lost its type.
void NodeGetTransform(void* target, mat4& out) { out = static_cast<Node*>(target)->getTransform(); }
void NodeSetTransform(void* target, const mat4& m) { static_cast<Node*>(target)->setTransform(m); }
void NodeGetWorldTransform(void* target, mat4& out) {
    out = static_cast<Node*>(target)->getWorldTransform();
}

// The factor 0.8 is applied before linearColorWord, so it acts on the style's own colour values
// and not on the converted ones. The highlight colour does not pass through here.
std::uint32_t ProcessedColor(std::uint32_t color) {
    return linearColorWord(scaleColorWord(color, 0.8f));
}

// The rigid inverse of a camera pose.
mat4 RigidInverse(const mat4& m) {
    // The transpose of a rotation is its inverse, and the translation becomes minus the transposed
    // rotation times the old one. This holds only while the pose has no scale or shear.
    const mat3 rt = transpose(m.upperLeft());
    mat4 out(rt);
    out[3] = double4(-(rt * m[3].xyz), 1.0);
    return out;
}

} // namespace

// --- handle sets ---------------------------------------------------------------------------

namespace Impl {

// Fills the handle sets and pick geometries in handle units; prepare scales them to the screen.
// The material may be null, as it is without an engine, and the geometry is still built. With the
// default style a translate arm is a shaft from 0.1 to 0.9 and a cone from there to 1.0.
void buildGizmoHandles(GizmoImpl& impl, filament::MaterialInstance* material) {
    const GizmoStyle& st = impl.style;
    const float t = st.thickness, L = st.shaftLength, S = st.handleSize, U = st.length;
    const std::uint16_t n = st.segments;
    const auto m = static_cast<std::uint16_t>(st.ringSegments);
    const std::uint32_t X = ProcessedColor(st.xColor), Y = ProcessedColor(st.yColor),
                        Z = ProcessedColor(st.zColor);
    const std::uint32_t V = ProcessedColor(st.viewColor), C = ProcessedColor(st.centreColor);
    const float3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::uint32_t axisColors[3] = {X, Y, Z};

    // Added after the three axis commands, these become commands 3 to 5 for the planes, 6 for the
    // ring and 7 for the disc; faceCamera addresses the last two by number. Each plane takes the
    // colour of the axis perpendicular to it.
    const auto planesAndCentre = [&](GizmoMesh& mesh) {
        mesh.quadCorners({U / 2, U / 2, 0}, {S / 2, 0, 0}, {0, S / 2, 0});
        mesh.quadIndices();
        mesh.addTriangles(material, nullptr, false, &Z);
        mesh.quadCorners({0, U / 2, U / 2}, {0, S / 2, 0}, {0, 0, S / 2});
        mesh.quadIndices();
        mesh.addTriangles(material, nullptr, false, &X);
        mesh.quadCorners({U / 2, 0, U / 2}, {S / 2, 0, 0}, {0, 0, -S / 2});
        mesh.quadIndices();
        mesh.addTriangles(material, nullptr, false, &Y);
        mesh.ring({0, 0, 0}, {0, 0, 1}, S, 1.5f * t, m, 2, 0.0f, 2.0f * kPi);
        mesh.addTriangles(material, nullptr, false, &V);
        mesh.disc({0, 0, 0}, {0, 0, 1}, S / 4, static_cast<std::uint16_t>(m / 2));
        mesh.addTriangles(material, nullptr, false, &C);
    };

    auto translate = std::make_unique<GizmoMesh>();
    auto scale = std::make_unique<GizmoMesh>();
    for (int k = 0; k < 3; ++k) {
        const float3 e = axes[k];
        translate->cylinder(S * e, L * e, t, n);
        translate->addTriangles(material, nullptr, false, &axisColors[k]);
        translate->cone(L * e, U * e, 4 * t, static_cast<std::uint16_t>(4 * n));
        translate->addTriangles(material, nullptr, false, &axisColors[k]);
        // Shaft and cone are added as two draws. Merging them into command k leaves one command
        // per axis, so a highlight of command k colours the whole arm and the planes start at 3.
        translate->mergeCommands(k);

        scale->cylinder(S * e, L * e, t, n);
        scale->addTriangles(material, nullptr, false, &axisColors[k]);
        scale->boxCorners((L + S / 4) * e, float3(S / 2));
        scale->boxIndices();
        scale->addTriangles(material, nullptr, false, &axisColors[k]);
        scale->mergeCommands(k);
    }
    planesAndCentre(*translate);
    planesAndCentre(*scale);

    auto rotate = std::make_unique<GizmoMesh>();
    // The three axis rings are half circles, from pi to 2 pi, which faceCamera turns about their
    // axes to follow the camera. The fourth is a full circle and is laid parallel to the screen.
    rotate->ring({0, 0, 0}, {0, 1, 0}, 0.8f * L, t, m, n, kPi, 2 * kPi);
    rotate->addTriangles(material, nullptr, false, &X);
    rotate->ring({0, 0, 0}, {0, 0, 1}, 0.775f * L, t, m, n, kPi, 2 * kPi);
    rotate->addTriangles(material, nullptr, false, &Y);
    rotate->ring({0, 0, 0}, {1, 0, 0}, 0.75f * L, t, m, n, kPi, 2 * kPi);
    rotate->addTriangles(material, nullptr, false, &Z);
    rotate->ring({0, 0, 0}, {0, 0, 1}, L, 1.5f * t, m, 2, 0.0f, 2 * kPi);
    rotate->addTriangles(material, nullptr, false, &V);

    // Pick geometries; tolerances and lengths in single precision.
    const float segmentTolerance = 8 * t;
    // With the default style an arm is hit within 0.08 units and the centre within 0.26, much more
    // than their drawn thickness.
    const float centreTolerance = 16 * t + S;
    // Translate and scale call this once each, since each pick geometry carries its own transform.
    // The order of the calls numbers the primitives: segments 0 to 2, rectangles 3 to 5 in the
    // order of the drawn planes, and the centre point 6, the numbers dragStep tests.
    const auto linearPicks = [&] {
        auto pick = std::make_unique<PickGeometry>();
        for (int k = 0; k < 3; ++k) {
            pick->addSegment(double3(S * axes[k]), double3(U * axes[k]), segmentTolerance, 0);
        }
        const float h = 0.7f * S;
        pick->addRectangle(double3(U / 2, U / 2, 0), double3(h, 0, 0), double3(0, h, 0), 0);
        pick->addRectangle(double3(0, U / 2, U / 2), double3(0, 0, h), double3(0, h, 0), 0);
        pick->addRectangle(double3(U / 2, 0, U / 2), double3(h, 0, 0), double3(0, 0, h), 0);
        pick->addPoint(double3(0.0), centreTolerance, 0);
        return pick;
    };
    auto rotatePick = std::make_unique<PickGeometry>();
    const struct {
        float3 axis;
        float radius;
        std::uint16_t sides;
        float from;
    } rings[4] = {{{0, 1, 0}, 0.8f * L, n, kPi},
                  {{0, 0, 1}, 0.75f * L, n, kPi},
                  {{1, 0, 0}, 0.7f * L, n, kPi},
                  {{0, 0, 1}, L, 2, 0.0f}};
    // The pick rings reuse the rotate mesh's ring generator with a tube 8 times the style's
    // thickness. No addTriangles follows, so they add no draw command; each becomes pick mesh k,
    // matching drawn ring k.
    for (std::uint16_t k = 0; k < 4; ++k) {
        rotate->ring({0, 0, 0}, rings[k].axis, rings[k].radius, 8 * t,
                     static_cast<std::uint16_t>(m / 2), rings[k].sides, rings[k].from, 2 * kPi);
        PickBufferView floats = rotate->positionsView();
        PickBufferView doubles = toDoublePositions(floats);
        std::free(floats.data);
        PickBufferView indices = rotate->indicesView();
        rotatePick->addVertexBuffer(doubles);
        rotatePick->addIndexBuffer(indices);
        PickMeshRange range;
        range.vertexBuffer = k;
        range.indexBuffer = k;
        rotatePick->addMesh(range, 0);
    }

    impl.meshes[Gizmo::Translate] = std::move(translate);
    impl.meshes[Gizmo::Rotate] = std::move(rotate);
    impl.meshes[Gizmo::Scale] = std::move(scale);
    impl.picks[Gizmo::Translate] = linearPicks();
    impl.picks[Gizmo::Rotate] = std::move(rotatePick);
    impl.picks[Gizmo::Scale] = linearPicks();
}

// Strips scale, shear and translation from a pose, so that handles built on it are not stretched
// by the target. A matrix that cannot be decomposed gives the identity, and the handles then lie
// along the world axes.
mat4 rotationPart(const mat4& m) {
    mat4 rotation;
    double3 scale, translation, shear;
    double4 perspective;
    if (!DecomposeTransform(m, rotation, scale, translation, shear, perspective)) return mat4();
    rotation[3] = double4(0.0, 0.0, 0.0, 1.0);
    return rotation;
}

// Returns the turn about handle axis k that brings the ring's reference direction towards the
// camera. The direction to the camera is first flattened into the ring's plane, so only the part a
// turn about n can follow remains. With H the identity, k = 1 and the camera at (5, 3, 0), v is
// (5, 0, 0) and r is (0, 0, 1), a quarter turn about y.
mat4 orientRingToCamera(int k, const mat4& H, const mat4& camera) {
    const double3 n = normalize(H[k].xyz);
    const double3 d = camera[3].xyz - H[3].xyz;
    const double3 v = d - n * dot(d, n);
    const double3 r = k == 2 ? -H[1].xyz : H[2].xyz;
    return mat4::rotation(SignedAngle(r, v, n), n);
}

} // namespace Impl

// --- construction --------------------------------------------------------------------------

Gizmo* Context::createGizmo() { return new (std::nothrow) Gizmo(*this); }

// Wraps the mesh arrays in a FigureGeometry without copying them. The pointers stay those of the
// mesh, so a caller that will rewrite the mesh while Filament may still read it has to pass copy
// as true.
bool Context::buildGizmoRenderable(GizmoMesh& mesh, RenderableHolder& holder, bool copy,
                                   bool withClear, bool computeBounds, std::uint8_t priority) {
    filament::Engine* engine = holder.engine;
    if (!engine) return false;
    if (mesh.vertices.empty() || mesh.indices.empty()) {
        // With nothing to draw the old renderable component is removed, or the previous handles
        // would stay on screen. The entity itself remains for the next build.
        engine->getRenderableManager().destroy(holder.secondEntity);
        return false;
    }
    FigureGeometry geometry;
    geometry.vertices = mesh.vertices.data;
    geometry.vertexCount = mesh.vertices.count;
    geometry.vertexCapacity = mesh.vertices.capacity;
    geometry.stride = sizeof(GizmoVertex);
    geometry.indices = mesh.indices.data;
    geometry.indexCount = mesh.indices.count;
    geometry.indexCapacity = mesh.indices.capacity;
    geometry.commands = mesh.commands.data;
    geometry.commandCount = mesh.commands.count;
    buildFigureRenderable(holder, geometry, copy, withClear, computeBounds, priority);
    return true;
}

Gizmo::Gizmo(Context& context)
    : Node(context, ENGINE_TYPE_GIZMO), mRenderable(context.getEngine()) {
    addFlags(0x7c000);
    operation = None;
    // In this word 0x200 selects the world axes and 0x4 is kTargetChanged, so a first prepare
    // without a target takes the target-change path and returns early.
    state = 0x207;
    // The holder owns its entity; the material belongs to the context's table.
    mRenderable.ownership &= ~(OWN_MATERIALS | OWN_MATERIAL_INSTANCES | OWN_TEXTURES);
    filament::Engine* engine = context.getEngine();
    if (engine) {
        mRenderable.secondEntity = utils::EntityManager::get().create();
        // Both fields name the same entity. Without an engine neither is set here, and getContent
        // tests secondEntity before handing it out.
        mRenderable.entity = mRenderable.secondEntity;
        engine->getTransformManager().create(mRenderable.secondEntity);
    }
    mImpl = std::make_unique<GizmoImpl>(engine, GizmoStyle{});
    filament::Material* material = engine ? CanvasUploader::findOrBuildMaterial(
                                                    context, "gizmo", Embedded::MaterialGizmo())
                                          : nullptr;
    if (material) mImpl->materials.push_back(material);
    // The handles are built even without an engine, with a null material instance, because picking
    // and dragging use the geometry and not the renderable.
    Impl::buildGizmoHandles(*mImpl, material ? material->getDefaultInstance() : nullptr);
}

Gizmo::~Gizmo() = default;

// --- target, operation, space ---------------------------------------------------------------

void Gizmo::resetAccessors() {
    mGetTransform = NodeGetTransform;
    mSetTransform = NodeSetTransform;
    mGetWorldTransform = NodeGetWorldTransform;
}

// Forgets the drag without calling a callback or restoring the target, which keeps the transform
// of the last drag step. Callers that owe an end callback must make it first.
void Gizmo::cancelDrag() {
    state &= ~kDragBits;
    mImpl->active = -1;
    mImpl->hovered = -1;
}

void Gizmo::setTarget(void* target) {
    setTarget(target, NodeGetTransform, NodeSetTransform, NodeGetWorldTransform);
}

void Gizmo::setTarget(void* target, GetTransform getTransform, SetTransform setTransform,
                      GetTransform getWorldTransform) {
    // A gizmo that targeted itself would move its own handles by dragging them. Both addresses are
    // compared because the Node base need not share the address of the whole object.
    if (target == static_cast<void*>(this) ||
        target == static_cast<void*>(static_cast<Node*>(this)))
        return;
    if (target != mTarget) {
        // A drag of the old target ends here: its edits are reported once more as finished,
        // so that nothing moved by it escapes the callbacks' bookkeeping.
        const bool begun = (state & (kChange | kDragging)) != 0 && (state & kBegin) == 0;
        // A press still waiting in kBegin has had no begin callback, so it is dropped without an
        // end. The call comes before cancelDrag and before mTarget changes, so the callback still
        // sees the old target.
        if (begun && mTarget && endCallback) {
            endCallback(this, mTarget, mImpl->previousLocal, mImpl->newLocal, mImpl->delta);
        }
        cancelDrag();
        mTarget = target;
        state |= kTargetChanged;
        const auto* node = static_cast<const Node*>(target);
        // Only a node the context knows is tracked. For an object of another kind prepare makes no
        // check that it still exists, so the caller must clear the target before destroying it.
        if (target && mContext->isAlive(node)) {
            state |= kTargetTracked;
        } else {
            state &= ~kTargetTracked;
        }
    }
    // The accessors are replaced even when the target stays the same, which leaves a running drag
    // untouched and makes its next step use the new ones.
    mGetTransform = getTransform;
    mSetTransform = setTransform;
    mGetWorldTransform = getWorldTransform;
}

// The value is not checked here. Outside 1 to 3 the mesh and pick getters return null and prepare
// skips the drawing steps.
void Gizmo::setOperation(std::int32_t op) {
    if (op != operation) {
        operation = op;
        state |= kOperationChanged;
    }
}

void Gizmo::setSpace(int index) {
    // Any index other than 0 and 1 selects the camera axes. A change during a drag shows only
    // after it, because beginDrag has already fixed the drag's frame.
    const std::uint32_t bit = index == 0 ? 0x100u : index == 1 ? 0x200u : 0x400u;
    if ((state & kSpaceMask) != bit) {
        state = (state & ~kSpaceMask) | bit | kSpaceChanged;
    }
}

int Gizmo::getSpace() const noexcept {
    if (state & 0x200u) return 1;
    if (state & 0x400u) return 2;
    return 0;
}

int Gizmo::getHoveredHandle() const noexcept { return mImpl->hovered; }
int Gizmo::getActiveHandle() const noexcept { return mImpl->active; }
const mat4& Gizmo::getHandleMatrix() const noexcept { return mImpl->handle; }
const GizmoStyle& Gizmo::getStyle() const noexcept { return mImpl->style; }
const GizmoMesh& Gizmo::getWorkingMesh() const noexcept { return mImpl->working; }

// The arrays are indexed by the operation number itself, so slot 0 is never filled.
const GizmoMesh* Gizmo::getHandleMesh(int op) const noexcept {
    return op >= 1 && op <= 3 ? mImpl->meshes[op].get() : nullptr;
}

PickGeometry* Gizmo::getPickGeometry(int op) const noexcept {
    return op >= 1 && op <= 3 ? mImpl->picks[op].get() : nullptr;
}

// --- node operations -----------------------------------------------------------------------

const utils::Entity* Gizmo::getContent() const {
    return mRenderable.secondEntity ? &mRenderable.secondEntity : nullptr;
}

std::size_t Gizmo::getContentCount() const { return mRenderable.secondEntity ? 1 : 0; }

void Gizmo::update(float, SceneVisitor& visitor) {
    GizmoImpl& g = *mImpl;
    const ViewState& vs = visitor.viewCache.viewState;
    // Without a camera the last stored matrices stay in use, while the viewport values below are
    // refreshed regardless. The third component of inverseViewport is the aspect ratio, not an
    // inverse.
    if (Camera* camera = visitor.getCamera()) {
        g.camera = camera->getModelMatrix();
        g.view = RigidInverse(g.camera);
        g.projection = vs.projection;
    }
    g.inverseViewport = double3(visitor.viewCache.invWidth, visitor.viewCache.invHeight,
                                visitor.viewCache.aspect);
}

namespace {

// The world size, at o's depth, of the whole viewport width.
double ViewportWorldWidth(const GizmoImpl& g, const double3& o) {
    // The point and a second one a world unit to its right in camera space are projected; their
    // distance is the span of one unit at that depth. The viewport is 2 wide in these coordinates,
    // so a span of 0.5 means it covers 4 world units.
    const double4 eye = g.view * double4(o, 1.0);
    double4 q0 = g.projection * (eye / eye.w);
    double4 q1 = g.projection * (mat4::translation(double3(1.0, 0.0, 0.0)) * eye);
    q0 /= q0.w;
    q1 /= q1.w;
    return 2.0 / length(q0 - q1);
}

} // namespace

// Turns the recorded bits into a drawn frame and, during a drag, into a new target transform. The
// early returns leave no renderable behind; a skipped frame still reaches the callbacks and the
// clearing of drag bits at the end.
void Gizmo::prepare() {
    GizmoImpl& g = *mImpl;
    filament::Engine* engine = mRenderable.engine;
    // 1. A tracked target that died is dropped, with any drag of it.
    if ((state & kTargetTracked) && mTarget &&
        !mContext->isAlive(static_cast<const Node*>(mTarget))) {
        // The pointer is cleared before anything reads through it. The accessors go back to the
        // Node ones, since those set by the caller belonged to the dead target.
        mTarget = nullptr;
        cancelDrag();
        state = (state | kTargetChanged) & ~kTargetTracked;
        resetAccessors();
    }
    // 2. Target change.
    if (state & kTargetChanged) {
        state &= ~kTargetChanged;
        if (!mTarget) {
            if (engine) engine->getRenderableManager().destroy(mRenderable.secondEntity);
            return;
        }
    }
    // 3. Operation change.
    bool skip = false;
    if (state & kOperationChanged) {
        state &= ~kOperationChanged;
        if (operation == None) {
            if (engine) engine->getRenderableManager().destroy(mRenderable.secondEntity);
            return;
        }
    } else if (operation == None) {
        skip = true;
    }
    if (!mTarget || operation < Translate || operation > Scale) skip = true;

    if (!skip) {
        // 4. The target and the handle unit.
        mat4 W, L;
        mGetWorldTransform(mTarget, W);
        mGetTransform(mTarget, L);
        // World is parent times local, so the parent's world matrix is W times the inverse of L.
        // This needs only the target's accessors, and dragStep uses it to turn its world result
        // back into a local one.
        const mat4 P = W * inverse(L);
        const double3 o = W[3].xyz;
        const double width = ViewportWorldWidth(g, o);
        // Pixels times width over the viewport's pixel width gives world units; the second term
        // caps the handles at an eighth of the width. At 2560 pixels, 256 is a tenth and stands;
        // at 1280 it would be a fifth, so the cap leaves 160 pixels.
        const double s =
                std::min(double(g.style.screenSize) * width * g.inverseViewport.x, width * 0.125);
        // 5. Drag begin.
        const int space = getSpace();
        // This comes before the placement below because dragStep reads the frame, origin and start
        // transform that beginDrag stores.
        if (state & kBegin) beginDrag(W, space);
        // 6. Handle placement, or the drag step.
        if ((state & kDragBits) == 0) {
            const mat4 R = space == 0   ? Impl::rotationPart(W)
                           : space == 2 ? Impl::rotationPart(g.camera)
                                        : mat4();
            g.handle = mat4::translation(o) * R * mat4::scaling(double3(s));
        } else {
            dragStep(L, P, o, width);
        }
        // 7. Entity and pick transforms. Filament gets the handle matrix relative to the
        // context's world origin, in single precision.
        if (engine) {
            filament::TransformManager& tm = engine->getTransformManager();
            mat4 relative = g.handle;
            // The origin is subtracted in double precision and only then narrowed to float, so
            // handles far from the world's zero keep their position accurate.
            relative[3] = double4(g.handle[3].xyz - mContext->getWorldOrigin(), 1.0);
            tm.setTransform(tm.getInstance(mRenderable.secondEntity), mat4f(relative));
        }
        PickGeometry* pick = g.picks[operation].get();
        // Pick rays are in world space, so the pick geometry gets the full handle matrix and not
        // the relative one. Index -1 comes first, as faceCamera then gives each rotate ring a
        // transform of its own.
        pick->setTransform(g.handle, -1);
        // 8. The working mesh.
        g.working.copyFrom(*g.meshes[operation]);
        // 9. Highlight and dimming.
        const int h = (state & kDragBits) == 0 ? g.hovered : g.active;
        // Hovering marks the handle under the pointer; during a drag the active one stays marked
        // wherever the pointer goes. The index is checked against the command count before it
        // selects vertices.
        if (h >= 0 && std::size_t(h) < g.working.commands.count) {
            for (std::size_t i = 0; i < g.working.commands.count; ++i) {
                const CanvasDrawCommand& c = g.working.commands[i];
                if (int(i) == h) {
                    for (std::size_t v = c.minVertex; v <= c.maxVertex; ++v) {
                        g.working.vertices[v].color = g.style.highlightColor;
                    }
                } else if (state & kDragBits) {
                    // Only a drag dims the other handles to a quarter. The working mesh was copied
                    // afresh above, so the dimming does not build up from frame to frame.
                    for (std::size_t v = c.minVertex; v <= c.maxVertex; ++v) {
                        g.working.vertices[v].color =
                                scaleColorWord(g.working.vertices[v].color, 0.25f);
                    }
                }
            }
        }
        // 10. Handles that face the camera.
        faceCamera(o, s);
        // 11. Upload. The mesh is copied: Filament reads it on its driver thread after this
        // frame's prepare, while the next prepare (or the gizmo's end) rewrites it.
        if (engine) mContext->buildGizmoRenderable(g.working, mRenderable, true, true, true, 6);
    }

    // 12. Callbacks.
    if ((state & kBegin) && beginCallback)
        beginCallback(this, mTarget, g.previousLocal, g.newLocal, g.delta);
    // The three tests are independent, so a press, a move and a release between two prepares yield
    // begin, change and end in that order, all with the same matrices.
    if ((state & kChange) && changeCallback)
        changeCallback(this, mTarget, g.previousLocal, g.newLocal, g.delta);
    if ((state & kEnd) && endCallback)
        endCallback(this, mTarget, g.previousLocal, g.newLocal, g.delta);
    // 13. Drag bits.
    if (state & kEnd) {
        g.active = -1;
        g.hovered = -1;
        state &= ~kDragBits;
    }
    // A begun drag goes on as kDragging, which keeps prepare in its drag branch on frames without
    // pointer events. After a release the bits are already gone and this does nothing.
    if (state & (kBegin | kChange)) {
        state = (state & ~(kBegin | kChange)) | kDragging;
    }
}

void Gizmo::faceCamera(const double3& o, double s) {
    GizmoImpl& g = *mImpl;
    const mat4& H = g.handle;
    const mat4 inverseH = inverse(H);
    const double3 p = (g.view * double4(o, 1.0)).xyz;
    // The wanted world matrix puts the mesh at the target, with the camera's axes and the handle's
    // size. The entity already applies H, so its inverse goes in front to cancel it.
    const mat4 B = inverseH * g.camera * mat4::translation(p) * mat4::scaling(double3(s));
    if (operation == Translate || operation == Scale) {
        // Only the mesh is turned here. The pick primitive at the centre is a point, which looks
        // the same from every side.
        g.working.transformGroup(6, B);
        g.working.transformGroup(7, B);
        return;
    }
    PickGeometry& pick = *g.picks[Rotate];
    const double3 t = H[3].xyz;
    static constexpr int kAxisOfRing[3] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
        const mat4 Q = Impl::orientRingToCamera(kAxisOfRing[k], H, g.camera);
        // Q turns about the handle's origin in world space. Moving t to zero and back keeps that
        // centre fixed, and the product with H and its inverse states the turn in the mesh's own
        // space.
        const mat4 M = inverseH * mat4::translation(t) * Q * mat4::translation(-t) * H;
        g.working.transformGroup(k, M);
        // H times M is the same turn as a world matrix, which the pick ring needs because no
        // entity transform is applied to it.
        pick.setTransform(H * M, k);
    }
    g.working.transformGroup(3, B);
    g.working.transformGroup(4, B);
    pick.setTransform(H * B, 3);
}

// Chains the operation, the target's address and the working vertices into one checksum, each step
// seeding the next. With no operation the mesh is left out, since nothing of it is shown.
std::uint32_t Gizmo::getContentHash(std::uint32_t seed) const {
    std::uint32_t h = computeCrc32(seed, &operation, sizeof(operation));
    const std::uint64_t target = reinterpret_cast<std::uintptr_t>(mTarget);
    h = computeCrc32(h, &target, sizeof(target));
    if (operation == None) return h;
    const GizmoMesh& w = mImpl->working;
    const std::uint64_t count = w.vertices.count;
    if (count) h = computeCrc32(h, &count, sizeof(count));
    const std::size_t bytes = count * sizeof(GizmoVertex);
    const auto* data = reinterpret_cast<const std::uint8_t*>(w.vertices.data);
    // Below 65536 bytes all vertices are hashed. From there on the last and the first 32768 bytes
    // stand for the mesh; at exactly 65536 the two blocks meet without overlapping.
    if (bytes < 0x10000) return computeCrc32(h, data, bytes);
    h = computeCrc32(h, data + bytes - 0x8000, 0x8000);
    return computeCrc32(h, data, 0x8000);
}

Box Gizmo::getLocalBounds() const {
    if (!mTarget) return {};
    // These boxes are in handle units, as centre and half extent: 0.5 with 0.6 reaches from -0.1
    // to 1.1 and takes in an arm of length 1. They are constants, so a style with longer handles
    // needs them changed too.
    if (operation == Translate || operation == Scale) return Box{double3(0.5), double3(0.6)};
    if (operation == Rotate) return Box{double3(0.0), double3(0.9)};
    return {};
}

// The bounds are in handle units, so the handle matrix places them; the target's own transform
// would give the wrong size and orientation.
mat4 Gizmo::getOrientedVolume(const mat4&) const { return Node::getOrientedVolume(mImpl->handle); }

} // namespace Tarn
