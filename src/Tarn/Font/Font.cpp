/*
 * Turns font data into glyphs that can be drawn, either from a texture atlas or as meshes, and
 * keeps the fonts by name in the context. The context's functions make a font, open its face and
 * register it; glyphs are then collected, and prepare() builds the atlas or the meshes once. After
 * that materialInstance() hands out instances to draw with. Glyphs therefore have to be added
 * before prepare(): a later call builds nothing, and an atlas font has given up its face by then.
 * release() unregisters a font, tells the listeners and deletes it.
 */
#include "Tarn/Font/Font.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/FontGlyphLists.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include "Embedded/FontDefaultMTSDF16.h"
#include "Embedded/FontDefaultSDF32.h"
#include "Embedded/MaterialFontIcon.h"
#include "Embedded/MaterialFontMask.h"
#include "Embedded/MaterialFontMesh.h"
#include "Embedded/MaterialFontMtsdf.h"
#include "Embedded/MaterialFontSdf.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>

#include <math/vec2.h>
#include <math/vec4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

namespace Tarn {

using namespace filament::math;

namespace {

// The listener list hangs in the context's user map under this key, so each context has its own
// and no font owns it.
constexpr const char* kListenersKey = "::font_release_listeners";

struct ReleaseListeners {
    std::vector<std::pair<const void*, std::function<void(Font*)>>> entries;
};

// With create false a missing list stays missing and null comes back, so release() and
// removeReleaseListener() leave no empty list behind.
ReleaseListeners* Listeners(Context& context, bool create) {
    auto& map = context.getUserMap();
    auto found = map.find(kListenersKey);
    if (found != map.end()) return static_cast<ReleaseListeners*>(found->second);
    if (!create) return nullptr;
    auto* listeners = new ReleaseListeners();
    map.emplace(kListenersKey, listeners);
    return listeners;
}

// Each font's constructor calls this, but the material is built only when the context does not
// have it yet. Without an engine nothing is built, and a failed build registers nothing.
void EnsureMaterial(Context& context, const char* name, std::span<const std::byte> package) {
    if (context.findMaterial(name) || !context.getEngine()) return;
    filament::Material* material = filament::Material::Builder()
                                           .package(package.data(), package.size())
                                           .build(*context.getEngine());
    if (!material) {
        Logger::Instance().Log(LogLevel::Fatal, "Font::Font() -> material cannot be built : {}",
                               name);
        return;
    }
    context.getMaterials().emplace(name, material);
}

// The bytes 10xxxxxx, which UTF-8 uses only after a lead byte.
bool Continuation(unsigned char b) { return b >= 0x80 && b <= 0xbf; }

// The colour (1, 1, 1, 1) and black as premultiplied linear colour.
const float4 kWhite(1.0f);

} // namespace

// --- character lists --------------------------------------------------------------------------

const std::string& Font::hangulList() { return fontHangulList(); }
const std::string& Font::kanaList() { return fontKanaList(); }
const std::string& Font::ideographList() { return fontIdeographList(); }

// --- construction -----------------------------------------------------------------------------

Font::Font(Context& context, std::string name) : mName(std::move(name)), mContext(&context) {
    // At most half as many entries as buckets: more memory for shorter searches in findGlyph() and
    // kerning().
    mGlyphs.max_load_factor(0.5f);
    mKerning.max_load_factor(0.5f);
    EnsureMaterial(context, "::font_icon", Embedded::MaterialFontIcon());
    EnsureMaterial(context, "::font_mask", Embedded::MaterialFontMask());
    EnsureMaterial(context, "::font_sdf", Embedded::MaterialFontSdf());
    EnsureMaterial(context, "::font_mtsdf", Embedded::MaterialFontMtsdf());
    EnsureMaterial(context, "::font_mesh", Embedded::MaterialFontMesh());
}

// The instance goes before the atlas it samples. The material belongs to the context and stays.
// Instances from materialInstance() are not tracked here, yet they sample the same atlas, so they
// must not be drawn with after this.
Font::~Font() {
    delete mFace;
    mFace = nullptr;
    if (filament::Engine* engine = mContext->getEngine()) {
        if (mInstance) engine->destroy(mInstance);
        if (mAtlas) engine->destroy(mAtlas);
    }
}

// Kind 1, the outline fonts, also gets its starting characters here; with kind 2 this method adds
// none. Opening again replaces the face but keeps the glyphs collected so far.
bool Font::open(const FontDescription& description, int kind) {
    mDescription = description;
    delete mFace;
    mFace = FontFace::create(kind, mDescription.atlasMode != 0);
    if (!mFace || !mFace->load(mMetrics, mDescription, 0)) {
        Logger::Instance().Log(LogLevel::Warning, "Font::open() -> the font cannot be read : {}",
                               mName);
        // create() may have given null, which delete accepts. The metrics are reset so that
        // nothing a failed load wrote remains in them.
        delete mFace;
        mFace = nullptr;
        mMetrics = FontMetrics{};
        return false;
    }
    if (kind == 1) {
        addGlyphRange(32, 255);
        addGlyphRange(0x2000, 0x206F);
        // Bit 2 adds Hangul on its own, while bit 4 shuts out bit 8: a value of 6 gives Hangul and
        // kana, 8 gives ideographs, and 12 gives kana only.
        if (mDescription.glyphSets & 2) addGlyphs(hangulList());
        if (mDescription.glyphSets & 4) {
            addGlyphs(kanaList());
        } else if (mDescription.glyphSets & 8) {
            addGlyphs(ideographList());
        }
    }
    return true;
}

// --- glyphs -----------------------------------------------------------------------------------

void Font::addGlyph(std::uint32_t codePoint) { mGlyphs.try_emplace(codePoint, codePoint); }

// When last is 0xFFFFFFFF, cp wraps to 0 after it and still passes the first test; the second one
// then ends the loop for a nonzero first. A reversed range adds nothing.
void Font::addGlyphRange(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t cp = first; cp <= last && cp >= first; ++cp) addGlyph(cp);
}

