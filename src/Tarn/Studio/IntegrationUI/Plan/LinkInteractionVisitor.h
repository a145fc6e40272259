#pragma once

#include "Tarn/Studio/IntegrationUI/Plan/ProjectVisitor.h"

namespace Tarn::Studio::IntegrationUI {

class LinkInteractionHandler;

/// A kind of link of the link mode: collects candidate items during the handler's walk, draws
/// them and records the links for a tapped one.
class LinkInteractionVisitor : public ProjectVisitor {
public:
    explicit LinkInteractionVisitor(LinkInteractionHandler& handler) : handler(&handler) {}

    virtual void apply() {}
    virtual void draw() {}
    /// Forgets what the last walk collected.
    virtual void reset() {}

    LinkInteractionHandler* handler; ///< not owned
};

} // namespace Tarn::Studio::IntegrationUI
