/*
 * Converts atlas containers between bytes and AtlasData, replaces files through temporaries and
 * encodes page pixels as PNG data. Decoding checks the header, then the footer with its checksum,
 * and only then walks variants, images and appendices, each section having to fill exactly its
 * stated length. Encoding emits the same layout in one pass, so the size arithmetic, Writer and
 * ReadMemory must change together. EncodePage lets threads deflate strips of a page independently
 * and joins them into one PNG, marked with a text chunk from which StoresRowsTopDown and
 * RowsTopFirst later learn the row order.
 */
#include "Tarn/Core/AtlasData.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace Tarn {

namespace {

// Compared over all 16 bytes, so the zero fill after the text has to match too.
constexpr char kTag[16] = {'A', 'R', 'T', 'E', 'R', 'Y', '/', 'F', 'O', 'N', 'T', 0, 0, 0, 0, 0};
constexpr std::uint32_t kHeaderMagic = 0x4D276A5Cu;
constexpr std::uint32_t kFooterMagic = 0x55CCB363u;
constexpr std::uint32_t kRealFloat = 0x14u;
// The fixed parts count their reserved words: here 16 tag bytes, then 8 words up to the first
// reserved group's end, 8 words of counts and lengths and 8 reserved words, 16 + 32 + 32 + 32 =
// 112.
constexpr std::size_t kHeaderSize = 112;
// Six fields, six reserved words, 32 floats and four lengths or counts: 24 + 24 + 128 + 16 = 192.
constexpr std::size_t kVariantHeaderSize = 192;
constexpr std::size_t kImageHeaderSize = 64;
constexpr std::size_t kFooterSize = 32;

// The sequential reader of the decoder: a request past the end delivers what is left and fails.
struct ReadMemory {
    const std::uint8_t* data;
    // Invariant: position <= size, so size - position cannot wrap. Decode lowers size once to shut
    // out the footer, which keeps the invariant because only the header has been read by then.
    std::size_t size;
    std::size_t position = 0;

