// The streaming conversion of large PCD and PLY files: the job layer, the chunk cache and its
// source readers, the conversion stages and the manager that runs them.

#include "PointCloudTestSupport.h"

#include "Tarn/PointCloud/JobSystem.h"
#include "Tarn/PointCloud/PointBuffer.h"
#include "Tarn/PointCloud/PointCloudParallel.h"
#include "Tarn/PointCloud/PointCloudStreamingManager.h"
#include "Tarn/PointCloud/StreamingCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Under the address sanitizer an allocation it cannot serve ends the program unless told
// otherwise; the buffers' own answer to it (not valid) is what BuffersThatCannotBeAllocatedSaySo
// tests.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

namespace fs = std::filesystem;
using Tarn::JobSystem;
using Tarn::PointCloudStreamingManager;
using Tarn::PointRecord;
using Tarn::StreamingCache;
using Header = Tarn::PointCloudFileFormat::Header;
using ::PointCloudTest::LogCapture;
using ::PointCloudTest::PackedPoint;
using ::PointCloudTest::TempFolder;
// Takes the number of points to declare; the caller appends the body, at 16 bytes a point.
const auto PcdHeader = ::PointCloudTest::BinaryPcdHeader;
using Manager = PointCloudStreamingManager;

// Copies the value as it lies in memory. The PLY headers below declare little-endian data, so the
// tests rely on a little-endian host.
template <typename T> std::string Bytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Each property must be a whole line with its own line break, because end_header follows directly.
// The count is only declared here; the caller appends a body to match.
std::string PlyHeader(std::size_t n, const std::string& properties) {
    return "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) + "\n" +
           properties + "end_header\n";
}

// The cache goes to a private folder of the test; every test starts with an empty cache.
class Streaming : public ::testing::Test {
protected:
    // Every point of every chunk file of a source folder.
    static std::vector<PointRecord> ChunkPoints(const std::string& source) {
        // Chunks lie two levels down, as source/cell/chunk. Directory iteration has no fixed
        // order, so callers may compare counts and sums of the result, but not positions in it.
        std::vector<PointRecord> points;
        for (const auto& cell : fs::directory_iterator(source)) {
            for (const auto& chunk : fs::directory_iterator(cell.path())) {
                const std::string bytes = ::PointCloudTest::ReadFile(chunk.path().string());
                // The division drops an incomplete record at the end of a file, so a shortened
                // chunk shows up as a missing point.
                const std::size_t n = bytes.size() / sizeof(PointRecord);
                const std::size_t at = points.size();
                points.resize(at + n);
                std::memcpy(points.data() + at, bytes.data(), n * sizeof(PointRecord));
            }
        }
        return points;
    }

    // The next point of a fixed pseudo-random sequence in [0, scale) on each axis, added to `sum`.
    static void NextPoint(std::uint64_t& state, float scale, float v[3], double sum[3]) {
        for (int a = 0; a < 3; ++a) {
            // Unsigned arithmetic wraps modulo 2^64, so the same starting state gives the same
            // points in every run.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The shift leaves the top 24 bits, which a float holds exactly; divided by 2^24 they
            // give a fraction from 0 up to but not including 1.
            v[a] = float(state >> 40) / float(1 << 24) * scale;
            // Adds the rounded float that goes into the file, so the expected sum carries no error
            // from the scaling.
            sum[a] += v[a];
        }
    }

    // Compares sums because conversion reorders the points by cell. A lost or doubled point shows
    // clearly: among 200,000 points averaging 500 the sum is about 1e8, and one such point changes
    // it by 500 where the tolerance is about 1e-4.
    static void ExpectSums(const std::vector<PointRecord>& points, const double sum[3]) {
        double got[3] = {0, 0, 0};
        for (const PointRecord& p : points) {
            got[0] += p.x;
            got[1] += p.y;
            got[2] += p.z;
        }
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], sum[a], std::abs(sum[a]) * 1e-12);
    }

    // Must stay ahead of the two members below: members are initialised in the order of
    // declaration, and each takes its path from the one before.
    TempFolder folder;
    ::PointCloudTest::PrivateCache privateCache{folder.path};
    fs::path cache = privateCache.path;
};

