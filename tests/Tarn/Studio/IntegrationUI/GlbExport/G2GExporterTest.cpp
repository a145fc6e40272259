// The GLB export front end: the chosen name with ".glb", a valid file of a stage with polygons, a
// POI and a route graph, nothing written when the conversion fails, the badly triangulated
// polygons told once per file, and self-crossing rings read from GeoJSON exported whole.

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GltfValidator.h"
#include "Studio/IntegrationUI/ProjectFile/GeoJSONTest.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/GlbExport/G2GExporter.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using filament::math::double3;
using nlohmann::json;
using nlohmann::ordered_json;
using Shape = Impl::FeatureD;
using Testing::GeoJSONTest;
using Testing::ReadFile;

// A boundary in degrees that crosses itself (a jittered star of 195 points, as real boundary data
// has them), imported into a projected project: its stored ring stays as read, while its
// triangles, with the crossing points added, fill the region GEOS's MakeValid gives it once, and
// the GLB export of it is valid.
TEST_F(GeoJSONTest, SelfCrossingRingsAreFilledOnceAndExportToValidGlb) {
    const int n = 195;
    std::string ring = "[";
    for (int k = 0; k <= n; ++k) {
        const int i = k % n;
        const double step = 2.0 * M_PI / n;
        const double t = step * i + 0.8 * step * std::sin(i * 2.39996);
        const double r = 0.01 * (1.0 + 0.25 * std::sin(i * 0.7) + 0.1 * std::cos(i * 5.1));
        char point[64];
        std::snprintf(point, sizeof point, "%s[%.9f, %.9f]", k == 0 ? "" : ", ",
                      127.0 + r * std::cos(t), 37.5 + r * std::sin(t));
        ring += point;
    }
    ring += "]";
    std::ofstream(folder / "star.geojson") << R"({"type": "Feature", "properties": {"name": "Star"},
                  "geometry": {"type": "Polygon", "coordinates": [)" +
                                                      ring + "]}}";
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_NE(f.project->crs.crs, nullptr);
    f.project->crs.origin = {198000.0, 551000.0, 0.0};
    Layer* layer = AddLayer("star", kLayerGeneral, 0);
    Testing::TakeLogLines();
    ASSERT_TRUE(ImportGeoJSONFile(folder / "star.geojson", {layer}));
    EXPECT_FALSE(Testing::AnyLineContains(Testing::TakeLogLines(), "triangulated with"));
    ASSERT_EQ(layer->items.size(), 1u);
    GeometryItem* item = layer->items[0]->asGeometryItem();
    const Shape& shape = item->GetPlanShape()->data;
    ASSERT_EQ(shape.vertices.size(), std::size_t(n));
    ASSERT_FALSE(shape.addedVertices.empty());

    // The reference: the stored ring made valid by GEOS, in the plan's (x, -z).
    GEOSContextHandle_t geos = GEOS_init_r();
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(geos, n + 1, 2);
    for (int k = 0; k <= n; ++k) {
        const double3& v = shape.vertices[std::size_t(k % n)];
        GEOSCoordSeq_setXY_r(geos, sequence, unsigned(k), v.x, -v.z);
    }
    GEOSGeometry* polygon =
            GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, sequence), nullptr, 0);
    EXPECT_FALSE(GEOSisValid_r(geos, polygon));
    GEOSGeometry* valid = GEOSMakeValid_r(geos, polygon);
    ASSERT_NE(valid, nullptr);
    double reference = 0.0;
    GEOSArea_r(geos, valid, &reference);
    const GEOSPreparedGeometry* region = GEOSPrepare_r(geos, valid);
    // Every triangle faces up and has its centre in the region; together they cover its area
    // exactly, so none covers another.
    double covered = 0.0;
    std::size_t outside = 0;
    ASSERT_EQ(shape.indices.size() % 3, 0u);
    for (std::size_t t = 0; t < shape.indices.size(); t += 3) {
        const double3* p[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = shape.triangleVertex(shape.indices[t + std::size_t(c)]);
            ASSERT_NE(p[c], nullptr);
        }
        const double area = ((p[1]->x - p[0]->x) * (p[0]->z - p[2]->z) -
                             (p[0]->z - p[1]->z) * (p[2]->x - p[0]->x)) /
                            2.0;
        EXPECT_GE(area, 0.0) << "triangle " << t / 3;
        covered += std::abs(area);
        GEOSGeometry* centre = GEOSGeom_createPointFromXY_r(
                geos, (p[0]->x + p[1]->x + p[2]->x) / 3.0, -(p[0]->z + p[1]->z + p[2]->z) / 3.0);
        outside += GEOSPreparedContains_r(geos, region, centre) ? 0 : 1;
        GEOSGeom_destroy_r(geos, centre);
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_NEAR(covered, reference, 1e-6 * reference);
    GEOSPreparedGeom_destroy_r(geos, region);
    GEOSGeom_destroy_r(geos, valid);
    GEOSGeom_destroy_r(geos, polygon);
    GEOS_finish_r(geos);

    // The export writes the ring as read, 195 points and the closing one.
    ExportGeoJSONOptions options;
    options.targetCRS = Coord::CRSRegistry::find("EPSG:4326");
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "star-out.geojson", {layer}, options));
    const json exported = ReadFile(folder / "star-out.geojson");
    EXPECT_EQ(exported["features"][0]["geometry"]["coordinates"][0].size(), std::size_t(n + 1));

    G2GExporter exporter{layer, {}, {}};
    exporter.settings.layers = {{true, layer->GetIndex(), -1, 1, {0.9f, 0.9f, 0.85f}}};
    const fs::path glb = folder / "star.glb";
    const std::string chosen = glb.string();
    ASSERT_TRUE(exporter.exportAs(NFD::FileBrowser::Okay, {chosen.c_str()}));
    EXPECT_FALSE(Testing::AnyLineContains(Testing::TakeLogLines(), "triangulated with"));
    EXPECT_GLTF_VALID(glb);
}

