#include "Tarn/PointCloud/PointCloudBodyReader.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/PointCloudParallel.h"

#include <liblzf/lzf.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Tarn {

namespace {

using Field = PointCloudFileFormat::Field;
using Header = PointCloudFileFormat::Header;
using namespace filament::math;

// Where each part of a point lies in one record (binary) or one column block (compressed).
struct RecordPlan {
    std::size_t stride = 0; // bytes of one record
    std::size_t coordinate[3] = {0, 0, 0};
    // Each axis has a size of its own (4 or 8 bytes; the first of its values is the point's),
    // and in a column block the values of one point take the field's size times its count.
    std::size_t coordinateSize[3] = {4, 4, 4};
    std::size_t coordinateBytes[3] = {4, 4, 4};
    bool packed = false;      // a 32-bit word 0xAARRGGBB
    bool packedAlpha = false; // "rgba": keep the word's alpha
    std::size_t packedOffset = 0;
    int channel[4] = {-1, -1, -1, -1}; // byte offsets of red, green, blue, alpha, -1 absent
};

bool MakePlan(const Header& header, const std::vector<Field>& fields, RecordPlan& plan) {
    bool seen[3] = {false, false, false};
    std::size_t offset = 0;
    const bool colored = header.hasColor();
    for (const Field& field : fields) {
        const std::size_t bytes = std::size_t(field.size) * field.count;
        switch (field.role) {
        case Field::X:
        case Field::Y:
        case Field::Z: {
            const int axis = field.role - Field::X;
            // An axis of no value has no coordinate to read.
            if ((field.size != 4 && field.size != 8) || field.count == 0) return false;
            plan.coordinate[axis] = offset;
            plan.coordinateSize[axis] = field.size;
            plan.coordinateBytes[axis] = bytes;
            seen[axis] = true;
            break;
        }
        case Field::PACKED_COLOR:
            if (colored && field.size == 4) {
                plan.packed = true;
                plan.packedAlpha = header.color.alphaIndex() != 255;
                plan.packedOffset = offset;
            }
            break;
        case Field::RED:
        case Field::GREEN:
        case Field::BLUE:
        case Field::ALPHA:
            if (colored && field.size == 1) plan.channel[field.role - Field::RED] = int(offset);
            break;
        default: break;
        }
        offset += bytes;
    }
    plan.stride = offset;
    return seen[0] && seen[1] && seen[2] && plan.stride > 0;
}

// A number as a float. Beyond the float range it becomes the infinity of its sign (and the point
// is dropped as non-finite), where a plain conversion would be undefined.
float NarrowToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value); // NaN stays NaN
}

// A colour channel of a text body: the value's whole part clamped to 0..255, NaN as 0.
std::uint8_t ChannelByte(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<std::uint8_t>(value);
}

