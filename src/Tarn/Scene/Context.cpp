/*
 * Builds, holds and tears down the state that scene code reaches through one context: the Filament
 * engine, its default resources, the managers and the registry of live Base objects. Base's
 * constructor enters an object in the registry; destroy() takes it out and deletes it, at once or,
 * while a walk holds destruction, after the last hold ends. Base's destructor locks mObjectMutex
 * as well, so deletes run outside that lock. Teardown goes from users to what they use, with the
 * engine near the end. Filament runs its work on a driver thread, so upload memory, released
 * primitives and the context's own swap chain are followed up with a fence or flushAndWait().
 */
#include "Tarn/Scene/Context.h"

#include "Tarn/Scene/Base.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Core/SharedData.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Tween/TweenManager.h"
#include "Tarn/Window/WindowManager.h"

#include "Embedded/MaterialLit.h"
#include "Embedded/MaterialUnlit.h"

#include <filament/Camera.h>
#include <filament/ColorGrading.h>
#include <filament/Engine.h>
#include <filament/Fence.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <array>
#include <cstdlib>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <ostream>
#include <sstream>

namespace Tarn {

using filament::math::float3;
using filament::math::float4;

namespace {

// The spherical harmonics of the default image-based light, bands 0 to 2.
constexpr float3 kDefaultIrradiance[9] = {
        {1.75f, 1.5f, 1.0f},   {0.9f, 0.8f, 0.55f},    {1.35f, 1.15f, 0.75f},
        {-1.0f, -0.8f, -0.5f}, {-0.15f, -0.1f, -0.1f}, {0.2f, 0.15f, 0.1f},
        {0.0f, 0.0f, 0.0f},    {-0.2f, -0.15f, -0.1f}, {0.0f, 0.0f, 0.0f},
};
constexpr float kDefaultIBLIntensity = 30000.0f;

constexpr std::uint8_t kWhitePixel[4] = {255, 255, 255, 255};
constexpr std::uint8_t kTransparent[4] = {0, 0, 0, 0};
// A normal map stores n as (n + 1) / 2, so 128 of 255 decodes to about 0.004 and 255 to 1:
// practically (0, 0, 1), the undisturbed surface normal.
constexpr std::uint8_t kFlatNormal[4] = {128, 128, 255, 255};
// Six cube faces of one RGBA texel each: 6 x 4 = 24 bytes.
constexpr std::uint8_t kWhiteCube[24] = {
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// Builds a 1x1 RGBA8 texture. The upload reads rgba later, on the driver thread, and no release
// callback is given, so the pointer must stay valid for good: 4 bytes for a 2D texture, 24 for a
// cube.
filament::Texture* createPixelTexture(filament::Engine& engine, const std::uint8_t* rgba,
                                      bool cube) {
    using filament::Texture;
    Texture* texture = Texture::Builder()
                               .width(1)
                               .height(1)
                               .levels(1)
                               .sampler(cube ? Texture::Sampler::SAMPLER_CUBEMAP
                                             : Texture::Sampler::SAMPLER_2D)
                               .format(Texture::InternalFormat::RGBA8)
                               .build(engine);
    // The pixels are constants of the program: nothing to release once uploaded.
    Texture::PixelBufferDescriptor pixels(rgba, cube ? 24 : 4, Texture::Format::RGBA,
                                          Texture::Type::UBYTE, 1);
    if (cube) {
        // The faces lie back to back, 4 bytes apart, so they start at bytes 0, 4, 8, 12, 16 and
        // 20.
        texture->setImage(engine, 0, std::move(pixels), Texture::FaceOffsets(4));
    } else {
        texture->setImage(engine, 0, std::move(pixels));
    }
    return texture;
}

const char* typeNameOf(std::uint8_t typeId) {
    // Built once on first use.
    static const std::array<const char*, 256> names = [] {
        // Value initialisation leaves null in each slot not named below, which getTypeName() turns
        // into its fallback text. With 256 slots, no std::uint8_t can index outside the table.
        std::array<const char*, 256> table{};
        table[ENGINE_TYPE_BASE] = "Tarn::Base";
        table[ENGINE_TYPE_SCREEN] = "Tarn::Screen";
        table[ENGINE_TYPE_NODE] = "Tarn::Node";
        table[ENGINE_TYPE_MODEL] = "Tarn::Model";
        table[ENGINE_TYPE_PROTOTYPE] = "Tarn::Prototype";
        table[ENGINE_TYPE_TEXT] = "Tarn::Text";
        table[ENGINE_TYPE_GIZMO] = "Tarn::Gizmo";
        table[ENGINE_TYPE_DRAWLIST] = "Tarn::DrawList";
        table[ENGINE_TYPE_LIGHT] = "Tarn::Light";
        table[ENGINE_TYPE_IBL] = "Tarn::IBL";
        table[ENGINE_TYPE_SKYBOX] = "Tarn::SkyBox";
        return table;
    }();
    return names[typeId];
}

} // namespace

// --- construction and destruction ------------------------------------------------------------

Context::Context(void* nativeWindow, std::uint8_t backend)
    : mNativeWindow(nativeWindow), mBackend(backend) {
    // At half load, 16 buckets take 8 objects before the first rehash.
    mObjects.max_load_factor(0.5f);
    mObjects.rehash(16);

    SetProcessDpiAwarenessOnce();

    mEngine = filament::Engine::create(filament::Engine::Backend(backend), nullptr, nullptr);
    // The steps below that dereference the engine test it again, so construction can go on without
    // one if the log call returns.
    if (!mEngine) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Context::Context() -> the engine cannot be created : backend {}",
                               int(backend));
    }

