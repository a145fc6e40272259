// Potree octrees in HDF5 containers: recognising the container, its byte streams, the metadata
// document, the point-record layout and the hierarchy chunks, on h5py-written fixtures and
// their broken variants.

#include "PointCloudTestSupport.h"

#include "Tarn/PointCloud/FileHandleStream.h"
#include "Tarn/PointCloud/Metadata.h"
#include "Tarn/PointCloud/NodeLoader.h"
#include "Tarn/PointCloud/PointAttributeLayout.h"
#include "Tarn/PointCloud/PotreeContainer.h"
#include "Tarn/PointCloud/PotreeOctree.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <map>

namespace {

using ::PointCloudTest::Fixture;
using ::PointCloudTest::ReadFile;
using ::PointCloudTest::TempFolder;
using namespace Tarn;

// Loads the metadata with the log captured: its lines go to `errors`. Nothing may reach the
// standard output or error streams: a reader speaks through the logger only.
std::unique_ptr<Metadata> LoadLogged(const std::string& path, std::string* errors = nullptr) {
    ::PointCloudTest::LogCapture log;
    // Nothing but the load runs between starting the captures and reading them back, so whatever
    // text they hold was printed by it. Reading a capture also ends it, so each start needs its
    // matching read before the next call of this helper.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto metadata = Metadata::Load(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
    // The log is copied out before the function returns, because the capture object goes with the
    // scope.
    if (errors) *errors = log.all();
    return metadata;
}

// The flags `valid` and `failed` are checked as opposites in every row, while `open` can be false
// for a valid container: potree_no_root.h5 and grid.h5 are accepted as containers but do not open
// as an octree.
TEST(PotreeContainerTest, RecognisesOnlyCompleteContainersAndFolders) {
    TempFolder folder;
    // These two files part the name from the contents: the first has the bytes of a good fixture
    // under an upper-case extension, the second the right extension over bytes that are not HDF5.
    // Either fault alone is enough for a refusal.
    const std::string capitals = folder.write("cloud.H5", ReadFile(Fixture("potree.h5")));
    const std::string notHdf5 = folder.write("cloud.h5", "not an HDF5 file");
    struct Case {
        std::string path;
        bool open, valid;
    } cases[] = {
            {Fixture("potree.h5"), true, true},
            {Fixture("potree_no_root.h5"), false, true}, // HDF5, but without the link "r"
            {capitals, false, false},
            {notHdf5, false, false},
            {folder.path.string(), false, false},
            {Fixture("missing.h5"), false, false},
            {Fixture("grid.h5"), false, true},
            {Fixture("potree_folder"), true, true},
            {Fixture("potree_folder/metadata.json"), true, true},
            {Fixture("potree_folder_no_octree"), false, false},
            {Fixture("potree_folder_no_octree/metadata.json"), false, false},
    };
    for (const Case& c : cases) {
        // A fresh container for each row, so no flag set by one path can carry over to the next.
        PotreeContainer container;
        EXPECT_EQ(container.open(c.path), c.open) << c.path;
        EXPECT_EQ(container.valid, c.valid) << c.path;
        EXPECT_EQ(container.failed, !c.valid) << c.path;
    }
}

TEST(PotreeContainerTest, StreamsReadByteRangesWithinTheDataset) {
    PotreeContainer container;
    ASSERT_TRUE(container.open(Fixture("potree.h5")));
    // A stream that was never opened already reports `openFailed`, and a read from it returns 0
    // bytes, so callers need no separate "not tried yet" state.
    FileHandleStream closed(container);
    EXPECT_FALSE(closed.isOpen);
    EXPECT_TRUE(closed.openFailed);
    std::uint8_t byte = 0xee;
    EXPECT_EQ(closed.read(&byte, 0, 1), 0u);

    FileHandleStream hierarchy(container);
    ASSERT_TRUE(hierarchy.open("hierarchy.bin"));
    // Six hierarchy records of 22 bytes each, 132 in all; the offsets below are counted from that
    // end.
    EXPECT_EQ(hierarchy.size(), 6u * 22u);
    // The filler 0xee shows which bytes a read wrote: from offset 122 just 10 of the 30 bytes
    // asked for remain, so indexes 0 to 9 are filled and index 10 must still hold the filler.
    std::vector<std::uint8_t> bytes(30, 0xee);
    // A range running past the end is cut at the end; the rest of the buffer is untouched.
    EXPECT_EQ(hierarchy.read(bytes.data(), 6 * 22 - 10, 30), 10u);
    EXPECT_EQ(bytes[10], 0xee);
    // Offset 132 is the first one past the data, and a negative offset is out of range too; both
    // give 0 bytes.
    EXPECT_EQ(hierarchy.read(bytes.data(), 6 * 22, 1), 0u);
    EXPECT_EQ(hierarchy.read(bytes.data(), -1, 1), 0u);

    ::PointCloudTest::LogCapture log;
    // The capture above has to exist before this open, since the message is logged during the
    // call. After the failure the stream stays closed and reading JSON from it fails as well.
    FileHandleStream missing(container);
    EXPECT_FALSE(missing.open("r7"));
    EXPECT_TRUE(log.contains("FileHandleStream::open() -> failed to find dataset : r7"))
            << log.all();
    EXPECT_FALSE(missing.isOpen);
    nlohmann::json document;
    EXPECT_FALSE(missing.readJson(document));
}

TEST(PotreeContainerTest, FolderStreamsReadTheirFilesAsRawBytes) {
    PotreeContainer container;
    ASSERT_TRUE(container.open(Fixture("potree_folder")));
    FileHandleStream hierarchy(container);
    ASSERT_TRUE(hierarchy.open("hierarchy.bin"));
    EXPECT_EQ(hierarchy.size(), 6u * 22u);
    std::vector<std::uint8_t> bytes(30, 0xee);
    EXPECT_EQ(hierarchy.read(bytes.data(), 6 * 22 - 10, 30), 10u);
    EXPECT_EQ(bytes[10], 0xee);
    EXPECT_EQ(hierarchy.read(bytes.data(), 6 * 22, 1), 0u);
    // Every node reads from "octree.bin", at the node's own offset.
    FileHandleStream node(container);
    ASSERT_TRUE(node.open("r51"));
    // The size is that of the whole file and not of r51's share, so it cannot serve as the bound
    // of a single node's points.
    EXPECT_EQ(node.size(), std::filesystem::file_size(Fixture("potree_folder/octree.bin")));
    FileHandleStream metadata(container);
    ASSERT_TRUE(metadata.open("metadata.json"));
    nlohmann::json document;
    ASSERT_TRUE(metadata.readJson(document));
    EXPECT_EQ(document["name"], "fixture");
}

TEST(PotreeContainerTest, StreamsOfOtherElementTypesAreRefused) {
    PotreeContainer container;
    // The container itself opens here; the element type is checked when a stream opens its
    // dataset, so the refusal comes one step later.
    ASSERT_TRUE(container.open(Fixture("potree_wrong_types.h5")));
    for (const char* name : {"metadata.json", "hierarchy.bin"}) {
        ::PointCloudTest::LogCapture log;
        // Each name gets its own stream and its own log capture, so the message for the first
        // cannot satisfy the check for the second.
        FileHandleStream stream(container);
        EXPECT_FALSE(stream.open(name)) << name;
        EXPECT_TRUE(stream.openFailed);
        EXPECT_TRUE(log.contains(std::string("FileHandleStream::open() -> not a byte dataset : ") +
                                 name))
                << log.all();
    }
    // The loader reports the refused metadata stream with the same message it gives for a file
    // that does not exist.
    std::string errors;
    EXPECT_EQ(LoadLogged(Fixture("potree_wrong_types.h5"), &errors), nullptr);
    EXPECT_NE(errors.find("Metadata::Load() -> failed to open file : "), std::string::npos);
}

TEST(PotreeMetadataTest, ReadsTheDocument) {
    std::string logged;
    auto m = LoadLogged(Fixture("potree.h5"), &logged); // quietly: no document dump anywhere
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(logged.find("encoding"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Metadata::Load()"), std::string::npos) << logged;
    EXPECT_EQ(m->version, "2.0");
    EXPECT_EQ(m->points, 14);
    // Four records of 22 bytes: the first chunk holds four of the six records in the hierarchy.
    EXPECT_EQ(m->firstChunkSize, 88);
    EXPECT_EQ(m->stepSize, 4);
    EXPECT_EQ(m->depth, 3);
    EXPECT_EQ(m->scale, (std::array<double, 3>{0.001, 0.001, 0.001}));
    EXPECT_EQ(m->boundingBoxMin, (std::array<double, 3>{10, 20, 30}));
    EXPECT_EQ(m->boundingBoxMax, (std::array<double, 3>{18, 28, 38}));
    EXPECT_EQ(m->spacing, 1.0);
    ASSERT_EQ(m->attributes.size(), 3u);
    EXPECT_EQ(m->attributes[2].name, "rgb");
    EXPECT_EQ(m->attributes[2].type, "uint16");
    EXPECT_EQ(m->attributes[2].numElements, 3);
    EXPECT_EQ(m->attributes[0].max, (std::array<double, 3>{17.5, 27.5, 37.5}));
}

TEST(PotreeMetadataTest, ShortVectorsEndInNaN) {
    // In this fixture the offset ends after one element and the scale after two. The tests ask
    // isnan because NaN compares unequal even to itself, so an equality check could not pass.
    auto m = LoadLogged(Fixture("potree_short_vectors.h5"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->offset[0], 1.5);
    EXPECT_TRUE(std::isnan(m->offset[1]) && std::isnan(m->offset[2]));
    EXPECT_EQ(m->scale[1], 3.0);
    EXPECT_TRUE(std::isnan(m->scale[2]));
    // Attribute "intensity" has one-element min and max.
    EXPECT_TRUE(std::isnan(m->attributes[1].min[1]));
}

TEST(PotreeMetadataTest, FailuresGiveNoMetadata) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
            {"potree_bad_metadata.h5", "Metadata::Load() -> missing or invalid key : points"},
            {"potree_no_root.h5", "Metadata::Load() -> failed to open file : "},
            {"missing.h5", "Metadata::Load() -> failed to open file : "},
            // 2 KB on disk, 2^40 bytes declared: refused before anything is allocated.
            {"potree_huge_metadata.h5",
             "FileHandleStream::readJson() -> a document of 1099511627776 bytes is too large"},
            // A depth of 2e9 once sized a colour table of as many entries (8 GB, half a minute).
            {"potree_deep.h5", "Metadata::Load() -> hierarchy depth 2000000000 is beyond 32"},
    };
    for (const auto& c : cases) {
        std::string errors;
        EXPECT_EQ(LoadLogged(Fixture(c.file), &errors), nullptr) << c.file;
        // The messages are searched for as parts of the log, as some of them go on with the path
        // of the file.
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.file << ": " << errors;
    }
    std::string errors;
    LoadLogged(Fixture("missing.h5"), &errors);
    EXPECT_NE(errors.find("Metadata::Load() -> failed to open file : " + Fixture("missing.h5")),
              std::string::npos);
}

TEST(PotreeLayoutTest, AttributesLieOneAfterTheOther) {
    // Builds an attribute from name, type and element count; the layout needs nothing else, so the
    // other fields keep their defaults.
    auto attribute = [](const char* name, const char* type, int count) {
        Metadata::Attribute a;
        a.name = name;
        a.type = type;
        a.numElements = count;
        return a;
    };
    const PointAttributeLayout layout(
            {attribute("position", "int32", 3), attribute("intensity", "uint16", 1),
             attribute("rgb", "uint16", 3), attribute("gps-time", "Double", 1)});
    // The flags are the union of the four kinds. Offsets are running sums: position takes 3 * 4 =
    // 12 bytes, intensity 2 more up to 14, rgb 3 * 2 = 6 up to 20, and the time 8 up to the record
    // size of 28.
    EXPECT_EQ(layout.flags, 1u | 8u | 2u | 1024u);
    EXPECT_EQ(layout.entries.at(PointAttributeLayout::POSITION).byteOffset, 0u);
    EXPECT_EQ(layout.entries.at(PointAttributeLayout::INTENSITY).byteOffset, 12u);
    EXPECT_EQ(layout.entries.at(PointAttributeLayout::COLOR).byteOffset, 14u);
    EXPECT_EQ(layout.entries.at(PointAttributeLayout::COLOR).byteSize, 6u);
    // A type text outside the table (the lookup is case-sensitive) counts as "double".
    EXPECT_EQ(layout.entries.at(PointAttributeLayout::GPS_TIME).byteSize, 8u);
    EXPECT_EQ(layout.recordSize, 28u);

    // Names are matched with their case: "Position" gives 0, no kind at all, where "position" gave
    // flag 1 above. "rgba" shares flag 2 with "rgb".
    const std::map<std::string, std::uint32_t> kinds = {
            {"return number", 8},     {"rgba", 2},
            {"Position", 0},          {"number of returns", 64},
            {"point source id", 128}, {"classification", 16}};
    for (const auto& [name, flag] : kinds)
        EXPECT_EQ(PointAttributeLayout::kindOf(name), flag) << name;
    // "half" is not a known type and so falls back to the 8 bytes of a double.
    const std::map<std::string, std::uint32_t> bytes = {{"int8", 1},   {"uint16", 2}, {"float", 4},
                                                        {"uint32", 4}, {"int64", 8},  {"half", 8}};
    for (const auto& [type, n] : bytes)
        EXPECT_EQ(PointAttributeLayout::typeBytes(PointAttributeLayout::typeCode(type)), n);
}

// Packs one hierarchy record without padding: type at 0, child mask at 1, point count at 2, byte
// offset at 6 and byte size at 14, which makes 1 + 1 + 4 + 8 + 8 = 22 bytes. The numbers are
// copied with memcpy because these positions are not aligned for their types.
std::vector<std::uint8_t> Record(std::uint8_t type, std::uint8_t mask, std::uint32_t points,
                                 std::int64_t offset, std::int64_t size) {
    std::vector<std::uint8_t> r(22);
    r[0] = type;
    r[1] = mask;
    std::memcpy(&r[2], &points, 4);
    std::memcpy(&r[6], &offset, 8);
    std::memcpy(&r[14], &size, 8);
    return r;
}

// Makes the root as an unexpanded proxy, the state in which the loader takes up a node.
// `chunkSize` matters to tests that go through the loader; those that hand bytes straight to the
// parser can pass 0. The box side of 8 and the spacing of 2 halve at each level, which gives round
// values to check.
PotreeNode* MakeRoot(PotreeOctree& octree, std::int64_t chunkSize) {
    octree.depth = 3;
    PotreeNode* root = octree.createNode();
    root->name = "r";
    root->boxMin = {0, 0, 0};
    root->boxMax = {8, 8, 8};
    root->nodeType = PotreeNode::PROXY;
    root->hierarchyByteSize = chunkSize;
    root->spacing = 2.0;
    octree.root = root;
    return root;
}

TEST(PotreeHierarchyTest, ChunksBuildTheTreeBreadthFirst) {
    PotreeOctree octree;
    PotreeNode* root = MakeRoot(octree, 0);
    std::vector<std::uint8_t> chunk;
    // Mask 0b00100100 has bits 2 and 5 set, so the root announces r2 and r5, and the next two
    // records belong to them in that order. The last record has type 2, a proxy: its 500 and 44
    // are a range in the hierarchy, not in the points.
    for (auto r :
         {Record(0, 0b00100100, 10, 0, 200), Record(0, 0, 5, 200, 100), Record(2, 0, 7, 500, 44)}) {
        chunk.insert(chunk.end(), r.begin(), r.end());
    }
    chunk.push_back(9); // a partial record is ignored
    NodeLoader::parseHierarchyChunk(*root, chunk);

    // The record's type replaces PROXY, so an expanded root no longer counts as one.
    EXPECT_EQ(root->nodeType, 0);
    EXPECT_EQ(root->byteSize, 200);
    EXPECT_EQ(root->numPoints, 10u);
    ASSERT_EQ(octree.nodes.size(), 3u);
    PotreeNode* c2 = root->children[2];
    PotreeNode* c5 = root->children[5];
    ASSERT_TRUE(c2 && c5);
    EXPECT_EQ(c2->name, "r2");
    EXPECT_EQ(c2->id, 1);
    EXPECT_EQ(c5->id, 2);
    EXPECT_EQ(c5->level, 1);
    EXPECT_EQ(c5->spacing, 1.0);
    EXPECT_EQ(c5->parent, root);
    // The child index picks the half of each axis: 4 stands for x, 2 for y and 1 for z. Index 5 is
    // 4 + 1, hence the upper half in x and z and the lower in y, from (4, 0, 4) to (8, 4, 8).
    EXPECT_EQ(c5->boxMin, (std::array<double, 3>{4, 0, 4}));
    EXPECT_EQ(c5->boxMax, (std::array<double, 3>{8, 4, 8}));
    // A proxy record gives the hierarchy range of a node that was not yet a proxy.
    EXPECT_EQ(c5->nodeType, PotreeNode::PROXY);
    EXPECT_EQ(c5->hierarchyByteOffset, 500);
    EXPECT_EQ(c5->hierarchyByteSize, 44);
    EXPECT_EQ(c5->byteSize, 0);

    // Expanding the proxy with a chunk whose first record is a proxy again only sets its bytes.
    const auto again = Record(2, 0xff, 3, 900, 60);
    // Since r5 is a proxy already, the same two record fields now land in its point range: 900 and
    // 60, while the hierarchy offset stays 500. The mask 0xff adds no children either, so the
    // octree keeps its three nodes.
    NodeLoader::parseHierarchyChunk(*c5, again);
    EXPECT_EQ(c5->byteOffset, 900);
    EXPECT_EQ(c5->byteSize, 60);
    EXPECT_EQ(c5->hierarchyByteOffset, 500);
    EXPECT_EQ(octree.nodes.size(), 3u);
}

TEST(PotreeHierarchyTest, MasksAnnouncingMoreNodesThanRecordsStopAtTheChunk) {
    PotreeOctree octree;
    PotreeNode* root = MakeRoot(octree, 0);
    std::vector<std::uint8_t> chunk;
    // Both masks announce eight children, but the root's own record is followed by just one more.
    // It goes to r0, the lowest set bit; r1 to r7 and all children of r0 are never created.
    for (auto r : {Record(0, 0xff, 1, 0, 20), Record(0, 0xff, 1, 20, 20)})
        chunk.insert(chunk.end(), r.begin(), r.end());
    NodeLoader::parseHierarchyChunk(*root, chunk);
    EXPECT_EQ(octree.nodes.size(), 2u); // only r0 has a record
    EXPECT_EQ(root->children[0]->byteOffset, 20);
    EXPECT_EQ(root->children[0]->children[0], nullptr);
}

// A chunk that is one long chain (every node the only child of the one before) builds nodes down
// to the octree's depth and no further, whatever the depth claims: 100,000 records (2.2 MB) once
// took seconds and gigabytes for their growing names.
TEST(PotreeHierarchyTest, ChainsStopAtTheDepth) {
    std::vector<std::uint8_t> chain;
    for (int i = 0; i < 100000; ++i) {
        // Only bit 0 is set, so each record announces a single child, the one the next record
        // describes.
        const auto r = Record(0, 0b00000001, 1, 0, 20);
        chain.insert(chain.end(), r.begin(), r.end());
    }
    const struct {
        std::int32_t depth;
        std::size_t nodes; // the root and one node a level down to the depth
    } cases[] = {{3, 4}, {0, 1}, {-5, 1}, {2000000000, 33}};
    // Levels run from 0 to the depth, so depth 3 gives r, r0, r00 and r000. A negative depth acts
    // like 0 and leaves the root alone, and 2000000000 is held to 32, which gives 33 nodes.
    for (const auto& c : cases) {
        PotreeOctree octree;
        PotreeNode* root = MakeRoot(octree, std::int64_t(chain.size()));
        // Replaces the depth of 3 that MakeRoot set; it must be in place before the parse, which
        // stops by it.
        octree.depth = c.depth;
        ::PointCloudTest::LogCapture log;
        NodeLoader::parseHierarchyChunk(*root, chain);
        EXPECT_EQ(octree.nodes.size(), c.nodes) << c.depth;
        // With as many nodes as levels, the last one created must also be the deepest.
        EXPECT_EQ(octree.nodes.back()->level, std::int32_t(c.nodes) - 1) << c.depth;
        EXPECT_TRUE(log.contains("beyond the hierarchy's depth")) << log.all();
    }
    // Through the loader, from a file whose first chunk is such a chain of 200 (depth 3).
    NodeLoader loader(nullptr, Fixture("potree_chain.h5"));
    ASSERT_TRUE(loader.open());
    PotreeOctree octree;
    PotreeNode* root = MakeRoot(octree, 200 * 22);
    loader.loadHierarchy(*root);
    EXPECT_EQ(octree.nodes.size(), 4u);
    EXPECT_EQ(octree.nodes.back()->name, "r000");
}

TEST(PotreeHierarchyTest, LoaderExpandsTheFixtureToThreeLevels) {
    auto m = LoadLogged(Fixture("potree.h5"));
    ASSERT_NE(m, nullptr);
    NodeLoader loader(nullptr, Fixture("potree.h5"));
    ASSERT_TRUE(loader.open());
    PotreeOctree octree;
    PotreeNode* root = MakeRoot(octree, m->firstChunkSize);
    // The real box has to replace MakeRoot's cube before loading, because the children's boxes are
    // cut from their parent's while the chunk is parsed.
    root->boxMin = m->boundingBoxMin;
    root->boxMax = m->boundingBoxMax;
    loader.loadHierarchy(*root);
    // The first chunk gives r, r0, r5 and r03, level by level. One call expands one chunk, so r5
    // stays a proxy until it is passed to the loader itself.
    ASSERT_EQ(octree.nodes.size(), 4u);
    PotreeNode* r5 = root->children[5];
    ASSERT_NE(r5, nullptr);
    EXPECT_EQ(r5->nodeType, PotreeNode::PROXY);
    loader.loadHierarchy(*r5);
    ASSERT_NE(r5->children[1], nullptr);
    EXPECT_EQ(r5->children[1]->name, "r51");
    EXPECT_EQ(r5->children[1]->level, 2);
    EXPECT_EQ(r5->children[1]->numPoints, 2u);
    // Once expanded, r5 has a point range of its own: 3 points of 20 bytes.
    EXPECT_EQ(r5->byteSize, 3 * 20);
    // The root box starts at (10, 20, 30) with a side of 8, so r5 starts 4 further in x and z.
    // Child 3 of r0 is the upper half in y and z but the lower in x, so its box ends at 10 + 2 =
    // 12 in x.
    EXPECT_EQ(r5->boxMin, (std::array<double, 3>{14, 20, 34}));
    EXPECT_EQ(root->children[0]->children[3]->boxMax, (std::array<double, 3>{12, 24, 34}));
}

TEST(PotreeHierarchyTest, TruncatedHierarchyReadsWhatItHolds) {
    NodeLoader loader(nullptr, Fixture("potree_truncated.h5"));
    ASSERT_TRUE(loader.open());
    PotreeOctree octree;
    PotreeNode* root = MakeRoot(octree, 88);
    loader.loadHierarchy(*root); // 50 bytes: two records, the root and r0; r5 has none
    // Of the 88 bytes asked for, 50 exist: 50 / 22 gives two whole records, and the 6 bytes left
    // over are dropped.
    EXPECT_EQ(octree.nodes.size(), 2u);
    EXPECT_EQ(root->children[0]->nodeType, 0);
    EXPECT_EQ(root->children[5], nullptr);
    // A chunk placed beyond the stream, or larger than it, reads nothing more than the stream.
    PotreeNode* r0 = root->children[0];
    // Turned back into a proxy by hand so that the loader has a chunk to fetch. That it is still a
    // proxy afterwards shows that no record was parsed for it.
    r0->nodeType = PotreeNode::PROXY;
    r0->hierarchyByteOffset = 1 << 20;
    r0->hierarchyByteSize = std::int64_t(1) << 40;
    loader.loadHierarchy(*r0);
    EXPECT_EQ(r0->nodeType, PotreeNode::PROXY);
    EXPECT_EQ(octree.nodes.size(), 2u);

    NodeLoader broken(nullptr, Fixture("potree_wrong_types.h5"));
    broken.open();
    PotreeOctree other;
    PotreeNode* otherRoot = MakeRoot(other, 88);
    ::PointCloudTest::LogCapture log;
    // Here the hierarchy dataset has the wrong element type, so the stream cannot be opened: the
    // loader logs that and leaves the root as the one node of the octree.
    broken.loadHierarchy(*otherRoot);
    EXPECT_TRUE(log.contains("NodeLoader::loadHierarchy() -> failed to open file")) << log.all();
    EXPECT_EQ(other.nodes.size(), 1u);
}

} // namespace
