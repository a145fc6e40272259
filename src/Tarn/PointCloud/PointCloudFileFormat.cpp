/*
 * Turns the text headers of PCD and PLY point files into a Header (body range, point count,
 * coordinate and colour sizes, skipped bytes) and, on request, a list of fields in file order.
 * Both readers and both checks pull lines through readHeaderTokens, which drops comments and
 * splits the line into words. PCD lines are first collected in a working record and evaluated
 * after the last one, while PLY properties are evaluated as they arrive. The checks isPcd and
 * isPly open the file themselves and fill no Header; isSupported picks one by extension, and
 * dataKindOf relies on isSupported. The calls share nothing but constant tables, and the readers
 * add to sizes already in the Header, so it must start at zero.
 */
#include "Tarn/PointCloud/PointCloudFileFormat.h"

#include "Tarn/Core/AsciiCase.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/PointCloudNumbers.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <set>

namespace Tarn {

namespace {

using Header = PointCloudFileFormat::Header;
using Field = PointCloudFileFormat::Field;
using Words = std::vector<std::string>;

// Shared by PCD (DATA) and PLY (format). The lookup is exact in case, and a word that is not
// listed, such as "binary_big_endian", gets kind 0 from dataKindOfWord and is refused by isPcd and
// isPly.
const std::map<std::string, std::uint8_t> DataKindTable = {
        {"ascii", 1}, {"binary", 2}, {"binary_little_endian", 2}, {"binary_compressed", 8}};

const Words CoordinateNames = {"x", "y", "z"};
// PCD field names are compared with these lists exactly, PLY property names without regard to
// case.
const Words ColorNames = {"r", "red", "g", "green", "b", "blue", "a", "alpha", "rgb", "rgba"};
const std::set<std::string> PointFileExtensions = {"pcd", "ply"};

// Byte sizes used to step over data that is not kept: vertex properties that are neither
// coordinate nor colour, and the records of other elements.
const std::map<std::string, std::uint8_t> PlyTypeSizes = {
        {"char", 1}, {"uchar", 1}, {"short", 2},   {"ushort", 2},  {"int", 4},
        {"uint", 4}, {"float", 4}, {"float32", 4}, {"float64", 8}, {"double", 8}};
// A coordinate of a type not listed here is not kept as one; readPlyHeader then treats it as bytes
// to skip and finds x, y or z missing.
const std::map<std::string, std::uint8_t> PlyCoordinateTypes = {
        {"float", 4}, {"float32", 4}, {"float64", 8}, {"double", 8}};
const std::map<std::string, std::uint8_t> PlyColorTypes = {
        {"char", 1}, {"uchar", 1}, {"uint8", 1}, {"int", 4}, {"uint", 4}};

// The keyword table is built from the enumerator text: the i-th piece names the value i.
tsl::robin_map<std::string, std::uint8_t> BuildKeywordTable(const char* text) {
    tsl::robin_map<std::string, std::uint8_t> table(16);
    table.max_load_factor(0.5f);
    std::string all(text);
    std::size_t start = 0;
    std::uint8_t index = 0;
    // With <= the last piece, which has no comma behind it, still gets its turn: its end is set to
    // the text's size, so the next start lies beyond it and the loop stops.
    while (start <= all.size()) {
        std::size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        std::string piece = all.substr(start, end - start);
        // Only the name in front of '=' is kept. The number in the text is never read, so "FIELDS
        // = 2" gets 2 because it is the third piece, and a piece added in the middle shifts all
        // that follow.
        piece = piece.substr(0, piece.find('='));
        piece.erase(std::remove_if(piece.begin(), piece.end(),
                                   [](unsigned char c) { return std::isspace(c); }),
                    piece.end());
        table[piece] = index++;
        start = end + 1;
    }
    return table;
}

// The order must agree with the PcdKeyword enumerators, because parsePcdKeyword casts the stored
// index straight to that type.
const tsl::robin_map<std::string, std::uint8_t> PcdKeywordTable = BuildKeywordTable(
        "INVALID = 0, VERSION = 1, FIELDS = 2, SIZE = 3, TYPE = 4, COUNT = 5, WIDTH = 6, HEIGHT = 7, "
        "VIEWPORT = 8, POINTS = 9, DATA = 10, END = 11");

bool Contains(const Words& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool ContainsIgnoreCase(const Words& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return EqualsIgnoringAsciiCase(s, name); });
}

std::string ToLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Log(std::uint8_t level, const char* text) { Logger::Instance().Log(level, text); }

template <typename T> void Log(std::uint8_t level, const char* format, const T& value) {
    Logger::Instance().Log(level, format, value);
}

// The name's colour role, or SKIP.
Field::Role ColorRole(const std::string& name) {
    if (EqualsIgnoringAsciiCase(name, "rgb") || EqualsIgnoringAsciiCase(name, "rgba"))
        return Field::PACKED_COLOR;
    if (EqualsIgnoringAsciiCase(name, "red") || EqualsIgnoringAsciiCase(name, "r"))
        return Field::RED;
    if (EqualsIgnoringAsciiCase(name, "green") || EqualsIgnoringAsciiCase(name, "g"))
        return Field::GREEN;
    if (EqualsIgnoringAsciiCase(name, "blue") || EqualsIgnoringAsciiCase(name, "b"))
        return Field::BLUE;
    if (EqualsIgnoringAsciiCase(name, "alpha") || EqualsIgnoringAsciiCase(name, "a"))
        return Field::ALPHA;
    return Field::SKIP;
}

// As with ColorRole, SKIP means "not one of mine", so a caller can try one after the other.
Field::Role CoordinateRole(const std::string& name) {
    if (EqualsIgnoringAsciiCase(name, "x")) return Field::X;
    if (EqualsIgnoringAsciiCase(name, "y")) return Field::Y;
    if (EqualsIgnoringAsciiCase(name, "z")) return Field::Z;
    return Field::SKIP;
}

// Header lines are looked for no further than this into a file (a body without a header end is
// not read line by line to its end).
constexpr std::streamoff kHeaderLimit = 1 << 20;

// A stream that has reached the end of the file is not good, so this is also false after a last
// line without a newline. Callers therefore test for "end_header" before they call it.
bool WithinHeader(std::istream& stream) {
    return stream.good() && std::streamoff(stream.tellg()) < kHeaderLimit;
}

// A size that cannot be read counts as 0, the same as an empty file.
std::uint64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The working record of the PCD readers.
struct PcdHeaderRecord {
    float version = 0.0f;
    // fields and kinds grow together and always have the same length. sizes, types and counts come
    // from lines of their own and may be shorter or longer, so an index into them needs its own
    // bound.
    Words fields;
    std::vector<std::uint16_t> sizes;
    Words types;
    std::vector<std::uint16_t> counts;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t points = 0;
    float viewport[7] = {};
    std::string data;
    std::vector<std::uint8_t> kinds; // 1 coordinate, 2 colour, 3 other
};

// Values of SIZE and COUNT: decimal integers that fit 16 bits unsigned.
bool ParseShortList(const Words& words, std::vector<std::uint16_t>& out) {
    // Starts at 1 because words[0] is the keyword. Values read before a bad one stay in `out`,
    // which does no harm as the callers give up on the header.
    for (std::size_t i = 1; i < words.size(); ++i) {
        long value = 0;
        if (PointCloudNumbers::parseInt(words[i], value) != 0 || value < 0 || value > 0xFFFF)
            return false;
        out.push_back(static_cast<std::uint16_t>(value));
    }
    return true;
}

// Applies one recognised line to the record. False means that the whole header is unusable, and
// the reason has been logged by then. SIZE and TYPE are held against the number of fields only if
// FIELDS came earlier.
bool ApplyPcdHeaderLine(PointCloudFileFormat::PcdKeyword keyword, const Words& words,
                        PcdHeaderRecord& record) {
    using PFF = PointCloudFileFormat;
    const bool hasValue = words.size() >= 2;
    // Shared by WIDTH, HEIGHT and POINTS, which differ only in their messages and their target.
    auto unsignedValue = [&](const char* missing, const char* notNumber, std::uint64_t& out) {
        if (!hasValue) {
            Log(LogLevel::Fatal, missing);
            return false;
        }
        if (PointCloudNumbers::parseUnsigned(words[1], out) != 0) {
            Log(LogLevel::Fatal, notNumber);
            return false;
        }
        return true;
    };
    switch (keyword) {
    case PFF::VERSION: {
        const char* failure = "invalid stof argument";
        float version = 0.0f;
        if (hasValue) {
            const int status = PointCloudNumbers::parseFloat(words[1], version);
            // A null `failure` means success. "0.7" parses and passes, "0.4" parses but falls
            // below 0.5 and is refused, and so is NaN, since its comparison is false.
            failure = status == 0 ? (version >= 0.5f ? nullptr : "Unknown exception")
                                  : (status == 1 ? "invalid stof argument"
                                                 : "stof argument out of range");
        }
        if (failure) {
            Log(LogLevel::Fatal, "invalid version of pcd {}", std::string(failure));
            return false;
        }
        record.version = version;
        return true;
    }
    case PFF::FIELDS:
        // The keyword counts as a word, so four words are three field names, the least that can
        // hold x, y and z.
        if (words.size() < 4) {
            Log(LogLevel::Fatal, "The number of fields should be larger than 3");
            return false;
        }
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& name = words[i];
            // Exact comparison: "x" is a coordinate, but "X" becomes kind 3 and is skipped as
            // other data.
            record.kinds.push_back(Contains(CoordinateNames, name) ? 1
                                   : Contains(ColorNames, name)    ? 2
                                                                   : 3);
            record.fields.push_back(name);
        }
        return true;
    case PFF::SIZE:
        // The keyword is taken off the word count. With no FIELDS line so far there is nothing to
        // compare with, and one value is enough.
        if ((!record.fields.empty() && words.size() - 1 != record.fields.size()) || !hasValue) {
            Log(LogLevel::Fatal,
                "The number of elements of the SIZE type must match the number of elements in the FIELD");
            return false;
        }
        if (!ParseShortList(words, record.sizes)) {
            Log(LogLevel::Fatal, "The property: SIZE has not been documented as a number.");
            return false;
        }
        return true;
    case PFF::TYPE:
        if ((!record.fields.empty() && words.size() - 1 != record.fields.size()) || !hasValue) {
            Log(LogLevel::Fatal,
                "The number of elements of the TYPE type must match the number of elements in the FIELD");
            return false;
        }
        record.types.insert(record.types.end(), words.begin() + 1, words.end());
        return true;
    case PFF::COUNT:
        // Unlike SIZE and TYPE, a wrong number of values only warns here; readPcdHeader later uses
        // no more fields than the shortest list covers.
        if (words.size() - 1 != record.fields.size()) {
            Log(LogLevel::Warning,
                "The number of elements of the COUNT type must match the number of elements in the FIELD");
        }
        if (!hasValue || !ParseShortList(words, record.counts)) {
            Log(LogLevel::Fatal, "The property: COUNT has not been documented as a number.");
            return false;
        }
        return true;
    case PFF::WIDTH:
        if (!unsignedValue("invalid foramt: WIDTH",
                           "The property: WIDTH has not been documented as a number.",
                           record.width)) {
            return false;
        }
        // Zero is raised to 1, as for HEIGHT below, so that a written zero does not turn the
        // product width * height in isPcd into 0.
        if (record.width == 0) record.width = 1;
        return true;
    case PFF::HEIGHT:
        if (!unsignedValue("invalid foramt: HEIGHT",
                           "The property: HEIGHT has not been documented as a number.",
                           record.height)) {
            return false;
        }
        if (record.height == 0) record.height = 1;
        return true;
    case PFF::VIEWPORT:
        // The keyword and seven numbers.
        if (words.size() != 8) {
            Log(LogLevel::Fatal, "invalid foramt: VIEWPORT");
            return false;
        }
        for (int i = 0; i < 7; ++i) {
            if (PointCloudNumbers::parseFloat(words[i + 1], record.viewport[i]) != 0) {
                Log(LogLevel::Fatal, "invalid foramt: VIEWPORT");
                return false;
            }
        }
        return true;
    case PFF::POINTS:
        return unsignedValue("invalid foramt: POINTS",
                             "The property: POINTS has not been documented as a number.",
                             record.points);
    case PFF::DATA:
        if (!hasValue) {
            Log(LogLevel::Fatal, "invalid foramt: DATA");
            return false;
        }
        // A word of two or more characters here ends the line loop in both readPcdHeader and
        // isPcd, which keeps them from reading the body as header lines.
        record.data = words[1];
        return true;
    // INVALID and END do not get here, as both callers deal with them first.
    default: return true;
    }
}

