/*
 * Opens a street-view HDF5 file, turns its header and poses into one viewer object per camera, and
 * later fetches the pixels of a single image when asked. open() fills the file id, version,
 * compression and image size and then runs readPoses(); readImage() depends on those fields and
 * returns false until open() has succeeded. The layout version decides where poses and pixels lie
 * in the file, so both readPoses() and readImage() branch on it. The scalar helpers at the top
 * leave their output untouched when a value is absent or malformed, so the default set by the
 * caller stands. The file stays open until the destructor.
 */
#include "Tarn/Studio/StreetView/StreetViewReader.h"

#include "Tarn/Gizmo/GizmoHandle.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/PickGeometry.h"
#include "Tarn/PointCloud/Hdf5Support.h"
#include "Tarn/Resource/ImageDecoder.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Tarn::Studio {

namespace {

using Hdf5::Handle;
using filament::math::double3;

// Room for 63 characters and a terminator. MemberName() and the attribute loop in open() cut
// longer names to that length.
constexpr std::size_t NAME_BUFFER = 64;

// Returns an empty string when the lookup fails; readPoses() skips a capture with an empty name.
std::string MemberName(hid_t group, hsize_t index) {
    char name[NAME_BUFFER] = {};
    if (H5Gget_objname_by_idx(group, index, name, NAME_BUFFER) < 0) return {};
    // The bound of 63 keeps the scan inside the buffer whatever the library wrote to its last
    // byte.
    return std::string(name, strnlen(name, NAME_BUFFER - 1));
}

// A failed count becomes 0, so the loops over the members simply do not run.
hsize_t MemberCount(hid_t group) {
    hsize_t count = 0;
    if (H5Gget_num_objs(group, &count) < 0) return 0;
    return count;
}

// An integer attribute of 32 or 64 bits that fits a signed 32-bit field.
void ReadInt(hid_t object, const char* name, std::int32_t& out) {
    // Read as 64 bits first so that a value out of range is noticed instead of narrowed:
    // 3000000000 is logged and `out` keeps its former value.
    std::int64_t value = 0;
    if (!Hdf5::readAttribute(object, name, H5T_NATIVE_INT64, H5T_INTEGER, 1, &value)) return;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "StreetView::Reader::open() -> attribute \"{}\" does not fit 32 bits", name);
        return;
    }
    out = std::int32_t(value);
}

// A string attribute, variable-length or fixed; false when it is something else.
bool ReadString(hid_t object, const char* name, std::string& out) {
    // H5Aexists gives 0 for an absent attribute and a negative number for an error; both end here.
    if (H5Aexists(object, name) <= 0) return false;
    Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    Handle type(H5Aget_type(attribute.id), H5Tclose);
    Handle space(H5Aget_space(attribute.id), H5Sclose);
    // Exactly one element is required because both reads below have room for one string only.
    if (!attribute || H5Tget_class(type.id) != H5T_STRING ||
        H5Sget_simple_extent_npoints(space.id) != 1)
        return false;
    if (H5Tis_variable_str(type.id) > 0) {
        Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
        // With a variable-length memory type HDF5 allocates the text itself and hands back a
        // pointer to it.
        H5Tset_size(memory.id, H5T_VARIABLE);
        H5Tset_cset(memory.id, H5Tget_cset(type.id)); // h5py writes UTF-8
        char* text = nullptr;
        if (H5Aread(attribute.id, memory.id, &text) < 0) return false;
        out = text ? text : "";
        // The buffer belongs to the HDF5 allocator, so it goes back through H5free_memory once it
        // has been copied. A null pointer was turned into an empty string above.
        H5free_memory(text);
        return true;
    }
    const std::size_t size = H5Tget_size(type.id);
    if (size == 0 || size > 4096) return false;
    Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(memory.id, size);
    // The memory type takes over the file's character set, because HDF5 does not convert between
    // character sets.
    H5Tset_cset(memory.id, H5Tget_cset(type.id));
    std::string text(size, '\0');
    if (H5Aread(attribute.id, memory.id, text.data()) < 0) return false;
    // Assigning from the C string stops at the first null, which drops the padding of a fixed-size
    // field: "png" stored in 8 bytes gives 3 characters, so comparisons with "png" work.
    out.assign(text.c_str());
    return true;
}

