#pragma once

#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/SceneGraphVisitor.h"
#include "Tarn/Scene/ScreenViewCache.h"

#include <math/mat4.h>

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace Tarn {

class Camera;
class Context;
class DrawList;
class Screen;

/**
 * The per-screen pass over a scene tree. Each scene holder runs it once per screen and frame:
 * it updates the visible, active nodes, turns facing nodes toward the camera and gathers the
 * Filament entities the nodes contribute.
 *
 * Mask A holds the screen bit (0-15), the group-member bit (16-23) and the scene's visible
 * layers (24-31); mask B is 0. Main thread only.
 */
struct SceneVisitor final : public SceneGraphVisitor {
    explicit SceneVisitor(Context& context);

    /// Starts a pass for a screen: empties the lists, refreshes the view cache and sets the
    /// screen and group bits of mask A (a screen index of 16 or more, or a group index of 8 or
    /// more, admits no node).
    void begin(Screen& screen);

    /// Skips inactive subtrees; updates the node (once per frame unless it asks to be updated
    /// in every scene), recomputes its facing, gathers its content. Defined here, so that the
    /// scene's walk runs it in its own loop.
    bool visit(Node& node) override;

    /// Takes the nodes destroyed since their visit (Base::FLAG_DESTROYED, while the scene holds
    /// destruction) out of the visited nodes and their entities out of the content, which it
    /// gathers again from the nodes that stay. Returns whether there were any.
    bool dropDestroyed();

    /// Puts the visited nodes, with their content ranges, in ascending engine type (stable).
    void sortByType();

    /// Where a visited node's content lies in contentEntities.
    struct ContentRange {
        std::uint32_t start;
        std::uint32_t count;
    };

    /// A shown node's part of the change stamp, chained onto h: its world revision, then the
    /// content hash of Node::getContentHash over the given entities.
    static std::uint32_t hashShown(std::uint32_t h, std::uint32_t revision,
                                   const utils::Entity* content, std::uint32_t count) noexcept {
        if (count == 1) return computeCrc32Words(h, revision, content->getId()); // most nodes
        h = computeCrc32Word(h, revision);
        return count > 1 ? computeCrc32(h, content, count * sizeof(utils::Entity)) : h;
    }

    Screen* getScreen() const noexcept { return screen; }
    /// The canvas of the current screen's scene holder, or null without a screen.
    DrawList* getCanvas() const;
    /// The camera of the current screen, or null without a screen.
    Camera* getCamera() const;

    std::vector<Node*> visitedNodes;
    /// The content each visited node showed at its visit, by position in visitedNodes.
    std::vector<ContentRange> visitedContent;
    std::vector<utils::Entity> contentEntities;
    Context* context;
    NodeTable* table; // the context's
    Screen* screen = nullptr;
    float frameDelta = 0.0f;
    /// Set by a node's update to keep the visitor out of its children; cleared after the visit.
    std::uint8_t skipChildren = 0;
    /// Whether the visited nodes came in ascending engine type (the pass needs no sort then).
    bool visitedByType = true;
    /// The engine type of the last visited node (0 before the first).
    std::uint8_t lastTypeId = 0;
    /// Set by the scene holder after begin() (which clears it) for its own pass: while every
    /// node visited so far came in ascending engine type with Node's preparation and content
    /// hash, the visit does what the preparation would (marks the node prepared) and chains
    /// the node's part of the change stamp onto visitStamp; the first other node clears it.
    bool stampedInVisit = false;
    std::uint32_t visitStamp = 0;
    ScreenViewCache viewCache;

private:
    /// Appends the node's content entities; returns how many.
    std::uint32_t appendContent(const Node& node);
    /// Appends more than one entity, out of the visit's loop.
    [[gnu::noinline]] void appendContent(const utils::Entity* content, std::size_t count);

    /// Sets the node's facing from the camera's pose (camera to world) and clears its
    /// facing-dirty flag. Kept out of the visit, which runs for every node and rarely needs it.
    [[gnu::noinline]] static void turnToCamera(Node& node, std::uint64_t flags,
                                               const filament::math::mat4& camera);

    std::vector<std::uint32_t> mSortOrder; // reused by sortByType
    std::vector<Node*> mSortedNodes;
    std::vector<ContentRange> mSortedContent;
};

[[gnu::always_inline]] inline bool SceneVisitor::visit(Node& node) {
    // Calls only what the node's class overrides: the base's update does nothing, and a class
    // with the base's content shows none.
    std::uint64_t flags = node.getOwnOperations();
    if (!(flags & Base::FLAG_ACTIVE)) return false;
    const std::uint8_t type = node.getTypeId();
    if (type < lastTypeId) visitedByType = false;
    lastTypeId = type;
    visitedNodes.push_back(&node);

    if (flags & Base::FLAG_PREPARED) {
        // Another screen's pass has visited it in this frame.
        if ((flags & (Base::FLAG_UPDATE_EVERY_SCENE | Base::FLAG_OWN_UPDATE)) ==
            (Base::FLAG_UPDATE_EVERY_SCENE | Base::FLAG_OWN_UPDATE)) {
            node.update(frameDelta, *this);
            flags = node.getFlags();
        }
    } else {
        if (flags & Base::FLAG_OWN_UPDATE) {
            node.update(frameDelta, *this);
            flags = node.getFlags(); // as the update left them
        }
        if (!(flags & Base::FLAG_DESTROYED) &&
            (flags & (Base::FLAG_FACING_MASK | Base::FLAG_FACING_DIRTY)) &&
            (viewCache.changed ||
             (flags & (Base::FLAG_FACING_DIRTY | Base::FLAG_TRANSFORM_CHANGED)))) {
            turnToCamera(node, flags, viewCache.viewState.model);
        }
        if (flags & Base::FLAG_TRANSFORM_CHANGED) node.clearFlags(Base::FLAG_TRANSFORM_CHANGED);
    }
    if (flags & Base::FLAG_DESTROYED) {
        // The node's own update destroyed it: it shows nothing, and neither does its subtree.
        visitedNodes.pop_back();
        lastTypeId = visitedNodes.empty() ? 0 : visitedNodes.back()->getTypeId();
        skipChildren = 0;
        return false;
    }

    const auto start = std::uint32_t(contentEntities.size());
    std::uint32_t count = 0;
    if (flags & Base::FLAG_OWN_CONTENT) count = appendContent(node);
    visitedContent.push_back({start, count});
    if (stampedInVisit) {
        if ((flags & (Base::FLAG_OWN_PREPARE | Base::FLAG_OWN_CONTENT_HASH)) || !visitedByType) {
            stampedInVisit = false;
        } else {
            // What the scene's preparation would do for the node: Node's preparation does
            // nothing, and its hash reads the content gathered here.
            const NodeTable::Instance row = NodeTable::getInstance(node);
            if (!(flags & Base::FLAG_PREPARED)) {
                node.addFlags(Base::FLAG_PREPARED);
                table->markForReset(row);
            }
            visitStamp = hashShown(visitStamp, table->getWorldRevision(row),
                                   contentEntities.data() + start, count);
        }
    }
    const bool descend = skipChildren == 0;
    skipChildren = 0;
    return descend;
}

[[gnu::always_inline]] inline std::uint32_t SceneVisitor::appendContent(const Node& node) {
    const std::size_t count = node.getContentCount();
    if (count == 0) return 0;
    const utils::Entity* content = node.getContent();
    if (count == 1) {
        contentEntities.push_back(*content); // most nodes
    } else {
        appendContent(content, count);
    }
    return std::uint32_t(count);
}

} // namespace Tarn
