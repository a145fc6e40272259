#include "Tarn/Format/Hdf5FileCheck.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include <hdf5.h>
#include <sys/stat.h>

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Core/Logger.h"

namespace Tarn::Format {

namespace {

// A file as path, size and modification time.
using FileStamp = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>;

std::mutex& VerdictLock() {
    static std::mutex lock;
    return lock;
}

// Files checked before, and whether they passed.
std::map<FileStamp, bool>& Verdicts() {
    static std::map<FileStamp, bool> files;
    return files;
}

bool Stamp(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    stamp = FileStamp(path, std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec),
                      std::int64_t(info.st_mtim.tv_nsec));
    return true;
}

// Reads values of the type into memory of its native form and gives back what variable-length
// data the library allocated for them.
void ReadValues(hid_t fileType, hid_t space, const std::function<herr_t(hid_t, void*)>& read) {
    const hid_t native = H5Tget_native_type(fileType, H5T_DIR_DEFAULT);
    if (native < 0) return;
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    const size_t size = H5Tget_size(native);
    if (count > 0 && size > 0 &&
        std::uint64_t(count) <= Hdf5FileCheck::MAX_READ_BYTES / std::uint64_t(size)) {
        std::vector<unsigned char> buffer(std::size_t(count) * size);
        if (read(native, buffer.data()) >= 0 &&
            (H5Tdetect_class(native, H5T_VLEN) > 0 || H5Tis_variable_str(native) > 0)) {
            H5Dvlen_reclaim(native, space, H5P_DEFAULT, buffer.data());
        }
    }
    H5Tclose(native);
}

// A conversion from variable-length sequences to opaque elements of the same size that leaves
// the bytes as they are: read through it, a dataset gives the sequences as the file stores them,
// each beginning with its length (4 bytes, little-endian), and the library reads none of their
// data. Only sequencesFit asks for this conversion.
herr_t KeepStoredSequences(hid_t source, hid_t target, H5T_cdata_t* data, size_t, size_t, size_t,
                           void*, void*, hid_t) {
    switch (data->command) {
    case H5T_CONV_INIT:
        if (H5Tget_class(source) != H5T_VLEN || H5Tget_class(target) != H5T_OPAQUE ||
            H5Tget_size(source) != H5Tget_size(target)) {
            return -1;
        }
        data->need_bkg = H5T_BKG_NO;
        return 0;
    case H5T_CONV_CONV:
    case H5T_CONV_FREE: return 0;
    default: return -1;
    }
}

bool RegisterKeepStoredSequences() {
    const hid_t sequence = H5Tvlen_create(H5T_NATIVE_UCHAR);
    const hid_t opaque = H5Tcreate(H5T_OPAQUE, 16);
    const bool registered = sequence >= 0 && opaque >= 0 &&
                            H5Tregister(H5T_PERS_SOFT, "tessary stored sequences", sequence, opaque,
                                        KeepStoredSequences) >= 0;
    if (opaque >= 0) H5Tclose(opaque);
    if (sequence >= 0) H5Tclose(sequence);
    return registered;
}

herr_t ReadAttribute(hid_t object, const char* name, const H5A_info_t*, void*) {
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    if (attribute < 0) return 0;
    const hid_t type = H5Aget_type(attribute);
    const hid_t space = H5Aget_space(attribute);
    if (type >= 0 && space >= 0) {
        ReadValues(type, space, [attribute](hid_t native, void* buffer) {
            return H5Aread(attribute, native, buffer);
        });
    }
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
    H5Aclose(attribute);
    return 0;
}

struct Walk {
    std::size_t objects = 0;
    std::set<haddr_t> seen;   // objects read, by address: an object may be linked from anywhere
    std::set<haddr_t> walked; // groups whose links were walked
    bool sound = true;        // no sequence claims more than the file holds
};

// Reads the attributes of an object and, for a dataset, its values.
void ReadObject(hid_t object, H5O_type_t kind, Walk& walk) {
    hsize_t index = 0;
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_NATIVE, &index, ReadAttribute, nullptr);
    if (kind != H5O_TYPE_DATASET) return;
    const hid_t type = H5Dget_type(object);
    const hid_t space = H5Dget_space(object);
    if (type >= 0 && H5Tget_class(type) == H5T_VLEN && !Hdf5FileCheck::sequencesFit(object)) {
        walk.sound = false;
    } else if (type >= 0 && space >= 0) {
        ReadValues(type, space, [object](hid_t native, void* buffer) {
            return H5Dread(object, native, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
        });
    }
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
}

// The library's own visit of every object (it stops at the first object it cannot read).
herr_t VisitObject(hid_t file, const char* name, const H5O_info_t* info, void* data) {
    Walk& walk = *static_cast<Walk*>(data);
    // Enough for any real file; a file that claims more is read no further.
    if (++walk.objects > 100000) return 1;
    if (info == nullptr || !walk.seen.insert(info->addr).second) return 0;
    const hid_t object = H5Oopen(file, name, H5P_DEFAULT);
    if (object < 0) return 0;
    ReadObject(object, info->type, walk);
    H5Oclose(object);
    return 0;
}

// Every hard link of a group in turn, for the objects the visit did not reach: one that cannot
// be opened is passed over and the walk goes on with its siblings, since a reader may open the
// objects after it by name.
herr_t VisitLink(hid_t group, const char* name, const H5L_info_t* link, void* data) {
    Walk& walk = *static_cast<Walk*>(data);
    // Enough for any real file; a file that claims more is read no further.
    if (++walk.objects > 100000) return 1;
    if (link == nullptr || link->type != H5L_TYPE_HARD) return 0;
    H5O_info_t info{};
    if (H5Oget_info_by_name2(group, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0) return 0;
    const bool read = !walk.seen.insert(info.addr).second;
    const bool descend = info.type == H5O_TYPE_GROUP && walk.walked.insert(info.addr).second;
    if (read && !descend) return 0;
    const hid_t object = H5Oopen(group, name, H5P_DEFAULT);
    if (object < 0) return 0;
    if (!read) ReadObject(object, info.type, walk);
    if (descend) {
        hsize_t index = 0;
        H5Literate(object, H5_INDEX_NAME, H5_ITER_NATIVE, &index, VisitLink, data);
    }
    H5Oclose(object);
    return walk.objects > 100000 ? 1 : 0;
}

// Runs in the child: open and walk. Only a crash, a hang or a sequence longer than the file
// counts against the file.
bool WalkFile(const std::string& path) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    if (H5Fis_hdf5(path.c_str()) <= 0) return true; // not HDF5: the readers say so themselves
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_fclose_degree(access, H5F_CLOSE_STRONG);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, access);
    H5Pclose(access);
    if (file < 0) return true;
    Walk walk;
    H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_NATIVE, VisitObject, &walk, H5O_INFO_BASIC);
    walk.objects = 0;
    H5O_info_t root{};
    if (H5Oget_info2(file, &root, H5O_INFO_BASIC) >= 0) walk.walked.insert(root.addr);
    hsize_t index = 0;
    H5Literate(file, H5_INDEX_NAME, H5_ITER_NATIVE, &index, VisitLink, &walk);
    H5Fclose(file);
    return walk.sound;
}

} // namespace

