/*
 * Records drawing calls as vertices, indices and commands in one CPU buffer per layer and kind,
 * then turns them into the primitives of one Filament renderable. A draw call picks the buffer of
 * the current layer, the material instance of the current space domain and the encoded current
 * style, and appends its geometry there. Pushed settings live on undo stacks, and values derived
 * from them are refreshed lazily through change flags. A frame has a fixed order: frameReset()
 * empties the buffers, update() stores the view and pushes the display scale, prepare() builds and
 * pops that scale.
 */
#include "Tarn/Canvas/DrawList.h"

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/CanvasTextLayout.h"
#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/DepthClearQuad.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/RenderableHolder.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewState.h"

#include "Embedded/MaterialCanvasFontEncode.h"
#include "Embedded/MaterialCanvasImage.h"
#include "Embedded/MaterialCanvasLineEncode.h"
#include "Embedded/MaterialCanvasPointEncode.h"
#include "Embedded/MaterialCanvasTriangle.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <span>

namespace Tarn {

using namespace filament::math;

namespace {

// The instances that draw one space domain. A member stays null when its material could not be
// built or the context has no engine, so users test each before touching it.
struct MaterialTriple {
    filament::MaterialInstance* triangle = nullptr;
    filament::MaterialInstance* line = nullptr;
    filament::MaterialInstance* point = nullptr;
};

// One undo step of the style stack: the slot and the raw bits it held before the push. Undoing in
// reverse order also restores a slot that was pushed several times.
struct StyleEntry {
    std::int32_t slot;
    std::uint32_t previous;
};

// Two triangles per face over eight corners numbered by bits: bit 0 selects the side along the
// first axis, bit 1 along the second, bit 2 along the third. drawBox() and drawOrientedBox() must
// number their corners this way.
constexpr std::uint32_t kBoxFaces[36] = {0, 1, 2, 2, 1, 3,  // (0, 1, 2, 3)
                                         6, 7, 4, 4, 7, 5,  // (6, 7, 4, 5)
                                         4, 0, 6, 6, 0, 2,  // (4, 0, 6, 2)
                                         1, 5, 3, 3, 5, 7,  // (1, 5, 3, 7)
                                         4, 5, 0, 0, 5, 1,  // (4, 5, 0, 1)
                                         2, 3, 6, 6, 3, 7}; // (2, 3, 6, 7)
// The twelve edges as index pairs; the two corners of an edge differ in exactly one bit, as 1
// (001) and 5 (101) do.
constexpr std::uint32_t kBoxEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 0, 4, 1, 5,
                                         2, 6, 3, 7, 4, 5, 5, 7, 7, 6, 6, 4};

// The vertex layout of each buffer kind, indexed by the kind's number. The order has to follow the
// kinds, because the draw functions write vertex structures of a fixed type into the buffer they
// pick by kind.
constexpr CanvasLayout kLayouts[DrawList::kBufferKinds] = {
        CanvasLayout::Image, CanvasLayout::Triangle, CanvasLayout::Line,
        CanvasLayout::Point, CanvasLayout::Glyph,    CanvasLayout::Image};

filament::Material* CanvasMaterial(Context& context, const char* name,
                                   std::span<const std::byte> package, int spaceDomain) {
    return CanvasUploader::findOrBuildMaterial(context, name, package, spaceDomain);
}

// The atlas and unit range of a font on a glyph instance ("::canvas_font_encode").
void SetFontParameters(filament::MaterialInstance& instance, Font& font) {
    const filament::Material* material = instance.getMaterial();
    // Filament rejects a parameter the material does not declare, so each one is asked for first.
    // A font without an atlas texture leaves the sampler as it is.
    if (font.atlasTexture() && material->hasParameter("atlas")) {
        using filament::TextureSampler;
        TextureSampler sampler(TextureSampler::MinFilter::LINEAR,
                               TextureSampler::MagFilter::LINEAR);
        // Clamping keeps linear filtering at the atlas border from mixing in texels of the
        // opposite edge.
        sampler.setWrapModeS(TextureSampler::WrapMode::CLAMP_TO_EDGE);
        sampler.setWrapModeT(TextureSampler::WrapMode::CLAMP_TO_EDGE);
        instance.setParameter("atlas", font.atlasTexture(), sampler);
    }
    if (material->hasParameter("unitRange") && font.atlasWidth() > 0.0f) {
        // Divides the distance range by the atlas size per axis: a range of 4 in an atlas of 512
        // by 256 gives (0.0078125, 0.015625). The width test above avoids the division for a font
        // that has no atlas size yet.
        const float range = font.metrics().distanceRange;
        instance.setParameter("unitRange",
                              float2(range / font.atlasWidth(), range / font.atlasHeight()));
    }
}

// The process-wide scratch buffers of path records, handed out in turn.
std::array<DrawListPathScratch, 16>& PathScratch() {
    // A function-local static, so it is built on first use and its construction is thread-safe.
    static std::array<DrawListPathScratch, 16> scratch;
    return scratch;
}
// Counts the paths made by all draw lists together; makePath() takes it modulo 16. The seventeenth
// path therefore gets the scratch of the first again, and a path's scratch content holds only
// until sixteen more have been made. The wrap at 2^32 does no harm, as that is a multiple of 16.
std::atomic<std::uint32_t> gNextPathScratch{0};

} // namespace

// --- implementation record --------------------------------------------------------------------

struct DrawList::Impl {
    Context* context = nullptr;
    filament::Engine* engine = nullptr;
    // The space domains, each 0 to 3. The shape domain selects the material triple, the text
    // domain goes into the encoded text style, and the image domain is set on each image's
    // instance when it is drawn.
    std::int32_t shapeDomain = 0;
    std::int32_t textDomain = 0;
    std::int32_t imageDomain = 2;
    bool withoutPostProcessing = false;
    // One triple per space domain: the domain is an instance parameter, so shapes of different
    // domains cannot share an instance within a build.
    MaterialTriple triples[4];
    // Borrowed from fontInstances for the current font; null without a font, engine or glyph
    // material. Read it through textInstance(), which brings it up to date first.
    filament::MaterialInstance* textInstance = nullptr;
    filament::Material* imageMaterial = nullptr;
    // A pool owned by the list. The first imagesUsed entries belong to images of the current
    // frame; the pool grows to the largest number of images drawn in a frame and is reused
    // afterwards.
    std::vector<filament::MaterialInstance*> imageInstances;
    std::size_t imagesUsed = 0;
    // One owned glyph instance per font, made when the font first becomes current in syncFont().
    // forgetFont() has to drop the entry when the font is released, since the key is a bare
    // pointer.
    tsl::robin_map<Font*, filament::MaterialInstance*> fontInstances{16};
    CanvasUploader::DuplicateMap duplicates{16};
    std::vector<StyleEntry> styleStack;
    std::vector<mat4> transformStack;
    std::vector<mat4> clipStack;
    std::vector<Font*> fontStack;
    // The style in force, as raw slots. Paths made by makePath() point at this object, so they see
    // later pushes and pops.
    DrawListStyle current;
    // Null while no transform is pushed, else the address of transformStorage. The draw calls use
    // null as the sign that points can be appended without conversion; clip works the same way
    // with clipStorage.
    mat4* transform = nullptr;
    Frustum* clip = nullptr;
    Font* font = nullptr;
    mat4 transformStorage;
    Frustum clipStorage;
    // The packed form of the current style that goes into vertices. It is valid only while
    // styleChanged is 0, so a draw call runs syncStyle() before reading it.
    DrawListEncodedStyle encoded;
    // A flat table indexed by layer * kBufferKinds + kind; slots runs parallel to it and holds the
    // Filament buffers for the same index.
    std::vector<CanvasBuffer> layers;
    // Scratch space: circles and solids build their points and indices in its shape arrays before
    // copying them into a layer. It is not part of the layers and is not uploaded.
    CanvasBuffer tessellation{CanvasLayout::Triangle};
    std::int32_t layer = 1;
    DrawListPathBuffer path;
    std::vector<RenderableHolder> slots;
    // The view record.
    mat4 clipFromWorld;
    mat4 worldFromClip;
    PointerRay pointer;
    Screen* screen = nullptr;
    ViewState view;
    double viewportWidth = 0.0;
    std::uint8_t styleChanged = 1;
    std::uint8_t fontChanged = 1;
    std::uint8_t transformChanged = 1;
    std::uint8_t clipChanged = 1;
    // Null until the first text is drawn without a font of its own, and null again after that font
    // is released.
    Font* defaultFont = nullptr;
    std::vector<DrawListState> stateStack;
    std::uint8_t depthCulling = 0;
    std::uint8_t depthWrite = 1;
    // 255 means that no priority was chosen. setPriority() stores at most 7, so prepare() can tell
    // the two apart by testing for less than 128.
    std::uint8_t priority = 255;
    // The number of primitives in the last build, kept so that the next build can report them to
    // the context as released.
    std::size_t primitives = 0;
    std::size_t handedBytes = 0;        // by the last build
    std::vector<utils::Entity> content; // empty, or the own entity then the kept renderables
    // Mixed into the content hash while kept renderables exist, so that new kept content changes
    // the hash even though it has no vertices in the layers.
    std::uint32_t keptStamp = 0;

    // The buffer of the current layer for a kind. The reference goes to the layer that is current
    // now; a later setLayer() does not move it.
    CanvasBuffer& buffer(int kind) {
        return layers[static_cast<std::size_t>(layer) * kBufferKinds + kind];
    }
    const MaterialTriple& triple() const { return triples[shapeDomain & 3]; }
};

// --- PointerRay -------------------------------------------------------------------------------

const double4& PointerRay::get(int domain) {
    if (dirty) {
        // The pointer is taken relative to the viewport's lower left corner, because the pixel
        // matrices built in update() start there.
        const double4 p(x - viewportLeft, y - viewportBottom, 0.9999, 1.0);
        if (domain == 3) {
            cached = p;
        } else {
            // Domain 2 ends in clip space, the other domains that reach this line in world space.
            // The division by w is needed because the world matrix contains an inverse projection.
            const double4 q = (domain == 2 ? pixelsToClip : pixelsToWorld) * p;
            cached = double4(q.xyz / q.w, 1.0);
        }
        dirty = 0;
    }
    return cached;
}

