#include "Tarn/Format/ShapeObjectIteratorHDF.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <hdf5.h>
#include <shapefil.h>

#include "Tarn/Core/Logger.h"
#include "Tarn/Format/Hdf5FileCheck.h"

namespace Tarn::Format {

namespace {

// One entry of "SHPHandleInfo" as the reader keeps it (packed as in the file: 60 bytes).
#pragma pack(push, 1)
struct HandleInfo {
    int32_t shapeType;
    int32_t objectCount;
    int32_t firstObject;
    double min[3];
    double max[3];
};
#pragma pack(pop)
static_assert(sizeof(HandleInfo) == 60);

// The header of one object ("#n"), members read by name.
struct ObjectHeader {
    int32_t nSHPType;
    int32_t nShapeId;
    int32_t nParts;
    int32_t nVertices;
    double dfXMin, dfYMin, dfZMin, dfMMin;
    double dfXMax, dfYMax, dfZMax, dfMMax;
    int32_t bMeasureIsUsed;
    int32_t bFastModeReadObject;
};
static_assert(sizeof(ObjectHeader) == 88);

// Closes an HDF5 identifier with its own close call when it goes.
class Id {
public:
    using Close = herr_t (*)(hid_t);
    Id() = default;
    Id(hid_t id, Close close) : mId(id), mClose(close) {}
    Id(Id&& other) noexcept : mId(other.mId), mClose(other.mClose) { other.mId = H5I_INVALID_HID; }
    Id& operator=(Id&& other) noexcept {
        if (this != &other) {
            reset();
            mId = other.mId;
            mClose = other.mClose;
            other.mId = H5I_INVALID_HID;
        }
        return *this;
    }
    ~Id() { reset(); }
    void reset() {
        if (mId >= 0 && mClose != nullptr) mClose(mId);
        mId = H5I_INVALID_HID;
    }
    hid_t get() const { return mId; }
    bool valid() const { return mId >= 0; }

private:
    hid_t mId = H5I_INVALID_HID;
    Close mClose = nullptr;
};

Id type(hid_t id) { return Id(id, H5Tclose); }

// The element count of a dataset's simple dataspace, or -1.
hssize_t elementCount(hid_t dataset) {
    Id space(H5Dget_space(dataset), H5Sclose);
    if (!space.valid() || H5Sis_simple(space.get()) <= 0) return -1;
    return H5Sget_simple_extent_npoints(space.get());
}

} // namespace

struct ShapeObjectIteratorHDF::Impl {
    std::string path;
    Id file;
    Id headerType; // native 88-byte compound, members by name
    Id vlenDouble; // variable-length native double
    Id transfer;   // dataset transfer list with the vlen memory manager and 1 MiB buffers
    std::vector<HandleInfo> handles;
    int current = -1;
    double boundsMin[3] = {}; // of the current asset
    double boundsMax[3] = {};

    // Vlen memory: eight buffers handed out in turn, each resized and zeroed for its request;
    // freeing does nothing. Arrays of a record so stay valid until eight further arrays.
    std::array<std::vector<std::byte>, 8> buffers;
    size_t nextBuffer = 0;
    std::vector<std::byte> conversion = std::vector<std::byte>(1u << 20);
    std::vector<std::byte> background = std::vector<std::byte>(1u << 20);

    ObjectHeader header{};
    SHPObject record{};
    std::vector<int> partStarts, partTypes;

    // The file keeps a record's part count but not where its parts start. The rings of a
    // polygon close on their first vertex, which tells where each ends: when the closures give
    // exactly the counted rings over every vertex, they become the record's parts.
    void findRings(int parts) {
        SHPObject& r = record;
        partStarts.clear();
        int start = 0;
        for (int k = 1; k < r.nVertices; ++k) {
            // A ring has at least three vertices before the repeat of its first.
            if (k - start >= 3 && r.padfX[k] == r.padfX[start] && r.padfY[k] == r.padfY[start]) {
                partStarts.push_back(start);
                start = k + 1;
                ++k;
            }
        }
        if (int(partStarts.size()) != parts || start != r.nVertices) return;
        partTypes.assign(partStarts.size(), SHPP_RING);
        r.nParts = parts;
        r.panPartStart = partStarts.data();
        r.panPartType = partTypes.data();
    }

    static void* allocate(size_t size, void* info) {
        Impl& self = *static_cast<Impl*>(info);
        std::vector<std::byte>& buffer = self.buffers[self.nextBuffer];
        self.nextBuffer = (self.nextBuffer + 1) % self.buffers.size();
        buffer.assign(size == 0 ? 1 : size, std::byte{0});
        return buffer.data();
    }
    static void release(void*, void*) {}

