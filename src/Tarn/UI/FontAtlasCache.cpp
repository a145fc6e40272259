/*
 * Stores the result of an atlas build as one binary file and puts it back without rasterising.
 * Key() condenses the build's inputs into a CRC, Save() writes that key ahead of the pixels,
 * rectangles and glyphs, and Load() compares it before it reads further. Load() takes the fields
 * in the very order Save() puts them, as raw values in the machine's byte order, so the two must
 * change together. Fonts are referred to by their index in the atlas, because a pointer means
 * nothing in a later run.
 */
#include "Tarn/UI/FontAtlasCache.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Logger.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <vector>

namespace Tarn::UI {

namespace {

constexpr std::uint32_t kMagic = 0x43414654u; // "TFAC"
// Goes into both the key and the file header. It has to change whenever the order or type of a
// written field does, so that older files are turned down.
constexpr std::uint32_t kFormat = 1;
constexpr std::size_t kEdgeBytes = 64 * 1024;
// ImGui keeps one UV entry per line width from 0 up to the maximum, hence the one extra.
constexpr int kLineUvs = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;

// Glyphs are written and read back as raw bytes, which is valid just for a trivially copyable
// type.
static_assert(std::is_trivially_copyable_v<ImFontGlyph>);

// Chains one CRC over the values in call order, so reordering the add() calls changes the key.
// Key() feeds the atlas structs in field by field, which keeps their pointers and padding bytes
// out of the result.
class Hasher {
public:
    template <typename T> void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        mCrc = computeCrc32(mCrc, &value, sizeof value);
    }
    void addBytes(const void* bytes, std::size_t length) {
        mCrc = computeCrc32(mCrc, bytes, length);
    }
    std::uint32_t value() const { return mCrc; }

private:
    std::uint32_t mCrc = 0;
};

class Writer {
public:
    template <typename T> void put(const T& value) { putBytes(&value, sizeof value); }
    void putBytes(const void* bytes, std::size_t length) {
        const auto* p = static_cast<const char*>(bytes);
        mBytes.insert(mBytes.end(), p, p + length);
    }
    const std::vector<char>& bytes() const { return mBytes; }

private:
    std::vector<char> mBytes;
};

class Reader {
public:
    explicit Reader(const std::vector<char>& bytes) : mBytes(bytes) {}
    template <typename T> bool get(T& value) { return getBytes(&value, sizeof value); }
    bool getBytes(void* out, std::size_t length) {
        // Comparing with the bytes that are left cannot overflow, as mAt + length could. mAt never
        // passes the size, so the subtraction stays at zero or above. A refused read leaves the
        // position where it was.
        if (length > mBytes.size() - mAt) return false;
        std::memcpy(out, mBytes.data() + mAt, length);
        mAt += length;
        return true;
    }
    bool atEnd() const { return mAt == mBytes.size(); }

private:
    const std::vector<char>& mBytes;
    std::size_t mAt = 0;
};

// Holds one font's values from the file until the whole file has been checked; the defaults are
// overwritten by the reads in Load().
struct FontRecord {
    float fontSize = 0, ascent = 0, descent = 0, scale = 1;
    ImWchar fallbackChar = 0, ellipsisChar = 0, dotChar = 0;
    std::vector<ImFontGlyph> glyphs;
};

} // namespace