// --- path buffer ------------------------------------------------------------------------------

DrawListPathBuffer& DrawListPathBuffer::moveTo(const double3& p) {
    // Starting a path discards the points of the previous one: the buffer holds a single run at a
    // time.
    closed = 0;
    points.clear();
    points.push(p);
    return *this;
}

// Adds a straight segment with n evenly spaced points between its ends: n = 3 puts them at 1/4,
// 2/4 and 3/4. On an empty path there is no start to draw from, so the point becomes the start.
DrawListPathBuffer& DrawListPathBuffer::lineTo(const double3& p, int n) {
    if (points.empty()) return moveTo(p);
    // Taken by value: the loop appends to the same array, so a reference could go stale and back()
    // would move along.
    const double3 from = points.back();
    for (int i = 1; i <= n; ++i) points.push(mix(from, p, double(i) / double(n + 1)));
    points.push(p);
    return *this;
}

// Adds a quadratic Bezier curve sampled at n inner parameters. With n = 1 the single sample at t =
// 0.5 is p0/4 + c/2 + p/4.
DrawListPathBuffer& DrawListPathBuffer::quadTo(const double3& c, const double3& p, int n) {
    if (points.empty()) return moveTo(p);
    const double3 p0 = points.back();
    // Without inner samples the control point itself is added, which turns the curve into its
    // control polygon.
    if (n == 0) points.push(c);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / double(n + 1), s = 1.0 - t;
        points.push(s * s * p0 + 2.0 * s * t * c + t * t * p);
    }
    points.push(p);
    return *this;
}

// The cubic counterpart of quadTo(), with the same start rule and the control polygon for n = 0.
// With n = 1 the sample weighs its four points 1/8, 3/8, 3/8 and 1/8.
DrawListPathBuffer& DrawListPathBuffer::cubicTo(const double3& c1, const double3& c2,
                                                const double3& p, int n) {
    if (points.empty()) return moveTo(p);
    const double3 p0 = points.back();
    if (n == 0) {
        points.push(c1);
        points.push(c2);
    }
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / double(n + 1), s = 1.0 - t;
        points.push(s * s * s * p0 + 3.0 * s * s * t * c1 + 3.0 * s * t * t * c2 + t * t * t * p);
    }
    points.push(p);
    return *this;
}

// Sets the flag without adding a point. A close() that follows finds the path closed already and
// appends nothing either.
DrawListPathBuffer& DrawListPathBuffer::markClosed() {
    closed = 1;
    return *this;
}

// Closes the run by repeating its first point, unless the end already lies within the tolerance of
// it on all three axes; this avoids a segment of almost no length.
DrawListPathBuffer& DrawListPathBuffer::close() {
    if (!closed && points.count > 3) {
        constexpr double kTolerance = 0.0009765625; // 2^-10
        const double3 d = points.back() - points[0];
        if (std::abs(d.x) >= kTolerance || std::abs(d.y) >= kTolerance ||
            std::abs(d.z) >= kTolerance) {
            // Copied before the push, so the value stays good even if appending moves the array.
            const double3 first = points[0];
            points.push(first);
        }
    }
    closed = 1;
    return *this;
}

// Always drawn as an open polyline: the closing segment comes from the repeated point that close()
// added, not from the closed flag. A path without an owner draws nothing.
DrawListPathBuffer& DrawListPathBuffer::stroke() {
    if (owner) owner->drawPolyline(points.data, points.count, false);
    return *this;
}

DrawListPathBuffer& DrawListPathBuffer::strokePoints() {
    if (owner) owner->drawPoints(points.data, points.count);
    return *this;
}

// --- construction -----------------------------------------------------------------------------

DrawList* DrawList::create(Context& context) { return new DrawList(context); }

// Works without an engine too: the buffers and stacks are then set up as usual, but no material
// instances exist and build() stops before it makes a renderable.
DrawList::DrawList(Context& context)
    : Node(context, ENGINE_TYPE_DRAWLIST), mImpl(std::make_unique<Impl>()) {
    Impl& d = *mImpl;
    d.context = &context;
    d.engine = context.getEngine();
    attachTransform(); // the list draws on the node's own entity
    resetEveryFrame(); // each frame draws from the base style again
    d.duplicates.max_load_factor(0.5f);
    d.fontInstances.max_load_factor(0.5f);
    d.path.owner = this;
    // Reserved in full so that filling the tables below does not move the buffers and holders
    // already made.
    d.layers.reserve(kLayerCount * kBufferKinds);
    d.slots.reserve(kLayerCount * kBufferKinds);
    for (int l = 0; l < kLayerCount; ++l) {
        for (int k = 0; k < kBufferKinds; ++k) {
            d.layers.emplace_back(kLayouts[k]);
            d.slots.emplace_back(d.engine);
            // The primitives of every slot go into the renderable on the node's entity. A holder
            // that kept this ownership bit would destroy that entity along with itself.
            d.slots.back().ownership &= ~OWN_ENTITIES; // the node's own entity
        }
    }
    // Text is drawn with the context's default font, fetched by the first text drawn (decoding
    // its atlas with every canvas would slow every context's start).
    d.defaultFont = nullptr;
    // Needs the layers to exist and the default font to be set. With a null font, syncFont() only
    // clears the text instance, so no font is decoded here.
    frameReset();
    // A released font leaves every reference the canvas keeps to it.
    Font::addReleaseListener(context, this, [this](Font* font) { forgetFont(font); });

    if (!d.engine) return;
    d.imageMaterial = CanvasMaterial(context, "::canvas_image", Embedded::MaterialCanvasImage(), 2);
    filament::Material* point = CanvasMaterial(context, "::canvas_point_encode",
                                               Embedded::MaterialCanvasPointEncode(), 0);
    filament::Material* line = CanvasMaterial(context, "::canvas_line_encode",
                                              Embedded::MaterialCanvasLineEncode(), 0);
    filament::Material* triangle =
            CanvasMaterial(context, "::canvas_triangle", Embedded::MaterialCanvasTriangle(), 0);
    // The instances of one material differ in their domain parameter. The depth settings match the
    // initial depthCulling 0 and depthWrite 1 of the record; later changes go through the setters,
    // which keep both sides equal.
    for (int domain = 0; domain < 4; ++domain) {
        MaterialTriple& t = d.triples[domain];
        t.triangle = triangle ? triangle->createInstance() : nullptr;
        t.line = line ? line->createInstance() : nullptr;
        t.point = point ? point->createInstance() : nullptr;
        for (filament::MaterialInstance* mi : {t.triangle, t.line, t.point}) {
            if (!mi) continue;
            mi->setParameter("spaceDomain", std::int32_t(domain));
            mi->setDepthCulling(false);
            mi->setDepthWrite(true);
        }
    }
}

// Removes all uses of a font that is being released: its glyph instance, the default and current
// font, and the saved entries of the font stack. The stack keeps its length, so pending popFont()
// calls still match their pushes.
void DrawList::forgetFont(Font* font) {
    Impl& d = *mImpl;
    auto cached = d.fontInstances.find(font);
    if (cached != d.fontInstances.end()) {
        // Compared while the map entry still exists; afterwards textInstance would point at a
        // destroyed instance.
        if (d.textInstance == cached->second) d.textInstance = nullptr;
        if (d.engine) d.engine->destroy(cached->second);
        d.fontInstances.erase(cached);
    }
    // Comes before the replacements below, which fall back on the default font: if that is the one
    // being released, they must receive null.
    if (d.defaultFont == font) d.defaultFont = nullptr;
    if (d.font == font) {
        d.font = d.defaultFont;
        d.fontChanged = 1;
    }
    for (Font*& saved : d.fontStack) {
        if (saved == font) saved = d.defaultFont;
    }
}

// The release listener goes first because its callback captures this object.
DrawList::~DrawList() {
    Impl& d = *mImpl;
    if (d.context) Font::removeReleaseListener(*d.context, this);
    if (d.engine) {
        // The renderable goes first: it refers to the instances destroyed below.
        d.engine->getRenderableManager().destroy(getEntity());
        for (MaterialTriple& t : d.triples) {
            for (filament::MaterialInstance* mi : {t.triangle, t.line, t.point}) {
                if (mi) d.engine->destroy(mi);
            }
        }
        for (auto& [font, mi] : d.fontInstances) d.engine->destroy(mi);
        for (filament::MaterialInstance* mi : d.imageInstances) d.engine->destroy(mi);
    }
}

// --- node operations --------------------------------------------------------------------------

const utils::Entity* DrawList::getContent() const {
    // Returns an array of getContentCount() entities. Without kept content the node itself, which
    // is an entity, serves as an array of one.
    std::vector<utils::Entity>& content = mImpl->content;
    if (content.empty()) return static_cast<const utils::Entity*>(this);
    // The own entity is written anew on each call, so the first element is current even if the
    // node's entity has changed since setKeptContent().
    content.front() = static_cast<const utils::Entity&>(*this);
    return content.data();
}

std::size_t DrawList::getContentCount() const {
    return mImpl->content.empty() ? 1 : mImpl->content.size();
}

// Replaces the kept renderables that are shown along with the list's own. An empty span returns to
// the plain state, in which getContent() gives just the node. The entities are copied; the list
// does not destroy them.
void DrawList::setKeptContent(std::span<const utils::Entity> entities, std::uint32_t stamp) {
    std::vector<utils::Entity>& content = mImpl->content;
    content.clear();
    mImpl->keptStamp = stamp;
    if (entities.empty()) return;
    content.reserve(entities.size() + 1);
    // A place for the list's own entity, which getContent() expects at the front and
    // keptContentCount() subtracts.
    content.push_back(static_cast<const utils::Entity&>(*this));
    content.insert(content.end(), entities.begin(), entities.end());
}

std::size_t DrawList::keptContentCount() const noexcept {
    return mImpl->content.empty() ? 0 : mImpl->content.size() - 1;
}

void DrawList::reset() {
    Node::reset();
    frameReset();
}