float LoadCoordinate(const std::uint8_t* p, std::size_t size) {
    if (size == 8) {
        double d;
        std::memcpy(&d, p, 8);
        return NarrowToFloat(d);
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void SetPackedColor(PointRecord& point, std::uint32_t word, bool keepAlpha) {
    point.color[0] = std::uint8_t(word >> 16);
    point.color[1] = std::uint8_t(word >> 8);
    point.color[2] = std::uint8_t(word);
    point.color[3] = keepAlpha ? std::uint8_t(word >> 24) : 255;
}

struct Bounds {
    float3 min{std::numeric_limits<float>::max()};
    float3 max{-std::numeric_limits<float>::max()};
    std::size_t dropped = 0;
};

bool Finite(const PointRecord& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Decodes `count` records; `at(i, part)` gives the address of part (0-2 the axes, 3 the packed
// word, 4-7 the channels) of point i, or null.
template <typename Address> void DecodePoints(std::size_t count, const RecordPlan& plan,
                                              PointRecord* out, Bounds& total, const Address& at) {
    const unsigned parts = count > 65536 ? PointCloudThreadCount() : 1;
    std::vector<Bounds> bounds(parts);
    PointCloudParallelFor(count, parts, [&](std::size_t begin, std::size_t end, unsigned part) {
        Bounds& b = bounds[part];
        for (std::size_t i = begin; i < end; ++i) {
            PointRecord& p = out[i];
            p.x = LoadCoordinate(at(i, 0), plan.coordinateSize[0]);
            p.y = LoadCoordinate(at(i, 1), plan.coordinateSize[1]);
            p.z = LoadCoordinate(at(i, 2), plan.coordinateSize[2]);
            if (plan.packed) {
                std::uint32_t word;
                std::memcpy(&word, at(i, 3), 4);
                SetPackedColor(p, word, plan.packedAlpha);
            } else {
                for (int c = 0; c < 4; ++c) {
                    const std::uint8_t* q = at(i, 4 + c);
                    p.color[c] = q ? *q : 255;
                }
            }
            if (!Finite(p)) {
                ++b.dropped;
                continue;
            }
            b.min = min(b.min, float3(p.x, p.y, p.z));
            b.max = max(b.max, float3(p.x, p.y, p.z));
        }
    });
    for (const Bounds& b : bounds) {
        total.min = min(total.min, b.min);
        total.max = max(total.max, b.max);
        total.dropped += b.dropped;
    }
}

// One record of a binary body as a point.
PointRecord DecodeRecord(const std::uint8_t* record, const RecordPlan& plan) {
    PointRecord p;
    p.x = LoadCoordinate(record + plan.coordinate[0], plan.coordinateSize[0]);
    p.y = LoadCoordinate(record + plan.coordinate[1], plan.coordinateSize[1]);
    p.z = LoadCoordinate(record + plan.coordinate[2], plan.coordinateSize[2]);
    if (plan.packed) {
        std::uint32_t word;
        std::memcpy(&word, record + plan.packedOffset, 4);
        SetPackedColor(p, word, plan.packedAlpha);
    } else {
        for (int c = 0; c < 4; ++c)
            p.color[c] = plan.channel[c] >= 0 ? record[plan.channel[c]] : 255;
    }
    return p;
}

void Widen(Bounds& b, const PointRecord& p) {
    if (!Finite(p)) {
        ++b.dropped;
        return;
    }
    b.min = min(b.min, float3(p.x, p.y, p.z));
    b.max = max(b.max, float3(p.x, p.y, p.z));
}

// The layout most writers use: float x, y, z and the packed word, 16 bytes, already the point's
// layout but for the order of the colour bytes (B G R A in the file).
bool IsPackedFloatLayout(const RecordPlan& plan) {
    return plan.stride == sizeof(PointRecord) && plan.coordinateSize[0] == 4 &&
           plan.coordinateSize[1] == 4 && plan.coordinateSize[2] == 4 && plan.coordinate[0] == 0 &&
           plan.coordinate[1] == 4 && plan.coordinate[2] == 8 && plan.packed &&
           plan.packedOffset == 12;
}

// That layout where it lies: the colour bytes reordered, the bounds of the finite points taken.
void DecodePackedFloat(PointRecord* points, std::size_t begin, std::size_t end, bool keepAlpha,
                       Bounds& b) {
    constexpr float kMax = std::numeric_limits<float>::max();
    float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
    std::size_t dropped = 0;
    const std::uint32_t alpha = keepAlpha ? 0u : 0xFF000000u;
    for (std::size_t i = begin; i < end; ++i) {
        PointRecord& p = points[i];
        std::uint32_t word;
        std::memcpy(&word, p.color, 4);
        word = ((word >> 16) & 0xFFu) | (word & 0xFF00u) | ((word & 0xFFu) << 16) |
               (word & 0xFF000000u) | alpha;
        std::memcpy(p.color, &word, 4);
        const float x = p.x, y = p.y, z = p.z;
        const bool finite = (x - x == 0.0f) & (y - y == 0.0f) & (z - z == 0.0f);
        dropped += !finite;
        lo[0] = std::min(lo[0], finite ? x : kMax);
        lo[1] = std::min(lo[1], finite ? y : kMax);
        lo[2] = std::min(lo[2], finite ? z : kMax);
        hi[0] = std::max(hi[0], finite ? x : -kMax);
        hi[1] = std::max(hi[1], finite ? y : -kMax);
        hi[2] = std::max(hi[2], finite ? z : -kMax);
    }
    b.min = float3(lo[0], lo[1], lo[2]);
    b.max = float3(hi[0], hi[1], hi[2]);
    b.dropped += dropped;
}

// Decodes the `count` records of a binary body that was read into the point array itself
// (records of at most 16 bytes), each record copied out before its point is written over it.
void DecodeInPlace(std::size_t count, const RecordPlan& plan, PointRecord* points, Bounds& total) {
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(points);
    if (plan.stride == sizeof(PointRecord)) {
        const bool packedFloat = IsPackedFloatLayout(plan);
        const unsigned parts = count > 65536 ? PointCloudThreadCount() : 1;
        std::vector<Bounds> bounds(parts);
        PointCloudParallelFor(count, parts, [&](std::size_t begin, std::size_t end, unsigned part) {
            Bounds& b = bounds[part];
            if (packedFloat) {
                DecodePackedFloat(points, begin, end, plan.packedAlpha, b);
                return;
            }
            for (std::size_t i = begin; i < end; ++i) {
                std::uint8_t record[sizeof(PointRecord)];
                std::memcpy(record, bytes + i * sizeof(PointRecord), sizeof(PointRecord));
                points[i] = DecodeRecord(record, plan);
                Widen(b, points[i]);
            }
        });
        for (const Bounds& b : bounds) {
            total.min = min(total.min, b.min);
            total.max = max(total.max, b.max);
            total.dropped += b.dropped;
        }
        return;
    }
    // Narrower records: from the last one back, so that a point only ever covers records that
    // were decoded already (point i ends at 16 (i + 1), record i - 1 at stride x i).
    for (std::size_t i = count; i-- > 0;) {
        std::uint8_t record[sizeof(PointRecord)];
        std::memcpy(record, bytes + i * plan.stride, plan.stride);
        points[i] = DecodeRecord(record, plan);
        Widen(total, points[i]);
    }
}

// Moves the finite points to the front; returns their number.
std::size_t DropNonFinite(PointRecord* points, std::size_t count) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (Finite(points[i])) points[kept++] = points[i];
    }
    return kept;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, void* out, std::size_t bytes) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, bytes, file) == bytes;
}