// A one-byte integer or enumeration (h5py writes bools as 1-byte enums).
void ReadByte(hid_t object, const char* name, std::uint8_t& out) {
    if (H5Aexists(object, name) <= 0) return;
    Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    Handle type(H5Aget_type(attribute.id), H5Tclose);
    Handle space(H5Aget_space(attribute.id), H5Sclose);
    const H5T_class_t cls = H5Tget_class(type.id);
    if ((cls != H5T_INTEGER && cls != H5T_ENUM) || H5Tget_size(type.id) != 1 ||
        H5Sget_simple_extent_npoints(space.id) != 1) {
        return;
    }
    std::uint8_t value = 0;
    // An enumeration is read with the file's own type, so no conversion is involved. The size test
    // above guarantees that it fits the single byte of `value`.
    const hid_t memory = cls == H5T_ENUM ? type.id : H5T_NATIVE_UINT8;
    if (H5Aread(attribute.id, memory, &value) >= 0) out = value;
}

// The numbers of a numeric dataset (at most 4096 of them), as doubles; the dimensions in `dims`.
bool ReadNumbers(hid_t location, const std::string& name, std::vector<double>& out,
                 std::vector<hsize_t>* dims = nullptr) {
    if (H5Lexists(location, name.c_str(), H5P_DEFAULT) <= 0) return false;
    Handle dataset(H5Dopen2(location, name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataset) return false;
    Handle type(H5Dget_type(dataset.id), H5Tclose);
    Handle space(H5Dget_space(dataset.id), H5Sclose);
    const H5T_class_t cls = H5Tget_class(type.id);
    const hssize_t count = H5Sget_simple_extent_npoints(space.id);
    // A count of zero or less covers both an empty dataset and a failed query. The upper bound
    // limits what the file can make this function allocate.
    if ((cls != H5T_INTEGER && cls != H5T_FLOAT) || count <= 0 || count > 4096) return false;
    if (dims) {
        const int rank = H5Sget_simple_extent_ndims(space.id);
        // The rank sizes the vector that HDF5 fills next, so a negative rank from a failed query
        // must not get that far.
        if (rank < 0 || rank > 8) return false;
        dims->assign(std::size_t(rank), 0);
        H5Sget_simple_extent_dims(space.id, dims->data(), nullptr);
    }
    out.assign(std::size_t(count), 0.0);
    // HDF5 converts integers and floats of any width to double here. H5S_ALL reads the whole
    // dataset, which is why `out` was sized to the full count.
    return H5Dread(dataset.id, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) >= 0;
}

// Takes the first three values and ignores further ones. On failure `out` is unchanged, so a
// caller that starts from zero keeps zero.
bool ReadTriple(hid_t location, const std::string& name, double3& out) {
    std::vector<double> values;
    if (!ReadNumbers(location, name, values) || values.size() < 3) return false;
    out = double3(values[0], values[1], values[2]);
    return true;
}

void LogBeyondFile(const std::string& image) {
    Logger::Instance().Log(LogLevel::Warning,
                           "StreetView::Reader::readImage() -> image {} claims more than the file "
                           "holds",
                           image);
}

// z up to y up.
double3 YUp(const double3& v) { return double3(v.x, v.z, -v.y); }

// `side` is null for layouts that store only a direction (versions 0 and 1); version 2 passes one,
// and the marker is then built from both axes.
void BuildMarker(StreetView::Marker& marker, const double3& position, const double3* side,
                 const double3& direction) {
    if (side) GizmoHandle::arrowPoints(marker.shape, marker.pick, position, *side, direction);
    else GizmoHandle::build(marker.shape, marker.pick, position, direction);
}

} // namespace