// 0 stands for an unknown type, which includes the word "list".
std::uint8_t PlyScalarSize(const std::string& type) {
    auto found = PlyTypeSizes.find(type);
    return found == PlyTypeSizes.end() ? 0 : found->second;
}

struct PlyProperty {
    std::uint8_t size = 0;
    std::string name;
};

// Appends the property only if it is a coordinate or colour of a supported type. False does not
// yet reject the file: readPlyHeader then tries to step over the property by the size of its type.
bool ParsePlyProperty(const Words& words, std::vector<PlyProperty>& properties) {
    if (words.size() < 3) {
        Log(LogLevel::Fatal, "ply header has invalid line");
        for (const std::string& word : words) Log(LogLevel::Info, "\t{}", word);
        return false;
    }
    // A list property such as "property list uchar int name" has five words and ends here; its
    // type word "list" has no size, so readPlyHeader refuses the file.
    if (words.size() > 3) {
        Log(LogLevel::Fatal, "the number of words on the property is too long or too short.");
        return false;
    }
    const std::string& type = words[1];
    const std::string& name = words[2];
    if (ContainsIgnoreCase(CoordinateNames, name)) {
        auto found = PlyCoordinateTypes.find(type);
        if (found != PlyCoordinateTypes.end()) {
            properties.push_back({found->second, name});
            return true;
        }
    }
    if (ContainsIgnoreCase(ColorNames, name)) {
        auto found = PlyColorTypes.find(type);
        if (found != PlyColorTypes.end()) {
            properties.push_back({found->second, name});
            return true;
        }
    }
    Logger::Instance().Log(LogLevel::Debug, "this property does not support. \n - {} {} {}",
                           words[0], type, name);
    return false;
}