TEST(JobSystem, ParentsWaitForChildrenAndParallelForCoversEveryItemOnce) {
    JobSystem jobs(3);
    std::atomic<int> done{0};
    // Has no work of its own and serves only to group the children. It is started last, so it
    // cannot complete while children are still being added.
    JobSystem::JobHandle parent = jobs.create(nullptr);
    for (int i = 0; i < 50; ++i) {
        JobSystem::JobHandle child = jobs.create(parent, [&jobs, &done] {
            // Nested waits on the pool's own threads must not starve it.
            JobSystem::JobHandle inner = jobs.create(nullptr, [&done] { ++done; });
            // Fifty jobs wait like this on three threads. If a wait merely blocked its thread,
            // three of them would hold the whole pool and no inner job could run.
            jobs.runAndWait(inner);
        });
        jobs.run(child);
    }
    jobs.runAndWait(parent);
    EXPECT_EQ(done.load(), 50);

    // Covers no items, a single one, one item more than a whole number of grains (65 = 4 * 16 + 1,
    // 1025 = 4 * 256 + 1), and very many ranges of the smallest size.
    for (const auto& [count, grain] : std::vector<std::pair<std::size_t, std::size_t>>{
                 {0, 16}, {1, 16}, {65, 16}, {1025, 256}, {100000, 1}}) {
        // Sized at construction because atomics can be neither copied nor moved; the elements
        // start at zero.
        std::vector<std::atomic<int>> seen(count);
        jobs.parallelFor(count, grain, [&seen](std::size_t b, std::size_t e) {
            // The range is half open. Counting each visit catches both an item left out and one
            // covered by two ranges.
            for (std::size_t i = b; i < e; ++i) ++seen[i];
        });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << count << " item " << i;
    }

    // A canceled group skips the jobs that have not started and still completes.
    JobSystem single(1);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    // Occupies the only thread until released, so none of the group's jobs can have started when
    // the group is canceled.
    single.run(single.create(nullptr, [&release] {
        while (!release) std::this_thread::yield();
    }));
    JobSystem::JobHandle group = single.create(nullptr);
    for (int i = 0; i < 5; ++i) single.run(single.create(group, [&ran] { ++ran; }));
    // Must come before the release. The other way round, the freed thread could run some of the
    // five jobs first.
    single.cancel(group);
    release = true;
    // Waiting on a canceled group must still return, even though its children were skipped.
    single.runAndWait(group);
    EXPECT_EQ(ran.load(), 0);
}

TEST_F(Streaming, FolderForIsPrivateStableAndNamedAfterTheSource) {
    const std::string a = StreamingCache::folderFor("/scans/hall/level1.pcd");
    ASSERT_FALSE(a.empty());
    // Asking again gives the same folder, which later tests use to find what the manager has
    // written.
    EXPECT_EQ(StreamingCache::folderFor("/scans/hall/level1.pcd"), a);
    const std::string process =
            (cache / "tessary" / "streaming" / std::to_string(::getpid())).string();
    // A search that may match only at position 0 is a test for a prefix. The name joins the parent
    // folder and the file name with the dot replaced, then adds a number: hall_level1_pcd_ and 0
    // to 999.
    EXPECT_EQ(a.rfind(process + "/hall_level1_pcd_", 0), 0u) << a;
    const int number = std::atoi(a.substr(a.rfind('_') + 1).c_str());
    EXPECT_GE(number, 0);
    EXPECT_LE(number, 999);
    struct stat info {};
    // lstat() looks at the entry itself, so a symbolic link in place of the folder would not pass
    // for its target.
    ASSERT_EQ(::lstat(a.c_str(), &info), 0);
    // The folder already exists when folderFor() returns, and only its owner can enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A path without a parent folder leaves that part of the name empty, hence the leading
    // underscore.
    const std::string bare = StreamingCache::folderFor("level2.ply");
    EXPECT_EQ(bare.rfind(process + "/_level2_ply_", 0), 0u) << bare;
    StreamingCache::forget("/scans/hall/level1.pcd", a);
    StreamingCache::forget("level2.ply", bare);
}

TEST_F(Streaming, CacheRootThroughASymbolicLinkIsRefused) {
    LogCapture log;
    const fs::path elsewhere = folder.path / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(cache / "tessary");
    ::chmod((cache / "tessary").c_str(), 0700);
    fs::create_directory_symlink(elsewhere, cache / "tessary" / "streaming");
    // An empty path is how a refusal is reported.
    EXPECT_TRUE(StreamingCache::folderFor("/x/linked.pcd").empty());
    // The refusal must come before anything is created through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(Streaming, SourceHeaderStatusesAndTruncationToWholeRecords) {
    EXPECT_EQ(StreamingCache::readSourceHeader(folder.write("a.txt", "1 2 3\n"),
                                               *std::make_unique<Header>()),
              Tarn::StreamingFailure::UnsupportedFormat);
    // This file and the next hold the same text, so the ending of the name alone decides which
    // header is expected and which failure is reported.
    EXPECT_EQ(StreamingCache::readSourceHeader(folder.write("bad.pcd", "nonsense\n"),
                                               *std::make_unique<Header>()),
              Tarn::StreamingFailure::InvalidPcdHeader);
    EXPECT_EQ(StreamingCache::readSourceHeader(folder.write("bad.ply", "nonsense\n"),
                                               *std::make_unique<Header>()),
              Tarn::StreamingFailure::InvalidPlyHeader);

    // 1000 bytes of body at 16 bytes a point hold 62 whole points.
    const std::string head = PcdHeader(62);
    // The number of points comes from the header and the end of the data from whole records: 1000
    // / 16 = 62.5, so 62 are kept.
    Header header{};
    ASSERT_EQ(StreamingCache::readSourceHeader(
                      folder.write("cut.pcd", head + std::string(1000, '\0')), header),
              Tarn::StreamingFailure::NoFailure);
    EXPECT_EQ(header.pointCount, 62u);
    EXPECT_EQ(header.dataBegin, head.size());
    // 62 * 16 = 992; the last 8 bytes of the body belong to no whole point and are left out.
    EXPECT_EQ(header.dataEnd, header.dataBegin + 992);
}

