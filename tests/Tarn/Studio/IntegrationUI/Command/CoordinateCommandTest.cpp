// Conversion of a project or an imported stage between coordinate reference systems, the stage
// transform, the mode change, and the readers of an imported stage's "crs" block.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include "CommandTestSupport.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandModeChange.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandProjectConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageTransform.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/ImportedCrs.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::mat4;
using nlohmann::json;

namespace {

// The first coordinate the item stores (its position for placed items, the first vertex for
// geometries).
double3 FirstPoint(Item* item) {
    double3 first{NAN};
    bool seen = false;
    item->transformCoordinates([&](double3& p) {
        if (!seen) first = p;
        seen = true;
    });
    return first;
}

void ExpectNear(const double3& actual, const double3& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The command fixture with the flat stage list filled and the items of S1 placed as local
// offsets (degrees in a geographic system).
struct ConversionFixture : CommandFixture {
    ConversionFixture() {
        project->stages = {s1, s2};
        m1->setPosition(double3{0.001, 2.0, -0.002});
        m3->setPosition(double3{-0.003, 0.5, 0.001});
        ClearChangeFlags(*project);
    }

    // Every item that stores coordinates (graph edges store none), with its first point.
    std::vector<std::pair<Item*, double3>> Points() {
        std::vector<std::pair<Item*, double3>> points;
        for (Layer* layer : {l1, l2, l3}) {
            for (Item* item : layer->items) {
                const double3 point = FirstPoint(item);
                if (!std::isnan(point.x)) points.emplace_back(item, point);
            }
        }
        return points;
    }
};

constexpr double kEarthRadius = 6378137.0;

double MercatorNorth(double latitudeDegrees) {
    const double phi = latitudeDegrees * std::numbers::pi / 180.0;
    return kEarthRadius * std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0));
}

// Debian's cs2cs run over the points (in the source system's own axis order): the first two
// numbers it prints for each, in the target system's own axis order. Empty when it cannot run.
std::vector<std::array<double, 2>> Cs2cs(const std::string& source, const std::string& target,
                                         const std::vector<std::array<double, 2>>& points) {
    const std::string input = ::testing::TempDir() + "cs2cs_points.txt";
    {
        std::ofstream out(input);
        out.precision(17);
        for (const auto& p : points) out << p[0] << ' ' << p[1] << " 0\n";
    }
    const std::string command = "cs2cs -f %.6f " + source + " " + target + " < " + input;
    std::vector<std::array<double, 2>> result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<double, 2> p{};
    double z = 0.0;
    while (std::fscanf(pipe, "%lf %lf %lf", &p[0], &p[1], &z) == 3) result.push_back(p);
    pclose(pipe);
    return result;
}

} // namespace