// Asks only that x, y and z are all present among the kept properties, in whatever order.
bool HasXyzProperties(const std::vector<PlyProperty>& properties) {
    if (properties.size() < 3) return false;
    for (const std::string& axis : CoordinateNames) {
        if (std::none_of(properties.begin(), properties.end(), [&](const PlyProperty& p) {
                return EqualsIgnoringAsciiCase(p.name, axis);
            })) {
            return false;
        }
    }
    return true;
}

// Types that are neither floating point nor listed as signed are taken as unsigned, "uint8" among
// them.
char PlyTypeLetter(const std::string& type) {
    if (type == "float" || type == "float32" || type == "float64" || type == "double") return 'F';
    if (type == "char" || type == "short" || type == "int") return 'I';
    return 'U';
}

// The elements of a PLY file other than the vertices, on one side of them: the bytes their
// records take in a binary body, and whether that is unknown (a list property, whose size varies,
// or an unknown type in an element that has records).
class PlyOtherElements {
public:
    // Takes one header line; false when it is neither an element nor a property line of one.
    void observe(const Words& words) {
        if (words[0] == "element") {
            // A new element line also closes the one before it, so only the last element needs an
            // explicit finish() from the caller.
            finish();
            mCount = 0;
            mRecordBytes = 0;
            // An element whose count is missing or no number stays closed, and its property lines
            // are ignored.
            mOpen = PointCloudNumbers::parseUnsigned(words.size() >= 3 ? words[2] : "", mCount) ==
                    0;
        } else if (mOpen && EqualsIgnoringAsciiCase(words[0], "property") && mRecordBytes >= 0) {
            const std::uint8_t size = words.size() == 3 ? PlyScalarSize(words[1]) : 0;
            // Once at -1 the size stays there, because the condition above admits no further
            // property of this element.
            mRecordBytes = size ? mRecordBytes + size : -1;
        }
    }
    // Closes the element being read.
    void finish() {
        if (!mOpen) return;
        // An element of varying size matters only if it has records; "element face 0" with a list
        // property leaves the sum exact. An element with 2 records of three floats adds 2 * 12 =
        // 24 bytes.
        if (mRecordBytes < 0) mUnknown |= mCount > 0;
        else bytes += mCount * std::uint64_t(mRecordBytes);
        mOpen = false;
    }
    bool unknown() const { return mUnknown; }
    // The sum over closed elements of known size. It is complete only after finish() and while
    // unknown() is false.
    std::uint64_t bytes = 0;

private:
    std::uint64_t mCount = 0;
    // Bytes of one record of the open element, or -1 once a property of unknown size was seen.
    std::int64_t mRecordBytes = 0;
    bool mOpen = false;
    bool mUnknown = false;
};