TEST_F(Streaming, SourceReadersFillMissingColourBytesAndReportBounds) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::uint8_t> color; // of the second point
    };
    const std::string xyzDouble = "property double x\nproperty double y\nproperty double z\n";
    const std::string rgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    auto doubles = [](double x, double y, double z) { return Bytes(x) + Bytes(y) + Bytes(z); };
    auto floats = [](float x, float y, float z) { return Bytes(x) + Bytes(y) + Bytes(z); };
    // The cases differ in the type of the coordinates, in the colour bytes and in a property
    // between the two that has to be skipped. Without colour a point becomes white, and a missing
    // fourth byte becomes 255. The packed PCD colour comes out as stored, blue first: 7, 8, 9 is
    // read as 9, 8, 7, and binning puts it in order later.
    const std::vector<Case> cases{
            {"double.ply",
             PlyHeader(2, xyzDouble) + doubles(-1, 2, 3) + doubles(4, -5, 6),
             {255, 255, 255, 255}},
            {"double_rgb.ply",
             PlyHeader(2, xyzDouble + rgb) + doubles(-1, 2, 3) + "abc" + doubles(4, -5, 6) + "def",
             {'d', 'e', 'f', 255}},
            {"float.ply",
             PlyHeader(2, "property float x\nproperty float y\nproperty float z\n") +
                     floats(-1, 2, 3) + floats(4, -5, 6),
             {255, 255, 255, 255}},
            {"skip.ply",
             PlyHeader(2,
                       "property float x\nproperty float y\nproperty float z\nproperty float nx\n" +
                               rgb) +
                     floats(-1, 2, 3) + Bytes(7.0f) + "abc" + floats(4, -5, 6) + Bytes(7.0f) +
                     "def",
             {'d', 'e', 'f', 255}},
            {"packed.pcd",
             PcdHeader(2) + PackedPoint(-1, 2, 3, 1, 2, 3) + PackedPoint(4, -5, 6, 7, 8, 9),
             {9, 8, 7, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.name, c.file);
        Header header{};
        ASSERT_EQ(StreamingCache::readSourceHeader(path, header),
                  Tarn::StreamingFailure::NoFailure);
        // The two readers are chosen together from the header, so both fit the same layout of
        // record.
        StreamingCache::BoundsReader bounds = nullptr;
        StreamingCache::PointReader reader = nullptr;
        ASSERT_TRUE(StreamingCache::chooseSourceReaders(header, bounds, reader));
        // Room for three although the files hold two: the last check of the loop asks for one
        // point too many.
        PointRecord points[3];
        ASSERT_TRUE(reader(path, 2, header.dataBegin, header.colorSize, header.offset, points));
        EXPECT_EQ(points[1].x, 4.0f);
        EXPECT_EQ(points[1].y, -5.0f);
        EXPECT_EQ(points[1].z, 6.0f);
        EXPECT_EQ(std::vector<std::uint8_t>(points[1].color, points[1].color + 4), c.color);
        const auto box = bounds(path, 2, header.dataBegin, header.colorSize, header.offset);
        // Each axis is taken on its own, so the corners mix the two points: x and y of the minimum
        // come from different ones.
        EXPECT_EQ(box.first, filament::math::float3(-1, -5, 3));
        EXPECT_EQ(box.second, filament::math::float3(4, 2, 6));
        const auto none = bounds(path, 0, header.dataBegin, header.colorSize, header.offset);
        // With no points the box is inverted. Merging it with another box by minimum and maximum
        // leaves that other box unchanged.
        EXPECT_EQ(none.first, filament::math::float3(FLT_MAX));
        EXPECT_EQ(none.second, filament::math::float3(-FLT_MAX));
        const auto missing =
                bounds(path + ".gone", 2, header.dataBegin, header.colorSize, header.offset);
        // A file that cannot be opened gives a zero box, which differs from the inverted box of an
        // empty range.
        EXPECT_EQ(missing.first, filament::math::float3(0.0f));
        EXPECT_EQ(missing.second, filament::math::float3(0.0f));
        // A short file gives no points rather than garbage.
        EXPECT_FALSE(reader(path, 3, header.dataBegin, header.colorSize, header.offset, points));
    }

    // Float coordinates with eight bytes of colour fit no reader, and the choice must fail instead
    // of picking a near match.
    Header wide{};
    wide.xSize = wide.ySize = wide.zSize = 4;
    wide.colorSize = 8;
    StreamingCache::BoundsReader bounds = nullptr;
    StreamingCache::PointReader reader = nullptr;
    EXPECT_FALSE(StreamingCache::chooseSourceReaders(wide, bounds, reader));
}