    mWindowManager = WindowManager::create(*this, nativeWindow);
    // Without a window manager the context makes its own renderer, swap chain and input queue. The
    // mOwn pointers record what the destructor must release; bindWindow() only sets the pointers
    // in current use, which may belong to someone else.
    if (!mWindowManager && mEngine) {
        mOwnRenderer = mEngine->createRenderer();
        mOwnSwapChain = nativeWindow ? mEngine->createSwapChain(nativeWindow, 0) : nullptr;
        mOwnInputQueue = new InputManager();
        bindWindow(nativeWindow, mOwnSwapChain, mOwnRenderer, mOwnInputQueue, nullptr);
    }

    // Must be set before createDefaults(), which creates the default camera's entity through it.
    mEntityManager = &utils::EntityManager::get();
    mNameManager = new utils::NameComponentManager(*mEntityManager);
    if (mEngine) {
        mTransformManager = &mEngine->getTransformManager();
        mRenderableManager = &mEngine->getRenderableManager();
        mLightManager = &mEngine->getLightManager();
    }

    mNodeTable = new NodeTable();
    mResourceRegistry = new ResourceRegistry();
    mEventManager = new EventManager();
    mTweenManager = new TweenManager();

    // Filament 1.9 has no double-precision transforms to switch on: nodes keep their own
    // (see commitTransforms).

    if (mEngine) {
        createDefaults();
    }
    mGlobalCanvas = DrawList::create(*this);
    if (mEngine) {
        // Runs after createDefaults(), because the unlit material's default instance is given
        // mWhiteTexture.
        createMaterials();
    }
}

Context::~Context() {
    // Deletions held back for a walk that never ended.
    mDestructionHolds = 0;
    deleteHeldObjects();

    // Screens first: their scenes refer to lights, shadow planes, skies and canvases, which
    // must still be alive while the screens go. A group root takes its members with it.
    for (;;) {
        Screen* screen = nullptr;
        {
            // The lock covers only the search. It is released before destroy(), so that code run
            // by the ending screen can take the mutex itself.
            std::lock_guard<std::mutex> lock(mScreenMutex);
            for (Screen*& slot : mScreens) {
                if (slot) {
                    screen = slot;
                    // A screen leaves its slot as it ends; clearing it here as well keeps the
                    // loop finite for one that does not.
                    slot = nullptr;
                    break;
                }
            }
        }
        if (!screen) {
            break;
        }
        destroy(screen);
    }

    // Every other live engine object, in registry order. Objects that others delete from their
    // destructors leave the registry by themselves, so the loop ends when nothing is left.
    for (;;) {
        Base* object;
        {
            std::lock_guard<std::mutex> lock(mObjectMutex);
            if (mObjects.empty()) {
                break;
            }
            // The first element is looked up afresh on each turn, since a destructor may remove
            // other objects and so invalidate a kept iterator.
            auto first = mObjects.begin();
            object = *first;
            mObjects.erase(first);
        }
        // Deleted outside the lock: Base's destructor calls unregisterObject(), which takes the
        // same non-recursive mutex and would deadlock. There it finds the object already erased,
        // which does no harm.
        delete object;
    }
    // Only the pointer is dropped here; the canvas is an engine object like the others and went
    // with the registry.
    mGlobalCanvas = nullptr;
    // Shared entries may release fonts they registered and engine objects they hold: they go
    // before both.
    for (auto& entry : mSharedData) delete entry.second;
    mSharedData.clear();
    // Fonts hold material instances and textures of the engine: they go before it.
    Font::releaseAll(*this);

    delete mNodeTable;
    mNodeTable = nullptr;
    delete mResourceRegistry;
    mResourceRegistry = nullptr;
    delete mOwnInputQueue;
    mOwnInputQueue = nullptr;
    // The event and tween managers have to outlive all engine objects, because Base's destructor
    // notifies both of them.
    delete mEventManager;
    mEventManager = nullptr;
    delete mTweenManager;
    mTweenManager = nullptr;

    // The window manager's windows hold Filament swap chains and renderers: they must go
    // before the engine, or the engine would reclaim them as leaks.
    delete mWindowManager;
    mWindowManager = nullptr;

    if (mEngine) {
        if (mUploadFence) mEngine->destroy(mUploadFence);
        mUploadFence = nullptr;
        destroyDefaults();
        if (mOwnRenderer) {
            mEngine->destroy(mOwnRenderer);
        }
        if (mOwnSwapChain) {
            mEngine->destroy(mOwnSwapChain);
        }
        mOwnRenderer = nullptr;
        mOwnSwapChain = nullptr;
        filament::Engine::destroy(&mEngine);
    }
    // These two may have pointed at the context's own swap chain and renderer, destroyed above, or
    // at a window's, so they are cleared and not released.
    mSwapChain = nullptr;
    mRenderer = nullptr;

    delete mNameManager;
    mNameManager = nullptr;
    mRenderHook = nullptr;
}