// GLB export: the chosen path's extension becomes ".glb" in the same folder; a folder is refused.
TEST_F(GeoJSONTest, GlbExportTargetsTheChosenNameWithGlb) {
    AddShape(f.layer, Shape::KindPolygons, {Square(0, 0, 10)});
    struct Case {
        std::string chosen;
        std::string written; // empty: nothing is written
    };
    fs::create_directories(folder / "plan.glb");
    const std::vector<Case> cases = {
            {"model.gltf", "model.glb"},
            {"model.json", "model.glb"},
            {"model", "model.glb"},
            {"model.glb", "model.glb"},
            {"plan", ""}, // plan.glb is a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        fs::remove(folder / "model.glb");
        Testing::TakeLogLines();
        G2GExporter exporter{f.stage, {}, {}};
        const std::string chosen = (folder / c.chosen).string();
        const bool written = exporter.exportAs(NFD::FileBrowser::Okay, {chosen.c_str()});
        EXPECT_EQ(written, !c.written.empty());
        const std::vector<std::string> lines = Testing::TakeLogLines();
        if (c.written.empty()) {
            EXPECT_TRUE(Testing::AnyLineContains(
                    lines, "G2GExporter::export() -> is_directory() == true"));
            EXPECT_FALSE(fs::exists(folder / "model.glb"));
            EXPECT_TRUE(fs::is_directory(folder / "plan.glb"));
        } else {
            EXPECT_TRUE(fs::is_regular_file(folder / c.written));
            EXPECT_FALSE(fs::exists(folder / c.chosen) && c.chosen != c.written);
            EXPECT_TRUE(Testing::AnyLineContains(lines, "G2GExporter::export() -> " +
                                                                (folder / c.written).string()));
        }
    }
    // Only an Okay result with a path exports.
    G2GExporter exporter{f.stage, {}, {}};
    const std::string chosen = (folder / "model").string();
    EXPECT_FALSE(exporter.exportAs(NFD::FileBrowser::Cancel, {chosen.c_str()}));
    EXPECT_FALSE(exporter.exportAs(NFD::FileBrowser::Okay, {nullptr}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(GeoJSONTest, GlbExportOfAStageWithPolygonPOIAndGraphIsValid) {
    f.layer->SetName("Ground");
    GeometryItem* polygon = AddShape(f.layer, Shape::KindPolygons, {Square(0, 0, 10)}, {}, "hall");
    Layer* pois = AddLayer("POI", kLayerSymbol, 6);
    AddPOI(pois, "Cafe", {3, 0, -4})->geometry = polygon;
    Layer* route = AddLayer("Route", kLayerRoute, 7);
    auto* n1 = Add<GraphNodeItem>(route);
    auto* n2 = Add<GraphNodeItem>(route);
    n1->setPosition({1, 0, -1});
    n2->setPosition({8, 0, -6});
    n1->joints.emplace(n2, 1.0f);
    auto* edge = Add<GraphEdgeItem>(route);
    edge->from = n1;
    edge->to = n2;

    G2GExporter exporter{f.stage, {}, {}};
    exporter.settings.layers = {{true, 0, -1, 1, {0.9f, 0.9f, 0.85f}},
                                {true, 2, -1, 2, {0.2f, 0.4f, 0.8f}}};
    const fs::path target = folder / "stage.glb";
    const std::string chosen = target.string();
    ASSERT_TRUE(exporter.exportAs(NFD::FileBrowser::Okay, {chosen.c_str()}));
    ASSERT_TRUE(fs::is_regular_file(target));
    std::ifstream is(target, std::ios::binary);
    char magic[4] = {};
    is.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "glTF");
    EXPECT_GLTF_VALID(target);
}

// A failed conversion says so, returns false and leaves no file (and no partial one).
TEST_F(GeoJSONTest, GlbExportThatFailsWritesNothing) {
    AddShape(f.layer, Shape::KindPolygons, {Square(0, 0, 10)});
    G2GExporter exporter{f.stage, {}, {}};
    const fs::path missing = folder / "missing" / "stage.glb";
    const std::string chosen = missing.string();
    Testing::TakeLogLines();
    EXPECT_FALSE(exporter.exportAs(NFD::FileBrowser::Okay, {chosen.c_str()}));
    const std::vector<std::string> lines = Testing::TakeLogLines();
    EXPECT_TRUE(Testing::AnyLineContains(
            lines, "G2GExporter::export() -> ConvertGeojsonToGlbFile() == false"));
    EXPECT_FALSE(Testing::AnyLineContains(lines, "G2GExporter::export() -> " + chosen));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Polygons whose triangles cannot cover their area (a square whose hole lies outside it) are
// told in one line per import and per GLB export, naming the first few, instead of one line
// each; the plan finds them triangulated already and says nothing more.
TEST_F(GeoJSONTest, BadlyTriangulatedPolygonsAreToldInOneLinePerFile) {
    const auto strayHole = [](int k) {
        const std::string x0 = std::to_string(10 * k), x4 = std::to_string(10 * k + 4);
        const std::string x6 = std::to_string(10 * k + 6), x8 = std::to_string(10 * k + 8);
        return "[[[" + x0 + ", 0], [" + x4 + ", 0], [" + x4 + ", 3], [" + x0 + ", 3], [" + x0 +
               ", 0]], [[" + x6 + ", 0], [" + x6 + ", 1], [" + x8 + ", 1], [" + x8 + ", 0], [" +
               x6 + ", 0]]]";
    };
    const auto collection = [&strayHole](int named, int unnamed, bool square) {
        std::string text = R"({"type": "FeatureCollection", "features": [)";
        std::string separator;
        for (int k = 0; k < named + unnamed; ++k) {
            const std::string properties =
                    k < named ? R"({"name": "stray )" + std::to_string(k + 1) + "\"}" : "null";
            text += separator + R"({"type": "Feature", "properties": )" + properties +
                    R"(, "geometry": {"type": "Polygon", "coordinates": )" + strayHole(k) + "}}";
            separator = ", ";
        }
        if (square) {
            text += separator + R"({"type": "Feature", "properties": {"name": "square"},
                "geometry": {"type": "Polygon",
                             "coordinates": [[[0, 10], [5, 10], [5, 15], [0, 15], [0, 10]]]}})";
        }
        return text + "]}";
    };
    struct Case {
        const char* file;
        int named;
        int unnamed;
        const char* told; // null: nothing told
    };
    const Case cases[] = {
            {"seven.geojson", 6, 1,
             "7 polygons triangulated with their area off : {} (first: stray 1, stray 2, stray 3, stray 4, "
             "stray 5, \xE2\x80\xA6)"},
            {"one.geojson", 1, 0, "1 polygon triangulated with its area off : {} (first: stray 1)"},
            {"unnamed.geojson", 0, 2, "2 polygons triangulated with their area off : {} (first: #"},
            {"clean.geojson", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = folder / c.file;
        std::ofstream(file) << collection(c.named, c.unnamed, true);
        Layer* layer = AddLayer(c.file, kLayerGeneral, 0);
        Testing::TakeLogLines();
        ASSERT_TRUE(ImportGeoJSONFile(file, {layer}));
        ASSERT_EQ(layer->items.size(), std::size_t(c.named + c.unnamed + 1));
        std::vector<std::string> lines = Testing::TakeLogLines();
        EXPECT_FALSE(Testing::AnyLineContains(lines, "PolygonTriangulator")) << lines.size();
        const auto toldIn = [](const std::vector<std::string>& all, const std::string& text) {
            return std::count_if(all.begin(), all.end(), [&text](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        };
        const std::string path = file.string();
        if (c.told == nullptr) {
            EXPECT_EQ(toldIn(lines, "triangulated with"), 0);
        } else {
            std::string told = c.told;
            told.replace(told.find("{}"), 2, path);
            EXPECT_EQ(toldIn(lines, "ImporterGeoJSON<1>::importAs() -> " + told), 1)
                    << (lines.empty() ? "" : lines.back());
            EXPECT_EQ(toldIn(lines, "triangulated with"), 1);
        }
        // Triangulated on the way in: the square's triangles cover it, and the plan's update
        // of the next frame has nothing left to do and tells nothing again.
        Plan::Object* square = layer->items.back()->planObject();
        ASSERT_NE(square, nullptr);
        EXPECT_EQ(square->flags & Plan::Object::Changed, 0u);
        EXPECT_EQ(layer->items.back()->asGeometryItem()->GetPlanShape()->data.indices.size(), 6u);
        for (Item* item : layer->items) {
            item->update();
            item->planObject()->setElevation(f.stage->elevation);
            item->planObject()->update();
        }
        EXPECT_TRUE(Testing::TakeLogLines().empty());

        // The GLB export triangulates again, and tells it once for the file.
        G2GExporter exporter{layer, {}, {}};
        exporter.settings.layers = {{true, layer->GetIndex(), -1, 1, {0.9f, 0.9f, 0.85f}}};
        const std::string glb = (folder / (std::string(c.file) + ".glb")).string();
        ASSERT_TRUE(exporter.exportAs(NFD::FileBrowser::Okay, {glb.c_str()}));
        lines = Testing::TakeLogLines();
        EXPECT_FALSE(Testing::AnyLineContains(lines, "PolygonTriangulator"));
        const int bad = c.named + c.unnamed;
        EXPECT_EQ(toldIn(lines, "G2GExporter::export() -> "), bad > 0 ? 2 : 1);
        if (bad > 0) {
            // Named as the import names them: by their names, else by their place in the
            // exported collection.
            const std::string told = bad == 1 ? "1 polygon triangulated with its area off : "
                                              : std::to_string(bad) +
                                                        " polygons triangulated with their area "
                                                        "off : ";
            const std::string first = c.named > 0 ? " (first: stray 1" : " (first: feature ";
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find("G2GExporter::export() -> " + told + glb + first) !=
                       std::string::npos;
            })) << lines.front();
        }
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