bool Hdf5FileCheck::check(const std::string& path) {
    FileStamp stamp;
    const bool stamped = Stamp(path, stamp);
    if (!stamped) return true; // no such file: opening it fails the ordinary way
    int known = -1;            // the verdict of an earlier check: 1 passed, 0 damaged
    {
        std::lock_guard<std::mutex> lock(VerdictLock());
        const auto verdict = Verdicts().find(stamp);
        if (verdict != Verdicts().end()) known = verdict->second ? 1 : 0;
    }
    if (known == 0) {
        Logger::Instance().Log(LogLevel::Warning, "Hdf5FileCheck::check() -> damaged file : {}",
                               path);
    }
    if (known >= 0) return known == 1;
    // The library's own start-up in this process, so the child does not redo it each time.
    H5open();
    const ChildProcessCheck::Result result = ChildProcessCheck::run(
            [&path] { return WalkFile(path); }, std::chrono::milliseconds(TIME_LIMIT_MS));
    const bool passed = result == ChildProcessCheck::Result::Passed;
    if (result != ChildProcessCheck::Result::NotStarted) {
        std::lock_guard<std::mutex> lock(VerdictLock());
        Verdicts()[stamp] = passed;
    }
    if (passed) return true;
    const char* why = result == ChildProcessCheck::Result::TimedOut  ? "the library hangs on it"
                      : result == ChildProcessCheck::Result::Crashed ? "the library crashes on it"
                      : result == ChildProcessCheck::Result::NotStarted
                              ? "no process to check it in"
                              : "its structure cannot be read";
    Logger::Instance().Log(LogLevel::Warning, "Hdf5FileCheck::check() -> damaged file : {} ({})",
                           path, why);
    return false;
}

bool Hdf5FileCheck::sequencesFit(std::int64_t dataset) {
    const hid_t type = H5Dget_type(dataset);
    if (type < 0) return false;
    bool fits = true;
    if (H5Tget_class(type) == H5T_VLEN) {
        fits = false;
        const hid_t base = H5Tget_super(type);
        const hid_t space = H5Dget_space(dataset);
        const hid_t file = H5Iget_file_id(dataset);
        const hid_t creation = file >= 0 ? H5Fget_create_plist(file) : H5I_INVALID_HID;
        hsize_t fileSize = 0;
        size_t addressSize = 0;
        const hssize_t count = space >= 0 ? H5Sget_simple_extent_npoints(space) : -1;
        const size_t baseSize = base >= 0 ? H5Tget_size(base) : 0;
        if (baseSize > 0 && count >= 0 && creation >= 0 &&
            H5Pget_sizes(creation, &addressSize, nullptr) >= 0 &&
            H5Fget_filesize(file, &fileSize) >= 0 && addressSize > 0 && addressSize <= 16) {
            // As stored: the length, the address of the data's heap and the index in it.
            const std::size_t stored = 4 + addressSize + 4;
            if (count == 0) {
                fits = true;
            } else if (std::uint64_t(count) <= fileSize / stored) {
                static const bool registered = RegisterKeepStoredSequences();
                const hid_t opaque = registered ? H5Tcreate(H5T_OPAQUE, stored) : H5I_INVALID_HID;
                std::vector<unsigned char> bytes(std::size_t(count) * stored);
                if (opaque >= 0 &&
                    H5Dread(dataset, opaque, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) >= 0) {
                    fits = true;
                    for (std::size_t i = 0; fits && i < std::size_t(count); ++i) {
                        const unsigned char* p = bytes.data() + i * stored;
                        const std::uint64_t length =
                                std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 |
                                std::uint64_t(p[2]) << 16 | std::uint64_t(p[3]) << 24;
                        fits = length <= fileSize / baseSize;
                    }
                }
                if (opaque >= 0) H5Tclose(opaque);
            }
        }
        if (creation >= 0) H5Pclose(creation);
        if (file >= 0) H5Fclose(file);
        if (space >= 0) H5Sclose(space);
        if (base >= 0) H5Tclose(base);
    }
    H5Tclose(type);
    return fits;
}

void Hdf5FileCheck::forget() {
    std::lock_guard<std::mutex> lock(VerdictLock());
    Verdicts().clear();
}

} // namespace Tarn::Format
