/*
 * Draws the option rows and the layer rules of a path search and reports edits. A table of member
 * pointers drives SettingRows, LayerRuleRow draws one rule, and RenderPathFinderConfigData joins
 * both into a single changed flag. That function knows only the plain data, so its caller has to
 * act on the result; the inspector's render does so by raising a pending bit on the configuration.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePathFinderConfigAR.h"

#include <imgui.h>

#include <iterator>

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ShellWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using Route::RoutePathConfig;

/// One row of the path search's settings: a switch or a distance, with its help text.
struct SettingRow {
    // Serves as the lookup key for the translation, and the translated text is the ImGui label.
    // Two rows in the same ID scope therefore need different translations.
    const char* key;
    // Each row sets one of the two member pointers. SettingRows takes `distance` whenever `check`
    // is null, so a row with neither would go through a null member pointer.
    bool RoutePathConfig::*check = nullptr;     ///< a switch, or
    float RoutePathConfig::*distance = nullptr; ///< a distance
    const char* help;
};

/// The search around the end points, then (below a strip) the end points inside objects.
const SettingRow kSettingRows[] = {
        {"Search Around Start", &RoutePathConfig::searchAroundStart, nullptr,
         "Pathfinding by considering multiple edges around the starting point as "
         "candidates.\nOtherwise, Pathfinding by selecting only the nearest edge or vertex."},
        {"Search Around End", &RoutePathConfig::searchAroundEnd, nullptr,
         "Pathfinding by considering multiple edges around the ending point as "
         "candidates.\nOtherwise, Pathfinding by selecting only the nearest edge or vertex."},
        {"Use Cardinal Direction Search", &RoutePathConfig::use4DirectionSearch, nullptr,
         "The direction of the search for candidate edges is limited to the four cardinal "
         "directions\ni.e) north, south, east, west.\nOnly works when one of searchAroundStart "
         "or searchAroundEnd is active."},
        {"Path Search Radius", nullptr, &RoutePathConfig::pathSearchRadius,
         "The maximum distance from the current position to search for candidate edges."},
        {"Start Point In Object", &RoutePathConfig::startPointInObject, nullptr,
         "If the starting point is inside an object with line-of-sight checking enabled,\nthe "
         "pathfinding will start from outside the object."},
        {"End Point In Object", &RoutePathConfig::endPointInObject, nullptr,
         "If the ending point is inside an object with line-of-sight checking enabled,\nthe "
         "pathfinding will end outside the object."},
        {"Step Back On Transition", &RoutePathConfig::stepBackOnTransition, nullptr,
         "If the pathfinding involves transitioning between different layers,\nthe starting "
         "and ending points will be placed outside of the objects involved."},
        {"Step Back Distance", nullptr, &RoutePathConfig::stepBackDistance,
         "The distance from the edge or vertex where the pathfinding starts or ends to the "
         "outside of the object.\nThis distance is the same for both avoiding the inside of "
         "objects and for general use."},
};

/// The first row below the strip.
constexpr std::size_t kFirstObjectRow = 4;

/// Draws the rows, each with its help marker, with the strip between the two groups; whether a
/// value changed.
bool SettingRows(RoutePathConfig& data) {
    // Collected with |= and not with ||, which would stop drawing the remaining rows as soon as
    // one had changed.
    bool changed = false;
    for (std::size_t i = 0; i < std::size(kSettingRows); ++i) {
        const SettingRow& row = kSettingRows[i];
        // The strip goes before row 4, "Start Point In Object", after search rows 0 to 3. Adding a
        // row to the first group means raising kFirstObjectRow as well.
        if (i == kFirstObjectRow)
            ImGuiEx::ColorStrip(IM_COL32(255, 255, 255, 13), 1.0f, -4.0f, 4.0f);
        if (row.check != nullptr) {
            changed |= ImGui::Checkbox(Localize(row.key), &(data.*row.check));
        } else {
            // Equal bounds of 0 tell ImGui to apply no limits, so the value is not clamped.
            changed |= ImGui::DragFloat(Localize(row.key), &(data.*row.distance), 1.0f, 0.0f, 0.0f,
                                        "%.3f");
        }
        ImGui::SameLine();
        HelpMarker(Localize(row.help));
    }
    return changed;
}

// The labels are the same for each rule, so the rows need a separate ID scope per index around
// them.
bool LayerRuleRow(Route::RoutePathConfig::Layer& rule) {
    bool changed = ImGuiEx::InputText(Localize("Layer"), &rule.name);
    changed |= ImGui::Checkbox(Localize("Check Region"), &rule.checkRegion);
    changed |= ImGui::Checkbox(Localize("Check Line-of-sight"), &rule.checkLOS);
    return changed;
}

} // namespace

bool RenderPathFinderConfigData(Route::RoutePathConfig& data) {
    bool changed = SettingRows(data);

    auto& layers = data.layers;
    // The callbacks hold `layers` by reference and edit the caller's vector directly, so they must
    // not outlive `data`. Their return value tells whether the list changed.
    ArrayEditorCallbacks callbacks;
    // An index outside the list is refused and reported as no change: with three rules, 1 removes
    // the second and 3 removes nothing.
    callbacks.remove = [&layers](int index) {
        if (index < 0 || index >= static_cast<int>(layers.size())) return false;
        layers.erase(layers.begin() + index);
        return true;
    };
    callbacks.row = [&layers](int index) {
        // Unlike removal, this does not check the index, which has to lie between 0 and size - 1.
        return LayerRuleRow(layers[static_cast<std::size_t>(index)]);
    };
    // Reports a change for each move it is asked to make, without looking at whether the order
    // differs afterwards.
    callbacks.move = [&layers](int source, int target, int offset) {
        MoveLayerRule(layers, source, target, offset);
        return true;
    };
    callbacks.append = [&layers] {
        // Growing the vector can move its elements, so no reference to a rule may be kept across
        // this call.
        layers.push_back(PathFinderConfigAR::DefaultLayerRule());
        return true;
    };
    changed |= RenderArrayEditor(Localize("Layers"), static_cast<int>(layers.size()), callbacks);
    return changed;
}

void EditablePathFinderConfigAR::render(TypeBase* object, bool) {
    auto* config = dynamic_cast<PathFinderConfigAR*>(object);
    // Set before the null test, so an object of another kind resets `target` to null instead of
    // leaving the last configuration there.
    target = config;
    if (config == nullptr) return;
    EditableScope scope(config);
    if (CollapsingHeaderLocalized("PathFinderConfigAR", true)) RenderIdentityHeader(config, true);
    // The && skips the rows while the section is collapsed, so a closed section cannot report an
    // edit.
    if (CollapsingHeaderLocalized("Properties", true) && RenderPathFinderConfigData(config->data)) {
        // Added with |= so that bits already waiting on the configuration survive.
        config->pending |= PathFinderConfigAR::kPendingOptions;
    }
    RenderAppendices(config);
}

} // namespace Tarn::Studio::IntegrationUI
