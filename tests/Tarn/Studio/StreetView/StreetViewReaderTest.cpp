// Street-view files (HDF5) of each layout version, written with h5py: the header, the poses
// turned into viewer objects, intrinsics, images raw, PNG and JPEG, and broken files.

#include "Core/LogCapture.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/StreetView/StreetView.h"
#include "Tarn/Studio/StreetView/StreetViewReader.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using filament::math::double3;
using Tarn::Studio::StreetView;
using TarnTest::LogCapture;

std::string Fixture(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/streetview/" + name;
}

// Pixel (row r, column c) of every fixture image.
std::vector<std::uint8_t> Expected() {
    std::vector<std::uint8_t> p;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c)
            p.insert(p.end(), {std::uint8_t(60 * c), std::uint8_t(100 * r), 200, 255});
    }
    return p;
}

double3 Base(const StreetView::Object& object) { return object.marker.shape.vertices.at(0); }

// A viewer on a context of Filament's no-op backend.
struct TestViewer {
    std::unique_ptr<Tarn::Context> context =
            std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    StreetView& viewer = *StreetView::create(context.get());
    ~TestViewer() { context->destroy(&viewer); }
};

TEST(StreetViewReaderTest, LayoutZeroReadsTheFirstCapturesWithOnePositionEach) {
    TestViewer viewerHolder;
    StreetView& viewer = viewerHolder.viewer;
    StreetView::Reader reader(Fixture("v0.sv"), viewer);
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.imageWidth, 4);
    EXPECT_EQ(reader.imageHeight, 2);
    EXPECT_EQ(reader.compression, "none");
    EXPECT_EQ(reader.convertedToYUp, 1);
    // num_timestamps 2: t0 and t1 of t0..t2; two cameras each, in name order.
    ASSERT_EQ(viewer.objectCount(), 4u);
    const StreetView::Object& first = *viewer.objectAt(0);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.imageName, "cam_a");
    EXPECT_EQ(first.captureName, "t0");
    EXPECT_EQ(first.captureIndex, 0);
    EXPECT_EQ(first.width, 4);
    EXPECT_EQ(first.intrinsics, (std::array<double, 4>{100, 101, 2, 1}));
    EXPECT_NE(first.flags & StreetView::kMarkerBoundsStale, 0u);
    EXPECT_EQ(viewer.objectAt(1)->intrinsics, (std::array<double, 4>{}));
    EXPECT_EQ(viewer.objectAt(3)->id, 4);
    ASSERT_NE(viewer.findObject(1), nullptr);
    EXPECT_EQ(viewer.findObject(1)->size(), 2u);
    EXPECT_EQ(viewer.findObject(2), nullptr);
    // Positions (i, 2, 3) in z-up become (i, 3, -2); the centre is the middle of their box.
    EXPECT_EQ(viewer.centre, double3(0.5, 3.0, -2.0));

    std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);
    EXPECT_TRUE(reader.readImage(pixels.data(), "cam_a", "t1"));
    EXPECT_EQ(pixels, Expected());
    LogCapture log;
    std::vector<std::uint8_t> untouched(4 * 2 * 4, 7);
    EXPECT_FALSE(reader.readImage(untouched.data(), "cam_b", "t1")); // no such dataset
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(32, 7));
}

TEST(StreetViewReaderTest, LayoutsOneAndTwoPlaceEveryCamera) {
    TestViewer oneHolder;
    StreetView& one = oneHolder.viewer;
    StreetView::Reader v1(Fixture("v1.sv"), one);
    ASSERT_TRUE(v1.open()); // 64-bit header integers
    EXPECT_EQ(v1.imageWidth, 4);
    EXPECT_EQ(v1.compression, "png");
    ASSERT_EQ(one.objectCount(), 1u);
    EXPECT_EQ(one.centre, double3(1, 3, -2));

    TestViewer twoHolder;

    StreetView& two = twoHolder.viewer;
    StreetView::Reader v2(Fixture("v2.sv"), two);
    ASSERT_TRUE(v2.open());
    ASSERT_EQ(two.objectCount(), 2u);
    EXPECT_EQ(two.centre, double3(1, 2, 3)); // poses are used as stored
    // Both markers have their outline; the second starts 0.4 along +z (the third column) from
    // its translation.
    ASSERT_GE(two.objectAt(1)->marker.shape.vertices.size(), 7u);
    EXPECT_NE(Base(*two.objectAt(0)), Base(*two.objectAt(1)));
}

