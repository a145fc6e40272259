/*
 * Collects icons with their styles and builds them into a two-page atlas, one page of distance
 * fields and one of disc badges, which can be saved, loaded again or made into a POIAtlas. A build
 * first settles the appendices, which hold the icons' source bytes, then packs both pages from
 * those bytes and last writes the styles as JSON metadata. Loading goes the other way, from
 * metadata to icon table. These steps share the icon table, the atlas and an index from code to
 * appendix position, which have to agree. A finished atlas is reused until the builder is marked
 * modified.
 */
#include "Tarn/Carto/POIAtlasBuilder.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Carto/MapIconPacker.h"
#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Tarn::Carto {

namespace {

using nlohmann::json;

// One entry of the icon table. An empty path means there is no file to read, as with icons that
// came from a loaded atlas; their source bytes stay in the atlas's appendix.
struct Icon {
    std::string name;
    std::int32_t code = 0;
    std::string path;
    POIStyle style;
};

// The code after the last "_" of an appendix name, read as strtol reads it (leading blanks and
// a sign accepted, trailing characters ignored). Parsing after the last underscore keeps names
// that contain underscores readable.
bool AppendixCode(const std::string& metadata, std::int32_t& code) {
    // For "cafe_bar_120" the text after the last underscore is "120", and "badge_-5" gives -5. A
    // name without an underscore returns false, while one with no number after it, or a number
    // beyond 32 bits, throws.
    const std::size_t at = metadata.rfind('_');
    if (at == std::string::npos) return false;
    const char* text = metadata.c_str() + at + 1;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so it is zeroed
    // first. Where long has 64 bits, the explicit bounds below catch values such as 3000000000
    // that strtol accepts.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text) throw std::invalid_argument("invalid appendix code : " + metadata);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        throw std::out_of_range("appendix code out of range : " + metadata);
    }
    code = static_cast<std::int32_t>(value);
    return true;
}

// SVG documents start with markup; anything else is taken for an encoded image.
std::int32_t SourceKind(const std::vector<std::uint8_t>& data) {
    std::size_t i = 0;
    // A UTF-8 byte order mark is stepped over, as it would otherwise hide the markup behind it.
    // Empty or blank data runs to the end of the scan and counts as an encoded image.
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
    while (i < data.size() && std::isspace(data[i])) ++i;
    return i < data.size() && data[i] == '<' ? ARFontGlyphImage::SvgText
                                             : ARFontGlyphImage::EncodedImage;
}

// Byte i of the colour, counted from the lowest: 0x80FF0000 gives 0 for i = 0, 0xFF for i = 2 and
// 0x80 for i = 3, which DrawBadge uses as alpha.
std::uint8_t Channel(std::uint32_t color, int i) {
    return static_cast<std::uint8_t>(color >> (8 * i));
}