/**
 * Some writers list red, green and blue bytes in the header but store the colour as one 32-bit
 * word 0xAARRGGBB per point (bytes B, G, R, A). When the vertex bytes match that reading exactly
 * (one byte more per point than the header says), the header and the field list are changed to
 * it.
 */
bool PackedColorRecords(Header& header, std::vector<Field>& layout, std::uint64_t vertexBytes) {
    if (header.colorSize != 3 || header.color.packed || header.color.alphaIndex() != 255)
        return false;
    // With a declared stride of 15 and 10 points, the body must hold 10 * 16 = 160 bytes; any
    // other length leaves the header as it is.
    if (vertexBytes != header.pointCount * (std::uint64_t(header.stride()) + 1)) return false;
    // Looks for red, green and blue next to each other, in this order and one byte each. Writing
    // the bound as i + 2 < size keeps it right for lists shorter than three, where size - 2 would
    // wrap.
    for (std::size_t i = 0; i + 2 < layout.size(); ++i) {
        if (layout[i].role == Field::RED && layout[i + 1].role == Field::GREEN &&
            layout[i + 2].role == Field::BLUE && layout[i].size == 1 && layout[i + 1].size == 1 &&
            layout[i + 2].size == 1) {
            // One four-byte field takes the place of red, and the next two entries go. The field
            // list and header.colorSize must change together, or the list would no longer describe
            // a record of the header's stride.
            layout[i] = Field{Field::PACKED_COLOR, 4, 1, 'U'};
            layout.erase(layout.begin() + std::ptrdiff_t(i) + 1,
                         layout.begin() + std::ptrdiff_t(i) + 3);
            header.colorSize = 4;
            // 0xFC and 1 are the values that fillColor gives mask and packed for a field named
            // "rgb".
            header.color = Header::Information::Color{0, 0xFC, 1};
            return true;
        }
    }
    return false;
}

} // namespace

// The low bits tell the coordinate width from the sum of the three sizes: three floats make 12 and
// give 1, three doubles make 24 and give 2. Colour adds 4 for four bytes or 8 for three, so floats
// with a packed colour give 5. readPcdHeader refuses a file for which this is 0.
std::uint8_t PointCloudFileFormat::Header::layout() const noexcept {
    const std::uint16_t s = std::uint16_t(xSize + ySize + zSize);
    std::uint8_t result = (s % 8 == 0) ? 2 : (s % 4 == 0) ? 1 : 0;
    if (colorSize == 4) result |= 4;
    if (colorSize == 3) result |= 8;
    return result;
}

std::uint8_t PointCloudFileFormat::dataKindOfWord(const std::string& word) {
    auto found = DataKindTable.find(word);
    return found == DataKindTable.end() ? 0 : found->second;
}

// Works on an upper-case copy, so "fields" and "FIELDS" are the same keyword. Unknown words give
// INVALID, which the readers pass over.
PointCloudFileFormat::PcdKeyword PointCloudFileFormat::parsePcdKeyword(const std::string& word) {
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto found = PcdKeywordTable.find(upper);
    return found == PcdKeywordTable.end() ? INVALID : static_cast<PcdKeyword>(found->second);
}