    bool read(void* out, std::size_t n) {
        const std::size_t left = size - position;
        const std::size_t take = n < left ? n : left;
        if (take) std::memcpy(out, data + position, take);
        position += take;
        return take == n;
    }
    // Words and floats are copied as they lie in memory, so the container has the byte order of
    // the machine; the copy also works at any alignment.
    bool u32(std::uint32_t& v) { return read(&v, 4); }
    bool real(float& v) { return read(&v, 4); }
    bool skip(std::size_t n) {
        if (n > size - position) return false;
        position += n;
        return true;
    }
    // Moves to the next multiple of 4 from the container's start: position 6 skips 2, position 8
    // skips (4 - 0) % 4 = 0. The skipped bytes are not compared with zero.
    bool pad() { return skip((4 - position % 4) % 4); }
    std::size_t remaining() const { return size - position; }
    // Length 0 takes no bytes, not even a terminator. Otherwise the terminator must fit as well,
    // hence the >=: with 5 bytes left, length 4 passes that test and length 5 fails.
    bool text(std::string& out, std::uint32_t length) {
        out.clear();
        if (length == 0) return true;
        if (length >= remaining()) return false;
        // A text holds no NUL of its own: a length that runs into the terminator or padding is false.
        if (std::memchr(data + position, 0, length)) return false;
        out.assign(reinterpret_cast<const char*>(data + position), length);
        position += length;
        if (data[position] != 0) return false;
        ++position;
        return pad();
    }
    // The length is checked before assign allocates or reads. Unlike a text, a blob has no
    // terminator and may hold zero bytes.
    bool blob(std::vector<std::uint8_t>& out, std::uint32_t length) {
        if (length > remaining()) return false;
        out.assign(data + position, data + position + length);
        position += length;
        return pad();
    }
};

// The counterpart of ReadMemory: text and blob must produce exactly what its functions of the same
// names accept. Padding is counted from the start of out, so the container has to begin at offset
// 0.
struct Writer {
    std::vector<std::uint8_t> out;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void u32(std::uint32_t v) { bytes(&v, 4); }
    void real(float v) { bytes(&v, 4); }
    void pad() { out.resize((out.size() + 3) / 4 * 4, 0); }
    void text(const std::string& s) {
        if (s.empty()) return;
        bytes(s.data(), s.size());
        out.push_back(0);
        pad();
    }
    void blob(const std::vector<std::uint8_t>& b) {
        bytes(b.data(), b.size());
        pad();
    }
    void zeros(std::size_t n) { out.resize(out.size() + n, 0); }
};

// Bytes a text takes with terminator and padding: length 3 gives 4, length 4 gives 8, and length 0
// gives 0 because Writer::text writes nothing then.
std::size_t TextSize(std::size_t length) { return length ? (length + 1 + 3) / 4 * 4 : 0; }
std::size_t BlobSize(std::size_t length) { return (length + 3) / 4 * 4; }

// The lengths at the end of the fixed part govern the name, metadata, glyphs and kerning pairs
// that follow it in this order. On false the variant may be half filled; AtlasData::read then
// discards the whole content.
bool ReadVariant(ReadMemory& r, AtlasData::Variant& v) {
    std::uint32_t reserved;
    float metrics[32];
    std::uint32_t nameLength, metaLength, glyphCount, kernCount;
    if (!r.u32(v.flags) || !r.u32(v.weight) || !r.u32(v.codepointType) || !r.u32(v.imageType) ||
        !r.u32(v.fallbackVariant) || !r.u32(v.fallbackGlyph)) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (!r.u32(reserved)) return false;
    }
    // All 32 slots are read to keep the position right, though only the first 8 have fields; write
    // fills the other 24 with zeros.
    if (!r.read(metrics, sizeof metrics)) return false;
    v.fontSize = metrics[0];
    v.distanceRange = metrics[1];
    v.emSize = metrics[2];
    v.ascender = metrics[3];
    v.descender = metrics[4];
    v.lineHeight = metrics[5];
    v.underlineY = metrics[6];
    v.underlineThickness = metrics[7];
    if (!r.u32(nameLength) || !r.u32(metaLength) || !r.u32(glyphCount) || !r.u32(kernCount))
        return false;
    if (!r.text(v.name, nameLength) || !r.text(v.metadata, metaLength)) return false;
    // A glyph takes 4 + 4 + 16 + 16 + 8 = 48 bytes. Checking the count against the bytes left
    // keeps a wrong count from causing a huge allocation in resize, and the 64-bit product cannot
    // wrap.
    if (std::uint64_t(glyphCount) * 48 > r.remaining()) return false;
    v.glyphs.resize(glyphCount);
    for (AtlasData::Glyph& g : v.glyphs) {
        if (!r.u32(g.codepoint) || !r.u32(g.image) || !r.read(g.planeBounds, 16) ||
            !r.read(g.imageBounds, 16) || !r.read(g.advance, 8)) {
            return false;
        }
    }
    // The same check for kerning pairs, 4 + 4 + 8 = 16 bytes each.
    if (std::uint64_t(kernCount) * 16 > r.remaining()) return false;
    v.kernPairs.resize(kernCount);
    for (AtlasData::KernPair& k : v.kernPairs) {
        if (!r.u32(k.first) || !r.u32(k.second) || !r.read(k.advance, 8)) return false;
    }
    return true;
}

bool ReadImage(ReadMemory& r, AtlasData::Image& image) {
    std::uint32_t orientation, reserved, metaLength, dataLength;
    if (!r.u32(image.flags) || !r.u32(image.encoding) || !r.u32(image.width) ||
        !r.u32(image.height) || !r.u32(image.channels) || !r.u32(image.pixelFormat) ||
        !r.u32(image.imageType) || !r.u32(image.rowLength) || !r.u32(orientation) ||
        !r.u32(image.childImages) || !r.u32(image.textureFlags)) {
        return false;
    }
    // The one signed field travels as an unsigned word and gets its sign back here: -1 is stored
    // as 0xffffffff.
    image.orientation = static_cast<std::int32_t>(orientation);
    for (int i = 0; i < 3; ++i) {
        if (!r.u32(reserved)) return false;
    }
    // The && chain runs left to right, which is the order in the container: both lengths, the
    // metadata, then the data.
    return r.u32(metaLength) && r.u32(dataLength) && r.text(image.metadata, metaLength) &&
           r.blob(image.data, dataLength);
}

