// Info-panel frames: the nine-slice geometry of each style type, the built-in frame pictures and
// the per-context backgrounds that hold their textures.
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelSharedData.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include "Embedded/PanelFrameArrow.h"
#include "Embedded/PanelFrameBubbleCentre.h"
#include "Embedded/PanelFrameBubbleRight.h"
#include "Embedded/PanelFrameRing.h"
#include "Embedded/PanelFrameSign.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <span>

namespace Tarn::Carto {

namespace {

// Appends a grid of rows x columns vertices (columns given left to right, rows bottom to top)
// and its quads band by band, left to right.
void AppendGrid(const float* xs, const float* us, std::size_t columns, const float* ys,
                const float* vs, std::size_t rows, InfoPanelVertices& vertices,
                InfoPanelIndices& indices, std::uint32_t base) {
    // Row by row order matters: the at lambda below finds a vertex as r * columns + c, so with
    // four columns the third vertex of the second row is base + 6.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) vertices.push({xs[c], ys[r], 0.0f, us[c], vs[r]});
    }
    const auto at = [&](std::size_t r, std::size_t c) {
        return base + std::uint32_t(r * columns + c);
    };
    for (std::size_t r = 0; r + 1 < rows; ++r) {
        for (std::size_t c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = at(r, c), b = at(r, c + 1), cc = at(r + 1, c),
                                d = at(r + 1, c + 1);
            // Two triangles share the diagonal from b to cc, and both run counter-clockwise seen
            // from +z. A grid gives (rows - 1) * (columns - 1) quads of six indices each.
            for (std::uint32_t i : {a, b, cc, cc, b, d}) indices.push(i);
        }
    }
}

// The picture's address also serves as its identity in registerStyleTexture. Types 201, 205, 206
// and 207 all reach the default and share the ring.
std::span<const std::byte> BuiltinPicture(std::int32_t type) {
    switch (type) {
    case 200: return Embedded::PanelFrameSign();
    case 202: return Embedded::PanelFrameArrow();
    case 203: return Embedded::PanelFrameBubbleRight();
    case 204: return Embedded::PanelFrameBubbleCentre();
    default: return Embedded::PanelFrameRing();
    }
}

// Drops the renderables of a background's panels and its texture; the panels stay in its set.
void ReleaseBackground(InfoPanelSharedData& shared, InfoPanelBackground& background) {
    // Panels let go of their renderables first, so that none still draws with the texture when the
    // engine destroys it.
    for (InfoPanel* panel : background.panels) panel->releaseForBackground();
    if (background.texture && shared.engine) shared.engine->destroy(background.texture);
    // Null marks the texture as not yet made, and keeps a later release or the destructor of the
    // shared data from destroying it twice.
    background.texture = nullptr;
}

} // namespace

InfoPanelSharedData::InfoPanelSharedData(filament::Engine* engine) : engine(engine) {
    // With at least 16 buckets at a load of one half, the eight built-in types fit without a
    // rehash. The load factor has to be set before the first insertion to have this effect.
    backgrounds.max_load_factor(0.5f);
    backgrounds.rehash(16);
}

InfoPanelSharedData::~InfoPanelSharedData() {
    for (auto& entry : backgrounds) {
        // The panels are not told here, unlike in ReleaseBackground. The engine must still be
        // alive at this point, since it is only borrowed.
        if (entry.second.texture && engine) engine->destroy(entry.second.texture);
    }
}

InfoPanelBackground* InfoPanelSharedData::findBackground(std::int32_t type) {
    const auto found = backgrounds.find(type);
    // The pointer leads into the map itself. Adding other types does not move it, but
    // unregistering this type or releasing all of them leaves it dangling.
    return found == backgrounds.end() ? nullptr : &found->second;
}

InfoPanelSharedData& InfoPanel::sharedData(Context& context) {
    // The lambda supplies the object to store under the key. A new one has only its engine set:
    // font and defaultTexture start out null.
    return *SharedData::findOrCreate<InfoPanelSharedData>(
            context.getSharedData(), kSharedDataKey,
            [&] { return new InfoPanelSharedData(context.getEngine()); });
}

