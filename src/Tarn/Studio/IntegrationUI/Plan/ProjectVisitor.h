#pragma once

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;
class Stage;

/// A walk over a project: each step answers whether to go on (into the stages, layers, items).
class ProjectVisitor {
public:
    virtual ~ProjectVisitor() = default;
    virtual bool visitItem(Item*) { return true; }
    virtual bool visitLayer(Layer*) { return true; }
    virtual bool visitStage(Stage*) { return true; }
    virtual bool visitProject(Project*) { return true; }

    /// visitProject, then each stage in project order, each layer of it and each item of that.
    void walk(Project* project);
};

} // namespace Tarn::Studio::IntegrationUI
