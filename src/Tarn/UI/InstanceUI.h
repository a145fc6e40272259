#pragma once

#include "Tarn/Input/InputReceiver.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/UI/FeedImGuiInput.h"

#include <math/vec2.h>
#include <utils/Entity.h>

#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;
struct ImFontAtlas;
struct ImGuiContext;

namespace filament {
class IndexBuffer;
class MaterialInstance;
class Texture;
class VertexBuffer;
} // namespace filament

namespace Tarn {

class Context;

namespace UI {

class ScreenUI;

/**
 * One Dear ImGui context with the program's style, fonts and key map, fed from a window's
 * input snapshot, whose draw data becomes one Filament renderable per frame (one primitive per
 * draw command, in draw order). All instances share one font atlas, its texture and the UI
 * material; the last instance to end releases them.
 *
 * Vertices of every command list go into one vertex buffer and their indices into one 32-bit
 * index buffer (each offset by the vertices before its list and its command's vertex offset),
 * so frames of any size draw correctly. Draw-command callbacks: CALLBACK_MATERIAL sets a material-instance override
 * (the command's user data; null clears it), CALLBACK_STAMP changes the stamp counter (user
 * data -1 counts up, another non-zero value replaces it). Main thread; every entry makes its
 * own ImGui context current.
 */
class InstanceUI : public InputReceiver {
public:
    /// Values of ImDrawCmd::UserCallback understood by render().
    static const std::intptr_t CALLBACK_MATERIAL = -2;
    static const std::intptr_t CALLBACK_STAMP = -3;

    explicit InstanceUI(Context& context);
    ~InstanceUI() override;

    InstanceUI(const InstanceUI&) = delete;
    InstanceUI& operator=(const InstanceUI&) = delete;

    /// Remembers the snapshot of the frame.
    bool onInput(InputHandler& handler, const InputSnapshot& snapshot, float dt) override;
    /// Turns the finished frame's draw data into the renderable and computes the change stamp.
    virtual void render(ImDrawData* data);

    void makeCurrent();
    /// Mouse, buttons, modifiers, wheel steps, text and keys of the remembered snapshot, for a
    /// screen whose viewport starts at (left, bottom).
    void feedInput(const ScreenUI& screen);
    /// Starts an ImGui frame unless one is running.
    void beginFrame(float dt, filament::math::float2 displaySize, filament::math::float2 scale);
    void endFrame();
    bool isInFrame() const noexcept { return mFrameFlags & FRAME_BEGUN; }

    ImGuiContext* getImGuiContext() const noexcept { return mImGui; }
    utils::Entity getEntity() const noexcept { return mEntity; }
    std::uint32_t getChangeStamp() const noexcept { return mChangeStamp; }
    std::size_t getVertexCount() const noexcept { return mVertices.size() / kVertexSize; }
    /// The shared font-atlas texture.
    static filament::Texture* getAtlasTexture();
    /// Adds the UI's four fonts to an atlas that is not built yet, with the atlas settings that
    /// keep the glyphs apart for the texture's mipmaps.
    static void addFonts(ImFontAtlas& atlas);
    /// Paints the icon glyphs addFonts reserved (square custom rectangles, the glyph padding on
    /// their right and bottom) into a built atlas from the built-in icon font, and cuts their
    /// glyphs back to the icon.
    static void paintIconGlyphs(ImFontAtlas& atlas);
    /// A file that keeps the built font atlas between runs (see FontAtlasCache); empty (the
    /// default): the atlas is built every time. Takes effect when the shared atlas is next made.
    static void setFontAtlasCacheFile(std::string path);

private:
    static constexpr std::size_t kVertexSize = 20;
    static constexpr std::uint32_t FRAME_BEGUN = 0x1;
    static constexpr std::size_t kFirstPrimitives = 64;

    void ensureMaterialInstances(std::size_t count);
    /// The renderable made again with room for at least `commands` primitives (twice its last
    /// room, 64 at first), each drawing nothing until a frame sets it.
    void buildRenderable(std::size_t commands);

    Context& mContext;
    utils::Entity mEntity;
    filament::VertexBuffer* mVertexBuffer = nullptr;
    filament::IndexBuffer* mIndexBuffer = nullptr;
    std::uint32_t mVertexCapacity = 0;
    std::uint32_t mIndexCapacity = 0;
    std::vector<filament::MaterialInstance*> mInstances; // one per primitive
    std::size_t mPrimitiveCapacity = 0;                  // primitives of the renderable
    std::uint32_t mFrameFlags = 0;
    ImGuiContext* mImGui = nullptr;
    std::vector<std::uint8_t> mVertices;
    std::vector<std::uint32_t> mIndices;
    std::vector<std::uint32_t> mCommandOffsets; // first index of each drawn command
    std::uint32_t mChangeStamp = 0;
    std::uint32_t mStampCounter = 0;
    filament::MaterialInstance* mOverride = nullptr;
    InputSnapshot mInput;
    ImGuiClickTimes mClickTimes;
};

} // namespace UI
} // namespace Tarn
