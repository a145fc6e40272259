/*
 * Finds what the selected object can be linked to, marks those targets and links the tapped one.
 * The project visit fills the candidate list and remembers the source; drawing and applying then
 * work from these two, so they depend on the last visit. Each offered item also goes to the
 * handler, which reports the hovered and tapped items back. A reset forgets both the source and
 * the candidates.
 */
#include "Tarn/Studio/IntegrationUI/ARModes/LinkInteractionVisitorAR.h"

#include <algorithm>
#include <cstdint>

#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseCommands.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

bool IsLinkableObject(const Identifiable* object) {
    const Item* item = object != nullptr ? object->asItem() : nullptr;
    return item != nullptr &&
           (item->itemType == kItemTypeModel || item->itemType == 100 || item->itemType == 101);
}

} // namespace

void LinkInteractionVisitorAR::offer(Item* item) {
    // Null and repeated items are dropped, so an item reached by two routes is handed to the
    // handler once and gets one marker.
    if (item == nullptr ||
        std::find(candidates.begin(), candidates.end(), item) != candidates.end()) {
        return;
    }
    candidates.push_back(item);
    handler->addCandidate(item);
}

bool LinkInteractionVisitorAR::visitProject(Project* project) {
    // The source is replaced before the early returns, so a visit without a selection leaves null
    // here and draw does nothing.
    mSource = project != nullptr ? project->selection.Front() : nullptr;
    Locatable* source = mSource != nullptr ? mSource->asLocatable() : nullptr;
    if (source == nullptr) return false;
    Stage* stage = source->stage();
    if (stage == nullptr) return false;

    // This block stands apart from the model and course cases below, so an object with a custom
    // range can be offered areas as well as courses or models.
    if (GetCustomRangeLink(mSource) != nullptr) {
        const filament::math::double3 position = source->worldPosition();
        for (Layer* layer : stage->layers) {
            if (layer == nullptr || layer->layerType != kLayerShape ||
                !Layer::IsSemanticArea(layer)) {
                continue;
            }
            for (Item* item : layer->items) {
                // The exact type check is what makes the cast to GeometryItem valid.
                if (item == nullptr || item->typeInfo() != typeid(GeometryItem)) continue;
                Plan::Shape* shape = static_cast<GeometryItem*>(item)->GetPlanShape();
                if (shape == nullptr) continue;
                // The shape is updated before the containment test, so that the test does not run
                // on outdated geometry.
                shape->update();
                if (shape->contains(position, 0)) offer(item);
            }
        }
    }
    if (IsLinkableObject(mSource)) {
        for (Layer* layer : stage->layers) {
            auto* tour = layer != nullptr ? static_cast<TourAR*>(layer->GetAppendix(typeid(TourAR)))
                                          : nullptr;
            if (tour == nullptr) continue;
            // Going through Courses() resolves courses still waiting as UUIDs, so they can be
            // offered even if the tour has not been updated since it was read.
            for (const ItemReference& course : tour->Courses()) {
                if (course.isValid()) offer(course.item);
            }
        }
    } else if (AsCourseAR(mSource) != nullptr) {
        for (Layer* layer : stage->layers) {
            if (layer == nullptr || layer->layerType != kLayerObject) continue;
            for (Item* item : layer->items) {
                if (IsLinkableObject(item)) offer(item);
            }
        }
    }
    return false;
}

void LinkInteractionVisitorAR::apply() {
    Item* target = handler->tapped;
    // The tapped item may not be one of this visitor's candidates; such a tap is ignored here.
    if (target == nullptr ||
        std::find(candidates.begin(), candidates.end(), target) == candidates.end()) {
        return;
    }
    ApplyARLink(target);
}

void LinkInteractionVisitorAR::draw() {
    DrawList* list = handler->drawList;
    if (list == nullptr || mSource == nullptr) return;
    ObjectReference<GeometryItem>* range = GetCustomRangeLink(mSource);
    CourseAR* course = AsCourseAR(mSource);
    for (Item* candidate : candidates) {
        std::uint32_t style = Locatable::kLinkCandidate;
        // The order of the tests matters: a shape is compared with the source's custom range
        // first, and only then are the two directions of the course link tried.
        if (range != nullptr && candidate->typeInfo() == typeid(GeometryItem)) {
            if (range->target == candidate) style = Locatable::kLinkLinked;
        } else if (course != nullptr && IsLinkableObject(candidate)) {
            if (course->hasModel(candidate)) style = Locatable::kLinkLinked;
        } else if (CourseAR* offered = AsCourseAR(candidate)) {
            // In both directions the course is asked whether it holds the item; here the candidate
            // is the course and the source the item.
            if (offered->hasModel(mSource)) style = Locatable::kLinkLinked;
        } else {
            // A candidate that fits no case gets no marker, though it stays in the list.
            continue;
        }
        candidate->drawLinkMarker(
                *list, style | (handler->hovered == candidate ? Locatable::kLinkHovered : 0u));
    }
}

void LinkInteractionVisitorAR::reset() {
    candidates.clear();
    mSource = nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
