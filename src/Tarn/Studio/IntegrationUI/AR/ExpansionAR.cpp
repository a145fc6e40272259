/*
 * Plugs the AR features into the editor through the hooks of ExpansionBase. Static initialisation
 * calls RegisterExpansionAR, which registers the AR model and then builds the expansion;
 * initialize hangs the two mode handlers under the main scene's root, which needs an engine
 * context and a scene. From then on the document's current mode ties the parts together: the
 * handlers' `enabled` tests, the tool bar buttons and the mode panel each read it from
 * DocumentContext. Hooks that return a bool answer false for objects, layers, modes or assets they
 * do not handle.
 */
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"

#include <memory>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampPanel.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PanelStampingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFinderPanel.h"
#include "Tarn/Studio/IntegrationUI/ARModes/PathFindingModeInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/ARModes/LinkInteractionVisitorAR.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ButtonBar.h"
#include "Tarn/Studio/IntegrationUI/AR/ARSceneMenu.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseCommands.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/AR/ARShellHooks.h"
#include "Tarn/Studio/IntegrationUI/AR/DownloadListSaver.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// A stage for a tour: a semantic "Custom Range" area, routes, the tour and its 3-D objects.
constexpr const char* kTourStagePreset = R"json({
    "id": 1, "name": "Stage (Tour)", "itemType": 0, "usage": 1,
    "layers": [
        {"id": 2, "name": "Custom Range", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 3, "color": [0.5, 0.5, 1.0], "usage": 1, "items": []},
        {"id": 3, "name": "Route", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 5, "color": [0.75, 1.0, 0.25], "items": []},
        {"id": 4, "name": "Tour", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 100, "color": [0.25, 1.0, 0.75], "items": [],
         "appendices": [{"type": "TourAR", "immutable": true, "courses": [],
                         "active.indoor": true, "active.nextstep": false,
                         "active.turnspot": false, "active.ground": false}]},
        {"id": 5, "name": "3D Object", "itemType": 1, "immutable": true, "stage": 1,
         "layerType": 1, "color": [1.0, 0.5, 0.25], "items": []}
    ],
    "appendices": [{"type": "AppendixARStage"}]
})json";

// Without a context the key counts as not held.
bool SpaceHeld(Context* context) { return context != nullptr && IsSpaceHeld(*context); }

} // namespace

ExpansionAR::ExpansionAR() {
    ItemKindNames::RegisterAR();
    RegisterARLayerTypes();
    RegisterStagePreset("Stage (Tour)", kTourStagePreset);
}

void ExpansionAR::onProjectInflated(Project* project) {
    AppendixARProject::GiveDefault(project);
    // Opening a project writes nothing into its folder: its download list is written when it is
    // saved (an upload saves it first).
}

// The checksum can only be read from a real project, so a null one takes the overload without it.
void ExpansionAR::onProjectSaved(Project* project) {
    // The save has just set the checksum of the text it wrote.
    if (project == nullptr) {
        DownloadListSaver::Save(project);
    } else {
        DownloadListSaver::Save(project, project->checksum);
    }
}

void ExpansionAR::initialize() {
    DocumentContext& document = DocumentContext::Instance();
    Context* context = document.GetEngineContext();
    Scene* scene = document.GetMainScene();
    // The null test on pathFinding stands for both handlers, which are created together, so a
    // repeated call does not add a second pair to the scene.
    if (context != nullptr && scene != nullptr && pathFinding == nullptr) {
        pathFinding = new PathFindingModeInteractionHandler(*context);
        // Evaluated against the live mode instead of being switched on and off at each mode
        // change. Holding Space disables the handler while the mode itself stays as it is.
        pathFinding->enabled = [context] {
            return DocumentContext::Instance().CurrentMode() ==
                           PathFindingModeInteractionHandler::kMode &&
                   !SpaceHeld(context);
        };
        pathFinding->setParent(scene->getRoot());
        panelStamping = new PanelStampingModeInteractionHandler(*context);
        panelStamping->enabled = [context] {
            return DocumentContext::Instance().CurrentMode() ==
                           PanelStampingModeInteractionHandler::kMode &&
                   !SpaceHeld(context);
        };
        panelStamping->setParent(scene->getRoot());
    }
    // The visitor is built around the active link handler, so that handler has to exist before
    // this runs; with none active, no AR visitor is added.
    if (LinkInteractionHandler* link = LinkInteractionHandler::Active()) {
        link->addVisitor(std::make_unique<LinkInteractionVisitorAR>(*link));
    }
    // The shell supplies the binding function. When it is empty the shortcuts are left out, while
    // the tool bar can still show both modes.
    if (const auto& bind = ARShellHooks::Get().bindShortcut) {
        bind(
                "I", [] { InteractionModes::Toggle(PathFindingModeInteractionHandler::kMode); },
                "Path Finding Mode");
        bind(
                "K", [] { InteractionModes::Toggle(PanelStampingModeInteractionHandler::kMode); },
                "Panel Stamp Mode");
    }
    if (context != nullptr) Carto::InfoPanel::LoadStyles(*context);
}