TEST_F(Streaming, SweepRemovesEndedProcessesOnlyAndNeverFollowsLinks) {
    const fs::path root = folder.path / "root";
    const fs::path outside = folder.path / "outside";
    fs::create_directories(outside / "keep");
    const std::string dead = std::to_string(INT_MAX - 7); // no such process
    // The running process must keep its own folder, whatever else is swept.
    fs::create_directories(root / std::to_string(::getpid()) / "src");
    // Nested, so that removal has to go through the whole tree.
    fs::create_directories(root / dead / "src_1" / "5");
    fs::create_directories(root / "notes");
    // The name starts with the number of an ended process, so the entry is due for removal; the
    // link itself has to go without its target being emptied.
    fs::create_directory_symlink(outside, root / (std::to_string(INT_MAX - 9) + "_link"));
    // Signalling this process without the rights fails with a permission error, which still proves
    // that it exists. Root would get no such error, so the case is left out there.
    if (::geteuid() != 0) fs::create_directories(root / "1"); // init: alive, not ours to signal

    // The result counts the process folders that were kept: our own, and that of process 1 where
    // it was made. The folder notes stays too but is not counted.
    EXPECT_EQ(Manager::sweep(root.string()), ::geteuid() != 0 ? 2 : 1);
    EXPECT_TRUE(fs::exists(root / std::to_string(::getpid()) / "src"));
    EXPECT_FALSE(fs::exists(root / dead));
    // symlink_status() does not follow the link, so this asks about the link and not about the
    // folder it points to.
    EXPECT_FALSE(fs::symlink_status(root / (std::to_string(INT_MAX - 9) + "_link")).type() ==
                 fs::file_type::symlink);
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_TRUE(fs::exists(root / "notes"));

    // With nothing kept the root goes only when nothing else is left in it.
    const fs::path lone = folder.path / "lone";
    fs::create_directories(lone / dead);
    // Zero kept and an empty root together let the root itself be removed.
    EXPECT_EQ(Manager::sweep(lone.string()), 0);
    EXPECT_FALSE(fs::exists(lone));
}

TEST(StreamingStages, BuffersThatCannotBeAllocatedSaySo) {
    // Sizes near the top of the address space once wrapped to a small allocation that claimed them.
    for (const std::size_t bytes : {SIZE_MAX, SIZE_MAX - 1000, SIZE_MAX / 2}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(Tarn::ByteBuffer(bytes).valid());
        // At 16 bytes a point, SIZE_MAX / 8 points need about twice SIZE_MAX bytes. The product
        // does not fit in size_t, so it has to be checked before it is used as a size.
        EXPECT_FALSE(Tarn::PointBuffer(bytes / 8).valid());
    }
    Tarn::ByteBuffer empty(0);
    // A size of zero is a valid buffer and must not be mistaken for a failed allocation.
    EXPECT_TRUE(empty.valid());
    Tarn::ByteBuffer bytes(100);
    ASSERT_TRUE(bytes.valid());
    bytes.data()[99] = 7;
    Tarn::ByteBuffer moved = std::move(bytes);
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_EQ(moved.data()[99], 7);
    // Moving hands over the block and leaves the source with null, so only one of the two still
    // owns it.
    EXPECT_EQ(bytes.data(), nullptr);
}