// Returns the words of the next line that has any. An empty result means the end of the file, or a
// blank or comment line that ended at byte 512 or later; callers take both as the end of the
// header.
std::vector<std::string> PointCloudFileFormat::readHeaderTokens(std::istream& stream,
                                                                const std::string& marker) {
    std::string line;
    for (;;) {
        // A last line without a newline still succeeds, so it is not lost.
        if (!std::getline(stream, line) && line.empty()) return {};
        // Lines ending in CR LF keep the CR after getline; left in, it would stick to the last
        // word and spoil comparisons such as "end_header".
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        Words words;
        if (!line.empty()) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = line.find(' ', start);
                std::string word = line.substr(start, end == std::string::npos ? std::string::npos
                                                                               : end - start);
                // The marker counts only as a whole word, but anywhere in the line: with "#",
                // "VERSION 0.7 # note" gives two words, while "#note" remains an ordinary word.
                if (word == marker) break;
                words.push_back(std::move(word));
                // At most 20 words are kept, the keyword included, so a PCD line carries up to 19
                // values and the rest is dropped. Two spaces in a row make an empty word that
                // counts too; only empty words at the end are removed.
                if (words.size() == 20 || end == std::string::npos) break;
                start = end + 1;
            }
            while (!words.empty() && words.back().empty()) words.pop_back();
        }
        if (!words.empty()) return words;
        // Reached only when the line gave no words. A stream that is no longer good gets -1, which
        // ends the loop at the end of the file.
        const std::streamoff position =
                stream.good() ? std::streamoff(stream.tellg()) : std::streamoff(-1);
        if (position < 0 || position >= 512) return {};
    }
}

// Packs the place of each channel into `order`, two bits each: red in bits 7-6, green 5-4, blue
// 3-2, alpha 1-0. `mask` marks the channels present in the same bit pairs. Starting from zero, the
// names blue, green, red get places 0, 1, 2, so order becomes 0x00 | 0x10 | 0x80 = 0x90 and mask
// 0xFC.
void PointCloudFileFormat::fillColor(Header::Information::Color& color,
                                     const std::vector<std::string>& names) {
    std::uint8_t c = 0;
    for (const std::string& name : names) {
        const Field::Role role = ColorRole(name);
        const std::uint8_t position = std::uint8_t(c & 3);
        switch (role) {
        case Field::PACKED_COLOR:
            // "rgb" leaves out the alpha bits, "rgba" has all four channels. The mask is set
            // outright here, not added to.
            color.mask = EqualsIgnoringAsciiCase(name, "rgb") ? 0xFC : 0xFF;
            color.packed = 1;
            break;
        case Field::RED:
            color.mask |= 0xC0;
            color.order = std::uint8_t((color.order & ~0xC0) | (position << 6));
            color.packed = 0;
            break;
        case Field::GREEN:
            color.mask |= 0x30;
            color.order = std::uint8_t((color.order & ~0x30) | (position << 4));
            color.packed = 0;
            break;
        case Field::BLUE:
            color.mask |= 0x0C;
            color.order = std::uint8_t((color.order & ~0x0C) | (position << 2));
            color.packed = 0;
            break;
        case Field::ALPHA:
            color.mask |= 0x03;
            color.order = std::uint8_t((color.order & ~0x03) | position);
            color.packed = 0;
            break;
        // This continues the loop over the names and so jumps over ++c; coordinates and other
        // names take no place, and the first colour channel is always 0.
        default: continue;
        }
        ++c;
    }
}

