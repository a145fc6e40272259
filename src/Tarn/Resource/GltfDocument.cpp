/*
 * Reads a glTF 2.0 document, as JSON or GLB, into a checked model that can be edited and written
 * out again. Parsing fills tables in which each section is checked against those before it: views
 * against buffers, accessors against views, meshes against accessors. The bytes come later, in
 * resolveBuffers, which also leaves out what an unreadable file took away and checks the index
 * values; resolveImages then drops references to pictures that cannot be drawn. Edits that add or
 * remove entries change the JSON and the tables together, because writing dumps the JSON while the
 * reading methods use the tables.
 */
#include "Tarn/Resource/GltfDocument.h"

#include "Tarn/Core/TriangleVertexColors.h"
#include "Tarn/Resource/ImageDecoder.h"

#include <nlohmann/json.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace Tarn {

namespace {

using Json = nlohmann::ordered_json;

// The tags are compared as little-endian words: the bytes g, l, T, F (67 6C 54 46) read as
// 0x46546C67.
constexpr std::uint32_t kGlbMagic = 0x46546C67;    // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;   // "JSON"
constexpr std::uint32_t kChunkBinary = 0x004E4942; // "BIN\0"
// glTF's codes for component types. The two signed ones, 5120 (byte) and 5122 (short), stand as
// plain numbers in the switches below.
constexpr int kFloat = 5126;
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
// An accessor without a buffer view reads as zeros, so no file size bounds its count. This does:
// 67,108,864 elements, which for a scalar make 256 MiB of floats.
constexpr std::size_t kMaxZeroElements = std::size_t(1) << 26;

// Large buffers are filled once and read whole: huge pages save most of their page faults.
void adviseHugePages(void* data, std::size_t size) {
    // The advice covers whole 2 MiB pages, so begin is rounded up and end down. A block from 1 MiB
    // to 7 MiB gives the range from 2 to 6 MiB, and one without a whole huge page inside gives no
    // call. The result of madvise is not looked at, since the data are the same either way.
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin =
            (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Puts the lowest byte first, as GLB wants it, whatever the machine's own order: 0x46546C67 goes
// out as 67 6C 54 46.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// Copies instead of casting the pointer, since p may lie at any address. The value comes in the
// machine's byte order, which is that of the file on a little-endian machine.
std::uint32_t readU32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// Answers 0 for a type it does not know, which checkAccessor turns into an error.
int componentsOf(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

// Answers 0 for an unknown code. Callers must test for it before they use the size as a stride,
// because fits divides by the stride.
std::size_t componentSize(int type) {
    switch (type) {
    case 5120:
    case 5121: return 1;
    case 5122:
    case 5123: return 2;
    case 5125:
    case 5126: return 4;
    default: return 0;
    }
}

// Shifts six bits per character into an accumulator and takes a byte out as soon as eight are
// there. "TWFu" leaves 4, 2 and 0 bits over after its second, third and fourth character and gives
// "Man". The first '=' ends the text; any other character outside the alphabet, a line break
// included, fails. The position from must not lie beyond the end of the text.
bool decodeBase64(const std::string& text, std::size_t from, std::vector<std::uint8_t>& out) {
    // Built once, at the first call; -1 marks the bytes that are not in the alphabet.
    static const auto table = [] {
        std::array<int, 256> t;
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[std::uint8_t(alphabet[i])] = i;
        return t;
    }();
    out.clear();
    out.reserve((text.size() - from) * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') break;
        const int value = table[std::uint8_t(c)];
        if (value < 0) return false;
        // Bits already taken out stay above the pending ones; they fall off at the top or in the
        // cast to a byte. At most 12 bits are pending at a time.
        accumulator = (accumulator << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(accumulator >> bits));
        }
    }
    // Bits that do not fill a byte are dropped: "TWE=" carries 18 bits, which make two bytes and
    // leave 2.
    return true;
}

std::string encodeBase64(const std::uint8_t* data, std::size_t size) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Three bytes form one 24-bit number that is cut into four digits of six bits. In a last
        // group of one or two bytes the absent ones count as 0 and their digits are written as
        // '=', so the single byte "M" gives "TQ==".
        const std::uint32_t n = (std::uint32_t(data[i]) << 16) |
                                (i + 1 < size ? std::uint32_t(data[i + 1]) << 8 : 0) |
                                (i + 2 < size ? std::uint32_t(data[i + 2]) : 0);
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < size ? alphabet[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? alphabet[n & 63] : '=');
    }
    return out;
}

// An index member that must name an entry of a list of the given size (absent: -1).
int indexIn(const Json& object, const char* key, std::size_t size) {
    // find answers end() for a value that is no object, so such an entry reads as one without the
    // member.
    const auto it = object.find(key);
    if (it == object.end()) return -1;
    if (!it->is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" is not an index");
    const std::int64_t value = it->get<std::int64_t>();
    // A number too large for the signed type arrives here as a negative one and fails the same
    // test.
    if (value < 0 || std::uint64_t(value) >= size) {
        throw std::runtime_error(std::string("\"") + key + "\" " + std::to_string(value) +
                                 " is out of range");
    }
    return int(value);
}

// Whether the engine's loader reads a primitive's attribute name as the attribute it is. It
// takes the kind from the name up to the first '_' and the set from the number after it, so a
// name of a known kind in another form ("POSITION_1", "WEIGHTS_JOINTS_0", "TEXCOORD_00") is read
// as the same attribute as another of the primitive, and the engine ends the program on the
// vertex buffer slot that is left without one. Names of no known kind (application-specific
// ones start with '_') are passed over by the engine.
bool isAttributeName(const std::string& name) {
    // Without an underscore the position is npos, and substr then takes the whole name as the
    // kind.
    const std::size_t underscore = name.find('_');
    const std::string kind = name.substr(0, underscore);
    if (kind == "POSITION" || kind == "NORMAL" || kind == "TANGENT")
        return underscore == std::string::npos;
    if (kind != "TEXCOORD" && kind != "COLOR" && kind != "JOINTS" && kind != "WEIGHTS") return true;
    if (underscore == std::string::npos) return false;
    const std::string set = name.substr(underscore + 1);
    // Allows up to four digits and no leading zero: "TEXCOORD_0" and "COLOR_12" pass,
    // "TEXCOORD_01" and "JOINTS_" do not.
    if (set.empty() || set.size() > 4 || (set.size() > 1 && set[0] == '0')) return false;
    return std::all_of(set.begin(), set.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of the document (a count, a length, an offset, a code). Fractions and numbers
// beyond the range are refused: converting them would be undefined.
std::int64_t wholeNumber(const Json& value, const char* key) {
    if (!value.is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" is not a whole number");
    // Tested while still unsigned: after the conversion 2^63 would look like a negative number and
    // no longer like one out of range.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        throw std::runtime_error(std::string("\"") + key + "\" is out of range");
    }
    return value.get<std::int64_t>();
}

// A member that counts bytes or elements: a whole number from 0 (absent: the fallback, or
// refused without one).
std::size_t sizeIn(const Json& object, const char* key, std::int64_t fallback = -1) {
    // A fallback of -1 marks a member that has to be there, so a fallback meant as a value must be
    // 0 or more.
    const auto it = object.find(key);
    if (it == object.end()) {
        if (fallback < 0) throw std::runtime_error(std::string("\"") + key + "\" is missing");
        return std::size_t(fallback);
    }
    const std::int64_t value = wholeNumber(*it, key);
    if (value < 0) throw std::runtime_error(std::string("\"") + key + "\" is negative");
    return std::size_t(value);
}

// A member holding a code or a mode in the range of int (absent: the fallback).
int intIn(const Json& object, const char* key, std::optional<int> fallback = std::nullopt) {
    // The fallback is an optional here because any int, negative ones included, may be a value.
    const auto it = object.find(key);
    if (it == object.end()) {
        if (!fallback) throw std::runtime_error(std::string("\"") + key + "\" is missing");
        return *fallback;
    }
    const std::int64_t value = wholeNumber(*it, key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw std::runtime_error(std::string("\"") + key + "\" is out of range");
    return int(value);
}

// The numbers of a list as floats; a number a float cannot hold is refused.
std::vector<float> floatsOf(const Json& list, const char* key) {
    if (!list.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    std::vector<float> out;
    out.reserve(list.size());
    for (const Json& value : list) {
        if (!value.is_number())
            throw std::runtime_error(std::string("\"") + key + "\" holds a non-number");
        const double number = value.get<double>();
        // Written as a negated comparison so that a NaN, for which every ordered comparison is
        // false, would be refused as well. 1e39 lies beyond the largest float, about 3.4e38, and
        // throws.
        if (!(std::fabs(number) <= double(std::numeric_limits<float>::max())))
            throw std::runtime_error(std::string("\"") + key + "\" holds a number beyond a float");
        out.push_back(float(number));
    }
    return out;
}

const Json& listOf(const Json& root, const char* key) {
    // One shared empty list lets the function answer a reference for an absent member too, so
    // callers can loop over it without a test.
    static const Json empty = Json::array();
    const auto it = root.find(key);
    if (it == root.end()) return empty;
    if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    return *it;
}

// N is taken from the array passed in, so a rotation must have four numbers and a scale three. An
// absent member leaves the array as it was.
template <std::size_t N> void readFloatsInto(const Json& object, const char* key, float (&out)[N]) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    const std::vector<float> values = floatsOf(*it, key);
    if (values.size() != N)
        throw std::runtime_error(std::string("\"") + key + "\" has a wrong size");
    std::copy(values.begin(), values.end(), out);
}

// Translation, rotation and scale of a node; a "matrix" is decomposed (its shear is lost).
void readNodeTransform(const Json& n, GltfDocument::Node& node) {
    // These three come first; a matrix, when the node has one, then overwrites all of them.
    readFloatsInto(n, "translation", node.translation);
    readFloatsInto(n, "rotation", node.rotation);
    readFloatsInto(n, "scale", node.scale);
    const auto it = n.find("matrix");
    if (it == n.end()) return;
    const std::vector<float> m = floatsOf(*it, "matrix"); // column-major
    if (m.size() != 16) throw std::runtime_error("\"matrix\" has a wrong size");
    // In column-major order the fourth column, elements 12 to 14, holds the translation.
    for (int i = 0; i < 3; ++i) node.translation[i] = m[12 + i];
    float c[3][3];
    for (int col = 0; col < 3; ++col) {
        // The length of a column is the scale along that axis, and dividing by it leaves a unit
        // axis: the column (0, 2, 0) gives scale 2 and axis (0, 1, 0). A column of length 0 gives
        // scale 0 and a zero axis instead of a division by zero.
        const float length = std::sqrt(m[col * 4] * m[col * 4] + m[col * 4 + 1] * m[col * 4 + 1] +
                                       m[col * 4 + 2] * m[col * 4 + 2]);
        node.scale[col] = length;
        for (int row = 0; row < 3; ++row)
            c[col][row] = length > 0.0f ? m[col * 4 + row] / length : 0.0f;
    }
    // The determinant of the three axes. It is negative when they are mirrored, which no
    // quaternion can express.
    const float determinant = c[0][0] * (c[1][1] * c[2][2] - c[2][1] * c[1][2]) -
                              c[1][0] * (c[0][1] * c[2][2] - c[2][1] * c[0][2]) +
                              c[2][0] * (c[0][1] * c[1][2] - c[1][1] * c[0][2]);
    if (determinant < 0.0f) {
        // Turning the x axis round together with the sign of its scale leaves their product
        // unchanged: axis (-1, 0, 0) with scale 1 becomes (1, 0, 0) with scale -1, and what
        // remains is a pure rotation.
        node.scale[0] = -node.scale[0];
        for (int row = 0; row < 3; ++row) c[0][row] = -c[0][row];
    }
    // Rotation matrix (r[row][col] = c[col][row]) to a quaternion.
    auto r = [&](int row, int col) { return c[col][row]; };
    float* q = node.rotation;
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    // Four ways to the same quaternion, stored as x, y, z, w. Each divides by s, which is four
    // times the component it starts from, so the branch is chosen to start from one that is not
    // small. The identity has trace 3, which gives s = 4 and w = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (r(2, 1) - r(1, 2)) / s;
        q[1] = (r(0, 2) - r(2, 0)) / s;
        q[2] = (r(1, 0) - r(0, 1)) / s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        // Here x is the component to start from. A half turn about the x axis has trace -1 and
        // diagonal 1, -1, -1, which gives s = 4, x = 1 and the other three 0.
        const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
        q[3] = (r(2, 1) - r(1, 2)) / s;
        q[0] = 0.25f * s;
        q[1] = (r(0, 1) + r(1, 0)) / s;
        q[2] = (r(0, 2) + r(2, 0)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        const float s = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
        q[3] = (r(0, 2) - r(2, 0)) / s;
        q[0] = (r(0, 1) + r(1, 0)) / s;
        q[1] = 0.25f * s;
        q[2] = (r(1, 2) + r(2, 1)) / s;
    } else {
        // What is left is the case where z is the largest of the three axis components.
        const float s = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
        q[3] = (r(1, 0) - r(0, 1)) / s;
        q[0] = (r(0, 2) + r(2, 0)) / s;
        q[1] = (r(1, 2) + r(2, 1)) / s;
        q[2] = 0.25f * s;
    }
}

} // namespace

// The bytes being parsed.
struct Span {
    // Points at bytes that belong to someone else; readContainer answers one that lies inside the
    // span it was given.
    const std::uint8_t* ptr;
    std::size_t length;
    const std::uint8_t* data() const { return ptr; }
    std::size_t size() const { return length; }
};

// Holds the parsed JSON beside the tables made from it. Entry i of views and accessors is entry i
// of the matching JSON list, so code that adds to one must add to the other. The lists sparse and
// indexed are work lists: parse fills them, and checkIndexValues goes through them once the bytes
// are there.
struct GltfDocument::Impl {
    // What write puts out. Members the tables know nothing of travel through it as they were read.
    Json json;
    std::vector<std::uint8_t> bytes; // the parsed bytes (a GLB's binary chunk lives here)
    struct View {
        int buffer = -1;
        std::size_t offset = 0;
        std::size_t length = 0;
        // 0 means that the elements lie back to back; readers then step by the size of one
        // element.
        std::size_t stride = 0;
    };
    struct Accessor {
        // -1 for an accessor without a buffer view, whose elements are zero except where the
        // sparse part replaces them.
        int view = -1;
        std::size_t offset = 0;
        int componentType = 0;
        bool normalized = false;
        std::size_t count = 0;
        int components = 0;
        // The sparse part: sparseCount elements replaced, their indices and values in views.
        std::size_t sparseCount = 0;
        int sparseIndexView = -1;
        std::size_t sparseIndexOffset = 0;
        int sparseIndexType = 0;
        int sparseValueView = -1;
        std::size_t sparseValueOffset = 0;
    };
    // The sparse part of an accessor: count indices of indexType in indexView from indexOffset.
    struct Sparse {
        int accessor = -1;
        std::size_t count = 0;
        int indexView = -1;
        std::size_t indexOffset = 0;
        int indexType = 0;
    };
    // An indexed primitive: its indices accessor and the count every attribute shares.
    struct Indexed {
        int indices = -1;
        // The bound for the index values. It is copied here because leaveOutMissingBuffers may
        // have removed the primitive before the values are checked.
        std::size_t vertexCount = 0;
    };
    std::vector<View> views;
    std::vector<Accessor> accessors;
    std::vector<Sparse> sparse;
    std::vector<Indexed> indexed;

    void checkAccessor(const Json& a, std::size_t index, const Accessor& accessor);

    // The steps of parse, one per section of the document, each checking what it reads against
    // the sections read before it; a step throws with the reason when the document is refused.
    std::optional<Span> readContainer(const Span& data, bool glb, std::string& error);
    void checkAsset() const;
    void readBuffers(GltfDocument& document) const;
    void readBufferViews(const GltfDocument& document);
    void readAccessors();
    void readMeshes(GltfDocument& document);
    Primitive readPrimitive(const Json& p, std::size_t materialCount);
    void checkMorphTargets(const Json& p, const Primitive& primitive) const;
    void readNodes(GltfDocument& document) const;
    void readSkins(GltfDocument& document) const;
    void readAnimations(GltfDocument& document) const;
    const std::uint8_t* bin = nullptr; // the GLB binary chunk (in bytes, or in what write made)
    std::size_t binSize = 0;
    // Kept apart from the size, since a binary chunk of 0 bytes is still a chunk.
    bool hasBin = false;
};

namespace {

// Whether count elements of elementSize bytes, stride apart from offset, lie inside length bytes.
bool fits(std::size_t length, std::size_t offset, std::size_t count, std::size_t stride,
          std::size_t elementSize) {
    if (count == 0) return true;
    // Each test guards the subtraction that follows it; with unsigned sizes a negative difference
    // would turn into a huge number.
    if (offset > length || length - offset < elementSize) return false;
    // Divides rather than multiplying count by stride, which could overflow. With length 100,
    // offset 4, stride 16 and elements of 12 bytes, (100 - 4 - 12) / 16 is 5, so up to 6 elements
    // fit, the sixth ending at byte 96. The stride must be above 0.
    return (count - 1) <= (length - offset - elementSize) / stride;
}

} // namespace

// Refuses an accessor whose elements, or whose sparse indices and values, do not lie inside their
// buffer views (views are already checked against their buffers), and remembers its sparse
// indices so that their values can be checked once the buffers are read.
void GltfDocument::Impl::checkAccessor(const Json& a, std::size_t index, const Accessor& accessor) {
    Impl& impl = *this;
    const std::string name = "accessor " + std::to_string(index);
    const std::size_t size = componentSize(accessor.componentType);
    if (!size || !accessor.components)
        throw std::runtime_error(name + " has an unknown component type or type");
    const std::size_t elementSize = size * std::size_t(accessor.components);
    // Has to be refused here, because fits accepts a count of 0.
    if (accessor.count == 0) throw std::runtime_error(name + " has no elements");
    if (accessor.view >= 0) {
        const Impl::View& view = impl.views[std::size_t(accessor.view)];
        const std::size_t stride = view.stride ? view.stride : elementSize;
        // A stride shorter than an element would make neighbours overlap. This test also stands
        // before the call to fits, in which the stride is the divisor.
        if (stride < elementSize ||
            !fits(view.length, accessor.offset, accessor.count, stride, elementSize)) {
            throw std::runtime_error(name + " claims more data than its buffer view holds");
        }
    } else if (accessor.count > kMaxZeroElements) {
        throw std::runtime_error(name + " has too many elements");
    }
    const auto sparse = a.find("sparse");
    if (sparse == a.end()) return;
    Impl::Sparse part;
    part.accessor = int(index);
    part.count = sizeIn(*sparse, "count");
    if (part.count == 0 || part.count > accessor.count)
        throw std::runtime_error(name + " has a sparse count beyond its own");
    // at throws when the member is absent, which refuses the document like the explicit errors do.
    const Json& indices = sparse->at("indices");
    const Json& values = sparse->at("values");
    part.indexView = indexIn(indices, "bufferView", impl.views.size());
    const int valueView = indexIn(values, "bufferView", impl.views.size());
    part.indexOffset = sizeIn(indices, "byteOffset", 0);
    part.indexType = intIn(indices, "componentType");
    const std::size_t indexSize = componentSize(part.indexType);
    // Must come before the range test below: it makes sure that both view numbers can serve as
    // subscripts and that indexSize is not 0.
    if (part.indexView < 0 || valueView < 0 ||
        (part.indexType != kUnsignedByte && part.indexType != kUnsignedShort &&
         part.indexType != kUnsignedInt)) {
        throw std::runtime_error(name + " has unreadable sparse indices or values");
    }
    // Sparse indices and values are taken as tightly packed, so the stride passed is the size of
    // the element itself, whatever byteStride the views have.
    if (!fits(impl.views[std::size_t(part.indexView)].length, part.indexOffset, part.count,
              indexSize, indexSize) ||
        !fits(impl.views[std::size_t(valueView)].length, sizeIn(values, "byteOffset", 0),
              part.count, elementSize, elementSize)) {
        throw std::runtime_error(name + " has sparse data beyond its buffer views");
    }
    impl.sparse.push_back(part);
}

namespace {

// The renderer makes entities only for the nodes of the scene it shows (the default scene, else
// the first one) and looks every joint of every skin, and every node that uses a skin, up among
// them: one outside that scene is refused here instead of ending the program there.
void checkJointsAreShown(const Json& root, const GltfDocument& document) {
    const std::vector<GltfDocument::Node>& nodes = document.getNodes();
    // Without a skin nothing is looked up, so such a model may have no scene at all.
    if (document.getSkins().empty()) return;
    std::vector<int> pending;
    const Json& scenes = listOf(root, "scenes");
    const int chosen = indexIn(root, "scene", scenes.size());
    if (chosen >= 0 || !scenes.empty()) {
        const Json& scene = scenes[std::size_t(chosen >= 0 ? chosen : 0)];
        for (const Json& node : listOf(scene, "nodes")) {
            const std::int64_t index = wholeNumber(node, "nodes");
            if (index < 0 || std::size_t(index) >= nodes.size())
                throw std::runtime_error("a scene names a missing node");
            pending.push_back(int(index));
        }
    } else {
        // Without a scene it finds no joint at all (found by fuzzing: it ended the program on
        // the first one).
        throw std::runtime_error("a skinned model lists no scene");
    }
    std::vector<bool> shown(nodes.size(), false);
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        // A node may be reached twice, or even be its own descendant (0 lists 1, and 1 lists 0).
        // Passing over nodes already marked makes the walk end in each case.
        if (shown[std::size_t(index)]) continue;
        shown[std::size_t(index)] = true;
        for (const int c : nodes[std::size_t(index)].children) pending.push_back(c);
    }
    // readSkins has held the joints to the number of nodes, and readNodes the children, so both
    // can be used as subscripts here.
    for (const GltfDocument::Skin& skin : document.getSkins()) {
        for (const int joint : skin.joints) {
            if (!shown[std::size_t(joint)])
                throw std::runtime_error("a skin's joint is not in the scene that is shown");
        }
    }
    // It looks every node that uses a skin up too.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].skin >= 0 && !shown[i])
            throw std::runtime_error("a skinned node is not in the scene that is shown");
    }
}

} // namespace