// Decodes UTF-8 and adds each character, with U+FFFD standing for malformed ones. It stops at the
// length, at a zero byte, or at a byte that cannot start a character; a null pointer adds nothing.
// Characters that are present already keep their glyph.
void Font::addGlyphs(const char* utf8, std::size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t i = 0;
    while (s && i < length) {
        const unsigned char b0 = s[i];
        const std::size_t left = length - i;
        if (b0 < 0x80) {
            if (b0 == 0) return;
            addGlyph(b0);
            i += 1;
        } else if (b0 >= 0xc0 && b0 <= 0xdf) {
            // A sequence cut off by the end of the text counts as one U+FFFD and moves on one
            // byte.
            if (left < 2) {
                addGlyph(0xFFFD);
                i += 1;
            } else {
                // Leads 0xc0 and 0xc1 could only encode ASCII in two bytes, which UTF-8 forbids.
                // C3 A9 gives (3 << 6) | 0x29 = U+00E9. A malformed pair is skipped whole, so C3
                // 41 adds U+FFFD and no "A".
                const bool ok = b0 >= 0xc2 && Continuation(s[i + 1]);
                addGlyph(ok ? ((b0 & 0x1fu) << 6) | (s[i + 1] & 0x3fu) : 0xFFFD);
                i += 2;
            }
        } else if (b0 >= 0xe0 && b0 <= 0xef) {
            if (left < 3) {
                addGlyph(0xFFFD);
                i += 1;
            } else {
                const unsigned char b1 = s[i + 1];
                // After 0xe0 a lower second byte would be an overlong form, and after 0xed a
                // higher one would be a surrogate, U+D800 to U+DFFF. E2 82 AC passes and gives
                // 0x2000 | 0x80 | 0x2C = U+20AC.
                const bool second = b0 == 0xe0   ? (b1 >= 0xa0 && b1 <= 0xbf)
                                    : b0 == 0xed ? (b1 >= 0x80 && b1 <= 0x9f)
                                                 : Continuation(b1);
                const bool ok = second && Continuation(s[i + 2]);
                addGlyph(ok ? ((b0 & 0x0fu) << 12) | ((b1 & 0x3fu) << 6) | (s[i + 2] & 0x3fu)
                            : 0xFFFD);
                i += 3;
            }
        } else if (b0 >= 0xf0 && b0 <= 0xf7) {
            // Above U+FFFF, malformed or not, the fonts hold no glyph: U+FFFD.
            addGlyph(0xFFFD);
            i += left < 4 ? 1 : 4;
        } else {
            return; // a continuation byte in lead position, or 0xf8..0xff
        }
    }
}