// The tests run in order and the first match decides, so an object gets at most one appendix here.
// Objects of other kinds are left without one.
void ExpansionAR::attachAppendices(Project*, Identifiable* object) {
    if (object == nullptr) return;
    const char* appendix = nullptr;
    if (object->isStage()) {
        appendix = "AppendixARStage";
    } else if (object->isModelItem()) {
        appendix = "AppendixARModel";
    } else if (object->isGraphNodeItem() || object->isPOIItem()) {
        appendix = "AppendixARCustomRange";
    }
    // Get-or-create makes a repeated call harmless: an appendix that is already there is kept.
    if (appendix != nullptr) object->GetOrCreateAppendixByName(appendix);
}

// The bar is static and outlives the call, so it is cleared and queued afresh each time to pick up
// the current mode and which modes are allowed.
void ExpansionAR::renderToolBar(float height) {
    DocumentContext& document = DocumentContext::Instance();
    static ButtonBar bar("bar.tool.ar");
    bar.setHeight(height);
    bar.clear();
    const int mode = document.CurrentMode();
    bar.queue({kIconInfoPanel, mode == PanelStampingModeInteractionHandler::kMode, true,
               InteractionModes::IsAllowed(PanelStampingModeInteractionHandler::kMode)});
    bar.queue({kIconPathFinding, mode == PathFindingModeInteractionHandler::kMode, true,
               InteractionModes::IsAllowed(PathFindingModeInteractionHandler::kMode)});
    bar.render();
    // The indices follow the queue order above: 0 is panel stamping, 1 is path finding. Reordering
    // the queue calls without these would attach the wrong name and shortcut to a button.
    bar.handleItem(0, Localize("Panel Stamp Mode"), "K");
    bar.handleItem(1, Localize("Path Finding Mode"), "I");
}

void ExpansionAR::renderContextMenuScene() {
    if (Selection* selection = DocumentContext::Instance().GetSelection())
        RenderARSceneMenu(*selection);
}

// Returns true for every layer, even when it draws nothing, as for a layer that is not a Shape
// layer.
bool ExpansionAR::renderEditableExtra(Identifiable* object, bool) {
    Layer* layer = object != nullptr ? object->asLayer() : nullptr;
    if (layer == nullptr) return false;
    ImGui::PushID(layer);
    if (layer->layerType == kLayerShape && CollapsingHeaderLocalized("Usage", true)) {
        // ImGui edits this local copy; the layer is written only in the frame in which the box is
        // toggled.
        bool semantic = Layer::IsSemanticArea(layer);
        if (ImGui::Checkbox(Localize("Semantic Area"), &semantic)) {
            Layer::SetSemanticArea(layer, semantic);
        }
    }
    ImGui::PopID();
    return true;
}

bool ExpansionAR::renderModePanel() {
    const int mode = DocumentContext::Instance().CurrentMode();
    if (mode == PanelStampingModeInteractionHandler::kMode) {
        RenderPanelStampPanel();
        return true;
    }
    if (mode != PathFindingModeInteractionHandler::kMode) return false;
    // The routing settings live in the project's AR appendix, so without one there is nothing to
    // edit and the mode shows no panel.
    AppendixARProject* appendix =
            AppendixARProject::Of(DocumentContext::Instance().GetCurrentProject());
    if (appendix == nullptr) return false;
    RenderPathFinderPanel(*appendix->routing);
    return true;
}

// A tour layer is claimed even when it has no node yet; the mask is then simply not touched.
bool ExpansionAR::applyLayerType(Layer* layer) {
    if (layer == nullptr || layer->layerType != kLayerTypeTour) return false;
    if (Node* node = layer->node()) {
        // Tours are shown and hidden with the Route layers.
        node->setVisibilityMask((node->getVisibilityMask() & 0x00FFFFFFu) | 0x20000000u);
    }
    return true;
}