// Constructor and destructor are defined in this place because unique_ptr needs the complete Impl
// to create and delete it.
GltfDocument::GltfDocument() : mImpl(std::make_unique<Impl>()) {}
GltfDocument::~GltfDocument() = default;

// Keeps the bytes with the document, so the caller may forget them. The overload below leaves them
// with the caller.
std::unique_ptr<GltfDocument> GltfDocument::parse(std::vector<std::uint8_t> bytes, bool binary,
                                                  std::string& error) {
    std::vector<std::uint8_t> owned = std::move(bytes);
    std::unique_ptr<GltfDocument> document = parse(owned.data(), owned.size(), binary, error);
    if (document) document->mImpl->bytes = std::move(owned); // the same storage: pointers hold
    return document;
}

// Copies nothing: the binary chunk of a GLB is read from the caller's bytes later on, so they must
// stay in place until the document is gone or write has moved the chunk into its output. On
// failure the answer is null, error holds the reason, and the half-filled document is dropped.
std::unique_ptr<GltfDocument> GltfDocument::parse(const std::uint8_t* bytes, std::size_t size,
                                                  bool binary, std::string& error) {
    std::unique_ptr<GltfDocument> document(new GltfDocument());
    Impl& impl = *document->mImpl;
    const Span data{bytes, size};
    // Either sign is enough. A GLB passed with binary false is known by its magic, while other
    // bytes passed with binary true fail in readContainer.
    const bool glb = binary || (data.size() >= 4 && readU32(data.data()) == kGlbMagic);
    document->mBinary = glb;
    const std::optional<Span> text = impl.readContainer(data, glb, error);
    if (!text) return nullptr;
    // The section readers report by throwing. The catch below turns that into the error text,
    // along with what the JSON library throws for broken syntax or a member of the wrong type.
    try {
        const char* jsonBegin = reinterpret_cast<const char*>(text->data());
        impl.json = Json::parse(jsonBegin, jsonBegin + text->size());
        impl.checkAsset();
        impl.readBuffers(*document);
        impl.readBufferViews(*document);
        impl.readAccessors();
        impl.readMeshes(*document);
        impl.readNodes(*document);
        impl.readSkins(*document);
        // Needs the nodes and the skins both read, as it walks the first and looks the joints of
        // the second up among them.
        checkJointsAreShown(impl.json, *document);
        document->mHasScene = !listOf(impl.json, "scenes").empty();
        impl.readAnimations(*document);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return document;
}

// Where the JSON text lies: the whole of a JSON document, the JSON chunk of a GLB, whose binary
// chunk (when it has one) is taken note of. Nothing, with the reason, for a broken container.
std::optional<Span> GltfDocument::Impl::readContainer(const Span& data, bool glb,
                                                      std::string& error) {
    if (!glb) return data;
    // 20 bytes are the file header (12) and the head of the first chunk (8). They must be there
    // before any of these words is read; the word at 4 is the container's version.
    if (data.size() < 20 || readU32(data.data()) != kGlbMagic || readU32(data.data() + 4) != 2) {
        error = "not a GLB 2.0 container";
        return std::nullopt;
    }
    // The length the header gives, within the bytes there are; one shorter than the header
    // itself holds no chunk.
    const std::size_t total = std::min<std::size_t>(readU32(data.data() + 8), data.size());
    const std::size_t chunkSize = readU32(data.data() + 12);
    // total is held to 20 or more before 20 is subtracted from it, so the difference cannot wrap.
    if (readU32(data.data() + 16) != kChunkJson || total < 20 || chunkSize > total - 20) {
        error = "the GLB has no complete JSON chunk";
        return std::nullopt;
    }
    // Chunks start at multiples of four: a JSON chunk of 61 bytes puts the next one at 20 + 64 =
    // 84.
    const std::size_t at = 20 + ((chunkSize + 3) & ~std::size_t(3));
    // Too few bytes for another chunk head, or a chunk of another type, means a GLB without binary
    // data. That is an error only when a buffer asks for the chunk, in resolveBuffers.
    if (at + 8 <= total && readU32(data.data() + at + 4) == kChunkBinary) {
        const std::size_t chunk = readU32(data.data() + at);
        // Cannot wrap, since at + 8 lies within total.
        if (chunk > total - at - 8) {
            error = "the GLB binary chunk is cut short";
            return std::nullopt;
        }
        hasBin = true;
        bin = data.data() + at + 8;
        binSize = chunk;
    }
    return Span{data.data() + 20, chunkSize};
}

// The document is a JSON object that says it is glTF 2.0.
void GltfDocument::Impl::checkAsset() const {
    if (!json.is_object()) throw std::runtime_error("the document is not a JSON object");
    const auto asset = json.find("asset");
    // contains comes before the subscript because operator[] on a const object needs the key to
    // exist. The version has to be the text "2.0": the number 2.0 does not compare equal to it.
    if (asset == json.end() || !asset->is_object() || !asset->contains("version") ||
        (*asset)["version"] != "2.0") {
        throw std::runtime_error("not a glTF 2.0 document");
    }
}

// The buffers, by URI and length; their bytes are read by resolveBuffers.
void GltfDocument::Impl::readBuffers(GltfDocument& document) const {
    for (const Json& b : listOf(json, "buffers")) {
        Buffer buffer;
        // An absent URI becomes an empty one, by which resolveBuffers knows the buffer that takes
        // the GLB chunk.
        buffer.uri = b.value("uri", std::string());
        // This length is what the document claims. The views are checked against it now, and the
        // real bytes are compared with it in resolveBuffers.
        buffer.byteLength = sizeIn(b, "byteLength");
        document.mBuffers.push_back(std::move(buffer));
    }
}

// The buffer views, each inside its buffer.
void GltfDocument::Impl::readBufferViews(const GltfDocument& document) {
    const std::vector<Buffer>& buffers = document.mBuffers;
    for (const Json& v : listOf(json, "bufferViews")) {
        View view;
        view.buffer = indexIn(v, "buffer", buffers.size());
        if (view.buffer < 0) throw std::runtime_error("a buffer view names no buffer");
        view.offset = sizeIn(v, "byteOffset", 0);
        view.length = sizeIn(v, "byteLength");
        view.stride = sizeIn(v, "byteStride", 0);
        const std::size_t bufferLength = buffers[std::size_t(view.buffer)].byteLength;
        // Two comparisons instead of one with offset + length, a sum that could overflow.
        if (view.offset > bufferLength || view.length > bufferLength - view.offset) {
            throw std::runtime_error("a buffer view lies outside its buffer");
        }
        views.push_back(view);
    }
}

// The accessors, each (with its sparse part) inside its buffer views.
void GltfDocument::Impl::readAccessors() {
    for (const Json& a : listOf(json, "accessors")) {
        Accessor accessor;
        accessor.view = indexIn(a, "bufferView", views.size());
        accessor.offset = sizeIn(a, "byteOffset", 0);
        accessor.componentType = intIn(a, "componentType");
        accessor.normalized = a.value("normalized", false);
        accessor.count = sizeIn(a, "count");
        accessor.components = componentsOf(a.at("type").get<std::string>());
        // Gets the size of the list as index, which is the place this accessor takes when it is
        // pushed below; the error texts and the sparse list use that number.
        checkAccessor(a, accessors.size(), accessor);
        // The sparse part, checked above: where its indices and values lie.
        if (const auto sparse = a.find("sparse"); sparse != a.end()) {
            const Json& indices = sparse->at("indices");
            const Json& values = sparse->at("values");
            // Stays 0 without a sparse part, which is how readFloats knows that there is nothing
            // to replace.
            accessor.sparseCount = sizeIn(*sparse, "count");
            accessor.sparseIndexView = indexIn(indices, "bufferView", views.size());
            accessor.sparseIndexOffset = sizeIn(indices, "byteOffset", 0);
            accessor.sparseIndexType = intIn(indices, "componentType");
            accessor.sparseValueView = indexIn(values, "bufferView", views.size());
            accessor.sparseValueOffset = sizeIn(values, "byteOffset", 0);
        }
        accessors.push_back(accessor);
    }
}

// The meshes and their primitives.
void GltfDocument::Impl::readMeshes(GltfDocument& document) {
    const Json& meshes = listOf(json, "meshes");
    const std::size_t materialCount = listOf(json, "materials").size();
    for (const Json& m : meshes) {
        Mesh mesh;
        mesh.name = m.value("name", std::string());
        for (const Json& p : listOf(m, "primitives")) {
            const Primitive primitive = readPrimitive(p, materialCount);
            // Taken from the first primitive, since glTF gives all primitives of a mesh the same
            // number of targets.
            if (mesh.primitives.empty()) mesh.morphTargetCount = listOf(p, "targets").size();
            mesh.primitives.push_back(primitive);
        }
        document.mMeshes.push_back(std::move(mesh));
    }
}

// One primitive: attributes of one count over accessors the engine's loader can read, whole
// triangles, indices of an index type (remembered, to be checked against the vertex count once
// the buffers are read) and morph targets that match the vertices.
GltfDocument::Primitive GltfDocument::Impl::readPrimitive(const Json& p,
                                                          std::size_t materialCount) {
    const std::size_t accessorCount = accessors.size();
    Primitive primitive;
    // Mode 4, a list of triangles, is what glTF assumes when the member is absent.
    primitive.mode = intIn(p, "mode", 4);
    primitive.indices = indexIn(p, "indices", accessorCount);
    // Called for its check alone: a material out of range throws, and the number itself is not
    // kept.
    indexIn(p, "material", materialCount);
    for (const auto& attribute : p.at("attributes").items()) {
        if (!isAttributeName(attribute.key())) {
            throw std::runtime_error("attribute \"" + attribute.key() +
                                     "\" is not a glTF attribute name");
        }
        const std::int64_t accessor = wholeNumber(attribute.value(), "attributes");
        if (accessor < 0 || std::size_t(accessor) >= accessorCount) {
            throw std::runtime_error("an attribute names no accessor");
        }
        // The engine's loader normalises skinning weights in place: they need data.
        if (attribute.key().rfind("WEIGHTS_", 0) == 0 &&
            accessors[std::size_t(accessor)].view < 0) {
            throw std::runtime_error("the skinning weights of a primitive have no data");
        }
        // The first attribute in the order of the document, which need not be POSITION. Since all
        // of them must agree in count, this one can stand for the number of vertices.
        if (primitive.firstAttribute < 0) {
            primitive.firstAttribute = int(accessor);
        } else if (accessors[std::size_t(accessor)].count !=
                   accessors[std::size_t(primitive.firstAttribute)].count) {
            throw std::runtime_error("the attributes of a primitive differ in count");
        }
    }
    if (primitive.firstAttribute < 0) throw std::runtime_error("a primitive has no attributes");
    // Triangles come in threes of corners (the engine's tangent builder stops the program on a
    // mesh without a whole triangle).
    const std::size_t corners = primitive.indices >= 0
                                        ? accessors[std::size_t(primitive.indices)].count
                                        : accessors[std::size_t(primitive.firstAttribute)].count;
    // Nine corners make three triangles, ten are refused. Zero cannot occur, because checkAccessor
    // refuses an accessor without elements. Other modes are not held to this.
    if (primitive.mode == 4 && corners % 3 != 0) {
        throw std::runtime_error("a triangle primitive has " + std::to_string(corners) +
                                 " corners");
    }
    if (primitive.indices >= 0) {
        const Accessor& indices = accessors[std::size_t(primitive.indices)];
        if (indices.components != 1 || indices.view < 0 ||
            (indices.componentType != kUnsignedByte && indices.componentType != kUnsignedShort &&
             indices.componentType != kUnsignedInt)) {
            throw std::runtime_error("accessor " + std::to_string(primitive.indices) +
                                     " cannot hold indices");
        }
        // One entry per primitive rather than per accessor: two primitives may share their indices
        // and still have different numbers of vertices.
        indexed.push_back(
                {primitive.indices, accessors[std::size_t(primitive.firstAttribute)].count});
    }
    checkMorphTargets(p, primitive);
    return primitive;
}

// Morph targets move every vertex: each of their attributes has one per vertex.
void GltfDocument::Impl::checkMorphTargets(const Json& p, const Primitive& primitive) const {
    const std::size_t accessorCount = accessors.size();
    // A target maps attribute names to accessors just as the primitive itself does, so its names
    // must pass the same test.
    for (const Json& target : listOf(p, "targets")) {
        for (const auto& attribute : target.items()) {
            if (!isAttributeName(attribute.key())) {
                throw std::runtime_error("attribute \"" + attribute.key() +
                                         "\" is not a glTF attribute name");
            }
            const std::int64_t accessor = wholeNumber(attribute.value(), "attributes");
            if (accessor < 0 || std::size_t(accessor) >= accessorCount ||
                primitive.firstAttribute < 0 ||
                accessors[std::size_t(accessor)].count !=
                        accessors[std::size_t(primitive.firstAttribute)].count) {
                throw std::runtime_error("a morph target does not match its vertices");
            }
        }
    }
}

// The nodes, with their meshes, skins, morph weights, transforms and children.
void GltfDocument::Impl::readNodes(GltfDocument& document) const {
    const Json& nodes = listOf(json, "nodes");
    // Counted in the JSON, because the skins are read after the nodes and mSkins is still empty at
    // this point.
    const Json& skins = listOf(json, "skins");
    const std::size_t meshCount = document.mMeshes.size();
    for (const Json& n : nodes) {
        Node node;
        node.name = n.value("name", std::string());
        node.mesh = indexIn(n, "mesh", meshCount);
        node.skin = indexIn(n, "skin", skins.size());
        if (const auto weights = n.find("weights"); weights != n.end())
            node.weights = floatsOf(*weights, "weights");
        readNodeTransform(n, node);
        for (const Json& child : listOf(n, "children")) {
            const std::int64_t index = wholeNumber(child, "children");
            // Compared with the JSON list and not with mNodes, since a child may come later in the
            // list than its parent.
            if (index < 0 || std::size_t(index) >= nodes.size()) {
                throw std::runtime_error("a node names a missing child");
            }
            node.children.push_back(int(index));
        }
        document.mNodes.push_back(std::move(node));
    }
}

// The skins: their joints among the nodes, and inverse bind matrices the engine's loader can
// copy.
void GltfDocument::Impl::readSkins(GltfDocument& document) const {
    const std::size_t nodeCount = document.mNodes.size();
    for (const Json& s : listOf(json, "skins")) {
        Skin skin;
        skin.name = s.value("name", std::string());
        skin.inverseBindMatrices = indexIn(s, "inverseBindMatrices", accessors.size());
        for (const Json& joint : s.at("joints")) {
            const std::int64_t index = wholeNumber(joint, "joints");
            if (index < 0 || std::size_t(index) >= nodeCount) {
                throw std::runtime_error("a skin names a missing joint");
            }
            skin.joints.push_back(int(index));
        }
        // The engine's loader copies a matrix for every joint straight from the accessor's
        // buffer view.
        if (skin.inverseBindMatrices >= 0) {
            const Accessor& m = accessors[std::size_t(skin.inverseBindMatrices)];
            // More matrices than joints are accepted, fewer are not: the copy takes one for each
            // joint.
            if (m.view < 0 || m.components != 16 || m.componentType != kFloat ||
                m.count < skin.joints.size()) {
                throw std::runtime_error(
                        "a skin's inverse bind matrices are not a float matrix for each joint in "
                        "a buffer view");
            }
        }
        document.mSkins.push_back(std::move(skin));
    }
}

// The animations: their samplers over accessors and their channels into nodes.
void GltfDocument::Impl::readAnimations(GltfDocument& document) const {
    const std::size_t accessorCount = accessors.size();
    const std::size_t nodeCount = document.mNodes.size();
    for (const Json& a : listOf(json, "animations")) {
        Animation animation;
        animation.name = a.value("name", std::string());
        for (const Json& s : listOf(a, "samplers")) {
            Sampler sampler;
            // Input and output stay -1 when they are absent; readFloats answers false for that
            // number.
            sampler.input = indexIn(s, "input", accessorCount);
            sampler.output = indexIn(s, "output", accessorCount);
            const std::string interpolation = s.value("interpolation", std::string("LINEAR"));
            // 1 is STEP, 2 is CUBICSPLINE, and 0 is LINEAR, which also takes in a text not known
            // here.
            sampler.interpolation = interpolation == "STEP"          ? 1
                                    : interpolation == "CUBICSPLINE" ? 2
                                                                     : 0;
            animation.samplers.push_back(sampler);
        }
        for (const Json& c : listOf(a, "channels")) {
            Channel channel;
            // A channel names a sampler of its own animation, so the samplers have to be read
            // before the channels.
            channel.sampler = indexIn(c, "sampler", animation.samplers.size());
            const Json& target = c.at("target");
            channel.node = indexIn(target, "node", nodeCount);
            const std::string path = target.value("path", std::string());
            // A path not known here gives -1 and the channel is still kept, so channel numbers
            // stay those of the document.
            channel.path = path == "translation" ? 0
                           : path == "rotation"  ? 1
                           : path == "scale"     ? 2
                           : path == "weights"   ? 3
                                                 : -1;
            animation.channels.push_back(channel);
        }
        document.mAnimations.push_back(std::move(animation));
    }
}

namespace {

// Decodes the percent-escapes of a URI; a broken escape stays as it is written.
std::string percentDecoded(const std::string& uri) {
    // Answers the value of a hexadecimal digit, or -1 for any other character, which is how a
    // broken escape is noticed.
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Both digits must lie inside the text: "a%20b" gives "a b", while "50%" and "%zz" stay as
        // written. Decoded characters are not looked at again, so "%2525" gives "%25" and not "%".
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            out.push_back(char(hex(uri[i + 1]) * 16 + hex(uri[i + 2])));
            i += 2;
        } else {
            out.push_back(uri[i]);
        }
    }
    return out;
}

