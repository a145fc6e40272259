#pragma once

#include "Tarn/Core/AddressHash.h"
#include "Tarn/Core/RunnableQueue.h"

#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace filament {
class ColorGrading;
class Engine;
class Fence;
class IndexBuffer;
class IndirectLight;
class LightManager;
class Material;
class RenderableManager;
class Renderer;
class SwapChain;
class Texture;
class TransformManager;
class View;
} // namespace filament

namespace utils {
class EntityManager;
class NameComponentManager;
} // namespace utils

namespace Tarn {

class ApplicationConfig;
class Base;
class DrawList;
class EventManager;
class Figure;
class Gizmo;
struct GizmoMesh;
class Font;
struct FigureGeometry;
struct RenderableHolder;
struct FontFaceDesc;
using FontDescription = FontFaceDesc;
class InputManager;
class Layout;
class Model;
class NodeTable;
class PointCloud;
class Resource;
class ResourceRegistry;
class Screen;
class SharedData;
class TweenManager;
class WindowManager;

/**
 * The root of the engine side: owns the Filament engine, the managers every engine object
 * needs, the node table, the resource registry, the event and tween managers, a set of default
 * Filament resources, the registry of every live engine object and the screen list.
 *
 * Every engine object (Tarn::Base) takes the context at construction and ends through
 * Context::destroy. The destructor deletes the screens first (their scenes refer to other
 * objects), then every object still registered, then the owned parts, then the engine.
 *
 * Threads: the object registry and the screen list each have a mutex (objects may be created
 * and destroyed on any thread); everything else is used on the main thread, in the frame loop.
 *
 * Transforms: Filament 1.9 keeps transforms in single precision. Nodes keep their local
 * transforms in double precision in the node table; commitTransforms() computes their world
 * transforms in double precision and hands Filament float matrices relative to the world
 * origin (setWorldOrigin), so that scenes far from the origin keep millimetre precision.
 */
class Context {
public:
    /// Filament backend selectors (values of filament::Engine::Backend).
    static constexpr std::uint8_t BACKEND_DEFAULT = 0;
    static constexpr std::uint8_t BACKEND_OPENGL = 1;
    static constexpr std::uint8_t BACKEND_VULKAN = 2;
    static constexpr std::uint8_t BACKEND_METAL = 3;
    static constexpr std::uint8_t BACKEND_NOOP = 4;

    /// The clock the frame driver keeps.
    struct FrameClock {
        std::int64_t lastStart = 0;   // steady-clock nanoseconds of the last finished frame
        std::uint64_t frameCount = 0; // frames counted so far
        float delta = 0.0f;           // seconds
        float totalTime = 0.0f;       // seconds, the sum of the deltas
    };

    /// Returns 1 or 2 when nothing shall be rendered in this frame.
    using RenderHook = std::function<std::uint8_t(Context&)>;

    template <typename T> using NameMap = std::unordered_map<std::string, T>;

    /// Builds the engine on the given backend, the managers, the default resources and the
    /// built-in materials "::lit" and "::unlit". nativeWindow may be null.
    Context(void* nativeWindow, std::uint8_t backend);
    ~Context();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // --- engine objects ----------------------------------------------------------------------

    /// Deletes the engine object when it is registered; null and pointers that are not (or no
    /// longer) registered are ignored. Safe when several threads destroy the same object: only
    /// the call that takes it out of the registry deletes it.
    void destroy(Base* object);

    /// While at least one hold is taken, destroy() only takes objects out of the registry and
    /// marks them Base::FLAG_DESTROYED; they are deleted when the last hold is released. Walks
    /// of the node tree hold destruction, so that an update or handler that destroys nodes
    /// never frees a node the walk still refers to. Holds nest; any thread.
    void holdDestruction();
    void releaseDestruction();
    /// Whether objects destroyed under a hold wait for its end (so some may carry
    /// Base::FLAG_DESTROYED); any thread.
    bool hasHeldObjects() const;

    /// Holds destruction for a scope.
    class DestructionHold {
    public:
        explicit DestructionHold(Context& context) : mContext(context) {
            context.holdDestruction();
        }
        ~DestructionHold() { mContext.releaseDestruction(); }
        DestructionHold(const DestructionHold&) = delete;
        DestructionHold& operator=(const DestructionHold&) = delete;

    private:
        Context& mContext;
    };

    /// True when the object is a live engine object of this context. Holders of raw
    /// engine-object pointers ask it before use. (Taking Base* lets the compiler find the Base
    /// part of any derived object; null is never alive.)
    bool isAlive(const Base* object) const;