// Puts a loaded map icon on its style's disc badge, in place: a disc of panelBackgroundColor
// with radius min(cx, cy) - (thickness / 2 + 1), edged with panelOutlineColor (width
// panelOutlineThickness, 1 when that is not positive), under the icon tinted by iconColor.
void DrawBadge(ARFontGlyphImage& icon, const POIStyle& style) {
    // Needs non-null, tightly packed 4-channel pixels, as loadIcon leaves them before the packer
    // runs its callback.
    const int w = icon.width, h = icon.height;
    const double cx = std::floor(w / 2.0), cy = std::floor(h / 2.0);
    // For a 32 x 32 icon with thickness 2, the centre is 16 and r = 16 - (1 + 1) = 14, so the ring
    // spans 13 to 15 and stays one pixel clear of the edge. With thickness 0, r is 15 and the
    // one-pixel ring spans 14.5 to 15.5.
    const double r = std::min(cx, cy) - (style.panelOutlineThickness * 0.5 + 1.0);
    const double lineWidth = style.panelOutlineThickness > 0.0f ? style.panelOutlineThickness : 1.0;
    constexpr int kSub = 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Coverage is counted on a 4 x 4 grid of samples at offsets 0.125, 0.375, 0.625 and
            // 0.875 within the pixel, which smooths the edges: 8 samples inside the disc weigh the
            // background by 8 / 16 = 0.5.
            int fill = 0, stroke = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const double dx = x + (sx + 0.5) / kSub - cx, dy = y + (sy + 0.5) / kSub - cy;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    fill += d <= r;
                    stroke += std::fabs(d - r) <= lineWidth * 0.5;
                }
            }
            // Source-over in premultiplied floats: background, outline, tinted icon.
            double out[4] = {0, 0, 0, 0};
            // The order of the calls is the stacking order, since each layer dims what is already
            // in out by 1 - a before adding itself.
            const auto over = [&](const double rgb[3], double a) {
                for (int c = 0; c < 3; ++c) out[c] = rgb[c] * a + out[c] * (1.0 - a);
                out[3] = a + out[3] * (1.0 - a);
            };
            const auto color = [](std::uint32_t c, double rgb[3]) {
                for (int i = 0; i < 3; ++i) rgb[i] = Channel(c, i) / 255.0;
                return Channel(c, 3) / 255.0;
            };
            double rgb[3];
            double a = color(style.panelBackgroundColor, rgb);
            over(rgb, a * fill / (kSub * kSub));
            a = color(style.panelOutlineColor, rgb);
            over(rgb, a * stroke / (kSub * kSub));
            std::uint8_t* p = icon.data + (std::size_t(y) * w + x) * 4;
            std::uint8_t tinted[4];
            // The tint scales alpha along with colour, so a half-transparent iconColor halves the
            // icon's opacity. Adding 0.5 rounds to nearest: 200 under a channel of 128 is 100.39
            // and is stored as 100.
            for (int c = 0; c < 4; ++c) {
                tinted[c] = static_cast<std::uint8_t>(p[c] * (Channel(style.iconColor, c) / 255.0) +
                                                      0.5);
            }
            for (int c = 0; c < 3; ++c) rgb[c] = tinted[c] / 255.0;
            over(rgb, tinted[3] / 255.0);
            // Back from premultiplied to straight alpha: a colour of 0.25 at alpha 0.5 becomes
            // 0.25 / 0.5 * 255 + 0.5 = 128. At zero alpha there is nothing to divide by, so the
            // colour is set to 0.
            for (int c = 0; c < 3; ++c) {
                p[c] = out[3] > 0.0 ? static_cast<std::uint8_t>(
                                              std::clamp(out[c] / out[3] * 255.0 + 0.5, 0.0, 255.0))
                                    : 0;
            }
            p[3] = static_cast<std::uint8_t>(std::clamp(out[3] * 255.0 + 0.5, 0.0, 255.0));
        }
    }
}

} // namespace

// State behind the builder. appendixIndex holds positions in atlas->appendices, so it has to be
// rebuilt whenever that list is reordered or replaced. An atlas with modified off is what build
// returns without any work.
struct POIAtlas::Builder::Internal {
    Builder* owner = nullptr;
    std::int32_t vectorIconSize = 0;
    std::int32_t mapIconSize = 0;
    tsl::robin_map<std::int32_t, Icon> icons{16};
    tsl::robin_map<std::int32_t, std::uint32_t> appendixIndex{16};
    bool modified = false;
    std::unique_ptr<AtlasData> atlas;

    Internal() {
        icons.max_load_factor(0.5f);
        appendixIndex.max_load_factor(0.5f);
    }

    // The icons of a parsed atlas's metadata; throws the JSON library's errors.
    static tsl::robin_map<std::int32_t, Icon> ReadIcons(const AtlasData& atlas) {
        tsl::robin_map<std::int32_t, Icon> out(16);
        out.max_load_factor(0.5f);
        const json metadata = json::parse(atlas.metadata);
        const auto styles = metadata.find("styles");
        if (styles == metadata.end() || styles->is_null()) return out;
        // Where two elements share a code, the later one stays. Path is left empty, so
        // syncAppendices reads no file for these icons. A missing or non-string name throws, and
        // the partly filled table is dropped.
        for (const json& element : *styles) {
            Icon icon;
            icon.code = ReadPOIStyleCode(element);
            icon.name = element.at("name").get<std::string>();
            icon.style = POIStyle::ElementDefaults();
            ReadPOIStyle(element, icon.style);
            out.insert_or_assign(icon.code, std::move(icon));
        }
        return out;
    }

