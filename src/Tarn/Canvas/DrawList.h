#pragma once

#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Core/PodArray.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace filament {
class MaterialInstance;
class Texture;
}

namespace Tarn::Impl {
template <typename T, typename I> struct Feature;
}

namespace Tarn {

class CanvasBuffer;
class Context;
class DrawList;
class Font;
class Screen;
struct CanvasCapture;
struct CanvasDrawCommand;
struct Frustum;
struct RenderableHolder;

/// The state that `pushState` saves: the three space domains, the depth flags and the layer.
struct DrawListState {
    std::int32_t shapeDomain = 0;
    std::int32_t textDomain = 0;
    std::int32_t imageDomain = 2;
    std::uint8_t depthCulling = 0;
    std::uint8_t depthWrite = 1;
    std::int32_t layer = 1;
};

/**
 * The pen position of a draw list in viewport pixels (y up), with the matrices that carry it
 * into the canvas's space domains. The visit of a screen refreshes the viewport and matrices;
 * callers set x, y and the dirty flag, then ask `get`.
 */
struct PointerRay {
    double x = 0.0;
    double y = 0.0;
    double viewportLeft = 0.0;
    double viewportBottom = 0.0;
    double viewportWidth = 0.0;
    double viewportHeight = 0.0;
    filament::math::mat4 pixelsToClip;
    filament::math::mat4 pixelsToView;
    filament::math::mat4 pixelsToWorld;
    filament::math::double4 cached{};
    float displayScale = 1.0f;
    std::uint8_t dirty = 0;

    /**
     * The pen position (x', y', z', 1) in a space domain: 3 viewport pixels, 2 clip space,
     * 0 and 1 world. Recomputed only while the dirty flag is set (the cache does not record the
     * domain): set x, y and the flag before each request.
     */
    const filament::math::double4& get(int domain);
};

/// The draw list's path: points built up by moveTo/lineTo/curves, then stroked.
struct DrawListPathBuffer {
    using double3 = filament::math::double3;

    DrawList* owner = nullptr;
    PodArray<double3> points;
    std::uint8_t closed = 0;

    DrawListPathBuffer& moveTo(const double3& p);
    /// n points evenly spaced between the last point and p, then p.
    DrawListPathBuffer& lineTo(const double3& p, int n = 0);
    /// n points of the curve from the last point, then p; with n = 0 the control points and p.
    DrawListPathBuffer& quadTo(const double3& c, const double3& p, int n);
    DrawListPathBuffer& cubicTo(const double3& c1, const double3& c2, const double3& p, int n);
    DrawListPathBuffer& markClosed();
    /// Appends the first point when there are more than 3 points and the last differs from the
    /// first by at least 2^-10 in some coordinate (unless closed already), then marks closed.
    DrawListPathBuffer& close();
    /// The path as an open polyline of the owner.
    DrawListPathBuffer& stroke();
    /// The path's points as points of the owner.
    DrawListPathBuffer& strokePoints();
};

/// A text run's record: kept by its user on the stack, holds no resources.
struct DrawListText {
    DrawList* drawList = nullptr;
    std::uint64_t user[3] = {}; // user[0]: style entries the run pushed
    std::int32_t textDomain = 0;
    std::int32_t layer = 1;
    std::uint8_t state[89] = {};
};

/// A path record with a scratch buffer of its own (one of 16 process-wide buffers handed out in
/// turn, so at most 16 paths may be alive at once without sharing storage).
struct DrawListPathScratch {
    std::vector<filament::math::double3> points;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> flags;
};
struct DrawListPath {
    DrawList* drawList = nullptr;
    double values[2] = {};
    std::int32_t shapeDomain = 0;
    std::int32_t layer = 1;
    const DrawListStyle* style = nullptr;
    DrawListPathScratch* scratch = nullptr;
};

/**
 * The immediate-style canvas of the engine (engine type 31): a node into which any part of the
 * system emits points, lines, triangles, images and text during a frame, under stacks of style
 * slots, transforms, clip volumes, fonts and states, and which turns everything into one
 * renderable at the end of the frame.
 *
 * Every push is paired with a pop in the same frame; pops take a count and return how many
 * entries they removed. The frame reset restores the base style, the default font and layer 1
 * and empties every stack except the state stack.
 *
 * Space domains (per material instance, "spaceDomain"): 0 node-local, 1 world relative to the
 * camera, 2 normalized device coordinates, 3 viewport pixels from the bottom left. Layers 0-3
 * each hold six buffers: images behind, triangles, lines, points, glyphs, images in front.
 * Main thread only.
 */
class DrawList : public Node {
public:
    using double3 = filament::math::double3;
    using mat4 = filament::math::mat4;
    using DrawCallback = std::function<void(Context*, Screen*, DrawList*)>;