struct File {
    std::FILE* handle = nullptr;
    explicit File(const std::string& path) : handle(std::fopen(path.c_str(), "rb")) {}
    ~File() {
        if (handle) std::fclose(handle);
    }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool ParseNumber(const char* begin, const char* end, double& out) {
    if (begin < end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && ptr == end;
}

// Splits one line of a text body into numbers; false when a word is not a number.
bool ParseLine(const char* p, const char* end, std::vector<double>& values) {
    values.clear();
    for (;;) {
        while (p < end && IsSpace(*p)) ++p;
        if (p >= end) return true;
        const char* begin = p;
        while (p < end && !IsSpace(*p)) ++p;
        double value = 0.0;
        if (!ParseNumber(begin, p, value)) return false;
        values.push_back(value);
    }
}

std::uint32_t PackedWord(const Field& field, double value) {
    if (field.type == 'F') {
        // The float whose bits are the packed word.
        const float f = NarrowToFloat(value);
        std::uint32_t word;
        std::memcpy(&word, &f, 4);
        return word;
    }
    // An integer word: its whole part clamped to 32 bits, NaN as 0.
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

// One point of a text body is one line with a number per value of every field. A line that
// holds one number where the header lists red, green and blue carries the colour as one packed
// word (a form some writers produce).
bool ReadText(const std::string& path, Header& header, const std::vector<Field>& fields,
              const RecordPlan& plan, PointCloudBodyReader::Result& result, Bounds& bounds) {
    File file(path);
    if (!file.handle) return false;
    const std::uint64_t size =
            header.dataEnd > header.dataBegin ? header.dataEnd - header.dataBegin : 0;
    std::vector<char> text(size);
    if (size > 0 && !ReadAt(file.handle, header.dataBegin, text.data(), size)) return false;
    const std::size_t n = header.pointCount;
    // A text body cannot hold more points than it has lines.
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    result.points = PointBuffer(std::max<std::size_t>(std::min(n, lines), 4));
    if (!result.points.valid()) return false;
    std::size_t expected = 0;
    for (const Field& field : fields) expected += field.count;
    const char* p = text.data();
    const char* end = p + text.size();
    std::vector<double> values;
    std::size_t read = 0;
    bool malformed = false;
    while (read < n && read < result.points.size() && p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lineEnd) lineEnd = end;
        const char* line = p;
        p = lineEnd < end ? lineEnd + 1 : end;
        if (!ParseLine(line, lineEnd, values)) {
            malformed = true;
            break;
        }
        if (values.empty()) continue;
        const bool packedLine = !plan.packed && values.size() + 2 == expected &&
                                plan.channel[0] >= 0 && plan.channel[1] == plan.channel[0] + 1 &&
                                plan.channel[2] == plan.channel[0] + 2;
        if (values.size() < expected && !packedLine) {
            malformed = true;
            break;
        }
        PointRecord& point = result.points.data()[read];
        float xyz[3] = {0, 0, 0};
        std::uint8_t color[4] = {255, 255, 255, 255};
        std::size_t column = 0;
        for (const Field& field : fields) {
            if (packedLine && field.role == Field::GREEN) continue;
            if (packedLine && field.role == Field::BLUE) continue;
            const double value = values[column];
            column += field.count;
            switch (field.role) {
            case Field::X:
            case Field::Y:
            case Field::Z: xyz[field.role - Field::X] = NarrowToFloat(value); break;
            case Field::PACKED_COLOR:
                if (plan.packed) {
                    PointRecord tmp{};
                    SetPackedColor(tmp, PackedWord(field, value), plan.packedAlpha);
                    std::memcpy(color, tmp.color, 4);
                }
                break;
            case Field::RED:
                if (packedLine) {
                    PointRecord tmp{};
                    SetPackedColor(tmp, PackedWord(field, value), false);
                    std::memcpy(color, tmp.color, 4);
                    break;
                }
                [[fallthrough]];
            case Field::GREEN:
            case Field::BLUE:
            case Field::ALPHA:
                if (plan.channel[field.role - Field::RED] >= 0) {
                    color[field.role - Field::RED] = ChannelByte(value);
                }
                break;
            default: break;
            }
        }
        point.x = xyz[0];
        point.y = xyz[1];
        point.z = xyz[2];
        std::memcpy(point.color, color, 4);
        ++read;
        if (!Finite(point)) {
            ++bounds.dropped;
        } else {
            bounds.min = min(bounds.min, float3(point.x, point.y, point.z));
            bounds.max = max(bounds.max, float3(point.x, point.y, point.z));
        }
    }
    if (read < n) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "PointCloudBodyReader::read() -> the text body holds {} of {} points{} : {}", read,
                n, malformed ? " (a line is malformed)" : "", path);
    }
    result.points.shrink(read);
    return true;
}