    // Matches the appendices with the icon table: drops appendices without a readable code of
    // an icon, appends one for every icon without, and reads every icon's source file into
    // its appendix (an unreadable file keeps what the appendix held, with a log line).
    void syncAppendices() {
        appendixIndex.clear();
        std::vector<AtlasData::Appendix>& list = atlas->appendices;
        std::size_t kept = 0;
        // Compacts the list in place. With icons 5 and 7 and appendices "a_5", "b_9", "c_7", the
        // first stays at 0, the second is dropped and the third moves to 1, giving the index 5 ->
        // 0 and 7 -> 1. Of two appendices with one code the first is kept.
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::int32_t code = 0;
            if (!AppendixCode(list[i].metadata, code) || !icons.count(code) ||
                appendixIndex.count(code))
                continue;
            appendixIndex.emplace(code, static_cast<std::uint32_t>(kept));
            // The test avoids moving an element onto itself, which could lose its contents.
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        }
        list.resize(kept);
        for (const auto& [code, icon] : icons) {
            if (appendixIndex.count(code)) continue;
            appendixIndex.emplace(code, static_cast<std::uint32_t>(list.size()));
            // The name ends in the code so that AppendixCode can read it back at the next sync.
            // The data starts empty, and packPage skips the icon as long as it stays so.
            list.push_back({icon.name + "_" + std::to_string(code), {}});
        }
        // Runs once every icon has an index entry, so at() finds each code.
        for (const auto& [code, icon] : icons) {
            if (icon.path.empty()) continue;
            std::vector<std::uint8_t> bytes;
            if (ReadWholeFile(icon.path, bytes)) {
                list[appendixIndex.at(code)].data = std::move(bytes);
            } else {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "POIAtlas::Builder::build() -> icon source cannot be read : {}", icon.path);
            }
        }
    }

    void packPage(std::int32_t index, bool distanceField) {
        AtlasData::Image& image = atlas->images[std::size_t(index)];
        image.flags = 256;
        image.encoding = 8;
        image.pixelFormat = 8;
        image.imageType = distanceField ? AtlasData::Mtsdf : AtlasData::SrgbImage;
        image.orientation = 1;
        MapIconPacker packer;
        packer.setAtlas(atlas.get());
        packer.setImageIndex(index);
        packer.setDistanceField(distanceField);
        // With a callback set, the packer turns each icon into pixels before packing, which gives
        // DrawBadge a finished image to work on. The distance-field page sets none, which lets the
        // packer draw SVG icons straight into the page.
        if (!distanceField) {
            packer.setIconCallback([this](ARFontGlyphImage& loaded) {
                const auto found = icons.find(loaded.code);
                if (found != icons.end()) DrawBadge(loaded, found->second.style);
            });
        }
        for (const auto& [code, icon] : icons) {
            const auto at = appendixIndex.find(code);
            if (at == appendixIndex.end()) continue;
            const std::vector<std::uint8_t>& data = atlas->appendices[at->second].data;
            if (data.empty()) continue;
            // The bytes are lent, not owned, so the appendices must not change until packPages
            // returns.
            packer.addIconData(code, data.data(), data.size(), false, SourceKind(data));
        }
        // A page that cannot be packed is logged and does not stop the build.
        if (!packer.packPages()) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "POIAtlas::Builder::build() -> page {} cannot be packed", index);
        }
    }

    void writeStyles() {
        // The nested braces make an object with a "styles" key, so a builder without icons still
        // writes an empty list, which ReadIcons accepts.
        json root = {{"styles", json::array()}};
        for (const auto& [code, icon] : icons) {
            json element;
            WritePOIStyle(element, icon.name, code, icon.style);
            root["styles"].push_back(std::move(element));
        }
        // Writes compact JSON. The replace handler puts U+FFFD in place of invalid UTF-8 in a
        // name, where the default handler would throw and end the build.
        atlas->metadata = root.dump(-1, ' ', false, json::error_handler_t::replace);
        atlas->metadataFormat = 2;
    }

    AtlasData* build() {
        if (atlas && !modified) return atlas.get();
        if (atlas) {
            // The appendices are left out of this clearing because they carry the source bytes of
            // icons without a file path. The AtlasData object itself is reused, so a pointer from
            // an earlier build sees the new contents.
            atlas->variants.clear();
            atlas->images.clear();
            atlas->metadata.clear();
            atlas->metadataFormat = 0;
        } else {
            atlas = std::make_unique<AtlasData>();
        }
        atlas->appendices.reserve(icons.size());
        atlas->variants.resize(2);
        // Index 0 is the vector page and 1 the map page, for variants and images alike; setSource
        // and POIAtlas::construct rely on the same numbers.
        for (int i = 0; i < 2; ++i) {
            AtlasData::Variant& v = atlas->variants[std::size_t(i)];
            v.flags = 256;
            v.codepointType = 14;
            v.fontSize = float(i == 0 ? vectorIconSize : mapIconSize);
            v.distanceRange = 20.0f;
            v.emSize = 1.0f;
            v.ascender = 0.5f;
            v.descender = 0.5f;
            v.lineHeight = 1.0f;
        }
        atlas->images.resize(2);
        // Comes after both resizes and before the packing: the packer checks its index against
        // variants and images, and packPage finds each icon's bytes through the index made here.
        syncAppendices();
        packPage(0, true);
        packPage(1, false);
        writeStyles();
        return atlas.get();
    }

    bool setSource(std::unique_ptr<AtlasData> source, const char* what) {
        if (!source) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "POIAtlas::Builder::loadAtlas() -> no atlas : {}", what);
            return false;
        }
        if (source->variants.size() != 2 || source->images.size() != 2) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "POIAtlas::Builder::loadAtlas() -> not a POI atlas ({} variants, {} images) : {}",
                    source->variants.size(), source->images.size(), what);
            return false;
        }
        // Everything is read before anything changes, so a refused atlas leaves the builder as it was.
        tsl::robin_map<std::int32_t, Icon> read;
        try {
            read = ReadIcons(*source);
            for (const AtlasData::Appendix& a : source->appendices) {
                // Called just to see whether it throws while the builder is still unchanged. A
                // name without an underscore passes here, and syncAppendices then drops its
                // appendix.
                std::int32_t code;
                AppendixCode(a.metadata, code);
            }
        } catch (const std::exception& e) {
            Logger::Instance().Log(LogLevel::Warning, "POIAtlas::Builder::loadAtlas() -> {} : {}",
                                   e.what(), what);
            return false;
        }
        // Converting a float that does not fit the integer is undefined, so NaN, infinities and
        // magnitudes from 1e9 up become 0. Other sizes are cut to whole numbers: 48.7 gives 48.
        const auto size = [](float s) {
            return std::isfinite(s) && std::fabs(s) < 1e9f ? static_cast<std::int32_t>(s) : 0;
        };
        vectorIconSize = size(source->variants[0].fontSize);
        mapIconSize = size(source->variants[1].fontSize);
        icons = std::move(read);
        appendixIndex.clear();
        // Looks at the atlas held before the load, so it has to precede the assignment below. A
        // builder that had none can return the loaded atlas from build without repacking; one that
        // had an atlas packs the pages anew.
        modified = atlas != nullptr;
        atlas = std::move(source);
        syncAppendices();
        return true;
    }
};