// Looks for the character in this font and then in its fallbacks in order, and only when all lack
// it repeats the search for the description's replacement character. So a fallback's real glyph
// wins over this font's own replacement. Fallbacks of fallbacks are not searched, and a
// replacement of 0 means there is none.
const GlyphMesh* Font::findGlyph(std::uint32_t codePoint) const {
    for (const std::uint32_t cp : {codePoint, mDescription.fallbackCodePoint}) {
        if (cp == 0) continue;
        auto own = mGlyphs.find(cp);
        if (own != mGlyphs.end()) return &own->second;
        for (const Font* fallback : mFallbacks) {
            auto found = fallback->mGlyphs.find(cp);
            if (found != fallback->mGlyphs.end()) return &found->second;
        }
    }
    return nullptr;
}

// True only if this font and its whole set of fallbacks use atlases; one mesh font among them
// makes it false.
bool Font::usesAtlas() const {
    if (!mDescription.atlasMode) return false;
    for (const Font* f : mFallbacks) {
        if (f != this && !f->usesAtlas()) return false;
    }
    return true;
}

// The first character sits in the key's low half and the second in the high half, so order counts:
// 0x41 followed by 0x56 has the key 0x5600000041. Whatever fills mKerning has to use the same
// layout. Fallbacks are not asked.
const std::uint64_t* Font::kerning(std::uint32_t first, std::uint32_t second) const {
    auto found = mKerning.find(std::uint64_t(first) | std::uint64_t(second) << 32);
    return found == mKerning.end() ? nullptr : &found->second;
}

// The order of the calls is the order in which findGlyph() searches. Refusing duplicates lets
// removeFallback() stop at its first match. The pointer is not owned; release() and releaseAll()
// take it out of the registered fonts.
bool Font::addFallback(Font* font) {
    if (!font || font == this) return false;
    for (Font* f : mFallbacks) {
        if (f == font) return false;
    }
    mFallbacks.push_back(font);
    return true;
}

bool Font::removeFallback(Font* font) {
    for (auto it = mFallbacks.begin(); it != mFallbacks.end(); ++it) {
        if (*it == font) {
            // The erase invalidates the iterator, so the method returns at once.
            mFallbacks.erase(it);
            return true;
        }
    }
    return false;
}

// --- GPU side ---------------------------------------------------------------------------------

void Font::prepare() {
    if (mPrepared) return;
    // Set before any work, so fonts that list each other as fallbacks do not recurse forever. It
    // also means that a build that failed is not tried again.
    mPrepared = 1;
    if (mDescription.atlasMode) {
        buildAtlas();
    } else {
        prepareMesh();
    }
    for (Font* f : mFallbacks) f->prepare();
}

// The face fills in the glyphs and the kerning even without an engine; only the material instance
// needs one. Unlike buildAtlas(), this keeps the face.
void Font::prepareMesh() {
    if (mFace) mFace->buildGlyphMeshes(mGlyphs, mKerning);
    mMaterial = mContext->findMaterial("::font_mesh");
    filament::Engine* engine = mContext->getEngine();
    if (!mMaterial || !engine) return;
    if (!mInstance) mInstance = mMaterial->createInstance();
    mInstance->setParameter("fillColor", kWhite);
    mInstance->setParameter("opacity", 1.0f);
}