// Where a relative URI's file is: decoded, else (for a name written with a literal '%') as
// written. Empty for a URI that names no file.
std::string findUriFile(const std::string& uri, const std::string& baseFolder) {
    const std::string decoded = GltfDocument::uriToPath(uri, baseFolder);
    std::error_code code;
    // An empty path means that the URI names no file; it is answered at once, without trying the
    // raw name.
    if (decoded.empty() || std::filesystem::exists(decoded, code)) return decoded;
    std::filesystem::path raw(uri);
    if (raw.is_relative() && !baseFolder.empty()) raw = std::filesystem::path(baseFolder) / raw;
    // When neither file exists the decoded path is answered, and the caller finds it absent and
    // reports that.
    return std::filesystem::exists(raw, code) ? raw.string() : decoded;
}

// The bytes of a whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    std::error_code code;
    // Folders and devices are turned away here, since a size and a complete read make sense for a
    // regular file.
    if (path.empty() || !std::filesystem::is_regular_file(path, code)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, code);
    if (code) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a file that cannot be opened or that shrank after its size was taken. An empty file
    // is no failure: it gives an empty vector, which differs from nothing.
    if (!in || std::size_t(in.gcount()) != bytes.size()) return std::nullopt;
    return bytes;
}

} // namespace

// Turns a URI into a path: an empty text for a data URI or a scheme other than file, the path
// itself when it is absolute, and otherwise the path joined to baseFolder. It does not look
// whether the file exists.
std::string GltfDocument::uriToPath(const std::string& uri, const std::string& baseFolder) {
    if (uri.empty() || uri.rfind("data:", 0) == 0) return {};
    std::string text = uri;
    if (text.rfind("file://", 0) == 0) {
        text = text.substr(7); // an absolute path after the (empty) host
    } else {
        // Another scheme ("http:", ...) names no file of this machine.
        const std::size_t colon = text.find(':');
        const std::size_t slash = text.find('/');
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return {};
    }
    // Decoded after the scheme test, so that an escaped colon (%3A) in a file name is not taken
    // for the end of a scheme.
    std::filesystem::path path(percentDecoded(text));
    if (path.is_relative() && !baseFolder.empty()) path = std::filesystem::path(baseFolder) / path;
    return path.string();
}