POIAtlas::Builder::Builder() : mInternal(std::make_unique<Internal>()) { mInternal->owner = this; }
POIAtlas::Builder::~Builder() = default;

// Begins with an empty Internal because the assignment swaps: the moved-from builder receives it
// and can still be used.
POIAtlas::Builder::Builder(Builder&& other) noexcept : mInternal(std::make_unique<Internal>()) {
    *this = std::move(other);
}

POIAtlas::Builder& POIAtlas::Builder::operator=(Builder&& other) noexcept {
    if (this != &other) {
        // After the swap neither side holds a null Internal, but both owner pointers have to be
        // set again. The other builder is left with this one's former icons and sizes, while the
        // atlas that came with them is freed.
        std::swap(mInternal, other.mInternal);
        mInternal->owner = this;
        other.mInternal->owner = &other;
        other.mInternal->atlas.reset();
    }
    return *this;
}

// Replaces any icon of the same code. A null source path is stored as empty, so a build uses the
// bytes already in that code's appendix. A given file is read during the build, not here, so it
// must still exist then.
POIAtlas::Builder& POIAtlas::Builder::addIcon(const std::string& name, std::int32_t code,
                                              const POIStyle& style, const char* sourcePath) {
    Icon icon{name, code, sourcePath ? sourcePath : "", style};
    mInternal->icons.insert_or_assign(code, std::move(icon));
    mInternal->modified = true;
    return *this;
}

