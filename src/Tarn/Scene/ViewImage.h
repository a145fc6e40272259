#pragma once

#include <math/mat4.h>
#include <math/vec3.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace filament {
class IndexBuffer;
class MaterialInstance;
class VertexBuffer;
} // namespace filament

namespace Tarn {

class Context;
class Offscreen;
class Screen;

/**
 * A picture of some of a screen's content, taken with the screen's camera and shown again in
 * its place: for much that is drawn and costs the renderer a long time (the plan of a large
 * project on a software renderer), which a moving camera then only moves as a picture.
 *
 * `take` copies the screen's camera and viewport; the next drawn frame draws the content
 * into the picture (its own Filament view and scene, without post-processing, over a clear
 * transparent background, so that the picture holds what the content would have blended over
 * the screen). `place` lays out the renderable that shows it: while the camera is the one the
 * picture was taken with, a quad across the whole view that gives every pixel back as drawn;
 * once the camera moved, the picture laid on a horizontal plane, so that what lies on that
 * plane moves with the camera exactly (what lies off it moves as if it lay there). The picture
 * may see a margin beyond the view (`setMargin`), which a pan brings in; what it did not see
 * shows nothing. The renderable is culled by nobody and drawn without
 * depth, as the canvas draws. Main thread only.
 */
class ViewImage {
public:
    explicit ViewImage(Context& context);
    ~ViewImage();
    ViewImage(const ViewImage&) = delete;
    ViewImage& operator=(const ViewImage&) = delete;

    /// What the picture shows (renderables kept by others, which must outlive their use here).
    void setContent(std::span<const utils::Entity> entities);
    const std::vector<utils::Entity>& content() const noexcept { return mContent; }
    /// Takes the screen's camera and viewport for the picture; the next render draws it. False
    /// (nothing taken) for a screen without a camera or an empty viewport.
    bool take(const Screen& screen);
    /// The share of the view's width and height the picture sees beyond each of its edges, so
    /// that a pan shows what lay just outside the view until the picture is taken again (0 at
    /// construction; from the next take).
    void setMargin(double share) { mMargin = share > 0.0 ? share : 0.0; }
    /// The world-to-clip matrix of the whole picture, margins included (the view's when there
    /// are none): what the picture can show lies in its frustum.
    const filament::math::mat4& pictureClipFromWorld() const noexcept {
        return mPictureClipFromWorld;
    }
    std::uint32_t pictureWidth() const noexcept { return mPictureRegion.width; }
    std::uint32_t pictureHeight() const noexcept { return mPictureRegion.height; }
    /// Whether the screen's camera, viewport and world origin are the ones the picture was taken
    /// with (a picture is taken or pending).
    bool sameAsTaken(const Screen& screen) const;
    /// A rectangle of the picture in its pixels from its bottom left.
    struct Part {
        std::int32_t left = 0;
        std::int32_t bottom = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    /**
     * Draws only the rectangle of the picture again, with the camera it was taken with: the next
     * drawn frame clears that rectangle to the picture's clear and draws there the content whose
     * boxes, grown by `reach` pixels (how far the content's lines and points reach past its
     * boxes), meet it, cut to the rectangle; the rest of the picture is kept as it is. The
     * pixels drawn are those `take` draws there: the same camera and viewport, only the content
     * that could reach them. False (nothing pending) without a drawn picture whose camera and
     * size are the screen's, or for a rectangle outside the picture; the rectangle is cut to the
     * picture, and two before a frame are drawn as the rectangle around both.
     */
    bool retakePart(const Screen& screen, Part part, int reach);
    /// The rectangle of the picture a world box covers, grown by `grow` pixels on every side
    /// (for lines' widths and their antialiasing); the whole picture when part of the box lies
    /// behind the camera.
    Part partOf(const filament::math::double3& center, const filament::math::double3& halfExtent,
                int grow) const;
    /// Whether a picture was taken and is not drawn yet.
    bool renderPending() const noexcept { return mPending; }
    /// Parts drawn as parts so far (a part that could not be is drawn as the whole picture),
    /// and the drawings the last of them drew.
    std::uint64_t partsDrawn() const noexcept { return mPartsDrawn; }
    std::size_t partDrawings() const noexcept { return mPartContent.size(); }
    /// Whether only a part is pending (`retakePart`).
    bool partPending() const noexcept { return mPending && mPartPending; }
    /// Inside a frame, before the screen renders: draws the picture when one is pending.
    void renderInFrame();
    /// Lays out the renderable for the screen's present camera; `planeHeight` is the height of
    /// the horizontal plane (world y) the picture moves with. True when the camera is the one the
    /// picture was taken with.
    bool place(const Screen& screen, double planeHeight);
    /// Whether the last place laid the picture out around the context's present world origin
    /// (its points are kept relative to it: once the origin moved, the picture is placed again).
    bool placedAtOrigin() const noexcept;

