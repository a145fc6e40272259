#pragma once

#include "Tarn/Scene/SceneGraphVisitor.h"
#include "Tarn/Scene/ScreenViewCache.h"

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace Tarn {

class Camera;
class Context;
class DrawList;
class Node;
class Screen;

/**
 * The per-screen pass over a scene tree. Each scene holder runs it once per screen and frame:
 * it updates the visible, active nodes, turns facing nodes toward the camera and gathers the
 * Filament entities the nodes contribute.
 *
 * Mask A holds the screen bit (0-15), the group-member bit (16-23) and the scene's visible
 * layers (24-31); mask B is 0. Main thread only.
 */
struct SceneVisitor : public SceneGraphVisitor {
    explicit SceneVisitor(Context& context);

    /// Starts a pass for a screen: empties the lists, refreshes the view cache and sets the
    /// screen and group bits of mask A (a screen index of 16 or more, or a group index of 8 or
    /// more, admits no node).
    void begin(Screen& screen);

    /// Skips inactive subtrees; updates the node (once per frame unless it asks to be updated
    /// in every scene), recomputes its facing, gathers its content.
    bool visit(Node& node) override;

    /// Takes the nodes destroyed since their visit (Base::FLAG_DESTROYED, while the scene holds
    /// destruction) out of the visited nodes and their entities out of the content. Returns
    /// whether there were any.
    bool dropDestroyed();

    Screen* getScreen() const noexcept { return screen; }
    /// The canvas of the current screen's scene holder, or null without a screen.
    DrawList* getCanvas() const;
    /// The camera of the current screen, or null without a screen.
    Camera* getCamera() const;

    std::vector<Node*> visitedNodes;
    std::vector<utils::Entity> contentEntities;
    Context* context;
    Screen* screen = nullptr;
    float frameDelta = 0.0f;
    /// Set by a node's update to keep the visitor out of its children; cleared after the visit.
    std::uint8_t skipChildren = 0;
    /// Whether the visited nodes came in ascending engine type (the pass needs no sort then).
    bool visitedByType = true;
    ScreenViewCache viewCache;
};

} // namespace Tarn
