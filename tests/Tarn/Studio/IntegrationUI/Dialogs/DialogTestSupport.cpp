/*
 * Builds a small in-memory project for dialog tests and makes it the one DocumentContext reports
 * as current. The constructor links stages and layers by hand around the items the base fixture
 * supplies, using AddLayer and AddSquare to fill them. The current project, file browser and
 * command manager are reached through static accessors, so the destructor resets them for whatever
 * runs next.
 */
#include "DialogTestSupport.h"

#include <string>

#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

namespace Tarn::Studio::IntegrationUI::Testing {

DialogProject::DialogProject() {
    RegisterTestSerializers();
    f.project->stages.push_back(f.stage);
    f.stage->SetName("Alpha");
    // The fixture's Shape layer is alpha[0], so the loop's seven types land at 1 to 7, with Symbol
    // at 4.
    alpha = {f.layer};
    f.layer->hint = 1;
    AddSquare(f.layer);
    for (int type : {kLayerGeneral, kLayerObject, kLayerReference, kLayerSymbol, kLayerRoute,
                     kLayerArrow, kLayerLabeling}) {
        alpha.push_back(AddLayer(f.stage, type, type == kLayerSymbol ? 6 : 0));
    }
    beta = Project::CreateItem<Stage>(f.project, "Beta");
    beta->stageGroup = f.root;
    f.root->children.push_back(beta);
    f.project->stages.push_back(beta);
    AddSquare(AddLayer(beta, kLayerShape, 2));
    // Read before the switch below, or the destructor would put this project back instead of the
    // earlier one.
    previous = DocumentContext::Instance().GetCurrentProject();
    DocumentContext::Instance().SetCurrentProject(f.project);
}

DialogProject::~DialogProject() {
    DocumentContext::Instance().SetCurrentProject(previous);
    NFD::FileBrowser::Get() = NFD::FileBrowser();
    NFD::FileBrowser::SetBackend(nullptr);
    CommandManager::Get().Reset();
}

Layer* DialogProject::AddLayer(Stage* stage, int type, int hint) {
    auto* layer = Project::CreateItem<Layer>(f.project, "layer " + std::to_string(type));
    Layer::ApplyLayerType(layer, type);
    layer->hint = hint;
    layer->stage = stage;
    stage->layers.push_back(layer);
    return layer;
}

GeometryItem* DialogProject::AddSquare(Layer* layer) {
    auto* item = Project::CreateItem<GeometryItem>(f.project, "square");
    Tarn::Impl::FeatureD& shape = GeometryItem::GetShapeData(*item);
    shape.flags = Tarn::Impl::FeatureD::KindPolygons;
    // A 10 by 10 square in the plane y = 0; the segment's count of 4 takes in all its vertices.
    shape.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}};
    Tarn::Impl::FeatureSegment segment;
    segment.count = 4;
    segment.kind = Tarn::Impl::FeatureSegment::Contour;
    shape.segments.push_back(segment);
    item->SetParent(layer);
    layer->items.push_back(item);
    return item;
}

} // namespace Tarn::Studio::IntegrationUI::Testing
