#include "Tarn/UI/InstanceUI.h"

#include "Tarn/UI/FeedImGuiInput.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/FontGlyphLists.h"
#include "Tarn/Core/IconTable.h"
#include "Tarn/Font/IconAtlas.h"
#include "Tarn/UI/FontAtlasCache.h"
#include "Tarn/UI/ScreenUI.h"

#include "Embedded/FontIconAtlas.h"
#include "Embedded/FontNotoSansCJK.h"
#include "Embedded/FontText.h"
#include "Embedded/MaterialUI.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tarn::UI {

using namespace filament;
using namespace filament::math;

namespace {

// What every instance shares: the font atlas of the first instance, its texture and the UI
// material. The last instance to end releases them.
struct Shared {
    ImFontAtlas* atlas = nullptr;
    Engine* engine = nullptr;
    Texture* texture = nullptr;
    Material* material = nullptr;
    int users = 0;
};
Shared gShared;
std::string gAtlasCacheFile;

void applyStyle(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(4, 4);
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.ChildRounding = 0;
    style.ChildBorderSize = 0;
    style.PopupRounding = 0;
    style.PopupBorderSize = 0;
    style.FramePadding = ImVec2(4, 6);
    style.FrameBorderSize = 0;
    style.ItemSpacing = ImVec2(2, 4);
    style.ItemInnerSpacing = ImVec2(2, 4);
    style.CellPadding = ImVec2(0, 0);
    style.IndentSpacing = 16;
    style.ScrollbarSize = 10;
    style.ScrollbarRounding = 0;
    style.GrabMinSize = 2;
    style.GrabRounding = 0;
    style.TabRounding = 0;

    struct Entry {
        ImGuiCol id;
        ImVec4 colour;
    };
    // This ImGui has no docking, so the two docking colours have no slot.
    const Entry colours[] = {
            {ImGuiCol_Text, {0.9f, 0.9f, 0.9f, 1}},
            {ImGuiCol_TextDisabled, {0.9f, 0.9f, 0.9f, 0.5f}},
            {ImGuiCol_WindowBg, {0.08f, 0.08f, 0.08f, 1}},
            {ImGuiCol_ChildBg, {0.16f, 0.16f, 0.16f, 1}},
            {ImGuiCol_PopupBg, {0.08f, 0.08f, 0.08f, 1}},
            {ImGuiCol_Border, {0, 0, 0, 0.24f}},
            {ImGuiCol_BorderShadow, {0, 0, 0, 0}},
            {ImGuiCol_FrameBg, {0.24f, 0.24f, 0.24f, 1}},
            {ImGuiCol_FrameBgHovered, {0.36f, 0.36f, 0.36f, 1}},
            {ImGuiCol_FrameBgActive, {0.44f, 0.44f, 0.44f, 1}},
            {ImGuiCol_TitleBg, {0.1f, 0.1f, 0.1f, 0.75f}},
            {ImGuiCol_TitleBgActive, {0.1f, 0.1f, 0.1f, 1}},
            {ImGuiCol_TitleBgCollapsed, {0.1f, 0.1f, 0.1f, 0.5f}},
            {ImGuiCol_MenuBarBg, {0.2f, 0.2f, 0.2f, 1}},
            {ImGuiCol_ScrollbarBg, {0, 0, 0, 0.08f}},
            {ImGuiCol_ScrollbarGrab, {0.24f, 0.24f, 0.24f, 1}},
            {ImGuiCol_ScrollbarGrabHovered, {0.3f, 0.3f, 0.3f, 1}},
            {ImGuiCol_ScrollbarGrabActive, {0.36f, 0.36f, 0.36f, 1}},
            {ImGuiCol_CheckMark, {0.24f, 0.7f, 1, 1}},
            {ImGuiCol_SliderGrab, {0.24f, 0.7f, 1, 1}},
            {ImGuiCol_SliderGrabActive, {0.44f, 0.76f, 1, 1}},
            {ImGuiCol_Button, {0.24f, 0.24f, 0.24f, 1}},
            {ImGuiCol_ButtonHovered, {0.24f, 0.7f, 1, 1}},
            {ImGuiCol_ButtonActive, {0.44f, 0.76f, 1, 1}},
            {ImGuiCol_Header, {0.2f, 0.2f, 0.2f, 1}},
            {ImGuiCol_HeaderHovered, {0.24f, 0.24f, 0.24f, 1}},
            {ImGuiCol_HeaderActive, {0.36f, 0.36f, 0.36f, 1}},
            {ImGuiCol_Separator, {0, 0, 0, 0.16f}},
            {ImGuiCol_SeparatorHovered, {1, 1, 1, 0.16f}},
            {ImGuiCol_SeparatorActive, {1, 1, 1, 0.2f}},
            {ImGuiCol_ResizeGrip, {0, 0, 0, 0.16f}},
            {ImGuiCol_ResizeGripHovered, {1, 1, 1, 0.16f}},
            {ImGuiCol_ResizeGripActive, {1, 1, 1, 0.2f}},
            {ImGuiCol_Tab, {0.12f, 0.12f, 0.12f, 1}},
            {ImGuiCol_TabHovered, {0.2f, 0.2f, 0.2f, 1}},
            {ImGuiCol_TabActive, {0.16f, 0.16f, 0.16f, 1}},
            {ImGuiCol_TabUnfocused, {0.12f, 0.12f, 0.12f, 1}},
            {ImGuiCol_TabUnfocusedActive, {0.16f, 0.16f, 0.16f, 1}},
            {ImGuiCol_PlotLines, {0.7f, 0.7f, 0.7f, 1}},
            {ImGuiCol_PlotLinesHovered, {1, 0.43f, 0.36f, 1}},
            {ImGuiCol_PlotHistogram, {0.9f, 0.7f, 0, 1}},
            {ImGuiCol_PlotHistogramHovered, {1, 0.6f, 0, 1}},
            {ImGuiCol_TableHeaderBg, {0.16f, 0.16f, 0.16f, 1}},
            {ImGuiCol_TableBorderStrong, {0, 0, 0, 0.24f}},
            {ImGuiCol_TableBorderLight, {0, 0, 0, 0.24f}},
            {ImGuiCol_TableRowBg, {0.21f, 0.21f, 0.21f, 1}},
            {ImGuiCol_TableRowBgAlt, {0.24f, 0.24f, 0.24f, 1}},
            {ImGuiCol_TextSelectedBg, {0.24f, 0.7f, 1, 0.44f}},
            {ImGuiCol_DragDropTarget, {1, 1, 0, 0.9f}},
            {ImGuiCol_NavHighlight, {0.24f, 0.7f, 1, 1}},
            {ImGuiCol_NavWindowingHighlight, {1, 1, 1, 0.76f}},
            {ImGuiCol_NavWindowingDimBg, {0.8f, 0.8f, 0.8f, 0.24f}},
            {ImGuiCol_ModalWindowDimBg, {0.8f, 0.8f, 0.8f, 0.5f}},
    };
    for (const Entry& e : colours) style.Colors[e.id] = e.colour;
}

// Glyph ranges of a UTF-8 character list, built once for the process.
const ImWchar* rangesOf(std::initializer_list<const std::string*> lists, ImVector<ImWchar>& out,
                        const ImWchar* base = nullptr) {
    if (out.empty()) {
        ImFontGlyphRangesBuilder builder;
        if (base) builder.AddRanges(base);
        for (const std::string* list : lists) builder.AddText(list->c_str());
        builder.BuildRanges(&out);
    }
    return out.Data;
}

// The font sources point at the program's embedded data: the atlas neither copies nor frees it
// (see releaseFontSources), and an atlas read from the cache never touches it.
ImFontConfig embeddedSource() {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;
    return config;
}

// The atlas needs its sources only while building; they are detached so that it never frees the
// embedded data.
void releaseFontSources(ImFontAtlas& atlas) {
    for (ImFontConfig& config : atlas.ConfigData) {
        config.FontData = nullptr;
        config.FontDataSize = 0;
        config.FontDataOwnedByAtlas = false;
    }
}

} // namespace