// Looks at the container, the asset and two lists, using an Impl of its own and no document, so it
// also answers for models that parse refuses over their accessors or nodes. Buffers come before
// images, the texts stay undecoded, and a URI named twice is listed twice. When it answers false,
// uris may already hold entries found before the error.
bool GltfDocument::listExternalUris(const std::uint8_t* bytes, std::size_t size,
                                    std::vector<std::string>& uris, std::string& error) {
    uris.clear();
    Impl impl;
    const Span data{bytes, size};
    const bool glb = size >= 4 && readU32(bytes) == kGlbMagic;
    const std::optional<Span> text = impl.readContainer(data, glb, error);
    if (!text) return false;
    try {
        const char* begin = reinterpret_cast<const char*>(text->data());
        impl.json = Json::parse(begin, begin + text->size());
        impl.checkAsset();
        for (const char* list : {"buffers", "images"}) {
            for (const Json& entry : listOf(impl.json, list)) {
                // Entries of another shape are passed over here rather than refused; end() serves
                // as "not found" for them.
                const auto uri = entry.is_object() ? entry.find("uri") : entry.end();
                if (!entry.is_object() || uri == entry.end() || !uri->is_string()) continue;
                const std::string value = uri->get<std::string>();
                if (!value.empty() && value.rfind("data:", 0) != 0) uris.push_back(value);
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// Answers an empty text on success and otherwise the reason, which resolveBuffers makes into a
// warning. A file longer than byteLength is fine; the rest of it is not read.
std::string GltfDocument::readBufferFile(Buffer& buffer, const std::string& baseFolder) {
    const std::string path = findUriFile(buffer.uri, baseFolder);
    std::error_code code;
    if (path.empty() || !std::filesystem::is_regular_file(path, code)) {
        return "buffer file \"" + buffer.uri + "\" is not found";
    }
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // The size is compared before own is allocated, so a claimed length far beyond the file costs
    // no memory.
    if (code || size < buffer.byteLength) {
        return "buffer file \"" + buffer.uri + "\" holds " + std::to_string(code ? 0 : size) +
               " of its " + std::to_string(buffer.byteLength) + " bytes";
    }
    buffer.own.assign(buffer.byteLength, 0);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(buffer.own.data()), std::streamsize(buffer.byteLength));
    // The count read decides, so a file that became shorter in the meantime is reported and not
    // used half filled.
    if (std::size_t(std::max<std::streamsize>(in.gcount(), 0)) != buffer.byteLength) {
        buffer.own.clear();
        return "buffer file \"" + buffer.uri + "\" cannot be read";
    }
    return {};
}

// Gives each buffer its bytes: from the GLB chunk when it has no URI, decoded from a data URI, or
// read from a file. A file that fails costs just the parts of the model that need it, while a
// fault in the other two sources fails the call. parse must have succeeded before, and the reading
// methods answer from these bytes afterwards.
bool GltfDocument::resolveBuffers(const std::string& baseFolder, std::string& error) {
    for (std::size_t i = 0; i < mBuffers.size(); ++i) {
        Buffer& buffer = mBuffers[i];
        // Cleared first, so that a buffer left out below keeps a null pointer, which the reading
        // methods take as no data.
        buffer.data = nullptr;
        if (buffer.uri.empty()) {
            // glTF lets one buffer go without a URI, the first one of a GLB, which stands for the
            // binary chunk.
            if (!mBinary || i != 0 || !mImpl->hasBin) {
                error = "buffer " + std::to_string(i) + " has no URI and no GLB chunk";
                return false;
            }
            buffer.data = mImpl->bin;
            // The chunk may be longer than the buffer, because GLB pads it to a multiple of four;
            // shorter is an error.
            if (mImpl->binSize < buffer.byteLength) {
                error = "the GLB binary chunk is shorter than buffer 0";
                return false;
            }
            continue;
        }
        if (buffer.uri.rfind("data:", 0) == 0) {
            // The search for ";base64" runs backwards from the comma, so it looks at the header of
            // the URI and not at the data: "data:application/octet-stream;base64,AAAA" passes, and
            // a data URI in plain text is refused.
            const std::size_t comma = buffer.uri.find(',');
            if (comma == std::string::npos ||
                buffer.uri.rfind(";base64", comma) == std::string::npos ||
                !decodeBase64(buffer.uri, comma + 1, buffer.own)) {
                error = "buffer " + std::to_string(i) + " has an unreadable data URI";
                return false;
            }
        } else {
            // A file that cannot be read leaves its part of the model out, not the model.
            const std::string missing = readBufferFile(buffer, baseFolder);
            if (!missing.empty()) {
                mWarnings.push_back(missing + ": the parts of the model in it are left out");
                buffer.missing = true;
                buffer.own.clear();
                continue;
            }
        }
        // Concerns data URIs, whose decoded size is known only now; a file was measured in
        // readBufferFile.
        if (buffer.own.size() < buffer.byteLength) {
            error = "buffer " + std::to_string(i) + " is shorter than its length";
            return false;
        }
        buffer.data = buffer.own.data();
    }
    // Has to follow the loop, which is what marks the buffers whose files could not be read.
    leaveOutMissingBuffers();
    return checkIndexValues(error);
}

// Takes out each primitive that reads a missing buffer, then the meshes left empty, the nodes'
// links to those, and inverse bind matrices that are gone, in the JSON and in the tables alike.
// Buffers, views and accessors keep their places, so numbers that refer to them still hold; meshes
// are renumbered, and the nodes follow.
void GltfDocument::leaveOutMissingBuffers() {
    const auto missingView = [&](int view) {
        return view >= 0 && std::size_t(view) < mImpl->views.size() &&
               mBuffers[std::size_t(mImpl->views[std::size_t(view)].buffer)].missing;
    };
    // Takes a JSON value because most callers hold the raw member of a primitive. Something that
    // is no valid index counts as not missing.
    const auto missingAccessor = [&](const Json& index) {
        if (!index.is_number_integer()) return false;
        const std::int64_t a = index.get<std::int64_t>();
        if (a < 0 || std::size_t(a) >= mImpl->accessors.size()) return false;
        const Impl::Accessor& accessor = mImpl->accessors[std::size_t(a)];
        // One lost part is enough: without its sparse indices or values the accessor cannot be
        // read either.
        return missingView(accessor.view) || missingView(accessor.sparseIndexView) ||
               missingView(accessor.sparseValueView);
    };
    if (std::none_of(mBuffers.begin(), mBuffers.end(),
                     [](const Buffer& buffer) { return buffer.missing; })) {
        return;
    }
    Json& root = mImpl->json;
    for (std::size_t i = 0; i < mBuffers.size(); ++i) {
        // Nothing for the engine's reader to look for.
        if (mBuffers[i].missing) root["buffers"][i].erase("uri");
    }

    const auto readsMissing = [&](const Json& primitive) {
        for (const auto& attribute : primitive["attributes"].items()) {
            if (missingAccessor(attribute.value())) return true;
        }
        if (primitive.contains("indices") && missingAccessor(primitive["indices"])) return true;
        // Morph targets count as well: a primitive whose vertices are there but whose targets are
        // not goes as a whole.
        for (const Json& target : listOf(primitive, "targets")) {
            for (const auto& attribute : target.items()) {
                if (missingAccessor(attribute.value())) return true;
            }
        }
        const auto extensions = primitive.find("extensions");
        if (extensions != primitive.end() && extensions->is_object()) {
            // Compressed geometry lies in a buffer view that the extension names directly, so a
            // look at the accessors would not find it.
            const auto draco = extensions->find("KHR_draco_mesh_compression");
            if (draco != extensions->end() && draco->is_object() && draco->contains("bufferView") &&
                (*draco)["bufferView"].is_number_integer() &&
                missingView(int((*draco)["bufferView"].get<std::int64_t>()))) {
                return true;
            }
        }
        return false;
    };
    std::vector<bool> emptied(mMeshes.size(), false);
    auto meshes = root.find("meshes");
    for (std::size_t m = 0; meshes != root.end() && m < mMeshes.size(); ++m) {
        Json& primitives = (*meshes)[m]["primitives"];
        // Runs backwards, so that erasing entry p does not move the entries still to be visited.
        // JSON and table are erased at the same position and stay in step.
        for (std::size_t p = mMeshes[m].primitives.size(); p-- > 0;) {
            if (!readsMissing(primitives[p])) continue;
            primitives.erase(p);
            mMeshes[m].primitives.erase(mMeshes[m].primitives.begin() + std::ptrdiff_t(p));
        }
        // A mesh that had no primitives in the document counts as emptied too and goes with the
        // others.
        emptied[m] = mMeshes[m].primitives.empty();
        // Counted again, because another primitive may be the first one now.
        mMeshes[m].morphTargetCount = emptied[m] ? 0 : listOf(primitives[0], "targets").size();
    }
    // A mesh left without primitives goes (a glTF mesh has at least one), and a node that
    // showed it shows nothing and binds no skin.
    std::vector<int> renumbered(mMeshes.size(), -1);
    int kept = 0;
    for (std::size_t m = 0; m < mMeshes.size(); ++m) {
        // With meshes 0, 1 and 2, of which 1 was emptied, the new numbers are 0, -1 and 1.
        if (!emptied[m]) renumbered[m] = kept++;
    }
    // Backwards again, for the same reason as with the primitives; the new numbers were worked out
    // before, while the old positions still held.
    for (std::size_t m = mMeshes.size(); m-- > 0;) {
        if (!emptied[m]) continue;
        meshes->erase(m);
        mMeshes.erase(mMeshes.begin() + std::ptrdiff_t(m));
    }
    for (std::size_t n = 0; n < mNodes.size(); ++n) {
        Node& node = mNodes[n];
        if (node.mesh < 0) continue;
        Json& written = root["nodes"][n];
        // From here -1 means that the node's mesh is gone; any other value is its place in the
        // shortened list.
        node.mesh = renumbered[std::size_t(node.mesh)];
        if (node.mesh >= 0) {
            written["mesh"] = node.mesh;
            continue;
        }
        node.skin = -1;
        node.weights.clear();
        for (const char* key : {"mesh", "skin", "weights"}) written.erase(key);
    }
    for (std::size_t s = 0; s < mSkins.size(); ++s) {
        if (mSkins[s].inverseBindMatrices < 0 ||
            !missingAccessor(Json(mSkins[s].inverseBindMatrices))) {
            continue;
        }
        // Without the member glTF takes an identity matrix for each joint, so the skin remains
        // valid.
        mSkins[s].inverseBindMatrices = -1;
        root["skins"][s].erase("inverseBindMatrices");
    }
}

// Checks what parse could not see: that each index names an existing vertex, and each sparse index
// an existing element. It works on the lists parse made, which still hold entries for primitives
// that were left out, so it must pass over missing buffers itself.
bool GltfDocument::checkIndexValues(std::string& error) const {
    std::vector<std::uint32_t> indices;
    const auto missing = [&](int view) {
        return view >= 0 && mBuffers[std::size_t(mImpl->views[std::size_t(view)].buffer)].missing;
    };
    for (const Impl::Indexed& primitive : mImpl->indexed) {
        // Indices in a buffer that could not be read are left out with their primitive.
        if (missing(mImpl->accessors[std::size_t(primitive.indices)].view)) continue;
        if (!readIndices(primitive.indices, indices, nullptr)) {
            error = "the indices of accessor " + std::to_string(primitive.indices) +
                    " cannot be read";
            return false;
        }
        for (const std::uint32_t index : indices) {
            // The count is one past the last valid index: 24 vertices allow the indices 0 to 23.
            if (index >= primitive.vertexCount) {
                error = "accessor " + std::to_string(primitive.indices) + " has index " +
                        std::to_string(index) + " beyond " + std::to_string(primitive.vertexCount) +
                        " vertices";
                return false;
            }
        }
    }
    for (const Impl::Sparse& sparse : mImpl->sparse) {
        if (missing(sparse.indexView)) continue;
        const Impl::View& view = mImpl->views[std::size_t(sparse.indexView)];
        const std::uint8_t* data = mBuffers[std::size_t(view.buffer)].data;
        if (!data) {
            error = "the sparse indices of accessor " + std::to_string(sparse.accessor) +
                    " cannot be read";
            return false;
        }
        const std::size_t size = componentSize(sparse.indexType);
        const std::size_t count = mImpl->accessors[std::size_t(sparse.accessor)].count;
        // checkAccessor held these indices to their view, and resolveBuffers made sure that the
        // buffer has its full length, so the loop stays inside the data.
        const std::uint8_t* base = data + view.offset + sparse.indexOffset;
        for (std::size_t i = 0; i < sparse.count; ++i) {
            std::uint32_t index = 0;
            // index starts at 0, so copying one or two bytes sets the low end and leaves the upper
            // bytes 0.
            std::memcpy(&index, base + i * size, size); // little-endian, like the file
            if (index >= count) {
                error = "accessor " + std::to_string(sparse.accessor) + " has sparse index " +
                        std::to_string(index) + " beyond its " + std::to_string(count) +
                        " elements";
                return false;
            }
        }
    }
    return true;
}

namespace {

// Whether the bytes begin a PNG or JPEG picture the engine can decode.
bool isPicture(const std::uint8_t* bytes, std::size_t size) {
    // Bytes that info cannot describe do not count as a picture, and neither does one with a side
    // of 0.
    ImageDecoder::Image image;
    return bytes && size > 0 && ImageDecoder::info(bytes, size, image) && image.width > 0 &&
           image.height > 0;
}

// Takes every texture reference to a texture not in use out of the value (the material's own
// members and those of its extensions: each "...Texture" object with an "index").
void dropTextureReferences(Json& value, const std::vector<bool>& usable) {
    if (!value.is_object()) return;
    // Names are collected first and erased after the loop, because erasing during it would upset
    // the iteration.
    std::vector<std::string> dropped;
    for (auto& [key, member] : value.items()) {
        // Something must stand before "Texture": "baseColorTexture" with an "index" is a
        // reference. Members that are not references are searched in their turn, which is how
        // those inside "extensions" are reached.
        const bool reference = key.size() > 7 && key.compare(key.size() - 7, 7, "Texture") == 0 &&
                               member.is_object() && member.contains("index");
        if (!reference) {
            dropTextureReferences(member, usable);
            continue;
        }
        const Json& index = member["index"];
        // A negative number, one past the end and one of an unusable texture are treated alike:
        // the reference goes.
        const bool known = index.is_number_integer() && index.get<std::int64_t>() >= 0 &&
                           std::uint64_t(index.get<std::int64_t>()) < usable.size() &&
                           usable[std::size_t(index.get<std::int64_t>())];
        if (!known) dropped.push_back(key);
    }
    for (const std::string& key : dropped) value.erase(key);
}

} // namespace

// Works out in three steps what can be drawn: which images hold a picture, which textures use such
// an image, and which references in the materials have to go. Unusable images and textures stay in
// their lists, so the numbers of the others do not shift. Call it after resolveBuffers, since an
// image in a buffer view is judged by that buffer's bytes. It does not fail; each image it gives
// up adds a warning.
void GltfDocument::resolveImages(const std::string& baseFolder) {
    Json& root = mImpl->json;
    mImageFiles.clear();
    std::vector<bool> pictures;
    const auto images = root.find("images");
    if (images != root.end() && images->is_array()) {
        pictures.assign(images->size(), false);
        for (std::size_t i = 0; i < images->size(); ++i) {
            Json& image = (*images)[i];
            std::string name = "image " + std::to_string(i);
            // The reason that stands when an image has neither a URI nor a valid buffer view; the
            // branches below replace it with a closer one.
            std::string why = "holds no picture";
            const auto uri = image.is_object() ? image.find("uri") : image.end();
            const auto view = image.is_object() ? image.find("bufferView") : image.end();
            if (!image.is_object()) {
                why = "is not an image";
            } else if (uri != image.end() && uri->is_string()) {
                const std::string text = uri->get<std::string>();
                if (text.rfind("data:", 0) == 0) {
                    std::vector<std::uint8_t> bytes;
                    const std::size_t comma = text.find(',');
                    pictures[i] = comma != std::string::npos &&
                                  text.rfind(";base64", comma) != std::string::npos &&
                                  decodeBase64(text, comma + 1, bytes) &&
                                  isPicture(bytes.data(), bytes.size());
                    // Set without a test, since the reason is used only when the picture was not
                    // accepted.
                    why = "has a data URI that is no PNG or JPEG picture";
                } else {
                    name = "image file \"" + text + "\"";
                    const std::string path = findUriFile(text, baseFolder);
                    std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path);
                    if (!bytes) {
                        std::error_code code;
                        why = path.empty() ? "is not a file of this computer"
                              : std::filesystem::exists(path, code) ? "cannot be read"
                                                                    : "is not found";
                    } else if (!isPicture(bytes->data(), bytes->size())) {
                        why = "is no PNG or JPEG picture";
                    } else {
                        pictures[i] = true;
                        // Kept under the URI exactly as written, undecoded, so that
                        // getImageFileUri answers the text that stands in the document.
                        mImageFiles.push_back({text, std::move(*bytes)});
                    }
                }
            } else if (view != image.end() && view->is_number_integer() &&
                       view->get<std::int64_t>() >= 0 &&
                       std::size_t(view->get<std::int64_t>()) < mImpl->views.size()) {
                const Impl::View& v = mImpl->views[std::size_t(view->get<std::int64_t>())];
                const std::uint8_t* data = mBuffers[std::size_t(v.buffer)].data;
                // data is null when the buffer's file could not be read, and the image is then
                // given up too. Otherwise the view lies inside the buffer, as parse checked.
                pictures[i] = data && isPicture(data + v.offset, v.length);
                why = "is no PNG or JPEG picture";
            }
            if (pictures[i]) continue;
            mWarnings.push_back(name + " " + why + ": the model is drawn without it");
            // Nothing left for the engine to look for.
            if (image.is_object()) {
                image.erase("uri");
                image.erase("bufferView");
            }
        }
    }
    // A texture draws only from a picture that is there.
    std::vector<bool> usable;
    const auto textures = root.find("textures");
    if (textures != root.end() && textures->is_array()) {
        for (const Json& texture : *textures) {
            const auto source = texture.is_object() ? texture.find("source") : texture.end();
            // The plain "source" member decides; a texture that has none is not usable, whatever
            // its extensions say.
            const bool ok = texture.is_object() && source != texture.end() &&
                            source->is_number_integer() && source->get<std::int64_t>() >= 0 &&
                            std::size_t(source->get<std::int64_t>()) < pictures.size() &&
                            pictures[std::size_t(source->get<std::int64_t>())];
            usable.push_back(ok);
        }
    }
    const auto materials = root.find("materials");
    if (materials == root.end() || !materials->is_array()) return;
    // The textures stay in the document, and what goes are the references to them, so a material
    // falls back to its plain factors.
    for (Json& material : *materials) dropTextureReferences(material, usable);
}

// The number counts the image files that were kept, not the images of the document: embedded and
// unusable ones have no entry. at throws std::out_of_range beyond the last.
const std::string& GltfDocument::getImageFileUri(std::size_t image) const {
    return mImageFiles.at(image).uri;
}

const std::vector<std::uint8_t>& GltfDocument::getImageFileBytes(std::size_t image) const {
    return mImageFiles.at(image).bytes;
}

// clear alone would keep the list's own storage. References answered by the two getters above are
// invalid from here on.
void GltfDocument::releaseImageFiles() {
    mImageFiles.clear();
    mImageFiles.shrink_to_fit();
}

const std::string& GltfDocument::getBufferUri(std::size_t buffer) const {
    return mBuffers.at(buffer).uri;
}
// Null for a buffer whose file could not be read, so callers must test it before use.
const std::uint8_t* GltfDocument::getBufferData(std::size_t buffer) const {
    return mBuffers.at(buffer).data;
}
// The length the document gives. The stored bytes may be more, as with a data URI that decodes to
// a longer text or a padded GLB chunk.
std::size_t GltfDocument::getBufferSize(std::size_t buffer) const {
    return mBuffers.at(buffer).byteLength;
}

// Answers 0 for -1 and for a number out of range, so an absent accessor looks like an empty one.
std::size_t GltfDocument::getAccessorCount(int accessor) const {
    return accessor >= 0 && std::size_t(accessor) < mImpl->accessors.size()
                   ? mImpl->accessors[std::size_t(accessor)].count
                   : 0;
}

int GltfDocument::getAccessorComponents(int accessor) const {
    return accessor >= 0 && std::size_t(accessor) < mImpl->accessors.size()
                   ? mImpl->accessors[std::size_t(accessor)].components
                   : 0;
}

namespace {

// One component of an accessor element as a float, normalised as the accessor says.
float componentValue(const std::uint8_t* p, int componentType, bool normalized) {
    switch (componentType) {
    case kFloat: {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    case 5120: {
        const std::int8_t v = std::int8_t(*p);
        // A signed byte reaches further below zero than above: -128 / 127 would be about -1.008,
        // so the result is held at -1. The signed short below is treated the same way.
        return normalized ? std::max(float(v) / 127.0f, -1.0f) : float(v);
    }
    case kUnsignedByte: return normalized ? float(*p) / 255.0f : float(*p);
    case 5122: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(float(v) / 32767.0f, -1.0f) : float(v);
    }
    case kUnsignedShort: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? float(v) / 65535.0f : float(v);
    }
    case kUnsignedInt: return float(readU32(p));
    default: return 0.0f;
    }
}

} // namespace

// Converts an accessor of any component type to floats, element after element, so two elements of
// VEC3 give six numbers. The base values, or zeros without a view, are laid down first, and the
// sparse part is written over them. When it answers false, out is empty.
bool GltfDocument::readFloats(int accessorIndex, std::vector<float>& out) const {
    out.clear();
    if (accessorIndex < 0 || std::size_t(accessorIndex) >= mImpl->accessors.size()) return false;
    const Impl::Accessor& a = mImpl->accessors[std::size_t(accessorIndex)];
    const std::size_t size = componentSize(a.componentType);
    if (!size || !a.components) return false;
    const std::size_t components = std::size_t(a.components);
    const std::size_t elementSize = size * components;
    if (a.view < 0) {
        // All zero (but for a sparse part); as many elements as a buffer could hold.
        if (a.count > kMaxZeroElements) return false;
        out.assign(a.count * components, 0.0f);
    } else {
        const Impl::View& view = mImpl->views[std::size_t(a.view)];
        const Buffer& buffer = mBuffers[std::size_t(view.buffer)];
        const std::size_t stride = view.stride ? view.stride : elementSize;
        // The range was checked in parse already, but the buffer may have no data since its file
        // could not be read.
        if (!buffer.data || stride < elementSize ||
            !fits(view.length, a.offset, a.count, stride, elementSize)) {
            return false;
        }
        out.assign(a.count * components, 0.0f);
        const std::uint8_t* base = buffer.data + view.offset + a.offset;
        for (std::size_t e = 0; e < a.count; ++e) {
            for (std::size_t c = 0; c < components; ++c) {
                // For three shorts per element at a stride of 8, component 1 of element 2 lies 2 *
                // 8 + 1 * 2 = 18 bytes after base.
                out[e * components + c] =
                        componentValue(base + e * stride + c * size, a.componentType, a.normalized);
            }
        }
    }
    if (a.sparseCount == 0) return true;

    // The sparse part: tightly packed indices and values, each index inside the accessor.
    const Impl::View& indexView = mImpl->views[std::size_t(a.sparseIndexView)];
    const Impl::View& valueView = mImpl->views[std::size_t(a.sparseValueView)];
    const Buffer& indexBuffer = mBuffers[std::size_t(indexView.buffer)];
    const Buffer& valueBuffer = mBuffers[std::size_t(valueView.buffer)];
    const std::size_t indexSize = componentSize(a.sparseIndexType);
    if (!indexBuffer.data || !valueBuffer.data ||
        !fits(indexView.length, a.sparseIndexOffset, a.sparseCount, indexSize, indexSize) ||
        !fits(valueView.length, a.sparseValueOffset, a.sparseCount, elementSize, elementSize)) {
        out.clear();
        return false;
    }
    const std::uint8_t* indices = indexBuffer.data + indexView.offset + a.sparseIndexOffset;
    const std::uint8_t* values = valueBuffer.data + valueView.offset + a.sparseValueOffset;
    for (std::size_t i = 0; i < a.sparseCount; ++i) {
        const auto target =
                std::size_t(componentValue(indices + i * indexSize, a.sparseIndexType, false));
        if (target >= a.count) {
            out.clear();
            return false;
        }
        // An entry replaces all components of its element, not single ones.
        for (std::size_t c = 0; c < components; ++c) {
            out[target * components + c] = componentValue(values + i * elementSize + c * size,
                                                          a.componentType, a.normalized);
        }
    }
    return true;
}

// Reads the indices widened to 32 bits. componentType may be null; otherwise it is set as soon as
// the accessor is found, even if the read then fails, so a caller has to look at the answer first.
bool GltfDocument::readIndices(int accessorIndex, std::vector<std::uint32_t>& out,
                               int* componentType) const {
    out.clear();
    if (accessorIndex < 0 || std::size_t(accessorIndex) >= mImpl->accessors.size()) return false;
    const Impl::Accessor& a = mImpl->accessors[std::size_t(accessorIndex)];
    if (componentType) *componentType = a.componentType;
    // Indices are scalars with data of their own; an accessor that would read as zeros is not
    // accepted.
    if (a.components != 1 || a.view < 0) return false;
    if (a.componentType != kUnsignedByte && a.componentType != kUnsignedShort &&
        a.componentType != kUnsignedInt) {
        return false;
    }
    const std::size_t size = componentSize(a.componentType);
    const Impl::View& view = mImpl->views[std::size_t(a.view)];
    const Buffer& buffer = mBuffers[std::size_t(view.buffer)];
    const std::size_t stride = view.stride ? view.stride : size;
    if (!buffer.data || stride < size || !fits(view.length, a.offset, a.count, stride, size))
        return false;
    out.resize(a.count);
    const std::uint8_t* base = buffer.data + view.offset + a.offset;
    for (std::size_t i = 0; i < a.count; ++i) {
        const std::uint8_t* p = base + i * stride;
        if (size == 1) {
            out[i] = *p;
        } else if (size == 2) {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            out[i] = v;
        } else {
            out[i] = readU32(p);
        }
    }
    return true;
}

// Changes the JSON alone, as no table holds materials. Unless keepAlphaMode is set, each material
// becomes blended, whatever mode it had; with unlit each one also gets the unlit extension.
void GltfDocument::rewriteMaterials(bool keepAlphaMode, bool unlit) {
    Json& root = mImpl->json;
    auto it = root.find("materials");
    if (it == root.end() || !it->is_array()) return;
    for (Json& material : *it) {
        if (!material.is_object()) continue;
        if (!keepAlphaMode) material["alphaMode"] = "BLEND";
        // operator[] creates the objects on the way when they are absent, so a material without
        // extensions gets the member here.
        if (unlit) material["extensions"]["KHR_materials_unlit"] = Json::object();
    }
    // glTF wants each extension in use named once in "extensionsUsed", so the name is searched for
    // before it is added.
    if (unlit && !it->empty()) {
        Json& used = root["extensionsUsed"];
        if (!used.is_array()) used = Json::array();
        if (std::find(used.begin(), used.end(), "KHR_materials_unlit") == used.end()) {
            used.push_back("KHR_materials_unlit");
        }
    }
}

// Numbers the vertices of each indexed triangle primitive through colorTriangleVertices and
// attaches the numbers as vertex colours: a new buffer, view and accessor for each primitive, and
// one unlit material shared by all of them. Answers how many primitives were treated. The buffers
// must be resolved before, because the numbering reads the indices.
std::size_t GltfDocument::addVertexColorLabels() {
    Json& root = mImpl->json;
    std::size_t coloured = 0;
    int labelMaterial = -1;
    auto meshes = root.find("meshes");
    if (meshes == root.end()) return 0;
    for (std::size_t m = 0; m < mMeshes.size(); ++m) {
        Json& primitives = (*meshes)[m]["primitives"];
        for (std::size_t p = 0; p < mMeshes[m].primitives.size(); ++p) {
            const Primitive& primitive = mMeshes[m].primitives[p];
            // Mode 4 is a plain list of triangles, in which three indices in a row form one;
            // strips and fans are passed over.
            if (primitive.mode != 4 || primitive.firstAttribute < 0) continue;
            std::vector<std::uint32_t> indices;
            int type = 0;
            if (!readIndices(primitive.indices, indices, &type) ||
                (type != kUnsignedShort && type != kUnsignedInt)) {
                continue; // 8-bit, missing or unreadable indices: left as they are
            }
            // The vertex count is the first attribute's, when its data are really there.
            std::vector<float> first;
            if (!readFloats(primitive.firstAttribute, first)) continue;
            const std::size_t vertexCount = getAccessorCount(primitive.firstAttribute);
            std::vector<std::uint32_t> numbers(vertexCount, 0);
            if (vertexCount) {
                colorTriangleVertices(indices.data(), indices.size(), vertexCount, numbers.data());
            }
            std::vector<std::uint8_t> colours(vertexCount * 4, 0);
            for (std::size_t v = 0; v < vertexCount; ++v) {
                // On a little-endian machine the low byte comes first: number 2 gives the bytes 2,
                // 0, 0, 0, which a normalised colour shows as red 2/255.
                std::memcpy(&colours[v * 4], &numbers[v], 4); // red is the number
            }
            Json& buffers = root["buffers"];
            if (!buffers.is_array()) buffers = Json::array();
            const std::size_t buffer = buffers.size();
            // The bytes go into the JSON as a data URI, so the written document needs no further
            // file, and into mBuffers as they are, so the reading methods here see them too.
            buffers.push_back({{"byteLength", colours.size()},
                               {"uri", "data:application/octet-stream;base64," +
                                               encodeBase64(colours.data(), colours.size())}});
            Buffer added;
            added.byteLength = colours.size();
            added.own = std::move(colours);
            // Taken from own after the move, because colours holds nothing from then on.
            added.data = added.own.data();
            mBuffers.push_back(std::move(added));
            Json& views = root["bufferViews"];
            if (!views.is_array()) views = Json::array();
            const std::size_t view = views.size();
            views.push_back({{"buffer", buffer},
                             {"byteLength", vertexCount * 4},
                             {"byteStride", 4},
                             {"target", 34962}});
            mImpl->views.push_back({int(buffer), 0, vertexCount * 4, 4});
            // This list exists already: the primitive's indices were just read from one of its
            // accessors.
            Json& accessors = root["accessors"];
            const std::size_t accessor = accessors.size();
            accessors.push_back({{"bufferView", view},
                                 {"componentType", kUnsignedByte},
                                 {"normalized", true},
                                 {"count", vertexCount},
                                 {"type", "VEC4"}});
            // The table grows together with the JSON list, so the new number means the same
            // accessor in both. The sparse members keep their defaults, which say that there is no
            // sparse part.
            mImpl->accessors.push_back({int(view), 0, kUnsignedByte, true, vertexCount, 4});

            Json& attributes = primitives[p]["attributes"];
            // The labels take the place of a colour set the primitive already has, the last one
            // listed, and come in as COLOR_0 when there is none.
            std::string colourKey = "COLOR_0";
            for (const auto& attribute : attributes.items()) {
                if (attribute.key().rfind("COLOR_", 0) == 0) colourKey = attribute.key();
            }
            attributes[colourKey] = accessor;
            // Made at the first primitive that is labelled and used again for the others; a
            // document without such a primitive gets no extra material.
            if (labelMaterial < 0) {
                Json& materials = root["materials"];
                if (!materials.is_array()) materials = Json::array();
                labelMaterial = int(materials.size());
                // Factors of 1 leave the vertex colour unscaled, and the unlit extension keeps
                // light from changing it.
                materials.push_back({{"pbrMetallicRoughness",
                                      {{"baseColorFactor", {1.0, 1.0, 1.0, 1.0}},
                                       {"metallicFactor", 1.0},
                                       {"roughnessFactor", 1.0}}},
                                     {"emissiveFactor", {0.0, 0.0, 0.0}},
                                     {"alphaMode", "BLEND"},
                                     {"doubleSided", false},
                                     {"extensions", {{"KHR_materials_unlit", Json::object()}}}});
                Json& used = root["extensionsUsed"];
                if (!used.is_array()) used = Json::array();
                if (std::find(used.begin(), used.end(), "KHR_materials_unlit") == used.end()) {
                    used.push_back("KHR_materials_unlit");
                }
            }
            primitives[p]["material"] = labelMaterial;
            ++coloured;
        }
    }
    return coloured;
}

// Replaces the names in the JSON, and so in what write puts out; the names in mNodes stay those of
// the document. taggedNodeIndex leads from such a name back to the place in the list.
void GltfDocument::tagNodes() {
    auto nodes = mImpl->json.find("nodes");
    if (nodes == mImpl->json.end()) return;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        (*nodes)[i]["name"] = std::string(NODE_TAG) + std::to_string(i);
    }
}

