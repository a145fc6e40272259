#include "Tarn/Studio/IntegrationUI/AREditables/EditablePathFinderConfigAR.h"

#include <imgui.h>

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ShellWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

bool CheckRow(const char* key, bool& value, const char* help) {
    const bool changed = ImGui::Checkbox(Localize(key), &value);
    ImGui::SameLine();
    HelpMarker(Localize(help));
    return changed;
}

bool DragRow(const char* key, float& value, const char* help) {
    const bool changed = ImGui::DragFloat(Localize(key), &value, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::SameLine();
    HelpMarker(Localize(help));
    return changed;
}

bool LayerRuleRow(Route::RoutePathConfig::Layer& rule) {
    bool changed = ImGuiEx::InputText(Localize("Layer"), &rule.name);
    changed |= ImGui::Checkbox(Localize("Check Region"), &rule.checkRegion);
    changed |= ImGui::Checkbox(Localize("Check Line-of-sight"), &rule.checkLOS);
    return changed;
}

} // namespace

bool RenderPathFinderConfigData(Route::RoutePathConfig& data) {
    bool changed = false;
    changed |= CheckRow("Search Around Start", data.searchAroundStart,
                        "Pathfinding by considering multiple edges around the starting point as "
                        "candidates.\nOtherwise, Pathfinding by selecting only the nearest edge or "
                        "vertex.");
    changed |= CheckRow("Search Around End", data.searchAroundEnd,
                        "Pathfinding by considering multiple edges around the ending point as "
                        "candidates.\nOtherwise, Pathfinding by selecting only the nearest edge or "
                        "vertex.");
    changed |= CheckRow("Use Cardinal Direction Search", data.use4DirectionSearch,
                        "The direction of the search for candidate edges is limited to the four "
                        "cardinal directions\ni.e) north, south, east, west.\nOnly works when one "
                        "of searchAroundStart or searchAroundEnd is active.");
    changed |= DragRow("Path Search Radius", data.pathSearchRadius,
                       "The maximum distance from the current position to search for candidate "
                       "edges.");
    ImGuiEx::ColorStrip(IM_COL32(255, 255, 255, 13), 1.0f, -4.0f, 4.0f);
    changed |= CheckRow("Start Point In Object", data.startPointInObject,
                        "If the starting point is inside an object with line-of-sight checking "
                        "enabled,\nthe pathfinding will start from outside the object.");
    changed |= CheckRow("End Point In Object", data.endPointInObject,
                        "If the ending point is inside an object with line-of-sight checking "
                        "enabled,\nthe pathfinding will end outside the object.");
    changed |= CheckRow("Step Back On Transition", data.stepBackOnTransition,
                        "If the pathfinding involves transitioning between different layers,\nthe "
                        "starting and ending points will be placed outside of the objects "
                        "involved.");
    changed |= DragRow("Step Back Distance", data.stepBackDistance,
                       "The distance from the edge or vertex where the pathfinding starts or ends "
                       "to the outside of the object.\nThis distance is the same for both avoiding "
                       "the inside of objects and for general use.");

    auto& layers = data.layers;
    ArrayEditorCallbacks callbacks;
    callbacks.remove = [&layers](int index) {
        if (index < 0 || index >= static_cast<int>(layers.size())) return false;
        layers.erase(layers.begin() + index);
        return true;
    };
    callbacks.row = [&layers](int index) {
        return LayerRuleRow(layers[static_cast<std::size_t>(index)]);
    };
    callbacks.move = [&layers](int source, int target, int offset) {
        MoveLayerRule(layers, source, target, offset);
        return true;
    };
    callbacks.append = [&layers] {
        layers.push_back(PathFinderConfigAR::DefaultLayerRule());
        return true;
    };
    changed |= RenderArrayEditor(Localize("Layers"), static_cast<int>(layers.size()), callbacks);
    return changed;
}

void EditablePathFinderConfigAR::render(TypeBase* object, bool) {
    auto* config = dynamic_cast<PathFinderConfigAR*>(object);
    target = config;
    if (config == nullptr) return;
    EditableScope scope(config);
    if (CollapsingHeaderLocalized("PathFinderConfigAR", true)) RenderIdentityHeader(config, true);
    if (CollapsingHeaderLocalized("Properties", true) && RenderPathFinderConfigData(config->data)) {
        config->pending |= PathFinderConfigAR::kPendingOptions;
    }
    RenderAppendices(config);
}

} // namespace Tarn::Studio::IntegrationUI