// The four fonts, rasterised at twice the display size (FontGlobalScale is 0.5).
void InstanceUI::addFonts(ImFontAtlas& atlas) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The texture is drawn at half size and smaller, from its second mipmap level, whose texels
    // are two of the atlas's pixels wide: three pixels between glyphs leave a whole empty texel
    // there, so no glyph takes in its neighbour's edge (a bar beside the "T", next to the "M").
    atlas.TexGlyphPadding = 3;
    // The height is not rounded up to a power of two, which would double it for the few rows the
    // wider gaps add.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    const auto text = Embedded::FontText();
    const auto cjk = Embedded::FontNotoSansCJK();
    static ImVector<ImWchar> textRanges;
    static ImVector<ImWchar> cjkRanges;
    // The text font covers ASCII and Latin; Hangul and kana come from the CJK font merged
    // after it, with the ideographs.
    static const ImWchar kLatinRange[] = {0x0020, 0x00FF, 0};
    const ImWchar* textGlyphs =
            rangesOf({&fontHangulList(), &fontKanaList()}, textRanges, kLatinRange);
    const ImWchar* cjkGlyphs =
            rangesOf({&fontHangulList(), &fontKanaList(), &fontIdeographList()}, cjkRanges);
    // "Default" and "Default-small": the text font with the icons merged in.
    for (const auto& [name, step] : {std::pair{"Default", -1}, std::pair{"Default-small", -3}}) {
        ImFontConfig config = embeddedSource();
        config.OversampleH = config.OversampleV = 2;
        std::snprintf(config.Name, sizeof(config.Name), "%s", name);
        atlas.AddFontFromMemoryTTF(const_cast<std::byte*>(text.data()), int(text.size()),
                                   float((14 + step) * 2), &config, textGlyphs);
        ImFontConfig ideographs = embeddedSource();
        ideographs.MergeMode = true;
        ideographs.FontNo = 0; // the collection's first face (Japanese) holds all three lists
        ideographs.OversampleH = ideographs.OversampleV = 2;
        ideographs.GlyphOffset.y = -1.0f;
        atlas.AddFontFromMemoryTTF(const_cast<std::byte*>(cjk.data()), int(cjk.size()),
                                   float((15 + step) * 2), &ideographs, cjkGlyphs);
        // The icons: square glyphs of the icon font, painted into the texture once it is built
        // (paintIconGlyphs), centred on the text font's line (DejaVu Sans: 1.164 of the size).
        const float size = float((14 + step) * 2);
        const int side = int(size);
        const float offset = std::round((size * 1.164f - float(side)) * 0.5f);
        std::size_t count = 0;
        const IconTableEntry* icons = iconTable(count);
        // Custom rectangles are packed without the glyph padding: each reserves it on its right
        // and bottom, as the packer does for glyphs, and its glyph is cut back to the icon.
        const int padded = side + atlas.TexGlyphPadding;
        for (std::size_t i = 0; i < count; ++i) {
            atlas.AddCustomRectFontGlyph(atlas.Fonts.back(), ImWchar(icons[i].codepoint), padded,
                                         padded, size, ImVec2(0.0f, offset));
        }
    }
    for (const auto& [name, step] :
         {std::pair{"Default-medium", 6}, std::pair{"Default-large", 12}}) {
        ImFontConfig config = embeddedSource();
        config.OversampleH = config.OversampleV = 2;
        std::snprintf(config.Name, sizeof(config.Name), "%s", name);
        atlas.AddFontFromMemoryTTF(const_cast<std::byte*>(text.data()), int(text.size()),
                                   float((14 + step) * 2), &config, kLatinRange);
    }
}