// Collects the keyword lines, then derives sizes, skips and colour order from them. `header` may
// be partly filled when this returns false; `fields` is touched only once the layout has been
// accepted.
bool PointCloudFileFormat::readPcdHeader(const std::string& path, Header& header,
                                         std::vector<Field>* fields) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    PcdHeaderRecord record;
    int counted = 0;
    std::streamoff position = 0;
    for (;;) {
        const Words words = readHeaderTokens(file, "#");
        if (words.empty()) break;
        // Taken after each line, so it ends up just behind the last line read, normally DATA,
        // where the body starts. At the end of the file tellg is of no use and the file size
        // stands in.
        if (file.good()) position = file.tellg();
        else position = static_cast<std::streamoff>(FileSize(path));
        const PcdKeyword keyword = parsePcdKeyword(words[0]);
        if (keyword == INVALID) continue;
        if (keyword == END) break;
        if (!ApplyPcdHeaderLine(keyword, words, record)) return false;
        if (record.data.size() >= 2) break;
        // Only recognised keyword lines count towards the 20; unknown ones were passed over above.
        if (++counted >= 20) break;
    }
    header.dataBegin = static_cast<std::uint64_t>(position);
    header.dataEnd = FileSize(path);
    file.close();

    // These checks only warn, once at most, and the file is still read. A packed "rgb" field of
    // type F is warned about here and is usable all the same.
    for (std::size_t i = 0; i < record.types.size(); ++i) {
        if (i <= 2 && !EqualsIgnoringAsciiCase(record.types[i], "F")) {
            Log(LogLevel::Warning, "XYZ type can be handled only by the 'F' value.");
            break;
        }
        if (i == 3 && !EqualsIgnoringAsciiCase(record.types[i], "U")) {
            Log(LogLevel::Warning, "Color type can be handled only by the 'U' value.");
            break;
        }
    }

    // Sizes of x, y, z (positions 0-2) and of the colour, and the skipped bytes in the runs in
    // front of the coordinates, between them and the colour, and after the colour.
    const std::size_t used =
            std::min({record.counts.size(), record.sizes.size(), record.kinds.size()});
    // The colour may be one packed word or one byte per channel, anywhere after the coordinates
    // and in any order. A colour field of another type or size is read as padding, with a line
    // in the log, and the points stay white.
    std::vector<bool> colorUsable(used, false);
    std::vector<std::string> colorNames;
    bool colorUnreadable = false;
    // Below `used` the names, kinds, sizes and counts can all be indexed; types is not part of
    // that minimum, so it is tested separately.
    for (std::size_t k = 0; k < used; ++k) {
        if (record.kinds[k] != 2) continue;
        const std::string& name = record.fields[k];
        const std::string type = k < record.types.size() ? record.types[k] : std::string();
        const bool packed = ColorRole(name) == Field::PACKED_COLOR;
        // A packed colour needs four bytes of whatever type, a single channel one unsigned byte,
        // and both a count of 1.
        colorUsable[k] = record.counts[k] == 1 &&
                         (packed ? record.sizes[k] == 4
                                 : record.sizes[k] == 1 && EqualsIgnoringAsciiCase(type, "U"));
        if (colorUsable[k]) {
            colorNames.push_back(name);
            continue;
        }
        colorUnreadable = true;
        Logger::Instance().Log(LogLevel::Warning,
                               "PointCloudFileFormat::readPcdHeader() -> the colour field {} of "
                               "type {}, size {} and count {} cannot be read; the points stay "
                               "white : {}",
                               name, type, record.sizes[k], record.counts[k], path);
    }
    if (colorUnreadable) {
        // One unreadable channel makes the whole colour unreadable.
        std::fill(colorUsable.begin(), colorUsable.end(), false);
        // Without names fillColor leaves the colour untouched, and the cleared flags make the next
        // loop count these fields as padding.
        colorNames.clear();
    }
    std::uint16_t* slots[4] = {&header.xSize, &header.ySize, &header.zSize, &header.colorSize};
    std::uint16_t* skips[3] = {&header.offset.before, &header.offset.between, &header.offset.after};
    // Counts the runs begun so far and so selects the skip: 0 is before, 1 between, 2 after. For x
    // y z intensity rgb label, all of four bytes, x starts run 1, intensity adds 4 to between, rgb
    // starts run 2 and label adds 4 to after.
    int run = 0;
    std::uint8_t previous = 0; // 0 none, else the kind of the last field
    bool skipOverflow = false;
    for (std::size_t k = 0; k < used; ++k) {
        const std::uint16_t bytes = std::uint16_t(record.sizes[k] * record.counts[k]);
        const std::uint8_t kind =
                record.kinds[k] == 2 && !colorUsable[k] ? std::uint8_t(3) : record.kinds[k];
        if (kind == 3) {
            // There are only three skip counters. Padding behind a third run has no place in the
            // header, so the file is refused below.
            if (run > 2) skipOverflow = true;
            else *skips[run] = std::uint16_t(*skips[run] + bytes);
            previous = 3;
            continue;
        }
        // Channels add up, so r, g and b of one byte each give colorSize 3. Coordinates go by
        // field position: with x, y, z in front they fill the first three slots.
        if (kind == 2) header.colorSize = std::uint16_t(header.colorSize + bytes);
        else if (k < 4) *slots[k] = bytes;
        // A new run starts with the coordinates and with the colour, so that what follows the
        // colour is skipped after it.
        if (previous != kind) {
            ++run;
            previous = kind;
        }
    }
    // Taken from POINTS alone; that it agrees with width * height is tested in isPcd, not here.
    header.pointCount = record.points;
    header.dataKind = dataKindOfWord(record.data);
    if (header.layout() == 0 || skipOverflow) {
        Log(LogLevel::Fatal,
            "This system can only support PCD files in XYZ, RGB, and RGBA format.");
        std::string names;
        for (const std::string& name : record.fields) names += name + " ";
        Log(LogLevel::Info, "This format: {}", names);
        return false;
    }
    fillColor(header.color, colorNames);
    if (fields) {
        fields->clear();
        // Skipped fields are listed too, with their size and count, so that the list describes the
        // whole record in file order.
        for (std::size_t k = 0; k < used; ++k) {
            Field field;
            const std::string& name = record.fields[k];
            field.role = record.kinds[k] == 1   ? CoordinateRole(name)
                         : record.kinds[k] == 2 ? ColorRole(name)
                                                : Field::SKIP;
            if (record.kinds[k] == 2 && !colorUsable[k]) field.role = Field::SKIP;
            // Only the first three fields can be coordinates; one further on is stepped over.
            if (record.kinds[k] == 1 && k > 2) field.role = Field::SKIP;
            field.size = record.sizes[k];
            field.count = record.counts[k];
            field.type = k < record.types.size() && !record.types[k].empty()
                                 ? static_cast<char>(std::toupper(
                                           static_cast<unsigned char>(record.types[k][0])))
                                 : 'F';
            fields->push_back(field);
        }
    }
    return true;
}