    /// Number of live engine objects.
    std::size_t getObjectCount() const;

    /// Writes the name of an engine type id ("Tarn::Node", or "unknown-" and the id).
    static void getTypeName(std::ostream& out, std::uint8_t typeId);

    /// A summary of the registry for logs (not JSON). indent: 0 to 15 spaces.
    std::string dumpSummary(bool listObjects, int indent) const;

    /// Deletes a resource through its virtual destructor; null is ignored.
    void releaseResource(Resource* resource);

    /// Loads a model file through the resource registry (its second path entry when alternate
    /// is set) and wraps it in a new model node; a resource that is not a model is released and
    /// null returned. Defined with Tarn::Model.
    Model* createModel(const std::string& path, bool alternate);

    /// A point-cloud node for a PCD, PLY or HDF5 grid file found through the resource
    /// registry's search paths, loaded; null (with a log line) when the file is found nowhere,
    /// no reader fits it or its load fails. Defined with Tarn::PointCloud (tarn_pointcloud).
    PointCloud* createPointCloud(const std::string& path);

    /// Reads an application configuration file found through the resource registry's search
    /// paths into the record. False (with a log line) when no file is found or it is malformed.
    /// Defined with Application::setup.
    bool loadConfigFile(const std::string& path, ApplicationConfig& config);

    // Figures (defined with Tarn::Figure): one flat quad with the vertices c - V - U, c - V + U,
    // c + V - U, c + V + U. The coloured form draws with "::canvas_triangle"; the textured one
    // with "::unlit", the texture (when given) as its baseColor, texture rectangle
    // {s0, s1, t0, t1}.
    Figure* createFigure(const filament::math::float3& centre, const filament::math::float3& u,
                         const filament::math::float3& v, std::uint32_t color);
    Figure* createFigure(const filament::math::float3& centre, const filament::math::float3& u,
                         const filament::math::float3& v, filament::Texture* texture,
                         const filament::math::float4& rect);
    /// Builds a figure-style renderable on the holder's renderable entity: optional depth-clear
    /// quad first, then one primitive per run of commands with one type and instance; bounds
    /// of the referenced vertices into the holder's box when asked. No vertices, indices or
    /// commands remove the renderable. The data is copied when asked (else it must outlive
    /// Filament's upload).
    void buildFigureRenderable(RenderableHolder& holder, const FigureGeometry& geometry, bool copy,
                               bool depthClear, bool computeBounds, std::uint8_t priority);

    /// A new transform gizmo of this context (defined with Tarn::Gizmo); null when memory runs out.
    Gizmo* createGizmo();
    /**
     * Builds a gizmo mesh into the holder's renderable as buildFigureRenderable does (24-byte
     * vertices). False, with the renderable removed, for a mesh without vertices or indices; a
     * mesh without commands removes the renderable and answers true.
     */
    bool buildGizmoRenderable(GizmoMesh& mesh, RenderableHolder& holder, bool copy, bool withClear,
                              bool computeBounds, std::uint8_t priority);

    // --- Filament ----------------------------------------------------------------------------

    /// Destroys the context's own swap chain, if any, and creates one for the native window.
    filament::SwapChain* createSwapChain(void* nativeWindow);
    /// Destroys the context's own swap chain, if any, and waits for the engine.
    void destroySwapChain();
    /// Blocks until the engine has executed every queued command.
    void flushAndWait();
    /// Counts render primitives just destroyed (a renderable rebuilt or removed). The engine
    /// frees a destroyed primitive only when its renderer thread executes the destruction, and
    /// its room for primitives is fixed: with the renderer many frames behind (a heavy scene
    /// under a software renderer), primitives rebuilt frame after frame would fill that room
    /// and the next one made crashes inside the engine. Once `kReleaseBudget` have been
    /// destroyed since the renderer last caught up, this waits for it (flushAndWait), so the
    /// frames themselves never wait for drawing.
    void noteReleasedPrimitives(std::size_t count);
    /// Primitives destroyed since the engine last executed every queued command.
    std::size_t releasedPrimitives() const noexcept { return mReleasedPrimitives; }
    static constexpr std::size_t kReleaseBudget = 4096;
    /**
     * Once per frame, drawn or not: lets the engine give back the blocks handed to it with
     * buffer data (their release callbacks) that its driver thread has read, without waiting
     * for it. The engine runs those callbacks only when a frame begins or something waits for
     * it, so an editor at rest, which draws no frame, kept every block of its last drawn frames
     * (after a large project's chunk drawings were made, hundreds of megabytes). One fence is
     * kept in flight and looked at without waiting; looking at it runs the callbacks that are
     * due. When the blocks handed over before a passed fence (`noteHandedOver`) come to
     * `kTrimBytes` or more, the freed memory is given back to the system as well (the allocator
     * keeps freed blocks amid its heap otherwise). True when a fence the engine had passed was
     * looked at in this call.
     */
    bool reclaimUploads();
    /// Counts bytes of blocks handed to the engine with buffer data (see reclaimUploads).
    void noteHandedOver(std::size_t bytes) noexcept { mHandedBytes += bytes; }
    static constexpr std::size_t kTrimBytes = std::size_t(64) << 20;