TEST(StreetViewReaderTest, EncodedImagesDecodeOrFail) {
    TestViewer oneHolder, twoHolder;
    StreetView& one = oneHolder.viewer;
    StreetView& two = twoHolder.viewer;
    StreetView::Reader png(Fixture("v1.sv"), one), jpg(Fixture("v2.sv"), two);
    ASSERT_TRUE(png.open());
    ASSERT_TRUE(jpg.open());
    std::vector<std::uint8_t> pixels(32, 0);
    EXPECT_TRUE(png.readImage(pixels.data(), "cam", "t0"));
    EXPECT_EQ(pixels, Expected());
    std::fill(pixels.begin(), pixels.end(), 0);
    EXPECT_TRUE(jpg.readImage(pixels.data(), "a", "t0"));
    const std::vector<std::uint8_t> expected = Expected();
    // JPEG is lossy (and subsamples colour on so small an image): near, with opaque alpha.
    for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(pixels[i], expected[i], 64) << i;
    for (std::size_t i = 3; i < pixels.size(); i += 4) EXPECT_EQ(pixels[i], 255);
    LogCapture log;
    EXPECT_FALSE(jpg.readImage(pixels.data(), "b", "t0"));
    EXPECT_TRUE(log.contains("image does not decode")) << log.all();
}

TEST(StreetViewReaderTest, BrokenFiles) {
    {
        TestViewer viewerHolder;
        StreetView& viewer = viewerHolder.viewer;
        LogCapture log;
        StreetView::Reader reader(Fixture("v3.sv"), viewer);
        EXPECT_FALSE(reader.open());
        EXPECT_TRUE(log.contains(".sv file version is 3, and it is not supported currently."))
                << log.all();
        EXPECT_EQ(viewer.objectCount(), 0u);
        std::vector<std::uint8_t> pixels(32, 0);
        EXPECT_FALSE(reader.readImage(pixels.data(), "cam", "t0"));
    }
    // The HDF5 library crashes on their structure (the second by reading memory it never wrote
    // when it lists the root's attributes): the first look, in a child process, finds their
    // attribute records damaged before the library reads them.
    for (const char* file :
         {"damaged.sv", "damaged/attribute_close.sv", "damaged/attribute_exists_use_after_free.sv",
          "damaged/attribute_name_unended.sv", "damaged/attribute_space_beyond_message.sv"}) {
        TestViewer viewerHolder;
        StreetView& viewer = viewerHolder.viewer;
        LogCapture log;
        const ssize_t open = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
        StreetView::Reader reader(Fixture(file), viewer);
        EXPECT_FALSE(reader.open()) << file;
        EXPECT_TRUE(log.contains("Hdf5FileCheck::check() -> damaged file : ")) << file << "\n"
                                                                               << log.all();
        EXPECT_EQ(viewer.objectCount(), 0u);
        std::vector<std::uint8_t> pixels(32, 0);
        EXPECT_FALSE(reader.readImage(pixels.data(), "cam", "t0"));
        // The refusal left nothing of the library open.
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), open) << file;
    }
    for (const char* file : {"no_images.sv", "missing.sv", "make_streetview.py"}) {
        TestViewer viewerHolder;
        StreetView& viewer = viewerHolder.viewer;
        const ssize_t open = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
        StreetView::Reader reader(Fixture(file), viewer);
        EXPECT_FALSE(reader.open()) << file;
        EXPECT_EQ(viewer.objectCount(), 0u);
        // The refusal closed every identifier it opened.
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), open) << file;
    }
    {
        // Wrong types are refused, not read into the fields.
        TestViewer viewerHolder;
        StreetView& viewer = viewerHolder.viewer;
        LogCapture log;
        StreetView::Reader reader(Fixture("bad_types.sv"), viewer);
        ASSERT_TRUE(reader.open());
        EXPECT_EQ(reader.imageWidth, 0);
        EXPECT_EQ(reader.compression, "none");
        EXPECT_TRUE(reader.intrinsics.empty());
        ASSERT_EQ(viewer.objectCount(), 1u);
        EXPECT_EQ(viewer.centre,
                  double3(0.0)); // the string position and the short direction were not taken
        std::vector<std::uint8_t> pixels(32, 0);
        EXPECT_FALSE(reader.readImage(pixels.data(), "cam", "t0"));
    }
    {
        TestViewer viewerHolder;
        StreetView& viewer = viewerHolder.viewer;
        LogCapture log;
        StreetView::Reader reader(Fixture("odd_compression.sv"), viewer);
        ASSERT_TRUE(reader.open());
        std::vector<std::uint8_t> pixels(32, 0);
        EXPECT_FALSE(reader.readImage(pixels.data(), "a", "t0"));
        EXPECT_TRUE(log.contains("unknown compression : webp")) << log.all();
    }
}