// Checks the header lines and the point count without judging the field layout, which is left to
// readPcdHeader.
bool PointCloudFileFormat::isPcd(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    PcdHeaderRecord record;
    // Every returned line counts towards these 20, unknown keywords included, whereas
    // readPcdHeader counts only recognised ones.
    for (int line = 0; line < 20; ++line) {
        const Words words = readHeaderTokens(file, "#");
        if (words.empty()) break;
        const PcdKeyword keyword = parsePcdKeyword(words[0]);
        if (keyword == END) break;
        if (keyword == INVALID) continue;
        if (!ApplyPcdHeaderLine(keyword, words, record)) return false;
        if (record.data.size() >= 2) break;
    }
    file.close();
    // A missing or zero POINTS is replaced by the product: 640 by 480 makes 307,200. A nonzero
    // POINTS has to equal it.
    if (record.points == 0) record.points = record.width * record.height;
    if (record.width * record.height != record.points) return false;
    if (DataKindTable.count(record.data)) return true;
    Log(LogLevel::Fatal, "DATA '{}' does not support.", record.data);
    return false;
}

// Runs through the header in three stages: up to the vertex element, its properties, and the rest
// to "end_header". For a binary body the result is then held against the file's length. `header`
// may be partly filled on failure, while `fields` is set only on success.
bool PointCloudFileFormat::readPlyHeader(const std::string& path, Header& header,
                                         std::vector<Field>* fields) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    Words words = readHeaderTokens(file, "comment");
    PlyOtherElements before;
    for (int line = 0;; ++line) {
        // Reaching the end before a vertex element means that there are no points to read.
        if (words.empty() || words[0] == "end_header") return false;
        if (words.size() >= 2 && words[0] == "element" && words[1] == "vertex") break;
        if (line > 0 && words[0] == "format")
            header.dataKind = dataKindOfWord(words.size() >= 2 ? words[1] : "");
        if (!WithinHeader(file)) return false;
        before.observe(words);
        words = readHeaderTokens(file, "comment");
    }
    // The vertex line ended the loop without passing through observe(), so the element in front of
    // it is still open.
    before.finish();
    if (words.size() < 3 || PointCloudNumbers::parseUnsigned(words[2], header.pointCount) != 0) {
        Log(LogLevel::Fatal, "error to get vertex count");
        return false;
    }

    std::vector<PlyProperty> properties;
    std::vector<Field> layout;
    std::uint16_t* skips[3] = {&header.offset.before, &header.offset.between, &header.offset.after};
    // Counts property names that begin with a lower-case 'x' or 'r', in practice x and red, and so
    // selects the skip. For float x y z nx ny nz, uchar red green blue, float quality, the normals
    // add 12 to between and quality adds 4 to after.
    int anchors = 0;
    words = readHeaderTokens(file, "comment");
    while (!words.empty() && EqualsIgnoringAsciiCase(words[0], "property")) {
        const bool supported = ParsePlyProperty(words, properties);
        if (words.size() >= 3 && !words[2].empty() && (words[2][0] == 'x' || words[2][0] == 'r'))
            ++anchors;
        if (supported) {
            Field field;
            field.role = CoordinateRole(words[2]);
            if (field.role == Field::SKIP) field.role = ColorRole(words[2]);
            // ParsePlyProperty has just appended this property, so back() is the one being
            // described.
            field.size = properties.back().size;
            field.type = PlyTypeLetter(words[1]);
            layout.push_back(field);
        } else {
            // Keeps the index within the three skips; a property to be skipped cannot be placed
            // once three such names have been seen.
            if (anchors >= 3) {
                Log(LogLevel::Fatal, "Incorrect placement of file property format.");
                return false;
            }
            const std::string type = words.size() >= 2 ? words[1] : std::string();
            const std::uint8_t size = PlyScalarSize(type);
            if (size == 0) {
                Log(LogLevel::Fatal, "{} is an undefined byte type.", type);
                return false;
            }
            *skips[anchors] = std::uint16_t(*skips[anchors] + size);
            layout.push_back(Field{Field::SKIP, size, 1, PlyTypeLetter(type)});
        }
        // The loop stops at the first line that is not a property; that line stays in `words` for
        // the search for "end_header" below.
        words = readHeaderTokens(file, "comment");
    }
    if (!HasXyzProperties(properties)) return false;
    // Sizes come from the first three kept properties, whatever their names. With float x, uchar
    // red, float y and z they are 4, 1 and 4, which the equality test at the end refuses.
    header.xSize = properties[0].size;
    header.ySize = properties[1].size;
    header.zSize = properties[2].size;
    Words names;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (i >= 3) header.colorSize = std::uint16_t(header.colorSize + properties[i].size);
        names.push_back(properties[i].name);
    }
    // The coordinate names can be passed along, since fillColor gives places to colour names only.
    fillColor(header.color, names);

    // Elements after the vertices (a camera record, faces) follow the vertex records in the body.
    PlyOtherElements after;
    bool found = false;
    while (!words.empty()) {
        if (EqualsIgnoringAsciiCase(words[0], "end_header")) {
            found = true;
            break;
        }
        if (!WithinHeader(file)) break;
        after.observe(words);
        words = readHeaderTokens(file, "comment");
    }
    after.finish();
    if (found) header.dataBegin = static_cast<std::uint64_t>(file.tellg());
    header.dataEnd = FileSize(path);
    file.close();
    if (!found) {
        Log(LogLevel::Fatal, "PointCloudFileFormat::readPlyHeader() -> no end_header : {}", path);
        return false;
    }

    bool result = true;
    // Only binary records have a fixed length that can be compared with the file; a text body is
    // not measured.
    if (header.dataKind == DATA_BINARY) {
        // Elements in front of the vertices move the vertex records back.
        if (before.unknown()) {
            Log(LogLevel::Fatal, "It seems the file contains dummy data.");
            return false;
        }
        header.dataBegin += before.bytes;
        const std::uint64_t stride = header.stride();
        // A body that would start beyond the end of the file counts as empty, which avoids
        // wrapping the unsigned difference.
        const std::uint64_t body =
                header.dataEnd >= header.dataBegin ? header.dataEnd - header.dataBegin : 0;
        // The bytes of later elements are taken off if they are known and fit. Otherwise the whole
        // body counts as vertices and has to pass the stride test as such.
        const std::uint64_t vertexBytes =
                after.unknown() || body < after.bytes ? body : body - after.bytes;
        // The packed reading is tried only if the body is not a whole number of declared records:
        // 160 bytes at a stride of 15 leave 10 over. If it applies, header and layout have been
        // changed and the file is accepted.
        if (stride != 0 && vertexBytes % stride != 0 &&
            PackedColorRecords(header, layout, vertexBytes)) {
            Log(LogLevel::Info,
                "PointCloudFileFormat::readPlyHeader() -> red, green and blue are stored as one 32-bit word : {}",
                path);
        } else if (stride == 0 || vertexBytes % stride != 0) {
            Log(LogLevel::Fatal, "It seems the file contains dummy data.");
            // No return yet, so that differing coordinate sizes are logged as well.
            result = false;
        }
    }
    if (header.xSize != header.ySize || header.ySize != header.zSize) {
        Log(LogLevel::Fatal, "All x,y,z type should be same");
        result = false;
    }
    if (result && fields) *fields = std::move(layout);
    return result;
}