void InstanceUI::paintIconGlyphs(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels == nullptr) return;
    const IconAtlas& icons = IconAtlas::BuiltIn();
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        if (rect.Font == nullptr || !rect.IsPacked() || rect.Width != rect.Height) continue;
        const int side = rect.Width - atlas.TexGlyphPadding;
        const std::vector<std::uint8_t> coverage = icons.coverage(rect.GlyphID, side);
        if (coverage.empty()) continue;
        for (int y = 0; y < side; ++y) {
            std::memcpy(pixels + std::size_t(rect.Y + y) * width + rect.X,
                        coverage.data() + std::size_t(y) * side, std::size_t(side));
        }
        auto* glyph = const_cast<ImFontGlyph*>(rect.Font->FindGlyphNoFallback(rect.GlyphID));
        if (glyph == nullptr) continue;
        glyph->X1 = glyph->X0 + float(side);
        glyph->Y1 = glyph->Y0 + float(side);
        glyph->U1 = float(rect.X + side) / float(width);
        glyph->V1 = float(rect.Y + side) / float(height);
    }
}

namespace {

// Rasterises the fonts, or takes them from the cache file when it holds this very atlas.
void buildAtlas(ImFontAtlas& atlas) {
    // The icon pictures are not among the font sources the key covers.
    const auto iconData = Embedded::FontIconAtlas();
    const std::uint32_t key =
            computeCrc32(FontAtlasCache::Key(atlas), iconData.data(), iconData.size());
    if (gAtlasCacheFile.empty() || !FontAtlasCache::Load(atlas, key, gAtlasCacheFile)) {
        atlas.Build();
        InstanceUI::paintIconGlyphs(atlas);
        if (!gAtlasCacheFile.empty()) FontAtlasCache::Save(atlas, key, gAtlasCacheFile);
    }
    releaseFontSources(atlas);
}

void createSharedResources(Engine& engine) {
    gShared.engine = &engine;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // One coverage byte per texel; the sampler repeats it into all four channels, which is the
    // premultiplied white the UI material expects (a quarter of an RGBA texture's memory).
    gShared.atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    const std::size_t size = std::size_t(width) * height;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    std::memcpy(copy, pixels, size);
    gShared.atlas->ClearTexData();
    using Swizzle = Texture::Swizzle;
    gShared.texture = Texture::Builder()
                              .width(std::uint32_t(width))
                              .height(std::uint32_t(height))
                              .levels(2)
                              .format(Texture::InternalFormat::R8)
                              .swizzle(Swizzle::CHANNEL_0, Swizzle::CHANNEL_0, Swizzle::CHANNEL_0,
                                       Swizzle::CHANNEL_0)
                              .sampler(Texture::Sampler::SAMPLER_2D)
                              .build(engine);
    gShared.texture->setImage(engine, 0,
                              Texture::PixelBufferDescriptor(
                                      copy, size, Texture::Format::R, Texture::Type::UBYTE,
                                      [](void* data, std::size_t, void*) { std::free(data); }));
    gShared.texture->generateMipmaps(engine);
    gShared.atlas->SetTexID(gShared.texture);
    const auto package = Embedded::MaterialUI();
    gShared.material = Material::Builder().package(package.data(), package.size()).build(engine);
}

TextureSampler linearSampler(bool mipmaps) {
    return TextureSampler(mipmaps ? TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR
                                  : TextureSampler::MinFilter::LINEAR,
                          TextureSampler::MagFilter::LINEAR);
}

template <typename T> T* copyOf(const std::vector<T>& values) {
    auto* copy = static_cast<T*>(std::malloc(std::max<std::size_t>(values.size() * sizeof(T), 1)));
    std::memcpy(copy, values.data(), values.size() * sizeof(T));
    return copy;
}

} // namespace