    bool setUp();
    void readHandles();
    // Whether the lengths of a dataset's sequences fit the file, logged when they do not: the
    // library would allocate what they claim before it finds the data missing.
    bool sequencesFit(hid_t dataset, const char* method, const std::string& name) const {
        if (Hdf5FileCheck::sequencesFit(dataset)) return true;
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeObjectIteratorHDF::{}() -> damaged file : {} (\"{}\" claims "
                               "more data than the file holds)",
                               method, path, name);
        return false;
    }
    const HandleInfo* handle() const {
        return current >= 0 && size_t(current) < handles.size() ? &handles[size_t(current)]
                                                                : nullptr;
    }
};

bool ShapeObjectIteratorHDF::Impl::setUp() {
    hid_t h = H5Tcreate(H5T_COMPOUND, sizeof(ObjectHeader));
    headerType = type(h);
    if (!headerType.valid()) return false;
#define TARN_MEMBER(name, native) H5Tinsert(h, #name, offsetof(ObjectHeader, name), native)
    if (TARN_MEMBER(nSHPType, H5T_NATIVE_INT32) < 0 ||
        TARN_MEMBER(nShapeId, H5T_NATIVE_INT32) < 0 || TARN_MEMBER(nParts, H5T_NATIVE_INT32) < 0 ||
        TARN_MEMBER(nVertices, H5T_NATIVE_INT32) < 0 ||
        TARN_MEMBER(dfXMin, H5T_NATIVE_DOUBLE) < 0 || TARN_MEMBER(dfYMin, H5T_NATIVE_DOUBLE) < 0 ||
        TARN_MEMBER(dfZMin, H5T_NATIVE_DOUBLE) < 0 || TARN_MEMBER(dfMMin, H5T_NATIVE_DOUBLE) < 0 ||
        TARN_MEMBER(dfXMax, H5T_NATIVE_DOUBLE) < 0 || TARN_MEMBER(dfYMax, H5T_NATIVE_DOUBLE) < 0 ||
        TARN_MEMBER(dfZMax, H5T_NATIVE_DOUBLE) < 0 || TARN_MEMBER(dfMMax, H5T_NATIVE_DOUBLE) < 0 ||
        TARN_MEMBER(bMeasureIsUsed, H5T_NATIVE_INT32) < 0 ||
        TARN_MEMBER(bFastModeReadObject, H5T_NATIVE_INT32) < 0) {
        return false;
    }
#undef TARN_MEMBER
    vlenDouble = type(H5Tvlen_create(H5T_NATIVE_DOUBLE));
    transfer = Id(H5Pcreate(H5P_DATASET_XFER), H5Pclose);
    if (!vlenDouble.valid() || !transfer.valid()) return false;
    return H5Pset_vlen_mem_manager(transfer.get(), &Impl::allocate, this, &Impl::release, this) >=
                   0 &&
           H5Pset_buffer(transfer.get(), conversion.size(), conversion.data(), background.data()) >=
                   0;
}

// Reads "SHPHandleInfo" into `handles`: one element of a variable-length list of 60-byte
// records. The file's member names are kept; their classes and order are checked (three
// integers, then the six bounds as doubles or as two arrays of three), and the memory type is a
// packed native compound under the same names.
void ShapeObjectIteratorHDF::Impl::readHandles() {
    if (H5Lexists(file.get(), "SHPHandleInfo", H5P_DEFAULT) <= 0) return;
    Id dataset(H5Dopen2(file.get(), "SHPHandleInfo", H5P_DEFAULT), H5Dclose);
    if (!dataset.valid() || elementCount(dataset.get()) != 1) return;
    Id fileType = type(H5Dget_type(dataset.get()));
    if (!fileType.valid() || H5Tget_class(fileType.get()) != H5T_VLEN ||
        !Hdf5FileCheck::typeFits(fileType.get())) {
        return;
    }
    Id base = type(H5Tget_super(fileType.get()));
    if (!base.valid() || H5Tget_class(base.get()) != H5T_COMPOUND ||
        H5Tget_size(base.get()) != 60) {
        return;
    }
    const int members = H5Tget_nmembers(base.get());
    if (members != 9 && members != 5) return;
    Id memory = type(H5Tcreate(H5T_COMPOUND, sizeof(HandleInfo)));
    Id triple = type(H5Tarray_create2(H5T_NATIVE_DOUBLE, 1, std::array<hsize_t, 1>{3}.data()));
    if (!memory.valid() || !triple.valid()) return;
    size_t offset = 0;
    for (int i = 0; i < members; ++i) {
        const H5T_class_t memberClass = H5Tget_member_class(base.get(), unsigned(i));
        hid_t memberType = H5T_NATIVE_INT32;
        size_t size = 4;
        if (i < 3) {
            if (memberClass != H5T_INTEGER) return;
        } else if (members == 9) {
            if (memberClass != H5T_FLOAT) return;
            memberType = H5T_NATIVE_DOUBLE;
            size = 8;
        } else {
            if (memberClass != H5T_ARRAY) return;
            Id fileMember = type(H5Tget_member_type(base.get(), unsigned(i)));
            Id inner = type(H5Tget_super(fileMember.get()));
            hsize_t dims[1] = {0};
            if (!inner.valid() || H5Tget_class(inner.get()) != H5T_FLOAT ||
                H5Tget_array_ndims(fileMember.get()) != 1 ||
                H5Tget_array_dims2(fileMember.get(), dims) < 0 || dims[0] != 3) {
                return;
            }
            memberType = triple.get();
            size = 24;
        }
        char* name = H5Tget_member_name(base.get(), unsigned(i));
        if (name == nullptr) return;
        const herr_t inserted = H5Tinsert(memory.get(), name, offset, memberType);
        H5free_memory(name);
        if (inserted < 0) return;
        offset += size;
    }
    Id memoryList = type(H5Tvlen_create(memory.get()));
    hvl_t list{};
    if (!memoryList.valid() ||
        !sequencesFit(dataset.get(), "ShapeObjectIteratorHDF", "SHPHandleInfo") ||
        H5Dread(dataset.get(), memoryList.get(), H5S_ALL, H5S_ALL, transfer.get(), &list) < 0 ||
        list.p == nullptr) {
        return;
    }
    const auto* entries = static_cast<const HandleInfo*>(list.p);
    handles.assign(entries, entries + list.len);
}

ShapeObjectIteratorHDF::ShapeObjectIteratorHDF(const std::string& path)
    : mImpl(std::make_unique<Impl>()) {
    Impl& d = *mImpl;
    d.path = path;
    // HDF5 prints its error stack for every failed call; a file that is no HDF5 file, and the
    // optional datasets looked up below, are answered by results instead.
    // A damaged file may crash or hang the library: it is tried in a child process first.
    if (Hdf5FileCheck::check(path)) {
        H5E_BEGIN_TRY { d.file = Id(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose); }
        H5E_END_TRY;
    }
    if (!d.file.valid()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeFileNode::loadShapeFile() -> failed to open file : {}", path);
        return;
    }
    if (!d.setUp()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeObjectIteratorHDF::ShapeObjectIteratorHDF() -> "
                               "cannot set up the memory types : {}",
                               path);
        d.file.reset();
        return;
    }
    H5G_info_t info{};
    if (H5Gget_info(d.file.get(), &info) < 0 || info.nlinks <= 1) return;
    H5E_BEGIN_TRY { d.readHandles(); }
    H5E_END_TRY;
}