std::uint32_t FontAtlasCache::Key(const ImFontAtlas& atlas) {
    Hasher hash;
    hash.add(kFormat);
    hash.add(IMGUI_VERSION_NUM);
    // Stands in for the glyph layout: a build with another ImFontGlyph size gets another key
    // instead of misreading the raw glyph bytes.
    hash.add(sizeof(ImFontGlyph));
    hash.add(atlas.Flags);
    hash.add(atlas.TexDesiredWidth);
    hash.add(atlas.TexGlyphPadding);
    hash.add(atlas.FontBuilderFlags);
    hash.add(atlas.Fonts.Size);
    for (const ImFontConfig& config : atlas.ConfigData) {
        hash.add(config.FontDataSize);
        const auto* data = static_cast<const unsigned char*>(config.FontData);
        const std::size_t size =
                data != nullptr && config.FontDataSize > 0 ? std::size_t(config.FontDataSize) : 0;
        // Hashing both ends keeps the key quick for large fonts. A 1 MB font contributes its first
        // and last 64 KB; a 100 KB font is covered whole, its middle 28 KB twice; one below 64 KB
        // is hashed twice in full.
        const std::size_t edge = std::min(size, kEdgeBytes);
        hash.addBytes(data, edge);
        hash.addBytes(data + (size - edge), edge);
        hash.add(config.FontNo);
        hash.add(config.SizePixels);
        hash.add(config.OversampleH);
        hash.add(config.OversampleV);
        hash.add(config.PixelSnapH);
        hash.add(config.GlyphExtraSpacing);
        hash.add(config.GlyphOffset);
        hash.add(config.GlyphMinAdvanceX);
        hash.add(config.GlyphMaxAdvanceX);
        hash.add(config.MergeMode);
        hash.add(config.FontBuilderFlags);
        hash.add(config.RasterizerMultiply);
        hash.add(config.EllipsisChar);
        // The position of the target font replaces its address, which differs from run to run.
        // Without a match the index ends at Fonts.Size.
        int font = 0;
        while (font < atlas.Fonts.Size && atlas.Fonts[font] != config.DstFont) ++font;
        hash.add(font);
        // Ranges are first/last pairs closed by a zero: {0x0020, 0x00FF, 0} adds one pair. A null
        // list adds nothing.
        for (const ImWchar* range = config.GlyphRanges; range != nullptr && range[0] != 0;
             range += 2) {
            hash.add(range[0]);
            hash.add(range[1]);
        }
    }
    // Glyphs of custom rectangles (the icons) are part of the result as well.
    hash.add(atlas.CustomRects.Size);
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        hash.add(rect.Width);
        hash.add(rect.Height);
        hash.add(rect.GlyphID);
        hash.add(rect.GlyphAdvanceX);
        hash.add(rect.GlyphOffset);
        int font = 0;
        while (font < atlas.Fonts.Size && atlas.Fonts[font] != rect.Font) ++font;
        hash.add(font);
    }
    return hash.value();
}

bool FontAtlasCache::Save(const ImFontAtlas& atlas, std::uint32_t key, const std::string& path) {
    Logger& log = Logger::Instance();
    // ClearTexData() drops the pixels, so saving has to come before it.
    if (atlas.TexPixelsAlpha8 == nullptr || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) {
        log.Log(LogLevel::Warning, "FontAtlasCache::Save() -> the atlas holds no alpha pixels");
        return false;
    }
    Writer out;
    out.put(kMagic);
    out.put(kFormat);
    out.put(key);
    out.put(atlas.TexWidth);
    out.put(atlas.TexHeight);
    out.putBytes(atlas.TexPixelsAlpha8, std::size_t(atlas.TexWidth) * std::size_t(atlas.TexHeight));
    out.put(atlas.TexUvWhitePixel);
    out.putBytes(atlas.TexUvLines, sizeof(ImVec4) * kLineUvs);
    out.put(atlas.PackIdMouseCursors);
    out.put(atlas.PackIdLines);
    out.put(atlas.CustomRects.Size);
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        out.put(rect.Width);
        out.put(rect.Height);
        // X and Y are where the packer placed the rectangle. They are a result of the build, so
        // they are stored here but are no part of the key.
        out.put(rect.X);
        out.put(rect.Y);
        out.put(rect.GlyphID);
        out.put(rect.GlyphAdvanceX);
        out.put(rect.GlyphOffset);
        // A rectangle that belongs to no font keeps -1, which Load() turns back into a null font.
        int font = -1;
        for (int i = 0; i < atlas.Fonts.Size; ++i)
            if (atlas.Fonts[i] == rect.Font) font = i;
        out.put(font);
    }
    out.put(atlas.Fonts.Size);
    for (const ImFont* font : atlas.Fonts) {
        out.put(font->FontSize);
        out.put(font->Ascent);
        out.put(font->Descent);
        out.put(font->Scale);
        out.put(font->FallbackChar);
        out.put(font->EllipsisChar);
        out.put(font->DotChar);
        // The count goes ahead of the glyphs so that Load() knows how many bytes to take.
        out.put(font->Glyphs.Size);
        out.putBytes(font->Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(font->Glyphs.Size));
    }

    std::error_code error;
    const std::filesystem::path target(path);
    std::filesystem::path partial = target;
    // The partial file lies beside the target, so the rename stays within one directory and a
    // reader never finds a half-written target.
    partial += ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(out.bytes().data(), std::streamsize(out.bytes().size()));
        // Closing flushes the last buffered bytes; testing the stream after it also catches a disk
        // that fills up at that point.
        file.close();
        if (!file) {
            std::filesystem::remove(partial, error);
            log.Log(LogLevel::Warning, "FontAtlasCache::Save() -> cannot write {}",
                    partial.string());
            return false;
        }
    }
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::filesystem::remove(partial, error);
        log.Log(LogLevel::Warning, "FontAtlasCache::Save() -> cannot replace {}", path);
        return false;
    }
    return true;
}