TEST(ProjectConvertCRS, BetweenSystemsWithOriginsItemsLandWhereCs2csPutsThem) {
    ConversionFixture f;
    const Tarn::Coord::CRS* mercator = Tarn::Coord::CRSRegistry::find("EPSG:3857");
    const Tarn::Coord::CRS* korea = Tarn::Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_NE(mercator, nullptr);
    ASSERT_NE(korea, nullptr);
    // Seoul city hall as the origin, (east, north, height) as the project keeps it.
    const double3 oldOrigin{14135122.873, 4518337.748, 0.0};
    // The origin the inspector offers for the new system: the same place (EPSG:5186 prints the
    // northing first).
    const double3 newOrigin = CommandProjectConvertCRS::OriginIn(mercator, oldOrigin, korea);
    const auto place = Cs2cs("EPSG:3857", "EPSG:5186", {{oldOrigin.x, oldOrigin.y}});
    ASSERT_EQ(place.size(), 1u) << "needs cs2cs (proj-bin)";
    EXPECT_NEAR(newOrigin.x, place[0][1], 0.01);
    EXPECT_NEAR(newOrigin.y, place[0][0], 0.01);
    EXPECT_EQ(newOrigin.z, 0.0);

    f.m1->setPosition(double3{-1.132, 0.0, 1.304});
    f.m3->setPosition(double3{250.5, 3.25, -120.75});
    f.project->crs = {mercator, 0, oldOrigin};
    f.project->crsTarget = f.project->crs;
    const auto before = f.Points();
    const double3 poi = FirstPoint(f.p1);
    const std::string dump = DumpDocument(*f.project, false);
    std::vector<std::array<double, 2>> absolute;
    for (const auto& [item, p] : before) absolute.push_back({oldOrigin.x + p.x, oldOrigin.y - p.z});
    const auto expected = Cs2cs("EPSG:3857", "EPSG:5186", absolute);
    ASSERT_EQ(expected.size(), before.size());

    RunCommand<CommandProjectConvertCRS>(f.project, mercator, korea, oldOrigin, newOrigin, true);
    EXPECT_EQ(f.project->crs.crs, korea);
    ExpectNear(f.project->crs.origin, newOrigin, 0.0);
    std::vector<double3> after;
    for (std::size_t i = 0; i < before.size(); ++i) {
        Item* item = before[i].first;
        SCOPED_TRACE(item->GetName());
        const double3 p = FirstPoint(item);
        after.push_back(p);
        if (item == f.p1) {
            ExpectNear(p, poi, 0.0); // it follows its geometry
            continue;
        }
        EXPECT_NEAR(newOrigin.x + p.x, expected[i][1], 0.01);
        EXPECT_NEAR(newOrigin.y - p.z, expected[i][0], 0.01);
        EXPECT_EQ(p.y, before[i].second.y); // the height is kept
    }

    // Undo puts every coordinate back as it was, not as PROJ's way back computes it.
    Undo();
    EXPECT_EQ(f.project->crs.crs, mercator);
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
    Redo();
    for (std::size_t i = 0; i < before.size(); ++i) {
        ExpectNear(FirstPoint(before[i].first), after[i], 0.0);
    }
}