// Returns to the base style, no transform, no clip volume and the default font, and empties the
// buffers. The space domains and the depth settings are not touched and so carry over into the
// next frame.
void DrawList::frameReset() {
    Impl& d = *mImpl;
    std::memcpy(d.current.slots, mBaseStyle.slots, sizeof d.current.slots);
    // All slots are marked as changed because they were overwritten directly and not through
    // store(); the following syncStyle() then encodes the whole style.
    std::memset(d.current.dirty, 1, sizeof d.current.dirty);
    d.styleChanged = 1;
    syncStyle();
    d.transform = nullptr;
    d.clip = nullptr;
    d.font = d.defaultFont;
    d.fontChanged = 1;
    syncFont();
    d.styleStack.clear();
    d.transformStack.clear();
    d.clipStack.clear();
    d.fontStack.clear();
    // Layer 1 is the starting layer, which leaves layer 0 free for drawing beneath the rest.
    d.layer = 1;
    for (CanvasBuffer& b : d.layers) b.clear();
    // Gives the pooled image instances back for reuse. The commands that named them were cleared
    // on the line above.
    d.imagesUsed = 0;
}

// Takes a copy of the visitor's view, so that drawing between here and prepare() works with one
// consistent set of matrices. Without a screen nothing is changed or pushed.
void DrawList::update(float, SceneVisitor& visitor) {
    Impl& d = *mImpl;
    Screen* screen = visitor.getScreen();
    if (!screen) return;
    d.screen = screen;
    d.view = visitor.viewCache.viewState;
    d.viewportWidth = visitor.viewCache.viewport[2];
    d.clipFromWorld = d.view.viewProjection;
    d.worldFromClip = d.view.clipToWorld;

    PointerRay& pen = d.pointer;
    float left, bottom, width, height;
    screen->getViewportValues(left, bottom, width, height);
    pen.x = pen.y = 0.0;
    pen.viewportLeft = left;
    pen.viewportBottom = bottom;
    pen.viewportWidth = width;
    pen.viewportHeight = height;
    // Maps viewport pixels to clip coordinates: scale by 2 / size, then move by -1. In a viewport
    // 800 wide, pixel 400 becomes 400 * 2 / 800 - 1 = 0. An empty viewport gets a scale of 0
    // instead of a division by zero.
    mat4 toClip;
    toClip[0][0] = width > 0.0f ? 2.0 / width : 0.0;
    toClip[1][1] = height > 0.0f ? 2.0 / height : 0.0;
    toClip[3][0] = -1.0;
    toClip[3][1] = -1.0;
    pen.pixelsToClip = toClip;
    if (const Camera* camera = screen->getCamera()) {
        // Read from right to left: pixel to clip, then through the inverse projection to view
        // space; the next line adds the camera's model matrix to reach world space.
        pen.pixelsToView = camera->getInverseProjectionMatrix() * toClip;
        pen.pixelsToWorld = camera->getModelMatrix() * pen.pixelsToView;
    }
    pen.displayScale = screen->getScreenScale();
    // Makes the next get() compute the pointer again from the new matrices.
    pen.dirty = 1;
    // Stays on the style stack for the whole frame; prepare() pops it.
    pushDisplayScale(screen->getScreenScale());
}

// Builds the frame's renderable on the node's entity, then takes off the display scale that
// update() pushed.
void DrawList::prepare() {
    Impl& d = *mImpl;
    BuildOptions options;
    // A chosen priority wins. Otherwise the context's global canvas gets 7 and other lists 6, and
    // since Filament draws higher numbers later, the global canvas comes out on top.
    options.priority =
            d.priority < 128 ? d.priority : (d.context->getGlobalCanvas() == this ? 7 : 6);
    options.depthClear = d.depthCulling;
    build(getEntity(), options);
    popStyle(1);
}

namespace {

// Folds every command into the nearest earlier surviving one of the same type and instance.
void MergeCommands(PodArray<CanvasDrawCommand>& commands) {
    // Compacts in place: kept never exceeds i, so writing a surviving command cannot overwrite one
    // that is still to be read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < commands.count; ++i) {
        CanvasDrawCommand& c = commands[i];
        if (kept > 0) {
            CanvasDrawCommand& last = commands[kept - 1];
            // Only the last surviving command is a candidate, and its index range must end where
            // this one begins, so the draw order is kept. Offset 0 with 6 indices followed by
            // offset 6 with 12 becomes one command of 18 indices.
            if (last.primitiveType == c.primitiveType &&
                last.materialInstance == c.materialInstance &&
                last.indexOffset + last.indexCount == c.indexOffset) {
                last.indexCount += c.indexCount;
                last.maxVertex = c.maxVertex;
                last.minVertex = std::min(last.minVertex, c.minVertex);
                continue;
            }
        }
        commands[kept++] = c;
    }
    commands.count = kept;
}

} // namespace

// Builds or replaces the renderable on the given entity from all layers. The primitive count has
// to be known before the builder is made, so the commands are merged and counted first and added
// afterwards.
void DrawList::build(utils::Entity entity, const BuildOptions& options) {
    Impl& d = *mImpl;
    // Runs before anything is counted, because the callback may still draw into this list. It is
    // called even when there is no engine.
    if (mCallback) mCallback(d.context, d.screen, this);
    if (!d.engine) return;
    std::size_t count = 0;
    for (CanvasBuffer& b : d.layers) {
        MergeCommands(b.commands);
        // Counts by the uploader's rule: a buffer without vertices or indices adds no primitive.
        if (b.vertexCount() && b.indices.count) count += b.commands.count;
    }
    // A list that draws nothing needs no depth clearing either; otherwise one quad is added for
    // each layer.
    const DepthClearQuad* clear =
            options.depthClear && count ? DepthClearQuad::get(*d.context) : nullptr;
    if (clear) count += kLayerCount;
    // Removing the renderable or building over it destroys the primitives it had.
    const std::size_t released = d.primitives;
    d.primitives = count;
    d.handedBytes = 0;
    filament::RenderableManager& rm = d.engine->getRenderableManager();
    // With nothing to draw, the old renderable is removed rather than left showing the previous
    // frame.
    if (count == 0) {
        rm.destroy(entity);
        if (released) d.context->noteReleasedPrimitives(released);
        return;
    }
    filament::RenderableManager::Builder builder(count);
    // Filament knows the priorities 0 to 7, so larger values are cut to 7.
    builder.priority(options.priority > 7 ? 7 : options.priority)
            .culling(options.culling != 0)
            .receiveShadows(false)
            .castShadows(false);
    if (options.bounds) {
        // Six numbers: the centre of the box, then its half extents. Filament accepts a renderable
        // without a box only if it is not culled and takes no part in shadows, so a build with
        // culling on has to pass bounds.
        const double* b = options.bounds;
        builder.boundingBox(
                {{float(b[0]), float(b[1]), float(b[2])}, {float(b[3]), float(b[4]), float(b[5])}});
    }
    // Duplicates are made once per instance and build. An entry left from an earlier build would
    // hand out an instance that now belongs to the earlier capture's caller.
    d.duplicates.clear();
    CanvasUploader uploader(
            *d.engine, builder, d.duplicates, options.capture,
            [&d](filament::MaterialInstance* source) {
                // Filament 1.9 cannot copy an instance: a fresh one of the same material takes
                // over the values the canvas sets on its instances.
                const filament::Material* material = source->getMaterial();
                filament::MaterialInstance* copy = material->createInstance(source->getName());
                std::int32_t domain = 0;
                // The domain of a shape instance is found from the triple that holds it, since the
                // triples are built with one entry per domain.
                for (int i = 0; i < 4; ++i) {
                    const MaterialTriple& t = d.triples[i];
                    if (source == t.triangle || source == t.line || source == t.point) domain = i;
                }
                if (material->hasParameter("spaceDomain"))
                    copy->setParameter("spaceDomain", domain);
                // A glyph instance also takes its font's atlas.
                for (const auto& [font, instance] : d.fontInstances) {
                    if (instance == source) SetFontParameters(*copy, *font);
                }
                copy->setParameter("color", float4(1.0f));
                copy->setParameter("opacity", 1.0f);
                if (material->hasParameter("packing")) copy->setParameter("packing", float4(0.0f));
                // The depth settings come from the list's present values, so a duplicate behaves
                // as the shape instances do at this moment.
                copy->setDepthCulling(d.depthCulling != 0);
                copy->setDepthWrite(d.depthWrite != 0);
                return copy;
            });
    uploader.setPackLines(options.packLines);
    auto add = [&](int layer, int kind) {
        const std::size_t i = static_cast<std::size_t>(layer) * kBufferKinds + kind;
        uploader.addBuffer(d.layers[i], d.slots[i], options.handOver, options.exact);
    };
    // The order of these loops is the painting order, as each primitive's blend order is its
    // running number: images behind of all layers, then layer by layer the shapes and glyphs, then
    // all images in front.
    for (int l = 0; l < kLayerCount; ++l) add(l, ImagesBehind);
    for (int l = 0; l < kLayerCount; ++l) {
        // Clearing the depth before each layer keeps depth written by a lower layer from hiding a
        // higher one.
        if (clear) {
            const RenderableHolder& q = clear->holder();
            uploader.addPrimitive(filament::RenderableManager::PrimitiveType::TRIANGLES,
                                  q.vertexBuffer, q.indexBuffer, 0, 0, 3, 6, q.materialInstance);
        }
        // Fills lie under lines, lines under points, and text is on top within its layer.
        for (int k : {Triangles, Lines, Points, Glyphs}) add(l, k);
    }
    for (int l = 0; l < kLayerCount; ++l) add(l, ImagesInFront);
    builder.build(*d.engine, entity);
    // Reported only after the build has replaced the old renderable, because until then its
    // primitives still exist.
    if (released) d.context->noteReleasedPrimitives(released);
    d.handedBytes = uploader.handedBytes();
    d.context->noteHandedOver(d.handedBytes);
}

