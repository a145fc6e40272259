/*
 * Builds small project trees in memory and turns them into GeoJSON values, so that tests can
 * compare exporter output without the editor. The project context and the command history are
 * process-wide, so SetUp and TearDown must both reset them. The helpers build on each other:
 * AddLayer hangs a layer on the fixture's stage, and AddShape and AddPOI go through Add. Write
 * then hands a stage or layer to its writer.
 */
#pragma once

// The fixture of the GeoJSON exchange tests and of the GLB export's: a project with one stage and
// a General layer as the current project, a fresh folder per test, the history empty, and
// helpers that add layers, shapes and POIs.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <math/vec3.h>
#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// A JSON file read whole.
inline nlohmann::json ReadFile(const std::filesystem::path& path) {
    std::ifstream is(path);
    return nlohmann::json::parse(is);
}

struct GeoJSONTest : ::testing::Test {
    void SetUp() override {
        Testing::TakeLogLines();
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("tessary-geojson-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        DocumentContext::Instance().SetCurrentProject(f.project);
        CommandManager::Get().Reset();
    }
    void TearDown() override {
        // The history is emptied while the project still exists: f is a member, so it is destroyed
        // after TearDown.
        CommandManager::Get().Reset();
        DocumentContext::Instance().SetCurrentProject(nullptr);
        std::filesystem::remove_all(folder);
    }

    Layer* AddLayer(const std::string& name, std::int32_t type, std::int32_t hint) {
        Layer* layer = Project::CreateItem<Layer>(f.project, name);
        Layer::ApplyLayerType(layer, type);
        layer->hint = hint;
        layer->stage = f.stage;
        // The size is read before the push, so the index equals the layer's place in the stage:
        // with one layer there, the new one gets 1.
        layer->SetIndex(std::int32_t(f.stage->layers.size()));
        f.stage->layers.push_back(layer);
        layer->node()->setParent(f.stage->node());
        return layer;
    }
    template <class T> T* Add(Layer* layer, const std::string& name = {}) {
        T* item = Project::CreateItem<T>(f.project, name);
        item->SetParent(layer);
        item->SetIndex(std::int32_t(layer->items.size()));
        layer->items.push_back(item);
        if (item->node() != nullptr) item->node()->setParent(layer->node());
        return item;
    }
    // Each run becomes one segment over a shared vertex list. Runs of 4 and 3 points give offset
    // 0, count 4 and offset 4, count 3. A parent is the index of another segment; runs beyond the
    // end of parents get -1.
    GeometryItem* AddShape(Layer* layer, std::uint32_t kind,
                           std::vector<std::vector<filament::math::double3>> runs,
                           std::vector<int> parents = {}, const std::string& name = {}) {
        auto* item = Add<GeometryItem>(layer, name);
        Impl::FeatureD& shape = GeometryItem::GetShapeData(*item);
        shape.flags = kind;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Impl::FeatureSegment segment;
            segment.offset = std::int32_t(shape.vertices.size());
            segment.count = std::int32_t(runs[i].size());
            segment.kind = kind == Impl::FeatureD::KindPolygons ? 8
                           : kind == Impl::FeatureD::KindLines  ? 4
                                                                : 2;
            segment.parent = i < parents.size() ? parents[i] : -1;
            shape.segments.push_back(segment);
            shape.vertices.insert(shape.vertices.end(), runs[i].begin(), runs[i].end());
        }
        return item;
    }
    // An open ring at height 0 that grows towards negative z: Square(0, 0, 4) ends at (0, 0, -4)
    // and does not repeat its first corner.
    static std::vector<filament::math::double3> Square(double x, double z, double size) {
        return {{x, 0, z}, {x + size, 0, z}, {x + size, 0, z - size}, {x, 0, z - size}};
    }
    POIItem* AddPOI(Layer* layer, const std::string& text, filament::math::double3 position) {
        auto* poi = Add<POIItem>(layer);
        poi->textDisplay.texts[std::size_t(LocaleConfig::Current().primary)] = text;
        poi->setPosition(position);
        return poi;
    }
    // The object must be a stage or a layer, since whatever is not a stage is dereferenced as a
    // layer.
    nlohmann::ordered_json Write(Identifiable* object, GeoJSONExportContext& context) {
        nlohmann::ordered_json value;
        if (Stage* stage = object->asStage()) GeoJSONWriter<Stage>{}.Write(*stage, value, &context);
        else GeoJSONWriter<Layer>{}.Write(*object->asLayer(), value, &context);
        return value;
    }

    ProjectFixture f{kLayerGeneral};
    std::filesystem::path folder;
};

} // namespace Tarn::Studio::IntegrationUI::Testing
