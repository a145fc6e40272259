#pragma once

#include <vector>

#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionVisitor.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;

/**
 * The AR links of the link mode, from the first selected object: an object with a custom range
 * is offered the shapes of its stage's semantic-area Shape layers that contain it; a model,
 * video or audio item the live courses of its stage's tours; a course the model, video and
 * audio items of its stage's Object layers. A tap on an offered target links it (see
 * `ApplyARLink`, one undoable entry).
 */
class LinkInteractionVisitorAR final : public LinkInteractionVisitor {
public:
    using LinkInteractionVisitor::LinkInteractionVisitor;

    /// Collects the targets; false, so that no stage, layer or item is walked.
    bool visitProject(Project* project) override;
    void apply() override;
    /// Marks the targets: a shape as the custom range it is or could be, an item as linked to
    /// the course or not, a course as holding the selected item or not; the hovered one brighter.
    void draw() override;
    void reset() override;

    std::vector<Item*> candidates; ///< the offered targets of the last walk, not owned

private:
    void offer(Item* item);

    Identifiable* mSource = nullptr; // the first selected object at the walk
};

} // namespace Tarn::Studio::IntegrationUI
