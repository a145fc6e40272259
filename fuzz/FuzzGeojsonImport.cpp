// GeoJSON imported into the first shape layer and the first symbol layer of the built-in default
// project (the layers that take geometries and points of interest: a feature no target layer
// takes is skipped before it is read), which is made again every 64 inputs so that what the
// imports add does not pile up.

#include "FuzzSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

using namespace Tarn::Studio::IntegrationUI;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static const bool ready = (InitializeProjectFile(), true);
    (void)ready;
    static int runs = 0;
    if (runs++ % 64 == 0) CreateDefaultProject();
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (!project || project->stages.empty()) std::abort();
    Layer* shapes = nullptr;
    Layer* symbols = nullptr;
    for (Layer* layer : project->stages[0]->layers) {
        if (!shapes && layer->layerType == kLayerShape) shapes = layer;
        if (!symbols && layer->layerType == kLayerSymbol) symbols = layer;
    }
    if (!shapes || !symbols) std::abort();
    ImporterGeoJSON importer(std::vector<Identifiable*>{shapes, symbols});
    if (!importer.prepareBytes(reinterpret_cast<const char*>(data), size, "input.geojson"))
        return 0;
    importer.prepareTransformer(project);
    importer.importAs(project);
    return 0;
}