// Creates the fallback view and the small shared resources. It needs the engine and
// mEntityManager; destroyDefaults() is its counterpart and must be kept in step with whatever is
// added here.
void Context::createDefaults() {
    filament::Engine& engine = *mEngine;

    mDefaultView = engine.createView();
    mDefaultView->setScene(engine.createScene());
    mDefaultCameraEntity = mEntityManager->create();
    mDefaultView->setCamera(engine.createCamera(mDefaultCameraEntity));
    mDefaultView->setViewport({0, 0, 1, 1});
    mDefaultView->setPostProcessingEnabled(false);

    mWhiteTexture = createPixelTexture(engine, kWhitePixel, false);
    mTransparentTexture = createPixelTexture(engine, kTransparent, false);
    mNormalTexture = createPixelTexture(engine, kFlatNormal, false);
    mWhiteCubeMap = createPixelTexture(engine, kWhiteCube, true);

    mQuadIndexBuffer = filament::IndexBuffer::Builder()
                               .indexCount(6)
                               .bufferType(filament::IndexBuffer::IndexType::UINT)
                               .build(engine);
    // The upload is asynchronous and would outlive the local array, so the indices are copied to
    // the heap; the descriptor's callback frees the copy once Filament has consumed it.
    auto* indices = static_cast<std::uint32_t*>(std::malloc(6 * sizeof(std::uint32_t)));
    // Two triangles that share the edge 1-2. With corners numbered (0,0), (1,0), (0,1), (1,1),
    // both 0-1-2 and 2-1-3 turn counter-clockwise, so the two halves face the same way.
    const std::uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::copy(quad, quad + 6, indices);
    mQuadIndexBuffer->setBuffer(engine,
                                filament::IndexBuffer::BufferDescriptor(
                                        indices, 6 * sizeof(std::uint32_t),
                                        [](void* buffer, size_t, void*) { std::free(buffer); }));

    mColorGrading = filament::ColorGrading::Builder()
                            .toneMapping(filament::ColorGrading::ToneMapping::LINEAR)
                            .build(engine);

    // Three bands of spherical harmonics need 3 x 3 = 9 coefficients, the length of
    // kDefaultIrradiance. The light refers to mWhiteCubeMap without owning it, so the cube map has
    // to live longer.
    mDefaultIBL = filament::IndirectLight::Builder()
                          .reflections(mWhiteCubeMap)
                          .irradiance(3, kDefaultIrradiance)
                          .intensity(kDefaultIBLIntensity)
                          .build(engine);
}

