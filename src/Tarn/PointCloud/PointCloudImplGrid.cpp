/*
 * Draws an HDF5 point cloud whose sections are read from disk as frames need them. load() reads
 * the section table once, turns each record into a cell and leaves the file open. update() hands
 * the visibility records to the drawer, which calls back into provide() when it wants more points
 * of a cell; provide() then lengthens the cell's cached prefix and lowers its count if the file
 * holds less. Cells, caches and the file handle live in one Data, so points read for one clone are
 * there for the others, while each instance keeps its own records and drawer.
 */
#include "Tarn/PointCloud/PointCloudImplGrid.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/Hdf5Support.h"
#include "Tarn/PointCloud/PointCloud.h"

#include <hdf5.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Tarn {

using namespace filament::math;

// Instances hold this through a shared pointer, so the file closes when the last of them lets go.
// A load() that fails drops its own Data on return, which closes the file on that path as well.
struct PointCloudImplGrid::Data {
    hid_t file = -1;
    std::vector<PointCloudCell> sections;
    ~Data() {
        if (file >= 0) H5Fclose(file);
    }
};

namespace {

using Hdf5::Handle;
using Hdf5::QuietErrors;

// Byte ranges [offset, offset + size) of a record that the memory type must cover, with the
// native type of each: 'c' characters, 'f' 32-bit floats, 'u' unsigned 32-bit, 'b' bytes.
struct Slot {
    std::size_t offset;
    std::size_t size;
    char kind;
};

// These are the library's predefined types, which must not be closed. CompoundMemoryType()
// therefore tracks with ownNative which types it made itself.
hid_t NativeOf(char kind) {
    switch (kind) {
    case 'c': return H5T_NATIVE_CHAR;
    case 'f': return H5T_NATIVE_FLOAT;
    case 'u': return H5T_NATIVE_UINT32;
    default: return H5T_NATIVE_UCHAR;
    }
}

std::size_t NativeSize(char kind) { return kind == 'f' || kind == 'u' ? 4 : 1; }

/**
 * A memory type for records of a compound file type: the file's members that lie inside one of
 * the slots, each with the slot's native type (scalars, arrays and fixed strings), at the file's
 * offsets in a record of `recordSize` bytes. -1 when the file type is not a compound of that
 * size or a slot is not wholly covered by members of a fitting class.
 */
hid_t CompoundMemoryType(hid_t fileType, std::size_t recordSize, const std::vector<Slot>& slots) {
    if (H5Tget_class(fileType) != H5T_COMPOUND || H5Tget_size(fileType) != recordSize) return -1;
    // Created at the full record size, so members keep their file offsets and callers can copy
    // fields out at fixed positions.
    const hid_t memory = H5Tcreate(H5T_COMPOUND, recordSize);
    std::vector<std::size_t> covered(slots.size(), 0);
    const int members = H5Tget_nmembers(fileType);
    for (int m = 0; m < members; ++m) {
        const std::size_t offset = H5Tget_member_offset(fileType, unsigned(m));
        Handle memberType(H5Tget_member_type(fileType, unsigned(m)), H5Tclose);
        const std::size_t size = H5Tget_size(memberType.id);
        // A member must lie wholly inside one slot. With slots {0, 12} and {12, 4}, a member at
        // offset 8 of 8 bytes crosses the border, matches neither and is skipped, which leaves
        // both slots short in the check at the end.
        auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) {
            return offset >= s.offset && offset + size <= s.offset + s.size;
        });
        if (slot == slots.end()) continue;
        const H5T_class_t cls = H5Tget_class(memberType.id);
        hid_t native = -1;
        bool ownNative = false;
        if (slot->kind == 'c' && cls == H5T_STRING) {
            // The predefined string type cannot be resized, so a copy takes the member's length.
            native = H5Tcopy(H5T_C_S1);
            H5Tset_size(native, size);
            ownNative = true;
        } else if (cls == H5T_ARRAY) {
            Handle base(H5Tget_super(memberType.id), H5Tclose);
            const H5T_class_t baseClass = H5Tget_class(base.id);
            const bool fits = slot->kind == 'f' ? baseClass == H5T_FLOAT : baseClass == H5T_INTEGER;
            // The element count comes from the sizes, so it is the total over all dimensions of
            // the array. The max guards the division against a base size of 0.
            const std::size_t count = size / std::max<std::size_t>(H5Tget_size(base.id), 1);
            // Elements must have the native width, or the array would change size in memory. Three
            // 4-byte floats pass, as 3 * 4 is 12; one 8-byte double fails, as 1 * 4 is not 8.
            if (fits && count * NativeSize(slot->kind) == size) {
                const hsize_t dims[1] = {count};
                native = H5Tarray_create2(NativeOf(slot->kind), 1, dims);
                ownNative = true;
            }
        } else if ((slot->kind == 'f' && cls == H5T_FLOAT) ||
                   (slot->kind != 'f' && cls == H5T_INTEGER)) {
            // A scalar of another width, such as a 2-byte integer in a 'b' slot, leaves native
            // negative, so the member is not taken and its slot stays uncovered.
            if (size == NativeSize(slot->kind)) native = NativeOf(slot->kind);
        }
        if (native < 0) continue;
        char* name = H5Tget_member_name(fileType, unsigned(m));
        const bool inserted = H5Tinsert(memory, name, offset, native) >= 0;
        // The library allocated the name, so the library has to free it.
        H5free_memory(name);
        // H5Tinsert keeps its own copy of the member type, so the one made here can go at once.
        if (ownNative) H5Tclose(native);
        if (inserted) covered[std::size_t(slot - slots.begin())] += size;
    }
    // HDF5 refuses overlapping members, so a byte total equal to the slot size means there is no
    // gap. Coordinates stored as three floats at 0, 4 and 8 add up to 4 + 4 + 4 = 12, the same as
    // one array of three.
    for (std::size_t s = 0; s < slots.size(); ++s) {
        if (covered[s] != slots[s].size) {
            H5Tclose(memory);
            return -1;
        }
    }
    return memory;
}

