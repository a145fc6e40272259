#include "Tarn/Format/Hdf5FileCheck.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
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
};

herr_t VisitObject(hid_t file, const char* name, const H5O_info_t* info, void* data) {
    // Enough for any real file; a file that claims more is read no further.
    if (++static_cast<Walk*>(data)->objects > 100000) return 1;
    const hid_t object = H5Oopen(file, name, H5P_DEFAULT);
    if (object < 0) return 0;
    hsize_t index = 0;
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_NATIVE, &index, ReadAttribute, nullptr);
    if (info != nullptr && info->type == H5O_TYPE_DATASET) {
        const hid_t type = H5Dget_type(object);
        const hid_t space = H5Dget_space(object);
        if (type >= 0 && space >= 0) {
            ReadValues(type, space, [object](hid_t native, void* buffer) {
                return H5Dread(object, native, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
            });
        }
        if (space >= 0) H5Sclose(space);
        if (type >= 0) H5Tclose(type);
    }
    H5Oclose(object);
    return 0;
}

// Runs in the child: open and walk. Only a crash or a hang counts against the file.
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
    H5Fclose(file);
    return true;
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

void Hdf5FileCheck::forget() {
    std::lock_guard<std::mutex> lock(VerdictLock());
    Verdicts().clear();
}

} // namespace Tarn::Format