    /// Buffer kinds within a layer.
    enum BufferKind : int {
        ImagesBehind = 0,
        Triangles = 1,
        Lines = 2,
        Points = 3,
        Glyphs = 4,
        ImagesInFront = 5
    };
    static constexpr int kLayerCount = 4;
    static constexpr int kBufferKinds = 6;

    /// A new canvas of the context (an engine object, ended through Context::destroy).
    static DrawList* create(Context& context);
    ~DrawList() override;

    // --- node operations ------------------------------------------------------------------
    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    /// The frame reset (and the base's prepared flag).
    void reset() override;
    /// The visit of a screen: records it, copies its view, refreshes the pen and pushes the
    /// screen's display scale.
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    /// Builds the renderable on the node's entity (automatic priority 7 for the context's
    /// global canvas, 6 for the others), then pops the display scale pushed by the visit.
    void prepare() override;
    /// CRC-32 of the buffers' vertex counts and vertex bytes, continued from the seed (of a
    /// buffer over 0xffff bytes, its last 0x8000 bytes, then its first 0x8000).
    std::uint32_t getContentHash(std::uint32_t seed) const override;

    /// What a build makes: bounds (centre, half extent; none when null), Filament priority,
    /// frustum culling, depth clearing per layer, and a capture that takes over the uploaded
    /// buffers and duplicated instances.
    struct BuildOptions {
        const double* bounds = nullptr;
        std::uint8_t priority = 6;
        std::uint8_t culling = 0;
        std::uint8_t depthClear = 0;
        CanvasCapture* capture = nullptr;
        /// The canvas buffers are handed to the upload instead of copied: for a list built once
        /// and then thrown away (the buffers are empty after the build).
        bool handOver = false;
        /// New Filament buffers hold just what is drawn, not the canvas arrays' capacity: for
        /// builds that are kept long (captured ones).
        bool exact = false;
        /// With `exact`, `handOver` and a capture: lines that lie in one plane are uploaded in
        /// their packed form (Tarn::PackedLines), about half the bytes.
        bool packLines = true;
    };
    /**
     * Runs the draw callback, merges neighbouring commands of one material, then builds one
     * renderable on the entity with a primitive per command in draw order (images behind; per
     * layer triangles, lines, points, glyphs; images in front) or removes the renderable when
     * nothing was drawn. With depth clearing, every layer starts with the context's depth-clear
     * quad, so that its geometry is depth-tested against itself only.
     */
    void build(utils::Entity entity, const BuildOptions& options);
    /// Forgets every slot's buffers without destroying them (after a captured build).
    void resetRenderables();
    /// The number of primitives of the last build.
    std::size_t primitiveCount() const noexcept;
    /// The bytes of the blocks the last build handed over (`handOver`) with buffer data.
    std::size_t handedBytes() const noexcept;
    /// The number of fonts whose canvas material instance the draw list keeps.
    std::size_t cachedFontCount() const noexcept;

    /**
     * Renderables kept outside the canvas that show with it (the plan's kept drawing): they join
     * the canvas's content, so that its scene shows them, and `stamp` (which their keeper
     * changes whenever they change) joins its content hash. Not owned; an empty list drops them.
     */
    void setKeptContent(std::span<const utils::Entity> entities, std::uint32_t stamp);
    std::size_t keptContentCount() const noexcept;
    /// The canvas glyph instance of the current font after synchronising it (null without a
    /// font or without the canvas glyph material).
    filament::MaterialInstance* textInstance();

    // --- style --------------------------------------------------------------------------------
    DrawListStyle& baseStyle() noexcept { return mBaseStyle; }
    bool pushStyleInt(int slot, std::int32_t value);
    bool pushStyleFloat(int slot, float value);
    bool pushStyleColor(int slot, std::uint32_t color);
    int pushStyle(const DrawListStyle& style);
    bool pushDisplayScale(float scale);
    int popStyle(int count);
    const DrawListStyle& style() const noexcept;
    /// The encoded style after synchronising dirty slots (what the next primitive uses).
    const DrawListEncodedStyle& encodedStyle();
    std::size_t styleStackSize() const noexcept;

