/*
 * Edits the AR appendices of a whole selection through one set of shared values. Each render first
 * checks that the cached appendix list still belongs to the current selection and rebuilds it if
 * not. The rows are then drawn on the shared values, and what changed is copied into the collected
 * appendices. The list holds plain pointers between frames, so the check has to come before any
 * other use of them.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/EditableAppendixARModelMultiple.h"

#include <algorithm>

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/AREditables/AREditableRows.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

void EditableAppendixARModelMultiple::render(TypeBase* object, bool) {
    Project* project = ExactlyAs<Project>(object);
    if (project == nullptr) {
        return;
    }
    const Selection& current = project->selection;
    // The selection's address, counter and hash can repeat in a project opened after another
    // (the same allocation pattern), and a model's appendix can be replaced while the model stays
    // selected: a collected appendix that has ended, or that its host no longer holds, means the
    // list is no longer this selection's.
    const bool stale = std::any_of(appendices.begin(), appendices.end(), [](AppendixARModel* a) {
        // The order matters: the pointer must be known to be alive before GetHost is called on it,
        // and the host before its appendix is looked up.
        if (!ReferenceInfo::IsAlive(a)) return true;
        const Identifiable* host = a->GetHost();
        return host == nullptr || !ReferenceInfo::IsAlive(host) ||
               host->GetAppendix(typeid(AppendixARModel)) != a;
    });
    if (stale || selection != &current || revision != current.revision || hash != current.hash) {
        selection = &current;
        revision = current.revision;
        hash = current.hash;
        // This reset comes before the copy in `before` is taken, so going back to the defaults is
        // not mistaken for an edit and changes no appendix.
        shared = ObjectConfigAR{};
        fsm = UUID{};
        firstFrame = true;
        appendices.clear();
        for (Identifiable* selected : current.selected) {
            if (selected == nullptr || !ReferenceInfo::IsAlive(selected)) continue;
            // Selected objects without this appendix are skipped, so the list can be shorter than
            // the selection or empty; with an empty list the rows are still drawn but an edit
            // reaches no object.
            if (auto* appendix = static_cast<AppendixARModel*>(
                        selected->GetAppendix(typeid(AppendixARModel)))) {
                appendices.push_back(appendix);
            }
        }
    }
    firstFrame = false;
    if (!CollapsingHeaderLocalized("AR", true)) {
        return;
    }
    const ObjectConfigAR before = shared;
    RenderObjectConfigEditable(shared, nullptr);
    for (AppendixARModel* appendix : appendices) {
        ObjectConfigAR& config = appendix->objectConfig;
        // Fields are compared one by one against the copy from before drawing. If only the action
        // range was edited, each appendix keeps its own visibility and rendering range, even where
        // they differ from the shared ones.
        if (shared.visibility != before.visibility) config.visibility = shared.visibility;
        if (shared.renderingRange != before.renderingRange) {
            config.renderingRange = shared.renderingRange;
        }
        if (shared.actionRange != before.actionRange) config.actionRange = shared.actionRange;
    }
    if (PickStateMachine("FSM", fsm)) {
        for (AppendixARModel* appendix : appendices) {
            appendix->fsm = fsm;
            appendix->pending |= AppendixARModel::kPendingStateMachine;
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