InstanceUI::InstanceUI(Context& context) : mContext(context) {
    mEntity = context.getEntityManager()->create();
    const bool first = gShared.users == 0;
    if (first) gShared.atlas = IM_NEW(ImFontAtlas)();
    mImGui = ImGui::CreateContext(gShared.atlas);
    ImGui::SetCurrentContext(mImGui);
    // The atlas outlives the context that made it.
    mImGui->FontAtlasOwnedByContext = false;
    applyStyle(ImGui::GetStyle());
    ImGuiIO& io = ImGui::GetIO();
    io.FontGlobalScale = 0.5f;
    io.IniFilename = nullptr;
    // Lists past 65,536 vertices continue with a vertex offset instead of wrapping their
    // 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    if (first) {
        addFonts(*gShared.atlas);
        buildAtlas(*gShared.atlas);
        createSharedResources(*context.getEngine());
    }
    ++gShared.users;

    const int keys[][2] = {
            {ImGuiKey_Tab, 43},      {ImGuiKey_LeftArrow, 80}, {ImGuiKey_RightArrow, 79},
            {ImGuiKey_UpArrow, 82},  {ImGuiKey_DownArrow, 81}, {ImGuiKey_PageUp, 75},
            {ImGuiKey_PageDown, 78}, {ImGuiKey_Home, 74},      {ImGuiKey_End, 77},
            {ImGuiKey_Insert, 73},   {ImGuiKey_Delete, 76},    {ImGuiKey_Backspace, 42},
            {ImGuiKey_Space, 44},    {ImGuiKey_Enter, 40},     {ImGuiKey_Escape, 41},
            {ImGuiKey_A, 4},         {ImGuiKey_C, 6},          {ImGuiKey_V, 25},
            {ImGuiKey_X, 27},        {ImGuiKey_Y, 28},         {ImGuiKey_Z, 29}};
    for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
}

