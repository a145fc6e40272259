/*
 * Finds the scene objects under the pointer and turns input and gestures into pick events. Each
 * accepted input step rebuilds the list of on-screen candidate boxes by walking the scene, then
 * picks for hover; a gesture picks from that same list, so onInput has to run first. Both go
 * through resolve, which narrows the boxes by hit tests and returns the best hit. Hover, taps,
 * long presses and drag starts compare that hit with a remembered target to decide who is told,
 * while a running drag stays with its target. Remembered targets are checked for liveness before
 * they are sent anything.
 */
#include "Tarn/Pick/PickHandler.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <algorithm>
#include <limits>

namespace Tarn {

using filament::math::double3;
using filament::math::mat4;

namespace {

// Both limits are in normalised device units, where the screen runs from -1 to 1, so 0.0001 is
// 1/20000 of its width.
constexpr double kMinExtent = 0.0001f;
constexpr double kOverlapTolerance = 0.0001f;

std::uint64_t priorityOf(const Base* base) {
    // The priority bits stay unshifted, which keeps their order because they are compared only
    // with each other. An object that is not a Base ranks as 0.
    return base ? (base->getFlags() & PickHandler::NODE_PRIORITY_MASK) : 0;
}

bool hasFlag(const PickHandler::Target& target, std::uint64_t flag) {
    return target.base && (target.base->getFlags() & flag) != 0;
}

// The rigid inverse of a camera-to-world matrix: R^T and -R^T t.
mat4 rigidInverse(const mat4& model) {
    mat4 view;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) view[c][r] = model[r][c];
    }
    const double3 t = model[3].xyz;
    // Each entry is minus the dot product of a model axis with the position: an unrotated camera
    // at (0, 0, 5) gives (0, 0, -5). This holds only for unit, perpendicular axes, so a scaled
    // model matrix would give a wrong view.
    for (int r = 0; r < 3; ++r) {
        view[3][r] = -(model[r][0] * t.x + model[r][1] * t.y + model[r][2] * t.z);
    }
    view[3][3] = 1.0;
    return view;
}

} // namespace

// --- the walk -------------------------------------------------------------------------------

bool PickVisitor::visit(Node& node) {
    // An inactive node hides its whole subtree from picking, even children that are active
    // themselves.
    if (!node.hasFlags(Base::FLAG_ACTIVE)) return false;
    if (node.hasFlags(Base::FLAG_PICKABLE)) {
        const mat4 box = node.getOrientedVolume(node.getWorldTransform());
        const ProjectedRect rect = node.getWorldBounds(viewProjection, &box);
        const bool wide = rect.width >= kMinExtent && rect.height >= kMinExtent;
        // Left edge minus right edge after clipping to the screen, negative when they overlap. For
        // x = -1.5 and width 0.25 this is -1 - (-1.25) = 0.25, so the box is off screen; for x =
        // 0.5 and width 1 it is 0.5 - 1 = -0.5, so it stays.
        const bool overlapsX =
                std::max(rect.x, -1.0) - std::min(rect.x + rect.width, 1.0) <= kOverlapTolerance;
        const bool overlapsY =
                std::max(rect.y, -1.0) - std::min(rect.y + rect.height, 1.0) <= kOverlapTolerance;
        if (wide && overlapsX && overlapsY) {
            candidates.push_back(
                    PickCandidate{&node, rect.x, rect.y, rect.width, rect.height, rect.depth, box});
        }
    }
    // A node whose own box was rejected above still has its children walked; only the flag prunes
    // them.
    return !node.hasFlags(PickHandler::NODE_PICK_NO_CHILDREN);
}

std::vector<PickCandidate*>& PickVisitor::sortedCandidates() {
    // The sorted list points into candidates, so it may be built only once the walk has finished:
    // a later push_back could reallocate and leave the pointers dangling. Both lists must be
    // cleared together.
    if (!candidates.empty() && sorted.empty()) {
        sorted.reserve(candidates.size());
        for (PickCandidate& candidate : candidates) sorted.push_back(&candidate);
        std::sort(sorted.begin(), sorted.end(), [](const PickCandidate* a, const PickCandidate* b) {
            const std::uint64_t pa = priorityOf(a->node);
            const std::uint64_t pb = priorityOf(b->node);
            if (pa != pb) return pa > pb;
            return a->depth < b->depth;
        });
    }
    return sorted;
}

// --- the handler ----------------------------------------------------------------------------

PickHandler::PickHandler(Screen& owner)
    : screen(&owner), gestureTypes(16), visitor(std::make_unique<PickVisitor>()) {
    gestureTypes.max_load_factor(0.5f);
}

PickHandler::~PickHandler() = default;

std::size_t PickHandler::candidateCount() { return visitor->sortedCandidates().size(); }

// The array stays valid until the next walk clears the candidates.
PickCandidate* const* PickHandler::candidates() { return visitor->sortedCandidates().data(); }