void InfoPanel::registerStyleTexture(Context& context, std::int32_t type, const std::uint8_t* png,
                                     std::int32_t size, std::int32_t textureType) {
    InfoPanelSharedData& shared = sharedData(context);
    InfoPanelBackground* background = shared.findBackground(type);
    if (!background) {
        InfoPanelBackground fresh;
        fresh.type = type;
        fresh.png = png;
        fresh.size = size;
        fresh.textureType = textureType;
        // Only the bytes' address and size are kept, so they must outlive the background. No
        // texture is created at this point.
        shared.backgrounds.emplace(type, std::move(fresh));
        return;
    }
    // The comparison is by address, not by content. The same picture again leaves texture and
    // panels as they are, and a different size or textureType passed with it is ignored.
    if (background->png == png) return;
    // The old texture goes before the fields change, because it belongs to the old bytes. The
    // panels remain in the set and are thus tied to the new picture.
    ReleaseBackground(shared, *background);
    background->type = type;
    background->png = png;
    background->size = size;
    background->textureType = textureType;
}

void InfoPanel::unregisterStyleTexture(Context& context, std::int32_t type) {
    InfoPanelSharedData& shared = sharedData(context);
    InfoPanelBackground* background = shared.findBackground(type);
    if (!background) return;
    ReleaseBackground(shared, *background);
    // The panels of the erased background are no longer in any set of its type.
    shared.backgrounds.erase(type);
}

void InfoPanel::releaseAllStyleTextures(Context& context) {
    InfoPanelSharedData& shared = sharedData(context);
    // Each texture has to be released before the map is cleared, as the entries hold the pointers
    // needed to destroy them.
    for (auto& entry : shared.backgrounds) ReleaseBackground(shared, entry.second);
    shared.backgrounds.clear();
}

void InfoPanel::registerBuiltinStyleTextures(Context& context) {
    static constexpr std::int32_t kTextureTypes[8] = {1, 2, 3, 4, 5, 6, 6, 6};
    for (std::int32_t type = 200; type <= 207; ++type) {
        const auto picture = BuiltinPicture(type);
        // The type minus 200 selects the texture type: 203 reads entry 3, which is 4. The table
        // has exactly one entry for each type of the loop.
        registerStyleTexture(context, type, reinterpret_cast<const std::uint8_t*>(picture.data()),
                             static_cast<std::int32_t>(picture.size()), kTextureTypes[type - 200]);
    }
}

// Called while ReleaseBackground walks the background's panel set, so this must not erase the
// panel from that set: it would invalidate the running iteration. Only the panel's own flag is
// cleared.
void InfoPanel::releaseForBackground() {
    dropRenderable();
    mDirty &= ~REGISTERED;
}