namespace {

// Shared by buildAtlas() and materialInstance(), so the font's own instance and those it hands out
// start from the same look. The branches follow the material that buildAtlas() picks for the same
// type.
void ApplyAtlasParameters(filament::MaterialInstance* mi, std::int32_t pageType,
                          filament::Texture* atlas, float width, float height, float pixelRange) {
    using filament::TextureSampler;
    // These types get a texture with a single level, hence filters without mipmaps. The other
    // types have four levels and blend between them.
    if (pageType == 1 || pageType == 2) {
        mi->setParameter("atlas", atlas,
                         TextureSampler(TextureSampler::MinFilter::LINEAR,
                                        TextureSampler::MagFilter::LINEAR));
        mi->setParameter("atlasSize", float2(width, height));
        mi->setParameter("pixelRange", pixelRange);
        mi->setParameter("fillColor", float4(1.0f));
        mi->setParameter("outlineThickness", 0.0f);
        mi->setParameter("outlineColor", float4(0.0f, 0.0f, 0.0f, 1.0f));
        mi->setParameter("shadowRange", float2(0.0f));
        // (0.5, 0.5, 0.5, 0.5) is premultiplied already.
        mi->setParameter("shadowColor", float4(0.5f));
    } else {
        mi->setParameter("atlas", atlas,
                         TextureSampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                        TextureSampler::MagFilter::LINEAR));
        mi->setParameter("atlasSize", float2(width, height));
        // Types 4 and 5 are drawn by the "::font_sdf" material, which takes the range; the icon
        // and mask materials are given only the colour.
        if (pageType == 4 || pageType == 5) {
            mi->setParameter("pixelRange", pixelRange);
            mi->setParameter("fillColor", float4(1.0f));
        } else {
            mi->setParameter("fillColor", float4(1.0f));
        }
    }
    mi->setParameter("opacity", 1.0f);
}

} // namespace

