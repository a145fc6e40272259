#pragma once

#include "Tarn/Scene/Base.h"
#include "Tarn/Input/GestureReceiver.h"
#include "Tarn/Input/InputReceiver.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/SceneGraphVisitor.h"

#include <tsl/robin_set.h>

#include <math/mat4.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarn {

class Node;
class Screen;

/// A pickable node whose projected box lies on screen: its rectangle in normalised device
/// coordinates ((x, y) the minimum corner), its nearest corner depth and its world box.
struct PickCandidate {
    Node* node = nullptr;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
    filament::math::mat4 box;
};

/**
 * The walk of a pick: collects every active pickable node whose projected box is on screen. A
 * node with FLAG_PICK_NO_CHILDREN can be picked but its subtree is not walked.
 */
class PickVisitor : public SceneGraphVisitor {
public:
    PickVisitor() : SceneGraphVisitor(2) {}

    bool visit(Node& node) override;
    /// The candidates best first (priority high to low, then nearest); built once per walk.
    std::vector<PickCandidate*>& sortedCandidates();

    filament::math::mat4 viewProjection;
    std::vector<PickCandidate> candidates;
    std::vector<PickCandidate*> sorted;
};

/**
 * A screen's picking: finds the scene objects under the pointer and sends them hover, target,
 * drag and tap events (Pickable::onPickEvent with the pick's PickResult), or posts tap and
 * long-press events through the event manager. It never changes the document.
 *
 * The screen hands it every input snapshot first (onInput: the walk and hover picking), then
 * the gestures recognised from it (onGesture, which reuses the walk's candidates).
 *
 * A fresh handler has flags 8 and is disabled: set FLAG_ENABLED (and the hover and post bits)
 * and insert the gesture types it takes. Targets are not owned; an object destroyed while it
 * is one is forgotten at the next event without a leave or release event. Main thread.
 */
class PickHandler : public InputReceiver, public GestureReceiver {
public:
    // Handler flags.
    static constexpr std::uint32_t FLAG_ENABLED = 1;
    static constexpr std::uint32_t FLAG_HOVER = 2;
    static constexpr std::uint32_t FLAG_POST_EVENTS = 4;
    static constexpr std::uint32_t FLAG_REQUIRE_BUTTON =
            8; // gestures need bit 0 of their input mask
    static constexpr std::uint32_t FLAG_DRAGGING = 16;

    // Node flags read by picking.
    static constexpr std::uint64_t NODE_PRIORITY_MASK = 0x3c000;
    static constexpr std::uint64_t NODE_PICK_NO_CHILDREN = 0x100000;
    static constexpr std::uint64_t NODE_NO_HOVER = Base::FLAG_NO_HOVER;  // no events 1, 2, 8
    static constexpr std::uint64_t NODE_NO_TARGET = Base::FLAG_NO_FOCUS; // no events 32, 64
    static constexpr std::uint64_t NODE_NO_DRAG = 0x4000000000ull;

    // Pick event codes (sent to objects) and context codes.
    static constexpr std::uint32_t EVENT_HOVER_ENTER = 1;
    static constexpr std::uint32_t EVENT_HOVER_MOVE = 2;
    static constexpr std::uint32_t EVENT_HOVER_LEAVE = 8;
    static constexpr std::uint32_t CODE_HOVER = 31;
    static constexpr std::uint32_t EVENT_TARGET_ACQUIRED = 32;
    static constexpr std::uint32_t EVENT_TARGET_RELEASED = 64;
    static constexpr std::uint32_t EVENT_DRAG_BEGAN = 128;
    static constexpr std::uint32_t EVENT_DRAG_MOVED = 256;
    static constexpr std::uint32_t EVENT_DRAG_HELD = 512;
    static constexpr std::uint32_t EVENT_DRAG_ENDED = 1024;
    static constexpr std::uint32_t EVENT_TAP = 4096;
    static constexpr std::uint32_t CODE_LONG_PRESS = 8192;

    // Posted event types.
    static constexpr std::uint16_t POSTED_TAP = 30002;
    static constexpr std::uint16_t POSTED_LONG_PRESS = 30004;

    /// Most precise hits collected per pick.
    static constexpr std::size_t kMaxHits = 8;

    explicit PickHandler(Screen& screen);
    ~PickHandler() override;
    PickHandler(const PickHandler&) = delete;
    PickHandler& operator=(const PickHandler&) = delete;

    /// Walks the scene and sends hover events. False when disabled or the pointer is not over
    /// the screen.
    bool onInput(InputHandler& source, const InputSnapshot& input, float dt) override;
    /// Resolves the object under the gesture and sends it drag and tap events, or posts them.
    bool onGesture(InputHandler& source, GestureHandler& handler, Gesture& gesture) override;

    /// The sorted candidates of the last walk.
    std::size_t candidateCount();
    PickCandidate* const* candidates();

    Base* getHoverTarget() const noexcept { return hoverTarget.base; }
    Base* getGestureTarget() const noexcept { return gestureTarget.base; }

    struct Target {
        Base* base = nullptr;         // tested with Context::isAlive before use
        Pickable* pickable = nullptr; // the same object as a pickable
    };

    Screen* screen;
    Target hoverTarget;
    Target gestureTarget;
    PickResult inputPick;
    PickResult gesturePick;
    tsl::robin_set<std::uint16_t> gestureTypes;
    std::uint32_t flags = FLAG_REQUIRE_BUTTON;

private:
    /// The hits of the sorted candidates at the pick's point, best first; returns the pick.
    Target resolve(PickResult& pick, std::uint32_t code);
    bool alive(const Target& target) const;
    void send(const Target& target, std::uint32_t code, std::uint64_t suppressedBy,
              PickResult& pick);

    std::unique_ptr<PickVisitor> visitor; // owned
    std::vector<PickHit> hits;
};

} // namespace Tarn