    // --- transforms, clip volumes, fonts, states ----------------------------------------
    bool pushTransform(const mat4& m, bool absolute);
    int popTransform(int count);
    /// The current transform, or null when none is set.
    const mat4* transform() const noexcept;
    bool pushViewOrigin();
    bool pushScreenScale(const double3& anchor, double pixels);
    bool pushClipFromWorld();
    bool pushWorldFromClip();
    bool pushClipVolume(const mat4& m);
    int popClipVolume(int count);
    /// The current clip volume, or null when clipping is off.
    const Frustum* clipVolume() const noexcept;
    /// Makes the font current; its canvas instance is cached for the life of the draw list.
    bool pushFont(Font* font);
    int popFont(int count);
    Font* font() const noexcept;
    DrawListState& pushState(DrawListState& out);
    bool popState();
    DrawListState& getState(DrawListState& out) const;
    void applyState(const DrawListState& state);
    std::size_t stateStackSize() const noexcept;
    /// View-relative drawing: world coordinates clipped to the camera's frustum, in domain 1.
    void beginView(Screen* screen = nullptr);
    int endView();

    // --- plain settings ---------------------------------------------------------------------
    void setLayer(int layer);
    int layer() const noexcept;
    void setSpaceDomain(int domain);
    int spaceDomain() const noexcept;
    void setTextSpaceDomain(int domain);
    int textSpaceDomain() const noexcept;
    void setImageSpaceDomain(int domain);
    int imageSpaceDomain() const noexcept;
    /// For a list drawn by a view without post-processing, which writes colours as they are:
    /// its sRGB images are encoded back, so that they show their own pixel values. Off by
    /// default (a post-processed view encodes everything itself).
    void setDrawnWithoutPostProcessing(bool on);
    void setDepthCulling(bool on);
    bool depthCulling() const noexcept;
    void setDepthWrite(bool on);
    bool depthWrite() const noexcept;
    void setPriority(std::uint8_t priority);
    std::uint8_t priority() const noexcept;
    Screen* screen() const noexcept;
    /// The pen of the view record, or null while no screen has been visited.
    PointerRay* pointer() noexcept;
    const mat4& clipFromWorld() const noexcept;
    const mat4& worldFromClip() const noexcept;
    RenderableHolder* renderableSlot(int layer, int kind);
    CanvasBuffer* buffer(int layer, int kind);
    /// The instance of the triangle (0), line (1) or point (2) material of a space domain.
    filament::MaterialInstance* materialInstance(int domain, int which) const;

    DrawCallback& drawCallback() noexcept { return mCallback; }
    void setDrawCallback(DrawCallback callback) { mCallback = std::move(callback); }

    // --- paths and text runs ----------------------------------------------------------------
    DrawListPathBuffer& path() noexcept;
    DrawListPath& makePath(DrawListPath& out);
    DrawListText& makeTextRun(DrawListText& out);

    // --- primitives (the geometry goes to the current layer) ---------------------------------
    void drawPoints(const filament::math::float3* points, std::size_t count);
    void drawPoints(const double3* points, std::size_t count);
    void drawPolyline(const filament::math::float3* points, std::size_t count, bool closed);
    void drawPolyline(const double3* points, std::size_t count, bool closed);
    /// drawPolyline for each run of the points: run k ends before `runEnds[k]` and starts where
    /// run k - 1 ended (at 0 for the first). Large batches are encoded on several threads.
    void drawPolylines(const filament::math::float3* points, std::size_t pointCount,
                       const std::uint32_t* runEnds, std::size_t runCount, bool closed);
    void drawLines(const filament::math::float3* points, std::size_t count,
                   const std::uint32_t* indices, std::size_t indexCount);
    void drawLines(const double3* points, std::size_t count, const std::uint32_t* indices,
                   std::size_t indexCount);
    void drawTriangles(const filament::math::float3* points, std::size_t count,
                       const std::uint32_t* indices, std::size_t indexCount);
    void drawTriangles(const double3* points, std::size_t count, const std::uint32_t* indices,
                       std::size_t indexCount);

    /**
     * The glyphs of UTF-8 text at a point (moved by the current transform; the clip volume does
     * not apply), laid out with the current font and text style in pixels around it, so that
     * text keeps its size on screen. bounds (optional) receive the block in pixels around the
     * anchor as (centre x, y, z, half extent x, y, z).
     */
    void drawText(const char* text, std::size_t length, const double3& position,
                  double* bounds = nullptr);

