/*
 * Decides what the inspector shows by trying the cases in a fixed order and stopping at the first
 * that applies. An empty selection in navigation mode comes first, then the panel of the mode,
 * then a panel from an expansion, and only then the inspector for the selection. Inspectors are
 * reached through the object's type factory, so no kind of item is named here.
 */
#include "Tarn/Studio/IntegrationUI/Editable/InspWindow.h"

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableRegistrations.h"
#include "Tarn/Studio/IntegrationUI/Editable/ModePanels.h"
#include "Tarn/Studio/IntegrationUI/EditorState/MeasureHelperSettings.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Asks the enabled expansions in registry order; the first hook to answer true ends the round, and
// false passes on to the next.
template <class Hook> void OfferExpansions(Hook&& hook) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled() && hook(*expansion)) return;
    }
}

} // namespace

void InspectorWindow::Render() {
    RegisterEditables();
    DocumentContext& document = DocumentContext::Instance();
    Project* project = document.GetCurrentProject();
    if (project == nullptr) return;
    const int mode = document.CurrentMode();
    Selection& selection = project->selection;

    // An empty selection in another mode goes on to the panels below. If none of them takes the
    // frame, nothing is drawn, as a count of 0 matches neither selection branch.
    if (mode == InteractionMode::Navigation && selection.Count() == 0) {
        if (!document.GetFlag(GlobalFlag::MeasureHelper, false)) {
            TypeFactoryBase* factory = project->typeFactory();
            if (EditableBase* editable = factory != nullptr ? factory->editable() : nullptr) {
                editable->render(project, false);
            }
        } else if (CollapsingHeaderLocalized("Preference (Measure Helper)", true)) {
            MeasureHelperSettings::Instance().render();
        }
        return;
    }
    if (RenderModePanel(mode)) return;

    bool taken = false;
    // The assignment is also the return value: true stops the round and is remembered in taken.
    OfferExpansions([&](ExpansionBase& expansion) { return taken = expansion.renderModePanel(); });
    if (taken) return;

    if (selection.Count() == 1) {
        Identifiable* object = selection.Front();
        TypeFactoryBase* factory = object->typeFactory();
        if (EditableBase* editable = factory != nullptr ? factory->editable() : nullptr) {
            editable->render(object, false);
        }
        // Offered after the inspector, and also when the object's kind has none.
        OfferExpansions([&](ExpansionBase& expansion) {
            return expansion.renderEditableExtra(object, false);
        });
    } else if (selection.Count() > 1) {
        // The first object's kind decides for the whole selection: a POI followed by three models
        // gets the POI inspector. That inspector receives the project, through which the selection
        // can be reached.
        Identifiable* first = selection.Front();
        TypeFactoryBase* factory = first->typeFactory();
        if (EditableMultipleBase* editable =
                    factory != nullptr ? factory->editableMultiple() : nullptr) {
            editable->render(project, false);
        }
        OfferExpansions([&](ExpansionBase& expansion) {
            return expansion.renderEditableMultipleExtra(project, false);
        });
    }
}

} // namespace Tarn::Studio::IntegrationUI