// Empties the Filament side of each slot while the recorded canvas data stays. The ownership bit
// is cleared again after the reset, so that a slot does not claim the node's entity.
void DrawList::resetRenderables() {
    for (RenderableHolder& slot : mImpl->slots) {
        slot.reset();
        slot.ownership &= ~OWN_ENTITIES;
    }
}

std::size_t DrawList::primitiveCount() const noexcept { return mImpl->primitives; }

std::size_t DrawList::handedBytes() const noexcept { return mImpl->handedBytes; }

std::size_t DrawList::cachedFontCount() const noexcept { return mImpl->fontInstances.size(); }

// Gives the glyph instance of the current font. This is where the default font is fetched, so
// drawText() has to call it before it reads the font.
filament::MaterialInstance* DrawList::textInstance() {
    Impl& d = *mImpl;
    // An empty font stack is required as well: a null font that was pushed on purpose stays null
    // and is not replaced by the default.
    if (!d.defaultFont && !d.font && d.fontStack.empty() && d.engine) {
        // The default font is decoded by the first text drawn, not with every canvas.
        d.defaultFont = d.context->defaultFont();
        d.font = d.defaultFont;
        d.fontChanged = 1;
    }
    syncFont();
    return d.textInstance;
}

// Brings textInstance in line with the current font. The flag is cleared at the start, so a
// failure is not tried again until the font changes.
void DrawList::syncFont() {
    Impl& d = *mImpl;
    if (!d.fontChanged) return;
    d.fontChanged = 0;
    Font* font = d.font;
    if (!font || !d.engine) {
        d.textInstance = nullptr;
        return;
    }
    // Must come before SetFontParameters(), which reads the atlas texture and its size.
    if (!font->isPrepared()) font->prepare();
    // Returning to a font used before costs one lookup; its instance already has the parameters
    // set.
    auto cached = d.fontInstances.find(font);
    if (cached != d.fontInstances.end()) {
        d.textInstance = cached->second;
        return;
    }
    filament::Material* material = CanvasMaterial(*d.context, "::canvas_font_encode",
                                                  Embedded::MaterialCanvasFontEncode(), 0);
    if (!material) {
        d.textInstance = nullptr;
        return;
    }
    filament::MaterialInstance* mi = material->createInstance();
    SetFontParameters(*mi, *font);
    d.fontInstances.emplace(font, mi);
    d.textInstance = mi;
}

// A checksum over the vertices of all layers and the stamp of the kept content, chained through
// the seed. Indices, commands and material parameters are not part of it, and empty buffers are
// skipped.
std::uint32_t DrawList::getContentHash(std::uint32_t seed) const {
    std::uint32_t h = seed;
    if (!mImpl->content.empty()) {
        const std::uint32_t kept[2] = {mImpl->keptStamp, std::uint32_t(mImpl->content.size())};
        h = computeCrc32(h, kept, sizeof kept);
    }
    for (const CanvasBuffer& b : mImpl->layers) {
        const std::uint64_t vertices = b.vertexCount();
        if (!vertices) continue;
        // The count goes in ahead of the bytes, so the same byte stream split differently between
        // buffers gives a different input.
        h = computeCrc32(h, &vertices, sizeof vertices);
        std::size_t n = vertices * b.stride();
        const auto* bytes = static_cast<const std::uint8_t*>(b.vertexData());
        // Large buffers are sampled to bound the cost: the last 32,768 bytes, then the first
        // 32,768. At 65,536 bytes that still covers everything; at 100,000 bytes, the bytes 32,768
        // to 67,231 are left out, and a change there alone does not show in the hash.
        if (n > 0xffff) {
            h = computeCrc32(h, bytes + n - 0x8000, 0x8000);
            n = 0x8000;
        }
        h = computeCrc32(h, bytes, n);
    }
    return h;
}

// --- style ------------------------------------------------------------------------------------

bool DrawList::pushSlot(int slot, std::uint32_t bits, int type) {
    // The value must have the slot's own type. A mismatch pushes nothing and returns false, so the
    // caller must not pop for it.
    if (DrawListStyle::slotType(slot) != type) return false;
    Impl& d = *mImpl;
    // The old bits are saved before the new ones are stored; popStyle() puts them back.
    d.styleStack.push_back({slot, d.current.slots[slot]});
    d.current.store(slot, bits);
    d.styleChanged = 1;
    return true;
}

bool DrawList::pushStyleInt(int slot, std::int32_t value) {
    return slot <= 19 && pushSlot(slot, static_cast<std::uint32_t>(value), 2);
}

bool DrawList::pushStyleFloat(int slot, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return slot <= 24 && pushSlot(slot, bits, 1);
}

bool DrawList::pushStyleColor(int slot, std::uint32_t color) {
    return slot <= 23 && pushSlot(slot, color, 3);
}

// Pushes the slots of a whole style one by one. Each adds its own entry to the stack, so the
// returned number is what popStyle() needs to undo the call.
int DrawList::pushStyle(const DrawListStyle& style) {
    int pushed = 0;
    for (int slot = 0; slot < DrawListStyle::kSlotCount; ++slot) {
        if (pushSlot(slot, style.slots[slot], DrawListStyle::slotType(slot))) ++pushed;
    }
    return pushed;
}

bool DrawList::pushDisplayScale(float scale) {
    return pushStyleFloat(DrawListStyle::displayScale, scale);
}

// Undoes up to count pushes and stops quietly at an empty stack; the result tells how many were
// really undone. A count of 0 or less changes nothing.
int DrawList::popStyle(int count) {
    Impl& d = *mImpl;
    int popped = 0;
    while (popped < count && !d.styleStack.empty()) {
        const StyleEntry entry = d.styleStack.back();
        d.styleStack.pop_back();
        if (DrawListStyle::slotType(entry.slot) != 0) d.current.store(entry.slot, entry.previous);
        ++popped;
    }
    if (popped) d.styleChanged = 1;
    return popped;
}

const DrawListStyle& DrawList::style() const noexcept { return mImpl->current; }

// Encoding waits until a draw call needs it, so a series of pushes and pops between two draw calls
// costs one encoding.
void DrawList::syncStyle() {
    Impl& d = *mImpl;
    if (!d.styleChanged) return;
    d.encoded.synchronize(d.current, d.textDomain);
    d.styleChanged = 0;
}

const DrawListEncodedStyle& DrawList::encodedStyle() {
    syncStyle();
    return mImpl->encoded;
}

std::size_t DrawList::styleStackSize() const noexcept { return mImpl->styleStack.size(); }

// --- transforms and clip volumes --------------------------------------------------------------

bool DrawList::pushTransform(const mat4& m, bool absolute) {
    Impl& d = *mImpl;
    // Saves the matrix in force, or the identity when there is none, so each push has exactly one
    // entry to pop.
    d.transformStack.push_back(d.transform ? *d.transform : mat4());
    if (!d.transform) {
        d.transform = &d.transformStorage;
        d.transformStorage = mat4();
    }
    // A relative matrix is multiplied on the right, so the newest one acts on the points first:
    // after pushing a translation T and a scale S, a point becomes T * (S * p). An absolute matrix
    // replaces the product, and the pop still brings it back.
    d.transformStorage = absolute ? m : d.transformStorage * m;
    d.transformChanged = 1;
    return true;
}

int DrawList::popTransform(int count) {
    Impl& d = *mImpl;
    int popped = 0;
    while (popped < count && !d.transformStack.empty()) {
        d.transformStorage = d.transformStack.back();
        d.transformStack.pop_back();
        ++popped;
    }
    if (popped) {
        // The last pop returns to null and not to an identity matrix, which reopens the direct
        // path of the draw calls.
        d.transform = d.transformStack.empty() ? nullptr : &d.transformStorage;
        d.transformChanged = 1;
    }
    return popped;
}

const mat4* DrawList::transform() const noexcept { return mImpl->transform; }

bool DrawList::pushViewOrigin() {
    Impl& d = *mImpl;
    if (!d.screen) return false;
    // Makes world points relative to the view origin. The shift is pushed in double precision, so
    // it is applied before coordinates are narrowed to float. Callers pop only after a result of
    // true.
    return pushTransform(mat4::translation(-d.view.origin), false);
}

// Pushes a scale about the anchor that makes one unit there cover the given number of pixels. It
// measures how far one unit to the right in eye space moves the projected point and scales by the
// ratio. False, with nothing pushed, when there is no screen or the measure is unusable.
bool DrawList::pushScreenScale(const double3& anchor, double pixels) {
    Impl& d = *mImpl;
    if (!d.screen) return false;
    const ViewState& v = d.view;
    // The origin is subtracted before the view matrix is applied, which keeps the numbers small
    // far from the world's centre.
    const double4 a = v.shiftedView * double4(anchor - v.origin, 1.0);
    const double3 eye = a.xyz / a.w;
    const double4 c0 = v.projection * double4(eye, 1.0);
    const double4 c1 = v.projection * double4(eye + double3(1.0, 0.0, 0.0), 1.0);
    const double3 n0 = c0.xyz / c0.w, n1 = c1.xyz / c1.w;
    const double dist = length(n1 - n0);
    // Written as negated comparisons so that NaN, as from a division by zero above, is refused
    // too.
    if (!(dist > 0.0) || !(d.viewportWidth > 0.0)) return false;
    // Clip space is 2 wide. With a distance of 0.5 in a viewport of 800 pixels one unit covers 200
    // pixels, so 100 pixels need a scale of 2 * 100 / (0.5 * 800) = 0.5.
    const double s = 2.0 * pixels / (dist * d.viewportWidth);
    // Moves the anchor to the origin, scales and moves it back, so the anchor itself stays in
    // place.
    return pushTransform(mat4::translation(anchor) * mat4::scaling(double3(s)) *
                                 mat4::translation(-anchor),
                         false);
}

// Pushed as an absolute matrix: it replaces the transforms in force until it is popped.
// pushWorldFromClip() does the same with the inverse direction.
bool DrawList::pushClipFromWorld() {
    if (!mImpl->screen) return false;
    return pushTransform(mImpl->clipFromWorld, true);
}

bool DrawList::pushWorldFromClip() {
    if (!mImpl->screen) return false;
    return pushTransform(mImpl->worldFromClip, true);
}

