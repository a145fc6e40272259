/*
 * Gives each point-cloud source its own cache folder for this process and supplies the means to
 * read the source's records. readSourceHeader() fills and checks a header, then
 * chooseSourceReaders() picks functions that match its coordinate type and colour size. Those
 * readers turn packed file records into PointRecord values or into a bounding box, mostly block by
 * block through ForRecords(). The header check comes first because the block arithmetic divides by
 * the stride. The source-to-folder map is shared by all callers and guarded by one mutex.
 */
#include "Tarn/PointCloud/StreamingCache.h"

#include "Tarn/Core/CacheFolder.h"
#include "Tarn/Core/Logger.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tarn {

using filament::math::float3;
using Skips = PointCloudFileFormat::Header::Information::Offset;

namespace {

// Guards the folder map, and in folderFor() also the random generator and the making of folders,
// so two threads asking for one source get the same folder.
std::mutex gFolderLock;
std::map<std::string, std::string>& Folders() {
    static std::map<std::string, std::string> folders;
    return folders;
}

// A real folder of ours (made 0700 when missing, never a symbolic link).
bool PrivateFolder(const std::string& folder) {
    // An existing entry is no error here; the check below decides whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat() does not follow links, so a symbolic link to a directory fails S_ISDIR, where stat()
    // would accept it.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

// Closes the file on every return path. f is null when the open failed, so users test it before
// reading.
struct CacheFile {
    std::FILE* f = nullptr;
    explicit CacheFile(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
    ~CacheFile() {
        if (f) std::fclose(f);
    }
};

// Records of a fixed layout read in blocks: skips, coordinates of type C, colour bytes.
template <typename C> struct RecordLayout {
    std::uint64_t stride;
    std::uint16_t colorSize;
    Skips skips;
    void decode(const std::uint8_t* in, PointRecord& out) const {
        in += skips.before;
        // Packed records may start at any byte, so the coordinates are copied out rather than read
        // through a cast pointer. Doubles are narrowed to float.
        C c[3];
        std::memcpy(c, in, sizeof(c));
        out.x = float(c[0]);
        out.y = float(c[1]);
        out.z = float(c[2]);
        in += sizeof(c) + skips.between;
        // Missing colour bytes become 255: with colorSize 3 the alpha is opaque, and with 0 the
        // point is opaque white.
        const unsigned n = std::min<unsigned>(colorSize, 4);
        std::memcpy(out.color, in, n);
        std::memset(out.color + n, 255, 4 - n);
    }
};

// Calls fn(record) for `count` records from `offset`; false when the file or a read fails.
template <typename C, typename F> bool ForRecords(const std::string& path, std::uint64_t count,
                                                  std::uint64_t offset,
                                                  const RecordLayout<C>& layout, F&& fn) {
    CacheFile file(path);
    if (!file.f || ::fseeko(file.f, off_t(offset), SEEK_SET) != 0) return false;
    // Blocks of about 64 KiB: a buffer that stays in the cache, and small enough for the heap to
    // reuse instead of fresh pages on every call.
    const std::uint64_t block =
            std::max<std::uint64_t>(1, (std::uint64_t(1) << 16) / layout.stride);
    // Sized for one block or for the whole request if that is smaller. A stride of 15 gives blocks
    // of 4369 records, 65535 bytes; a count of 10 needs only 150 bytes.
    std::vector<std::uint8_t> bytes(std::size_t(std::min(count, block) * layout.stride));
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n = std::min(count - done, block);
        // A short read ends the run with false, but fn has already seen the records of earlier
        // blocks, so output may be partly filled.
        if (std::fread(bytes.data(), std::size_t(layout.stride), std::size_t(n), file.f) != n)
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            PointRecord p;
            layout.decode(bytes.data() + i * layout.stride, p);
            fn(done + i, p);
        }
        done += n;
    }
    return true;
}

template <typename C> bool ReadStrided(const std::string& path, std::uint64_t count,
                                       std::uint64_t offset, std::uint16_t colorSize,
                                       const Skips& skips, PointRecord* out) {
    // The stride is the sum of the packed parts: float coordinates with 3 colour bytes and no
    // skips make 12 + 3 = 15.
    const RecordLayout<C> layout{3 * sizeof(C) + colorSize + skips.before + skips.between +
                                         skips.after,
                                 colorSize, skips};
    return ForRecords(path, count, offset, layout,
                      [out](std::uint64_t i, const PointRecord& p) { out[i] = p; });
}

// Records that already are 16-byte points: one read.
bool ReadPlain16(const std::string& path, std::uint64_t count, std::uint64_t offset, std::uint16_t,
                 const Skips&, PointRecord* out) {
    // Works only when the file layout equals PointRecord byte for byte; the two unnamed parameters
    // keep the signature the same as ReadStrided.
    CacheFile file(path);
    if (!file.f || ::fseeko(file.f, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(out, sizeof(PointRecord), std::size_t(count), file.f) == count;
}

template <typename C>
StreamingCache::Bounds BoundsStrided(const std::string& path, std::uint64_t count,
                                     std::uint64_t offset, std::uint16_t colorSize,
                                     const Skips& skips) {
    const RecordLayout<C> layout{3 * sizeof(C) + colorSize + skips.before + skips.between +
                                         skips.after,
                                 colorSize, skips};
    // Starts inverted so that the first point sets both corners.
    StreamingCache::Bounds b{float3(FLT_MAX), float3(-FLT_MAX)};
    const bool ok =
            ForRecords(path, count, offset, layout, [&b](std::uint64_t, const PointRecord& p) {
                const float3 v{p.x, p.y, p.z};
                b.first = min(b.first, v);
                b.second = max(b.second, v);
            });
    // A failed read discards the partial box and gives a zero one.
    if (!ok && count > 0) return {float3(0.0f), float3(0.0f)};
    // With no records, a file that opens yields the inverted box, while one that cannot be opened
    // yields the zero box.
    if (count == 0 && !CacheFile(path).f) return {float3(0.0f), float3(0.0f)};
    return b;
}

} // namespace

std::string StreamingCache::root() { return CacheFolder::path("streaming"); }

// Drops only the last extension: "a/b.c.pcd" gives "b.c".
std::string StreamingCache::stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// The first call for a source makes its folder and later calls return the same one, matched by the
// exact path string. An empty result means failure; nothing is recorded then, so the next call
// tries again.
std::string StreamingCache::folderFor(const std::string& source) {
    std::lock_guard<std::mutex> lock(gFolderLock);
    auto& folders = Folders();
    if (auto it = folders.find(source); it != folders.end()) return it->second;
    const std::string base = root();
    if (base.empty()) return {};
    const std::string process = base + std::to_string(::getpid());
    if (!PrivateFolder(process)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "StreamingCache::folderFor() -> cannot make the folder {}", process);
        return {};
    }
    const std::filesystem::path path(source);
    static std::mt19937 random{std::random_device{}()};
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    // For "/data/site/scan.pcd" the last part is "site_scan_pcd_" and a number from 0 to 999. The
    // parent's name and the number help keep sources with equal file names apart.
    const std::string folder = process + "/" + path.parent_path().stem().string() + "_" +
                               path.stem().string() + "_" + ext + "_" +
                               std::to_string(std::uniform_int_distribution<int>(0, 999)(random));
    if (!PrivateFolder(folder)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "StreamingCache::folderFor() -> cannot make the folder {}", folder);
        return {};
    }
    folders[source] = folder;
    return folder;
}

