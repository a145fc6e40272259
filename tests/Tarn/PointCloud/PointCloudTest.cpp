// The point-cloud node on Filament's no-op backend: loading the library-written fixtures and an
// HDF5 grid file, the cell layout, clones, the per-frame selection within the point budget, and
// broken files.

#include "PointCloudSceneFixture.h"
#include "PointCloudTestSupport.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudCellDrawer.h"
#include "Tarn/PointCloud/PointCloudImplAsciiGrid.h"
#include "Tarn/PointCloud/PointCloudImplGrid.h"
#include "Tarn/PointCloud/PointCloudImplStreamingGrid.h"
#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"
#include "Tarn/PointCloud/StreamingCache.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/VertexBuffer.h>
#include <math/mat3.h>

#include <gtest/gtest.h>
#include <hdf5.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace filament::math;
using ::PointCloudTest::BinaryPcdHeader;
using ::PointCloudTest::Fixture;
using ::PointCloudTest::PackedPoint;
using ::PointCloudTest::LogCapture;
using ::PointCloudTest::ReadFile;
using ::PointCloudTest::TempFolder;

using PointCloudTest = ::PointCloudTest::SceneFixture;

using Colors = std::map<std::tuple<float, float, float>, std::array<int, 4>>;

// Every point of a whole-file grid with its colour, by position.
Colors PointsOf(const Tarn::PointCloud& node, std::size_t& count) {
    Colors colors;
    count = 0;
    auto* impl = dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(node.getImpl());
    if (!impl || !impl->data()) return colors;
    for (const Tarn::PointCloudCell& cell : impl->data()->cells) {
        for (std::uint64_t i = 0; i < cell.loaded; ++i) {
            const Tarn::PointRecord& p = cell.points[i];
            colors[{p.x, p.y, p.z}] = {p.color[0], p.color[1], p.color[2], p.color[3]};
            ++count;
        }
    }
    return colors;
}