// Only stores its arguments; no file is touched before open(). The viewer is not owned and must
// still exist when open() runs, since readPoses() creates objects in it.
StreetView::Reader::Reader(std::string p, StreetView& o) : path(std::move(p)), owner(&o) {}

// A file id of -1 means nothing is open, which is also the state after a refused open().
StreetView::Reader::~Reader() {
    if (file >= 0) H5Fclose(file);
}

// Order matters here: the header attributes come first, then the checks that can refuse the file,
// and the poses last, so that a refused file creates no viewer objects.
bool StreetView::Reader::open() {
    Hdf5::noteLibrary("StreetView::Reader");
    Hdf5::QuietErrors quiet;
    file = Hdf5::openReadOnly(path);
    if (file < 0) return false;
    // A file refused is closed at once: nothing of it stays open in the library.
    const auto refuse = [this] {
        H5Fclose(file);
        file = -1;
        return false;
    };
    Handle root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    if (!root) return refuse();
    // Reset before reading, because ReadInt() and ReadByte() leave their output alone when the
    // attribute is missing. A file without a version is thus read as layout 0.
    version = 0;
    compression.clear();
    convertedToYUp = 0;
    ReadInt(root.id, "image_width", imageWidth);
    ReadInt(root.id, "image_height", imageHeight);
    ReadInt(root.id, "num_timestamps", numTimestamps);
    ReadInt(root.id, "num_imgs", numImages);
    ReadInt(root.id, "version", version);
    if (!ReadString(root.id, "compression", compression)) compression = "none";
    ReadByte(root.id, "converted_to_yup", convertedToYUp);

    // A negative count from a failed query makes the loop below run zero times.
    const int attributes = H5Aget_num_attrs(root.id);
    for (int i = 0; i < attributes; ++i) {
        Handle attribute(H5Aopen_idx(root.id, unsigned(i)), H5Aclose);
        char name[NAME_BUFFER] = {};
        if (!attribute || H5Aget_name(attribute.id, NAME_BUFFER, name) < 0) continue;
        const std::string text(name, strnlen(name, NAME_BUFFER - 1));
        // Only names that start with "intrinsic/" count; other attributes of the root group are
        // passed over.
        if (text.rfind("intrinsic/", 0) != 0) continue;
        std::array<double, 4> values{};
        if (Hdf5::readAttribute(root.id, text.c_str(), H5T_NATIVE_DOUBLE, H5T_FLOAT, 4,
                                values.data())) {
            // The prefix is 10 characters long, so "intrinsic/cam0" is stored under "cam0", the
            // image name that readPoses() looks up. An attribute that is not four floating-point
            // values gets no entry.
            intrinsics[text.substr(10)] = values;
        }
    }
    if (imageWidth < 0 || imageHeight < 0 || imageWidth > ImageDecoder::MAX_DIMENSION ||
        imageHeight > ImageDecoder::MAX_DIMENSION) {
        Logger::Instance().Log(LogLevel::Warning,
                               "StreetView::Reader::open() -> images of {} x {} pixels are beyond "
                               "{} a side, none is shown : {}",
                               imageWidth, imageHeight, ImageDecoder::MAX_DIMENSION, path);
        // A size of 0 x 0 makes readImage() return false at its first checks, while the file stays
        // open and its cameras are still created.
        imageWidth = 0;
        imageHeight = 0;
    }
    // A missing "num_imgs" attribute leaves the count at its default of 0, so such a file is
    // refused too.
    if (numImages == 0) {
        // The group is closed by hand before the file, because HDF5 keeps a file open for as long
        // as an object in it is open, and the Handle would release the group only after refuse()
        // had run.
        H5Gclose(root.id);
        root.id = -1;
        return refuse();
    }
    if (version < 0 || version > 2) {
        Logger::Instance().Log(LogLevel::Warning,
                               ".sv file version is {}, and it is not supported currently.",
                               version);
        H5Gclose(root.id);
        root.id = -1;
        return refuse();
    }
    readPoses();
    return true;
}