bool PickHandler::alive(const Target& target) const {
    // Has to be asked before send, which reads the flags through the base pointer.
    return target.base && screen->getContext().isAlive(target.base);
}

void PickHandler::send(const Target& target, std::uint32_t code, std::uint64_t suppressedBy,
                       PickResult& pick) {
    // An empty target is ignored, so callers can send leave and release events without checking
    // for one. A suppressedBy of 0 matches no flag and always lets the event through.
    if (!target.pickable || hasFlag(target, suppressedBy)) return;
    target.pickable->onPickEvent(code, &pick);
}

PickHandler::Target PickHandler::resolve(PickResult& pick, std::uint32_t code) {
    hits.clear();
    PickContext context;
    context.result = &pick;
    context.hits = &hits;
    context.eventCode = code;
    const double px = pick.ray().clipPoint.x;
    const double py = pick.ray().clipPoint.y;
    // The mask covers the four drag codes 128 to 1024; hover (31), tap (4096) and long press
    // (8192) fall outside it.
    const bool drag = (code & 0xF80u) != 0;

    auto append = [this](Pickable* object, float distance) {
        hits.push_back(PickHit{object, distance, dynamic_cast<Base*>(object)});
    };

    for (PickCandidate* candidate : visitor->sortedCandidates()) {
        float distance = std::numeric_limits<float>::max();
        // The cheap rectangle test comes before the node's own hit test; points exactly on the
        // border count as inside.
        if (px < candidate->x || px > candidate->x + candidate->width || py < candidate->y ||
            py > candidate->y + candidate->height) {
            continue;
        }
        Node* node = candidate->node;
        if (!node->hitTest(&context, &candidate->box, &distance)) continue;
        // A node that is hit but does not take drags blocks the candidates after it, so a drag
        // cannot reach through it. Hits collected earlier still count.
        if (drag && !node->hasFlags(Base::FLAG_TAKES_DRAG)) break;
        if (context.stop) {
            append(node, distance);
            break;
        }
        if (context.delegate) {
            while (Pickable* delegate = context.delegate) {
                // Cleared before the test so that a delegate found afterwards must be a new one.
                // The node that delegated is not recorded itself; only the last object in the
                // chain is, and only if it was hit.
                context.delegate = nullptr;
                const bool hit = delegate->hitTest(&context, nullptr, &distance);
                if (hit && !context.delegate) {
                    append(delegate, distance);
                    break;
                }
                if (context.stop) break;
                // A new delegate (hit or not) is tested next; a plain miss ends the chain.
            }
        } else {
            append(node, distance);
        }
        if (context.stop) break;
        if (hits.size() >= kMaxHits) break;
    }

    // Candidates came in order of box depth, but the hit tests wrote finer distances, so the hits
    // are ranked again. The stable sort leaves ties in candidate order.
    std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) {
        const std::uint64_t pa = priorityOf(a.base);
        const std::uint64_t pb = priorityOf(b.base);
        if (pa != pb) return pa > pb;
        return a.distance < b.distance;
    });
    if (hits.empty()) return Target{};
    return Target{hits.front().base, hits.front().object};
}

bool PickHandler::onInput(InputHandler&, const InputSnapshot& input, float) {
    if (!(flags & FLAG_ENABLED) || !(screen->getInputFlags() & InputHandler::INPUT_INSIDE))
        return false;
    Scene* scene = screen->getScene();
    Camera* camera = screen->getCamera();

    // Emptied even when there is no scene or camera to walk, so that a following gesture cannot
    // pick from the previous step's nodes.
    visitor->candidates.clear();
    visitor->sorted.clear();
    if (scene && camera && scene->getRoot()) {
        visitor->viewProjection =
                camera->getProjectionMatrix() * rigidInverse(camera->getModelMatrix());
        // Bits 0 to 15 select the screen and 16 to 23 the group: screen 3 sets 0x8, group 2 sets
        // 0x40000. An index too large for its field clears the field, and a negative one keeps the
        // bits of the last walk.
        std::uint32_t mask = visitor->maskA;
        const std::int32_t screenIndex = screen->getScreenIndex();
        if (screenIndex >= 0)
            mask = (mask & ~0xFFFFu) | (screenIndex < 16 ? 1u << screenIndex : 0u);
        const std::int32_t groupIndex = screen->getGroupIndex();
        if (groupIndex >= 0)
            mask = (mask & ~0xFF0000u) | (groupIndex < 8 ? 1u << (16 + groupIndex) : 0u);
        // The top eight bits follow the scene's own visitor.
        mask = (mask & 0x00FFFFFFu) | (scene->getVisitor().maskA & 0xFF000000u);
        visitor->maskA = mask;
        scene->getRoot()->accept(*visitor);
    }
    if (!(flags & FLAG_HOVER) || !scene || !camera) return true;

    inputPick.fromScreen(*screen, input.pointerX, input.pointerY);
    const Target pick = resolve(inputPick, CODE_HOVER);
    // A destroyed target is dropped before the comparison, so it gets no leave event.
    if (!alive(hoverTarget)) hoverTarget = Target{};
    if (pick.base != hoverTarget.base || pick.pickable != hoverTarget.pickable) {
        send(hoverTarget, EVENT_HOVER_LEAVE, NODE_NO_HOVER, inputPick);
        // Switched between the two sends: the old object is still the hover target while it
        // handles the leave, and the new one already is when it handles the enter.
        hoverTarget = pick;
        send(hoverTarget, EVENT_HOVER_ENTER, NODE_NO_HOVER, inputPick);
    } else {
        send(hoverTarget, EVENT_HOVER_MOVE, NODE_NO_HOVER, inputPick);
    }
    return true;
}