ShapeObjectIteratorHDF::~ShapeObjectIteratorHDF() = default;

void ShapeObjectIteratorHDF::selectAsset(int asset) {
    Impl& d = *mImpl;
    d.current = asset;
    // The entries are packed as in the file: their doubles may lie at any address, so the
    // bounds are handed out from aligned copies.
    if (const HandleInfo* h = d.handle()) {
        std::memcpy(d.boundsMin, reinterpret_cast<const char*>(h) + offsetof(HandleInfo, min),
                    sizeof(d.boundsMin));
        std::memcpy(d.boundsMax, reinterpret_cast<const char*>(h) + offsetof(HandleInfo, max),
                    sizeof(d.boundsMax));
    }
}

int ShapeObjectIteratorHDF::assetCount() const {
    return mImpl->file.valid() ? static_cast<int>(mImpl->handles.size()) : 0;
}

int ShapeObjectIteratorHDF::shapeType() const {
    const HandleInfo* h = mImpl->handle();
    return h != nullptr ? h->shapeType : 0;
}

int ShapeObjectIteratorHDF::objectCount() const {
    const HandleInfo* h = mImpl->handle();
    return h != nullptr && h->objectCount > 0 ? h->objectCount : 0;
}

const double* ShapeObjectIteratorHDF::boundsMin() const {
    return mImpl->handle() != nullptr ? mImpl->boundsMin : nullptr;
}