// Freed arrays are kept for the next ones of about their size, never for larger ones: a kept
// block smaller than the request would be written past its end.
TEST(StreamingStages, FreedBuffersServeOnlyRequestsTheyCanHold) {
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    struct Case {
        const char* name;
        std::size_t freed, requested; // bytes
        bool reused;
    };
    Tarn::PointBuffer::releaseKept(); // nothing kept by earlier tests answers first
    // A point array takes a freed block of bytes in the same way.
    const void* freed = nullptr;
    {
        Tarn::ByteBuffer bytes(10 * kMiB);
        // The address is kept only for comparison and is never read through once the buffer is
        // gone.
        freed = bytes.data();
    }
    {
        // The same number of bytes expressed in points: 10 MiB / 16 = 655,360.
        Tarn::PointBuffer points(10 * kMiB / sizeof(PointRecord));
        EXPECT_EQ(static_cast<const void*>(points.data()), freed);
    }
    // With huge pages of 2 MiB, 22 MiB fill 11 of them and 21 MiB + 1 byte also needs 11, so that
    // block is reused. One byte over 22 MiB needs a twelfth. A request for 20 MiB is less than
    // half of 46 MiB and gets a block of its own.
    const Case cases[] = {
            {"the same size", 22 * kMiB, 22 * kMiB, true},
            {"a little less, in the same huge pages", 22 * kMiB, 21 * kMiB + 1, true},
            {"more than the block holds", 22 * kMiB, 22 * kMiB + 1, false},
            {"less than half the block", 46 * kMiB, 20 * kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing kept, so the block freed just below is the only candidate.
        Tarn::PointBuffer::releaseKept();
        {
            Tarn::ByteBuffer first(c.freed);
            ASSERT_TRUE(first.valid());
            freed = first.data();
        }
        Tarn::ByteBuffer second(c.requested);
        ASSERT_TRUE(second.valid());
        // A block that is kept still occupies its address, so a fresh allocation has to lie
        // elsewhere.
        EXPECT_EQ(second.data() == freed, c.reused);
        second.data()[c.requested - 1] = 1; // the whole request is there
    }
    // Gives the last blocks back so that later tests do not start with them.
    Tarn::PointBuffer::releaseKept();
}

// The loaders split their loops over the cores the thread may run on, not every core of the
// machine: held to one core they use one thread.
TEST(StreamingStages, LoaderThreadsFollowTheCoresAllowed) {
    const ::PointCloudTest::CoreScope cores;
    ASSERT_TRUE(cores.read());
    ASSERT_TRUE(cores.holdToOneCore());
    // Read while the thread is held to one core, and compared only after the cores are allowed
    // again.
    const unsigned held = Tarn::PointCloudThreadCount();
    ASSERT_TRUE(cores.allowAll());
    EXPECT_EQ(held, 1u);
    // The count follows the allowed cores but stays between 1 and 8: four cores give 4 threads,
    // sixteen give 8.
    EXPECT_EQ(Tarn::PointCloudThreadCount(), unsigned(std::clamp(cores.allowedCount(), 1, 8)));
}

TEST(StreamingStages, BinningHandlesFlatCloudsFacesAndColourOrder) {
    Tarn::PointCloudInfo info;
    info.bMin = {0, 0, 5};
    // A cell size of zero would mean dividing 0 by 0 along z. The first point's key of 0 below
    // shows that a flat axis gives index 0.
    info.bUnit = {1, 1, 0}; // flat along z
    info.sections = {2, 2, 1};
    // One point inside the first cell, one on the maximum face in x and y, and one to the left of
    // the box.
    std::vector<PointRecord> points{{0.5f, 0.5f, 5.0f, {10, 20, 30, 0}},
                                    {2.0f, 2.0f, 5.0f, {1, 2, 3, 0}},
                                    {-0.5f, 0.5f, 5.0f, {0, 0, 0, 0}}};
    Header::Information::Color bgr;
    // The names are given in the order of the stored bytes, so byte 0 is blue here.
    Tarn::PointCloudFileFormat::fillColor(bgr, {"blue", "green", "red"});
    std::uint32_t keys[3];
    // Writes one key per point and also rewrites the colours in place as red, green, blue and 255.
    Tarn::binPoints(points.data(), 0, points.size(), info, bgr, keys);
    EXPECT_EQ(keys[0], 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(points[0].color, points[0].color + 4),
              (std::vector<std::uint8_t>{30, 20, 10, 255}));
    // Each axis takes ten bits of the key. At 2.0 with cells of size 1 the index is 2, one past
    // the last section, and the point is kept, not dropped.
    EXPECT_EQ(keys[1], 2u | 2u << 10);      // on the maximum face: index == sections
    EXPECT_EQ(keys[2], Tarn::kOutsideGrid); // left of the box: dropped
    // Thousands are set apart by an apostrophe, and the second argument is the number of decimals.
    EXPECT_EQ(Tarn::formatSeconds(1234.5, 2), "1'234.50");
}

TEST(StreamingStages, PublishingSkipsCellsTheWriterNeverReached) {
    Manager::Internal entry;
    entry.info.bMin = {0, 0, 0};
    entry.info.bUnit = {1, 1, 1};
    entry.info.sections = {2, 2, 2};
    // Publishing the last batch from this state is what moves the entry to Complete.
    entry.state = Manager::LastBatchConverted;
    // The records give key, index in the cell, number of points and whether the chunk was written.
    // The empty one in the middle stands for a cell that was never reached; were it not skipped, a
    // chunk for key 0 would appear.
    entry.batches.push_back({{1, 0, 7, true}, {}, {3, 0, 2, true}});
    Manager::publishChunks(entry);
    EXPECT_EQ(entry.state.load(), Manager::Complete);
    ASSERT_EQ(entry.snapshots.size(), 1u);
    EXPECT_EQ(entry.snapshots[0], (Tarn::ChunkCounts{{1, 1}, {3, 1}}));
    EXPECT_EQ(entry.cells[1][0]->pointCount, 7u);
    // Key 1 is index 1 along x, so the centre lies at 0 + (1 + 0.5) * 1 = 1.5.
    EXPECT_DOUBLE_EQ(entry.cells[1][0]->center.x, 1.5);
    // Publishing uses the batch up, so it cannot be published twice.
    EXPECT_TRUE(entry.batches.empty());
}

TEST_F(Streaming, CubeCornersBecomeEightCellsOfOneChunkEach) {
    std::string body;
    // The three low bits of i are x, y and z, which gives each corner of the unit cube once.
    for (int i = 0; i < 8; ++i)
        body += PackedPoint(float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1), 1, 2, 3);
    const std::string path = folder.write("cube.pcd", PcdHeader(8) + body);
    JobSystem jobs(2);
    Manager manager;
    ASSERT_TRUE(manager.request(path));
    // False means that no new conversion was started, yet the caller still counts as a user: two
    // releases are needed below.
    EXPECT_FALSE(manager.request(path)); // a second user shares the conversion
    manager.execute(jobs);
    manager.waitIdle();

    EXPECT_EQ(manager.stateOf(path), Manager::Complete);
    EXPECT_EQ(manager.getProgress(path), 1.0f);
    Tarn::PointCloudInfo info;
    manager.getInformation(path, info);
    EXPECT_EQ(info.bMax, filament::math::float3(1.0f));
    EXPECT_EQ(info.colored, 1u);
    const Manager::ChunkSnapshot snapshot = manager.getChunkSnapshot(path);
    ASSERT_EQ(snapshot.counts.size(), 8u);
    const std::string source = StreamingCache::folderFor(path);
    int cells = 0;
    for (const auto& cell : fs::directory_iterator(source)) {
        ++cells;
        // One record of 16 bytes in the cell's first chunk, which is file 0.
        EXPECT_EQ(fs::file_size(cell.path() / "0"), 16u);
        // The folder of a cell is named after its key in decimal, so the name leads back to the
        // entry in the table.
        const auto key = std::uint32_t(std::stoul(cell.path().filename().string()));
        EXPECT_EQ(snapshot.counts.at(key), 1u);
        // Asks for five chunks where one exists; the range is cut to what is there.
        const auto chunks = Manager::copyChunks(snapshot, key, 0, 5); // only what exists
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].pointCount, 1u);
    }
    EXPECT_EQ(cells, 8);
    // The order of the points is not fixed, but all eight have the same colour, so checking the
    // first is enough.
    const std::vector<PointRecord> points = ChunkPoints(source);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(points[0].color, points[0].color + 4),
              (std::vector<std::uint8_t>{
                      1, 2, 3, 255})); // the packed word's bytes come out red, green, blue

    manager.release(path);
    EXPECT_EQ(manager.stateOf(path), Manager::Complete); // one user remains
    manager.release(path);
    // The last release stops the work, so the test waits before it looks at what is left; a path
    // that is no longer held has state 0.
    manager.waitIdle();
    EXPECT_EQ(manager.stateOf(path), 0);
    // The snapshot was taken before the release and shares the table of cells, so it can still be
    // asked and answers with nothing.
    EXPECT_TRUE(Manager::copyChunks(snapshot, 0, 0, 1)
                        .empty()); // the stop emptied the table under its lock
}