    // --- Textures (ContextTexture.cpp) -------------------------------------------------------

    /// Called with the pixel pointer and byte size once the engine no longer needs an upload.
    using TextureRelease = std::function<void(void* pixels, std::size_t size)>;
    /// Receives a read-back: width, height, channel count (4), the RGBA bytes (the callee
    /// owns them, free them with std::free) and their size.
    using TextureReadback =
            std::function<void(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                               std::uint8_t* pixels, std::size_t size)>;
    /// A sampleable 2D texture of 8-bit channels: 4 RGBA8 (SRGB8_A8 with srgb), 3 RGB8 (SRGB8),
    /// 2 RG8, any other count R8; at least one mip level.
    filament::Texture* createTexture(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t channels, std::uint8_t levels, bool srgb);
    /// Whether the texture holds sRGB-encoded bytes (SRGB8 or SRGB8_A8), which sampling turns
    /// into linear light; false for null.
    static bool isSrgbTexture(const filament::Texture* texture);
    /// Uploads level 0 (packed rows of the texture's channel layout); once the engine has
    /// consumed the pixels, generates the other mip levels and calls release. With flush, waits
    /// for the engine before and after. Answers the texture.
    filament::Texture* uploadTexture(filament::Texture* texture, void* pixels, std::size_t size,
                                     TextureRelease release, bool flush);
    /// Reads level 0 back as RGBA bytes through a render target over the texture; done receives
    /// them when the engine delivers them (after the next flush).
    void readTexture(filament::Texture* texture, TextureReadback done, bool flush);

    filament::Engine* getEngine() const noexcept { return mEngine; }
    std::uint8_t getBackend() const noexcept { return mBackend; }
    void* getNativeWindow() const noexcept { return mNativeWindow; }
    filament::SwapChain* getSwapChain() const noexcept { return mSwapChain; }
    filament::Renderer* getRenderer() const noexcept { return mRenderer; }
    filament::View* getDefaultView() const noexcept { return mDefaultView; }
    utils::EntityManager* getEntityManager() const noexcept { return mEntityManager; }
    utils::NameComponentManager* getNameManager() const noexcept { return mNameManager; }
    filament::TransformManager* getTransformManager() const noexcept { return mTransformManager; }
    filament::RenderableManager* getRenderableManager() const noexcept {
        return mRenderableManager;
    }
    filament::LightManager* getLightManager() const noexcept { return mLightManager; }

    /// How a renderer clears the swap chain at the start of its frame (Filament's
    /// Renderer::ClearOptions, kept here for those who must switch clearing off for a pass).
    struct ClearOptions {
        filament::math::float4 colour{0.0f};
        bool clear = false;
        bool discard = true;
    };
    /// Gives the renderer its clear options and keeps them, so that a pass into a target whose
    /// pixels must stay (a part of a picture drawn again) can switch clearing off and give the
    /// renderer its own options back.
    void setClearOptions(filament::Renderer& renderer, const ClearOptions& options);
    /// The options last given to the renderer through setClearOptions (Filament's defaults for
    /// one never given any).
    ClearOptions clearOptionsOf(const filament::Renderer* renderer) const;
    /// Forgets a renderer's options (it is about to be destroyed).
    void forgetClearOptions(const filament::Renderer* renderer) { mClearOptions.erase(renderer); }

    /// The binding of the current engine window (written by the window manager).
    void bindWindow(void* nativeWindow, filament::SwapChain* swapChain,
                    filament::Renderer* renderer, InputManager* inputQueue,
                    Layout* layout) noexcept;
    Layout* getLayout() const noexcept { return mLayout; }

    // --- owned parts -------------------------------------------------------------------------