bool ReadBinary(const std::string& path, Header& header, const RecordPlan& plan,
                PointCloudBodyReader::Result& result, Bounds& bounds) {
    File file(path);
    if (!file.handle) return false;
    const std::uint64_t available =
            header.dataEnd > header.dataBegin ? header.dataEnd - header.dataBegin : 0;
    std::uint64_t n = header.pointCount;
    if (available / plan.stride < n) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "PointCloudBodyReader::read() -> the body holds {} of {} points : {}",
                available / plan.stride, n, path);
        n = available / plan.stride;
    }
    result.points = PointBuffer(std::max<std::size_t>(n, 4));
    if (!result.points.valid()) return false;
    if (plan.stride <= sizeof(PointRecord)) {
        // One read straight into the point array, decoded where it lies.
        if (n > 0 && !ReadAt(file.handle, header.dataBegin, result.points.data(), n * plan.stride))
            return false;
        DecodeInPlace(n, plan, result.points.data(), bounds);
        result.points.shrink(n);
        return true;
    }
    ByteBuffer body(n * plan.stride);
    if (!body.valid()) return false;
    if (n > 0 && !ReadAt(file.handle, header.dataBegin, body.data(), n * plan.stride)) return false;
    const std::uint8_t* base = body.data();
    DecodePoints(n, plan, result.points.data(), bounds,
                 [&](std::size_t i, int part) -> const std::uint8_t* {
                     const std::uint8_t* record = base + i * plan.stride;
                     if (part < 3) return record + plan.coordinate[part];
                     if (part == 3) return record + plan.packedOffset;
                     const int offset = plan.channel[part - 4];
                     return offset < 0 ? nullptr : record + offset;
                 });
    result.points.shrink(n);
    return true;
}

