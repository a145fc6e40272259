#pragma once

#include <utils/Entity.h>

namespace filament {
class Camera;
class IndexBuffer;
class Material;
class MaterialInstance;
class RenderTarget;
class Scene;
class Texture;
class VertexBuffer;
class View;
} // namespace filament

namespace Tarn {

class Context;
class Screen;

/**
 * A render pass behind a screen: the screen's View draws into an off-screen colour texture of
 * its viewport's size, and a private post view draws that texture onto a full-screen quad
 * through the built-in unlit material ("tint" (1, 1, 1, 1), "opacity" 1), so that with the
 * default settings the window shows what the View alone would.
 *
 * The screen owns it (Screen::setPostProcessor), calls prepare() at its prepare step and, while
 * the post processor is enabled, render() at its render step in place of rendering its View.
 * Without a post view, prepare() renders the screen's View into the texture at once (a
 * standalone render, outside the frame) and render() draws nothing. Main thread.
 */
class PostProcessor {
public:
    PostProcessor(Context& context, bool withPostView);
    virtual ~PostProcessor();
    PostProcessor(const PostProcessor&) = delete;
    PostProcessor& operator=(const PostProcessor&) = delete;

    /// Attaches a screen (null detaches); the screen attached before gets its View's own render
    /// target back.
    void setScreen(Screen* screen);

    /// (Re)creates the texture and render target at the viewport's size and points the
    /// screen's View at them.
    virtual void prepare();
    /// Renders the screen's View into the texture, then the post view to the window.
    virtual void render();
    /// The quad's material instance; the material is built on first use.
    virtual filament::MaterialInstance* getMaterialInstance();

    bool isEnabled() const noexcept { return mEnabled; }
    void setEnabled(bool enabled) noexcept { mEnabled = enabled; }
    Screen* getScreen() const noexcept { return mScreen; }
    filament::View* getPostView() const noexcept { return mPostView; }
    filament::Texture* getColorTexture() const noexcept { return mColorTexture; }
    filament::RenderTarget* getRenderTarget() const noexcept { return mRenderTarget; }

protected:
    /// The material instance the quad is drawn with (the one of getMaterialInstance() after
    /// prepare() made a new texture).
    void setQuadMaterialInstance(filament::MaterialInstance* instance);

private:
    Context* mContext;
    Screen* mScreen = nullptr;           // not owned
    filament::Scene* mScene = nullptr;   // owned: holds only the quad
    filament::View* mPostView = nullptr; // owned
    filament::Camera* mCamera = nullptr; // owned, on mCameraEntity
    utils::Entity mCameraEntity;
    filament::Texture* mColorTexture = nullptr;      // owned
    filament::RenderTarget* mRenderTarget = nullptr; // owned
    filament::VertexBuffer* mVertexBuffer = nullptr; // owned
    filament::IndexBuffer* mIndexBuffer = nullptr;   // owned
    filament::Material* mMaterial = nullptr;         // owned
    utils::Entity mQuad;
    bool mEnabled = true;
};

} // namespace Tarn