// Rounds up with a floor of 4: 3 gives 4, 250 gives 256 and 256 stays 256.
std::uint64_t NextPowerOfTwo(std::uint64_t n) {
    return std::bit_ceil(std::max<std::uint64_t>(n, 4));
}

} // namespace

PointCloudImplGrid::PointCloudImplGrid(PointCloud& owner) : PointCloudImpl(owner), mDrawer(owner) {}

PointCloudImplGrid::~PointCloudImplGrid() = default;

bool PointCloudImplGrid::isGridFile(const std::string& path) {
    Hdf5::noteLibrary("PointCloudImplGrid");
    QuietErrors quiet;
    Handle file(Hdf5::openReadOnly(path), H5Fclose);
    if (!file) return false;
    if (H5Lexists(file.id, "sectionInfos", H5P_DEFAULT) <= 0) return false;
    // The link test only shows that something has this name; opening it shows that it is a
    // dataset.
    Handle table(H5Dopen2(file.id, "sectionInfos", H5P_DEFAULT), H5Dclose);
    return bool(table);
}

// The static empty list gives callers a valid reference even when nothing is loaded.
const std::vector<PointCloudCell>& PointCloudImplGrid::sections() const {
    static const std::vector<PointCloudCell> none;
    return mData ? mData->sections : none;
}