bool Decode(AtlasData& atlas, const std::uint8_t* data, std::size_t size) {
    // The lower bound, 112 + 32 = 144 bytes, keeps the footer copy below inside the data; the
    // upper one is there because the footer states the total size in 32 bits.
    if (size < kHeaderSize + kFooterSize || size > 0xffffffffu) return false;
    ReadMemory r{data, size};
    char tag[16];
    std::uint32_t magic, version, flags, realType, reserved;
    if (!r.read(tag, 16) || std::memcmp(tag, kTag, 16) != 0) return false;
    if (!r.u32(magic) || magic != kHeaderMagic) return false;
    if (!r.u32(version) || !r.u32(flags) || !r.u32(realType) || realType != kRealFloat)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!r.u32(reserved)) return false;
    }
    std::uint32_t metaLength, variantCount, variantsLength, imageCount, imagesLength, appendixCount,
            appendicesLength;
    if (!r.u32(atlas.metadataFormat) || !r.u32(metaLength) || !r.u32(variantCount) ||
        !r.u32(variantsLength) || !r.u32(imageCount) || !r.u32(imagesLength) ||
        !r.u32(appendixCount) || !r.u32(appendicesLength)) {
        return false;
    }
    // Reserved words are dropped here and written as zeros by write, so their values do not
    // survive a round trip.
    for (int i = 0; i < 8; ++i) {
        if (!r.u32(reserved)) return false;
    }
    // The footer and its checksum first: nothing is decoded from a damaged file.
    std::uint32_t footer[8];
    std::memcpy(footer, data + size - kFooterSize, kFooterSize);
    // Word 6 repeats the total size, so a container with bytes cut off or added is refused before
    // the checksum is computed.
    if (footer[1] != kFooterMagic || footer[6] != size) return false;
    // The last word is the complement of the CRC-32 over everything before it, the footer's other
    // words included, hence size - 4.
    if (footer[7] != ~computeCrc32(0, data, size - 4)) return false;
    // From here on the footer counts as past the end: no section can run into it, and the final
    // comparison with r.size demands that the appendices stop right where it starts.
    r.size = size - kFooterSize;

    if (!r.text(atlas.metadata, metaLength)) return false;
    const std::size_t variantsStart = r.position;
    // Each variant needs at least its fixed part, so a count that cannot fit is refused before the
    // vector is sized for it.
    if (std::uint64_t(variantCount) * kVariantHeaderSize > r.remaining()) return false;
    atlas.variants.resize(variantCount);
    for (AtlasData::Variant& v : atlas.variants) {
        if (!ReadVariant(r, v)) return false;
    }
    // The stated length covers fixed parts, texts, padding, glyphs and pairs together; consuming
    // more or fewer bytes is a failure.
    if (r.position - variantsStart != variantsLength) return false;
    const std::size_t imagesStart = r.position;
    if (std::uint64_t(imageCount) * kImageHeaderSize > r.remaining()) return false;
    atlas.images.resize(imageCount);
    for (AtlasData::Image& image : atlas.images) {
        if (!ReadImage(r, image)) return false;
    }
    if (r.position - imagesStart != imagesLength) return false;
    const std::size_t appendicesStart = r.position;
    if (std::uint64_t(appendixCount) * 8 > r.remaining()) return false;
    atlas.appendices.resize(appendixCount);
    for (AtlasData::Appendix& a : atlas.appendices) {
        std::uint32_t aMeta, aData;
        if (!r.u32(aMeta) || !r.u32(aData) || !r.text(a.metadata, aMeta) || !r.blob(a.data, aData))
            return false;
    }
    if (r.position - appendicesStart != appendicesLength) return false;
    return r.position == r.size;
}

} // namespace

// The content is dropped before decoding, so the data must not lie in this object, for example in
// one of its own images. Decode fills the object as it goes, and the second reset wipes what a
// failure leaves behind.
bool AtlasData::read(const void* data, std::size_t size) {
    *this = AtlasData{};
    if (!data) return false;
    if (Decode(*this, static_cast<const std::uint8_t*>(data), size)) return true;
    *this = AtlasData{};
    return false;
}

