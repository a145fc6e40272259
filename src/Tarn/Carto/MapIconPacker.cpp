#include "Tarn/Carto/MapIconPacker.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Carto/DistanceField.h"
#include "Tarn/Carto/SvgShape.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/PodArray.h"
#include "Tarn/Resource/ImageDecoder.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace Tarn {

ARFontGlyphImage& ARFontGlyphImage::operator=(ARFontGlyphImage&& other) noexcept {
    if (this == &other) return *this;
    release();
    code = other.code;
    width = other.width;
    height = other.height;
    channels = other.channels;
    data = other.data;
    size = other.size;
    owned = other.owned;
    kind = other.kind;
    path = std::move(other.path);
    glyphIndex = other.glyphIndex;
    other.data = nullptr;
    other.size = 0;
    other.owned = false;
    return *this;
}

void ARFontGlyphImage::release() noexcept {
    if (owned) std::free(data);
    data = nullptr;
    size = 0;
    owned = false;
}

} // namespace Tarn

namespace Tarn::Carto {

namespace {

constexpr int kLadder[][2] = {{256, 256},   {512, 512},   {1024, 1024}, {1024, 2048}, {2048, 2048},
                              {2048, 4096}, {4096, 4096}, {4096, 8192}, {8192, 8192}};
constexpr int kMaxIconSide = 8192;

std::uint8_t* CopyToMalloc(const std::vector<std::uint8_t>& bytes) {
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (out && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// Width and height for a shape drawn at a size: by width (the height follows the view box's
// aspect) or by height (the width follows).
bool ShapeSize(const SvgShape& shape, int size, bool byWidth, int& width, int& height) {
    if (size <= 0) return false;
    const double w = byWidth ? size : std::lround(size / shape.viewHeight() * shape.viewWidth());
    const double h = byWidth ? std::lround(size / shape.viewWidth() * shape.viewHeight()) : size;
    if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::vector<std::uint8_t> RenderShape(const SvgShape& shape, int size, bool byWidth, double range,
                                      bool distanceField, bool whiteTint, int& width, int& height) {
    if (!ShapeSize(shape, size, byWidth, width, height)) return {};
    if (distanceField) {
        return DistanceField::Generate(shape, width, height, width / shape.viewWidth(),
                                       height / shape.viewHeight(), std::round(range));
    }
    // The icon filling its cell with the outer 5 % margin cut off: in its own colours, or as a
    // white shape whose alpha is the coverage of its ink.
    const double scale = width / shape.viewWidth();
    const double tx = -0.05 * shape.viewWidth() * scale, ty = -0.05 * shape.viewHeight() * scale;
    if (!whiteTint) return shape.render(width, height, 1.1 * scale, tx, ty);
    const std::vector<std::uint8_t> alpha = shape.inkCoverage(width, height, 1.1 * scale, tx, ty);
    std::vector<std::uint8_t> rgba(alpha.size() * 4, 255);
    for (std::size_t i = 0; i < alpha.size(); ++i) rgba[i * 4 + 3] = alpha[i];
    return rgba;
}

// Whether an icon's source is SVG: text in memory, or a file whose name ends in ".svg".
bool IsSvgSource(const ARFontGlyphImage& icon) {
    if (icon.data) return icon.kind == ARFontGlyphImage::SvgText;
    const std::size_t dot = icon.path.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : icon.path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "svg";
}

// Parses an SVG source. SVG text in memory is drawn at the width asked, files at the height.
bool ParseIconShape(const ARFontGlyphImage& icon, SvgShape& shape, bool& byWidth) {
    byWidth = icon.data != nullptr;
    return icon.data ? shape.parse(reinterpret_cast<const char*>(icon.data), icon.size)
                     : shape.load(icon.path);
}

} // namespace

void MapIconPacker::addIcon(ARFontGlyphImage&& icon) {
    const std::int32_t code = icon.code;
    mIcons.insert_or_assign(code, std::move(icon));
}

void MapIconPacker::addIconData(std::int32_t code, const void* data, std::uint64_t size, bool owned,
                                std::int32_t kind) {
    ARFontGlyphImage icon;
    icon.code = code;
    icon.data = static_cast<std::uint8_t*>(const_cast<void*>(data));
    icon.size = size;
    icon.owned = owned;
    icon.kind = kind;
    addIcon(std::move(icon));
}

void MapIconPacker::addIconPath(std::int32_t code, const std::string& path) {
    ARFontGlyphImage icon;
    icon.code = code;
    icon.path = path;
    addIcon(std::move(icon));
}

bool MapIconPacker::loadIcon(ARFontGlyphImage& icon, std::int32_t size, double distanceRange,
                             bool distanceField, bool whiteTint) {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    ImageDecoder::Image image;
    bool decoded = false;
    if (icon.data && icon.kind == ARFontGlyphImage::Pixels) {
        return icon.width > 0 && icon.height > 0 && icon.channels == 4 &&
               icon.size >= std::uint64_t(icon.width) * icon.height * 4;
    }
    if (!icon.data && icon.path.empty()) return false;
    if (IsSvgSource(icon)) {
        SvgShape shape;
        bool byWidth = false;
        if (ParseIconShape(icon, shape, byWidth)) {
            pixels = RenderShape(shape, size, byWidth, distanceRange, distanceField, whiteTint,
                                 width, height);
        }
    } else if (icon.data) {
        if (icon.kind == ARFontGlyphImage::EncodedImage && icon.size <= 0x7fffffff) {
            decoded = ImageDecoder::decode(icon.data, std::size_t(icon.size), image, 4);
        }
    } else {
        decoded = ImageDecoder::decodeFile(icon.path, image, 4);
    }
    if (decoded) {
        width = image.width;
        height = image.height;
        if (width <= kMaxIconSide && height <= kMaxIconSide) {
            pixels.assign(image.pixels, image.pixels + std::size_t(width) * height * 4);
        }
        ImageDecoder::release(image.pixels);
    }
    if (pixels.empty()) return false;
    std::uint8_t* data = CopyToMalloc(pixels);
    if (!data) return false;
    icon.release();
    icon.width = width;
    icon.height = height;
    icon.channels = 4;
    icon.size = pixels.size();
    icon.data = data;
    icon.owned = true;
    icon.kind = ARFontGlyphImage::Pixels;
    return true;
}

bool MapIconPacker::packPages() {
    if (!mAtlas || mImageIndex < 0 || std::size_t(mImageIndex) >= mAtlas->variants.size() ||
        std::size_t(mImageIndex) >= mAtlas->images.size()) {
        return false;
    }
    AtlasData::Variant& variant = mAtlas->variants[std::size_t(mImageIndex)];
    const int iconSize = static_cast<int>(variant.fontSize);
    std::vector<stbrp_rect> rects;
    // Without a callback nobody needs an SVG icon's pixels before its place is known: such icons
    // are only measured here and drawn straight into the page below, one at a time, instead of
    // all being held drawn at once.
    struct Deferred {
        SvgShape shape;
        bool byWidth = false;
    };
    tsl::robin_map<std::int32_t, Deferred> deferred;
    for (auto it = mIcons.begin(); it != mIcons.end(); ++it) {
        ARFontGlyphImage& icon = it.value();
        Deferred d;
        int width = 0, height = 0;
        if (!mCallback && IsSvgSource(icon) && ParseIconShape(icon, d.shape, d.byWidth) &&
            ShapeSize(d.shape, iconSize, d.byWidth, width, height)) {
            icon.width = width;
            icon.height = height;
            deferred.emplace(icon.code, std::move(d));
        } else {
            if (!loadIcon(icon, iconSize, variant.distanceRange, mDistanceField, mWhiteTint))
                continue;
            if (mCallback) mCallback(icon);
        }
        stbrp_rect r{};
        r.id = icon.code;
        r.w = icon.width;
        r.h = icon.height;
        rects.push_back(r);
        AtlasData::Glyph glyph;
        glyph.codepoint = static_cast<std::uint32_t>(icon.code);
        glyph.image = static_cast<std::uint32_t>(mImageIndex);
        glyph.imageBounds[2] = float(icon.width);
        glyph.imageBounds[3] = float(icon.height);
        glyph.advance[0] = 1.0f;
        icon.glyphIndex = static_cast<std::int32_t>(variant.glyphs.size());
        variant.glyphs.push_back(glyph);
    }
    int pageWidth = 0, pageHeight = 0;
    for (const auto& size : kLadder) {
        std::vector<stbrp_node> nodes(static_cast<std::size_t>(size[0]));
        stbrp_context context;
        stbrp_init_target(&context, size[0], size[1], nodes.data(), size[0]);
        if (rects.empty() ||
            stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1) {
            pageWidth = size[0];
            pageHeight = size[1];
            break;
        }
    }
    if (!pageWidth) {
        Logger::Instance().Log(LogLevel::Warning,
                               "MapIconPacker::packPages() -> {} icons fit no page", rects.size());
        return false;
    }
    // Each row of an icon lies in another 4 KiB page of a large atlas page, so with small pages
    // the icons' first writes take one page fault per row (16,384 for a 4096 x 4096 page, on all
    // cores at once): most of a page's time on a virtual machine. A block of large pages takes a
    // few dozen.
    const std::size_t pageBytes = std::size_t(pageWidth) * pageHeight * 4;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> page(
            static_cast<std::uint8_t*>(AllocatePodBlock(pageBytes)), std::free);
    if (!page) return false;
    std::memset(page.get(), 0, pageBytes);
    // Drawing the icons (their distance fields above all) is most of a page's work: they are
    // drawn on every core at once, each into its own rectangle of the page and its own glyph.
    const auto drawIcon = [&](const stbrp_rect& r) {
        ARFontGlyphImage& icon = mIcons.find(r.id).value();
        AtlasData::Glyph& glyph = variant.glyphs[std::size_t(icon.glyphIndex)];
        glyph.imageBounds[0] = float(r.x);
        glyph.imageBounds[1] = float(r.y + r.h);
        glyph.imageBounds[2] = float(r.x + r.w);
        glyph.imageBounds[3] = float(r.y);
        glyph.planeBounds[2] = iconSize > 0 ? float(r.w) / float(iconSize) : 0.0f;
        glyph.planeBounds[3] = iconSize > 0 ? float(r.h) / float(iconSize) : 0.0f;
        std::uint8_t* pixels = icon.data;
        std::uint64_t size = icon.size;
        std::vector<std::uint8_t> drawn;
        if (const auto d = deferred.find(r.id); d != deferred.end()) {
            int width = 0, height = 0;
            drawn = RenderShape(d->second.shape, iconSize, d->second.byWidth, variant.distanceRange,
                                mDistanceField, mWhiteTint, width, height);
            pixels = drawn.data();
            size = drawn.size();
            icon.release();
            icon.channels = 4;
            icon.kind = ARFontGlyphImage::Pixels;
        }
        if (mPremultiply) {
            for (std::uint64_t i = 0; i + 3 < size; i += 4) {
                const unsigned a = pixels[i + 3];
                for (int c = 0; c < 3; ++c)
                    pixels[i + c] = static_cast<std::uint8_t>(pixels[i + c] * a / 255);
            }
        }
        for (int row = 0; row < r.h && size >= std::uint64_t(r.w) * r.h * 4; ++row) {
            std::memcpy(page.get() + (std::size_t(r.y + row) * pageWidth + r.x) * 4,
                        pixels + std::size_t(row) * r.w * 4, std::size_t(r.w) * 4);
        }
        icon.release();
    };
    std::atomic<std::size_t> nextIcon{0};
    const auto drawIcons = [&] {
        for (std::size_t k = nextIcon++; k < rects.size(); k = nextIcon++) drawIcon(rects[k]);
    };
    const std::size_t threads = std::min<std::size_t>(
            std::max(1u, std::thread::hardware_concurrency()), rects.size() / 8 + 1);
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(drawIcons);
    drawIcons();
    for (std::thread& worker : workers) worker.join();
    // Pages are encoded at every build of an atlas: the fastest level keeps builds quick.
    std::vector<std::uint8_t> png = AtlasData::EncodePage(page.get(), std::size_t(pageWidth),
                                                          std::size_t(pageHeight), 4, 1);
    if (png.empty()) return false;
    AtlasData::Image& image = mAtlas->images[std::size_t(mImageIndex)];
    image.data = std::move(png);
    image.width = std::uint32_t(pageWidth);
    image.height = std::uint32_t(pageHeight);
    image.channels = 4;
    image.rowLength = std::uint32_t(pageWidth);
    return true;
}

} // namespace Tarn::Carto