// With no cache folder nothing can be written or drawn: the conversion ends failed and says why.
TEST_F(Streaming, ACacheFolderThatCannotBeMadeFailsTheConversion) {
    LogCapture log;
    // A file where the cache home should be: no folder can be made under it, even by root.
    const std::string blocked = folder.write("not-a-folder", "x");
    ::setenv("XDG_CACHE_HOME", blocked.c_str(), 1);
    const std::string path =
            folder.write("hall.pcd", PcdHeader(1) + PackedPoint(1.0f, 2.0f, 3.0f, 1, 2, 3));
    JobSystem jobs(1);
    Manager manager;
    // The request is accepted even so; the failure only appears once the conversion runs.
    ASSERT_TRUE(manager.request(path));
    manager.execute(jobs);
    manager.waitIdle();
    EXPECT_EQ(manager.stateOf(path), Manager::Failed);
    EXPECT_LT(manager.getProgress(path), 1.0f);
    EXPECT_TRUE(log.contains("[Streaming][hall] The cache folder cannot be made.")) << log.all();
    // A failed conversion has no table of cells, so callers have to test for it before using the
    // snapshot.
    EXPECT_FALSE(manager.getChunkSnapshot(path).cells);
    // A failed entry still has its user and is released like any other.
    manager.release(path);
    manager.waitIdle();
}