InstanceUI::~InstanceUI() {
    Engine& engine = *mContext.getEngine();
    engine.destroy(mEntity);
    mContext.getEntityManager()->destroy(mEntity);
    for (MaterialInstance* instance : mInstances) engine.destroy(instance);
    if (mVertexBuffer) engine.destroy(mVertexBuffer);
    if (mIndexBuffer) engine.destroy(mIndexBuffer);
    ImGui::DestroyContext(mImGui);
    if (--gShared.users == 0) {
        gShared.engine->destroy(gShared.texture);
        gShared.engine->destroy(gShared.material);
        IM_DELETE(gShared.atlas);
        gShared = Shared();
    }
}

Texture* InstanceUI::getAtlasTexture() { return gShared.texture; }

void InstanceUI::setFontAtlasCacheFile(std::string path) { gAtlasCacheFile = std::move(path); }

void InstanceUI::makeCurrent() { ImGui::SetCurrentContext(mImGui); }

bool InstanceUI::onInput(InputHandler&, const InputSnapshot& snapshot, float) {
    mInput = snapshot;
    return true;
}

void InstanceUI::feedInput(const ScreenUI& screen) {
    makeCurrent();
    const float4 v = screen.getViewport();
    // The display of the frame about to begin: the viewport in UI units.
    FeedImGuiInput(ImGui::GetIO(), mInput, v.x, v.y, v.w, screen.getScreenScale());
}

void InstanceUI::beginFrame(float dt, float2 size, float2 scale) {
    if (mFrameFlags & FRAME_BEGUN) return;
    makeCurrent();
    mFrameFlags |= FRAME_BEGUN;
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt > 0.0f ? dt : 1.0f / 60.0f;
    if (size.x > 0.0f && size.y > 0.0f) io.DisplaySize = ImVec2(size.x, size.y);
    if (scale.x > 0.0f && scale.y > 0.0f) io.DisplayFramebufferScale = ImVec2(scale.x, scale.y);
    TimeImGuiClicks(io, mInput, mClickTimes);
    ImGui::NewFrame();
}

void InstanceUI::endFrame() { mFrameFlags &= ~FRAME_BEGUN; }

void InstanceUI::ensureMaterialInstances(std::size_t count) {
    while (mInstances.size() < count) mInstances.push_back(gShared.material->createInstance());
}