void Context::createMaterials() {
    filament::Engine& engine = *mEngine;
    // The lookup makes a repeated call harmless: a material already under its key is neither
    // rebuilt nor replaced.
    if (mMaterials.find("::lit") == mMaterials.end()) {
        const auto package = Embedded::MaterialLit();
        filament::Material* lit =
                filament::Material::Builder().package(package.data(), package.size()).build(engine);
        // A failed build stores nothing, so findMaterial() returns null for the key and
        // destroyDefaults() meets only built materials.
        if (lit) {
            mMaterials.emplace("::lit", lit);
            lit->getDefaultInstance()->setParameter("opacity", 1.0f);
        } else {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "Context::Context() -> material cannot be built : {}", "::lit");
        }
    }
    if (mMaterials.find("::unlit") == mMaterials.end()) {
        const auto package = Embedded::MaterialUnlit();
        filament::Material* unlit =
                filament::Material::Builder().package(package.data(), package.size()).build(engine);
        if (unlit) {
            mMaterials.emplace("::unlit", unlit);
            filament::MaterialInstance* instance = unlit->getDefaultInstance();
            // Nearest filtering, clamp to edge: every sampler setting zero.
            instance->setParameter("baseColor", mWhiteTexture, filament::TextureSampler());
            instance->setParameter("tint", float4(1.0f));
            instance->setParameter("opacity", 1.0f);
        } else {
            Logger::Instance().Log(LogLevel::Fatal,
                                   "Context::Context() -> material cannot be built : {}",
                                   "::unlit");
        }
    }
}

// Releases users before what they use: the materials go before mWhiteTexture, which the unlit
// default instance samples, and the indirect light before its cube map. Material instances made
// elsewhere must be gone by now, since Filament requires them to be destroyed before their
// material.
void Context::destroyDefaults() {
    filament::Engine& engine = *mEngine;
    // Released here rather than left to the engine, which would report them as leaks.
    for (auto& [key, material] : mMaterials) {
        engine.destroy(material);
    }
    mMaterials.clear();
    engine.destroy(mDefaultIBL);
    engine.destroy(mColorGrading);
    engine.destroy(mQuadIndexBuffer);
    engine.destroy(mWhiteCubeMap);
    engine.destroy(mNormalTexture);
    engine.destroy(mTransparentTexture);
    engine.destroy(mWhiteTexture);
    mDefaultIBL = nullptr;
    mColorGrading = nullptr;
    mQuadIndexBuffer = nullptr;
    mWhiteCubeMap = nullptr;
    mNormalTexture = nullptr;
    mTransparentTexture = nullptr;
    mWhiteTexture = nullptr;

    if (mDefaultView) {
        // The scene is reachable only through the view here, so it is fetched and destroyed first.
        // Likewise the camera component goes before the entity that carries it.
        engine.destroy(mDefaultView->getScene());
        engine.destroy(mDefaultView);
        mDefaultView = nullptr;
        engine.destroyCameraComponent(mDefaultCameraEntity);
        mEntityManager->destroy(mDefaultCameraEntity);
    }
}

// --- engine objects --------------------------------------------------------------------------

void Context::registerObject(Base* object) {
    // Called from Base's constructor, when the derived part does not exist yet: only the address
    // may be stored, and no virtual function of the object may be relied on.
    std::lock_guard<std::mutex> lock(mObjectMutex);
    mObjects.insert(object);
}

void Context::unregisterObject(Base* object) {
    // Absent when Context::destroy or the destructor took it out already.
    std::lock_guard<std::mutex> lock(mObjectMutex);
    mObjects.erase(object);
}

// Deletes a registered object exactly once. Null, or a pointer no longer in the registry, is
// ignored; since the pointer is only compared until the erase succeeds, a repeated call never
// touches freed memory.
void Context::destroy(Base* object) {
    if (!object) {
        return;
    }
    // The erase decides who deletes: when two threads destroy the same object, only the one
    // that took it out of the registry goes on.
    bool erased;
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        erased = mObjects.erase(object) != 0;
        // The count is tested under the same lock that guards its changes in holdDestruction() and
        // releaseDestruction(), so an object joins the list only while a hold is open. From here
        // on isAlive() answers false although the memory is still valid.
        if (erased && mDestructionHolds > 0) {
            // A walk is running: the object stays in memory, marked, until the walk ends.
            object->addFlags(Base::FLAG_DESTROYED);
            mHeldObjects.push_back(object);
            return;
        }
    }
    if (erased) {
        // Runs after the lock's scope has closed, because Base's destructor locks mObjectMutex
        // again.
        delete object;
    }
}

// Holds nest and each needs its own releaseDestruction(). With two open, the first release takes
// the count from 2 to 1 and returns; the second brings it to 0 and deletes the held objects.
void Context::holdDestruction() {
    std::lock_guard<std::mutex> lock(mObjectMutex);
    ++mDestructionHolds;
}

