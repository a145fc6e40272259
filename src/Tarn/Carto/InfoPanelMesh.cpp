// Info-panel mesh assembly: images, text, its mirrored copy, the frame and the header in one
// vertex and one index buffer, one primitive per material, sized to the content.
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelImage.h"
#include "Tarn/Carto/InfoPanelSharedData.h"
#include "Tarn/Carto/InfoPanelText.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>

#include <algorithm>
#include <vector>

namespace Tarn::Carto {

namespace {

using CullingMode = filament::MaterialInstance::CullingMode;

// Trilinear minification reads the picture's mip levels, and clamping keeps opposite edges from
// bleeding into each other where a quad's UVs reach 0 and 1.
filament::TextureSampler PictureSampler() {
    filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                     filament::TextureSampler::MagFilter::LINEAR,
                                     filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
    sampler.setAnisotropy(4.0f);
    return sampler;
}

// The parameters every "carto::nine_slice" instance of a panel gets. Opacity is set on each
// instance: Filament 1.9 starts a new instance's parameters at zero, which would discard every
// fragment.
void SetPicture(filament::MaterialInstance* instance, filament::Texture* texture,
                std::int32_t textureType, bool useFrame, bool useRoundedCorner,
                CullingMode culling) {
    // A slot without a material instance is skipped. A null texture leaves the instance's current
    // texture parameter untouched while the other parameters are still written, so callers that
    // need a fallback picture choose it before calling.
    if (!instance) return;
    if (texture) instance->setParameter("texture", texture, PictureSampler());
    instance->setParameter("textureType", textureType);
    instance->setParameter("useFrame", useFrame);
    instance->setParameter("useRoundedCorner", useRoundedCorner);
    instance->setParameter("opacity", 1.0f);
    instance->setCullingMode(culling);
}

void AppendQuad(InfoPanelVertices& vertices, InfoPanelIndices& indices, float x0, float y0,
                float x1, float y1) {
    // The base index has to be read before the pushes, because indices address the whole shared
    // vertex array. Both triangles run counter-clockwise seen from +z, so back-face culling hides
    // the quad from behind. V is 0 at y0 and 1 at y1.
    const std::uint32_t b = static_cast<std::uint32_t>(vertices.count);
    vertices.push({x0, y0, 0.01f, 0.0f, 0.0f});
    vertices.push({x1, y0, 0.01f, 1.0f, 0.0f});
    vertices.push({x0, y1, 0.01f, 0.0f, 1.0f});
    vertices.push({x1, y1, 0.01f, 1.0f, 1.0f});
    for (std::uint32_t i : {b, b + 1, b + 2, b + 2, b + 1, b + 3}) indices.push(i);
}

} // namespace

// Sizes flow through this method in a fixed order: the images give the room for the text, the text
// box gives the final panel size, and only then can the frame and header be built. Each part is
// appended to the same two arrays, and the array lengths noted between steps later become the
// index ranges of the primitives. Moving an append therefore changes which triangles a material
// draws.
void InfoPanel::buildMesh(InfoPanelSharedData& shared, const InfoPanelBackground& background) {
    const float top = mBorder[0], right = mBorder[1], bottom = mBorder[2], left = mBorder[3];
    InfoPanelVertices& vertices = mVertices;
    InfoPanelIndices& indices = mIndices;
    vertices.clear();
    indices.clear();

    // 1. Room for everything at once.
    std::size_t n = mImages.size() + 12;
    // Text is counted in UTF-8 bytes, which is never less than its number of characters.
    for (const InfoPanelText* text : mTexts) n += text->text.size();
    vertices.reserve(4 * n);
    indices.reserve(6 * n);

    // 2. Images: every slot by the same rule, so several lie on top of each other.
    float imageSize[2] = {0.0f, 0.0f};
    for (const InfoPanelImage* image : mImages) {
        float iw, ih, x0;
        // This type uses a fixed picture size whatever the texture's proportions. The quad starts
        // centred on x = 0 and is moved left once the text width is known.
        if (mType == 207) {
            iw = 0.75f;
            ih = 1.0f;
            x0 = -0.375f;
        } else {
            // The picture fills the width between the side borders and keeps its proportions. With
            // a panel width of 1 and borders of 0.3, iw is 0.4; a 200 by 100 texture gives ih =
            // 0.2, and a missing texture gives 0.3.
            iw = mWidth - left - right;
            const filament::Texture* texture = image->texture();
            ih = texture && texture->getWidth() > 0
                         ? iw * float(texture->getHeight()) / float(texture->getWidth())
                         : 0.75f * iw;
            x0 = -mWidth / 2.0f + left;
        }
        // This is the picture's top edge in a panel just tall enough for it and centred on the
        // origin. With borders of 0.3 and ih = 0.2 the half height is 0.4, so the quad spans y
        // from -0.1 to 0.1.
        const float y0 = (top + ih + bottom) / 2.0f - top;
        AppendQuad(vertices, indices, x0, y0 - ih, x0 + iw, y0);
        // Overwritten on each pass, so the text layout and the final size see the last slot's
        // picture.
        imageSize[0] = iw;
        imageSize[1] = ih;
    }
    const float iw = imageSize[0], ih = imageSize[1];
    // With a picture, subtracting the borders again below leaves exactly ih as the text's height;
    // without one, the panel's current height decides.
    const float provisionalHeight = mImages.empty() ? mHeight : top + ih + bottom;
    const std::size_t imageVertexEnd = vertices.count;
    const std::size_t imageIndexEnd = indices.count;

    // 3. Text of every slot, each from the same box.
    float textBox[2] = {0.0f, 0.0f};
    if (shared.font) {
        for (const InfoPanelText* text : mTexts) {
            // layoutText replaces the room given with the box it used, so the room must be set
            // again for each text. After the loop the box of the last text remains, or zero when
            // there is no font or no text.
            textBox[0] = mWidth - left - right;
            textBox[1] = provisionalHeight - top - bottom;
            std::uint32_t vertexCount = 0, indexCount = 0;
            layoutText(*shared.font, vertices, indices, vertexCount, indexCount, text->fontSize,
                       0.0f, -0.25f, 0.01f, mBorder, textBox, imageSize, mTextToImage, text->alignH,
                       text->alignV, text->text.data(), text->text.size());
        }
    }
    const std::size_t textVertexCount = vertices.count - imageVertexEnd;
    const std::size_t textIndexCount = indices.count - imageIndexEnd;

    // 4. The text mirrored onto the back, facing the other way.
    if (mDrawBackface && textVertexCount) {
        for (std::size_t i = 0; i < textVertexCount; ++i) {
            // Negating both x and z is a half turn about the y axis: (0.2, 0.1, 0.01) becomes
            // (-0.2, 0.1, -0.01). A rotation keeps the winding, so the copied triangles face -z
            // without reordering and read correctly from behind.
            InfoPanelVertex v = vertices[imageVertexEnd + i];
            v.x = -v.x;
            v.z = -v.z;
            vertices.push(v);
        }
        for (std::size_t i = 0; i < textIndexCount; ++i) {
            // Each copied vertex lies exactly textVertexCount places after its source, so a
            // constant offset redirects the triangles to the copies.
            indices.push(indices[imageIndexEnd + i] + static_cast<std::uint32_t>(textVertexCount));
        }
    }
    const std::size_t allTextIndexCount = indices.count - imageIndexEnd;

    // 5. and 6. The final size: the clamp bounds the text area, not the border.
    const float TW = std::min(textBox[0], mMaxWidth);
    const float TH = std::min(textBox[1], mMaxHeight);
    float width = mWidth, height = mHeight;
    // These types grow in width with the text but never shrink below mWidth, while their height
    // follows the text alone.
    if (mType >= 200 && mType <= 204) {
        width = std::max(mWidth, TW + left + right);
        height = top + TH + bottom;
    } else if (mType == 206) {
        width = std::max(mWidth, TW + left + right);
        height = top + TH + bottom + ih + top;
        // The panel grew by top + TH compared with the one the pictures were placed in, so half of
        // that moves them down and keeps the bottom border. With borders of 0.3, TH = 0.4 and ih =
        // 0.2, the height goes from 0.8 to 1.5 and the quad moves by 0.35, its lower edge ending
        // at -0.45, which is 0.3 above the panel's edge.
        for (std::size_t i = 0; i < imageVertexEnd; ++i) vertices[i].y -= (top + TH) / 2.0f;
    } else if (mType == 207) {
        width = TW + iw + right + right + left;
        height = top + ih + bottom;
        // Makes room for the text on the right. With side borders of 0.3 and TW = 0.6 the width is
        // 2.25 and the shift 0.45, so the picture's left edge lies at -0.825, 0.3 inside the
        // panel's edge at -1.125.
        for (std::size_t i = 0; i < imageVertexEnd; ++i) vertices[i].x -= (right + TW) / 2.0f;
    } else {
        // Here the text has no influence on the size: the width stays mWidth and the height
        // follows the picture.
        height = top + ih + bottom;
    }

    // 7. The frame.
    const std::size_t frameIndexStart = indices.count;
    std::uint32_t frameVertexCount = 0, frameIndexCount = 0;
    buildNineSlice(mType, width, height, vertices, indices,
                   static_cast<std::uint32_t>(vertices.count), frameVertexCount, frameIndexCount);

    // 8. The header, 2.5 cm above the frame, as wide as the panel (outside the bounding box).
    const std::size_t headerIndexStart = indices.count;
    filament::Texture* headerTexture = mHeader ? mHeader->texture() : nullptr;
    // The width test also prevents a division by zero in the header's height.
    const bool hasHeader = headerTexture && headerTexture->getWidth() > 0;
    if (hasHeader) {
        const float y1 = height / 2.0f + 0.025f;
        // Keeps the picture's proportions: a 400 by 100 header on a panel 1 wide and 0.8 high
        // spans y from 0.425 to 0.675.
        const float y2 =
                y1 + width * float(headerTexture->getHeight()) / float(headerTexture->getWidth());
        AppendQuad(vertices, indices, -width / 2.0f, y1, width / 2.0f, y2);
    }

    // 9. Anchors.
    float cx = 0.0f, cy = 0.0f;
    // Up to here everything is centred on the origin. The value 2 puts the panel's right edge at x
    // = 0, and for mAnchorV its bottom edge at y = 0; other values leave it centred. Shifting
    // after all appends, the mirrored text included, keeps the parts aligned, and cx and cy carry
    // the shift into the bounding box.
    if (mAnchorH == 2) {
        for (InfoPanelVertex& v : vertices) v.x -= width / 2.0f;
        cx = -width / 2.0f;
    }
    if (mAnchorV == 2) {
        for (InfoPanelVertex& v : vertices) v.y += height / 2.0f;
        cy = height / 2.0f;
    }

    // 10. Buffers, built anew.
    filament::Engine* engine = mRenderable.engine;
    const filament::Box box{{cx, cy, 0.0f}, {width / 2.0f, height / 2.0f, 0.01f}};
    mRenderable.box[0] = cx;
    mRenderable.box[1] = cy;
    mRenderable.box[2] = 0.0;
    mRenderable.box[3] = width / 2.0;
    mRenderable.box[4] = height / 2.0;
    mRenderable.box[5] = 0.01;
    // The box is recorded before this return, so it follows the new size even when no buffers can
    // be built.
    if (!engine || vertices.empty()) return;
    mRenderable.release(OWN_VERTEX_BUFFERS | OWN_INDEX_BUFFERS);
    // Position and UV are interleaved in one buffer: the UV starts at byte 12, after three floats,
    // and the stride is the 20-byte vertex.
    mRenderable.vertexBuffer = filament::VertexBuffer::Builder()
                                       .vertexCount(std::uint32_t(vertices.count))
                                       .bufferCount(1)
                                       .attribute(filament::VertexAttribute::POSITION, 0,
                                                  filament::VertexBuffer::AttributeType::FLOAT3, 0,
                                                  sizeof(InfoPanelVertex))
                                       .attribute(filament::VertexAttribute::UV0, 0,
                                                  filament::VertexBuffer::AttributeType::FLOAT2, 12,
                                                  sizeof(InfoPanelVertex))
                                       .build(*engine);
    mRenderable.vertexCapacity = std::uint32_t(vertices.count);
    CanvasUploader::uploadVertices(*engine, mRenderable.vertexBuffer, vertices.data,
                                   vertices.count * sizeof(InfoPanelVertex));
    mRenderable.indexBuffer = filament::IndexBuffer::Builder()
                                      .indexCount(std::uint32_t(indices.count))
                                      .bufferType(filament::IndexBuffer::IndexType::UINT)
                                      .build(*engine);
    mRenderable.indexCapacity = std::uint32_t(indices.count);
    CanvasUploader::uploadIndices(*engine, mRenderable.indexBuffer, indices.data,
                                  indices.count * sizeof(std::uint32_t));

    // 11. Materials.
    const CullingMode culling = mDrawBackface ? CullingMode::NONE : CullingMode::BACK;
    if (hasHeader) SetPicture(mHeader->materialInstance, headerTexture, 0, true, false, culling);
    filament::Texture* frameTexture = mFrame ? mFrame->texture() : nullptr;
    // The panel's own frame picture wins over the type's background, and the shared default
    // texture is the last resort.
    filament::Texture* backgroundTexture = frameTexture ? frameTexture : background.texture;
    if (!backgroundTexture) backgroundTexture = shared.defaultTexture;
    if (filament::MaterialInstance* mi = mRenderable.materialInstance) {
        SetPicture(mi, backgroundTexture, background.textureType, mUseFrame, false, culling);
        mi->setParameter("width", width);
        // The ratio is height over width, so a panel 2 wide and 1 high passes 0.5.
        mi->setParameter("aspectRatio", width != 0.0f ? height / width : 0.0f);
    }
    for (InfoPanelText* text : mTexts) {
        text->applyColor();
        if (filament::MaterialInstance* mi = text->materialInstance) {
            // Glyphs are still tested against the scene's depth but write none, so overlapping
            // glyphs do not cut into each other. Back faces can be culled even on a two-sided
            // panel because the mirrored copy serves the rear.
            mi->setDepthWrite(false);
            mi->setDepthCulling(true);
            mi->setCullingMode(CullingMode::BACK);
        }
    }
    for (InfoPanelImage* image : mImages) {
        filament::Texture* texture = image->texture();
        SetPicture(image->materialInstance, texture ? texture : shared.defaultTexture, 0, true,
                   mUseRoundedCorner, CullingMode::BACK);
        if (image->materialInstance) {
            image->materialInstance->setParameter("width", iw);
            image->materialInstance->setParameter("aspectRatio", iw != 0.0f ? ih / iw : 0.0f);
        }
    }

    // 12. One renderable, one primitive per part: header, frame, text, images.
    struct Part {
        std::size_t offset, count;
        filament::MaterialInstance* material;
    };
    std::vector<Part> parts;
    if (hasHeader) parts.push_back({headerIndexStart, 6, mHeader->materialInstance});
    parts.push_back({frameIndexStart, frameIndexCount, mRenderable.materialInstance});
    // All texts and their mirrored copies form one index range, so a single primitive draws them
    // with the first slot's material.
    if (allTextIndexCount && !mTexts.empty())
        parts.push_back({imageIndexEnd, allTextIndexCount, mTexts[0]->materialInstance});
    // Pictures were appended first with six indices each, so slot i starts at index 6 * i.
    for (std::size_t i = 0; i < mImages.size(); ++i)
        parts.push_back({6 * i, 6, mImages[i]->materialInstance});

    filament::RenderableManager& renderables = engine->getRenderableManager();
    // Only the renderable component is replaced. The entity keeps its transform, so a scale set by
    // an animation survives the rebuild.
    if (renderables.hasComponent(mRenderable.entity)) renderables.destroy(mRenderable.entity);
    filament::RenderableManager::Builder builder(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p) {
        builder.geometry(p, filament::RenderableManager::PrimitiveType::TRIANGLES,
                         mRenderable.vertexBuffer, mRenderable.indexBuffer, parts[p].offset,
                         parts[p].count);
        if (parts[p].material) builder.material(p, parts[p].material);
        // The position in the list is also the blend order, which puts text and pictures after the
        // frame although the frame's indices come later in the buffer.
        builder.blendOrder(p, static_cast<std::uint16_t>(p));
    }
    builder.boundingBox(box).castShadows(false).receiveShadows(false).priority(5).build(
            *engine, mRenderable.entity);
}

} // namespace Tarn::Carto
