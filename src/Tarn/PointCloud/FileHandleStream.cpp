/*
 * Reads one named stream through the same calls, whether it is a plain file or an HDF5 dataset. A
 * successful open() leaves one of the two handles set together with the stream's size; read()
 * limits a request to that size and uses whichever handle is there, and readJson() parses what
 * read() returns. The container is held by pointer and must outlive the stream.
 */
#include "Tarn/PointCloud/FileHandleStream.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/Hdf5Support.h"
#include "Tarn/PointCloud/PotreeContainer.h"

#include <hdf5.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <sstream>

#include <sys/stat.h>

namespace Tarn {

using Hdf5::Handle;

FileHandleStream::FileHandleStream(PotreeContainer& container) : mContainer(&container) {}

FileHandleStream::~FileHandleStream() { close(); }

// Can be called repeatedly, because each handle is reset to its closed value after its release.
// isOpen is left to the caller.
void FileHandleStream::close() {
    if (mDataset >= 0) H5Dclose(mDataset);
    mDataset = -1;
    if (mFile != nullptr) std::fclose(mFile);
    mFile = nullptr;
    mSize = 0;
}

bool FileHandleStream::open(const std::string& name, std::ios::openmode) {
    if (!mContainer->valid) return false;
    close();
    isOpen = true;
    // The failures below leave the stream closed with a size of 0, so read() then copies nothing.
    auto fail = [this] {
        close();
        isOpen = false;
        openFailed = true;
        return false;
    };
    if (!mContainer->isHdf5) {
        const std::string file = mContainer->folderFile(name);
        mFile = std::fopen(file.c_str(), "rb");
        struct stat info {};
        // fopen can succeed on a directory, and read() depends on a true size, so only regular
        // files pass. The null test comes first because fileno needs an open file.
        if (mFile == nullptr || ::fstat(::fileno(mFile), &info) != 0 || !S_ISREG(info.st_mode)) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "FileHandleStream::open() -> failed to open file : {}", name);
            return fail();
        }
        mSize = std::uint64_t(info.st_size);
        openFailed = false;
        return true;
    }
    if (mContainer->file < 0) return fail();
    Hdf5::QuietErrors quiet;
    // Zero means there is no such link, a negative value that the lookup failed; both end here.
    if (H5Lexists(mContainer->file, name.c_str(), H5P_DEFAULT) <= 0) {
        Logger::Instance().Log(LogLevel::Warning,
                               "FileHandleStream::open() -> failed to find dataset : {}", name);
        return fail();
    }
    mDataset = H5Dopen2(mContainer->file, name.c_str(), H5P_DEFAULT);
    if (mDataset <= 0) return fail();
    // Only byte streams are read: one dimension of 1-byte integers, read as native bytes.
    Handle type(H5Dget_type(mDataset), H5Tclose);
    Handle space(H5Dget_space(mDataset), H5Sclose);
    if (!type || !space || H5Tget_class(type.id) != H5T_INTEGER || H5Tget_size(type.id) != 1 ||
        H5Sget_simple_extent_ndims(space.id) != 1) {
        Logger::Instance().Log(LogLevel::Warning,
                               "FileHandleStream::open() -> not a byte dataset : {}", name);
        return fail();
    }
    const hssize_t count = H5Sget_simple_extent_npoints(space.id);
    // A failed count is negative and becomes an empty stream instead of wrapping to a huge
    // unsigned size.
    mSize = count > 0 ? std::uint64_t(count) : 0;
    openFailed = false;
    return true;
}

std::uint64_t FileHandleStream::read(void* buffer, std::int64_t offset, std::int64_t count) {
    if (!isOpen || (mDataset < 0 && mFile == nullptr) || offset < 0 || count <= 0 ||
        std::uint64_t(offset) >= mSize)
        return 0;
    // Cut to the end of the stream: with a size of 100, offset 90 and count 20 give n = 10.
    const hsize_t n = std::min<std::uint64_t>(std::uint64_t(count), mSize - std::uint64_t(offset));
    if (mFile != nullptr) {
        if (::fseeko(mFile, off_t(offset), SEEK_SET) != 0) return 0;
        return std::fread(buffer, 1, std::size_t(n), mFile);
    }
    Hdf5::QuietErrors quiet;
    Handle fileSpace(H5Dget_space(mDataset), H5Sclose);
    // The file selection covers n bytes from offset, while the memory space holds just those n, so
    // they land at the front of the buffer.
    const hsize_t start[1] = {hsize_t(offset)}, counts[1] = {n};
    if (!fileSpace ||
        H5Sselect_hyperslab(fileSpace.id, H5S_SELECT_SET, start, nullptr, counts, nullptr) < 0)
        return 0;
    Handle memorySpace(H5Screate_simple(1, counts, nullptr), H5Sclose);
    if (!memorySpace || H5Dread(mDataset, H5T_NATIVE_UCHAR, memorySpace.id, fileSpace.id,
                                H5P_DEFAULT, buffer) < 0) {
        return 0;
    }
    return n;
}

bool FileHandleStream::readJson(nlohmann::json& document) {
    if (!isOpen) return false;
    // The size is what the dataset declares, not what the file holds: a small file may claim
    // gigabytes. A document beyond any real one is refused before anything is allocated.
    if (mSize > kMaxJsonSize) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "FileHandleStream::readJson() -> a document of {} bytes is too large", mSize);
        return false;
    }
    try {
        std::string text(mSize + 1, '\0');
        // After a short read the resize keeps only the bytes received, and it also drops the spare
        // zero. With nothing read, the empty text fails to parse and the result is false.
        const std::uint64_t got = read(text.data(), 0, std::int64_t(mSize));
        text.resize(got);
        // One value is taken from the front; what follows it is not looked at.
        std::istringstream in(text);
        in >> document;
    } catch (const nlohmann::json::exception& e) {
        Logger::Instance().Log(LogLevel::Warning, "FileHandleStream::readJson() -> {}", e.what());
        return false;
    } catch (const std::bad_alloc&) {
        Logger::Instance().Log(LogLevel::Warning,
                               "FileHandleStream::readJson() -> out of memory for {} bytes", mSize);
        return false;
    }
    return true;
}

} // namespace Tarn