void Context::releaseDestruction() {
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        // The test for zero comes first, so a release without a matching hold leaves the counter
        // alone instead of taking it below zero.
        if (mDestructionHolds == 0 || --mDestructionHolds > 0) {
            return;
        }
    }
    deleteHeldObjects();
}

bool Context::hasHeldObjects() const {
    std::lock_guard<std::mutex> lock(mObjectMutex);
    return !mHeldObjects.empty();
}

void Context::deleteHeldObjects() {
    // Deleting may destroy further objects: they are deleted at once, the hold being over.
    std::vector<Base*> held;
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        // Swapping under the lock empties the shared list in one step, so each pointer is deleted
        // by one caller only, and the deletes can run with the mutex free.
        held.swap(mHeldObjects);
    }
    for (Base* object : held) {
        delete object;
    }
}

// Looks the address up without dereferencing it, so a pointer to a deleted object may be passed.
// The answer is about the address: a new object at the same place counts as alive. The const_cast
// only matches the key type.
bool Context::isAlive(const Base* object) const {
    std::lock_guard<std::mutex> lock(mObjectMutex);
    return mObjects.find(const_cast<Base*>(object)) != mObjects.end();
}

std::size_t Context::getObjectCount() const {
    std::lock_guard<std::mutex> lock(mObjectMutex);
    return mObjects.size();
}

void Context::getTypeName(std::ostream& out, std::uint8_t typeId) {
    if (const char* name = typeNameOf(typeId)) {
        out << name;
    } else {
        // The cast makes the stream print a number rather than a character: id 20, which has no
        // name, gives "unknown-20".
        out << "unknown-" << unsigned(typeId);
    }
}

// Returns the frame count and the object count as text, plus one line per object on request. The
// indent is the number of spaces per level; negative values count as 0.
std::string Context::dumpSummary(bool listObjects, int indent) const {
    const std::string I(std::size_t(indent > 0 ? indent : 0), ' ');
    std::ostringstream out;
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        count = mObjects.size();
    }
    out << "{\n";
    out << I << "\"frame\" : " << mFrameClock.frameCount << ",\n";
    out << I << "\"summary\" : {\n";
    out << I << I << "\"base.count\" : " << count << ",\n";
    out << I << "},\n";
    if (listObjects) {
        std::string objects;
        {
            std::lock_guard<std::mutex> lock(mObjectMutex);
            std::ostringstream lines;
            // The lock keeps the listed objects readable: none can finish leaving the registry,
            // and so lose its Base part, until the loop is done. Type id and flags are set before
            // Base registers, so even a half-built object can be listed.
            for (const Base* object : mObjects) {
                lines << I << I << "{ \"hint\" : ";
                getTypeName(lines, object->getTypeId());
                lines << ", isActive : " << (object->isActive() ? 1 : 0) << " },\n";
            }
            objects = lines.str();
        }
        if (!objects.empty()) {
            // Each line ends in a comma and a newline, so cutting two characters removes the last
            // separator. The emptiness test above keeps the subtraction from wrapping.
            objects.resize(objects.size() - 2);
            objects += I;
            objects += '\n';
        }
        out << I << "\"base\" : [" << objects << I << "]\n";
    }
    out << "}";
    return out.str();
}

void Context::releaseResource(Resource* resource) { delete resource; }

// --- Filament --------------------------------------------------------------------------------

filament::SwapChain* Context::createSwapChain(void* nativeWindow) {
    if (!mEngine) {
        return nullptr;
    }
    // Replaces the context's own swap chain. The current pointer is cleared only if it refers to
    // the one being destroyed, but the new one becomes current in either case.
    if (mOwnSwapChain) {
        if (mSwapChain == mOwnSwapChain) {
            mSwapChain = nullptr;
        }
        mEngine->destroy(mOwnSwapChain);
    }
    mOwnSwapChain = mEngine->createSwapChain(nativeWindow, 0);
    mSwapChain = mOwnSwapChain;
    return mOwnSwapChain;
}

void Context::destroySwapChain() {
    if (!mEngine || !mOwnSwapChain) {
        return;
    }
    mEngine->destroy(mOwnSwapChain);
    // Filament only queues the destruction. Waiting here means the driver has let go of the native
    // window on return, so the caller may then destroy that window.
    flushAndWait();
    // A swap chain bound by someone else stays current.
    if (mSwapChain == mOwnSwapChain) {
        mSwapChain = nullptr;
    }
    mOwnSwapChain = nullptr;
}