bool ReadCompressed(const std::string& path, Header& header, const RecordPlan& plan,
                    PointCloudBodyReader::Result& result, Bounds& bounds) {
    File file(path);
    if (!file.handle) return false;
    std::uint8_t sizes[8];
    const std::uint64_t available =
            header.dataEnd > header.dataBegin ? header.dataEnd - header.dataBegin : 0;
    auto invalid = [&](const char* reason) {
        Logger::Instance().Log(
                LogLevel::Fatal,
                "The compressed content of the pcd file with binary compressed format is invalid. \n error: {}",
                std::string(reason));
        return false;
    };
    if (available < 8 || !ReadAt(file.handle, header.dataBegin, sizes, 8))
        return invalid("the sizes are missing");
    const std::uint32_t compressed = std::uint32_t(sizes[0]) | std::uint32_t(sizes[1]) << 8 |
                                     std::uint32_t(sizes[2]) << 16 | std::uint32_t(sizes[3]) << 24;
    const std::uint32_t uncompressed = std::uint32_t(sizes[4]) | std::uint32_t(sizes[5]) << 8 |
                                       std::uint32_t(sizes[6]) << 16 |
                                       std::uint32_t(sizes[7]) << 24;
    if (compressed > available - 8) return invalid("the compressed size exceeds the file");
    // LZF expands at most about 100 times; a larger claim is a lie that would only allocate.
    if (std::uint64_t(uncompressed) > std::uint64_t(compressed) * 104 + 64) {
        return invalid("the uncompressed size exceeds what the compressed data can hold");
    }
    std::uint64_t n = header.pointCount;
    if (plan.stride * n != uncompressed) {
        Logger::Instance().Log(
                LogLevel::Fatal,
                "The number of points and the number of points used for decompression are different. \n"
                "Some data may be lost or incorrect values may be in.");
        n = uncompressed / plan.stride;
        header.pointCount = n;
    }
    std::vector<std::uint8_t> input(compressed);
    ByteBuffer output(uncompressed);
    if (!output.valid() ||
        (compressed > 0 && !ReadAt(file.handle, header.dataBegin + 8, input.data(), compressed))) {
        return invalid("the compressed data cannot be read");
    }
    errno = 0;
    const unsigned got = uncompressed == 0 ? 0
                                           : lzf_decompress(input.data(), compressed, output.data(),
                                                            uncompressed);
    if (got != uncompressed) return invalid(std::strerror(errno));
    result.points = PointBuffer(std::max<std::size_t>(n, 4));
    if (!result.points.valid()) return false;
    // The body is column-wise: every field's values of all points in turn, in field order.
    const std::uint8_t* base = output.data();
    DecodePoints(n, plan, result.points.data(), bounds,
                 [&](std::size_t i, int part) -> const std::uint8_t* {
                     if (part < 3)
                         return base + n * plan.coordinate[part] + i * plan.coordinateBytes[part];
                     if (part == 3) return base + n * plan.packedOffset + i * 4;
                     const int offset = plan.channel[part - 4];
                     return offset < 0 ? nullptr : base + n * std::size_t(offset) + i;
                 });
    result.points.shrink(n);
    return true;
}

} // namespace

bool PointCloudBodyReader::read(const std::string& path, Header& header,
                                const std::vector<Field>& fields, Result& result) {
    RecordPlan plan;
    if (!MakePlan(header, fields, plan)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudBodyReader::read() -> unsupported point layout : {}",
                               path);
        return false;
    }
    Bounds bounds;
    bool ok = false;
    switch (header.dataKind) {
    case PointCloudFileFormat::DATA_ASCII:
        ok = ReadText(path, header, fields, plan, result, bounds);
        break;
    case PointCloudFileFormat::DATA_BINARY:
        ok = ReadBinary(path, header, plan, result, bounds);
        break;
    case PointCloudFileFormat::DATA_BINARY_COMPRESSED:
        ok = ReadCompressed(path, header, plan, result, bounds);
        break;
    default:
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudBodyReader::read() -> unsupported body kind {} : {}",
                               int(header.dataKind), path);
        return false;
    }
    if (!ok) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "PointCloudBodyReader::read() -> cannot read the body : {}", path);
        result.points = PointBuffer();
        return false;
    }
    if (bounds.dropped > 0) {
        result.points.shrink(DropNonFinite(result.points.data(), result.points.size()));
    }
    if (result.points.size() == 0) {
        result.min = result.max = float3(0.0f);
    } else {
        result.min = bounds.min;
        result.max = bounds.max;
    }
    return true;
}

} // namespace Tarn