// Walks the captures and their cameras in the layout of the file's version and hands each camera
// to addCamera(). Needs an open file and a version from 0 to 2, both ensured by open().
void StreetView::Reader::readPoses() {
    const double inf = std::numeric_limits<double>::infinity();
    // Inverted start values, so that the first camera position replaces both corners of the box.
    double3 lo(inf), hi(-std::numeric_limits<double>::max());
    // A copy, because looking up an unknown image with operator[] inserts an entry; the reader's
    // own map keeps only what the file holds.
    std::map<std::string, std::array<double, 4>> known = intrinsics;
    Handle root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose);
    // The smaller of the declared and the actual number wins: 100 timestamps declared with 80
    // members present gives 80. A negative declaration counts as 0.
    const hsize_t captures =
            std::min<hsize_t>(hsize_t(std::max(numTimestamps, 0)), MemberCount(root.id));

    auto addCamera = [&](std::int32_t index, const std::string& capture, const std::string& image,
                         const double3& position, const double3* side, const double3& direction) {
        Object* object = owner->createObject();
        object->width = imageWidth;
        object->height = imageHeight;
        BuildMarker(object->marker, position, side, direction);
        // The two corners grow with each camera position and give the viewer's centre at the end.
        lo = min(lo, position);
        hi = max(hi, position);
        object->imageName = image;
        object->captureName = capture;
        object->captureIndex = index;
        // An image without intrinsics gets four zeros, the value a new map entry starts with.
        object->intrinsics = known[image];
        object->flags |= kMarkerBoundsStale;
    };

    for (hsize_t i = 0; i < captures; ++i) {
        const std::string capture = MemberName(root.id, i);
        Handle group(H5Gopen2(root.id, capture.c_str(), H5P_DEFAULT), H5Gclose);
        // A skipped member still uses up its index, so captureIndex is the member's position in
        // the root group and may have gaps.
        if (capture.empty() || !group) continue;
        // Version 0 keeps one position per capture and a "directions" group with one dataset per
        // image, so all cameras of a capture share that position.
        if (version == 0) {
            double3 position(0.0);
            ReadTriple(group.id, "position", position);
            // Turns the axes as YUp() does: (1, 2, 3) becomes (1, 3, -2). Directions need the same
            // turn to stay consistent with positions.
            position = YUp(position);
            if (H5Lexists(group.id, "directions", H5P_DEFAULT) <= 0) continue;
            Handle directions(H5Gopen2(group.id, "directions", H5P_DEFAULT), H5Gclose);
            if (!directions) continue;
            const hsize_t cameras = MemberCount(directions.id);
            for (hsize_t j = 0; j < cameras; ++j) {
                const std::string image = MemberName(directions.id, j);
                double3 direction(0.0);
                ReadTriple(directions.id, image, direction);
                direction = YUp(direction);
                addCamera(std::int32_t(i), capture, image, position, nullptr, direction);
            }
            continue;
        }
        const hsize_t cameras = MemberCount(group.id);
        for (hsize_t j = 0; j < cameras; ++j) {
            const std::string image = MemberName(group.id, j);
            Handle camera(H5Gopen2(group.id, image.c_str(), H5P_DEFAULT), H5Gclose);
            double3 position(0.0), direction(0.0);
            // Version 1 gives each image a group of its own with a position and a direction. When
            // the group does not open, the camera is still created, with zeros for both.
            if (version == 1) {
                if (camera) {
                    ReadTriple(camera.id, "position", position);
                    ReadTriple(camera.id, "direction", direction);
                }
                position = YUp(position);
                direction = YUp(direction);
                addCamera(std::int32_t(i), capture, image, position, nullptr, direction);
                continue;
            }
            // Version 2: the 3 x 4 block at the origin of "pose", row by row.
            double pose[3][4] = {};
            std::vector<double> values;
            std::vector<hsize_t> dims;
            if (camera && ReadNumbers(camera.id, "pose", values, &dims) && dims.size() == 2 &&
                dims[0] >= 3 && dims[1] >= 4) {
                // The row stride is the dataset's own column count, so a larger matrix works as
                // well: in a 4 x 4 pose, row 1 and column 3 is value 1 * 4 + 3 = 7.
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 4; ++c)
                        pose[r][c] = values[std::size_t(r) * dims[1] + std::size_t(c)];
                }
            }
            // Column 3 holds the position, column 0 the side and column 2 the direction. They are
            // used as stored; the axis turn of versions 0 and 1 is not applied here.
            position = double3(pose[0][3], pose[1][3], pose[2][3]);
            const double3 side(pose[0][0], pose[1][0], pose[2][0]);
            direction = double3(pose[0][2], pose[1][2], pose[2][2]);
            addCamera(std::int32_t(i), capture, image, position, &side, direction);
        }
    }
    // The centre is the middle of the box around the cameras, not their average: x positions 0, 2
    // and 10 give 5.
    owner->centre = (lo + hi) * 0.5;
    owner->rebuildCaptureIndex();
}