// The fixtures were written from one cloud of 12 points: x in {0, 5, 10}, y in {-1, 1.5},
// z in {0, 2}, the first three red, green and blue.
TEST_F(PointCloudTest, FilesOfThePointCloudLibraryLoadWithTheirCountsBoundsAndColours) {
    for (const char* file :
         {"pcl_ascii.pcd", "pcl_binary.pcd", "pcl_compressed.pcd", "pcl_writer_ascii.ply",
          "pcl_writer_binary.ply", "vtk_ascii.ply", "vtk_binary.ply"}) {
        SCOPED_TRACE(file);
        LogCapture log;
        Tarn::PointCloud* node = mContext->createPointCloud(Fixture(file));
        ASSERT_NE(node, nullptr) << log.all();
        EXPECT_EQ(node->info.bMin, float3(0.0f, -1.0f, 0.0f));
        EXPECT_EQ(node->info.bMax, float3(10.0f, 1.5f, 2.0f));
        EXPECT_EQ(node->info.colored, 1u);
        EXPECT_EQ(node->info.totalPoints, 0u);
        std::size_t count = 0;
        Colors colors = PointsOf(*node, count);
        EXPECT_EQ(count, 12u);
        EXPECT_EQ((colors[{0.0f, -1.0f, 0.0f}]), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ((colors[{5.0f, -1.0f, 0.0f}]), (std::array<int, 4>{0, 255, 0, 255}));
        EXPECT_EQ((colors[{10.0f, -1.0f, 0.0f}]), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ((colors[{5.0f, -1.0f, 2.0f}]), (std::array<int, 4>{10, 20, 30, 255}));
        const Tarn::Box bounds = node->getLocalBounds();
        EXPECT_EQ(bounds.center, double3(5.0, 0.25, 1.0));
        EXPECT_EQ(bounds.halfExtent, double3(5.0, 1.25, 1.0));
        EXPECT_TRUE(log.contains("load was finished, elapsed time:")) << log.all();
        mContext->destroy(node);
    }
}

TEST_F(PointCloudTest, TextColourFormsOfOtherWriters) {
    TempFolder folder;
    // Open3D writes "rgb" as TYPE F: in text the float whose bits are the packed word.
    const std::uint32_t red = 0x00FF0000u;
    float redBits;
    std::memcpy(&redBits, &red, 4);
    char value[64];
    std::snprintf(value, sizeof value, "%.9g", double(redBits));
    const std::string open3d = folder.write(
            "open3d.pcd",
            "VERSION .7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH 1\nHEIGHT 1\n"
            "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 1\nDATA ascii\n1 2 3 " +
                    std::string(value) + "\n");
    // Separate channels in the order blue, green, red; an alpha channel kept as written.
    const std::string channels = folder.write(
            "channels.ply",
            "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar blue\nproperty uchar green\nproperty uchar red\nend_header\n1 2 3 30 20 10\n");
    const std::string rgba = folder.write(
            "rgba.pcd",
            "VERSION .7\nFIELDS x y z rgba\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 1\nHEIGHT 1\n"
            "POINTS 1\nDATA ascii\n1 2 3 2147548928\n");
    const std::pair<std::string, std::array<int, 4>> cases[] = {
            {open3d, {255, 0, 0, 255}}, {channels, {10, 20, 30, 255}}, {rgba, {0, 255, 0, 128}}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        Tarn::PointCloud* node = mContext->createPointCloud(path);
        ASSERT_NE(node, nullptr);
        std::size_t count = 0;
        Colors colors = PointsOf(*node, count);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ((colors[{1.0f, 2.0f, 3.0f}]), expected);
        mContext->destroy(node);
    }
}

// A PCD file of the given fields (one value each) whose points hold the given values, in a
// text, binary or compressed body. Binary values are float for type F, else unsigned integers of
// their size.
std::string ColourPcd(const std::string& fields, const std::string& sizes, const std::string& types,
                      const std::string& data, const std::vector<std::vector<double>>& points) {
    std::istringstream sizeWords(sizes), typeWords(types);
    std::vector<int> size;
    std::vector<char> type;
    for (int n; sizeWords >> n;) size.push_back(n);
    for (char t; typeWords >> t;) type.push_back(t);
    auto encode = [&](std::size_t field, double value) {
        std::string bytes(std::size_t(size[field]), '\0');
        if (type[field] == 'F') {
            const float f = float(value);
            std::memcpy(bytes.data(), &f, 4);
        } else {
            const std::uint32_t u = std::uint32_t(value);
            std::memcpy(bytes.data(), &u, bytes.size()); // little-endian
        }
        return bytes;
    };
    std::string counts, body;
    for (std::size_t f = 0; f < size.size(); ++f) counts += f ? " 1" : "1";
    if (data == "ascii") {
        for (const auto& point : points) {
            for (std::size_t f = 0; f < point.size(); ++f) {
                char word[32];
                std::snprintf(word, sizeof word, "%s%.9g", f ? " " : "", point[f]);
                body += word;
            }
            body += "\n";
        }
    } else if (data == "binary") {
        for (const auto& point : points)
            for (std::size_t f = 0; f < point.size(); ++f) body += encode(f, point[f]);
    } else {
        // Column-wise, as LZF literal runs of at most 32 bytes.
        std::string columns;
        for (std::size_t f = 0; f < size.size(); ++f)
            for (const auto& point : points) columns += encode(f, point[f]);
        std::string lzf;
        for (std::size_t i = 0; i < columns.size(); i += 32) {
            const std::string run = columns.substr(i, 32);
            lzf += char(run.size() - 1) + run;
        }
        const std::uint32_t lengths[2] = {std::uint32_t(lzf.size()), std::uint32_t(columns.size())};
        body.assign(reinterpret_cast<const char*>(lengths), 8);
        body += lzf;
    }
    const std::string n = std::to_string(points.size());
    return "# .PCD v0.7\nVERSION 0.7\nFIELDS " + fields + "\nSIZE " + sizes + "\nTYPE " + types +
           "\nCOUNT " + counts + "\nWIDTH " + n + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " +
           n + "\nDATA " + data + "\n" + body;
}

// Colour as one packed word or as one field per channel, in any order and after other fields;
// channels of a type the reader cannot use leave the points white with a line in the log.
TEST_F(PointCloudTest, PcdColourFieldsGiveEachPointItsColour) {
    const double packedA = (10 << 16) | (20 << 8) | 30, packedB = (200 << 16) | (150 << 8) | 100;
    const std::array<int, 4> white{255, 255, 255, 255};
    const struct {
        const char* name;
        const char* fields;
        const char* sizes;
        const char* types;
        const char* data;
        std::vector<std::vector<double>> points;
        std::array<int, 4> a, b; // the colours of the points (1, 2, 3) and (4, 5, 6)
        bool warns;
    } cases[] = {
            {"packed rgb",
             "x y z rgb",
             "4 4 4 4",
             "F F F U",
             "binary",
             {{1, 2, 3, packedA}, {4, 5, 6, packedB}},
             {10, 20, 30, 255},
             {200, 150, 100, 255},
             false},
            {"r g b",
             "x y z r g b",
             "4 4 4 1 1 1",
             "F F F U U U",
             "binary",
             {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 200, 150, 100}},
             {10, 20, 30, 255},
             {200, 150, 100, 255},
             false},
            {"r g b a",
             "x y z r g b a",
             "4 4 4 1 1 1 1",
             "F F F U U U U",
             "binary",
             {{1, 2, 3, 10, 20, 30, 40}, {4, 5, 6, 200, 150, 100, 50}},
             {10, 20, 30, 40},
             {200, 150, 100, 50},
             false},
            {"red green blue",
             "x y z red green blue",
             "4 4 4 1 1 1",
             "F F F U U U",
             "binary",
             {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 200, 150, 100}},
             {10, 20, 30, 255},
             {200, 150, 100, 255},
             false},
            {"b g r",
             "x y z b g r",
             "4 4 4 1 1 1",
             "F F F U U U",
             "binary",
             {{1, 2, 3, 30, 20, 10}, {4, 5, 6, 100, 150, 200}},
             {10, 20, 30, 255},
             {200, 150, 100, 255},
             false},
            {"intensity in front of the channels",
             "x y z intensity r g b",
             "4 4 4 4 1 1 1",
             "F F F F U U U",
             "binary",
             {{1, 2, 3, 0.5, 10, 20, 30}, {4, 5, 6, 0.25, 200, 150, 100}},
             {10, 20, 30, 255},
             {200, 150, 100, 255},
             false},
            {"ascii channels",
             "x y z intensity red green blue alpha",
             "4 4 4 4 1 1 1 1",
             "F F F F U U U U",
             "ascii",
             {{1, 2, 3, 0.5, 10, 20, 30, 40}, {4, 5, 6, 0.25, 200, 150, 100, 50}},
             {10, 20, 30, 40},
             {200, 150, 100, 50},
             false},
            {"compressed channels",
             "x y z r g b",
             "4 4 4 1 1 1",
             "F F F U U U",
             "binary_compressed",
             {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 200, 150, 100}},
             {10, 20, 30, 255},
             {200, 150, 100, 255},
             false},
            {"float channels",
             "x y z r g b",
             "4 4 4 4 4 4",
             "F F F F F F",
             "binary",
             {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 200, 150, 100}},
             white,
             white,
             true},
            {"two-byte channels",
             "x y z r g b",
             "4 4 4 2 2 2",
             "F F F U U U",
             "ascii",
             {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 200, 150, 100}},
             white,
             white,
             true},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
                folder.write("colour.pcd", ColourPcd(c.fields, c.sizes, c.types, c.data, c.points));
        LogCapture log;
        Tarn::PointCloud* node = mContext->createPointCloud(path);
        ASSERT_NE(node, nullptr) << log.all();
        std::size_t count = 0;
        const Colors colors = PointsOf(*node, count);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(colors, (Colors{{{1.0f, 2.0f, 3.0f}, c.a}, {{4.0f, 5.0f, 6.0f}, c.b}}));
        EXPECT_EQ(log.contains("PointCloudFileFormat::readPcdHeader() -> the colour field"),
                  c.warns)
                << log.all();
        mContext->destroy(node);
    }
}