    NodeTable* getNodeTable() const noexcept { return mNodeTable; }
    ResourceRegistry* getResourceRegistry() const noexcept { return mResourceRegistry; }
    InputManager* getInputQueue() const noexcept { return mInputQueue; }
    EventManager* getEventManager() const noexcept { return mEventManager; }
    TweenManager* getTweenManager() const noexcept { return mTweenManager; }
    WindowManager* getWindowManager() const noexcept { return mWindowManager; }

    /// Materials by key ("::lit", "::unlit", and those other parts add on first use).
    NameMap<filament::Material*>& getMaterials() noexcept { return mMaterials; }
    /// The material of a key, or null.
    filament::Material* findMaterial(const std::string& key) const;
    /// The second string-keyed map (free for callers; the context does not fill it).
    NameMap<void*>& getUserMap() noexcept { return mUserMap; }
    /// Fonts by name (not owned by the map).
    NameMap<Font*>& getFonts() noexcept { return mFonts; }
    /// The font registered under the name, or null.
    Font* findFont(const std::string& name) const;

    // Font operations (defined with Tarn::Font). Each returns a font registered under the
    // name, owned by the registry until Font::release.
    /// The built-in atlas fonts "::default_mtsdf_16_8" and "::default_sdf_32_8", made on first use.
    Font* defaultFont();
    Font* defaultSdfFont();
    /// The built-in mesh font "::default_mesh_jk" (Hangul and kana) with "::default_mesh_kanji"
    /// (CJK ideographs) as its fallback, made on first use.
    Font* defaultMeshFont();
    /// A new atlas font over the description's data, registered under the name (a font
    /// registered there before is replaced, not destroyed).
    Font* createFont(const std::string& name, const FontDescription& description);
    /// The registered font of the name, else a new atlas (outline: scalable) font over the
    /// caller's data, which must outlive the font.
    Font* getOrCreateFont(const void* data, std::uint64_t size, const std::string& name,
                          const FontDescription& description);
    Font* getOrCreateOutlineFont(const void* data, std::uint64_t size, const std::string& name,
                                 const FontDescription& description);
    /// The registered font of the name, else the file (resolved through the resource
    /// registry; null when it resolves nowhere) read into a new atlas (outline: scalable) font.
    Font* loadFont(const std::string& path, const std::string& name,
                   const FontDescription& description);
    Font* loadOutlineFont(const std::string& path, const std::string& name,
                          const FontDescription& description);
    /// Shared data by key; the context destroys no entry.
    NameMap<SharedData*>& getSharedData() noexcept { return mSharedData; }

    RunnableQueue& getLayoutQueue() noexcept { return mLayoutQueue; }
    RunnableQueue& getPostInputQueue() noexcept { return mPostInputQueue; }
    RunnableQueue& getPreRenderQueue() noexcept { return mPreRenderQueue; }
    RunnableQueue& getRenderQueue() noexcept { return mRenderQueue; }
    RunnableQueue& getPostRenderQueue() noexcept { return mPostRenderQueue; }

    FrameClock& getFrameClock() noexcept { return mFrameClock; }
    const FrameClock& getFrameClock() const noexcept { return mFrameClock; }

    RenderHook& getRenderHook() noexcept { return mRenderHook; }
    void setRenderHook(RenderHook hook) { mRenderHook = std::move(hook); }

    // --- default resources -------------------------------------------------------------------

    filament::Texture* getWhiteTexture() const noexcept { return mWhiteTexture; }
    /// The texture drawn in place of an image that could not be had (the white texture).
    filament::Texture* getFallbackTexture() const noexcept { return mWhiteTexture; }
    filament::Texture* getTransparentTexture() const noexcept { return mTransparentTexture; }
    filament::Texture* getNormalTexture() const noexcept { return mNormalTexture; }
    filament::Texture* getWhiteCubeMap() const noexcept { return mWhiteCubeMap; }
    filament::IndexBuffer* getQuadIndexBuffer() const noexcept { return mQuadIndexBuffer; }
    filament::ColorGrading* getColorGrading() const noexcept { return mColorGrading; }
    filament::IndirectLight* getDefaultIBL() const noexcept { return mDefaultIBL; }
    DrawList* getGlobalCanvas() const noexcept { return mGlobalCanvas; }

    // --- screens -----------------------------------------------------------------------------

    /// The screen list; a screen's index in it never changes (a destroyed screen leaves null).
    /// Lock getScreenMutex() while reading or changing it.
    std::vector<Screen*>& getScreens() noexcept { return mScreens; }
    std::mutex& getScreenMutex() const noexcept { return mScreenMutex; }