// Texts must hold no NUL byte, since ReadMemory::text refuses such a text when the container is
// read back.
std::vector<std::uint8_t> AtlasData::write() const {
    // The section lengths stand in the header, ahead of the sections, so they are summed first.
    // They have to agree to the byte with what is written below, because Decode compares them.
    std::size_t variantsLength = 0;
    for (const Variant& v : variants) {
        variantsLength += kVariantHeaderSize + TextSize(v.name.size()) +
                          TextSize(v.metadata.size()) + v.glyphs.size() * 48 +
                          v.kernPairs.size() * 16;
    }
    std::size_t imagesLength = 0;
    for (const Image& image : images) {
        imagesLength +=
                kImageHeaderSize + TextSize(image.metadata.size()) + BlobSize(image.data.size());
    }
    std::size_t appendicesLength = 0;
    for (const Appendix& a : appendices) {
        appendicesLength += 8 + TextSize(a.metadata.size()) + BlobSize(a.data.size());
    }
    Writer w;
    w.bytes(kTag, 16);
    w.u32(kHeaderMagic);
    w.u32(1);
    w.u32(0);
    w.u32(kRealFloat);
    w.zeros(16);
    w.u32(metadataFormat);
    w.u32(static_cast<std::uint32_t>(metadata.size()));
    w.u32(static_cast<std::uint32_t>(variants.size()));
    w.u32(static_cast<std::uint32_t>(variantsLength));
    w.u32(static_cast<std::uint32_t>(images.size()));
    w.u32(static_cast<std::uint32_t>(imagesLength));
    w.u32(static_cast<std::uint32_t>(appendices.size()));
    w.u32(static_cast<std::uint32_t>(appendicesLength));
    w.zeros(32);
    w.text(metadata);
    for (const Variant& v : variants) {
        for (std::uint32_t x :
             {v.flags, v.weight, v.codepointType, v.imageType, v.fallbackVariant, v.fallbackGlyph})
            w.u32(x);
        w.zeros(24);
        const float metrics[8] = {v.fontSize,  v.distanceRange, v.emSize,     v.ascender,
                                  v.descender, v.lineHeight,    v.underlineY, v.underlineThickness};
        w.bytes(metrics, sizeof metrics);
        w.zeros(24 * 4);
        w.u32(static_cast<std::uint32_t>(v.name.size()));
        w.u32(static_cast<std::uint32_t>(v.metadata.size()));
        w.u32(static_cast<std::uint32_t>(v.glyphs.size()));
        w.u32(static_cast<std::uint32_t>(v.kernPairs.size()));
        w.text(v.name);
        w.text(v.metadata);
        for (const Glyph& g : v.glyphs) {
            w.u32(g.codepoint);
            w.u32(g.image);
            w.bytes(g.planeBounds, 16);
            w.bytes(g.imageBounds, 16);
            w.bytes(g.advance, 8);
        }
        for (const KernPair& k : v.kernPairs) {
            w.u32(k.first);
            w.u32(k.second);
            w.bytes(k.advance, 8);
        }
    }
    for (const Image& image : images) {
        for (std::uint32_t x :
             {image.flags, image.encoding, image.width, image.height, image.channels,
              image.pixelFormat, image.imageType, image.rowLength}) {
            w.u32(x);
        }
        w.u32(static_cast<std::uint32_t>(image.orientation));
        w.u32(image.childImages);
        w.u32(image.textureFlags);
        w.zeros(12);
        w.u32(static_cast<std::uint32_t>(image.metadata.size()));
        w.u32(static_cast<std::uint32_t>(image.data.size()));
        w.text(image.metadata);
        w.blob(image.data);
    }
    for (const Appendix& a : appendices) {
        w.u32(static_cast<std::uint32_t>(a.metadata.size()));
        w.u32(static_cast<std::uint32_t>(a.data.size()));
        w.text(a.metadata);
        w.blob(a.data);
    }
    w.u32(0);
    w.u32(kFooterMagic);
    w.zeros(16);
    // At this point out lacks just this word and the checksum, 8 bytes, so the sum is the final
    // size of the container.
    w.u32(static_cast<std::uint32_t>(w.out.size() + 8));
    // The argument is computed before u32 appends to out, so it covers all but the last 4 bytes,
    // as Decode expects.
    w.u32(~computeCrc32(0, w.out.data(), w.out.size()));
    // out is a member of a local, which a plain return would copy; the move hands its buffer over.
    return std::move(w.out);
}