// The new volume replaces the current one; the two are not intersected. Only the matrix is saved
// on the stack, and popClipVolume() derives the planes from it again.
bool DrawList::pushClipVolume(const mat4& m) {
    Impl& d = *mImpl;
    d.clipStack.push_back(d.clip ? d.clipStorage.matrix : mat4());
    d.clip = &d.clipStorage;
    d.clipStorage.setFromMatrix(m);
    d.clipChanged = 1;
    return true;
}

int DrawList::popClipVolume(int count) {
    Impl& d = *mImpl;
    int popped = 0;
    while (popped < count && !d.clipStack.empty()) {
        d.clipStorage.setFromMatrix(d.clipStack.back());
        d.clipStack.pop_back();
        ++popped;
    }
    if (popped) {
        // When the stack runs empty, clipping is off, and the identity matrix that was just
        // restored is not used.
        d.clip = d.clipStack.empty() ? nullptr : &d.clipStorage;
        d.clipChanged = 1;
    }
    return popped;
}

const Frustum* DrawList::clipVolume() const noexcept { return mImpl->clip; }

// --- fonts and states -------------------------------------------------------------------------

bool DrawList::pushFont(Font* font) {
    Impl& d = *mImpl;
    // The saved entry may be null, which stands for a list that has no font yet. The new font is
    // not prepared here but at the next syncFont().
    d.fontStack.push_back(d.font);
    d.font = font;
    d.fontChanged = 1;
    return true;
}

int DrawList::popFont(int count) {
    Impl& d = *mImpl;
    int popped = 0;
    while (popped < count && !d.fontStack.empty()) {
        d.font = d.fontStack.back();
        d.fontStack.pop_back();
        ++popped;
    }
    if (popped) d.fontChanged = 1;
    return popped;
}

Font* DrawList::font() const noexcept { return mImpl->font; }

// A snapshot of the domains, the depth settings and the layer. Style, transform, clip volume and
// font are not in it, as they have stacks of their own.
DrawListState& DrawList::getState(DrawListState& out) const {
    const Impl& d = *mImpl;
    out = DrawListState{d.shapeDomain,  d.textDomain, d.imageDomain,
                        d.depthCulling, d.depthWrite, d.layer};
    return out;
}

DrawListState& DrawList::pushState(DrawListState& out) {
    getState(out);
    mImpl->stateStack.push_back(out);
    return out;
}

// False when no state was pushed; the settings then stay as they are.
bool DrawList::popState() {
    Impl& d = *mImpl;
    if (d.stateStack.empty()) return false;
    const DrawListState s = d.stateStack.back();
    d.stateStack.pop_back();
    applyState(s);
    return true;
}

// The depth settings go through their setters, since they must also reach the material instances.
// The text domain is only stored here; drawText() passes it to the encoded style before using it.
void DrawList::applyState(const DrawListState& s) {
    Impl& d = *mImpl;
    d.shapeDomain = s.shapeDomain;
    d.textDomain = s.textDomain;
    d.imageDomain = s.imageDomain;
    d.layer = s.layer;
    setDepthCulling(s.depthCulling != 0);
    setDepthWrite(s.depthWrite != 0);
}

std::size_t DrawList::stateStackSize() const noexcept { return mImpl->stateStack.size(); }

// Sets up drawing relative to the camera: display scale, a shift that puts the camera at the
// origin, a matching clip volume and domain 1 for shapes and text. endView() takes off one of
// each. Without a screen or camera nothing is pushed.
void DrawList::beginView(Screen* screen) {
    Impl& d = *mImpl;
    if (!screen) screen = d.screen;
    if (!screen || !screen->getCamera()) return;
    const Camera& camera = *screen->getCamera();
    pushDisplayScale(screen->getScreenScale());
    const mat4 model = camera.getModelMatrix();
    pushTransform(mat4::translation(-model[3].xyz), false);
    mat4 rotation;
    for (int c = 0; c < 3; ++c) {
        // Transposes the upper 3 by 3 part of the model matrix. For a pure rotation the transpose
        // is the inverse, so this turns world directions into camera directions.
        for (int r = 0; r < 3; ++r) rotation[c][r] = model[r][c];
    }
    // The volume has no translation because the transform pushed above has already made the points
    // relative to the camera.
    pushClipVolume(camera.getProjectionMatrix() * rotation);
    DrawListState saved;
    // Saved before the domains change, so that endView() brings back the old ones. The local copy
    // is not needed further, as the state stack keeps its own.
    pushState(saved);
    d.shapeDomain = 1;
    d.textDomain = 1;
}

// Undoes beginView() and returns the number of styles popped: 1 when the display scale was there.
int DrawList::endView() {
    popState();
    popTransform(1);
    popClipVolume(1);
    return popStyle(1);
}

// --- plain settings ---------------------------------------------------------------------------

// Layers and domains index fixed arrays: values outside 0..3 are wrapped into range.
void DrawList::setLayer(int layer) { mImpl->layer = layer & 3; }
int DrawList::layer() const noexcept { return mImpl->layer; }
void DrawList::setSpaceDomain(int domain) { mImpl->shapeDomain = domain & 3; }
int DrawList::spaceDomain() const noexcept { return mImpl->shapeDomain; }
void DrawList::setTextSpaceDomain(int domain) {
    mImpl->textDomain = domain & 3;
    // Patched straight into the encoded style, so a change of domain does not force the whole
    // style to be encoded again.
    mImpl->encoded.setTextDomain(mImpl->textDomain);
}
int DrawList::textSpaceDomain() const noexcept { return mImpl->textDomain; }
void DrawList::setImageSpaceDomain(int domain) { mImpl->imageDomain = domain & 3; }
int DrawList::imageSpaceDomain() const noexcept { return mImpl->imageDomain; }
void DrawList::setDrawnWithoutPostProcessing(bool on) { mImpl->withoutPostProcessing = on; }

// The setting lives on the shared instances and not in the commands, so it also applies to shapes
// recorded earlier in the frame. It decides as well whether prepare() asks for the depth clear
// quads.
void DrawList::setDepthCulling(bool on) {
    Impl& d = *mImpl;
    d.depthCulling = on ? 1 : 0;
    for (MaterialTriple& t : d.triples) {
        for (filament::MaterialInstance* mi : {t.triangle, t.line, t.point}) {
            if (mi) mi->setDepthCulling(on);
        }
    }
}
bool DrawList::depthCulling() const noexcept { return mImpl->depthCulling != 0; }

// Like the depth culling, this acts on the shape instances of all four domains and thus on the
// whole frame.
void DrawList::setDepthWrite(bool on) {
    Impl& d = *mImpl;
    d.depthWrite = on ? 1 : 0;
    for (MaterialTriple& t : d.triples) {
        for (filament::MaterialInstance* mi : {t.triangle, t.line, t.point}) {
            if (mi) mi->setDepthWrite(on);
        }
    }
}
bool DrawList::depthWrite() const noexcept { return mImpl->depthWrite != 0; }

// After this call the default choice in prepare() no longer applies, as the stored value is at
// most 7.
void DrawList::setPriority(std::uint8_t priority) { mImpl->priority = priority < 7 ? priority : 7; }
std::uint8_t DrawList::priority() const noexcept { return mImpl->priority; }
Screen* DrawList::screen() const noexcept { return mImpl->screen; }
// Null until update() has seen a screen, because the pixel matrices are not set before that.
PointerRay* DrawList::pointer() noexcept { return mImpl->screen ? &mImpl->pointer : nullptr; }
const mat4& DrawList::clipFromWorld() const noexcept { return mImpl->clipFromWorld; }
const mat4& DrawList::worldFromClip() const noexcept { return mImpl->worldFromClip; }

// The holder with the Filament buffers for buffer(layer, kind); both use the same index.
// Out-of-range arguments give null instead of being wrapped as in setLayer().
RenderableHolder* DrawList::renderableSlot(int layer, int kind) {
    if (layer < 0 || layer >= kLayerCount || kind < 0 || kind >= kBufferKinds) return nullptr;
    return &mImpl->slots[static_cast<std::size_t>(layer) * kBufferKinds + kind];
}

CanvasBuffer* DrawList::buffer(int layer, int kind) {
    if (layer < 0 || layer >= kLayerCount || kind < 0 || kind >= kBufferKinds) return nullptr;
    return &mImpl->layers[static_cast<std::size_t>(layer) * kBufferKinds + kind];
}

filament::MaterialInstance* DrawList::materialInstance(int domain, int which) const {
    const MaterialTriple& t = mImpl->triples[domain & 3];
    return which == 0 ? t.triangle : which == 1 ? t.line : t.point;
}

// --- paths and text runs ----------------------------------------------------------------------

DrawListPathBuffer& DrawList::path() noexcept { return mImpl->path; }

// Prepares a path record with the domain and layer of this moment, which later changes do not
// affect, while the style is a pointer and does follow them.
DrawListPath& DrawList::makePath(DrawListPath& out) {
    Impl& d = *mImpl;
    out = DrawListPath{};
    out.drawList = this;
    out.shapeDomain = d.shapeDomain;
    out.layer = d.layer;
    out.style = &d.current;
    // The atomic increment gives paths made at the same time on different threads different
    // numbers and so, within sixteen, different scratch buffers.
    DrawListPathScratch& scratch = PathScratch()[gNextPathScratch.fetch_add(1) % 16];
    scratch.points.clear();
    scratch.indices.clear();
    scratch.flags.clear();
    out.scratch = &scratch;
    return out;
}

// Domain and layer are fixed at this point, so the run can be drawn after the list has moved on to
// others.
DrawListText& DrawList::makeTextRun(DrawListText& out) {
    out = DrawListText{};
    out.drawList = this;
    out.textDomain = mImpl->textDomain;
    out.layer = mImpl->layer;
    return out;
}

const std::uint32_t* DrawList::boxFaces() noexcept { return kBoxFaces; }
const std::uint32_t* DrawList::boxEdges() noexcept { return kBoxEdges; }

// --- primitives -------------------------------------------------------------------------------