bool PickHandler::onGesture(InputHandler&, GestureHandler&, Gesture& gesture) {
    if (!(flags & FLAG_ENABLED)) return false;
    if (gestureTypes.find(gesture.type) == gestureTypes.end()) return true;
    if ((flags & FLAG_REQUIRE_BUTTON) && !(gesture.buttons & 1u)) return false;
    const bool isDrag = gesture.type == Gesture::DRAG;
    const bool isTap = gesture.type == Gesture::TAP;
    const bool isLongPress = gesture.type == Gesture::LONG_PRESS;
    if (!isDrag && !isTap && !isLongPress) return true;
    if (!screen->getScene() || !screen->getCamera()) return false;

    gesturePick.fromScreen(*screen, gesture.current[0].x, gesture.current[0].y);
    std::uint32_t code = 0;
    if (isDrag) {
        switch (gesture.state) {
        case Gesture::BEGAN: code = EVENT_DRAG_BEGAN; break;
        case Gesture::MOVED: code = EVENT_DRAG_MOVED; break;
        case Gesture::STATIONARY: code = EVENT_DRAG_HELD; break;
        case Gesture::ENDED: code = EVENT_DRAG_ENDED; break;
        default: code = 0; break;
        }
    } else {
        code = isTap ? EVENT_TAP : CODE_LONG_PRESS;
    }
    const Target pick = resolve(gesturePick, code);
    // Done after resolve, whose hit tests run outside code, and before any event goes to the old
    // target.
    if (!alive(gestureTarget)) gestureTarget = Target{};
    const auto same = [](const Target& a, const Target& b) {
        return a.base == b.base && a.pickable == b.pickable;
    };

    if (isDrag) {
        switch (gesture.state) {
        case Gesture::BEGAN:
            // A drag that begins over nothing keeps the current target and is not consumed.
            if (!pick.pickable) break;
            if (gestureTarget.pickable && !same(gestureTarget, pick)) {
                send(gestureTarget, EVENT_TARGET_RELEASED, NODE_NO_TARGET, gesturePick);
            }
            gestureTarget = pick;
            flags |= FLAG_DRAGGING;
            send(gestureTarget, EVENT_TARGET_ACQUIRED, NODE_NO_TARGET, gesturePick);
            send(gestureTarget, EVENT_DRAG_BEGAN, NODE_NO_DRAG, gesturePick);
            gesture.consumed = 1;
            break;
        case Gesture::MOVED:
        case Gesture::STATIONARY:
            // Goes to the object the drag began on, not to the one now under the pointer, so a
            // drag carries on after leaving its object.
            if (gestureTarget.pickable && (flags & FLAG_DRAGGING)) {
                send(gestureTarget, code, NODE_NO_DRAG, gesturePick);
                gesture.consumed = 1;
            }
            break;
        case Gesture::ENDED:
            flags &= ~FLAG_DRAGGING;
            if (gestureTarget.pickable) {
                send(gestureTarget, EVENT_DRAG_ENDED, NODE_NO_DRAG, gesturePick);
                gesture.consumed = 1;
            }
            break;
        default: break;
        }
        return true;
    }

    if (flags & FLAG_POST_EVENTS) {
        if (EventManager* events = screen->getContext().getEventManager()) {
            // Posted even when nothing was hit, then with a null object.
            Event* event = events->post(isTap ? POSTED_TAP : POSTED_LONG_PRESS,
                                        pick.pickable ? pick.base : nullptr, nullptr, 0);
            // The gesture record stays with the gesture handler until the next input step,
            // after this frame's event delivery.
            if (event) event->setData(&gesture);
        }
    }
    // A tap or long press over nothing also lands here when there was a target: the old one is
    // released and the target becomes empty.
    if (!same(pick, gestureTarget)) {
        send(gestureTarget, EVENT_TARGET_RELEASED, NODE_NO_TARGET, gesturePick);
        gestureTarget = pick;
        if (pick.pickable) {
            send(gestureTarget, EVENT_TARGET_ACQUIRED, NODE_NO_TARGET, gesturePick);
            gesture.consumed = 1;
        }
    }
    // Sent on every tap, including a repeated one on the current target, and no node flag
    // suppresses it.
    if (isTap && gestureTarget.pickable) send(gestureTarget, EVENT_TAP, 0, gesturePick);
    gesture.consumed = 1;
    return true;
}

} // namespace Tarn