// Packs the glyphs into pages, then uploads them as one texture. The pages' pixels come as malloc
// memory that this method owns, so each way out must free them exactly once or pass them on to the
// engine.
void Font::buildAtlas() {
    if (!mFace) return;
    std::vector<FontAtlasPage> pages;
    mFace->buildAtlas(mGlyphs, mKerning, pages);
    // From here on no more glyphs can be read from the font data, so everything to be drawn must
    // be in mGlyphs by now.
    delete mFace; // frees owned font data
    mFace = nullptr;
    filament::Engine* engine = mContext->getEngine();
    auto freePages = [&pages](std::size_t from) {
        for (std::size_t i = from; i < pages.size(); ++i) std::free(pages[i].pixels);
    };
    // The first page decides the kind and size of the whole texture, so without its pixels nothing
    // can be made. Without an engine the glyphs keep what the face wrote into them, but there is
    // no atlas.
    if (pages.empty() || !pages[0].pixels || !engine) {
        freePages(0);
        return;
    }
    const FontAtlasPage& first = pages[0];
    const auto type = static_cast<std::int32_t>(first.type);
    const char* materialName = type == 3                  ? "::font_icon"
                               : type == 0                ? "::font_mask"
                               : (type == 4 || type == 5) ? "::font_sdf"
                               : (type == 1 || type == 2) ? "::font_mtsdf"
                                                          : nullptr;
    mMaterial = materialName ? mContext->findMaterial(materialName) : nullptr;
    if (!mMaterial) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Font::buildAtlas() -> no material draws this atlas kind : {} {}",
                               mName, type);
        freePages(0);
        return;
    }
    mPageType = type;
    using filament::Texture;
    // Types 4 and 5 do not count here: like type 0 they get one R8 channel and four levels. Type 3
    // holds colours and is therefore read as sRGB.
    const bool distanceField = type == 1 || type == 2;
    const auto format = distanceField ? Texture::InternalFormat::RGBA8
                        : type == 3   ? Texture::InternalFormat::SRGB8_A8
                                      : Texture::InternalFormat::R8;
    // One page makes a plain 2D texture, several make an array with one layer per page. The
    // setImage() calls below must make the same distinction.
    mAtlas = Texture::Builder()
                     .width(static_cast<std::uint32_t>(first.width))
                     .height(static_cast<std::uint32_t>(first.height))
                     .depth(static_cast<std::uint32_t>(pages.size()))
                     .levels(distanceField ? 1 : 4)
                     .sampler(pages.size() > 1 ? Texture::Sampler::SAMPLER_2D_ARRAY
                                               : Texture::Sampler::SAMPLER_2D)
                     .format(format)
                     .build(*engine);
    mAtlasWidth = static_cast<float>(first.width);
    mAtlasHeight = static_cast<float>(first.height);
    if (!mInstance) mInstance = mMaterial->createInstance();
    ApplyAtlasParameters(mInstance, type, mAtlas, mAtlasWidth, mAtlasHeight, first.pixelRange);

    // All layers share one format, so the first page's channel count rules and pages that differ
    // are converted below.
    const bool single = first.channels == 1;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        FontAtlasPage& page = pages[i];
        // Pages whose size differs from the first do not fit the texture's layers.
        if (!page.pixels || page.width != first.width || page.height != first.height) {
            std::free(page.pixels);
            // Layer i is left unwritten and not closed up, so later pages keep their own index as
            // their layer.
            continue;
        }
        std::uint8_t* bytes = page.pixels;
        std::size_t size = page.byteSize;
        const std::size_t texels = std::size_t(page.width) * page.height;
        if (!single && page.channels != 4) {
            // The upload reads four bytes a texel: widen pages of two or three channels first.
            auto* rgba = static_cast<std::uint8_t*>(std::malloc(texels * 4));
            for (std::size_t t = 0; t < texels; ++t) {
                for (int c = 0; c < 4; ++c) {
                    // Missing colour channels become 0 and a missing alpha 255: a texel (10, 20)
                    // turns into (10, 20, 0, 255).
                    rgba[t * 4 + c] = c < page.channels ? page.pixels[t * page.channels + c]
                                                        : (c == 3 ? 255 : 0);
                }
            }
            std::free(page.pixels);
            bytes = rgba;
            size = texels * 4;
        } else if (single && page.channels != 1) {
            // Keeps only the first channel of each texel, to match a first page that has a single
            // channel.
            auto* red = static_cast<std::uint8_t*>(std::malloc(texels));
            for (std::size_t t = 0; t < texels; ++t) red[t] = page.pixels[t * page.channels];
            std::free(page.pixels);
            bytes = red;
            size = texels;
        }
        // The buffer owns the bytes now. The engine reads them later, possibly on another thread,
        // and its callback frees them, so they must not be freed here.
        page.pixels = nullptr;
        Texture::PixelBufferDescriptor buffer(
                bytes, size, single ? Texture::Format::R : Texture::Format::RGBA,
                Texture::Type::UBYTE, [](void* p, std::size_t, void*) { std::free(p); });
        if (pages.size() == 1) {
            mAtlas->setImage(*engine, 0, std::move(buffer));
        } else {
            mAtlas->setImage(*engine, 0, 0, 0, static_cast<std::uint32_t>(i),
                             static_cast<std::uint32_t>(page.width),
                             static_cast<std::uint32_t>(page.height), 1, std::move(buffer));
        }
    }
    // The smaller levels are computed from level 0, so this waits until the pages are set. Types 1
    // and 2 have no further levels.
    if (!distanceField) mAtlas->generateMipmaps(*engine);
}