TEST(ProjectConvertCRS, GeographicToWebMercatorAndBackThroughTheTransformer) {
    ConversionFixture f;
    const Tarn::Coord::CRS* wgs84 = Tarn::Coord::CRSRegistry::find("EPSG:4326");
    const Tarn::Coord::CRS* mercator = Tarn::Coord::CRSRegistry::find("EPSG:3857");
    ASSERT_NE(wgs84, nullptr);
    ASSERT_NE(mercator, nullptr);
    const double3 oldOrigin{139.70, 35.68,
                            0.0}; // east 139.70, north 35.68, as the project keeps it
    const double3 newOrigin{0.0, 0.0, 0.0};
    f.project->crs = {wgs84, 0, oldOrigin};
    f.project->crsTarget = f.project->crs;
    f.project->crsChangePending = true;
    const auto before = f.Points();
    const double3 poi = FirstPoint(f.p1);
    const std::string dump = DumpDocument(*f.project, false);

    auto* command = RunCommand<CommandProjectConvertCRS>(f.project, wgs84, mercator, oldOrigin,
                                                         newOrigin, true);
    ASSERT_NE(command->GetTransformer(), nullptr);
    EXPECT_STREQ(command->name(), "Convert Coordinate Reference System");
    EXPECT_EQ(f.project->crs.crs, mercator);
    EXPECT_EQ(f.project->crsTarget.crs, mercator);
    EXPECT_FALSE(f.project->crsChangePending);

    // x east, y up, z south: the plan point (x, -z) is converted and the height kept.
    const double3 m1Point = FirstPoint(f.m1);
    EXPECT_NEAR(m1Point.x, kEarthRadius * 139.701 * std::numbers::pi / 180.0, 1e-3);
    EXPECT_NEAR(m1Point.z, -MercatorNorth(35.682), 1e-3);
    EXPECT_EQ(m1Point.y, 2.0);
    // The POI follows its live geometry and is not converted.
    ExpectNear(FirstPoint(f.p1), poi, 0.0);
    EXPECT_GT(std::abs(FirstPoint(f.g1).x), 1e6);

    Undo();
    EXPECT_EQ(f.project->crs.crs, wgs84);
    ExpectNear(f.project->crs.origin, oldOrigin, 0.0);
    for (const auto& [item, point] : before) {
        SCOPED_TRACE(item->GetName());
        ExpectNear(FirstPoint(item), point, 0.0);
    }
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ProjectConvertCRS, WithoutTransformerItemsMoveByTheOriginDifference) {
    const double3 oldOrigin{10.0, 20.0, 5.0}; // east, north, height
    const double3 zero{0.0};
    struct Case {
        const char* name;
        bool convertItems;
        bool geometryHidden;
        double3 modelShift; // of M3
        double3 poiShift;   // of P1, linked to G1
    };
    const Case cases[] = {
            {"converted, POI follows its geometry", true, false, {10, 0, -20}, {0, 0, 0}},
            {"converted, POI of a removed geometry", true, true, {10, 0, -20}, {10, 0, -20}},
            {"only the system changes", false, false, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionFixture f;
        if (c.geometryHidden) f.g1->setHidden(true);
        const double3 model = FirstPoint(f.m3);
        const double3 poi = FirstPoint(f.p1);
        auto* command = RunCommand<CommandProjectConvertCRS>(f.project, nullptr, nullptr, oldOrigin,
                                                             zero, c.convertItems);
        EXPECT_EQ(command->GetTransformer(), nullptr);
        ExpectNear(FirstPoint(f.m3), model + c.modelShift, 1e-9);
        ExpectNear(FirstPoint(f.p1), poi + c.poiShift, 1e-9);
        ExpectNear(f.project->crs.origin, zero, 0.0);
        ExpectNear(f.project->crsTarget.origin, zero, 0.0);

        Undo();
        ExpectNear(FirstPoint(f.m3), model, 1e-9);
        ExpectNear(FirstPoint(f.p1), poi, 1e-9);
        ExpectNear(f.project->crs.origin, oldOrigin, 0.0);
    }
}

TEST(StageConvertCRS, ShiftsHeightsTooAndLeavesTheProjectSystem) {
    ConversionFixture f;
    const double3 model = FirstPoint(f.m3);
    const double3 other = FirstPoint(f.m4);
    // Origins (east, north, height): x east, y up, z south.
    RunCommand<CommandStageConvertCRS>(f.s1, nullptr, nullptr, double3{10, 20, 5}, double3{0.0});
    ExpectNear(FirstPoint(f.m3), model + double3{10, 5, -20}, 1e-9);
    ExpectNear(FirstPoint(f.m4), other, 0.0); // another stage
    EXPECT_EQ(f.project->crs.crs, nullptr);
    Undo();
    ExpectNear(FirstPoint(f.m3), model, 1e-9);
}

TEST(StageTransform, MovesEveryItemButEdgesAndUndoesWithTheInverse) {
    ConversionFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    const double3 model = FirstPoint(f.m1);
    const double3 node = FirstPoint(f.n3);
    auto* command = RunCommand<CommandStageTransform>(f.s1, mat4::translation(double3{5, 0, 0}));
    EXPECT_STREQ(command->name(), "");
    EXPECT_STREQ(command->icon(), "");
    ExpectNear(FirstPoint(f.m1), model + double3{5, 0, 0}, 1e-9);
    ExpectNear(FirstPoint(f.n3), node + double3{5, 0, 0}, 1e-9);
    Undo();
    ExpectNear(FirstPoint(f.m1), model, 1e-9);
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(ModeChange, NegativeModesLeaveTheCurrentModeAlone) {
    CommandFixture f;
    DocumentContext& context = DocumentContext::Instance();
    context.SetCurrentMode(InteractionMode::ShapeStamping);
    auto* command = RunCommand<CommandModeChange>(-1, 7);
    EXPECT_STREQ(command->name(), "Change Mode");
    EXPECT_EQ(context.CurrentMode(), InteractionMode::POIStamping);
    Undo();
    EXPECT_EQ(context.CurrentMode(),
              InteractionMode::POIStamping); // old mode -1: undo does nothing
    RunCommand<CommandModeChange>(7, -1);
    EXPECT_EQ(context.CurrentMode(), InteractionMode::POIStamping);
    Undo();
    EXPECT_EQ(context.CurrentMode(), InteractionMode::POIStamping);
    context.SetCurrentMode(InteractionMode::Navigation);
}

TEST(ImportedCrs, ReadersTurnTheZUpOffsetIntoSceneAxes) {
    const json none = json::parse(R"({"name": "stage"})");
    ExpectNear(ReadImportedCrsOffset(none), double3{0.0}, 0.0);
    EXPECT_EQ(ReadImportedCrsInt("type", none), 0);
    EXPECT_EQ(ReadImportedCrsString("code", none), "");

    const json stage =
            json::parse(R"({"crs": {"code": "EPSG:6677", "type": 3, "offset": [10, 20, 30]}})");
    ExpectNear(ReadImportedCrsOffset(stage), double3{10, 30, -20}, 0.0);
    EXPECT_EQ(ReadImportedCrsInt("type", stage), 3);
    EXPECT_EQ(ReadImportedCrsString("code", stage), "EPSG:6677");
    EXPECT_EQ(ReadImportedCrsString("definition", stage), "");

    for (const char* bad : {R"({"crs": {"code": 5}})", R"({"crs": {"offset": [1, 2]}})",
                            R"({"crs": {"offset": ["a", 2, 3]}})", R"({"crs": 7})"}) {
        SCOPED_TRACE(bad);
        const json value = json::parse(bad);
        EXPECT_THROW(
                {
                    ReadImportedCrsString("code", value);
                    ReadImportedCrsOffset(value);
                },
                json::exception);
    }
}

TEST(ImportedCrs, ImportedStageIsConvertedIntoTheProjectSystem) {
    ConversionFixture f;
    const Tarn::Coord::CRS* wgs84 = Tarn::Coord::CRSRegistry::find("EPSG:4326");
    f.project->crs = {wgs84, 0, double3{139.70, 35.68, 0.0}};
    const double3 model = FirstPoint(f.m3);

    // The same system and origin: nothing to record.
    EXPECT_FALSE(ConvertImportedStageCRS(
            f.s1, json::parse(R"({"crs": {"code": "EPSG:4326", "offset": [139.70, 35.68, 0]}})")));
    // No system named, or a malformed block: nothing recorded.
    EXPECT_FALSE(ConvertImportedStageCRS(f.s1, json::parse(R"({"crs": {"type": 0}})")));
    EXPECT_FALSE(ConvertImportedStageCRS(
            f.s1, json::parse(R"({"crs": {"code": "EPSG:4326", "offset": "far"}})")));
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 0);

    // Another origin of the same system: items move by the origin difference, heights too.
    ASSERT_TRUE(ConvertImportedStageCRS(
            f.s1, json::parse(R"({"crs": {"code": "EPSG:4326", "offset": [139.71, 35.69, 3]}})")));
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 1);
    ExpectNear(FirstPoint(f.m3), model + double3{0.01, 3.0, -0.01}, 1e-9);

    // An unknown code of a user system enters the definition as "::imported".
    const json user = json::parse(R"({"crs": {"code": "LOCAL:1", "type": 3,
            "definition": "+proj=longlat +datum=WGS84 +no_defs +type=crs", "offset": [139.70, 35.68, 0]}})");
    ASSERT_TRUE(ConvertImportedStageCRS(f.s1, user));
    Manager().Flush();
    const Tarn::Coord::CRS* imported = Tarn::Coord::CRSRegistry::findUser("::imported");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->definition, "+proj=longlat +datum=WGS84 +no_defs +type=crs");
    Undo();
    Undo();
    ExpectNear(FirstPoint(f.m3), model, 1e-9);
}
