#pragma once

#include <vector>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"

namespace Tarn::Studio::IntegrationUI {
class GeometryItem;
class Layer;
class Project;
class Stage;
} // namespace Tarn::Studio::IntegrationUI

namespace Tarn::Studio::IntegrationUI::Testing {

/// A current project of two stages: "Alpha" with layers of every type, "Beta" with one
/// Shape layer; each Shape layer holds a square. Its end gives the previous project back and
/// resets the file browser and the command manager.
struct DialogProject {
    DialogProject();
    ~DialogProject();
    DialogProject(const DialogProject&) = delete;
    DialogProject& operator=(const DialogProject&) = delete;

    Layer* AddLayer(Stage* stage, int type, int hint);
    GeometryItem* AddSquare(Layer* layer);

    ProjectFixture f{kLayerShape};
    std::vector<Layer*> alpha; // the layers of Alpha in stage order
    Stage* beta = nullptr;
    Project* previous = nullptr;
};

} // namespace Tarn::Studio::IntegrationUI::Testing
