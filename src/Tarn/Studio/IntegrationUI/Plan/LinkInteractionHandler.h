#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>

#include <tsl/ordered_set.h>
#include <tsl/robin_map.h>

#include "Tarn/Pick/PickResult.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionVisitor.h"

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio::IntegrationUI {

class Item;
class Project;

/**
 * Link mode (mode 9): registered link visitors walk the project for candidates of the
 * selection, draw them, and on a tap on one record the links. The walk runs again only when
 * the project, its selection or the camera's view changed. Leaving the mode (or holding Space,
 * emptying the selection, moving to another screen) resets the handler once.
 */
class LinkInteractionHandler : public InteractionHandler {
public:
    explicit LinkInteractionHandler(Context& context);
    /// Also stops being the editor's handler (Active) when it is.
    ~LinkInteractionHandler() override;

    /// The link mode's handler of the editor (start-up sets it; expansions add their visitors
    /// to it), or null.
    static LinkInteractionHandler* Active();
    static void SetActive(LinkInteractionHandler* handler);

    void update(float deltaSeconds, SceneVisitor& visitor) override;

    /// Registers a visitor under its type; a second one of a type is discarded (false).
    bool addVisitor(std::unique_ptr<LinkInteractionVisitor> visitor);

    /// Walks the project again when it, its selection or the pick's view changed.
    void refresh(const PickResult& pick);
    /// The newest candidate that the pick hits, or null.
    Item* findCandidate(const PickResult& pick);
    Item* pickTapped(const PickResult& pick);
    Item* pickHovered(const PickResult& pick);
    /// With a tapped candidate: every visitor's apply, then reset.
    void applyPending();
    void applyAndReset();
    /// Back to idle: no project, candidates, cached pick or tapped and hovered candidate; every
    /// visitor forgets its walk. (The node's own `reset` stays the per-frame reset of events.)
    void resetLinks();

    /// Adds a candidate item (visitors call it from their walk).
    void addCandidate(Item* item) { candidates.insert(item); }

    tsl::robin_map<std::type_index, std::unique_ptr<LinkInteractionVisitor>> visitors;
    tsl::ordered_set<Item*> candidates;
    Project* project = nullptr;
    std::uint32_t selectionStamp = 0;
    PickResult cachedPick;
    bool pickCached = false;
    Item* tapped = nullptr;
    Item* hovered = nullptr;
    DrawList* drawList = nullptr; ///< the canvas of the screen of the current visit
    bool dirty = true;
    bool active = false;
};

} // namespace Tarn::Studio::IntegrationUI