// Makes a new instance on each call and keeps no record of it, so the caller has to destroy it
// through the engine. Null before prepare(), or when no material was found.
filament::MaterialInstance* Font::materialInstance() const {
    if (!mPrepared || !mMaterial) return nullptr;
    filament::MaterialInstance* mi = mMaterial->createInstance();
    // A page type is set only once an atlas has found its material; mesh fonts take the other
    // branch.
    if (mPageType >= 0 && mAtlas) {
        ApplyAtlasParameters(mi, mPageType, mAtlas, mAtlasWidth, mAtlasHeight,
                             mMetrics.distanceRange);
    } else {
        mi->setParameter("fillColor", kWhite);
        mi->setParameter("opacity", 1.0f);
    }
    return mi;
}

// --- release ----------------------------------------------------------------------------------

void Font::release() {
    auto& fonts = mContext->getFonts();
    auto mine = fonts.find(mName);
    // A font created later under the same name may hold the entry by now, and that one must stay
    // registered.
    if (mine != fonts.end() && mine->second == this) fonts.erase(mine);
    for (auto& [name, font] : fonts) {
        if (font) font->removeFallback(this);
    }
    if (ReleaseListeners* listeners = Listeners(*mContext, false)) {
        // A copy: a listener may add or remove listeners.
        auto entries = listeners->entries;
        // The font is off the registry and out of the registered fonts' fallbacks but still alive,
        // so listeners may read it. One that is removed during this loop still runs, since the
        // copy holds it.
        for (auto& [owner, listener] : entries) listener(this);
    }
    // Nothing may touch the font after this, neither here nor in the caller.
    delete this;
}

// The owner is only a tag for removal. One owner may add several listeners, and
// removeReleaseListener() drops them together.
void Font::addReleaseListener(Context& context, const void* owner,
                              std::function<void(Font*)> listener) {
    Listeners(context, true)->entries.emplace_back(owner, std::move(listener));
}

void Font::removeReleaseListener(Context& context, const void* owner) {
    ReleaseListeners* listeners = Listeners(context, false);
    if (!listeners) return;
    std::erase_if(listeners->entries, [owner](const auto& e) { return e.first == owner; });
    if (listeners->entries.empty()) {
        // The list goes with its last entry. The map forgets the pointer first, so a later
        // addReleaseListener() makes a new list instead of finding a deleted one.
        context.getUserMap().erase(kListenersKey);
        delete listeners;
    }
}

// Deletes the fonts directly, so no release listener runs here, unlike in release().
void Font::releaseAll(Context& context) {
    auto& fonts = context.getFonts();
    while (!fonts.empty()) {
        Font* font = fonts.begin()->second;
        fonts.erase(fonts.begin());
        if (!font) continue;
        // Other fonts may list it as a fallback, or be registered twice under other names.
        for (auto& [name, other] : fonts) {
            if (other) other->removeFallback(font);
        }
        // Drops the font's other names before the delete; otherwise the loop would reach the same
        // pointer again and delete it twice.
        std::erase_if(fonts, [font](const auto& e) { return e.second == font; });
        delete font;
    }
}

// --- the context's font operations ------------------------------------------------------------