void InstanceUI::buildRenderable(std::size_t commands) {
    Engine& engine = *mContext.getEngine();
    RenderableManager& rm = *mContext.getRenderableManager();
    if (rm.hasComponent(mEntity)) {
        rm.destroy(mEntity);
        mContext.noteReleasedPrimitives(mPrimitiveCapacity);
    }
    mPrimitiveCapacity = std::max({commands, mPrimitiveCapacity * 2, kFirstPrimitives});
    ensureMaterialInstances(mPrimitiveCapacity);
    RenderableManager::Builder builder(mPrimitiveCapacity);
    builder.boundingBox({{-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}})
            .culling(false)
            .castShadows(false)
            .receiveShadows(false);
    for (std::size_t i = 0; i < mPrimitiveCapacity; ++i) {
        builder.geometry(i, RenderableManager::PrimitiveType::TRIANGLES, mVertexBuffer,
                         mIndexBuffer, 0, 0)
                .material(i, mInstances[i])
                .blendOrder(i, std::uint16_t(i));
    }
    builder.build(engine, mEntity);
}

void InstanceUI::render(ImDrawData* data) {
    if (!data) return;
    Engine& engine = *mContext.getEngine();
    const float fbWidth = data->DisplaySize.x * data->FramebufferScale.x;
    const float fbHeight = data->DisplaySize.y * data->FramebufferScale.y;
    if (fbWidth <= 0.0f || fbHeight <= 0.0f) return;
    data->ScaleClipRects(data->FramebufferScale);

    std::size_t commands = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer)
            commands += cmd.UserCallback ? 0 : 1;
    }
    ensureMaterialInstances(commands);

    // One vertex array and one 32-bit index array: each command's indices move by the vertices
    // before its list and by its own vertex offset, so frames of any size draw correctly.
    mVertices.clear();
    mIndices.clear();
    mCommandOffsets.clear();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const std::uint32_t base = std::uint32_t(mVertices.size() / kVertexSize);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(list->VtxBuffer.Data);
        mVertices.insert(mVertices.end(), bytes, bytes + list->VtxBuffer.Size * sizeof(ImDrawVert));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            mCommandOffsets.push_back(std::uint32_t(mIndices.size()));
            const ImDrawIdx* indices = list->IdxBuffer.Data + cmd.IdxOffset;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                mIndices.push_back(base + cmd.VtxOffset + indices[i]);
            }
        }
    }
    static_assert(sizeof(ImDrawVert) == kVertexSize, "ImGui vertices are 20 bytes");
    const std::uint32_t vertexCount = std::uint32_t(mVertices.size() / kVertexSize);
    const std::uint32_t indexCount = std::uint32_t(mIndices.size());

    RenderableManager& rm = *mContext.getRenderableManager();

    // Buffers start at 1,024 entries and grow to max(twice their size, what is needed).
    const auto grown = [](std::uint32_t capacity, std::uint32_t needed) {
        return capacity ? std::max(capacity * 2, needed) : std::max(1024u, needed);
    };
    if (!mIndexBuffer || mIndexCapacity < indexCount) {
        if (mIndexBuffer) engine.destroy(mIndexBuffer);
        mIndexCapacity = grown(mIndexBuffer ? mIndexCapacity : 0, indexCount);
        mIndexBuffer = IndexBuffer::Builder()
                               .indexCount(mIndexCapacity)
                               .bufferType(IndexBuffer::IndexType::UINT)
                               .build(engine);
    }
    if (!mVertexBuffer || mVertexCapacity < vertexCount) {
        if (mVertexBuffer) engine.destroy(mVertexBuffer);
        mVertexCapacity = grown(mVertexBuffer ? mVertexCapacity : 0, vertexCount);
        mVertexBuffer = VertexBuffer::Builder()
                                .vertexCount(mVertexCapacity)
                                .bufferCount(1)
                                .attribute(VertexAttribute::POSITION, 0,
                                           VertexBuffer::AttributeType::FLOAT2, 0, kVertexSize)
                                .attribute(VertexAttribute::UV0, 0,
                                           VertexBuffer::AttributeType::FLOAT2, 8, kVertexSize)
                                .attribute(VertexAttribute::COLOR, 0,
                                           VertexBuffer::AttributeType::UBYTE4, 16, kVertexSize)
                                .normalized(VertexAttribute::COLOR)
                                .build(engine);
    }
    if (indexCount) {
        mIndexBuffer->setBuffer(
                engine,
                IndexBuffer::BufferDescriptor(copyOf(mIndices), indexCount * sizeof(std::uint32_t),
                                              [](void* p, std::size_t, void*) { std::free(p); }));
    }
    if (vertexCount) {
        mVertexBuffer->setBufferAt(
                engine, 0,
                VertexBuffer::BufferDescriptor(copyOf(mVertices), mVertices.size(),
                                               [](void* p, std::size_t, void*) { std::free(p); }));
    }

    // The renderable keeps its primitives from frame to frame; each frame sets their ranges and
    // materials, and the primitives past this frame's commands draw nothing. Built anew every
    // frame, it destroyed and made a primitive per command, and the engine frees a destroyed
    // one only when its renderer thread reaches it: with that thread many frames behind (a
    // heavy scene drawn by a software renderer) the primitives waiting to be freed filled the
    // engine's room for new ones.
    if (commands > mPrimitiveCapacity || !rm.hasComponent(mEntity)) buildRenderable(commands);
    const RenderableManager::Instance renderable = rm.getInstance(mEntity);
    std::size_t primitive = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                const auto value = reinterpret_cast<std::intptr_t>(cmd.UserCallback);
                if (value == CALLBACK_MATERIAL) {
                    mOverride = static_cast<MaterialInstance*>(cmd.UserCallbackData);
                } else if (value == CALLBACK_STAMP) {
                    const auto v = reinterpret_cast<std::intptr_t>(cmd.UserCallbackData);
                    if (v == -1) ++mStampCounter;
                    else if (v != 0) mStampCounter = std::uint32_t(v);
                } else {
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            MaterialInstance* instance = mOverride;
            if (!instance) {
                instance = mInstances[primitive];
                auto* texture = static_cast<Texture*>(cmd.TextureId);
                const bool atlas = !texture || texture == gShared.texture;
                instance->setParameter("albedo", atlas ? gShared.texture : texture,
                                       linearSampler(atlas));
                // The UI view writes colours as they are: sRGB bytes, sampled as linear light,
                // are encoded back.
                instance->setParameter("encodeSrgb", !atlas && Context::isSrgbTexture(texture));
                const float left = std::max(0.0f, cmd.ClipRect.x);
                const float top = std::max(0.0f, cmd.ClipRect.y);
                const float right = std::min(fbWidth, cmd.ClipRect.z);
                const float bottom = std::min(fbHeight, cmd.ClipRect.w);
                instance->setScissor(std::uint32_t(left),
                                     std::uint32_t(std::max(0.0f, fbHeight - bottom)),
                                     std::uint32_t(std::max(0.0f, right - left)),
                                     std::uint32_t(std::max(0.0f, bottom - top)));
            }
            rm.setGeometryAt(renderable, primitive, RenderableManager::PrimitiveType::TRIANGLES,
                             mVertexBuffer, mIndexBuffer, mCommandOffsets[primitive],
                             cmd.ElemCount);
            rm.setMaterialInstanceAt(renderable, primitive, instance);
            ++primitive;
        }
    }
    for (; primitive < mPrimitiveCapacity; ++primitive) {
        rm.setGeometryAt(renderable, primitive, RenderableManager::PrimitiveType::TRIANGLES,
                         mVertexBuffer, mIndexBuffer, 0, 0);
    }

    const std::uint64_t count = vertexCount;
    std::uint32_t stamp = computeCrc32(0, &count, sizeof(count));
    stamp = computeCrc32(stamp, mVertices.data(), mVertices.size());
    mChangeStamp = stamp + mStampCounter;
}

} // namespace Tarn::UI