    /// A plan shape: its triangles when filled (flags 4, polygon kind), its segments as
    /// polylines (flags 2; one closed ring of all vertices without segments; none for a point
    /// kind), its vertices as points (flags 1).
    void drawShape(const ::Tarn::Impl::Feature<double, std::uint32_t>& shape);
    void drawShape(const ::Tarn::Impl::Feature<float, std::uint32_t>& shape);
    /// An axis-aligned box: faces, 12 edges and 8 corners by the draw flags. Corners 0-3 lie at
    /// z = centre.z + e.z, 4-7 at centre.z - e.z; bit 0 of the corner number picks +x, bit 1 +y.
    void drawBox(const double3& centre, const double3& halfExtent);
    /// A box whose columns 0-2 are the half axes and column 3 the centre.
    void drawOrientedBox(const mat4& box);
    /// The quad c -/+ u -/+ v: fill, outline and corners by the draw flags.
    void drawQuad(const double3& centre, const double3& u, const double3& v);
    /// The outline (one open strip of five points) and the four corners of a rectangle in the
    /// plane z; never filled.
    void drawRect(double x, double y, double width, double height, double z);
    /// A circle of n segments about the unit normal: fill fan, closed outline and ring points by
    /// the draw flags. With an even n the ring starts half a step off its start vector.
    void drawCircle(const double3& centre, const double3& normal, double radius, int segments,
                    bool orientation);
    /// Filled solids (the draw flags do not apply); they return the triangle command made.
    CanvasDrawCommand* drawCone(const double3& base, const double3& apex, double radius,
                                int segments, bool orientation);
    CanvasDrawCommand* drawCylinder(const double3& base, const double3& top, double radius,
                                    int segments, bool orientation);
    /// A torus section about the unit axis from startAngle to endAngle (radians) in `steps`
    /// sweep steps, with a cross-section of `sectionPoints` points (2: a flat band).
    CanvasDrawCommand* drawTorus(const double3& centre, const double3& axis, double ringRadius,
                                 double tubeRadius, int steps, int sectionPoints, double startAngle,
                                 double endAngle, bool orientation);
    /**
     * A textured quad p, p + eu, p + ev, p + eu + ev in the image space domain, behind
     * everything (z 0.0001) or in front of everything (z 0.9999), tinted by straight r, g, b, a.
     * uv = (u0, v0, u1, v1). Neither the style, the transform nor the clip volume applies. The
     * n-th image of a frame reuses the n-th pooled material instance.
     */
    void drawImage(filament::Texture* texture, bool inFront, const filament::math::float2& position,
                   const filament::math::float2& edgeU, const filament::math::float2& edgeV,
                   const filament::math::float4& tint, const filament::math::float4& uv);
    /// The number of pooled image instances (all images of the largest frame so far).
    std::size_t imageInstanceCount() const noexcept;

    /// The 36 triangle and 24 edge indices of a box over its 8 corners.
    static const std::uint32_t* boxFaces() noexcept;
    static const std::uint32_t* boxEdges() noexcept;

protected:
    explicit DrawList(Context& context);

private:
    struct Impl;
    void frameReset();
    void forgetFont(Font* font);
    void syncFont();
    void syncStyle();
    bool pushSlot(int slot, std::uint32_t bits, int type);
    template <typename T> void drawPolylineT(const T* points, std::size_t count, bool closed);
    template <typename T> void drawLinesT(const T* points, std::size_t count,
                                          const std::uint32_t* indices, std::size_t indexCount);
    template <typename T> void drawShapeT(const ::Tarn::Impl::Feature<T, std::uint32_t>& shape);
    /// Empties the tessellation scratch and puts a ring there (the base of a cone or cylinder).
    PodArray<double3>& beginSolid(const double3& base, const double3& axis, double radius,
                                  int segments, bool orientation);
    /// Emits the tessellation scratch as filled triangles.
    CanvasDrawCommand* fillSolid();
    void drawCorners(const double3* corners, std::size_t count, const std::uint32_t* faces,
                     std::size_t faceCount, const std::uint32_t* edges, std::size_t edgeCount);
    template <typename T> void drawTrianglesT(const T* points, std::size_t count,
                                              const std::uint32_t* indices, std::size_t indexCount);

    DrawListStyle mBaseStyle;
    DrawCallback mCallback;
    std::unique_ptr<Impl> mImpl;
    std::vector<std::uint32_t> mScratchA;
    std::vector<double3> mScratchPoints;
    std::vector<std::uint32_t> mScratchB;
};

} // namespace Tarn