// Appends the frame of a w by h panel centred on the origin, in the plane z = 0. Borders keep a
// fixed size while the bands between them stretch. baseVertex is added to every index, so it must
// be the position the first appended vertex has in the final vertex buffer.
void InfoPanel::buildNineSlice(std::int32_t type, float w, float h, InfoPanelVertices& vertices,
                               InfoPanelIndices& indices, std::uint32_t baseVertex,
                               std::uint32_t& vertexCount, std::uint32_t& indexCount) {
    const std::size_t vertexStart = vertices.count;
    const std::size_t indexStart = indices.count;
    const float W = w / 2.0f;
    const float H = h / 2.0f;
    switch (type) {
    case 201:
    case 205:
    case 206:
    case 207: {
        // Corners stay 0.125 wide and high: a width of 1 gives columns at -0.5, -0.375, 0.375 and
        // 0.5. Both inner texture coordinates are 0.5, so the middle bands repeat the picture's
        // centre line instead of stretching its detail.
        const float xs[4] = {-W, -W + 0.125f, W - 0.125f, W};
        const float ys[4] = {-H, -H + 0.125f, H - 0.125f, H};
        const float uv[4] = {0.0f, 0.5f, 0.5f, 1.0f};
        AppendGrid(xs, uv, 4, ys, uv, 4, vertices, indices, baseVertex);
        break;
    }
    case 202: {
        const float aspect = w / h;
        // From an aspect of 3.047619 upwards the end caps keep their size; below it they widen in
        // proportion. For 0.6 by 0.25 the aspect is 2.4 and k about 1.27, making the right cap
        // about 0.19 instead of 0.15. The height must not be zero.
        const float k = aspect >= 3.047619f ? 1.0f : 3.047619f / aspect;
        const float xs[4] = {-W, -W + 0.05625f * k, W - 0.15f * k, W};
        const float us[4] = {0.0f, 0.087890625f, 0.765625f, 1.0f};
        const float ys[2] = {-H, H};
        const float vs[2] = {0.0f, 1.0f};
        AppendGrid(xs, us, 4, ys, vs, 2, vertices, indices, baseVertex);
        break;
    }
    case 203: {
        // The borders are uneven: the right column and the bottom row are wider than their
        // opposites, and us and vs divide the picture to match. Changing an inset without its
        // texture coordinate distorts that border.
        const float xs[4] = {-W, -W + 0.04125f, W - 0.15f, W};
        const float us[4] = {0.0f, 0.064453125f, 0.765625f, 1.0f};
        const float ys[4] = {-H, -H + 0.141875f, H - 0.04125f, H};
        const float vs[4] = {0.0f, 0.30307075f, 0.9118825f, 1.0f};
        AppendGrid(xs, us, 4, ys, vs, 4, vertices, indices, baseVertex);
        break;
    }
    case 204: {
        // Rows 0 and 1 have six columns (the tail lies between the middle two), rows 2 and 3 four.
        const float wide[6] = {-W, -W + 0.04125f, -0.0321875f, 0.0321875f, W - 0.04125f, W};
        const float wideU[6] = {0.0f, 0.064453125f, 0.44970703f, 0.55029297f, 0.9355469f, 1.0f};
        const float narrow[4] = {-W, -W + 0.04125f, W - 0.0321875f, W};
        const float narrowU[4] = {0.0f, 0.064453125f, 0.94970703f, 1.0f};
        const float ys[4] = {-H, -H + 0.141875f, H - 0.04125f, H};
        const float vs[4] = {0.0f, 0.30307075f, 0.9118825f, 1.0f};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 6; ++c) vertices.push({wide[c], ys[r], 0.0f, wideU[c], vs[r]});
        }
        for (int r = 2; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) vertices.push({narrow[c], ys[r], 0.0f, narrowU[c], vs[r]});
        }
        // Corners come as bottom left, bottom right, top left, top right, which gives the same
        // winding as AppendGrid.
        const auto quad = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
            for (std::uint32_t i : {a, b, c, c, b, d}) indices.push(baseVertex + i);
        };
        const auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            for (std::uint32_t i : {a, b, c}) indices.push(baseVertex + i);
        };
        // Vertices 0 to 5 and 6 to 11 are the two wide rows, 12 to 15 and 16 to 19 the narrow
        // ones. This loop fills the bottom band, where quad 2 holds the tail, centred on x = 0 for
        // any width.
        for (std::uint32_t c = 0; c < 5; ++c) quad(c, c + 1, c + 6, c + 7);
        quad(6, 7, 12, 13);
        // Six columns meet four here, so the band is closed with triangles. Vertices 8 and 9 are
        // left out: they lie on the straight edge from 7 to 10. In total the case gives 20
        // vertices and 66 indices.
        triangle(7, 10, 13);
        triangle(13, 10, 14);
        triangle(10, 11, 14);
        triangle(14, 11, 15);
        for (std::uint32_t c = 0; c < 3; ++c) quad(12 + c, 13 + c, 16 + c, 17 + c);
        break;
    }
    default: {
        // Type 200 and any type without a case of its own get one quad with the whole picture
        // stretched over it.
        const float xs[2] = {-W, W};
        const float ys[2] = {-H, H};
        const float uv[2] = {0.0f, 1.0f};
        AppendGrid(xs, uv, 2, ys, uv, 2, vertices, indices, baseVertex);
        break;
    }
    }
    // The buffers may already hold other geometry, so the counts cover only what this call
    // appended.
    vertexCount = static_cast<std::uint32_t>(vertices.count - vertexStart);
    indexCount = static_cast<std::uint32_t>(indices.count - indexStart);
}

} // namespace Tarn::Carto
