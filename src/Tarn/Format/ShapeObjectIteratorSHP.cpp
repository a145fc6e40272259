#include "Tarn/Format/ShapeObjectIteratorSHP.h"

#include <shapefil.h>

#include "Tarn/Core/Logger.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace Tarn::Format {

namespace {
SHPHandle handleOf(void* handle) { return static_cast<SHPHandle>(handle); }

// Whether the index file (.shx) beside the shapefile holds as many bytes as its header says.
// Shapelib sizes its record tables from that figure before it reads them, so a header that
// claims gigabytes in a small file would take that much memory. A missing index is left for
// shapelib to report.
std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash)
                   ? path.substr(0, dot)
                   : path;
}

bool IndexHoldsWhatItClaims(const std::string& path) {
    const std::string base = BaseOf(path);
    for (const char* extension : {".shx", ".SHX"}) {
        std::FILE* file = std::fopen((base + extension).c_str(), "rb");
        if (file == nullptr) continue;
        unsigned char header[28] = {};
        const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
        const bool sized = std::fseek(file, 0, SEEK_END) == 0;
        const long actual = sized ? std::ftell(file) : -1;
        std::fclose(file);
        if (!read || actual < 0) return false;
        // The file length, in 16-bit words, big-endian.
        const std::uint64_t claimed =
                2 * ((std::uint64_t(header[24]) << 24) | (std::uint64_t(header[25]) << 16) |
                     (std::uint64_t(header[26]) << 8) | std::uint64_t(header[27]));
        return claimed <= std::uint64_t(actual);
    }
    return true;
}

// The text of the projection file beside the shapefile (".prj"), at most 64 KiB, or empty.
std::string ReadProjectionFile(const std::string& path) {
    const std::string base = BaseOf(path);
    for (const char* extension : {".prj", ".PRJ"}) {
        std::FILE* file = std::fopen((base + extension).c_str(), "rb");
        if (file == nullptr) continue;
        std::string text(65536, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '\0')) {
            text.pop_back();
        }
        return text;
    }
    return {};
}
} // namespace

ShapeObjectIteratorSHP::ShapeObjectIteratorSHP(const std::string& path) {
    if (!IndexHoldsWhatItClaims(path)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeFileNode::loadShapeFile() -> damaged index file : {}", path);
        return;
    }
    SHPHandle handle = SHPOpen(path.c_str(), "rb");
    mHandle = handle;
    if (handle == nullptr) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeFileNode::loadShapeFile() -> failed to open file : {}", path);
        return;
    }
    SHPSetFastModeReadObject(handle, 1);
    SHPGetInfo(handle, &mCount, &mShapeType, mMin, mMax);
    mPrj = ReadProjectionFile(path);
}

ShapeObjectIteratorSHP::~ShapeObjectIteratorSHP() {
    if (mHandle != nullptr) SHPClose(handleOf(mHandle));
}

tagSHPObject* ShapeObjectIteratorSHP::readObject(int index) {
    if (mHandle == nullptr || index < 0 || index >= mCount) return nullptr;
    return SHPReadObject(handleOf(mHandle), index);
}

void ShapeObjectIteratorSHP::releaseObject(tagSHPObject* object) {
    if (object != nullptr) SHPDestroyObject(object);
}

} // namespace Tarn::Format