// Every failing return comes before mData and mInfo are filled, so a failed load leaves an empty
// cloud with default info, not the previous one.
bool PointCloudImplGrid::load(const std::string& path) {
    *mInfo = PointCloudInfo{};
    mDrawer.reset();
    // The records point at cells inside mData, so they are dropped before it.
    mRecords.clear();
    mRecordPointers.clear();
    mData.reset();
    Hdf5::noteLibrary("PointCloudImplGrid");
    QuietErrors quiet;

    auto data = std::make_shared<Data>();
    data->file = Hdf5::openReadOnly(path);
    if (data->file < 0 || H5Lexists(data->file, "sectionInfos", H5P_DEFAULT) <= 0) return false;
    Handle table(H5Dopen2(data->file, "sectionInfos", H5P_DEFAULT), H5Dclose);
    if (!table) return false;

    // The section records: name (12 bytes), minimum and maximum (3 floats each), count.
    Handle fileType(H5Dget_type(table.id), H5Tclose);
    // The four slots are the only parts of the record used. Members outside them, in bytes 36 to
    // 47 or 52 to 55, are left out of the memory type.
    Handle memoryType(
            CompoundMemoryType(fileType.id, 56,
                               {{0, 12, 'c'}, {12, 12, 'f'}, {24, 12, 'f'}, {48, 4, 'u'}}),
            H5Tclose);
    Handle space(H5Dget_space(table.id), H5Sclose);
    if (!memoryType || H5Sget_simple_extent_ndims(space.id) != 1) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudImplGrid::load() -> unexpected section records : {}",
                               path);
        return false;
    }
    const hssize_t count = H5Sget_simple_extent_npoints(space.id);
    // The extent is only a claim made by the file, so it is checked before it sizes the buffer
    // below. An empty table passes and loads as a cloud without sections.
    if (count > 0 && std::uint64_t(count) > Hdf5::elementsInFile(data->file, fileType.id)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudImplGrid::load() -> {} section records cannot be in the "
                               "file : {}",
                               count, path);
        return false;
    }
    std::vector<std::uint8_t> records(std::size_t(std::max<hssize_t>(count, 0)) * 56, 0);
    if (count > 0 &&
        H5Dread(table.id, memoryType.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, records.data()) < 0) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudImplGrid::load() -> section records cannot be read : {}",
                               path);
        return false;
    }

    const hid_t root = data->file;
    int version[3] = {0, 0, 0};
    Hdf5::readAttribute(root, "file version", H5T_NATIVE_INT, H5T_INTEGER, 3, version);
    if (version[0] < 1 && version[1] < 1 && version[2] < 0) {
        Logger::Instance().Log(LogLevel::Fatal, "h5 version is too low to read : {}", path);
        return false;
    }
    int sections[3] = {0, 0, 0};
    float bMax[3] = {0, 0, 0}, bMin[3] = {0, 0, 0}, bSize[3] = {0, 0, 0}, bUnit[3] = {0, 0, 0};
    std::uint64_t total = 0;
    unsigned colored = 0;
    Hdf5::readAttribute(root, "sections", H5T_NATIVE_INT, H5T_INTEGER, 3, sections);
    Hdf5::readAttribute(root, "bMax", H5T_NATIVE_FLOAT, H5T_FLOAT, 3, bMax);
    Hdf5::readAttribute(root, "bMin", H5T_NATIVE_FLOAT, H5T_FLOAT, 3, bMin);
    Hdf5::readAttribute(root, "bSize", H5T_NATIVE_FLOAT, H5T_FLOAT, 3, bSize);
    Hdf5::readAttribute(root, "bUnit", H5T_NATIVE_FLOAT, H5T_FLOAT, 3, bUnit);
    Hdf5::readAttribute(root, "total points", H5T_NATIVE_UINT64, H5T_INTEGER, 1, &total);
    Hdf5::readAttribute(root, "colored", H5T_NATIVE_UINT, H5T_INTEGER, 1, &colored);
    mInfo->fileVersion = int3(version[0], version[1], version[2]);
    mInfo->sections = int3(sections[0], sections[1], sections[2]);
    mInfo->bMax = float3(bMax[0], bMax[1], bMax[2]);
    mInfo->bMin = float3(bMin[0], bMin[1], bMin[2]);
    mInfo->bSize = float3(bSize[0], bSize[1], bSize[2]);
    mInfo->bUnit = float3(bUnit[0], bUnit[1], bUnit[2]);
    mInfo->totalPoints = total;
    mInfo->colored = colored;
    // The sphere around the box: corners (0,0,0) and (2,4,4) give the centre (1,2,2) and the
    // radius 3, half the diagonal.
    mInfo->center = (mInfo->bMax + mInfo->bMin) * 0.5f;
    mInfo->radius = length(mInfo->bMax - mInfo->center);

    // A section holds no more points than the file has bytes, whatever its record says (the
    // reads find the real count): the drawer sizes its buffers by these counts.
    hsize_t fileBytes = 0;
    // If the size is unknown it counts as 0, which makes every section's count 0 as well.
    if (H5Fget_filesize(data->file, &fileBytes) < 0) fileBytes = 0;
    data->sections.resize(std::size_t(std::max<hssize_t>(count, 0)));
    for (std::size_t i = 0; i < data->sections.size(); ++i) {
        const std::uint8_t* r = records.data() + i * 56;
        float lo[3], hi[3];
        std::uint32_t n = 0;
        // The fields are copied out because the byte buffer holds raw records, not objects of
        // these types.
        std::memcpy(lo, r + 12, 12);
        std::memcpy(hi, r + 24, 12);
        std::memcpy(&n, r + 48, 4);
        PointCloudCell& cell = data->sections[i];
        // Ids start at 1, in table order.
        cell.id = std::int32_t(i + 1);
        cell.center = (double3(lo[0], lo[1], lo[2]) + double3(hi[0], hi[1], hi[2])) * 0.5;
        cell.halfExtent = (double3(hi[0], hi[1], hi[2]) - double3(lo[0], lo[1], lo[2])) * 0.5;
        cell.centerF = float3(cell.center);
        cell.radius = static_cast<float>(length(cell.halfExtent));
        cell.count = static_cast<std::uint32_t>(
                std::min<std::uint64_t>({n, 2147483648u, std::uint64_t(fileBytes)}));
        // At most 11 of the 12 name bytes are taken, so a name without a terminator cannot run on
        // into the corner that follows. provide() opens the dataset by this name.
        cell.name.assign(reinterpret_cast<const char*>(r),
                         strnlen(reinterpret_cast<const char*>(r), 11));
    }
    mData = std::move(data);
    makeRecords();
    return true;
}