// Colour values a text body cannot mean (beyond 0..255, negative, NaN, infinite, 1e47) are
// clamped to 0..255, and a coordinate beyond the float range drops its point.
TEST_F(PointCloudTest, TextColourValuesOutOfRangeAreClamped) {
    TempFolder folder;
    LogCapture quiet;
    const std::string channels = folder.write(
            "channels.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
            "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
            "end_header\n1 2 3 300 -5 nan\n2 2 3 1e47 inf -inf\n3 2 3 12.9 1e-3 254.99\n");
    const std::string packed = folder.write(
            "packed.pcd",
            "VERSION .7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 4\n"
            "HEIGHT 1\nPOINTS 4\nDATA ascii\n1 2 3 1e47\n2 2 3 -7\n3 2 3 nan\n4 1e39 3 5\n");
    const struct {
        std::string path;
        std::size_t count;
        Colors colors;
    } cases[] = {
            {channels,
             3,
             {{{1.0f, 2.0f, 3.0f}, {255, 0, 0, 255}},
              {{2.0f, 2.0f, 3.0f}, {255, 255, 0, 255}},
              {{3.0f, 2.0f, 3.0f}, {12, 0, 254, 255}}}},
            {packed,
             3,
             {{{1.0f, 2.0f, 3.0f}, {255, 255, 255, 255}},
              {{2.0f, 2.0f, 3.0f}, {0, 0, 0, 255}},
              {{3.0f, 2.0f, 3.0f}, {0, 0, 0, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Tarn::PointCloud* node = mContext->createPointCloud(c.path);
        ASSERT_NE(node, nullptr);
        std::size_t count = 0;
        EXPECT_EQ(PointsOf(*node, count), c.colors);
        EXPECT_EQ(count, c.count);
        mContext->destroy(node);
    }
}

TEST_F(PointCloudTest, CellLayoutAndCellBoxes) {
    struct Case {
        const char* name;
        std::uint64_t count;
        float3 min, max;
        int3 sections;
    };
    const Case cases[] = {
            {"few points", 4096, {0, 0, 0}, {100, 100, 100}, {1, 1, 1}},
            {"thin along one axis", 100000, {0, 0, 0}, {100, 0.5f, 100}, {1, 1, 1}},
            {"small extents", 100000, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}},
            // Ties go to the later axis: z first, then y, then x.
            {"cube", 4096 * 8, {0, 0, 0}, {64, 64, 64}, {2, 2, 2}},
            {"long along x", 4096 * 64, {0, 0, 0}, {1000, 10, 10}, {32, 1, 2}},
            {"capped at 32768 cells", 1ull << 40, {0, 0, 0}, {1000, 1000, 1000}, {32, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tarn::PointCloudInfo info;
        Tarn::computeCellLayout(info, c.count, c.min, c.max);
        EXPECT_EQ(info.sections, c.sections);
        EXPECT_EQ(info.bUnit, (c.max - c.min) / float3(c.sections));
        EXPECT_EQ(info.center, (c.min + c.max) * 0.5f);
    }
    Tarn::PointCloudInfo info;
    Tarn::computeCellLayout(info, 4096 * 8, {0, 0, 0}, {64, 64, 64});
    const Tarn::Box box = Tarn::cellBox(info, 1 + (1 << 10));
    EXPECT_EQ(box.center, double3(48, 48, 16));
    EXPECT_EQ(box.halfExtent, double3(16, 16, 16));
    // An index beyond the sections is a zero-size box at the far edge.
    const Tarn::Box beyond = Tarn::cellBox(info, 5);
    EXPECT_EQ(beyond.center.x, 64.0);
    EXPECT_EQ(beyond.halfExtent.x, 0.0);
    // A flat cloud: no division by zero, every point in cell 0 along the flat axis.
    Tarn::PointCloudInfo flat;
    Tarn::computeCellLayout(flat, 100000, {0, 5, 0}, {500, 5, 500});
    EXPECT_EQ(flat.bUnit.y, 0.0f);
    EXPECT_EQ((Tarn::cellKeyOf(flat, 250, 5, 0) >> 10) & 1023u, 0u);
}

TEST_F(PointCloudTest, FlatCloudLoadsIntoCells) {
    TempFolder folder;
    std::string text =
            "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 10000\nHEIGHT 1\n"
            "POINTS 10000\nDATA ascii\n";
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i % 100) + " 7 " + std::to_string(i / 100) + "\n";
    Tarn::PointCloud* node = mContext->createPointCloud(folder.write("flat.pcd", text));
    ASSERT_NE(node, nullptr);
    std::size_t count = 0;
    Colors colors = PointsOf(*node, count);
    EXPECT_EQ(count, 10000u);
    EXPECT_EQ(node->info.bUnit.y, 0.0f);
    // Less than a unit along y makes the extents' product 0: one cell, whose key needs no
    // division by the zero cell height.
    EXPECT_EQ(node->info.sections, int3(1, 1, 1));
    EXPECT_EQ((colors[{3.0f, 7.0f, 4.0f}]), (std::array<int, 4>{255, 255, 255, 255}));
    // Every load shuffles the cell anew.
    Tarn::PointCloud* again = mContext->createPointCloud(folder.path.string() + "/flat.pcd");
    ASSERT_NE(again, nullptr);
    const auto* first = dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(node->getImpl())->data();
    const auto* second = dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(again->getImpl())->data();
    EXPECT_NE(std::memcmp(first->cells[0].points, second->cells[0].points,
                          16 * sizeof(Tarn::PointRecord)),
              0);
    mContext->destroy(again);
    mContext->destroy(node);
}

TEST_F(PointCloudTest, FailuresGiveNoNodeAndALogLine) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    std::string compressed = ReadFile(Fixture("pcl_compressed.pcd"));
    const std::size_t body = compressed.find("DATA binary_compressed\n") + 23;
    std::string lyingCompressed = compressed;
    lyingCompressed[body + 2] = '\x7f'; // compressed size beyond the file
    std::string lyingUncompressed = compressed;
    lyingUncompressed[body + 7] = '\x01'; // uncompressed size far beyond what LZF can give
    std::string corrupt = compressed;
    corrupt[body + 8] = '\x1f'; // a back reference before the start
    const Case cases[] = {
            {"missing", folder.path.string() + "/missing.pcd", "file not found"},
            {"not a cloud", folder.write("text.txt", "hello"), "not a point-cloud file"},
            {"bad header", folder.write("bad.pcd", "VERSION 0.1\nFIELDS x y z\nDATA ascii\n"),
             "not a point-cloud file"},
            {"lying compressed size", folder.write("lie1.pcd", lyingCompressed),
             "The compressed content of the pcd file with binary compressed format is invalid."},
            {"lying uncompressed size", folder.write("lie2.pcd", lyingUncompressed),
             "The compressed content of the pcd file with binary compressed format is invalid."},
            {"corrupt data", folder.write("corrupt.pcd", corrupt),
             "The compressed content of the pcd file with binary compressed format is invalid."},
            {"old grid file", Fixture("grid_old.h5"), "h5 version is too low to read"},
            // The HDF5 library crashes on the first: it is tried in a child process, and the
            // editor goes on. The second's table of sections has a record type of 10 GB a
            // record, which the library takes forever to convert: the reader refuses the type
            // before it reads the table.
            {"crashing grid file", Fixture("grid_crash.h5"),
             "Hdf5FileCheck::check() -> damaged file : "},
            {"grid file of a damaged record type", Fixture("grid_hang.h5"),
             "PointCloudImplGrid::load() -> unexpected section records"},
            // The library asks for 2^40 bytes of metadata cache while it opens the file: the
            // open fails in the check's child, and the file is not opened again here.
            {"grid file whose metadata cannot be held",
             Fixture("damaged/metadata_cache_allocation.h5"),
             "Hdf5FileCheck::check() -> damaged file : "},
            // The library crashed on both: an attribute type it cannot decode, a group's
            // symbol table that names a node outside the file. Refused before it reads them.
            {"file of an undecodable attribute type",
             Fixture("../Format/refused/attribute_type_undecodable.h5"),
             "Hdf5FileCheck::check() -> damaged file : "},
            {"file of a damaged symbol table", Fixture("../Format/refused/group_count_crash.h5"),
             "Hdf5FileCheck::check() -> damaged file : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const ssize_t open = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
        EXPECT_EQ(mContext->createPointCloud(c.path), nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        // Every identifier the refusal opened is closed again.
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), open);
    }
}

// Each axis is read at its own size, in records and in column blocks (where a field of several
// values takes that many a point, the first the point's); an axis of no value is refused. With one
// size for all three, a float x beside double y and z was read as a double, and a z of no value
// was read past the record.
TEST_F(PointCloudTest, EachAxisIsReadAtItsOwnSizeAndCount) {
    TempFolder folder;
    const std::vector<std::array<double, 3>> points = {{1.5, -2.25, 3.0}, {4.0, 5.5, -6.75}};
    struct Layout {
        const char* name;
        const char* sizes;  // of x, y and z
        const char* counts; // of x, y and z
    };
    const Layout layouts[] = {
            {"float x, double y and z (records wider than a point)", "4 8 8", "1 1 1"},
            {"float x and y, double z (records of a point's size)", "4 4 8", "1 1 1"},
            {"two floats of x", "4 4 4", "2 1 1"},
    };
    // A field's bytes of one point: its first value the coordinate, the others 99.
    auto value = [](double v, int size, int count) {
        std::string bytes;
        for (int k = 0; k < count; ++k) {
            const double d = k == 0 ? v : 99.0;
            const float f = float(d);
            bytes += size == 8 ? std::string(reinterpret_cast<const char*>(&d), 8)
                               : std::string(reinterpret_cast<const char*>(&f), 4);
        }
        return bytes;
    };
    for (const Layout& layout : layouts) {
        int size[3], count[3];
        std::istringstream(layout.sizes) >> size[0] >> size[1] >> size[2];
        std::istringstream(layout.counts) >> count[0] >> count[1] >> count[2];
        const std::string head = std::string("VERSION 0.7\nFIELDS x y z\nSIZE ") + layout.sizes +
                                 "\nTYPE F F F\nCOUNT " + layout.counts + "\nWIDTH 2\nHEIGHT 1" +
                                 "\nPOINTS 2\n";
        std::string records, columns;
        for (const auto& point : points)
            for (int axis = 0; axis < 3; ++axis)
                records += value(point[axis], size[axis], count[axis]);
        for (int axis = 0; axis < 3; ++axis)
            for (const auto& point : points) columns += value(point[axis], size[axis], count[axis]);
        // The columns as LZF literal runs of at most 32 bytes.
        std::string lzf;
        for (std::size_t i = 0; i < columns.size(); i += 32) {
            const std::string run = columns.substr(i, 32);
            lzf += char(run.size() - 1) + run;
        }
        const std::uint32_t lengths[2] = {std::uint32_t(lzf.size()), std::uint32_t(columns.size())};
        const std::string compressed = std::string(reinterpret_cast<const char*>(lengths), 8) + lzf;
        for (const auto& [data, body] : {std::pair<std::string, std::string>{"binary", records},
                                         {"binary_compressed", compressed}}) {
            SCOPED_TRACE(std::string(layout.name) + ", " + data);
            LogCapture log;
            Tarn::PointCloud* node = mContext->createPointCloud(
                    folder.write("axes.pcd", head + "DATA " + data + "\n" + body));
            ASSERT_NE(node, nullptr) << log.all();
            std::size_t n = 0;
            const Colors got = PointsOf(*node, n);
            EXPECT_EQ(n, 2u);
            for (const auto& point : points) {
                EXPECT_EQ(got.count({float(point[0]), float(point[1]), float(point[2])}), 1u)
                        << point[0] << " " << point[1] << " " << point[2];
            }
            mContext->destroy(node);
        }
    }
    // z of no value, its record of 16 bytes as the rgb word after it ends it.
    std::string noZ = "VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 8 8 4\nTYPE F F F U\nCOUNT 1 1 0 1\n"
                      "WIDTH 2\nHEIGHT 1\nPOINTS 2\nDATA binary\n";
    noZ += std::string(32, '\x01');
    LogCapture log;
    EXPECT_EQ(mContext->createPointCloud(folder.write("no_z.pcd", noZ)), nullptr);
    EXPECT_TRUE(log.contains("unsupported point layout")) << log.all();
}

TEST_F(PointCloudTest, ShortBodiesGiveThePointsThatAreThere) {
    TempFolder folder;
    // A binary body cut after 5 whole points and part of the sixth.
    const std::string binary = ReadFile(Fixture("pcl_binary.pcd"));
    const std::size_t body = binary.find("DATA binary\n") + 12;
    // More points announced than the compressed data holds: the data wins, with a warning.
    std::string compressed = ReadFile(Fixture("pcl_compressed.pcd"));
    compressed.replace(compressed.find("WIDTH 12"), 8, "WIDTH 14");
    compressed.replace(compressed.find("POINTS 12"), 9, "POINTS 14");
    const std::string text = ReadFile(Fixture("pcl_ascii.pcd"));
    const struct {
        std::string path;
        std::size_t count;
        const char* message;
    } cases[] = {
            {folder.write("cut.pcd", binary.substr(0, body + 5 * 16 + 7)), 5,
             "the body holds 5 of 12 points"},
            {folder.write("more.pcd", compressed), 12,
             "The number of points and the number of points used for decompression are different."},
            {folder.write("cut_text.pcd", text.substr(0, text.size() - 40)), 10,
             "the text body holds 10 of 12 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        Tarn::PointCloud* node = mContext->createPointCloud(c.path);
        ASSERT_NE(node, nullptr) << log.all();
        std::size_t count = 0;
        PointsOf(*node, count);
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        mContext->destroy(node);
    }
}

// Binary bodies are read into the point array and decoded where they lie, in each record
// layout: the common x y z rgb, other records of 16 bytes, records narrower than a point
// (decoded from the last back); text bodies as before. Every point of the file lands once, with
// its colour, in the cell of its key, on one thread and on several.
TEST_F(PointCloudTest, EveryLayoutSortsEachPointIntoTheCellOfItsKey) {
    TempFolder folder;
    constexpr int kPoints = 70000; // past the size at which the loops run on several threads
    // Distinct positions, many on cell borders; colour bytes from the index.
    auto point = [](int i) {
        return std::array<float, 3>{float(i % 1000) * 0.5f, float((i / 1000) % 70) * 0.25f,
                                    float(i % 7)};
    };
    auto color = [](int i) {
        return std::array<int, 4>{i & 255, (i >> 8) & 255, (i * 7) & 255, 255};
    };
    auto bytes = [](const auto& value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
    auto pcdHead = [](const char* fields, const char* sizes, const char* types,
                      const char* counts) {
        return std::string("VERSION 0.7\nFIELDS ") + fields + "\nSIZE " + sizes + "\nTYPE " +
               types + "\nCOUNT " + counts + "\nWIDTH " + std::to_string(kPoints) +
               "\nHEIGHT 1\nPOINTS " + std::to_string(kPoints) + "\n";
    };
    std::string xyzRgb = pcdHead("x y z rgb", "4 4 4 4", "F F F U", "1 1 1 1") + "DATA binary\n";
    std::string text = pcdHead("x y z rgb", "4 4 4 4", "F F F U", "1 1 1 1") + "DATA ascii\n";
    auto plyHead = [](const char* colour) {
        return "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(kPoints) +
               "\nproperty float x\nproperty float y\nproperty float z\n" + colour + "end_header\n";
    };
    std::string ply = plyHead("property uchar red\nproperty uchar green\nproperty uchar blue\n");
    std::string channels = plyHead(
            "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n");
    Colors expected;
    for (int i = 0; i < kPoints; ++i) {
        const auto [x, y, z] = point(i);
        const auto c = color(i);
        expected[{x, y, z}] = c;
        const std::string packed =
                PackedPoint(x, y, z, std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]));
        xyzRgb += packed;
        channels += packed.substr(0, 12) + char(c[0]) + char(c[1]) + char(c[2]) + char(c[3]);
        text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                std::to_string(0xFF000000u | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 |
                               std::uint32_t(c[2])) +
                "\n";
        ply += bytes(x) + bytes(y) + bytes(z) + char(c[0]) + char(c[1]) + char(c[2]);
    }
    const std::pair<const char*, std::string> files[] = {{"xyz-rgb.pcd", xyzRgb},
                                                         {"channels.ply", channels},
                                                         {"narrow.ply", ply},
                                                         {"text.pcd", text}};
    const ::PointCloudTest::CoreScope cores;
    ASSERT_TRUE(cores.read());
    for (const bool oneCore : {false, true}) {
        ASSERT_TRUE(oneCore ? cores.holdToOneCore() : cores.allowAll());
        for (const auto& [name, body] : files) {
            SCOPED_TRACE(std::string(name) + (oneCore ? " on one core" : " on every core"));
            LogCapture log;
            Tarn::PointCloud* node = mContext->createPointCloud(folder.write(name, body));
            ASSERT_NE(node, nullptr) << log.all();
            std::size_t count = 0;
            EXPECT_EQ(PointsOf(*node, count), expected);
            EXPECT_EQ(count, std::size_t(kPoints));
            const auto* data =
                    dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(node->getImpl())->data();
            ASSERT_NE(data, nullptr);
            EXPECT_GT(data->cells.size(), 8u);
            std::size_t misplaced = 0;
            for (const Tarn::PointCloudCell& cell : data->cells) {
                EXPECT_EQ(cell.count, cell.loaded);
                for (std::uint64_t i = 0; i < cell.loaded; ++i) {
                    const Tarn::PointRecord& p = cell.points[i];
                    misplaced += Tarn::cellKeyOf(node->info, p.x, p.y, p.z) + 1 !=
                                 std::uint32_t(cell.id);
                }
            }
            EXPECT_EQ(misplaced, 0u);
            mContext->destroy(node);
        }
    }
}

// Each load shuffles a cell anew, every order equally likely: 1,200 loads of a cell of three
// points give each of the six orders about 200 times.
TEST_F(PointCloudTest, CellOrdersAreEquallyLikely) {
    TempFolder folder;
    // The point on the upper bound has a cell of its own; the other three share one.
    std::string body = BinaryPcdHeader(4);
    for (const float x : {0.0f, 1.0f, 2.0f, 4.0f}) body += PackedPoint(x, 0, 0, 0, 0, 0);
    const std::string path = folder.write("three.pcd", body);
    std::map<std::string, int> orders;
    for (int load = 0; load < 1200; ++load) {
        Tarn::PointCloud* node = mContext->createPointCloud(path);
        ASSERT_NE(node, nullptr);
        const auto* data = dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(node->getImpl())->data();
        ASSERT_EQ(data->cells.size(), 2u);
        const Tarn::PointCloudCell& cell = data->cells[data->cells[0].loaded == 3 ? 0 : 1];
        ASSERT_EQ(cell.loaded, 3u);
        std::string order;
        for (int i = 0; i < 3; ++i) order += char('0' + int(cell.points[i].x));
        ++orders[order];
        mContext->destroy(node);
    }
    ASSERT_EQ(orders.size(), 6u);
    for (const auto& [order, times] : orders) {
        SCOPED_TRACE(order);
        // 200 expected, standard deviation about 13: far outside these only with a bias.
        EXPECT_GT(times, 130);
        EXPECT_LT(times, 270);
    }
}

TEST_F(PointCloudTest, SelectionFillsTheBudgetNearestFirstAndFollowsTheView) {
    Tarn::PointCloud* node = mContext->createPointCloud(Fixture("pcl_binary.pcd"));
    ASSERT_NE(node, nullptr);
    node->parameters.clipRangeY = float2(-100.0f, 100.0f);
    cameraAt(double3(5.0, 0.25, 60.0));
    frame(*node);
    auto* impl = dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(node->getImpl());
    EXPECT_EQ(impl->drawer().uploaded(), 12u);
    EXPECT_EQ(node->statistics.bytesRead, 12u * 16u);
    const std::uint32_t hash = node->getContentHash(0);

    // A budget below the visible total scales every cell's share; the buffers are rebuilt.
    node->loadSettings.pointBudget = 6;
    frame(*node);
    EXPECT_LE(impl->drawer().uploaded(), 6u);
    EXPECT_GT(impl->drawer().uploaded(), 0u);
    EXPECT_NE(node->getContentHash(0), hash);

    // Without scaling the nearest cells get all their points until the budget is full.
    node->loadSettings.scaleToBudget = false;
    node->loadSettings.pointBudget = 7;
    frame(*node);
    EXPECT_EQ(impl->drawer().uploaded(), 7u);

    // Looking away culls every cell; the vertical clip range does too.
    cameraAt(double3(5.0, 0.25, -60.0));
    frame(*node);
    EXPECT_EQ(impl->drawer().uploaded(), 0u);
    cameraAt(double3(5.0, 0.25, 60.0));
    node->parameters.clipRangeY = float2(50.0f, 60.0f);
    node->loadSettings.pointBudget = 100;
    frame(*node);
    EXPECT_EQ(impl->drawer().uploaded(), 0u);
    node->parameters.clipOffset.y = -55.0f;
    cameraAt(double3(5.0, 0.25, 61.0));
    frame(*node);
    EXPECT_EQ(impl->drawer().uploaded(), 12u);
    mContext->destroy(node);
}

TEST_F(PointCloudTest, ClonesShareTheDataAndDrawOnTheirOwn) {
    Tarn::PointCloud* node = mContext->createPointCloud(Fixture("pcl_ascii.ply"));
    ASSERT_EQ(node, nullptr); // no such fixture: the VTK writer's file is vtk_ascii.ply
    node = mContext->createPointCloud(Fixture("vtk_ascii.ply"));
    ASSERT_NE(node, nullptr);
    node->parameters.clipRangeY = float2(-100.0f, 100.0f);
    node->statistics.counter0 = 9;
    Tarn::PointCloud* copy = node->clone();
    EXPECT_EQ(copy->info.bMax, node->info.bMax);
    EXPECT_EQ(copy->parameters.clipRangeY, node->parameters.clipRangeY);
    EXPECT_EQ(copy->statistics.counter0, 0u);
    EXPECT_NE(copy->parameters.materialInstance, node->parameters.materialInstance);
    EXPECT_EQ(dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(copy->getImpl())->data(),
              dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(node->getImpl())->data());
    cameraAt(double3(5.0, 0.25, 60.0));
    frame(*copy);
    EXPECT_EQ(dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(copy->getImpl())->drawer().uploaded(),
              12u);
    // The data outlives the node that loaded it.
    mContext->destroy(node);
    frame(*copy);
    mContext->destroy(copy);
}

// Extents a grid file declares but cannot hold (a few kilobytes on disk) allocate nothing beyond
// what the file could hold: a table of 2^40 section records is refused, a section of 2^31 points
// reads at most as many points as the whole file has room for.
TEST_F(PointCloudTest, GridFileExtentsBeyondTheFileAreNotAllocated) {
    {
        LogCapture log;
        EXPECT_EQ(mContext->createPointCloud(Fixture("grid_huge_table.h5")), nullptr);
        EXPECT_TRUE(log.contains("PointCloudImplGrid::load() -> 1099511627776 section records "
                                 "cannot be in the file"))
                << log.all();
    }
    Tarn::PointCloud* node = mContext->createPointCloud(Fixture("grid_huge_section.h5"));
    ASSERT_NE(node, nullptr);
    auto* impl = dynamic_cast<Tarn::PointCloudImplGrid*>(node->getImpl());
    ASSERT_NE(impl, nullptr);
    node->parameters.clipRangeY = float2(-100.0f, 100.0f);
    node->loadSettings.pointBudget = 1u << 30;
    cameraAt(double3(5.0, 0.5, 40.0));
    frame(*node);
    const std::uint64_t room = std::filesystem::file_size(Fixture("grid_huge_section.h5")) / 16;
    EXPECT_EQ(impl->sections()[0].loaded, 8u);
    EXPECT_LE(impl->sections()[1].loaded, room);
    EXPECT_LE(impl->sections()[1].count, room);
    // Nor do the buffers take the budget's 2^30 points (16 GiB of vertices, 4 GiB of indices).
    ASSERT_NE(impl->drawer().vertexBuffer(), nullptr);
    EXPECT_EQ(impl->drawer().vertexBuffer()->getVertexCount(), 65536u);
    mContext->destroy(node);
}

TEST_F(PointCloudTest, GridFileReadsOnlyWhatTheBudgetNeeds) {
    Tarn::PointCloud* node = mContext->createPointCloud(Fixture("grid.h5"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->info.totalPoints, 72u);
    EXPECT_EQ(node->info.fileVersion, int3(1, 0, 0));
    EXPECT_EQ(node->info.sections, int3(2, 1, 1));
    EXPECT_EQ(node->info.bUnit, float3(5, 1, 1));
    EXPECT_EQ(node->info.colored, 1u);
    auto* impl = dynamic_cast<Tarn::PointCloudImplGrid*>(node->getImpl());
    ASSERT_NE(impl, nullptr);
    ASSERT_EQ(impl->sections().size(), 2u);
    EXPECT_EQ(impl->sections()[1].name, "s1");
    EXPECT_EQ(impl->sections()[1].count, 64u);

    // 9 of 72 points: shares 1 and 8, each a section's eighth, so a quarter of each is read.
    node->parameters.clipRangeY = float2(-100.0f, 100.0f);
    node->loadSettings.pointBudget = 9;
    cameraAt(double3(5.0, 0.5, 40.0));
    frame(*node);
    EXPECT_EQ(impl->sections()[0].loaded, 2u);
    EXPECT_EQ(impl->sections()[1].loaded, 16u);
    EXPECT_EQ(node->statistics.bytesRead, 16u * 18u);
    EXPECT_EQ(impl->drawer().uploaded(), 9u);
    const Tarn::PointRecord& first = impl->sections()[1].points[0];
    EXPECT_EQ(first.x, 9.0f);
    EXPECT_EQ(first.color[1], 255);
    EXPECT_EQ(first.color[0], 0);

    // A clone shares the sections and their caches.
    Tarn::PointCloud* copy = node->clone();
    EXPECT_EQ(copy->chunks().size(), 2u);
    EXPECT_EQ(copy->chunks()[1], node->chunks()[1]);

    // A budget above everything reads whole sections and draws every point.
    node->loadSettings.pointBudget = 1000;
    frame(*node);
    EXPECT_EQ(impl->sections()[1].loaded, 64u);
    EXPECT_EQ(impl->drawer().uploaded(), 72u);
    EXPECT_EQ(impl->drawer().vertexBuffer()->getVertexCount(), 1000u);
    EXPECT_EQ(node->statistics.bytesRead, 16u * 72u);
    mContext->destroy(copy);
    mContext->destroy(node);
}

TEST_F(PointCloudTest, ParametersGoOnlyToDeclaredMaterialParameters) {
    Tarn::PointCloud* node = mContext->createPointCloud(Fixture("pcl_ascii.pcd"));
    ASSERT_NE(node, nullptr);
    filament::Material* sprite = mContext->findMaterial("point_cloud::point_sprite");
    ASSERT_NE(sprite, nullptr);
    for (const char* name :
         {"baseColor", "clipRangeY", "opacityClampFactor", "useTwinkling", "unitRatio"}) {
        EXPECT_TRUE(sprite->hasParameter(name)) << name;
    }
    // An instance of a material without most of the parameters takes the ones it has; "::unlit"
    // has a texture named "baseColor", which a colour must not be written to.
    Tarn::PointCloudMaterialParameters parameters = node->parameters;
    parameters.materialInstance = mContext->findMaterial("::unlit")->createInstance();
    parameters.opacityClamp = true;
    parameters.apply();
    mContext->getEngine()->destroy(parameters.materialInstance);
    mContext->destroy(node);
}

} // namespace

namespace {

// Every fixture cut short at many lengths and with bytes overwritten: each load either fails or
// gives at most the points the file was made with, and reads nothing past the file (the
// sanitizer build checks the reading).
TEST_F(PointCloudTest, BrokenFilesLoadNothingPastTheirEnd) {
    TempFolder folder;
    LogCapture quiet;
    for (const char* file :
         {"pcl_ascii.pcd", "pcl_binary.pcd", "pcl_compressed.pcd", "pcl_writer_ascii.ply",
          "pcl_writer_binary.ply", "vtk_binary.ply", "grid.h5"}) {
        SCOPED_TRACE(file);
        const std::string bytes = ReadFile(Fixture(file));
        const std::string extension = std::string(file).substr(std::string(file).rfind('.'));
        std::vector<std::string> variants;
        for (std::size_t cut = 0; cut < bytes.size(); cut += 211)
            variants.push_back(bytes.substr(0, cut));
        for (std::size_t at = 0; at < bytes.size(); at += 173) {
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
            variants.push_back(flipped);
        }
        for (const std::string& variant : variants) {
            Tarn::PointCloud* node =
                    mContext->createPointCloud(folder.write("broken" + extension, variant));
            if (!node) continue;
            std::size_t count = 0;
            PointsOf(*node, count);
            EXPECT_LE(count, 12u);
            cameraAt(double3(5.0, 0.25, 60.0));
            frame(*node);
            mContext->destroy(node);
        }
    }
}

// A streaming cloud of 30 x 30 points in the plane z = -3 (x and y from -3 to 3).
std::string StreamingSquare() {
    std::string text = ::PointCloudTest::BinaryPcdHeader(900);
    for (int j = 0; j < 30; ++j) {
        for (int i = 0; i < 30; ++i) {
            text += ::PointCloudTest::PackedPoint(-3.0f + 6.0f * i / 29.0f,
                                                  -3.0f + 6.0f * j / 29.0f, -3.0f, 200, 10, 10);
        }
    }
    return text;
}

TEST_F(PointCloudTest, StreamingGridDrawsWhatTheConversionPublishes) {
    TempFolder folder;
    ::PointCloudTest::PrivateCache cache(folder.path);
    LogCapture log;
    const std::string path = folder.write("square.pcd", StreamingSquare());
    auto& manager = Tarn::PointCloudStreamingManager::instance();
    // Held back: the conversion starts only when this test says so.
    ASSERT_TRUE(manager.request(path));

    auto* node = new Tarn::PointCloud(*mContext);
    auto* impl = new Tarn::PointCloudImplStreamingGrid(*node);
    node->setImpl(impl);
    ASSERT_TRUE(impl->load(path));
    node->parameters.clipRangeY = float2(-100.0f, 100.0f);
    cameraAt(double3(0.0, 0.0, 60.0));
    frame(*node);
    EXPECT_EQ(impl->drawer().uploaded(), 0u);
    EXPECT_NE(impl->drawer().vertexBuffer(), nullptr);
    EXPECT_EQ(node->info.radius, 0.0f);

    manager.execute(Tarn::JobSystem::shared());
    manager.waitIdle();
    manager.release(path);
    // File reading stops after about 4 ms a frame; a few frames read everything.
    for (int i = 0; i < 20 && impl->drawer().uploaded() < 900u; ++i) frame(*node);
    EXPECT_EQ(impl->drawer().uploaded(), 900u);
    EXPECT_EQ(node->info.bMax, float3(3.0f, 3.0f, -3.0f));
    EXPECT_EQ(node->info.colored, 1u);
    ASSERT_FALSE(impl->chunks().empty());

    // A clone collects the chunks by itself.
    Tarn::PointCloud* copy = node->clone();
    const auto& copyDrawer =
            dynamic_cast<Tarn::PointCloudImplStreamingGrid*>(copy->getImpl())->drawer();
    for (int i = 0; i < 20 && copyDrawer.uploaded() < 900u; ++i) frame(*copy);
    EXPECT_EQ(copyDrawer.uploaded(), 900u);
    mContext->destroy(copy);

    // A chunk file gone from the cache: logged, its points missing, the others still drawn.
    const Tarn::PointCloudCell* lost = impl->chunks().front();
    const std::uint32_t lostCount = lost->count;
    std::filesystem::remove(lost->name);
    cameraAt(double3(0.0, 0.0, 50.0));
    for (int i = 0; i < 20; ++i) frame(*node);
    EXPECT_TRUE(log.contains("file: does not exist, " + lost->name)) << log.all();
    EXPECT_EQ(impl->drawer().uploaded(), 900u - lostCount);

    // The last user gone, the conversion is dropped.
    mContext->destroy(node);
    manager.waitIdle();
    EXPECT_EQ(manager.stateOf(path), 0);
}

TEST_F(PointCloudTest, LargeBinaryFilesStreamAndSmallOnesLoadWhole) {
    TempFolder folder;
    ::PointCloudTest::PrivateCache cache(folder.path);
    const std::string path = folder.write("square.pcd", StreamingSquare());
    Tarn::PointCloud* small = mContext->createPointCloud(path);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(dynamic_cast<Tarn::PointCloudImplAsciiGrid*>(small->getImpl()), nullptr);
    mContext->destroy(small);

    // Grown past the size limit by a sparse tail of zero points (a short last record is cut off).
    std::filesystem::resize_file(path, Tarn::PointCloudImpl::kStreamingFileSize + 8);
    auto& manager = Tarn::PointCloudStreamingManager::instance();
    manager.waitIdle();
    ASSERT_TRUE(manager.request(path)); // held back: nothing needs converting here
    Tarn::PointCloud* large = mContext->createPointCloud(path);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(dynamic_cast<Tarn::PointCloudImplStreamingGrid*>(large->getImpl()), nullptr);
    mContext->destroy(large);
    manager.release(path);
    EXPECT_EQ(manager.stateOf(path), 0);
}

} // namespace

namespace {

TEST_F(PointCloudTest, StreamedChunksAreReadRoundByRoundNearestFirst) {
    // Two cells converted in two batches: each has two chunk files. The walk takes the first chunk
    // of every visible cell, nearest first, before any second chunk.
    auto* node = new Tarn::PointCloud(*mContext);
    node->parameters.clipRangeY = float2(-100.0f, 100.0f);
    std::vector<Tarn::PointCloudCell> cells(4);
    const double depths[2] = {-10.0, -40.0};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Tarn::PointCloudCell& cell = cells[i];
        cell.center = double3(0.0, 0.0, depths[i % 2]);
        cell.halfExtent = double3(1.0);
        cell.count = 10;
        cell.round = std::uint32_t(i / 2);
        cell.name = std::string(i % 2 ? "far" : "near") + "/" + std::to_string(i / 2);
    }
    // Listed cell by cell, as the cell table holds them.
    std::vector<Tarn::PointCloudVisibility> records(4);
    const std::size_t listed[4] = {3, 1, 2, 0};
    std::vector<Tarn::PointCloudVisibility*> pointers;
    for (std::size_t i = 0; i < 4; ++i) {
        records[i].cell = &cells[listed[i]];
        pointers.push_back(&records[i]);
    }
    std::vector<std::string> order;
    std::vector<Tarn::PointRecord> points(10);
    {
        Tarn::PointCloudCellDrawer drawer(*node);
        cameraAt(double3(0.0));
        mContext->commitTransforms();
        mVisitor->begin(*mScreen);
        drawer.update(
                *mVisitor, pointers,
                [&](Tarn::PointCloudCell& cell, std::uint32_t count) {
                    order.push_back(cell.name);
                    cell.points = points.data();
                    cell.loaded = count;
                    return 1u;
                },
                ~0u / 4);
        EXPECT_EQ(drawer.uploaded(), 40u);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"near/0", "far/0", "near/1", "far/1"}));
    mContext->destroy(node);
}

} // namespace
