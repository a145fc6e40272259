/*
 * Holds the single document context and swaps or fills its current project. Replacing a project
 * depends on a fixed order around the ReferenceRegistry: suspend, build, dispose, resume,
 * register, make current.
 */
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

Selection* DocumentContext::GetSelection() const {
    return mProject != nullptr ? &mProject->selection : nullptr;
}

DocumentContext& DocumentContext::Instance() {
    static DocumentContext context;
    return context;
}

Project* ReplaceCurrentProject() {
    ReferenceRegistry& registry = ReferenceRegistry::Instance();
    DocumentContext& documents = DocumentContext::Instance();
    // A caller may have suspended registration already; either way it is resumed below.
    if (!registry.IsSuspended()) {
        registry.Suspend();
    }
    auto* project = new Project(); // built while suspended: no record yet
    project->SetId(0);
    project->context = documents.GetEngineContext();
    project->scene = documents.GetMainScene();
    project->plan = documents.GetPlanView();
    // The old project is still the current one while it is disposed, so code called from there
    // that asks the context gets the old project, not the new one.
    if (Project* previous = documents.GetCurrentProject()) {
        Project::Dispose(previous);
    }
    // Every address of the old document is forgotten and every record handed out anew.
    registry.Resume();
    // Registers only if resuming left the project without a record, so it does not get a second
    // one.
    if (project->GetRecord() == nullptr) {
        project->SetRecord(registry.Register(project));
    }
    documents.SetCurrentProject(project);
    return project;
}

Identifiable* CreateItemOfType(std::type_index type) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) {
        return nullptr;
    }
    const std::string& name = TypeRegistry::Instance().GetName(type);
    // Goes straight to the project: no layer is involved and no command is pushed here.
    Statable* object = Project::CreateItem(project, type, name, -1, UUID{});
    return object != nullptr ? object->asIdentifiable() : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
