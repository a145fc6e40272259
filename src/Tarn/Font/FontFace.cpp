/*
 * Turns font data in memory into a loaded face with pixel metrics, either through FreeType for
 * scalable files or from a decoded atlas container whose image and glyph quads go straight into
 * the caller's tables. A face comes from create, and load must succeed before a builder can give
 * anything. The face keeps a pointer to the caller's description, so the description must outlive
 * it: builders read it again, and the destructors clear its ownership flags. Those flags decide
 * whether the face frees the font data and the decoded container. A face that failed to load is
 * destroyed in the same way, which cleans up whatever load had opened.
 */
#include "Tarn/Font/FontFace.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Font/FontFaceImpl.h"
#include "Tarn/Resource/ImageDecoder.h"

#include <cstdlib>
#include <new>

namespace Tarn {

// --- base -------------------------------------------------------------------------------------

FontFace* FontFace::create(int kind, bool atlasMode) {
    // The atlasMode flag counts only for kind 1. Null means an unknown kind or a failed
    // allocation, since the nothrow form of new does not throw.
    switch (kind) {
    case 1:
        if (atlasMode) return new (std::nothrow) FontFaceFreetypeAtlas();
        return new (std::nothrow) FontFaceFreetypeMesh();
    case 2: return new (std::nothrow) FontFaceARFont();
    default: return nullptr;
    }
}

// Frees nothing itself: the derived destructors below call releaseData after they have dropped
// what they built on the data.
FontFace::~FontFace() = default;

// The base versions fail or do nothing, so a builder that a face does not override leaves the
// tables and pages untouched.
bool FontFace::load(FontFaceMetrics&, FontFaceDesc&, std::int32_t) { return false; }
void FontFace::buildGlyphMeshes(GlyphTable&, KerningTable&) {}
void FontFace::buildAtlas(GlyphTable&, KerningTable&, std::vector<FontAtlasPage>&) {}

void FontFace::releaseData() {
    // Before load mDesc is null and there is nothing to free. Clearing the flag and pointer in the
    // shared description keeps a second call, or another face on the same description, from
    // freeing the block again. The block must come from malloc.
    if (mDesc && mDesc->dataOwned) {
        std::free(const_cast<void*>(mDesc->data));
        mDesc->data = nullptr;
        mDesc->dataSize = 0;
        mDesc->dataOwned = 0;
    }
}

// --- FreeType faces ---------------------------------------------------------------------------

std::int32_t FontFaceFreetype::loadFlags(std::int32_t options) {
    // Bitmaps embedded in the file are ignored, because the atlas builder measures and strokes
    // outlines. The option bits add up, except that 8 wins over 16.
    std::int32_t flags = FT_LOAD_NO_BITMAP;
    if (options & 1) flags |= FT_LOAD_NO_HINTING;
    if (options & 2) flags |= FT_LOAD_NO_AUTOHINT;
    if (options & 4) flags |= FT_LOAD_FORCE_AUTOHINT;
    if (options & 8) {
        flags |= FT_LOAD_TARGET_LIGHT;
    } else if (options & 16) {
        flags |= FT_LOAD_TARGET_MONO;
    }
    return flags;
}

FontFaceFreetype::~FontFaceFreetype() {
    // FreeType reads a memory face from the caller's block without copying it, so the face must be
    // closed before the block is freed.
    close();
    releaseData();
}

void FontFaceFreetype::close() {
    // The face goes first, because ending the library also destroys the faces still open in it.
    // Nulling both makes a second close harmless.
    if (mFace) FT_Done_Face(mFace);
    if (mLibrary) FT_Done_FreeType(mLibrary);
    mFace = nullptr;
    mLibrary = nullptr;
}

bool FontFaceFreetype::load(FontFaceMetrics& metrics, FontFaceDesc& desc, std::int32_t options) {
    mMetrics = &metrics;
    mDesc = &desc;
    if (FT_Init_FreeType(&mLibrary) != 0) {
        mLibrary = nullptr;
        return false;
    }
    // On failure the library stays open until close runs from the destructor.
    if (!desc.data ||
        FT_New_Memory_Face(mLibrary, static_cast<const FT_Byte*>(desc.data),
                           static_cast<FT_Long>(static_cast<std::uint32_t>(desc.dataSize)), 0,
                           &mFace) != 0) {
        mFace = nullptr;
        return false;
    }
    if (FT_Select_Charmap(mFace, FT_ENCODING_UNICODE) != 0) return false;
    // The enlarged size is written back into the description, so loading again from the same
    // description would multiply it again: 32 becomes 128, then 512.
    if (scalesSize()) desc.size *= 4.0f;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.width = 0;
    // FreeType takes sizes in 1/64 pixel, so 32 pixels are requested as 2048. A width of 0 means
    // the same as the height.
    request.height = static_cast<FT_Long>(desc.size * 64.0f);
    FT_Request_Size(mFace, &request);
    // Rounds 1/64 pixels up to whole pixels, towards positive infinity: 650 gives 11, while a
    // descender of -650 gives -10.
    auto ceilPixels = [](FT_Pos v) { return static_cast<float>(((v + 63) & ~FT_Pos(63)) / 64); };
    metrics.size = desc.size;
    metrics.distanceRange = desc.outlineWidth;
    metrics.ascender = ceilPixels(mFace->size->metrics.ascender);
    metrics.descender = ceilPixels(mFace->size->metrics.descender);
    metrics.lineHeight = ceilPixels(mFace->size->metrics.height);
    // The caller's options can only add to those of the description, not clear them.
    mOptions = options | desc.loadOptions;
    mLoadFlags = loadFlags(mOptions);
    return true;
}

// --- prebuilt atlas fonts ---------------------------------------------------------------------

FontFaceARFont::~FontFaceARFont() {
    // The container is deleted only if the description owns it and still points to the one this
    // face uses. Resetting the pointer makes a later load decode the data again.
    if (mDesc && mDesc->atlasDataOwned && mDesc->atlasData == mAtlas) {
        delete mAtlas;
        mDesc->atlasData = nullptr;
        mDesc->atlasDataOwned = 0;
    }
    releaseData();
}

bool FontFaceARFont::load(FontFaceMetrics& metrics, FontFaceDesc& desc, std::int32_t) {
    mMetrics = &metrics;
    mDesc = &desc;
    // A container already in the description is used without touching its ownership flag.
    // Otherwise the data is decoded here and the description becomes the owner, so the container
    // survives even when the variant check below fails.
    if (desc.atlasData) {
        mAtlas = desc.atlasData;
    } else {
        auto* atlas = new (std::nothrow) AtlasData();
        if (atlas && !atlas->read(desc.data, static_cast<std::uint32_t>(desc.dataSize))) {
            delete atlas;
            atlas = nullptr;
        }
        mAtlas = atlas;
        desc.atlasData = atlas;
        desc.atlasDataOwned = atlas ? 1 : 0;
    }
    if (!mAtlas) return false;
    // A variant the container does not hold: the font cannot load.
    if (desc.variantIndex >= mAtlas->variants.size()) return false;
    const AtlasData::Variant& v = mAtlas->variants[desc.variantIndex];
    desc.size = v.fontSize;
    desc.outlineWidth = v.distanceRange;
    // The container's metrics are relative to the em: with font size 32, em size 1 and ascender
    // 0.75 the ascender is 24 pixels.
    const float scale = v.fontSize * v.emSize;
    metrics.size = v.fontSize;
    metrics.distanceRange = v.distanceRange;
    metrics.ascender = scale * v.ascender;
    metrics.descender = scale * v.descender;
    metrics.lineHeight = scale * v.lineHeight;
    return true;
}

namespace {

FontAtlasPageType PageType(std::uint32_t imageType) {
    switch (imageType) {
    case AtlasData::SrgbImage: return FontAtlasPageType::Image;
    case AtlasData::LinearMask: return FontAtlasPageType::Mask;
    case AtlasData::Sdf: return FontAtlasPageType::Sdf;
    case AtlasData::Psdf: return FontAtlasPageType::Psdf;
    case AtlasData::Msdf: return FontAtlasPageType::Msdf;
    case AtlasData::Mtsdf: return FontAtlasPageType::Mtsdf;
    default: return FontAtlasPageType::Unknown;
    }
}

} // namespace

void FontFaceARFont::buildAtlas(GlyphTable& glyphs, KerningTable&,
                                std::vector<FontAtlasPage>& pages) {
    if (!mAtlas || !mDesc) return;
    // One index selects both the image and the variant, so it must be in range for both lists.
    const std::uint32_t i = mDesc->variantIndex;
    // Images and variants that the container lacks give nothing to draw.
    if (i >= mAtlas->images.size() || i >= mAtlas->variants.size()) return;
    const AtlasData::Image& image = mAtlas->images[i];
    FontAtlasPage page;
    int w = 0, h = 0, channels = 0;
    ImageDecoder::Image decoded;
    // If there is no image data or decoding fails, the page is still added, with null pixels and
    // zero size.
    if (!image.data.empty() &&
        ImageDecoder::decode(image.data.data(), image.data.size(), decoded)) {
        page.pixels = decoded.pixels;
        w = decoded.width;
        h = decoded.height;
        channels = decoded.channels;
    }
    // Top row first, where the image bounds count rows down from the top.
    AtlasData::RowsTopFirst(image, page.pixels, std::size_t(w), std::size_t(h),
                            std::size_t(channels));
    page.width = w;
    page.height = h;
    page.channels = channels;
    // Widening the first factor makes the whole product 64-bit.
    page.byteSize = std::uint64_t(w) * h * channels;
    page.type = PageType(image.imageType);
    page.pixelRange = mAtlas->variants[i].distanceRange;
    pages.push_back(page);
    if (!mDesc->allVariants) {
        copyVariantGlyphs(glyphs, i, i);
    } else {
        // Variants are copied in ascending order onto the chosen image, so for a code point found
        // in several of them the last one sets the quad.
        for (std::size_t v = 0; v < mAtlas->variants.size(); ++v) copyVariantGlyphs(glyphs, v, i);
    }
}

void FontFaceARFont::copyVariantGlyphs(GlyphTable& glyphs, std::size_t variant,
                                       std::uint32_t imageIndex) const {
    const AtlasData::Variant& v = mAtlas->variants[variant];
    const AtlasData::Image& image = mAtlas->images[imageIndex];
    const float s = v.fontSize * v.emSize;
    // A zero image size would divide by zero below, so it counts as 1.
    const float W = image.width ? float(image.width) : 1.0f;
    const float H = image.height ? float(image.height) : 1.0f;
    for (const AtlasData::Glyph& g : v.glyphs) {
        // Glyphs on other images are skipped, since their coordinates would point into the wrong
        // picture. Those whose quad has no width are not entered.
        if (g.image != imageIndex || g.planeBounds[0] == g.planeBounds[2]) continue;
        // An existing record is kept and its quad overwritten.
        auto [it, inserted] = glyphs.try_emplace(g.codepoint, g.codepoint);
        GlyphMesh& r = it.value();
        r.advance = s * g.advance[0];
        r.xLeft = s * g.planeBounds[0];
        r.yBottom = s * g.planeBounds[1];
        r.xRight = s * g.planeBounds[2];
        r.yTop = s * g.planeBounds[3];
        // Pixel bounds become fractions of the image size: 256 on a 1024 pixel wide image gives
        // 0.25.
        r.uLeft = g.imageBounds[0] / W;
        r.vBottom = g.imageBounds[1] / H;
        r.uRight = g.imageBounds[2] / W;
        r.vTop = g.imageBounds[3] / H;
    }
}

} // namespace Tarn