void DrawList::drawPoints(const float3* points, std::size_t count) {
    if (!points || count == 0) return;
    // Must precede the use of the encoded style below. The transform and clip pointers are passed
    // as they are; null means none.
    syncStyle();
    Impl& d = *mImpl;
    d.buffer(Points).addPoints(points, count, d.triple().point, &d.encoded.point, d.transform,
                               d.clip);
}

void DrawList::drawPoints(const double3* points, std::size_t count) {
    if (!points || count == 0) return;
    syncStyle();
    Impl& d = *mImpl;
    d.buffer(Points).addPoints(points, count, d.triple().point, &d.encoded.point, d.transform,
                               d.clip);
}

// Shared by both point types. Double points go to the buffer's general routine along with the
// transform and clip volume. Float points are appended directly when neither is set, and otherwise
// are first split into converted runs. Fewer than two points draw nothing.
template <typename T>
void DrawList::drawPolylineT(const T* points, std::size_t count, bool closed) {
    if (!points || count < 2) return;
    syncStyle();
    Impl& d = *mImpl;
    CanvasBuffer& b = d.buffer(Lines);
    if constexpr (std::is_same_v<T, double3>) {
        b.addPolyline(points, count, closed, d.triple().line, &d.encoded.line, d.transform, d.clip);
    } else {
        if (!d.transform && !d.clip) {
            b.appendPolyline(points, count, d.triple().line, CanvasBuffer::kDirectionOffset, closed,
                             &d.encoded.line);
            return;
        }
        // The split receives the closed flag and so accounts for the closing segment; its runs are
        // therefore appended as open lines. Runs without points are skipped.
        for (const CanvasRun& run : b.splitPolyline(points, count, closed, d.transform, d.clip)) {
            if (run.pointCount) {
                b.appendPolyline(run.pointData(), run.pointCount, d.triple().line,
                                 CanvasBuffer::kDirectionOffset, false, &d.encoded.line);
            }
        }
    }
}

// Draws many polylines from one point array; runEnds[k] is the index one past the last point of
// run k, and the next run starts there. Without a transform or clip volume all runs are appended
// in one call.
void DrawList::drawPolylines(const float3* points, std::size_t pointCount,
                             const std::uint32_t* runEnds, std::size_t runCount, bool closed) {
    if (!points || !runEnds || runCount == 0) return;
    syncStyle();
    Impl& d = *mImpl;
    if (!d.transform && !d.clip) {
        d.buffer(Lines).appendPolylines(points, pointCount, runEnds, runCount, d.triple().line,
                                        CanvasBuffer::kDirectionOffset, closed, &d.encoded.line);
        return;
    }
    // Transformed or clipped: each run takes the general path.
    std::size_t begin = 0;
    for (std::size_t k = 0; k < runCount; ++k) {
        // Ends are forced to be ascending and within the array: with 8 points, the ends 3, 2 and
        // 10 give the runs 0 to 3, an empty one, and 3 to 8. The empty run is dropped by
        // drawPolylineT().
        const std::size_t end =
                std::min<std::size_t>(std::max<std::size_t>(runEnds[k], begin), pointCount);
        drawPolylineT(points + begin, end - begin, closed);
        begin = end;
    }
}

// Separate segments given by index pairs, handled along the same two ways as polylines: doubles
// through the general routine, floats directly or through split runs.
template <typename T> void DrawList::drawLinesT(const T* points, std::size_t count,
                                                const std::uint32_t* indices,
                                                std::size_t indexCount) {
    if (!points || count < 2) return;
    syncStyle();
    Impl& d = *mImpl;
    CanvasBuffer& b = d.buffer(Lines);
    if constexpr (std::is_same_v<T, double3>) {
        b.addSegments(points, count, indices, indexCount, d.triple().line, &d.encoded.line,
                      d.transform, d.clip);
    } else {
        if (!d.transform && !d.clip) {
            b.appendSegments(points, count, indices, indexCount, d.triple().line,
                             CanvasBuffer::kDirectionOffset, &d.encoded.line);
            return;
        }
        for (const CanvasRun& run :
             b.splitSegments(points, count, indices, indexCount, d.transform, d.clip)) {
            if (run.pointCount) {
                // The indices come from the run and not from the caller, because splitting gives
                // the pieces points of their own.
                b.appendSegments(run.pointData(), run.pointCount, run.indexData(), run.indexCount,
                                 d.triple().line, CanvasBuffer::kDirectionOffset, &d.encoded.line);
            }
        }
    }
}

// Indexed triangles. Only the transform is applied; the clip volume is not passed on, so fills are
// not cut by it. For float points a missing transform is therefore enough for the direct path.
template <typename T> void DrawList::drawTrianglesT(const T* points, std::size_t count,
                                                    const std::uint32_t* indices,
                                                    std::size_t indexCount) {
    if (!points || !indices || count < 3 || indexCount < 3) return;
    syncStyle();
    Impl& d = *mImpl;
    CanvasBuffer& b = d.buffer(Triangles);
    if constexpr (std::is_same_v<T, double3>) {
        b.addTriangles(points, count, indices, indexCount, d.triple().triangle, &d.encoded.fill,
                       d.transform);
    } else {
        if (!d.transform) {
            b.appendTriangles(points, count, indices, indexCount, d.triple().triangle,
                              &d.encoded.fill);
            return;
        }
        for (const CanvasRun& run :
             b.transformTriangles(points, count, indices, indexCount, d.transform)) {
            if (run.pointCount) {
                b.appendTriangles(run.pointData(), run.pointCount, run.indexData(), run.indexCount,
                                  d.triple().triangle, &d.encoded.fill);
            }
        }
    }
}

// Lays the text out at the end of the glyph buffer and then fills in what all its vertices share:
// colours, size and anchor. The glyph corners come from the layout, so the transform moves the
// anchor without scaling or turning the glyphs.
void DrawList::drawText(const char* text, std::size_t length, const double3& position,
                        double* bounds) {
    if (!text || length == 0) return;
    Impl& d = *mImpl;
    // Comes before the font is read, since this call may set the default font.
    filament::MaterialInstance* instance = textInstance();
    syncStyle();
    Font* font = d.font;
    if (!font) return;
    using S = DrawListStyle;
    const DrawListStyle& st = d.current;
    const float scale = st.getFloat(S::displayScale);
    CanvasTextLayout::Params params;
    // Sizes and spacings are given in unscaled units and multiplied by the display scale: a text
    // size of 12 at a scale of 1.5 is laid out at 18.
    params.size = st.getFloat(S::textSize) * scale;
    params.lineSpacing = st.getFloat(S::textLineSpacing) * scale;
    params.letterSpacing = st.getFloat(S::textLetterSpacing) * scale;
    params.alignH = st.getInt(S::textAlignH);
    params.alignV = st.getInt(S::textAlignV);
    params.anchor = st.getInt(S::textAnchor);
    CanvasBuffer& glyphs = d.buffer(Glyphs);
    // The ends of the buffer before the layout appends; the new glyphs start here, and the command
    // refers to them by these offsets.
    const std::size_t vb = glyphs.vertexCount();
    const std::size_t ib = glyphs.indices.count;
    std::size_t indices = 0;
    const std::size_t vertices =
            CanvasTextLayout::layout(*font, glyphs, params, text, text + length, bounds, &indices);
    d.encoded.setTextDomain(d.textDomain);
    const double3 anchor = d.transform ? transformPoint(*d.transform, position) : position;
    const CanvasTextStyle& words = d.encoded.text;
    // Only the vertices just appended are touched; those of earlier texts keep their own style.
    for (std::size_t i = vb; i < vb + vertices; ++i) {
        CanvasGlyphVertex* v = glyphs.vertexAt<CanvasGlyphVertex>(i);
        v->color = words.color;
        v->custom0[0] = static_cast<float>(anchor.x);
        v->custom0[1] = static_cast<float>(anchor.y);
        v->custom0[2] = static_cast<float>(anchor.z);
        v->custom0[3] = words.size;
        v->custom1 = words.outlineColor;
        v->custom2 = words.shadowColor;
        v->custom3 = words.packed;
    }
    // A text without visible glyphs needs no command. The layout has already run, so the caller's
    // bounds are not skipped.
    if (vertices == 0 || indices == 0) return;
    // The vertex range is inclusive: 12 vertices added after the first 8 give 8 to 19.
    glyphs.commands.push(CanvasDrawCommand{ib, indices, vb, vb + vertices - 1, 4, instance});
}

void DrawList::drawPolyline(const float3* points, std::size_t count, bool closed) {
    drawPolylineT(points, count, closed);
}
void DrawList::drawPolyline(const double3* points, std::size_t count, bool closed) {
    drawPolylineT(points, count, closed);
}
void DrawList::drawLines(const float3* points, std::size_t count, const std::uint32_t* indices,
                         std::size_t indexCount) {
    drawLinesT(points, count, indices, indexCount);
}
void DrawList::drawLines(const double3* points, std::size_t count, const std::uint32_t* indices,
                         std::size_t indexCount) {
    drawLinesT(points, count, indices, indexCount);
}
void DrawList::drawTriangles(const float3* points, std::size_t count, const std::uint32_t* indices,
                             std::size_t indexCount) {
    drawTrianglesT(points, count, indices, indexCount);
}
void DrawList::drawTriangles(const double3* points, std::size_t count, const std::uint32_t* indices,
                             std::size_t indexCount) {
    drawTrianglesT(points, count, indices, indexCount);
}

} // namespace Tarn

// --- shapes -----------------------------------------------------------------------------------