// Builds this instance's own records over the shared cells. It must run again whenever mData
// changes, because the records hold the addresses of its cells.
void PointCloudImplGrid::makeRecords() {
    mRecords.clear();
    mRecordPointers.clear();
    if (!mData) return;
    mRecords.reserve(mData->sections.size());
    for (PointCloudCell& cell : mData->sections)
        mRecords.push_back(PointCloudVisibility{&cell, 0.0f, 0});
    // Pointers are taken only once mRecords is complete, since growing the vector afterwards could
    // move its elements.
    for (PointCloudVisibility& record : mRecords) mRecordPointers.push_back(&record);
}

// No file is opened and no table is read again: the copy takes the shared Data and builds its own
// records.
PointCloudImpl* PointCloudImplGrid::clone(PointCloud& owner) const {
    auto* copy = new PointCloudImplGrid(owner);
    copy->mData = mData;
    copy->makeRecords();
    return copy;
}

// Makes at least `want` points of the cell available if the file has them. Returns 1 when the call
// went to the file, even if that failed, and 0 when the cache already suffices or the section is
// exhausted.
std::uint32_t PointCloudImplGrid::provide(PointCloudCell& cell, std::uint32_t want) {
    if (cell.loaded >= want || cell.loaded >= cell.count) return 0;
    // Read all of the section, half or a quarter, by how much of it this frame draws.
    const std::uint64_t ratio = cell.count / std::max<std::uint32_t>(want, 1);
    // For a count of 1000, wanting 300 gives ratio 3 and reads all 1000, wanting 200 gives 5 and
    // reads 500, and wanting 100 gives 10 and reads 250. Reading ahead like this spares a read for
    // each small rise in demand.
    std::uint64_t rows = ratio < 4 ? cell.count : ratio < 8 ? cell.count / 2 : cell.count / 4;
    // This matters only when more is wanted than the section holds; the clamp to cell.count
    // further down takes the excess off again.
    rows = std::max<std::uint64_t>(rows, want);

    QuietErrors quiet;
    Handle dataset(H5Dopen2(mData->file, cell.name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataset) {
        // With count equal to loaded, the first test of this method ends later calls at once, so a
        // missing dataset is not tried again each frame. Points read earlier stay in the cache.
        cell.count = static_cast<std::uint32_t>(cell.loaded); // nothing more to read
        return 1;
    }
    Handle fileSpace(H5Dget_space(dataset.id), H5Sclose);
    // The second extent starts at 1 so that a one-dimensional dataset passes the same test as an N
    // by 1 one.
    hsize_t dims[2] = {0, 1};
    const int rank = H5Sget_simple_extent_ndims(fileSpace.id);
    Handle fileType(H5Dget_type(dataset.id), H5Tclose);
    Handle memoryType(CompoundMemoryType(fileType.id, 16, {{0, 12, 'f'}, {12, 4, 'b'}}), H5Tclose);
    // The rank is tested first because the extent call writes one entry per dimension, and dims
    // has room for two.
    if (rank < 1 || rank > 2 || H5Sget_simple_extent_dims(fileSpace.id, dims, nullptr) < 0 ||
        !memoryType || (rank == 2 && dims[1] != 1)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudImplGrid::update() -> unexpected section dataset : {}",
                               cell.name);
        cell.count = static_cast<std::uint32_t>(cell.loaded);
        return 1;
    }
    // A dataset shorter than its record says holds only what it holds, and no more than the
    // file can hold, whatever its extent claims.
    if (dims[0] < cell.count) cell.count = static_cast<std::uint32_t>(dims[0]);
    const unsigned long long stored = Hdf5::elementsInFile(mData->file, fileType.id);
    if (stored < cell.count) cell.count = static_cast<std::uint32_t>(stored);
    rows = std::min<std::uint64_t>(rows, cell.count);
    const std::uint64_t first = cell.loaded;
    // The count may just have dropped to what is already cached, which leaves nothing to read.
    if (rows <= first) return 1;
    const std::uint64_t n = rows - first;
    if (cell.cache.capacity() < rows) cell.cache.reserve(NextPowerOfTwo(rows));
    cell.cache.resize(rows);
    // Only the missing rows are read, behind those already cached: with 250 loaded and 500 wanted,
    // the read starts at row 250 and takes 250 rows. A one-dimensional dataset uses just the first
    // entry of each array.
    const hsize_t start[2] = {first, 0}, counts[2] = {n, 1};
    H5Sselect_hyperslab(fileSpace.id, H5S_SELECT_SET, start, nullptr, counts, nullptr);
    const hsize_t memoryDims[1] = {n};
    Handle memorySpace(H5Screate_simple(1, memoryDims, nullptr), H5Sclose);
    if (H5Dread(dataset.id, memoryType.id, memorySpace.id, fileSpace.id, H5P_DEFAULT,
                cell.cache.data() + first) < 0) {
        cell.cache.resize(first);
        cell.count = static_cast<std::uint32_t>(first);
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudImplGrid::update() -> section cannot be read : {}",
                               cell.name);
        return 1;
    }
    cell.loaded = rows;
    // Growing the cache may have moved it, so the pointer is taken anew.
    cell.points = cell.cache.data();
    mStatistics->bytesRead += 16 * n;
    return 1;
}

// The drawer decides which cells need points and how many; provide() is its only way to the file.
void PointCloudImplGrid::update(float, SceneVisitor& visitor) {
    if (!mData) return;
    mDrawer.update(
            visitor, mRecordPointers,
            [this](PointCloudCell& cell, std::uint32_t count) { return provide(cell, count); },
            mSettings->maxLoadsPerUpdate);
}

// The owner is itself the one entity, so its address serves as an array of length 1.
const utils::Entity* PointCloudImplGrid::entities() const {
    return static_cast<const utils::Entity*>(mOwner);
}

std::size_t PointCloudImplGrid::entityCount() const { return 1; }

std::uint32_t PointCloudImplGrid::contentHash(std::uint32_t seed) const {
    return mDrawer.contentHash(seed, 4);
}

// The pointers lead into the shared Data and hold only as long as some instance keeps it.
std::vector<const PointCloudCell*> PointCloudImplGrid::chunks() const {
    std::vector<const PointCloudCell*> list;
    if (mData) {
        for (const PointCloudCell& cell : mData->sections) list.push_back(&cell);
    }
    return list;
}

} // namespace Tarn
