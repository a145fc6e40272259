#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Tarn/Scene/Node.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * The scene node of a document item: a pickable node that points back at its item and draws
 * the item's overlay from its per-frame update.
 *
 * Quiet nodes: the node of an item that draws no overlay (neither it nor an appendix of it has
 * `Statable::kAlwaysDrawOverlay`), does not face the camera and has no children but quiet ones
 * does nothing when visited: a parent item node walks only its children that are not quiet
 * itself and keeps the rest out of the pass (a layer of a million plain items costs the pass
 * nothing). Which children are quiet is worked out again when the node's subtree changes
 * (Node::getSubtreeRevision) or an appendix joins an object (Identifiable::AppendixArrivals).
 *
 * Hiding: a hidden item's node keeps its layer bits (24-31) and group bits (16-23) but shows
 * on no screen: its screen bits (0-15) are put aside and cleared, so no scene visitor enters
 * the node or its subtree; showing it restores them.
 */
class ItemNode : public Node {
public:
    static constexpr std::uint32_t kScreenBits = 0xFFFFu;

    ItemNode(Context& context, Identifiable* item);

    /// A node for the item, made with its owner's engine context; null without one.
    static ItemNode* create(Identifiable* item);

    /**
     * While the item is locked: keeps the visitor out of the subtree and does nothing else.
     * Otherwise draws the item's overlay (and its appendices') when the node was not yet
     * processed in this frame, or always for items that ask for it.
     */
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    /// Whether a visit of the node would do nothing (see the class comment).
    bool isQuiet();
    /// The children the node's visit walks itself, in attachment order (all of them: null).
    const std::vector<Node*>* livelyChildren();
    /// The item's content box (`ItemNodable::localBounds`): the model, image, cloud or shape it
    /// shows; all zero for other items.
    Box getLocalBounds() const override;
    /// The item's screen rectangle (`ItemNodable::worldBounds`).
    ProjectedRect getWorldBounds(const mat4& viewProjection, const mat4* volume) const override;

    /**
     * The editor's lock flags first: with "layer.lock" only the current layer and its items are
     * pickable (stages always are); with "stage.lock" only the current stage and what lies in
     * it. Then a whole-pick node is hit at once; other nodes by their item's pick test
     * (`ItemNodable::pickTest`).
     */
    bool hitTest(PickContext* context, const mat4* volume, float* distance) override;
    /**
     * A selected item that carries a gizmo (a model, an image) drags by its body in navigation,
     * as plan objects do: along the ground plane through its position, moving nothing until the
     * pointer left a 4-pixel slop, recorded as one "Item - Translate" when it is let go.
     */
    bool onPickEvent(std::uint32_t kind, void* event) override;
    /// Whether a drag on the node moves its item (see onPickEvent).
    bool dragsByBody() const;
    /// Whether the editor's lock flags let the item be picked.
    static bool PassesLocks(Identifiable* item);
    /// The item whose node a tap's pick passed over because the layer lock keeps picks to the
    /// current layer (the last one tested since the previous call), or null; forgets it.
    static Identifiable* TakeRefusedTap();

    void setHidden(bool hidden);
    bool isHidden() const noexcept { return mHidden; }

    Identifiable* getItem() const noexcept { return mItem; }
    std::uint8_t streetView = 0;
    std::uint8_t wholePick = 0; ///< a hit anywhere in the view counts

private:
    Identifiable* mItem; // not owned: the item owns this node
    std::uint32_t mShownScreens = kScreenBits;
    bool mHidden = false;
    /// The children that are not quiet, as worked out at the revisions (made at the first need).
    struct Lively {
        std::uint32_t subtree = 0;
        std::uint32_t arrivals = 0;
        bool known = false;
        bool all = false; ///< every child is lively: the pass walks them as usual
        std::vector<Node*> children;
    };
    std::unique_ptr<Lively> mLively;
    /// The body drag under way.
    struct BodyDrag {
        bool active = false;
        bool started = false; ///< left the slop
        filament::math::double2 pressCursor{0.0};
        filament::math::double3 pressGround{0.0};
        filament::math::double3 applied{0.0}; ///< the preview's offset so far
    } mBodyDrag;
};

} // namespace Tarn::Studio::IntegrationUI
