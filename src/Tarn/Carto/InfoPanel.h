#pragma once

#include "Tarn/Scene/Node.h"
#include "Tarn/Core/PodArray.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace filament {
class Material;
} // namespace filament

namespace Tarn {

class Font;
class Resource;
struct GlyphMesh;
class TweenComponent;

namespace Carto {

struct InfoPanelBackground;
class InfoPanelImage;
class InfoPanelSharedData;
struct InfoPanelStyle;
class InfoPanelText;

/// One vertex of an info panel's mesh: position in metres in the panel's frame, texture
/// coordinate (20 bytes).
struct InfoPanelVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(InfoPanelVertex) == 20, "panel vertices are 20 bytes");

using InfoPanelVertices = PodArray<InfoPanelVertex>;
using InfoPanelIndices = PodArray<std::uint32_t>;

/**
 * A flat sign in the 3-D scene: a frame stretched by nine-slice geometry, lines of text, images,
 * an optional header picture above it and an optional replacement frame picture. Its look comes
 * from a style type (200 to 207) of the built-in style table (LoadStyles).
 *
 * Setters only record values and mark change bits; the node's per-frame update rebuilds the
 * mesh and materials once when something changed. Everything the panel draws sits on one
 * content entity parented under the node's entity, so animations scale the content without
 * touching the node or its children. Main thread only.
 */
class InfoPanel : public Node {
public:
    // Change bits (the low nine mark changes; REGISTERED survives rebuilds).
    static constexpr std::uint32_t DIRTY_BACKGROUND = 0x1;
    static constexpr std::uint32_t DIRTY_STYLE = 0x2;
    static constexpr std::uint32_t DIRTY_TEXT = 0x4;
    static constexpr std::uint32_t DIRTY_IMAGE = 0x8;
    static constexpr std::uint32_t DIRTY_SIZE = 0x10;
    static constexpr std::uint32_t DIRTY_ROUNDED_CORNER = 0x20;
    static constexpr std::uint32_t DIRTY_FRAME_FLAG = 0x40;
    static constexpr std::uint32_t DIRTY_FRAME = 0x80;
    static constexpr std::uint32_t DIRTY_HEADER = 0x100;
    static constexpr std::uint32_t DIRTY_MASK = 0x1FF;
    static constexpr std::uint32_t REGISTERED = 0x200;

    /// Key of the panels' shared data in the context's registry.
    static constexpr const char* kSharedDataKey = "Carto::InfoPanelSharedData";
    /// Name of the frame and picture material in the context's material table.
    static constexpr const char* kMaterialName = "carto::nine_slice";

    explicit InfoPanel(Context& context);
    ~InfoPanel() override;

    /// A new panel that the pick visitor tests and that takes input.
    static InfoPanel* Create(Context& context);

    // --- node operations ---------------------------------------------------------------------
    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override { return 1; }
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    Box getLocalBounds() const override;

    // --- setters -----------------------------------------------------------------------------
    void setType(std::uint8_t type);
    void setText(const std::string& text, std::int32_t index);
    /// Colour as straight sRGB with alpha; the material gets it premultiplied at once.
    void setTextColor(const filament::math::float4& color, std::int32_t index);
    void setFontSize(float size, std::int32_t index);
    void setUseFrame(bool useFrame);
    void setUseRoundedCorner(bool useRoundedCorner);

    void setImage(Resource* picture, bool owned, std::int32_t index);
    void setImagePath(const std::string& path, std::int32_t index);
    void setImageMemory(const void* png, std::size_t size, bool owned, std::int32_t index);
    void setHeaderTexture(Resource* picture, bool owned);
    void setHeaderPath(const std::string& path);
    void setHeaderMemory(const void* png, std::size_t size, bool owned);
    void setFrameTexture(Resource* picture, bool owned);
    void setFramePath(const std::string& path);
    void setFrameMemory(const void* png, std::size_t size, bool owned);

    /// Starts an animation: "Appearance" and "Disappearance" (0.8 s, through the context's
    /// tween manager), "Looping" (full size at once) or "Idle" (vanishes at once). Any call
    /// stops the animation that runs.
    void play(const std::string& name, std::uint8_t playMode);
    /// "Idle", "Appearance", "Looping", "Disappearance".
    static void getAnimationNames(std::vector<std::string>& names);

    // --- steps of the update (also callable alone) ----------------------------------------------
    /// Applies the style of the type while DIRTY_STYLE is set; a type missing from the table
    /// changes nothing and leaves the bit set.
    void applyStyle();
    /// Joins the background of the type (loading its texture on first use); false without one.
    bool registerBackground();
    /// Applies the style and rebuilds mesh and materials when registered and changed.
    void rebuild();
    /// Drops the renderable and the registration when the panel's background is released; the
    /// geometry data stay until the next rebuild.
    void releaseForBackground();