// Finds the image's dataset by layout version, then either reads raw pixels straight into the
// buffer or loads, decodes and copies an encoded picture. `pixels` must hold imageWidth *
// imageHeight * 4 bytes; the header's size rules, not the dataset's.
bool StreetView::Reader::readImage(std::uint8_t* pixels, const std::string& imageName,
                                   const std::string& captureName) {
    if (version < 0 || version > 2) {
        Logger::Instance().Log(LogLevel::Warning,
                               ".sv file version is {}, and it is not supported currently.",
                               version);
        return false;
    }
    if (file < 0 || !pixels || imageWidth <= 0 || imageHeight <= 0) return false;
    // open() stores "none" when the attribute is absent, so such files take the raw path.
    const bool raw = compression == "none";
    if (!raw && compression != "png" && compression != "jpg") {
        Logger::Instance().Log(LogLevel::Warning,
                               "StreetView::Reader::readImage() -> unknown compression : {}",
                               compression);
        return false;
    }
    Hdf5::QuietErrors quiet;
    // Version 0 stores pixels at "<capture>/images/<image>", versions 1 and 2 at
    // "<capture>/<image>/image".
    const std::string group =
            version == 0 ? captureName + "/images" : captureName + "/" + imageName;
    const std::string name = version == 0 ? imageName : "image";
    // The capture is tested by itself first, since the longer path below runs through it. This
    // failure is not logged.
    if (H5Lexists(file, captureName.c_str(), H5P_DEFAULT) <= 0) return false;
    Handle location(H5Gopen2(file, group.c_str(), H5P_DEFAULT), H5Gclose);
    if (!location || H5Lexists(location.id, name.c_str(), H5P_DEFAULT) <= 0) {
        Logger::Instance().Log(LogLevel::Warning,
                               "StreetView::Reader::readImage() -> no image {} in {}", imageName,
                               captureName);
        return false;
    }
    Handle dataset(H5Dopen2(location.id, name.c_str(), H5P_DEFAULT), H5Dclose);
    Handle type(H5Dget_type(dataset.id), H5Tclose);
    Handle space(H5Dget_space(dataset.id), H5Sclose);
    if (!dataset || !type || !space) return false;
    const std::size_t width = std::size_t(imageWidth), height = std::size_t(imageHeight);
    const int rank = H5Sget_simple_extent_ndims(space.id);
    const H5T_class_t cls = H5Tget_class(type.id);
    if (raw) {
        hsize_t dims[3] = {};
        // The rank test has to come first: the extent call writes one value per dimension, and
        // `dims` has room for three.
        if (rank != 3 || (cls != H5T_INTEGER && cls != H5T_FLOAT) ||
            H5Sget_simple_extent_dims(space.id, dims, nullptr) < 0 || dims[0] < height ||
            dims[1] < width || dims[2] < 4) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "StreetView::Reader::readImage() -> unexpected image dataset : {}", imageName);
            return false;
        }
        if (height * width * 4 > Hdf5::elementsDatasetCanHold(file, dataset.id, type.id)) {
            LogBeyondFile(imageName);
            return false;
        }
        // Selects the top-left height x width x 4 block, so extra rows, columns or channels in the
        // dataset are left out. The memory space has the same shape, which packs the rows without
        // gaps.
        const hsize_t start[3] = {0, 0, 0}, counts[3] = {height, width, 4};
        H5Sselect_hyperslab(space.id, H5S_SELECT_SET, start, nullptr, counts, nullptr);
        Handle memory(H5Screate_simple(3, counts, nullptr), H5Sclose);
        return H5Dread(dataset.id, H5T_NATIVE_UINT8, memory.id, space.id, H5P_DEFAULT, pixels) >= 0;
    }
    const hssize_t size = H5Sget_simple_extent_npoints(space.id);
    // An encoded picture must be a flat, non-empty array of one-byte integers.
    if (rank != 1 || cls != H5T_INTEGER || H5Tget_size(type.id) != 1 || size <= 0 ||
        size > (hssize_t(1) << 31)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "StreetView::Reader::readImage() -> unexpected image dataset : {}",
                               imageName);
        return false;
    }
    // The extent is what the file declares: it is allocated only when the file can hold it.
    if (std::uint64_t(size) > MAX_ENCODED_BYTES ||
        std::uint64_t(size) > Hdf5::elementsDatasetCanHold(file, dataset.id, type.id)) {
        LogBeyondFile(imageName);
        return false;
    }
    // A PNG or JPEG of the header's picture is no larger than its raw pixels with an eighth more
    // and room for metadata: anything larger is refused before it is read and inflated.
    const std::uint64_t rawBytes = std::uint64_t(width) * height * 4;
    // For 4096 x 2048 pixels the raw size is 33554432 bytes; an eighth more (4194304) and the
    // overhead (1048576) put the limit at 38797312.
    if (std::uint64_t(size) > rawBytes + rawBytes / 8 + ENCODED_OVERHEAD_BYTES) {
        Logger::Instance().Log(LogLevel::Warning,
                               "StreetView::Reader::readImage() -> image {} of {} bytes is larger "
                               "than a {} x {} picture is encoded in",
                               imageName, size, width, height);
        return false;
    }
    std::vector<std::uint8_t> encoded(std::size_t(size), 0);
    if (H5Dread(dataset.id, H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, encoded.data()) < 0)
        return false;
    ImageDecoder::Image image;
    // Four channels are requested so that the decoded rows use the same 4 bytes per pixel as the
    // caller's buffer.
    if (!ImageDecoder::decode(encoded.data(), encoded.size(), image, 4)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "StreetView::Reader::readImage() -> image does not decode : {}",
                               imageName);
        return false;
    }
    // Another size than the header's is cropped to what both hold.
    const std::size_t rows = std::min<std::size_t>(height, std::size_t(image.height));
    const std::size_t columns = std::min<std::size_t>(width, std::size_t(image.width));
    // Copied row by row because the strides can differ. With a header width of 100 and a decoded
    // width of 80, each row copies 320 bytes and the target advances by 400; the remaining 80
    // bytes, like rows beyond the decoded height, keep what the caller had there.
    for (std::size_t r = 0; r < rows; ++r) {
        std::memcpy(pixels + r * width * 4, image.pixels + r * std::size_t(image.width) * 4,
                    columns * 4);
    }
    // The decoded pixels belong to the decoder's allocation and are released once the copy is
    // done.
    ImageDecoder::release(image.pixels);
    return true;
}

} // namespace Tarn::Studio
