/*
 * Builds the AR part of the scene menu from the selection's kind mask and the current stage. The
 * mask picks one branch, the stage supplies the tour or the layers to offer, and a click runs its
 * command at once, while the menu is being drawn. Menus whose target is missing are still
 * submitted, but disabled. The course submenu is shared: generating a course offers "New..",
 * linking to one does not.
 */
#include "Tarn/Studio/IntegrationUI/AR/ARSceneMenu.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CommandARLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseCommands.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/MenuLabel.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Joins the type bits of the names, so a nonzero AND with the selection's mask means that at least
// one of these kinds is selected.
std::uint32_t KindBits(std::initializer_list<const char*> names) {
    std::uint32_t bits = 0;
    for (const char* name : names) bits |= TypeRegistry::Instance().TypeBitOf(name);
    return bits;
}

/// The tour of the first layer of the stage that has one.
TourAR* StageTour(Stage* stage) {
    // Layers are tried in stage order, so with tours on several layers the first one wins. The
    // cast relies on the appendix having been looked up by the type TourAR.
    if (stage == nullptr) return nullptr;
    for (Layer* layer : stage->layers) {
        if (auto* tour = layer != nullptr ? static_cast<TourAR*>(layer->GetAppendix(typeid(TourAR)))
                                          : nullptr) {
            return tour;
        }
    }
    return nullptr;
}

/// One entry per layer of the stage whose type passes; a choice calls `choose` with the layer.
template <typename Pass, typename Choose>
void LayerEntries(Stage* stage, Pass pass, Choose choose) {
    // The stage is not checked here; the menus around both calls are enabled only when there is
    // one.
    for (Layer* layer : stage->layers) {
        if (layer == nullptr || !pass(layer)) continue;
        if (ImGui::MenuItem(ObjectMenuLabel(LayerTypeRegistry::Icon(layer->layerType),
                                            layer->GetName().c_str(), layer->GetId()))) {
            choose(layer);
        }
    }
}

/// "Link Course..": every selected item joins the course's linked objects.
void LinkSelectionToCourse(Selection& selection, CourseAR* course) {
    if (course == nullptr) return;
    CommandARLinks::Recorder record;
    // The course is watched before the first addition and committed after the last, so the whole
    // selection becomes one history entry; selected objects that are not items, such as layers,
    // are passed over.
    record.watchCourse(course);
    for (Identifiable* object : selection.selected) {
        if (object != nullptr && object->asItem() != nullptr) course->addModel(object);
    }
    record.commit("Course - Link", kIconRoute);
}

} // namespace

// Draws nothing for a null tour or one without a layer, so callers may pass the result of a failed
// search.
void RenderTourCourseMenu(TourAR* tour, const TourCourseChoice& choose, bool offerNew) {
    Layer* layer = tour != nullptr ? tour->layer() : nullptr;
    if (layer == nullptr) return;
    char label[256];
    // The tour's address, cut to 31 bits so that it prints as a non-negative int, keeps apart the
    // menus of tours whose layers share a name.
    std::snprintf(label, sizeof label, "%s  %s##%d", kIconTour, layer->GetName().c_str(),
                  static_cast<int>(reinterpret_cast<std::uintptr_t>(tour) & 0x7FFFFFFF));
    if (!ImGuiEx::BeginMenu(label)) return;
    // Remembers whether a course was listed, so that "New.." gets no separator above it when it
    // stands alone.
    bool any = false;
    for (Item* item : layer->items) {
        CourseAR* course = AsCourseAR(item);
        if (course == nullptr) continue;
        any = true;
        if (ImGui::MenuItem(
                    ObjectMenuLabel(kIconRoute, course->GetName().c_str(), course->GetId()))) {
            choose(tour, course, false);
        }
    }
    if (offerNew) {
        if (any) ImGui::Separator();
        std::snprintf(label, sizeof label, "%s  %s##item.new", kIconRoute, Localize("New.."));
        if (ImGui::MenuItem(label)) choose(tour, nullptr, true);
    }
    ImGuiEx::EndMenuFramed();
}

void RenderARSceneMenu(Selection& selection) {
    const std::uint32_t mask = selection.kindMask;
    Stage* stage = selection.currentStage;
    TourAR* tour = StageTour(stage);
    // The kinds are tested in order of precedence: a selection of graph nodes and geometry
    // together shows only the course generation entry.
    if ((mask & KindBits({"GraphNodeItem"})) != 0) {
        if (ImGuiEx::BeginMenu(
                    MenuLabel(kIconTour, "Generate Course in..", "graphnode.generate.course"),
                    tour != nullptr)) {
            RenderTourCourseMenu(tour, ApplyTourCourseChoice, true);
            ImGuiEx::EndMenuFramed();
        }
    } else if ((mask & KindBits({"GeometryItem"})) != 0) {
        Identifiable* front = selection.Front();
        // The exact type is compared before the cast, so an object of a class derived from
        // GeometryItem counts as no geometry and leaves the menu disabled.
        auto* geometry = front != nullptr && front->typeInfo() == typeid(GeometryItem)
                                 ? static_cast<GeometryItem*>(front)
                                 : nullptr;
        Layer* owner = geometry != nullptr ? geometry->GetParent() : nullptr;
        // Two selected shapes, or one whose layer is not a semantic area, leave the entry
        // disabled. A non-null owner also implies a non-null geometry, which the choice below
        // relies on.
        const bool enabled = selection.Count() == 1 && owner != nullptr &&
                             Layer::IsSemanticArea(owner) && stage != nullptr;
        if (ImGuiEx::BeginMenu(
                    MenuLabel(kIconShape, "As Custom Range of..", "geometry.as.custom.range"),
                    enabled)) {
            LayerEntries(
                    stage,
                    [](Layer* layer) {
                        return layer->layerType == kLayerObject || layer->layerType == kLayerSymbol;
                    },
                    [geometry](Layer* layer) { AssignCustomRangeToLayer(geometry, layer); });
            ImGuiEx::EndMenuFramed();
        }
    } else if ((mask & KindBits({"POIItem", "ModelItem", "AudioARItem", "VideoARItem",
                                 "InfoPanelARItem"})) == 0) {
        // Returns before the separator, so a selection without AR entries leaves no stray line in
        // the menu.
        return;
    } else {
        // One POI in the selection is enough to hide this entry: a model selected with a POI gets
        // only the custom range menu below.
        if ((mask & KindBits({"POIItem"})) == 0 &&
            ImGuiEx::BeginMenu(MenuLabel(kIconTour, "Link Course..", "model.link.course"),
                               tour != nullptr)) {
            RenderTourCourseMenu(
                    tour,
                    [&selection](TourAR*, CourseAR* course, bool) {
                        // Capturing the selection by reference works because the choice is called
                        // during this draw and is not kept.
                        LinkSelectionToCourse(selection, course);
                    },
                    false);
            ImGuiEx::EndMenuFramed();
        }
        if (ImGuiEx::BeginMenu(MenuLabel(kIconShape, "Link Custom Range Automatically..",
                                         "model.link.custom.range"),
                               stage != nullptr)) {
            LayerEntries(
                    stage,
                    [](Layer* layer) {
                        // The reverse of the geometry branch: here the semantic area layer is
                        // chosen, and its shapes are the ranges to link.
                        return layer->layerType == kLayerShape && Layer::IsSemanticArea(layer);
                    },
                    [](Layer* layer) { LinkCustomRangesAutomatically(layer); });
            ImGuiEx::EndMenuFramed();
        }
    }
    ImGui::Separator();
}

} // namespace Tarn::Studio::IntegrationUI