    /// The entity that shows the picture (no renderable before the first place).
    utils::Entity entity() const noexcept { return mEntity; }
    /// Whether the picture has been taken and drawn at least once.
    bool drawn() const noexcept { return mDrawn; }
    /// The world-to-clip matrix of the camera the picture was taken with (of the view, without
    /// the margins).
    const filament::math::mat4& takenClipFromWorld() const noexcept { return mTakenClipFromWorld; }
    /// The view's size the picture was taken at.
    std::uint32_t width() const noexcept { return mWidth; }
    std::uint32_t height() const noexcept { return mHeight; }
    /// The offscreen that draws the picture (null before the first take), for tests.
    Offscreen* offscreen() const noexcept { return mOffscreen.get(); }

    /// Draws the pictures of the context taken since its last drawn frame (its render queue
    /// calls this inside the frame).
    static void RenderWaiting(Context& context);
    /// How many pictures of the context's views have been drawn so far: what a view shows
    /// changes with it although no node of its scene did.
    static std::uint64_t DrawnPictures(const Context& context);

    /// Grid steps across the picture when it lies on the plane.
    static constexpr int kGridSteps = 24;

private:
    /// A rectangle of the view in pixels from its bottom left, as Filament's viewports are (it
    /// may reach past the view).
    struct Region {
        std::int32_t left = 0;
        std::int32_t bottom = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    void ensureRenderable();
    /// Draws the pending part: its rectangle cleared, then the content that meets it. False,
    /// nothing drawn, when the part cannot be drawn as the whole picture draws it.
    bool renderPart();
    /// Takes a picture of the rectangle of the view (the view and its margins).
    bool takeWithin(const Screen& screen, Region within);
    /// Waits in the context's render queue for the next drawn frame.
    void post();
    void upload(std::size_t vertexCount, std::size_t indexCount);

    Context& mContext;
    std::unique_ptr<Offscreen> mOffscreen;
    std::vector<utils::Entity> mContent;
    std::vector<utils::Entity> mInScene; // what the offscreen's scene holds
    utils::Entity mEntity;
    filament::VertexBuffer* mVertices = nullptr;
    filament::IndexBuffer* mIndices = nullptr;
    filament::MaterialInstance* mInstance = nullptr;
    std::vector<float> mVertexData; // position (3), taken clip (4)
    std::vector<std::uint32_t> mIndexData;
    filament::math::mat4 mTakenClipFromWorld{1.0};
    filament::math::mat4 mPictureClipFromWorld{1.0};
    filament::math::mat4 mPictureWorldFromClip{1.0};
    filament::math::mat4 mPictureProjection{1.0};
    filament::math::mat4 mTakenModel{1.0};
    filament::math::mat4 mTakenProjection{1.0};
    double mTakenNear = 0.1;
    double mTakenFar = 100.0;
    filament::math::double3 mPlacedOrigin{0.0};
    filament::math::double3 mTakenOrigin{0.0};
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    Region mPictureRegion; // what the texture holds, in the view's pixels
    double mMargin = 0.0;
    Part mPart; // what a pending part retake draws
    int mPartReach = 0;
    std::uint64_t mPartsDrawn = 0;
    std::vector<utils::Entity> mPartContent; // what the part's pass draws
    std::vector<Part> mPartCovers;           // the rectangles they cover
    std::vector<double> mPartDepths;         // their centres' distances along the view
    bool mPending = false;
    bool mPartPending = false;
    bool mDrawn = false;
    bool mHasRenderable = false;
    bool mPosted = false; // waits in the render queue
    bool mPlaced = false;
};

} // namespace Tarn