namespace {

// The result of open() is not passed on: a font that cannot be read is registered all the same,
// and callers get an empty font instead of null. Later requests by that name can then find it
// without trying the data again.
Font* MakeFont(Context& context, const std::string& name, const FontDescription& description,
               int kind) {
    auto* font = new Font(context, name);
    font->open(description, kind);
    context.getFonts()[name] = font;
    return font;
}

// A font already known by the name is returned without looking at the path. A path that does not
// resolve gives null and registers nothing, while a file that resolves but cannot be read still
// makes a font, without data.
Font* LoadFontFile(Context& context, const std::string& path, const std::string& name,
                   const FontDescription& description, int kind) {
    if (Font* found = context.findFont(name)) return found;
    std::string resolved;
    if (!context.getResourceRegistry() ||
        !context.getResourceRegistry()->resolvePath(path, resolved)) {
        Logger::Instance().Log(LogLevel::Warning, "Context::loadFont() -> font file not found : {}",
                               path);
        return nullptr;
    }
    FontDescription d = description;
    // Only the bytes read below may count, so any data the caller's description carries is
    // dropped.
    d.data = nullptr;
    d.dataSize = 0;
    d.dataOwned = 0;
    if (FILE* f = std::fopen(resolved.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        // Covers both an empty file and ftell() failing with -1, which would turn into a huge size
        // in the cast.
        if (size > 0) {
            void* bytes = std::malloc(static_cast<std::size_t>(size));
            if (bytes && std::fread(bytes, 1, static_cast<std::size_t>(size), f) ==
                                 static_cast<std::size_t>(size)) {
                d.data = bytes;
                d.dataSize = static_cast<std::uint64_t>(size);
                // Marks the buffer as the font's to free; only a complete read gets this far, and
                // a short one is freed at once.
                d.dataOwned = 1;
            } else {
                std::free(bytes);
            }
        }
        std::fclose(f);
    }
    if (!d.data)
        Logger::Instance().Log(LogLevel::Warning,
                               "Context::loadFont() -> font file cannot be read : {}", resolved);
    return MakeFont(context, name, d, kind);
}

} // namespace

namespace {

// The bytes are compiled into the program, so dataOwned is 0 and the font must not free them. Code
// point 63 is "?", which findGlyph() falls back on for characters the font lacks. The font is made
// on the first call and found by name afterwards.
Font* BuiltInAtlasFont(Context& context, const char* name, std::span<const std::byte> file) {
    if (Font* found = context.findFont(name)) return found;
    FontDescription d;
    d.data = file.data();
    d.dataSize = file.size();
    d.dataOwned = 0;
    d.loadOptions = 1;
    d.glyphSets = 1;
    d.fallbackCodePoint = 63;
    d.atlasMode = 1;
    d.allVariants = 1;
    return MakeFont(context, name, d, 2);
}

} // namespace

Font* Context::defaultFont() {
    return BuiltInAtlasFont(*this, "::default_mtsdf_16_8", Embedded::FontDefaultMTSDF16());
}

Font* Context::defaultSdfFont() {
    return BuiltInAtlasFont(*this, "::default_sdf_32_8", Embedded::FontDefaultSDF32());
}

// Does not look the name up first: each call makes a new font, which takes over the name's entry.
Font* Context::createFont(const std::string& name, const FontDescription& description) {
    return MakeFont(*this, name, description, 2);
}

namespace {

// The name alone decides: when it is known, the data, size and description passed in are ignored.
// The bytes stay the caller's, as dataOwned is 0 whatever the description says.
Font* GetOrCreate(Context& context, const void* data, std::uint64_t size, const std::string& name,
                  const FontDescription& description, int kind) {
    if (Font* found = context.findFont(name)) return found;
    FontDescription d = description;
    d.data = data;
    d.dataSize = size;
    d.dataOwned = 0;
    return MakeFont(context, name, d, kind);
}

} // namespace

Font* Context::getOrCreateFont(const void* data, std::uint64_t size, const std::string& name,
                               const FontDescription& description) {
    return GetOrCreate(*this, data, size, name, description, 2);
}

// Kind 1 makes open() add the basic ranges and the character lists chosen by glyphSets;
// getOrCreateFont() passes kind 2 and gets none of them.
Font* Context::getOrCreateOutlineFont(const void* data, std::uint64_t size, const std::string& name,
                                      const FontDescription& description) {
    return GetOrCreate(*this, data, size, name, description, 1);
}

Font* Context::loadFont(const std::string& path, const std::string& name,
                        const FontDescription& description) {
    return LoadFontFile(*this, path, name, description, 2);
}

Font* Context::loadOutlineFont(const std::string& path, const std::string& name,
                               const FontDescription& description) {
    return LoadFontFile(*this, path, name, description, 1);
}

} // namespace Tarn