const double* ShapeObjectIteratorHDF::boundsMax() const {
    return mImpl->handle() != nullptr ? mImpl->boundsMax : nullptr;
}

tagSHPObject* ShapeObjectIteratorHDF::readObject(int index) {
    Impl& d = *mImpl;
    const HandleInfo* h = d.handle();
    if (h == nullptr || !d.file.valid() || index < 0 || index >= objectCount()) return nullptr;
    const int64_t number = int64_t(index) + int64_t(h->firstObject);
    const std::string name = "#" + std::to_string(number);
    tagSHPObject* result = nullptr;
    H5E_BEGIN_TRY {
        do {
            if (H5Lexists(d.file.get(), name.c_str(), H5P_DEFAULT) <= 0) break;
            Id dataset(H5Dopen2(d.file.get(), name.c_str(), H5P_DEFAULT), H5Dclose);
            if (!dataset.valid() || elementCount(dataset.get()) != 1) break;
            Id fileType = type(H5Dget_type(dataset.get()));
            // The library converts each member from where the file type places it.
            if (!fileType.valid() || H5Tget_class(fileType.get()) != H5T_COMPOUND ||
                !Hdf5FileCheck::typeFits(fileType.get()) ||
                H5Tget_member_index(fileType.get(), "nSHPType") < 0 ||
                H5Tget_member_index(fileType.get(), "nVertices") < 0) {
                break;
            }
            d.header = {};
            if (H5Dread(dataset.get(), d.headerType.get(), H5S_ALL, H5S_ALL, d.transfer.get(),
                        &d.header) < 0) {
                break;
            }
            if (d.header.nSHPType != h->shapeType || d.header.nVertices < 0) break;
            SHPObject& r = d.record;
            r = {};
            r.nSHPType = d.header.nSHPType;
            r.nShapeId = d.header.nShapeId;
            r.nParts = 0; // part starts are not stored; rings are found below
            r.dfXMin = d.header.dfXMin;
            r.dfYMin = d.header.dfYMin;
            r.dfZMin = d.header.dfZMin;
            r.dfMMin = d.header.dfMMin;
            r.dfXMax = d.header.dfXMax;
            r.dfYMax = d.header.dfYMax;
            r.dfZMax = d.header.dfZMax;
            r.dfMMax = d.header.dfMMax;
            r.bMeasureIsUsed = d.header.bMeasureIsUsed;
            r.bFastModeReadObject = d.header.bFastModeReadObject;
            if (d.header.nVertices > 0) {
                const std::string vertexName = name + "V";
                if (H5Lexists(d.file.get(), vertexName.c_str(), H5P_DEFAULT) <= 0) break;
                Id vertices(H5Dopen2(d.file.get(), vertexName.c_str(), H5P_DEFAULT), H5Dclose);
                if (!vertices.valid() || elementCount(vertices.get()) != 4) break;
                Id vertexType = type(H5Dget_type(vertices.get()));
                if (!vertexType.valid() || H5Tget_class(vertexType.get()) != H5T_VLEN) break;
                Id inner = type(H5Tget_super(vertexType.get()));
                if (!inner.valid() || H5Tget_class(inner.get()) != H5T_FLOAT) break;
                hvl_t arrays[4] = {};
                if (!d.sequencesFit(vertices.get(), "readObject", vertexName) ||
                    H5Dread(vertices.get(), d.vlenDouble.get(), H5S_ALL, H5S_ALL, d.transfer.get(),
                            arrays) < 0) {
                    break;
                }
                // Every array must hold the vertices the header counts.
                bool complete = true;
                for (const hvl_t& a : arrays) {
                    complete = complete && a.p != nullptr && a.len >= size_t(d.header.nVertices);
                }
                if (!complete) break;
                r.nVertices = d.header.nVertices;
                r.padfX = static_cast<double*>(arrays[0].p);
                r.padfY = static_cast<double*>(arrays[1].p);
                r.padfZ = static_cast<double*>(arrays[2].p);
                r.padfM = static_cast<double*>(arrays[3].p);
                const bool polygon = r.nSHPType == SHPT_POLYGON || r.nSHPType == SHPT_POLYGONZ;
                if (polygon && d.header.nParts > 1) d.findRings(d.header.nParts);
            }
            result = &r;
        } while (false);
    }
    H5E_END_TRY;
    return result;
}

void ShapeObjectIteratorHDF::finish() {
    for (std::vector<std::byte>& buffer : mImpl->buffers) {
        std::vector<std::byte>().swap(buffer);
    }
    mImpl->nextBuffer = 0;
}

} // namespace Tarn::Format
