#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tarn {

/**
 * Headers of PCD files ("ascii", "binary" and "binary_compressed" bodies) and PLY files (ascii
 * or binary little-endian): the quick validity checks, the sniffing of the body kind and the two
 * full header readers that fill one shared record.
 *
 * Every operation opens its file read-only, closes it before it returns, keeps no state between
 * calls (so it may run on any thread) and reports problems through Tarn::Logger and a false or 0
 * result.
 */
class PointCloudFileFormat {
public:
    /// Body kinds; 0 means the file is not a readable PCD or PLY file.
    enum DataKind : std::uint8_t {
        DATA_NONE = 0,
        DATA_ASCII = 1,
        DATA_BINARY = 2,
        DATA_BINARY_COMPRESSED = 8,
    };

    enum PcdKeyword : std::uint8_t {
        INVALID = 0,
        VERSION = 1,
        FIELDS = 2,
        SIZE = 3,
        TYPE = 4,
        COUNT = 5,
        WIDTH = 6,
        HEIGHT = 7,
        VIEWPORT = 8,
        POINTS = 9,
        DATA = 10,
        END = 11,
    };

    /// The header both readers fill and every body reader uses. Zero it before a read.
    struct Header {
        struct Information {
            /// Bytes of unsupported attributes in front of the coordinates, between the
            /// coordinates and the colour, and after the colour.
            struct Offset {
                std::uint16_t before = 0;
                std::uint16_t between = 0;
                std::uint16_t after = 0;
            };
            /// Colour channels: `mask` red 0xC0, green 0x30, blue 0x0C, alpha 0x03; `order` the
            /// position of each separate channel (2 bits each, red in bits 6-7 ... alpha in
            /// bits 0-1); `packed` 1 when one 32-bit attribute ("rgb", "rgba") carries them all.
            struct Color {
                std::uint8_t order = 0;
                std::uint8_t mask = 0;
                std::uint8_t packed = 0;

                /// A channel's position, or 255 when the channel is absent.
                std::uint8_t redIndex() const noexcept {
                    return (mask & 0xC0) ? (order >> 6) & 3 : 255;
                }
                std::uint8_t greenIndex() const noexcept {
                    return (mask & 0x30) ? (order >> 4) & 3 : 255;
                }
                std::uint8_t blueIndex() const noexcept {
                    return (mask & 0x0C) ? (order >> 2) & 3 : 255;
                }
                std::uint8_t alphaIndex() const noexcept { return (mask & 0x03) ? order & 3 : 255; }
                /// Channels present, 0 to 4.
                std::uint8_t channelCount() const noexcept {
                    return std::uint8_t(((mask & 0xC0) != 0) + ((mask & 0x30) != 0) +
                                        ((mask & 0x0C) != 0) + ((mask & 0x03) != 0));
                }
            };
        };

        std::uint16_t xSize = 0;
        std::uint16_t ySize = 0;
        std::uint16_t zSize = 0;
        std::uint16_t colorSize = 0; // 0: no colour
        std::uint64_t pointCount = 0;
        std::uint64_t dataBegin = 0; // offset of the body's first byte
        std::uint64_t dataEnd = 0;   // size of the file
        Information::Offset offset;
        std::uint8_t dataKind = 0;
        Information::Color color;

        /// Bytes of one point in a binary body.
        std::uint16_t stride() const noexcept {
            return std::uint16_t(xSize + ySize + zSize + colorSize + offset.before +
                                 offset.between + offset.after);
        }
        /// Low bits 2 for double coordinates (the sum of the sizes a multiple of 8, 0 included),
        /// 1 for float (a multiple of 4), 0 otherwise; plus 4 for a 4-byte colour, 8 for a
        /// 3-byte colour. 0 means unusable.
        std::uint8_t layout() const noexcept;
        bool hasColor() const noexcept { return colorSize == 3 || colorSize == 4; }
    };

    /**
     * One attribute of a point record as the file lays it out, in file order: what it holds, the
     * bytes of one value, the values per point and the type letter ('F' float, 'U' unsigned,
     * 'I' signed). The body readers take offsets (binary), columns (compressed) and text fields
     * (ascii) from this list.
     */
    struct Field {
        enum Role : std::uint8_t {
            SKIP = 0,
            X = 1,
            Y = 2,
            Z = 3,
            PACKED_COLOR = 4, // one 32-bit word 0xAARRGGBB ("rgb" leaves alpha opaque)
            RED = 5,
            GREEN = 6,
            BLUE = 7,
            ALPHA = 8,
        };
        Role role = SKIP;
        std::uint16_t size = 0;
        std::uint16_t count = 1;
        char type = 'F';
    };

    /// The word's body kind ("ascii" 1, "binary" and "binary_little_endian" 2,
    /// "binary_compressed" 8; exact spelling), 0 for any other word.
    static std::uint8_t dataKindOfWord(const std::string& word);

    /// 0 when the file is not a readable PCD or PLY file, else the kind of its body.
    static std::uint8_t dataKindOf(const std::string& path);
    /// The extension ("pcd" or "ply", case-sensitive) picks isPcd or isPly.
    static bool isSupported(const std::string& path);
    static bool isPcd(const std::string& path);
    static bool isPly(const std::string& path);

    /// Full header reads. `fields` (optional) receives the point record's attributes.
    static bool readPcdHeader(const std::string& path, Header& header,
                              std::vector<Field>* fields = nullptr);
    static bool readPlyHeader(const std::string& path, Header& header,
                              std::vector<Field>* fields = nullptr);

    /**
     * The words of the next line that has any: '\r' removed, split at single spaces (two
     * spaces give an empty word, tabs do not separate, empty words at the end of the line are
     * dropped), at most 20 words, a word equal to the marker ends the line. Blank and comment
     * lines are skipped while the stream stands before byte 512; later, and at the end of the
     * input, the result is empty.
     */
    static std::vector<std::string> readHeaderTokens(std::istream& stream,
                                                     const std::string& marker);

    /// Case-insensitive keyword lookup; unknown words are INVALID.
    static PcdKeyword parsePcdKeyword(const std::string& word);

    /// Fills mask, order and packed from attribute names ("rgb", "rgba", "r"/"red", ...).
    static void fillColor(Header::Information::Color& color, const std::vector<std::string>& names);
};

} // namespace Tarn