POIAtlas::Builder& POIAtlas::Builder::removeIcon(std::int32_t code) {
    mInternal->icons.erase(code);
    return *this;
}

// The codes come in hash-table order, not sorted, and replace whatever the vector held.
void POIAtlas::Builder::getCodes(std::vector<std::int32_t>& codes) const {
    codes.clear();
    codes.reserve(mInternal->icons.size());
    for (const auto& entry : mInternal->icons) codes.push_back(entry.first);
}

POIAtlas::Builder& POIAtlas::Builder::setVectorIconSize(std::int32_t size) {
    // Setting the size it already has leaves modified alone, so a finished atlas can still be
    // reused.
    if (mInternal->vectorIconSize != size) mInternal->modified = true;
    mInternal->vectorIconSize = size;
    return *this;
}

POIAtlas::Builder& POIAtlas::Builder::setMapIconSize(std::int32_t size) {
    if (mInternal->mapIconSize != size) mInternal->modified = true;
    mInternal->mapIconSize = size;
    return *this;
}

std::int32_t POIAtlas::Builder::vectorIconSize() const { return mInternal->vectorIconSize; }
std::int32_t POIAtlas::Builder::mapIconSize() const { return mInternal->mapIconSize; }
bool POIAtlas::Builder::isModified() const { return mInternal->modified; }

bool POIAtlas::Builder::loadAtlasFile(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!path || !ReadWholeFile(path, bytes)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "POIAtlas::Builder::loadAtlasFile() -> file cannot be read : {}",
                               path ? path : "");
        return false;
    }
    return mInternal->setSource(ReadAtlasData(bytes.data(), bytes.size()), path);
}

bool POIAtlas::Builder::loadAtlasMemory(const void* data, std::size_t size) {
    return mInternal->setSource(ReadAtlasData(data, size), "memory");
}

// The builder keeps ownership. Loading another atlas, assigning to this builder or destroying it
// frees the result. Standard exceptions from the steps inside end here as a log line and null.
const AtlasData* POIAtlas::Builder::build() {
    try {
        return mInternal->build();
    } catch (const std::exception& e) {
        Logger::Instance().Log(LogLevel::Warning, "POIAtlas::Builder::build() -> {}", e.what());
        return nullptr;
    }
}

std::unique_ptr<POIAtlas> POIAtlas::Builder::createAtlas(Context* context, const char* name) {
    const AtlasData* built = build();
    if (!built) return nullptr;
    if (built->variants.size() != 2 || built->images.size() != 2) return nullptr;
    std::vector<std::pair<std::int32_t, std::string>> icons;
    // Lists the icons that have both an appendix and a table entry, so a code erased from the
    // table since the index was made is left out.
    for (const auto& [code, position] : mInternal->appendixIndex) {
        const auto icon = mInternal->icons.find(code);
        if (icon != mInternal->icons.end()) icons.emplace_back(code, icon->second.name);
    }
    auto atlas = std::make_unique<POIAtlas>(context);
    // If construct throws, returning destroys the half-made atlas, whose destructor releases the
    // fonts already created.
    try {
        atlas->construct(name ? name : "", *built, icons);
    } catch (const std::exception& e) {
        Logger::Instance().Log(LogLevel::Warning, "POIAtlas::Builder::createAtlas() -> {}",
                               e.what());
        return nullptr;
    }
    return atlas;
}

bool POIAtlas::Builder::save(const char* path) {
    const AtlasData* built = build();
    if (!built || !path || built->images.size() < 2) return false;
    const std::string base = path;
    // The file list below points into this buffer and into the built atlas, so both must live
    // until WriteFiles returns. For the path "poi.atlas" the files are "poi.atlas.0.png",
    // "poi.atlas.1.png", "poi.atlas.style.json" and "poi.atlas" itself.
    const std::vector<std::uint8_t> bytes = built->write();
    return AtlasData::WriteFiles({
            {base + ".0.png", {built->images[0].data.data(), built->images[0].data.size()}},
            {base + ".1.png", {built->images[1].data.data(), built->images[1].data.size()}},
            {base + ".style.json", {built->metadata.data(), built->metadata.size()}},
            {base, {bytes.data(), bytes.size()}},
    });
}

} // namespace Tarn::Carto