namespace Tarn {

namespace {

constexpr double kAxisTolerance = 0.0009765625; // 2^-10

// v rotated by angle about the unit axis k.
double3 RotateAbout(const double3& v, const double3& k, double angle) {
    // Rodrigues' rotation formula; it holds only for k of unit length. Turning (1, 0, 0) about (0,
    // 0, 1) by a quarter turn gives cross(k, v) = (0, 1, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(k, v) * s + k * (dot(k, v) * (1.0 - c));
}

// The start vector turned by the rotation that takes the reference axis onto `axis`. When the
// two are opposite, the start vector stays; `opposite` tells the caller.
double3 TurnOnto(const double3& reference, const double3& axis, const double3& start,
                 bool* opposite) {
    *opposite = false;
    const double c = dot(reference, axis);
    // Close to equal or opposite directions the cross product nearly vanishes and gives no usable
    // rotation axis, so both cases are settled before it is needed.
    if (std::abs(c - 1.0) < kAxisTolerance) return start;
    if (std::abs(c + 1.0) < kAxisTolerance) {
        *opposite = true;
        return start;
    }
    // Starts as the product of the squared lengths and becomes the product of the lengths, which
    // turns the dot product into a cosine. The square root is left out when the value is
    // practically 1.
    double h = dot(reference, reference) * dot(axis, axis);
    if (std::abs(h - 1.0) >= kAxisTolerance) h = std::sqrt(h);
    const double3 k = cross(reference, axis);
    const double kl = length(k);
    if (!(kl > 0.0)) return start;
    // The clamp keeps rounding errors from pushing the cosine outside -1 to 1, where acos returns
    // NaN.
    return RotateAbout(start, k / kl, std::acos(std::clamp(c / h, -1.0, 1.0)));
}

// n points around the centre on a circle of radius r about the axis, appended to out.
void AppendRing(PodArray<double3>& out, const double3& centre, double3 axis, double r, int n,
                bool orientation) {
    // Each start vector is perpendicular to its reference axis, and turning both together keeps it
    // so; the ring therefore lies in the plane across the axis. The flag selects which pair is
    // used.
    const double3 reference = orientation ? double3(0, -1, 0) : double3(0, 0, 1);
    const double3 start = orientation ? double3(0, 0, 1) : double3(0, 1, 0);
    bool opposite = false;
    double3 s = TurnOnto(reference, axis, start, &opposite);
    // The start vector was not turned in this case but is still perpendicular to the reversed
    // reference, so the points run around the exact opposite axis.
    if (opposite) axis = -reference;
    const double sl = length(s);
    if (sl > 0.0) s *= r / sl;
    const double step = 2.0 * M_PI / n;
    // With an even count the ring is turned back by half a step, which puts the middle of a side
    // and not a corner at the start direction: for n = 4 by 45 degrees.
    if (n % 2 == 0) s = RotateAbout(s, axis, -M_PI / n);
    double3* ring = out.grow(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ring[i] = centre + RotateAbout(s, axis, step * i);
}

// A vector of length zero gives the z axis, so a solid whose two ends coincide still gets a
// defined direction.
double3 Normalized(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : double3(0, 0, 1);
}

} // namespace

namespace {

void PushTriangle(PodArray<std::uint32_t>& out, std::size_t a, std::size_t b, std::size_t c) {
    std::uint32_t* t = out.grow(3);
    t[0] = static_cast<std::uint32_t>(a);
    t[1] = static_cast<std::uint32_t>(b);
    t[2] = static_cast<std::uint32_t>(c);
}

} // namespace

// Draws one set of corners as fill, edges and points, as the style's draw flags ask: bit 4 fills,
// bit 2 draws the edges, bit 1 the corners, so a value of 6 gives fill and edges. A null index
// list leaves its part out.
void DrawList::drawCorners(const double3* corners, std::size_t count, const std::uint32_t* faces,
                           std::size_t faceCount, const std::uint32_t* edges,
                           std::size_t edgeCount) {
    syncStyle();
    Impl& d = *mImpl;
    const std::int32_t flags = d.current.getInt(DrawListStyle::drawFlags);
    if ((flags & 4) && faces) {
        d.buffer(Triangles).addTriangles(corners, count, faces, faceCount, d.triple().triangle,
                                         &d.encoded.fill, d.transform);
    }
    if ((flags & 2) && edges) {
        d.buffer(Lines).addSegments(corners, count, edges, edgeCount, d.triple().line,
                                    &d.encoded.line, d.transform, d.clip);
    }
    if (flags & 1) {
        d.buffer(Points).addPoints(corners, count, d.triple().point, &d.encoded.point, d.transform,
                                   d.clip);
    }
}

// Draws a feature by the same draw flags as drawCorners(). Only polygons are filled; their rings
// are drawn closed, other segments open.
template <typename T>
void DrawList::drawShapeT(const ::Tarn::Impl::Feature<T, std::uint32_t>& shape) {
    using Shape = ::Tarn::Impl::Feature<T, std::uint32_t>;
    if (shape.vertices.empty()) return;
    syncStyle();
    const std::int32_t flags = mImpl->current.getInt(DrawListStyle::drawFlags);
    const auto* vertices = shape.vertices.data();
    const std::size_t count = shape.vertices.size();
    const bool polygon = (shape.flags & Shape::KindPolygons) != 0;
    if ((flags & 4) && polygon) {
        // Declared outside the call because the returned reference may refer to it and has to stay
        // valid through drawTriangles().
        std::vector<typename Shape::Vertex> scratch;
        const auto& corners = shape.triangleVertices(scratch);
        drawTriangles(corners.data(), corners.size(), shape.indices.data(), shape.indices.size());
    }
    if (flags & 2) {
        // A shape without a segment list is one single loop over all its vertices.
        if (shape.segments.empty()) {
            drawPolyline(vertices, count, true);
        } else if (!(shape.flags & Shape::KindPoints)) {
            for (const ::Tarn::Impl::FeatureSegment& segment : shape.segments) {
                // The sign is tested before the conversion to size_t, which would turn a negative
                // number into a huge one; the sum is then compared without overflow of the 32-bit
                // values.
                if (segment.offset < 0 || segment.count < 0 ||
                    static_cast<std::size_t>(segment.offset) +
                                    static_cast<std::size_t>(segment.count) >
                            count) {
                    continue; // a segment beyond the vertex list is never read
                }
                drawPolyline(vertices + segment.offset, static_cast<std::size_t>(segment.count),
                             polygon);
            }
        }
    }
    if (flags & 1) drawPoints(vertices, count);
}

void DrawList::drawShape(const ::Tarn::Impl::Feature<double, std::uint32_t>& shape) {
    drawShapeT(shape);
}
void DrawList::drawShape(const ::Tarn::Impl::Feature<float, std::uint32_t>& shape) {
    drawShapeT(shape);
}

// An axis-aligned box from its centre and half extents. Corners 0 to 3 lie on the +z side: around
// the origin with half extents of 1, corner 5 is (1, -1, -1).
void DrawList::drawBox(const double3& c, const double3& e) {
    double3 corners[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = double3((i & 1) ? c.x + e.x : c.x - e.x, (i & 2) ? c.y + e.y : c.y - e.y,
                             i < 4 ? c.z + e.z : c.z - e.z);
    }
    drawCorners(corners, 8, kBoxFaces, 36, kBoxEdges, 24);
}

// The first three columns of the matrix are the half axes and the fourth is the centre, so corner
// 5 is centre + m[0] - m[1] + m[2]. The axes may have different lengths.
void DrawList::drawOrientedBox(const mat4& m) {
    double3 corners[8];
    for (int i = 0; i < 8; ++i) {
        double3 p = m[3].xyz;
        for (int k = 0; k < 3; ++k) p += ((i >> k) & 1 ? 1.0 : -1.0) * m[k].xyz;
        corners[i] = p;
    }
    drawCorners(corners, 8, kBoxFaces, 36, kBoxEdges, 24);
}

// A parallelogram around the centre with the half edges u and v. The corners are numbered row by
// row, so the outline has to visit them as 0, 1, 3, 2 to avoid crossing.
void DrawList::drawQuad(const double3& c, const double3& u, const double3& v) {
    static constexpr std::uint32_t kFill[6] = {0, 1, 2, 2, 1, 3};
    static constexpr std::uint32_t kOutline[8] = {0, 1, 1, 3, 3, 2, 2, 0};
    const double3 corners[4] = {c - u - v, c + u - v, c - u + v, c + u + v};
    drawCorners(corners, 4, kFill, 6, kOutline, 8);
}

// The outline of a rectangle; the fill flag is not looked at here. The first corner is repeated to
// close the line, and the points use just the first four entries so that this corner is not drawn
// twice.
void DrawList::drawRect(double x, double y, double w, double h, double z) {
    mScratchPoints.assign({double3(x, y, z), double3(x + w, y, z), double3(x + w, y + h, z),
                           double3(x, y + h, z), double3(x, y, z)});
    syncStyle();
    const std::int32_t flags = mImpl->current.getInt(DrawListStyle::drawFlags);
    if (flags & 2) drawPolyline(mScratchPoints.data(), 5, false);
    if (flags & 1) drawPoints(mScratchPoints.data(), 4);
}

// Builds a regular polygon of n points in the shared scratch arrays and draws it by the draw
// flags. Two points are the minimum; they have no area, so the fan stays empty and nothing is
// filled.
void DrawList::drawCircle(const double3& c, const double3& normal, double r, int n,
                          bool orientation) {
    if (n < 2) return;
    Impl& d = *mImpl;
    PodArray<double3>& ring = d.tessellation.shapePoints;
    PodArray<std::uint32_t>& fan = d.tessellation.shapeIndices;
    ring.clear();
    fan.clear();
    AppendRing(ring, c, normal, r, n, orientation);
    // A fan from point 0 with n - 2 triangles: n = 5 gives (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    for (int i = 0; i + 2 < n; ++i) {
        std::uint32_t* t = fan.grow(3);
        t[0] = 0;
        t[1] = static_cast<std::uint32_t>(i + 1);
        t[2] = static_cast<std::uint32_t>(i + 2);
    }
    syncStyle();
    const std::int32_t flags = d.current.getInt(DrawListStyle::drawFlags);
    if ((flags & 4) && fan.count) {
        d.buffer(Triangles).addTriangles(ring.data, ring.count, fan.data, fan.count,
                                         d.triple().triangle, &d.encoded.fill, d.transform);
    }
    if (flags & 2) {
        d.buffer(Lines).addPolyline(ring.data, ring.count, true, d.triple().line, &d.encoded.line,
                                    d.transform, d.clip);
    }
    if (flags & 1) {
        d.buffer(Points).addPoints(ring.data, ring.count, d.triple().point, &d.encoded.point,
                                   d.transform, d.clip);
    }
}

// Starts a solid: empties the shared scratch arrays and puts the base ring at the indices 0 to n -
// 1. The returned array is that scratch, so a solid has to be finished with fillSolid() before the
// next shape begins.
PodArray<double3>& DrawList::beginSolid(const double3& base, const double3& axis, double r, int n,
                                        bool orientation) {
    PodArray<double3>& v = mImpl->tessellation.shapePoints;
    v.clear();
    mImpl->tessellation.shapeIndices.clear();
    AppendRing(v, base, Normalized(axis), r, n, orientation);
    return v;
}

// Copies the solid from the scratch arrays into the current layer as triangles. The draw flags are
// not read, so solids are filled whatever they say.
CanvasDrawCommand* DrawList::fillSolid() {
    syncStyle();
    Impl& d = *mImpl;
    const CanvasBuffer& s = d.tessellation;
    return d.buffer(Triangles).addTriangles(s.shapePoints.data, s.shapePoints.count,
                                            s.shapeIndices.data, s.shapeIndices.count,
                                            d.triple().triangle, &d.encoded.fill, d.transform);
}

CanvasDrawCommand* DrawList::drawCone(const double3& base, const double3& apex, double r, int n,
                                      bool orientation) {
    if (n < 2) return nullptr;
    PodArray<double3>& v = beginSolid(base, apex - base, r, n, orientation);
    PodArray<std::uint32_t>& t = mImpl->tessellation.shapeIndices;
    // The apex gets the index N, right behind the base ring.
    v.push(apex);
    const std::size_t N = static_cast<std::size_t>(n);
    // The base is wound against the ring's direction so that it faces away from the apex. For N =
    // 4 it is (0, 2, 1) and (0, 3, 2), and the sides are (0, 1, 4), (1, 2, 4), (2, 3, 4) and the
    // closing (3, 0, 4).
    for (std::size_t i = 0; i + 2 < N; ++i) PushTriangle(t, 0, i + 2, i + 1);
    for (std::size_t i = 0; i + 1 < N; ++i) PushTriangle(t, i, i + 1, N);
    PushTriangle(t, N - 1, 0, N);
    return fillSolid();
}

CanvasDrawCommand* DrawList::drawCylinder(const double3& base, const double3& top, double r, int n,
                                          bool orientation) {
    if (n < 2) return nullptr;
    PodArray<double3>& v = beginSolid(base, top - base, r, n, orientation);
    PodArray<std::uint32_t>& t = mImpl->tessellation.shapeIndices;
    const std::size_t N = static_cast<std::size_t>(n);
    const double3 lift = top - base;
    double3* upper = v.grow(N);
    // The lower ring is read through the array after the growth and not through an older pointer,
    // which the growth could have left stale. Upper points have the index of their lower ones plus
    // N.
    for (std::size_t i = 0; i < N; ++i) upper[i] = v[i] + lift;
    if (N != 2) {
        for (std::size_t i = 0; i + 2 < N; ++i) {
            // The lower cap is wound backwards and the upper one forwards, so that both face
            // outwards.
            PushTriangle(t, 0, i + 2, i + 1);
            PushTriangle(t, N, N + i + 1, N + i + 2);
        }
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
        PushTriangle(t, i, i + 1, N + i);
        PushTriangle(t, N + i, i + 1, N + i + 1);
    }
    // Joins the last side to the first, where i + 1 would run past the ring: for N = 4 the
    // triangles are (3, 0, 7) and (7, 0, 4).
    PushTriangle(t, N - 1, 0, 2 * N - 1);
    PushTriangle(t, 2 * N - 1, 0, N);
    return fillSolid();
}

// Sweeps a cross-section of k points and radius a along a circle of radius R, from the angle alpha
// to beta in m steps. The axis is used as given and has to be of unit length for the rotations,
// unlike in beginSolid(), which normalizes it.
CanvasDrawCommand* DrawList::drawTorus(const double3& c, const double3& axis, double R, double a,
                                       int m, int k, double alpha, double beta, bool orientation) {
    if (m < 1 || k < 2) return nullptr;
    Impl& d = *mImpl;
    // The cross-section in the plane (p radial, q along the axis).
    std::vector<double2> section(static_cast<std::size_t>(k));
    // Two points make a flat band between the radii R - a and R + a instead of a tube.
    if (k == 2) {
        section[0] = double2(-a, 0.0);
        section[1] = double2(a, 0.0);
    } else {
        const double step = 2.0 * M_PI / k;
        // As in AppendRing(), an even count starts half a step back.
        const double first = k % 2 == 0 ? -M_PI / k : 0.0;
        for (int i = 0; i < k; ++i) {
            const double angle = first + step * i;
            // (0, a) turned by angle.
            section[static_cast<std::size_t>(i)] =
                    double2(-a * std::sin(angle), a * std::cos(angle));
        }
    }
    const double3 reference = orientation ? double3(0, 0, 1) : double3(0, 1, 0);
    bool opposite = false;
    double3 radial = TurnOnto(reference, axis, double3(1, 0, 0), &opposite);
    // With the axis opposite to the reference no turn is defined, so the start direction is chosen
    // by hand; it is still perpendicular to the axis.
    if (opposite) radial = double3(-1, 0, 0);
    radial = RotateAbout(radial * R, axis, alpha);
    PodArray<double3>& v = d.tessellation.shapePoints;
    PodArray<std::uint32_t>& t = d.tessellation.shapeIndices;
    v.clear();
    t.clear();
    const double sweep = (beta - alpha) / m;
    // Places m + 1 sections, one more than there are steps. A full turn thus repeats the first
    // section at its end, and the index loop along the sweep needs no wrap.
    for (int j = 0; j <= m; ++j) {
        const double3 h = RotateAbout(radial, axis, sweep * j);
        // The unit direction outwards from the centre. With R = 0 there is none, and a zero vector
        // avoids the division.
        const double3 out = R != 0.0 ? h / R : double3(0.0);
        for (const double2& s : section) v.push(c + h + out * s.x + axis * s.y);
    }
    const std::size_t K = static_cast<std::size_t>(k);
    for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j) {
        const std::size_t b = j * K;
        for (std::size_t i = 0; i + 1 < K; ++i) {
            PushTriangle(t, b + i, b + i + 1, b + i + K);
            PushTriangle(t, b + i + K, b + i + 1, b + i + K + 1);
        }
        // Closes the tube around its section, from the last point back to the first: for K = 4 in
        // the first step (3, 0, 7) and (7, 0, 4). A band of two points stays open.
        if (K > 2) {
            PushTriangle(t, b + K - 1, b, b + 2 * K - 1);
            PushTriangle(t, b + 2 * K - 1, b, b + K);
        }
    }
    return fillSolid();
}