bool AtlasData::writeFile(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = write();
    return WriteFiles({{path, {bytes.data(), bytes.size()}}});
}

bool AtlasData::WriteFiles(
        const std::vector<std::pair<std::string, std::pair<const void*, std::size_t>>>& files) {
    // Temporaries in the order of files, so written[i] belongs to files[i]. An emptied entry has
    // been renamed and needs no removal.
    std::vector<std::string> written;
    bool ok = true;
    for (const auto& [path, bytes] : files) {
        const std::string temporary = path + ".part";
        FILE* f = std::fopen(temporary.c_str(), "wb");
        if (!f) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "AtlasData::WriteFiles() -> file cannot be opened : {}", path);
            ok = false;
            break;
        }
        // Noted as soon as the file exists, so that a failed write below still gets its temporary
        // removed.
        written.push_back(temporary);
        const bool complete =
                (bytes.second == 0 || std::fwrite(bytes.first, 1, bytes.second, f) == bytes.second);
        // fclose stands first in the condition so that the file is closed in either case. Its
        // result counts because buffered bytes may fail to be written only then.
        if (std::fclose(f) != 0 || !complete) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "AtlasData::WriteFiles() -> file cannot be written : {}", path);
            ok = false;
            break;
        }
    }
    // Entered with ok true only when every temporary was written and closed, so a full disk shows
    // before a target is touched. The first failed rename ends the loop.
    for (std::size_t i = 0; ok && i < written.size(); ++i) {
        if (std::rename(written[i].c_str(), files[i].first.c_str()) != 0) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "AtlasData::WriteFiles() -> file cannot be replaced : {}",
                                   files[i].first);
            ok = false;
        } else {
            written[i].clear();
        }
    }
    for (const std::string& temporary : written) {
        if (!temporary.empty()) std::remove(temporary.c_str());
    }
    return ok;
}

namespace {

// The text chunk telling a page stored top row first: keyword, NUL, text (no NUL after it).
constexpr std::uint8_t kRowOrderText[] = {'R', 'o', 'w', ' ', 'o', 'r', 'd', 'e', 'r',
                                          0,   't', 'o', 'p', '-', 'd', 'o', 'w', 'n'};

// Each byte is widened to unsigned before its shift: as a promoted int, 0x89 << 24 would not fit.
std::uint32_t ReadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

} // namespace

bool AtlasData::StoresRowsTopDown(const Image& image) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::vector<std::uint8_t>& png = image.data;
    // An image that is no PNG counts as not top-down, so RowsTopFirst turns its rows over.
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
    // The chunks before the image data: length, type, data, CRC each.
    for (std::size_t at = 8; png.size() - at >= 12;) {
        const std::size_t length = ReadBigEndian(png.data() + at);
        const std::uint8_t* type = png.data() + at + 4;
        if (length > png.size() - at - 12) return false;
        // The search ends at the image data; a marker after it does not count.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
        if (std::memcmp(type, "tEXt", 4) == 0 && length == sizeof kRowOrderText &&
            std::memcmp(type + 4, kRowOrderText, length) == 0)
            return true;
        // The length check above keeps at within the data, so png.size() - at cannot wrap. In a
        // page from EncodePage, IHDR has 13 data bytes, so at goes from 8 to 8 + 12 + 13 = 33,
        // where the marker's chunk starts.
        at += 12 + length;
    }
    return false;
}

void AtlasData::RowsTopFirst(const Image& image, std::uint8_t* pixels, std::size_t width,
                             std::size_t height, std::size_t channels) {
    // Call it once per decoded page: a second call would turn a bottom-up page back again.
    if (!StoresRowsTopDown(image)) FlipRows(pixels, width, height, channels);
}