    // --- state -------------------------------------------------------------------------------
    std::int32_t getType() const noexcept { return mType; }
    std::uint32_t getDirty() const noexcept { return mDirty; }
    float getWidth() const noexcept { return mWidth; }
    float getHeight() const noexcept { return mHeight; }
    float getMaxWidth() const noexcept { return mMaxWidth; }
    float getMaxHeight() const noexcept { return mMaxHeight; }
    const float* getBorder() const noexcept { return mBorder; }
    std::size_t getTextCount() const noexcept { return mTexts.size(); }
    std::size_t getImageCount() const noexcept { return mImages.size(); }
    const InfoPanelText* getText(std::size_t index) const {
        return index < mTexts.size() ? mTexts[index] : nullptr;
    }
    const InfoPanelImage* getImage(std::size_t index) const {
        return index < mImages.size() ? mImages[index] : nullptr;
    }
    const InfoPanelImage* getHeader() const noexcept { return mHeader; }
    const InfoPanelImage* getFrame() const noexcept { return mFrame; }
    std::uint8_t getTextToImage() const noexcept { return mTextToImage; }
    std::uint8_t getAnchorH() const noexcept { return mAnchorH; }
    std::uint8_t getAnchorV() const noexcept { return mAnchorV; }
    bool getDrawBackface() const noexcept { return mDrawBackface; }
    TweenComponent* getTween() const noexcept { return mTween; }
    const RenderableHolder& getRenderable() const noexcept { return mRenderable; }
    /// The geometry of the last rebuild.
    const InfoPanelVertices& getVertices() const noexcept { return mVertices; }
    const InfoPanelIndices& getIndices() const noexcept { return mIndices; }

    // --- styles and backgrounds of a context ----------------------------------------------------
    /// The process-wide style table, filled by LoadStyles.
    static std::unordered_map<std::uint8_t, InfoPanelStyle>& Styles();
    /// Registers the built-in backgrounds with the context and reads the built-in style table
    /// into Styles (rows already there stay). JSON errors propagate.
    static void LoadStyles(Context& context);
    /// Reads the rows of a style table text into Styles; rows read before a failing row stay.
    static void ReadStyles(const std::string& json);

    static void registerStyleTexture(Context& context, std::int32_t type, const std::uint8_t* png,
                                     std::int32_t size, std::int32_t textureType);
    static void unregisterStyleTexture(Context& context, std::int32_t type);
    static void releaseAllStyleTextures(Context& context);
    /// The built-in frame pictures of types 200 to 207.
    static void registerBuiltinStyleTextures(Context& context);
    /// The panels' shared data of a context (made on first request).
    static InfoPanelSharedData& sharedData(Context& context);

    // --- geometry ----------------------------------------------------------------------------
    /// Appends the frame of a type for a panel of width w and height h (centred on the origin,
    /// z 0); indices start at baseVertex. Outputs the counts appended.
    static void buildNineSlice(std::int32_t type, float w, float h, InfoPanelVertices& vertices,
                               InfoPanelIndices& indices, std::uint32_t baseVertex,
                               std::uint32_t& vertexCount, std::uint32_t& indexCount);

    /// Lays one UTF-8 text out as glyph geometry in a box inside the border (top, right,
    /// bottom, left): hard wraps at 20 characters, letter spacing, alignment of lines and
    /// block, placement beside an image. box is the room given and receives the text box.
    static void layoutText(const Font& font, InfoPanelVertices& vertices, InfoPanelIndices& indices,
                           std::uint32_t& vertexCount, std::uint32_t& indexCount, float fontSize,
                           float lineSpacing, float letterSpacing, float z, const float border[4],
                           float box[2], const float imageSize[2], std::uint8_t placement,
                           std::uint8_t alignH, std::uint8_t alignV, const char* text,
                           std::size_t length);
    /// Appends one glyph at the pen, scaled by k.
    static void appendGlyph(const GlyphMesh& glyph, InfoPanelVertices& vertices,
                            std::uint32_t& vertexCount, float penX, float penY, float z, float k,
                            InfoPanelIndices& indices, std::uint32_t& indexCount);

private:
    void dropRenderable();
    void buildMesh(InfoPanelSharedData& shared, const InfoPanelBackground& background);
    void releaseTween();
    /// Stores a picture in a slot as the setters by resource do.
    void storePicture(InfoPanelImage& slot, Resource* picture, bool owned, std::uint32_t bit);
    /// The header or frame slot for a setter (made on first use, deleted when cleared).
    InfoPanelImage* pictureSlot(InfoPanelImage*& slot, bool clear, std::uint32_t bit);
    Resource* loadPicture(const void* png, std::size_t size);
    Resource* loadPicture(const std::string& path);

    std::int32_t mType = 201;
    RenderableHolder mRenderable;
    std::uint32_t mDirty = DIRTY_MASK;
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mMaxWidth = 64.0f;
    float mMaxHeight = 64.0f;
    float mBorder[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    TweenComponent* mTween = nullptr;     // pooled; handed back through the tween manager
    std::uint32_t mTweenId = 0;           // the id the tween was registered under
    InfoPanelImage* mHeader = nullptr;    // owned
    InfoPanelImage* mFrame = nullptr;     // owned
    std::vector<InfoPanelText*> mTexts;   // owned
    std::vector<InfoPanelImage*> mImages; // owned
    std::uint8_t mTextToImage = 4;
    std::uint8_t mAnchorH = 1;
    std::uint8_t mAnchorV = 1;
    bool mDrawBackface = false;
    bool mUseRoundedCorner = true;
    bool mUseFrame = true;
    InfoPanelVertices mVertices;
    InfoPanelIndices mIndices;
};

} // namespace Carto
} // namespace Tarn
