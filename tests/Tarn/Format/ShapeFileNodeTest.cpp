#include "Tarn/Format/ShapeFileNode.h"

#include <gtest/gtest.h>

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <shapefil.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ShapeH5Writer.h"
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
        const Tarn::Box box = node->getLocalBounds();
        EXPECT_EQ(box.center, c.centre);
        EXPECT_EQ(box.halfExtent, c.halfExtent);
        const filament::math::mat4f local = assetTransform(node, 0);
        EXPECT_EQ(local[3].xyz, filament::math::float3(c.centre));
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
    EXPECT_EQ(assetTransform(node, 0)[3].xyz, filament::math::float3(1, 0, 0));
    EXPECT_EQ(assetTransform(node, 1)[3].xyz, filament::math::float3(15, 0, -2));
    // The node's box holds both assets, not only the last one loaded.
    const Tarn::Box box = node->getLocalBounds();
    EXPECT_EQ(box.center, double3(10, 0, -2));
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
    EXPECT_EQ(node->getLocalBounds().center, double3(25, 0, -5));
    fs::remove(path);
}

} // namespace