void AtlasData::FlipRows(std::uint8_t* pixels, std::size_t width, std::size_t height,
                         std::size_t channels) {
    // Besides the trivial cases, this keeps height - 1 from wrapping when height is 0.
    if (!pixels || height < 2) return;
    // Rows must be packed without gaps, and channels is taken as bytes per pixel. Of 5 rows, 0 and
    // 4, then 1 and 3 are swapped, and row 2 stays.
    const std::size_t stride = width * channels;
    for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride,
                         pixels + bottom * stride);
    }
}

namespace {

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // shift has to be signed: the loop ends when it goes from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length of a PNG chunk counts the data alone, while its CRC covers type and data, which is
// why start is taken after the length is appended.
void AppendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
                 std::size_t size) {
    AppendBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    AppendBigEndian(out, computeCrc32(0, out.data() + start, out.size() - start));
}

} // namespace

namespace {

// Rows are filtered and deflated in strips of whole rows, each strip on its own (a worker thread
// each when there are several): the strips follow one another in the deflate stream. A strip
// holds at least this many bytes of filtered rows, and a large page is cut into at most about
// kMostStrips (each strip costs a fresh deflate state and starts without history). A page of one
// strip is encoded on the calling thread.
constexpr std::size_t kStripBytes = 256 * 1024;
constexpr std::size_t kMostStrips = 32;

// A strip is filled by one worker and read by EncodePage after all are joined, so it needs no
// lock. ok starts false and stays so for a strip that was never finished.
struct PageStrip {
    std::size_t firstRow = 0; // stored rows [firstRow, endRow)
    std::size_t endRow = 0;
    std::unique_ptr<std::uint8_t[]> packed; // its deflated rows, the first size bytes
    std::size_t size = 0;
    uLong adler = 1; // of the strip's filtered bytes
    bool ok = false;
};

// Filters and deflates the strip's stored rows as raw deflate. Every strip but the last ends on
// a byte boundary with an empty stored block (a full flush, so no strip reaches back into
// another), the last with the final block: the strips' data, put together in order, is one
// deflate stream. The deflate state is the worker's, set up for raw deflate at the page's level.
void EncodeStrip(z_stream& z, PageStrip& strip, const std::uint8_t* pixels, std::size_t width,
                 std::size_t channels, bool last) {
    // Each stored row gets the filter (none, left or up) whose bytes sum smallest as signed
    // values, which distance fields and icons compress best with. The row above a strip's first
    // row is in the page, so the choice is the same however the page is cut into strips.
    const std::size_t stride = width * channels;
    // Each buffer holds one filtered row behind its PNG filter-type byte: 0 none, 1 left, 2 up.
    // The type bytes are set once and serve all rows.
    std::vector<std::uint8_t> left(stride + 1), up(stride + 1), none(stride + 1);
    left[0] = 1;
    up[0] = 2;
    none[0] = 0;
    // Clears what the previous strip left in the shared state, history included, but keeps its
    // level and memory. On failure ok stays false and EncodePage returns no page.
    if (deflateReset(&z) != Z_OK) return;
    const std::size_t rows = strip.endRow - strip.firstRow;
    // The strip is deflated straight into its buffer, which holds the worst case of its rows
    // (it only grows if zlib's bound were short).
    std::size_t capacity = deflateBound(&z, static_cast<uLong>(rows * (stride + 1))) + 64;
    // Left uninitialised, since only the first size bytes, written by deflate, are used.
    strip.packed.reset(new std::uint8_t[capacity]);
    strip.size = 0;
    bool ok = true;
    // Feeds one block to deflate and collects its output. Space left over means that the input is
    // consumed and the flush complete; a full buffer means more may be waiting, so the call is
    // repeated with the same flush.
    const auto pump = [&](const std::uint8_t* data, std::size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        do {
            // deflate cannot go on without output space, so the buffer is doubled beforehand when
            // it runs low. next_out must be set after this, as the old buffer is gone.
            if (capacity - strip.size < 4096) {
                std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[capacity * 2]);
                std::memcpy(larger.get(), strip.packed.get(), strip.size);
                strip.packed = std::move(larger);
                capacity *= 2;
            }
            z.next_out = strip.packed.get() + strip.size;
            z.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity - strip.size, 1u << 30));
            const int status = deflate(&z, flush);
            // Z_BUF_ERROR, which a repeated call with nothing left to do returns, is no failure.
            if (status == Z_STREAM_ERROR) ok = false;
            strip.size = static_cast<std::size_t>(z.next_out - strip.packed.get());
        } while (ok && (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0)));
    };
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t i = strip.firstRow; i < strip.endRow && ok; ++i) {
        const std::uint8_t* row = pixels + i * stride;
        const std::uint8_t* above = i ? row - stride : nullptr; // the previously stored row
        std::uint64_t sumNone = 0, sumLeft = 0, sumUp = 0;
        for (std::size_t k = 0; k < stride; ++k) {
            // The byte one pixel back is the same channel of the left neighbour: with 3 channels,
            // byte 5 minus byte 2. The first pixel has no neighbour and subtracts 0; differences
            // wrap modulo 256, as PNG filters do.
            const std::uint8_t l =
                    static_cast<std::uint8_t>(row[k] - (k >= channels ? row[k - channels] : 0));
            const std::uint8_t u = static_cast<std::uint8_t>(row[k] - (above ? above[k] : 0));
            left[k + 1] = l;
            up[k + 1] = u;
            // The magnitude of the byte read as signed: 3 counts 3, 255 counts 1. For a grey row
            // 10, 11, 12, 13 under an identical row, none sums to 46, left to 10 + 1 + 1 + 1 = 13
            // and up to 0, so up is chosen.
            sumNone += std::min<unsigned>(row[k], 256u - row[k]);
            sumLeft += std::min<unsigned>(l, 256u - l);
            sumUp += std::min<unsigned>(u, 256u - u);
        }
        const std::uint8_t* chosen = nullptr;
        // A tie with none goes to none, and one between left and up goes to left.
        if (sumLeft < sumNone && sumLeft <= sumUp) {
            chosen = left.data();
        } else if (sumUp < sumNone) {
            chosen = up.data();
        } else {
            std::memcpy(none.data() + 1, row, stride);
            chosen = none.data();
        }
        // zlib's checksum covers the uncompressed stream, which is the filtered rows with their
        // type bytes, not the pixels.
        adler = adler32(adler, chosen, static_cast<uInt>(stride + 1));
        pump(chosen, stride + 1, Z_NO_FLUSH);
    }
    if (ok) pump(nullptr, 0, last ? Z_FINISH : Z_FULL_FLUSH);
    strip.adler = adler;
    strip.ok = ok;
}

} // namespace