// Erases the entry only while it still names this folder, so a late call for an old folder leaves
// a newer one in place. Nothing on disk is removed.
void StreamingCache::forget(const std::string& source, const std::string& folder) {
    std::lock_guard<std::mutex> lock(gFolderLock);
    auto it = Folders().find(source);
    if (it != Folders().end() && it->second == folder) Folders().erase(it);
}

// Accepts the extensions "pcd" and "ply" in lower case only, and turns exceptions from the parsers
// into a failure code.
int StreamingCache::readSourceHeader(const std::string& path,
                                     PointCloudFileFormat::Header& header) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (ext != "pcd" && ext != "ply") return StreamingFailure::UnsupportedFormat;
    try {
        if (ext == "pcd" ? !PointCloudFileFormat::readPcdHeader(path, header)
                         : !PointCloudFileFormat::readPlyHeader(path, header)) {
            return ext == "pcd" ? StreamingFailure::InvalidPcdHeader
                                : StreamingFailure::InvalidPlyHeader;
        }
    } catch (...) {
        return StreamingFailure::HeaderReadFailed;
    }
    const std::uint64_t stride = header.stride();
    // A zero stride would divide by zero below, and an end before the beginning would wrap the
    // unsigned subtraction.
    if (stride == 0 || header.dataEnd < header.dataBegin)
        return ext == "pcd" ? StreamingFailure::InvalidPcdHeader
                            : StreamingFailure::InvalidPlyHeader;
    const std::uint64_t bytes = header.dataEnd - header.dataBegin;
    // Cuts off an incomplete last record: 100 bytes at stride 16 leave 6 points and 96 bytes.
    if (bytes % stride != 0) {
        header.pointCount = bytes / stride;
        header.dataEnd = header.dataBegin + stride * header.pointCount;
    }
    return StreamingFailure::NoFailure;
}

// The low two bits of the layout select the coordinate type, 1 for float and 2 for double. On
// false, neither output has been assigned.
bool StreamingCache::chooseSourceReaders(const PointCloudFileFormat::Header& header,
                                         BoundsReader& bounds, PointReader& points) {
    const std::uint8_t layout = header.layout() & 3;
    const bool skips = header.offset.before || header.offset.between || header.offset.after;
    const unsigned c = header.colorSize;
    if (layout == 1) {
        if (c > 4) return false;
        // The direct read needs float coordinates, four colour bytes and no skips, which is 12 + 4
        // = 16 bytes.
        points = (!skips && c == 4) ? ReadPlain16 : ReadStrided<float>;
        bounds = BoundsStrided<float>;
        return true;
    }
    if (layout == 2) {
        if (c > 4) return false;
        points = ReadStrided<double>;
        bounds = BoundsStrided<double>;
        return true;
    }
    return false;
}

} // namespace Tarn
