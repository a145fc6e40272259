#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarn {

/**
 * The in-memory form of an atlas container: font or icon variants with their metrics, glyph
 * boxes and kerning pairs, one or more atlas images (encoded image files, PNG in the built-in
 * fonts) and appendices. Prebuilt atlas fonts and POI atlases are read into it.
 *
 * Metrics other than the font size and the distance range (pixels) are proportional to the font
 * size. Plane bounds are in those units; image bounds in pixels of the glyph's image.
 */
struct AtlasData {
    /// Image types of variants and images.
    enum ImageType : std::uint32_t {
        None = 0,
        SrgbImage = 1,
        LinearMask = 2,
        MaskedSrgbImage = 3,
        Sdf = 4,
        Psdf = 5,
        Msdf = 6,
        Mtsdf = 7,
        MixedContent = 255
    };

    struct Glyph {
        std::uint32_t codepoint = 0;
        std::uint32_t image = 0;
        float planeBounds[4] = {}; // left, bottom, right, top
        float imageBounds[4] = {}; // left, bottom, right, top
        float advance[2] = {};     // horizontal, vertical
    };
    struct KernPair {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        float advance[2] = {};
    };
    struct Variant {
        std::uint32_t flags = 0;
        std::uint32_t weight = 0;
        std::uint32_t codepointType = 1; // 0 unspecified, 1 Unicode, 2 indexed, 14 iconographic
        std::uint32_t imageType = 0;
        std::uint32_t fallbackVariant = 0;
        std::uint32_t fallbackGlyph = 0;
        float fontSize = 0.0f;
        float distanceRange = 0.0f;
        float emSize = 0.0f;
        float ascender = 0.0f;
        float descender = 0.0f;
        float lineHeight = 0.0f;
        float underlineY = 0.0f;
        float underlineThickness = 0.0f;
        std::string name;
        std::string metadata;
        std::vector<Glyph> glyphs;
        std::vector<KernPair> kernPairs;
    };
    struct Image {
        std::uint32_t flags = 0;
        std::uint32_t encoding = 8; // 0 unknown, 1 raw binary, 4 BMP, 5 TIFF, 8 PNG, 9 TGA
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t channels = 0;
        std::uint32_t pixelFormat = 8; // 1 one bit, 8 unsigned byte, 32 float
        std::uint32_t imageType = 0;
        std::uint32_t rowLength = 0;
        std::int32_t orientation = 1;
        std::uint32_t childImages = 0;
        std::uint32_t textureFlags = 0;
        std::string metadata;
        std::vector<std::uint8_t> data;
    };
    struct Appendix {
        std::string metadata;
        std::vector<std::uint8_t> data;
    };

    std::uint32_t metadataFormat = 0; // 0 none, 1 plain text, 2 JSON
    std::string metadata;
    std::vector<Variant> variants;
    std::vector<Image> images;
    std::vector<Appendix> appendices;

    /**
     * Decodes a container held in memory, replacing the content. False (and the content
     * emptied) when the tag, a magic number, the value type, a length or the checksum does not
     * match, or when the data end early.
     */
    bool read(const void* data, std::size_t size);
    /// Encodes the content as a container (4-byte reals, checksummed).
    std::vector<std::uint8_t> write() const;
    /// Writes the container to the path (through a temporary file, so a failed write leaves
    /// the previous file whole); false, with a log line, when it cannot be written.
    bool writeFile(const std::string& path) const;

    /**
     * Writes every (path, bytes) pair to a temporary file beside its path, then renames them
     * all into place; when any cannot be written, none replaces its file and the result is
     * false (with a log line).
     */
    static bool WriteFiles(
            const std::vector<std::pair<std::string, std::pair<const void*, std::size_t>>>& files);

    /**
     * Turns the rows of decoded page pixels over, in place.
     */
    static void FlipRows(std::uint8_t* pixels, std::size_t width, std::size_t height,
                         std::size_t channels);
    /**
     * Whether the image's data is a PNG that stores the page top row first, as EncodePage
     * writes pages: such a PNG carries a text chunk "Row order" of "top-down" before its image
     * data. Pages of earlier files (and of the format's own sample) store the page's last row
     * first, their image bounds counting rows up from the stored image's bottom.
     */
    static bool StoresRowsTopDown(const Image& image);
    /**
     * Puts the image's decoded pixels top row first, in place, where image bounds count rows
     * down from the top: a page stored bottom-up is turned over, one stored top-down is left.
     */
    static void RowsTopFirst(const Image& image, std::uint8_t* pixels, std::size_t width,
                             std::size_t height, std::size_t channels);
    /**
     * A page of width x height pixels of 1 to 4 bytes (grey, grey and alpha, RGB, RGBA), given
     * top row first, encoded as the PNG data of an atlas image: stored top row first with the
     * "Row order" marker (see StoresRowsTopDown), deflated at the level (1 fastest to 9
     * smallest). Empty for a page without pixels or another channel count.
     */
    static std::vector<std::uint8_t> EncodePage(const std::uint8_t* pixels, std::size_t width,
                                                std::size_t height, std::size_t channels,
                                                int level = 6);
};

/// A new atlas decoded from the block (which stays the caller's), or null when it is no
/// valid container.
std::unique_ptr<AtlasData> ReadAtlasData(const void* data, std::size_t size);
/// Reads the whole file into bytes; false when it cannot be opened or read completely.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

} // namespace Tarn