TEST_F(Streaming, ConversionKeepsEveryPointAndReleasingOneCloudLeavesTheOthers) {
    // Enough points for several bin jobs and more than 64 cells (the parallel writer).
    const std::size_t n = 200000;
    std::string
            pcd = PcdHeader(n),
            ply = PlyHeader(
                    n,
                    "property float x\nproperty float y\nproperty float z\nproperty uchar blue\nproperty uchar green\n"
                    "property uchar red\n");
    double sum[3] = {0, 0, 0};
    // A fixed start makes the points, and with them the sums and cells, the same in every run.
    std::uint64_t state = 5;
    for (std::size_t i = 0; i < n; ++i) {
        float v[3];
        NextPoint(state, 1000.0f, v, sum);
        // Both files get the same points, so one expected sum serves for both. Only the layout of
        // the colours differs.
        pcd += PackedPoint(v[0], v[1], v[2], 1, 2, 3);
        ply += Bytes(v[0]) + Bytes(v[1]) + Bytes(v[2]) + std::string{char(9), char(8), char(7)};
    }
    const std::string pcdPath = folder.write("big.pcd", pcd);
    const std::string plyPath = folder.write("big.ply", ply);
    // Same contents as the first file; it is given up before it can be relied on to finish.
    const std::string dropped = folder.write("dropped.pcd", pcd);
    // A folder of an editor that was killed mid-conversion.
    const fs::path stale =
            fs::path(StreamingCache::root()) / std::to_string(INT_MAX - 3) / "x_y_pcd_1" / "0";
    // Made before execute(), under the number of a process that does not exist, so the first sweep
    // has something to remove.
    fs::create_directories(stale);

    LogCapture log;
    JobSystem jobs(3);
    Manager manager;
    ASSERT_TRUE(manager.request(pcdPath));
    ASSERT_TRUE(manager.request(dropped));
    ASSERT_TRUE(manager.request(plyPath));
    manager.execute(jobs);
    EXPECT_FALSE(fs::exists(stale)); // swept when the worker starts
    // The release may come before, during or after this file's conversion. Whichever it is, its
    // state has to end at 0 and the other two files must complete.
    manager.release(dropped);
    manager.waitIdle();

    EXPECT_EQ(manager.stateOf(dropped), 0);
    for (const std::string& path : {pcdPath, plyPath}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(manager.stateOf(path), Manager::Complete) << log.all();
        ASSERT_TRUE(fs::is_directory(StreamingCache::folderFor(path)))
                << StreamingCache::folderFor(path) << log.all();
        const std::vector<PointRecord> points = ChunkPoints(StreamingCache::folderFor(path));
        ASSERT_EQ(points.size(), n);
        ExpectSums(points, sum);
        // The table in memory is checked on its own, since it could disagree with the files that
        // were just read.
        std::uint64_t total = 0;
        for (const auto& [key, count] : manager.getChunkSnapshot(path).counts) {
            for (const auto& chunk :
                 Manager::copyChunks(manager.getChunkSnapshot(path), key, 0, count)) {
                total += chunk.pointCount;
            }
        }
        EXPECT_EQ(total, n);
        // Every point sits in the file of its own cell.
        Tarn::PointCloudInfo info;
        manager.getInformation(path, info);
        // Bins every stored record again with the published grid and counts those whose key is not
        // the name of their folder.
        std::size_t misplaced = 0;
        for (const auto& cell : fs::directory_iterator(StreamingCache::folderFor(path))) {
            const auto key = std::uint32_t(std::stoul(cell.path().filename().string()));
            for (const auto& chunk : fs::directory_iterator(cell.path())) {
                const std::string bytes = ::PointCloudTest::ReadFile(chunk.path().string());
                std::vector<PointRecord> records(bytes.size() / sizeof(PointRecord));
                std::memcpy(records.data(), bytes.data(), records.size() * sizeof(PointRecord));
                std::vector<std::uint32_t> keys(records.size());
                Header::Information::Color packed;
                // Only affects the colour bytes of this local copy; the keys depend on the
                // positions alone.
                packed.packed = true;
                Tarn::binPoints(records.data(), 0, records.size(), info, packed, keys.data());
                misplaced += std::size_t(std::count_if(keys.begin(), keys.end(),
                                                       [key](auto k) { return k != key; }));
            }
        }
        EXPECT_EQ(misplaced, 0u);
    }
    // Colour channels stored blue, green, red come out red, green, blue.
    const PointRecord first = ChunkPoints(StreamingCache::folderFor(plyPath))[0];
    // Every point of the file was written as 9, 8, 7, so whichever comes first will do.
    EXPECT_EQ(std::vector<std::uint8_t>(first.color, first.color + 4),
              (std::vector<std::uint8_t>{7, 8, 9, 255}));
    // The log uses the file name without its ending, so big.pcd and big.ply share this label.
    EXPECT_TRUE(log.contains("[Streaming][big] The data has been processed, reaching 100.00%"))
            << log.all();

    // The last release stops the worker, which sweeps again.
    fs::create_directories(stale);
    manager.release(pcdPath);
    manager.release(plyPath);
    manager.waitIdle();
    // Two levels above the cell folder is the folder of the ended process, which has to go as a
    // whole.
    EXPECT_FALSE(fs::exists(stale.parent_path().parent_path()));
    // The sweep that ends the work spares the running process, as the one at the start does.
    EXPECT_TRUE(fs::exists(cache / "tessary" / "streaming" / std::to_string(::getpid())));
}