    // --- transforms --------------------------------------------------------------------------

    /// The world point that Filament's origin stands for. Changing it re-sends every node's
    /// transform at the next commitTransforms(), so move it rarely: when the camera has drifted
    /// far enough (kilometres) that float positions around it lose millimetres.
    void setWorldOrigin(const filament::math::double3& origin);
    const filament::math::double3& getWorldOrigin() const noexcept { return mWorldOrigin; }

    /// Computes the world transforms of every node whose local transform, parent or facing
    /// changed (and of their subtrees) and hands them to Filament. Every Scene::update calls it
    /// after its walk; Node::getWorldTransform reads what it computed last. It costs nothing
    /// when nothing moved: Filament's world transforms are recomputed only for what it hands
    /// over, in one transaction of its own when that is much (no caller keeps one open).
    void commitTransforms();

    /// The frame's start of the scene graph: Node::reset for every node prepared since the last
    /// call and for the nodes reset every frame (Node::markPrepared, Node::resetEveryFrame).
    void resetNodes();

private:
    friend class Base;
    void registerObject(Base* object);
    void unregisterObject(Base* object);

    void createDefaults();
    void createMaterials();
    void destroyDefaults();
    void deleteHeldObjects();

    void* mNativeWindow = nullptr;
    std::uint8_t mBackend = BACKEND_DEFAULT;
    filament::Engine* mEngine = nullptr;       // owned
    filament::SwapChain* mSwapChain = nullptr; // bound: the current window's, or mOwnSwapChain
    filament::Renderer* mRenderer = nullptr;   // bound: the current window's, or mOwnRenderer
    std::unordered_map<const filament::Renderer*, ClearOptions> mClearOptions;
    filament::SwapChain* mOwnSwapChain = nullptr; // owned
    filament::Renderer* mOwnRenderer = nullptr;   // owned
    InputManager* mOwnInputQueue = nullptr;       // owned
    filament::View* mDefaultView = nullptr;       // owned, with its scene and camera
    utils::Entity mDefaultCameraEntity;
    utils::EntityManager* mEntityManager = nullptr;      // process-wide
    utils::NameComponentManager* mNameManager = nullptr; // owned
    filament::TransformManager* mTransformManager = nullptr;
    filament::RenderableManager* mRenderableManager = nullptr;
    filament::LightManager* mLightManager = nullptr;
    NodeTable* mNodeTable = nullptr;               // owned
    ResourceRegistry* mResourceRegistry = nullptr; // owned
    InputManager* mInputQueue = nullptr;           // bound: the current window's, or mOwnInputQueue
    Layout* mLayout = nullptr;                     // bound by the window manager
    EventManager* mEventManager = nullptr;         // owned
    TweenManager* mTweenManager = nullptr;         // owned
    NameMap<filament::Material*> mMaterials;
    NameMap<void*> mUserMap;
    NameMap<Font*> mFonts;
    NameMap<SharedData*> mSharedData;
    WindowManager* mWindowManager = nullptr; // owned
    RunnableQueue mLayoutQueue;
    RunnableQueue mPostInputQueue;
    RunnableQueue mPreRenderQueue;
    RunnableQueue mRenderQueue;
    RunnableQueue mPostRenderQueue;
    FrameClock mFrameClock;
    std::size_t mReleasedPrimitives = 0;
    filament::Fence* mUploadFence = nullptr; // in flight for reclaimUploads
    std::size_t mHandedBytes = 0;            // handed over since the fence was made
    std::size_t mHandedBeforeFence = 0;      // handed over before it
    RenderHook mRenderHook;
    std::unordered_set<Base*, AddressHash> mObjects;
    std::vector<Base*> mHeldObjects;     // destroyed while destruction is held; under mObjectMutex
    std::uint32_t mDestructionHolds = 0; // under mObjectMutex
    std::vector<Screen*> mScreens;
    mutable std::mutex mObjectMutex;
    mutable std::mutex mScreenMutex;
    filament::Texture* mWhiteTexture = nullptr;
    filament::Texture* mTransparentTexture = nullptr;
    filament::Texture* mNormalTexture = nullptr;
    filament::Texture* mWhiteCubeMap = nullptr;
    filament::IndexBuffer* mQuadIndexBuffer = nullptr;
    filament::ColorGrading* mColorGrading = nullptr;
    filament::IndirectLight* mDefaultIBL = nullptr;
    DrawList* mGlobalCanvas = nullptr; // an engine object of this context
    filament::math::double3 mWorldOrigin{0.0};
};

} // namespace Tarn