// The way back from tagNodes: the tag followed by "12" gives 12. A null name, another beginning,
// no number, text after the number or a number beyond int gives -1.
int GltfDocument::taggedNodeIndex(const char* name) {
    if (!name) return -1;
    const std::size_t prefix = std::strlen(NODE_TAG);
    if (std::strncmp(name, NODE_TAG, prefix) != 0) return -1;
    char* end = nullptr;
    const long index = std::strtol(name + prefix, &end, 10);
    // end still at the start of the number means that strtol found no digits there.
    if (end == name + prefix || *end != '\0' || index < 0 ||
        index > std::numeric_limits<int>::max()) {
        return -1;
    }
    return int(index);
}

// Dumps the edited JSON and, for a GLB, puts the container and the binary chunk round it.
// Afterwards the document reads that chunk from out, and the bytes it took over in parse are
// freed, so out must stay alive and unchanged for as long as the document is read.
void GltfDocument::write(std::vector<std::uint8_t>& out) {
    std::string text = mImpl->json.dump();
    out.clear();
    // A JSON document is its text alone; its buffers stay behind their URIs.
    if (!mBinary) {
        out.assign(text.begin(), text.end());
        return;
    }
    while (text.size() % 4) text.push_back(' ');
    // Chunk lengths are rounded up to a multiple of four, so 10 bytes of data take 12. The length
    // written is the rounded one.
    const std::size_t bin = mImpl->hasBin ? (mImpl->binSize + 3) & ~std::size_t(3) : 0;
    // 12 bytes for the file header and 8 for the head of each chunk.
    const std::size_t total = 12 + 8 + text.size() + (mImpl->hasBin ? 8 + bin : 0);
    out.reserve(total);
    // Comes after reserve and before the first byte is written, since a page is assigned when it
    // is first touched. The reserve also covers everything appended below, so the storage does not
    // move afterwards.
    adviseHugePages(out.data(), total);
    putU32(out, kGlbMagic);
    putU32(out, 2);
    putU32(out, std::uint32_t(total));
    putU32(out, std::uint32_t(text.size()));
    putU32(out, kChunkJson);
    out.insert(out.end(), text.begin(), text.end());
    if (!mImpl->hasBin) return;
    putU32(out, std::uint32_t(bin));
    putU32(out, kChunkBinary);
    const std::size_t at = out.size();
    // Has to happen before the parsed bytes are freed below, because bin may still point into
    // them.
    out.insert(out.end(), mImpl->bin, mImpl->bin + mImpl->binSize);
    out.resize(at + bin, 0);
    // From now on the binary chunk is the one in out.
    mImpl->bin = out.data() + at;
    // Buffer 0 used the old chunk, and without this its pointer would be left on storage that is
    // freed next.
    if (!mBuffers.empty() && mBuffers[0].uri.empty() && mBuffers[0].data)
        mBuffers[0].data = mImpl->bin;
    // With the pointers moved, nothing refers to the parsed bytes any more, and the binary data
    // need not lie in memory twice. The vector is empty anyway when the caller kept the bytes.
    mImpl->bytes.clear();
    mImpl->bytes.shrink_to_fit();
}

} // namespace Tarn