TEST_F(Streaming, EveryBatchAddsTheNextChunkToEachCellItTouches) {
    // Three batches (140,000 + 140,000 + 20,000 points) of several bins each, through arrays the
    // manager keeps from batch to batch.
    const std::size_t n = 300000;
    std::string pcd = PcdHeader(n);
    double sum[3] = {0, 0, 0};
    std::uint64_t state = 11;
    for (std::size_t i = 0; i < n; ++i) {
        float v[3];
        NextPoint(state, 100.0f, v, sum);
        pcd += PackedPoint(v[0], v[1], v[2], 1, 2, 3);
    }
    const std::string path = folder.write("batches.pcd", pcd);
    JobSystem jobs(3);
    // The argument is the number of points in a batch: 300,000 = 2 * 140,000 + 20,000, hence three
    // batches.
    Manager manager(140000);
    ASSERT_TRUE(manager.request(path));
    manager.execute(jobs);
    manager.waitIdle();
    ASSERT_EQ(manager.stateOf(path), Manager::Complete);

    const Manager::ChunkSnapshot snapshot = manager.getChunkSnapshot(path);
    const std::string source = StreamingCache::folderFor(path);
    ASSERT_GT(snapshot.counts.size(), 64u); // the writers run in parallel
    std::size_t cellsOfThree = 0;
    std::uint64_t total = 0;
    for (const auto& [key, count] : snapshot.counts) {
        SCOPED_TRACE(key);
        const std::vector<Tarn::StreamingChunk> chunks =
                Manager::copyChunks(snapshot, key, 0, count);
        ASSERT_EQ(chunks.size(), count);
        // A batch adds at most one chunk to a cell, so three batches cannot give more than three.
        ASSERT_LE(count, 3u);
        cellsOfThree += count == 3;
        // Chunk k of a cell is file k of its folder, and holds what its record says.
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            // The numbers run without gaps, even when a batch had no point for the cell: the next
            // chunk takes the next free number.
            EXPECT_EQ(chunks[k].index, k);
            const fs::path file = fs::path(source) / std::to_string(key) / std::to_string(k);
            ASSERT_TRUE(fs::exists(file));
            // The size ties the record in memory to the file: a chunk of 100 points has to be 1600
            // bytes long.
            EXPECT_EQ(fs::file_size(file), chunks[k].pointCount * sizeof(PointRecord));
            total += chunks[k].pointCount;
        }
        // No file may exist past the last recorded chunk, which would hold points the table does
        // not know.
        EXPECT_FALSE(fs::exists(fs::path(source) / std::to_string(key) / std::to_string(count)));
    }
    // Not every cell has to get three: the last batch is small and may miss some. More than half
    // is enough to show that the batches add up.
    EXPECT_GT(cellsOfThree, snapshot.counts.size() / 2);
    EXPECT_EQ(total, n);
    const std::vector<PointRecord> points = ChunkPoints(source);
    ASSERT_EQ(points.size(), n);
    ExpectSums(points, sum);
    manager.release(path);
    manager.waitIdle();
}

TEST_F(Streaming, HeaderFailuresAreLoggedAndLeaveTheQueue) {
    LogCapture log;
    JobSystem jobs(1);
    Manager manager;
    const std::string text = folder.write("notes.txt", "1 2 3\n");
    // The header is complete but declares the ascii form, and the file ends as a failure.
    const std::string broken = folder.write("broken.ply", "ply\nformat ascii 1.0\nend_header\n");
    // request() accepts any path, because the header is only read once the work starts.
    ASSERT_TRUE(manager.request(text));
    ASSERT_TRUE(manager.request(broken));
    manager.execute(jobs);
    // Returns although no file was converted, so a failed header must not hold up the queue.
    manager.waitIdle();
    EXPECT_EQ(manager.stateOf(text), Manager::Failed);
    EXPECT_EQ(manager.stateOf(broken), Manager::Failed);
    EXPECT_TRUE(log.contains("[Streaming][notes] Unsupported file format.")) << log.all();
    EXPECT_TRUE(log.contains("[Streaming][broken] Failed to call PLY file.")) << log.all();
    Tarn::PointCloudInfo info;
    // A marker value: it shows whether the call wrote to the structure at all.
    info.radius = 3.0f;
    manager.getInformation("/never/requested.pcd", info);
    // For an unknown path the caller's structure is left as it was, unlike the failed file below.
    EXPECT_EQ(info.radius, 3.0f);
    manager.getInformation(text, info); // a failed file has the all-zero information
    EXPECT_EQ(info.radius, 0.0f);
    EXPECT_FALSE(manager.getChunkSnapshot(text).cells);
    EXPECT_EQ(manager.getProgress("/never/requested.pcd"), 0.0f);
}

} // namespace