// Extents a file declares beyond what it can hold (a few kilobytes each) are refused before
// anything is allocated: an encoded image of 2^31 bytes once allocated and zeroed 2 GiB for each
// camera; sides beyond the decoder's leave the file without images.
TEST(StreetViewReaderTest, ImagesBeyondTheFileAreNotAllocated) {
    const struct {
        const char* file;
        const char* capture;
        const char* image;
    } beyond[] = {{"huge_encoded.sv", "t0", "cam"}, {"huge_raw.sv", "t0", "cam"}};
    for (const auto& c : beyond) {
        TestViewer viewerHolder;
        StreetView::Reader reader(Fixture(c.file), viewerHolder.viewer);
        ASSERT_TRUE(reader.open()) << c.file;
        ASSERT_EQ(viewerHolder.viewer.objectCount(), 1u) << c.file;
        LogCapture log;
        std::vector<std::uint8_t> pixels(std::size_t(reader.imageWidth) * reader.imageHeight * 4);
        EXPECT_FALSE(reader.readImage(pixels.data(), c.image, c.capture)) << c.file;
        EXPECT_TRUE(
                log.contains(std::string("image ") + c.image + " claims more than the file holds"))
                << c.file << "\n"
                << log.all();
    }
    {
        // The file holds its 128 MiB image (deflated, every chunk written), but a 4 x 2 picture
        // is never encoded in that much: refused before anything is allocated or inflated.
        TestViewer viewerHolder;
        StreetView::Reader reader(Fixture("oversized_encoded.sv"), viewerHolder.viewer);
        ASSERT_TRUE(reader.open());
        LogCapture log;
        std::vector<std::uint8_t> pixels(std::size_t(reader.imageWidth) * reader.imageHeight * 4);
        EXPECT_FALSE(reader.readImage(pixels.data(), "cam", "t0"));
        EXPECT_TRUE(log.contains("image cam of 134217728 bytes is larger than a 4 x 2 picture is "
                                 "encoded in"))
                << log.all();
    }
    TestViewer viewerHolder;
    LogCapture log;
    StreetView::Reader reader(Fixture("huge_sides.sv"), viewerHolder.viewer);
    ASSERT_TRUE(reader.open());
    EXPECT_TRUE(log.contains("images of 100000 x 100000 pixels are beyond 16384 a side"))
            << log.all();
    EXPECT_EQ(reader.imageWidth, 0);
    ASSERT_EQ(viewerHolder.viewer.objectCount(), 1u);
    EXPECT_EQ(viewerHolder.viewer.objectAt(0)->width, 0);
    std::uint8_t pixel[4] = {};
    EXPECT_FALSE(reader.readImage(pixel, "cam", "t0"));
}

} // namespace