std::vector<std::uint8_t> AtlasData::EncodePage(const std::uint8_t* pixels, std::size_t width,
                                                std::size_t height, std::size_t channels,
                                                int level) {
    // PNG colour type by channel count: 1 gives 0, 2 gives 4, 3 gives 2 and 4 gives 6. Entry 0 is
    // filler, as 0 channels are refused below.
    static constexpr std::uint8_t kColourType[5] = {0, 0, 4, 2, 6};
    // PNG limits both sides to 2^31 - 1. A height above 0 also guarantees at least one strip, on
    // which threads - 1 below relies.
    if (!pixels || width == 0 || height == 0 || channels < 1 || channels > 4 ||
        width > 0x7fffffff || height > 0x7fffffff) {
        return {};
    }
    level = std::clamp(level, 1, 9);
    // The strips depend on the page alone, not on the machine, so a page always gives the same
    // file; the number of threads only changes how soon it is done.
    const std::size_t rowBytes = width * channels + 1;
    const std::size_t stripBytes = std::max(kStripBytes, rowBytes * height / kMostStrips);
    // For 1024 x 1024 RGBA, rowBytes is 4097 and the 262144-byte minimum applies, giving 63 rows
    // per strip and (1024 + 62) / 63 = 17 strips; the last holds rows 1008 to 1023. A row longer
    // than stripBytes still gets a strip of its own.
    const std::size_t rowsPerStrip = std::max<std::size_t>(1, stripBytes / rowBytes);
    std::vector<PageStrip> strips((height + rowsPerStrip - 1) / rowsPerStrip);
    for (std::size_t s = 0; s < strips.size(); ++s) {
        strips[s].firstRow = s * rowsPerStrip;
        strips[s].endRow = std::min(height, (s + 1) * rowsPerStrip);
    }
    // next++ gives each strip index to one worker, and strips is not resized while they run, so no
    // further locking is needed.
    std::atomic<std::size_t> next{0};
    // Each worker keeps one deflate state for all the strips it takes: a fresh state per strip
    // costs more than a small strip's deflating.
    const auto work = [&] {
        z_stream z{};
        // -15 asks for raw deflate with a 32 KiB window, without the header and checksum that are
        // added around the joined strips below. A worker whose setup fails leaves its strips to
        // the others.
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        for (std::size_t s = next++; s < strips.size(); s = next++)
            EncodeStrip(z, strips[s], pixels, width, channels, s + 1 == strips.size());
        deflateEnd(&z);
    };
    // Counts the calling thread too; hardware_concurrency may return 0, hence the max with 1.
    const std::size_t threads =
            std::min<std::size_t>(strips.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        // An exception let out here would destroy threads not yet joined, which ends the program.
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are, and this one, encode the rest
        }
    }
    // The calling thread takes strips as well, so the page gets done even when no worker could
    // start.
    work();
    // No return may come before this: the workers hold references to locals, and the strips may be
    // read only once they have ended.
    for (std::thread& worker : workers) worker.join();

    std::size_t packedSize = 6; // the zlib header and the Adler-32 of all filtered rows
    uLong adler = adler32(0, nullptr, 0);
    for (const PageStrip& strip : strips) {
        if (!strip.ok) return {};
        packedSize += strip.size;
        // adler32_combine needs the byte count of the part being added, filter-type bytes
        // included, and the strips in page order.
        const std::size_t length = (strip.endRow - strip.firstRow) * rowBytes;
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(length));
    }
    // The zlib header zlib itself writes for a 32 KiB window at the level: the level's class
    // in the top bits of the second byte, and the check bits make the pair a multiple of 31.
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    // At level 6, header is 0x7880 = 30848, which leaves 3 modulo 31, so 28 is added and the bytes
    // are 78 9C.
    header += 31 - header % 31;
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    AppendBigEndian(ihdr, static_cast<std::uint32_t>(width));
    AppendBigEndian(ihdr, static_cast<std::uint32_t>(height));
    // Bit depth 8 and the colour type, then compression, filter method and interlacing, all 0.
    ihdr.insert(ihdr.end(), {8, kColourType[channels], 0, 0, 0});
    AppendChunk(png, "IHDR", ihdr.data(), ihdr.size());
    // Has to come before IDAT, where StoresRowsTopDown stops looking.
    AppendChunk(png, "tEXt", kRowOrderText, sizeof kRowOrderText);
    // 24 is twice the 12 bytes of length, type and CRC, for IDAT and IEND.
    png.reserve(png.size() + packedSize + 24);
    // The IDAT chunk is put together in place: its length, type, the header, every strip, the
    // checksum, then the chunk's CRC over type and data.
    AppendBigEndian(png, static_cast<std::uint32_t>(packedSize));
    const std::size_t chunkStart = png.size();
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    png.push_back(static_cast<std::uint8_t>(header >> 8));
    png.push_back(static_cast<std::uint8_t>(header));
    for (const PageStrip& strip : strips)
        png.insert(png.end(), strip.packed.get(), strip.packed.get() + strip.size);
    AppendBigEndian(png, static_cast<std::uint32_t>(adler));
    AppendBigEndian(png, computeCrc32(0, png.data() + chunkStart, png.size() - chunkStart));
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

std::unique_ptr<AtlasData> ReadAtlasData(const void* data, std::size_t size) {
    auto atlas = std::make_unique<AtlasData>();
    if (!atlas->read(data, size)) return nullptr;
    return atlas;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    // The size is the position at the end of the file; ftell gives -1 on failure, which the next
    // line catches.
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        // An empty file is a success with empty bytes; for any other, a short read is a failure.
        ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}

} // namespace Tarn