void Context::flushAndWait() {
    if (mEngine) {
        mEngine->flushAndWait();
    }
    // All queued destruction has been carried out by now, so noteReleasedPrimitives() starts
    // counting again from zero.
    mReleasedPrimitives = 0;
}

// Tracks, with one fence at a time, when the driver has consumed the uploads. The first call only
// places a fence and returns false; later calls poll it, and the one that finds it passed returns
// true and places the next. While it is pending, mHandedBytes is left to grow for the following
// fence.
bool Context::reclaimUploads() {
    if (!mEngine) return false;
    bool passed = false;
    if (mUploadFence) {
        // Flushes what this frame queued, so that the driver thread gets to the fence at rest.
        if (mUploadFence->wait(filament::Fence::Mode::FLUSH, 0) !=
            filament::backend::FenceStatus::CONDITION_SATISFIED)
            return false;
        mEngine->destroy(mUploadFence);
        mUploadFence = nullptr;
        passed = true;
        // Trimming is worth its cost only after much memory was freed, so smaller amounts carry
        // over. Two rounds of 0.6 x kTrimBytes trim once, when the second fence passes and the sum
        // is 1.2 x kTrimBytes.
        if (mHandedBeforeFence >= kTrimBytes) {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            mHandedBeforeFence = 0;
        }
    }
    // Bytes handed over up to now lie ahead of the new fence in the queue, so they move to its
    // account. Doing this before the check above would count uploads that the old fence says
    // nothing about.
    mHandedBeforeFence += std::exchange(mHandedBytes, 0);
    mUploadFence = mEngine->createFence();
    return passed;
}

void Context::noteReleasedPrimitives(std::size_t count) {
    mReleasedPrimitives += count;
    // Caps the backlog of released primitives by blocking until the driver has caught up. Releases
    // of 0.7 and then 0.4 of the budget flush on the second call, and the count restarts at 0.
    if (mReleasedPrimitives >= kReleaseBudget) flushAndWait();
}

void Context::setClearOptions(filament::Renderer& renderer, const ClearOptions& options) {
    filament::Renderer::ClearOptions given;
    given.clearColor = options.colour;
    given.clear = options.clear;
    given.discard = options.discard;
    renderer.setClearOptions(given);
    // clearOptionsOf() answers from this copy and not from the renderer, so options set on a
    // renderer directly would not show there. A renderer missing from the map reports default
    // options.
    mClearOptions[&renderer] = options;
}

Context::ClearOptions Context::clearOptionsOf(const filament::Renderer* renderer) const {
    const auto found = mClearOptions.find(renderer);
    return found != mClearOptions.end() ? found->second : ClearOptions{};
}

// Switches the current window by setting pointers only: nothing is released and no ownership
// passes, so the previous objects remain their owner's to destroy.
void Context::bindWindow(void* nativeWindow, filament::SwapChain* swapChain,
                         filament::Renderer* renderer, InputManager* inputQueue,
                         Layout* layout) noexcept {
    mNativeWindow = nativeWindow;
    mSwapChain = swapChain;
    mRenderer = renderer;
    mInputQueue = inputQueue;
    mLayout = layout;
}

// --- maps ------------------------------------------------------------------------------------

filament::Material* Context::findMaterial(const std::string& key) const {
    auto it = mMaterials.find(key);
    return it != mMaterials.end() ? it->second : nullptr;
}

Font* Context::findFont(const std::string& name) const {
    auto it = mFonts.find(name);
    return it != mFonts.end() ? it->second : nullptr;
}

// --- transforms ------------------------------------------------------------------------------

void Context::setWorldOrigin(const filament::math::double3& origin) {
    // An unchanged origin returns early and spares the node table the move.
    if (origin == mWorldOrigin) {
        return;
    }
    // Cameras made with a context are not updated here: they read the origin when they next hand
    // over a pose. Apply their model matrix again after a move, so that they and the nodes are
    // relative to the same point.
    mWorldOrigin = origin;
    if (mNodeTable) {
        mNodeTable->moveOrigin();
    }
}

void Context::commitTransforms() {
    if (!mNodeTable) {
        return;
    }
    // Passes the current origin along with the transform manager, so a call to setWorldOrigin()
    // has to come before this one to count in the same commit.
    mNodeTable->updateWorldTransforms(mTransformManager, mWorldOrigin);
}

void Context::resetNodes() {
    if (!mNodeTable) {
        return;
    }
    mNodeTable->resetRows();
}

SharedData::~SharedData() = default;

} // namespace Tarn
