#include "Tarn/Format/ShapeFileNode.h"

#include <gtest/gtest.h>

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ShapeH5Writer.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Scene/Context.h"

namespace {

namespace fs = std::filesystem;
using filament::math::double3;
using Tarn::Format::ShapeFileNode;

std::string fixture(const char* name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/Format/" + name;
}

class ShapeFileNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    }
    void TearDown() override {
        for (ShapeFileNode* node : mNodes) mContext->destroy(node);
        mContext.reset();
    }
    ShapeFileNode* load(const std::string& path) {
        mNodes.push_back(ShapeFileNode::createFromFile(*mContext, path));
        return mNodes.back();
    }
    // The local transform of an asset's entity under the node.
    filament::math::mat4f assetTransform(const ShapeFileNode* node, size_t asset) {
        filament::TransformManager& tm = mContext->getEngine()->getTransformManager();
        const auto instance = tm.getInstance(node->getContent()[asset]);
        EXPECT_TRUE(instance.isValid());
        EXPECT_EQ(tm.getParent(instance), node->getEntity());
        return tm.getTransform(instance);
    }

    std::unique_ptr<Tarn::Context> mContext;
    std::vector<ShapeFileNode*> mNodes;
};

TEST_F(ShapeFileNodeTest, FilesGdalWroteBecomeOneRenderablePerAsset) {
    struct Case {
        const char* file;
        double3 centre; // engine axes: file (x, y, z) -> (x, z, -y)
        double3 halfExtent;
    };
    const Case cases[] = {
            {"points.shp", {-6.75, 0, 17}, {3.75, 0, 13}},
            {"points3d.sqlite", {105, 10, -210}, {5, 5, 10}},
            {"lines.shp", {15, 0, -6}, {15, 0, 6}},
            {"polygons.shp", {25, 0, -5}, {25, 0, 5}},
            {"polygons.sqlite", {25, 0, -5}, {25, 0, 5}},
            {"polygons3d.shp", {5, 3.5, -5}, {5, 0.5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ShapeFileNode* node = load(fixture(c.file));
        ASSERT_EQ(node->assetCount(), 1u);
        ASSERT_EQ(node->getContentCount(), 1u);
        EXPECT_GE(node->primitiveCount(0), 1u);
        EXPECT_GE(node->materialInstanceCount(0), 1u);
        // The node's own transform carries the centre; the box and the asset lie around it.
        const Tarn::Box box = node->getLocalBounds();
        EXPECT_EQ(node->anchor(), c.centre);
        EXPECT_EQ(node->getTransform()[3].xyz, c.centre);
        EXPECT_EQ(box.center, double3(0.0));
        EXPECT_EQ(box.halfExtent, c.halfExtent);
        const filament::math::mat4f local = assetTransform(node, 0);
        EXPECT_EQ(local[3].xyz, filament::math::float3(0.0f));
        node->setColor({0.2f, 0.4f, 0.6f, 0.3f}); // every instance takes "color" and "opacity"
    }
}

TEST_F(ShapeFileNodeTest, EachPartAndRingIsALineOfItsOwn) {
    // lines: a line of 3 vertices (2 segments) and one of two parts, 2 and 3 vertices (1 + 2).
    // polygons: a square with a square hole (4 + 4) and a square with a triangle (4 + 3). Drawn
    // as one line per record, the end of each part would join the start of the next.
    const fs::path path =
            fs::temp_directory_path() / ("tarn-parts-" + std::to_string(::getpid()) + ".h5shp");
    std::vector<TarnTest::H5Asset> assets(1);
    assets[0].type = SHPT_POLYGON;
    assets[0].max[0] = assets[0].max[1] = 10;
    TarnTest::H5Object holed{SHPT_POLYGON,
                             {0, 10, 10, 0, 0, 2, 2, 5, 5, 2},
                             {0, 0, 10, 10, 0, 2, 5, 5, 2, 2},
                             std::vector<double>(10, 0.0)};
    holed.parts = 2;
    assets[0].objects = {holed};
    ASSERT_TRUE(TarnTest::WriteShapeH5(path.string(), assets));
    struct Case {
        std::string file;
        std::size_t segments;
    };
    const Case cases[] = {
            {fixture("lines.shp"), 5},
            {fixture("lines.sqlite"), 5},
            {fixture("polygons.shp"), 15},
            {fixture("polygons.sqlite"), 15},
            {path.string(), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ShapeFileNode* node = load(c.file);
        ASSERT_EQ(node->assetCount(), 1u);
        EXPECT_EQ(node->lineSegmentCount(0), c.segments);
    }
    fs::remove(path);
}

TEST_F(ShapeFileNodeTest, WhatCannotBeDrawnLeavesTheLayerEmpty) {
    // Multi-points are no type the layer draws: the asset stays without geometry.
    ShapeFileNode* multipoints = load(fixture("multipoints.shp"));
    EXPECT_EQ(multipoints->assetCount(), 1u);
    EXPECT_EQ(multipoints->primitiveCount(0), 0u);
    EXPECT_EQ(multipoints->materialInstanceCount(0), 0u);

    for (const char* path :
         {"/no/such/file.shp", "/no/such/file.sqlite", "/no/such/file.h5shp", "/no/kind/at.all"}) {
        SCOPED_TRACE(path);
        ShapeFileNode* node = load(path);
        EXPECT_EQ(node->primitiveCount(0), 0u);
        EXPECT_EQ(node->getLocalBounds().halfExtent, double3(0.0));
        node->setColor({1, 1, 1, 1});
    }
    // A table that is not in the database (the stem names the table): nothing drawn.
    const fs::path dir = fs::temp_directory_path() / ("tarn-layer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fixture("lines.sqlite"), dir / "renamed.sqlite",
                  fs::copy_options::overwrite_existing);
    ShapeFileNode* renamed = load((dir / "renamed.sqlite").string());
    EXPECT_EQ(renamed->primitiveCount(0), 0u);
    fs::remove_all(dir);
}

TEST_F(ShapeFileNodeTest, AssetsOfAnHdf5MirrorAndReloading) {
    using TarnTest::H5Asset;
    std::vector<H5Asset> assets(2);
    assets[0].type = SHPT_POINT;
    assets[0].min[0] = 0;
    assets[0].max[0] = 2;
    assets[0].objects = {{SHPT_POINT, {0}, {0}, {0}}, {SHPT_POINT, {2}, {0}, {0}}};
    assets[1].type = SHPT_ARC;
    assets[1].first = 2;
    assets[1].min[0] = 10;
    assets[1].max[0] = 20;
    assets[1].max[1] = 4;
    assets[1].objects = {{SHPT_ARC, {10, 20}, {0, 4}, {0, 0}}};
    const fs::path path =
            fs::temp_directory_path() / ("tarn-layer-" + std::to_string(::getpid()) + ".h5shp");
    ASSERT_TRUE(TarnTest::WriteShapeH5(path.string(), assets));

    ShapeFileNode* node = load(path.string());
    ASSERT_EQ(node->assetCount(), 2u);
    ASSERT_EQ(node->getContentCount(), 2u);
    EXPECT_GE(node->primitiveCount(0), 1u);
    EXPECT_GE(node->primitiveCount(1), 1u);
    // The first asset's centre anchors the node; the second lies relative to it.
    EXPECT_EQ(node->anchor(), double3(1, 0, 0));
    EXPECT_EQ(assetTransform(node, 0)[3].xyz, filament::math::float3(0, 0, 0));
    EXPECT_EQ(assetTransform(node, 1)[3].xyz, filament::math::float3(14, 0, -2));
    // The node's box holds both assets, not only the last one loaded.
    const Tarn::Box box = node->getLocalBounds();
    EXPECT_EQ(box.center + node->anchor(), double3(10, 0, -2));
    EXPECT_EQ(box.halfExtent, double3(10, 0, 2));

    // Loading again replaces the assets: one asset now, the surplus one gone. A load and a tint
    // each change what the node shows, so each changes its hash.
    const std::uint32_t loaded = node->getContentHash(0);
    node->setColor({1, 0, 0, 1});
    const std::uint32_t tinted = node->getContentHash(0);
    EXPECT_NE(tinted, loaded);
    node->loadShapeFile(fixture("polygons.shp"));
    EXPECT_NE(node->getContentHash(0), tinted);
    EXPECT_EQ(node->assetCount(), 1u);
    EXPECT_EQ(node->getContentCount(), 1u);
    EXPECT_EQ(node->getLocalBounds().center + node->anchor(), double3(25, 0, -5));
    fs::remove(path);
}

// A shapefile of polygons (x, y per ring), with a ".prj" of the given text when it is not empty.
void WritePolygons(const fs::path& path, const std::vector<std::vector<double3>>& rings,
                   const std::string& prj) {
    SHPHandle handle = SHPCreate(path.c_str(), SHPT_POLYGON);
    ASSERT_NE(handle, nullptr);
    for (const auto& ring : rings) {
        std::vector<double> x, y;
        for (const double3& p : ring) x.push_back(p.x), y.push_back(p.y);
        x.push_back(ring.front().x);
        y.push_back(ring.front().y);
        SHPObject* object =
                SHPCreateSimpleObject(SHPT_POLYGON, int(x.size()), x.data(), y.data(), nullptr);
        SHPWriteObject(handle, -1, object);
        SHPDestroyObject(object);
    }
    SHPClose(handle);
    if (!prj.empty()) {
        fs::path file = path;
        std::ofstream(file.replace_extension(".prj")) << prj;
    }
}

std::string RunTool(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

constexpr const char* kWgs84Wkt =
        R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
        R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";

// A layer lies in the project's frame: the origin subtracted, and a file in another system (its
// ".prj", the SRID of a SQLite table) converted through PROJ, so that it lands where GeoJSON of
// the same place does. The expected corners come from PROJ's own command line tool.
TEST_F(ShapeFileNodeTest, LayersLieInTheProjectsFrame) {
    const fs::path dir = fs::temp_directory_path() / ("tarn-frame-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Tarn::Coord::CRS* korea = Tarn::Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_NE(korea, nullptr);
    const double3 origin{198000.0, 551000.0, 0.0};
    // A district-sized rectangle near Seoul in longitude and latitude, and the same in EPSG:5186.
    const double3 sw{126.95, 37.50, 0}, ne{127.05, 37.58, 0};
    const std::vector<double3> degrees = {sw, {ne.x, sw.y, 0}, ne, {sw.x, ne.y, 0}};
    std::string corners;
    for (const double3& p : degrees)
        corners += std::to_string(p.x) + " " + std::to_string(p.y) + "\\n";
    const std::string projected =
            RunTool("printf '" + corners + "' | cs2cs -f %.6f OGC:CRS84 EPSG:5186");
    std::vector<double3> metres;
    double3 low(1e300), high(-1e300); // in the engine's axes, relative to the origin
    const char* at = projected.c_str();
    for (int k = 0; k < 4; ++k) {
        double e = 0, n = 0;
        int used = 0;
        // EPSG:5186 lists northing first.
        ASSERT_EQ(std::sscanf(at, "%lf %lf %*f%n", &n, &e, &used), 2) << projected;
        at += used;
        metres.push_back({e, n, 0});
        const double3 engine{e - origin.x, 0.0, -(n - origin.y)};
        low = min(low, engine);
        high = max(high, engine);
    }
    WritePolygons(dir / "degrees.shp", {degrees}, kWgs84Wkt);
    WritePolygons(dir / "metres.shp", {metres}, "");
    // The same rectangle as a SQLite table GDAL writes, registered with SRID 4326.
    std::ofstream(dir / "rectangle.geojson")
            << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},)"
            << R"( "geometry": {"type": "Polygon", "coordinates": [[)"
            << "[" << sw.x << "," << sw.y << "],[" << ne.x << "," << sw.y << "],[" << ne.x << ","
            << ne.y << "],[" << sw.x << "," << ne.y << "],[" << sw.x << "," << sw.y << "]]]}}]}";
    const std::string converted =
            RunTool("ogr2ogr -f SQLite -nln degrees '" + (dir / "degrees.sqlite").string() + "' '" +
                    (dir / "rectangle.geojson").string() + "'");
    ASSERT_TRUE(fs::exists(dir / "degrees.sqlite")) << converted;

    for (const char* file : {"degrees.shp", "metres.shp", "degrees.sqlite"}) {
        SCOPED_TRACE(file);
        ShapeFileNode::Placement placement;
        placement.crs = korea;
        placement.origin = origin;
        mNodes.push_back(
                ShapeFileNode::createFromFile(*mContext, (dir / file).string(), placement));
        ShapeFileNode* node = mNodes.back();
        ASSERT_EQ(node->assetCount(), 1u);
        EXPECT_EQ(node->lineSegmentCount(0), 4u);
        EXPECT_EQ(node->unconvertedVertexCount(), 0u);
        const Tarn::Box box = node->getLocalBounds();
        const double3 boxLow = node->anchor() + box.center - box.halfExtent;
        const double3 boxHigh = node->anchor() + box.center + box.halfExtent;
        for (int k : {0, 2}) {
            EXPECT_NEAR(boxLow[k], low[k], 0.001) << k;
            EXPECT_NEAR(boxHigh[k], high[k], 0.001) << k;
        }
    }
    fs::remove_all(dir);
}

// A SQLite table names its system as "spatial_ref_sys" records its SRID: an ESRI code (no EPSG
// code exists for it) by its authority, a system of the file's own (SRID 50000, no authority) by
// the WKT stored there. Both land where ogr2ogr puts the same table in the project's system; a
// system that cannot be used says so for the author.
TEST_F(ShapeFileNodeTest, SqliteTablesAreReadInTheSystemTheirDatabaseRecords) {
    const fs::path dir = fs::temp_directory_path() / ("tarn-srs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "kansas.geojson")
            << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": )"
            << R"({"name": "a"}, "geometry": {"type": "Polygon", "coordinates": [[[-100.5, 38.2],)"
            << R"( [-99.1, 38.0], [-98.7, 39.4], [-100.2, 39.9], [-100.5, 38.2]]]}}]})";
    const char* custom = "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +x_0=1000 "
                         "+y_0=2000 +ellps=GRS80 +units=m +no_defs";
    struct Case {
        const char* table;
        std::string system;
        const char* recorded; // what "spatial_ref_sys" holds for the table's SRID
    };
    const Case cases[] = {{"albers", "ESRI:102003", "102003|ESRI|102003"},
                          {"custom", std::string("'") + custom + "'", "50000||"}};
    const Tarn::Coord::CRS* conus = Tarn::Coord::CRSRegistry::find("EPSG:5070");
    ASSERT_NE(conus, nullptr);
    const double3 origin{-150000.0, 1700000.0, 0.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const fs::path table = dir / (std::string(c.table) + ".sqlite");
        const std::string written =
                RunTool("ogr2ogr -f SQLite -nln " + std::string(c.table) + " -t_srs " + c.system +
                        " '" + table.string() + "' '" + (dir / "kansas.geojson").string() + "'");
        ASSERT_TRUE(fs::exists(table)) << written;
        const std::string recorded =
                RunTool("sqlite3 '" + table.string() +
                        "' 'select srid, auth_name, auth_srid from spatial_ref_sys where srid = "
                        "(select srid from geometry_columns)'");
        ASSERT_EQ(recorded.substr(0, recorded.find_last_not_of("\n") + 1), c.recorded);
        // ogr2ogr's bounds of the table in EPSG:5070.
        const fs::path inConus = dir / (std::string(c.table) + "-5070.geojson");
        RunTool("ogr2ogr -f GeoJSON -t_srs EPSG:5070 -lco COORDINATE_PRECISION=6 '" +
                inConus.string() + "' '" + table.string() + "'");
        const std::string info = RunTool("ogrinfo -al -so '" + inConus.string() + "'");
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const std::size_t extent = info.find("Extent: ");
        ASSERT_NE(extent, std::string::npos) << info;
        ASSERT_EQ(std::sscanf(info.c_str() + extent, "Extent: (%lf, %lf) - (%lf, %lf)", &x0, &y0,
                              &x1, &y1),
                  4)
                << info;

        ShapeFileNode::Placement placement;
        placement.crs = conus;
        placement.origin = origin;
        mNodes.push_back(ShapeFileNode::createFromFile(*mContext, table.string(), placement));
        ShapeFileNode* node = mNodes.back();
        ASSERT_EQ(node->assetCount(), 1u);
        EXPECT_EQ(node->unconvertedVertexCount(), 0u);
        EXPECT_EQ(node->placementNotice(), "");
        const Tarn::Box box = node->getLocalBounds();
        const double3 low = node->anchor() + box.center - box.halfExtent;
        const double3 high = node->anchor() + box.center + box.halfExtent;
        EXPECT_NEAR(low.x, x0 - origin.x, 0.001);
        EXPECT_NEAR(high.x, x1 - origin.x, 0.001);
        EXPECT_NEAR(low.z, -(y1 - origin.y), 0.001);
        EXPECT_NEAR(high.z, -(y0 - origin.y), 0.001);
    }

    // A system the database names but nobody knows, and WKT that is none: the layer is taken as
    // the project's coordinates and the author is told which system could not be used.
    fs::copy_file(dir / "albers.sqlite", dir / "unknown.sqlite");
    RunTool("sqlite3 '" + (dir / "unknown.sqlite").string() +
            "' \"alter table albers rename to unknown; update geometry_columns set "
            "f_table_name = 'unknown'; update spatial_ref_sys set auth_srid = 1234567, srtext = "
            "'not a system'\"");
    ShapeFileNode::Placement placement;
    placement.crs = conus;
    placement.origin = origin;
    mNodes.push_back(
            ShapeFileNode::createFromFile(*mContext, (dir / "unknown.sqlite").string(), placement));
    EXPECT_EQ(mNodes.back()->placementNotice(),
              "the file's system ESRI:1234567 cannot be converted into EPSG:5070: its coordinates "
              "are taken as the project's");
    EXPECT_EQ(mNodes.back()->assetCount(), 1u);
    // Without a project system the coordinates stay as they are, and the author hears why.
    mNodes.push_back(ShapeFileNode::createFromFile(*mContext, (dir / "albers.sqlite").string(),
                                                   ShapeFileNode::Placement{}));
    EXPECT_EQ(mNodes.back()->placementNotice(),
              "the project has no coordinate system: the coordinates of the file (in ESRI:102003) "
              "are taken as they are");
    fs::remove_all(dir);
}

// Thinning keeps what a view can show: a ring in degrees keeps its vertices (a fixed 0.05 would
// be 5.5 km there), and no layer is thinned coarser than 5 cm. The node's anchor keeps a centre
// far from the origin (web-mercator metres) in double precision.
TEST_F(ShapeFileNodeTest, ThinningFollowsTheLayersExtentAndFarCentresStayExact) {
    const fs::path dir = fs::temp_directory_path() / ("tarn-thin-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* file;
        double3 centre;
        double radius;
        const char* prj;
        double coarsest; // the tolerance may not pass this
    };
    const Case cases[] = {
            {"degrees.shp", {127.0, 37.5, 0}, 0.01, kWgs84Wkt, 0.05 / 111320.0},
            {"plain-degrees.shp", {127.0, 37.5, 0}, 0.01, "", 0.05},
            {"mercator.shp", {14137000.123456, 4509000.654321, 0}, 900.0, "", 0.05},
            {"country.shp", {500000.0, 4000000.0, 0}, 400000.0, "", 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A circle of 2,000 vertices: each one a corner that a view of the whole ring shows.
        std::vector<double3> ring;
        for (int k = 0; k < 2000; ++k) {
            const double angle = 2.0 * M_PI * k / 2000.0;
            ring.push_back(c.centre + c.radius * double3(std::cos(angle), std::sin(angle), 0.0));
        }
        WritePolygons(dir / c.file, {ring}, c.prj);
        ShapeFileNode* node = load((dir / c.file).string());
        EXPECT_LE(node->simplifyTolerance(), c.coarsest);
        EXPECT_EQ(node->lineSegmentCount(0), 2000u);
        // Engine axes: (x, 0, -y), exactly the centre of the file's box.
        const double3 expected{(ring[1000].x + ring[0].x) / 2, 0.0,
                               -(ring[500].y + ring[1500].y) / 2};
        EXPECT_EQ(node->getTransform()[3].xyz, node->anchor());
        EXPECT_DOUBLE_EQ(node->anchor().x, expected.x);
        EXPECT_DOUBLE_EQ(node->anchor().z, expected.z);
    }
    fs::remove_all(dir);
}

} // namespace