// --- images -----------------------------------------------------------------------------------

void DrawList::drawImage(filament::Texture* texture, bool inFront, const float2& p,
                         const float2& eu, const float2& ev, const float4& tint, const float4& uv) {
    Impl& d = *mImpl;
    // Also covers a list without an engine, for which the material was never built.
    if (!d.imageMaterial) return;
    CanvasBuffer& b = d.buffer(inFront ? ImagesInFront : ImagesBehind);
    const float z = inFront ? 0.9999f : 0.0001f;
    auto byte = [](float c) {
        // Rounds to the nearest of the 256 levels: 0.5 becomes 128. The four bytes are then packed
        // with red in the lowest one.
        return static_cast<std::uint32_t>(static_cast<int>(c * 255.0f + 0.5f) & 0xff);
    };
    const std::uint32_t color =
            byte(tint.r) | byte(tint.g) << 8 | byte(tint.b) << 16 | byte(tint.a) << 24;
    const std::size_t vb = b.vertexCount();
    const std::size_t ib = b.indices.count;
    auto* v = static_cast<CanvasImageVertex*>(b.growVertices(4));
    // Corners and texture coordinates use the same order: the start, along eu, along ev, then
    // both. uv holds the coordinates of the start in its first two values and those of the far
    // corner in the last two.
    const float2 corners[4] = {p, p + eu, p + ev, p + eu + ev};
    const float2 coords[4] = {{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[0], uv[3]}, {uv[2], uv[3]}};
    for (int i = 0; i < 4; ++i) {
        v[i] = CanvasImageVertex{
                {corners[i].x, corners[i].y, z}, {coords[i].x, coords[i].y}, color};
    }
    b.appendQuadIndices(vb);
    // Each image of a frame needs an instance of its own, because the texture is an instance
    // parameter: with a shared one, all images would show the texture set last. A new one is made
    // only when the pool is used up.
    if (d.imagesUsed == d.imageInstances.size()) {
        filament::MaterialInstance* made = d.imageMaterial->createInstance();
        made->setParameter("color", float4(1.0f));
        made->setParameter("opacity", 1.0f);
        d.imageInstances.push_back(made);
    }
    filament::MaterialInstance* mi = d.imageInstances[d.imagesUsed++];
    if (!texture) texture = d.context->getWhiteTexture(); // a sampler is never left unbound
    using filament::TextureSampler;
    TextureSampler sampler(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                           TextureSampler::MagFilter::LINEAR,
                           TextureSampler::WrapMode::CLAMP_TO_EDGE);
    if (texture) mi->setParameter("baseColor", texture, sampler);
    // The pooled instance may have served another image in an earlier frame, so everything that
    // depends on the image is set again.
    mi->setParameter("spaceDomain", std::int32_t(d.imageDomain));
    mi->setParameter("encodeSrgb", d.withoutPostProcessing && Context::isSrgbTexture(texture));
    // Images behind take part in the depth test and write depth; images in front do neither and
    // rely on being drawn last.
    mi->setDepthCulling(!inFront);
    mi->setDepthWrite(!inFront);
    // The six indices are the two triangles just appended, over the inclusive vertex range vb to
    // vb + 3.
    b.commands.push(CanvasDrawCommand{ib, 6, vb, vb + 3, 4, mi});
}

std::size_t DrawList::imageInstanceCount() const noexcept { return mImpl->imageInstances.size(); }

} // namespace Tarn