bool FontAtlasCache::Load(ImFontAtlas& atlas, std::uint32_t key, const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff fileSize = file.tellg();
    file.seekg(0);
    std::uint32_t magic = 0, format = 0, fileKey = 0;
    int width = 0, height = 0;
    // Reads one header field; a short read yields false and ends the load.
    auto get = [&file](auto& value) {
        return bool(file.read(reinterpret_cast<char*>(&value), sizeof value));
    };
    if (!get(magic) || !get(format) || !get(fileKey) || !get(width) || !get(height)) return false;
    if (magic != kMagic || format != kFormat || fileKey != key) return false;
    // The limits bound the allocation below: at most 16384 x 65536 bytes, which is 1 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 65536) return false;
    const std::size_t pixelCount =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Five four-byte fields come first, so this is 20. A 2048 x 1024 atlas then has 2,097,152
    // pixel bytes, and its remaining data starts at byte 2,097,172.
    const std::streamoff headerSize = file.tellg();
    if (fileSize < headerSize || std::size_t(fileSize - headerSize) < pixelCount) return false;
    // The pixels go straight into the buffer the atlas will own; the rest is parsed from memory.
    struct Pixels {
        unsigned char* data = nullptr;
        ~Pixels() { IM_FREE(data); }
    } pixels;
    // Allocated with ImGui's allocator because the atlas will free it the same way. Until the
    // handover the local struct owns the buffer and frees it on an early return.
    pixels.data = static_cast<unsigned char*>(IM_ALLOC(pixelCount));
    if (!file.read(reinterpret_cast<char*>(pixels.data), std::streamsize(pixelCount))) return false;
    std::vector<char> bytes(static_cast<std::size_t>(fileSize - headerSize) - pixelCount);
    if (!file.read(bytes.data(), std::streamsize(bytes.size()))) return false;

    Reader in(bytes);
    ImVec2 white;
    ImVec4 lines[kLineUvs];
    int packCursors = -1, packLines = -1, rectCount = 0;
    if (!in.get(white) || !in.getBytes(lines, sizeof lines) || !in.get(packCursors) ||
        !in.get(packLines) || !in.get(rectCount) || rectCount < 0 || rectCount > 4096) {
        return false;
    }
    // The font's index travels beside the rectangle, whose Font pointer is filled in once the
    // checks are over.
    std::vector<std::pair<ImFontAtlasCustomRect, int>> rects(static_cast<std::size_t>(rectCount));
    for (auto& [rect, font] : rects) {
        if (!in.get(rect.Width) || !in.get(rect.Height) || !in.get(rect.X) || !in.get(rect.Y) ||
            !in.get(rect.GlyphID) || !in.get(rect.GlyphAdvanceX) || !in.get(rect.GlyphOffset) ||
            !in.get(font) || font < -1 || font >= atlas.Fonts.Size) {
            return false;
        }
    }
    int fontCount = 0;
    if (!in.get(fontCount) || fontCount != atlas.Fonts.Size) return false;
    std::vector<FontRecord> fonts(static_cast<std::size_t>(fontCount));
    for (FontRecord& font : fonts) {
        // The count is checked against what the body could hold before the resize, so a damaged
        // value cannot ask for a huge allocation.
        int glyphs = 0;
        if (!in.get(font.fontSize) || !in.get(font.ascent) || !in.get(font.descent) ||
            !in.get(font.scale) || !in.get(font.fallbackChar) || !in.get(font.ellipsisChar) ||
            !in.get(font.dotChar) || !in.get(glyphs) || glyphs < 0 ||
            std::size_t(glyphs) > bytes.size() / sizeof(ImFontGlyph)) {
            return false;
        }
        font.glyphs.resize(std::size_t(glyphs));
        if (!in.getBytes(font.glyphs.data(), sizeof(ImFontGlyph) * font.glyphs.size()))
            return false;
        // The lookup tables are sized by the largest code point.
        for (const ImFontGlyph& glyph : font.glyphs)
            if (glyph.Codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
    }
    // Leftover bytes mean that the file does not match the expected layout, so it is refused like
    // a short one.
    if (!in.atEnd()) return false;

    // The whole file is read and checked: the atlas takes it over.
    atlas.ClearTexData();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    // Not stored, since it follows from the size: a width of 2048 gives 1/2048 per pixel.
    atlas.TexUvScale = ImVec2(1.0f / float(width), 1.0f / float(height));
    atlas.TexPixelsAlpha8 = pixels.data;
    // The atlas owns the buffer now; without this the local struct would free it on return.
    pixels.data = nullptr;
    atlas.TexUvWhitePixel = white;
    std::memcpy(atlas.TexUvLines, lines, sizeof lines);
    atlas.PackIdMouseCursors = packCursors;
    atlas.PackIdLines = packLines;
    // The rectangles added before the load have no position yet; the packed ones from the file
    // take their place.
    atlas.CustomRects.clear();
    for (auto& [rect, font] : rects) {
        rect.Font = font >= 0 ? atlas.Fonts[font] : nullptr;
        atlas.CustomRects.push_back(rect);
    }
    for (int i = 0; i < fontCount; ++i) {
        ImFont* font = atlas.Fonts[i];
        const FontRecord& record = fonts[std::size_t(i)];
        // This resets the font's metrics and glyphs, so it has to come before the values from the
        // record are set.
        font->ClearOutputData();
        font->ContainerAtlas = &atlas;
        font->ConfigData = nullptr;
        font->ConfigDataCount = 0;
        // Rebuilds the link from a font to its sources: the first one that targets it, and how
        // many do. A text source with one merged into it gives a count of 2.
        for (const ImFontConfig& config : atlas.ConfigData) {
            if (config.DstFont != font) continue;
            if (font->ConfigData == nullptr) font->ConfigData = &config;
            ++font->ConfigDataCount;
        }
        font->FontSize = record.fontSize;
        font->Ascent = record.ascent;
        font->Descent = record.descent;
        font->Scale = record.scale;
        font->FallbackChar = record.fallbackChar;
        font->EllipsisChar = record.ellipsisChar;
        font->DotChar = record.dotChar;
        font->Glyphs.resize(int(record.glyphs.size()));
        if (!record.glyphs.empty()) {
            std::memcpy(font->Glyphs.Data, record.glyphs.data(),
                        sizeof(ImFontGlyph) * record.glyphs.size());
        }
        // The code point tables are not in the file but derived from the glyphs, so the glyphs and
        // the fallback character must be in place first.
        font->BuildLookupTable();
    }
    atlas.TexReady = true;
    return true;
}

} // namespace Tarn::UI