// `kind` is written only when the answer is true; otherwise the caller's value stays.
bool ExpansionAR::modeItemKind(int mode, int& kind) {
    if (mode != PanelStampingModeInteractionHandler::kMode) return false;
    kind = kItemTypeModel;
    return true;
}

// The cast also covers a null object, which yields null and so false.
bool ExpansionAR::onRemoveItem(Project*, Identifiable* object) {
    auto* course = dynamic_cast<CourseAR*>(object);
    if (course == nullptr) return false;
    RemoveCourseFromTour(course);
    return true;
}

// The submenu has a single entry, so it is left out altogether when the shell provides no atlas
// generator to open.
void ExpansionAR::renderToolMenu() {
    const std::function<void()>& openAtlasBox = ARShellHooks::Get().openPOIAtlasGenerator;
    if (!openAtlasBox) return;
    // Joins translated text and a fixed ImGui ID. The returned string is a temporary that lives
    // until the end of the full expression, so c_str() stays valid for the ImGui call it is passed
    // to.
    auto label = [](const char* english, const char* id) {
        return std::string(Localize(english)) + "###" + id;
    };
    if (ImGui::BeginMenu(label("AR", "menu.tools.AR").c_str())) {
        if (ImGui::MenuItem(
                    label("Generate POI Atlas", "menu.tools.ar.generate.poi.atlas").c_str())) {
            openAtlasBox();
        }
        // ImGui requires EndMenu only when BeginMenu returned true, hence inside the branch.
        ImGui::EndMenu();
    }
}

bool ExpansionAR::acceptsAssetDrop(int assetType, Layer* layer) {
    return layer != nullptr && layer->layerType == kLayerObject &&
           (assetType == kAssetAudio || assetType == kAssetVideo);
}

// Each kind belongs to one layer type: a course (102) is refused by an Object layer, and a video
// (100) by a Tour layer. A null layer takes nothing.
bool ExpansionAR::canCreateItem(int kind, Layer* layer) {
    if (layer == nullptr) return false;
    if (layer->layerType == kLayerObject) return kind == 100 || kind == 101 || kind == 103;
    if (layer->layerType == kLayerTypeTour) return kind == 102;
    return false;
}

// On false `item` is left untouched. True means the asset type was handled, not that an item was
// made, so callers have to test `item` for null as well.
bool ExpansionAR::createItemFromAsset(Asset* asset, Layer* layer, Identifiable*& item,
                                      const std::string& name) {
    if (asset == nullptr || (asset->assetType != kAssetVideo && asset->assetType != kAssetAudio)) {
        return false;
    }
    const bool video = asset->assetType == kAssetVideo;
    // The C++ type and the kind number are picked by the same flag and must stay paired:
    // VideoARItem with 100, AudioARItem with 101. An empty `name` falls back to the asset's name.
    Item* made = CreateItemInLayer(layer,
                                   video ? std::type_index(typeid(VideoARItem))
                                         : std::type_index(typeid(AudioARItem)),
                                   video ? 100 : 101, name.empty() ? asset->GetName() : name, true);
    ItemAssetable* shower = made != nullptr ? made->asItemAssetable() : nullptr;
    if (shower != nullptr) {
        // Creation may already have set this asset, in which case the reference is not set again.
        if (shower->assetReference.asset != asset) shower->assetReference.Set(asset);
        // Everything is marked pending before the refresh, so that the refresh sees the new
        // asset's state as out of date.
        shower->pending |= Statable::kPendingAll;
        shower->refresh();
    }
    item = shower;
    return true;
}

// The expansion and everything it registers exist before the program entry runs, so the first
// project already hears of them. The library asks the linker to keep this unit (see its
// CMakeLists.txt): nothing else refers to it.
extern "C" const bool tarnExpansionARRegistered = RegisterExpansionAR() != nullptr;

// The function-local static runs its initialiser once, on whichever call comes first, so this
// works during static initialisation regardless of the order of units. The AR model is registered
// before the expansion is constructed.
ExpansionAR* RegisterExpansionAR() {
    static ExpansionAR* const expansion = [] {
        RegisterARModel();
        return ExpansionRegistry::Instance().Register<ExpansionAR>("AR");
    }();
    return expansion;
}

} // namespace Tarn::Studio::IntegrationUI