// Checks the first word, the body kind if the second line gives it, and that an "end_header"
// comes; elements and properties are left to readPlyHeader.
bool PointCloudFileFormat::isPly(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    Words words = readHeaderTokens(file, "comment");
    if (words.empty() || !EqualsIgnoringAsciiCase(words[0], "ply")) {
        Log(LogLevel::Fatal, "The first letter of ply file should be ply.");
        return false;
    }
    words = readHeaderTokens(file, "comment");
    if (!words.empty() && EqualsIgnoringAsciiCase(words[0], "format")) {
        const std::string kind = words.size() >= 2 ? words[1] : std::string();
        if (!DataKindTable.count(kind)) {
            Log(LogLevel::Fatal, "DATA '{}' does not support.", kind);
            return false;
        }
        words = readHeaderTokens(file, "comment");
    }
    // Headers of some writers carry long blocks of extra elements and information lines; the
    // header ends at the first "end_header" however far down it comes.
    while (!words.empty()) {
        // Tested before WithinHeader, which would refuse a header whose last line runs to the end
        // of the file.
        if (EqualsIgnoringAsciiCase(words[0], "end_header")) return true;
        if (!WithinHeader(file)) return false;
        words = readHeaderTokens(file, "comment");
    }
    return false;
}

bool PointCloudFileFormat::isSupported(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    // Rules out both no extension and a lone dot, so that substr(1) leaves at least one character.
    // The comparison below is exact, and ".PCD" is not supported.
    if (extension.size() < 2) return false;
    const std::string word = extension.substr(1);
    if (!PointFileExtensions.count(word)) return false;
    return word == "pcd" ? isPcd(path) : isPly(path);
}

// Returns 0 for files that isSupported refuses and for those whose kind is not found near the
// start of the file.
std::uint8_t PointCloudFileFormat::dataKindOf(const std::string& path) {
    if (!isSupported(path)) return 0;
    std::ifstream file(path);
    if (!file) return 0;
    const bool pcd = std::filesystem::path(path).extension() == ".pcd";
    const std::string marker = pcd ? "#" : "comment";
    const std::string key = pcd ? "DATA" : "format";
    std::string first;
    // The first line is dropped unread; in a PLY file it is the "ply" word that isPly has already
    // checked.
    std::getline(file, first);
    for (;;) {
        const Words words = readHeaderTokens(file, marker);
        if (words.empty()) return 0;
        // The key must match in case, so "data ascii" is not found here although parsePcdKeyword
        // would accept it.
        if (words[0] == key)
            return dataKindOfWord(words.size() >= 2 ? ToLower(words[1]) : std::string());
        // The position is tested after a line has been read, so a line that begins before byte 256
        // is still examined, and the search ends after it.
        if (!file.good() || file.tellg() >= 256) return 0;
    }
}

} // namespace Tarn
