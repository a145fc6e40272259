#include "Tarn/Scene/Context.h"

#include "Tarn/Scene/Base.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Core/SharedData.h"
#include "Tarn/Scene/ShadowPlane.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/IndirectLight.h>
#include <filament/Material.h>
#include <filament/Texture.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

using namespace Tarn;

namespace {

// An engine object that counts its deletions.
struct Counted : Base {
    Counted(Context& context, std::atomic<int>& deaths, std::uint8_t type = ENGINE_TYPE_BASE)
        : Base(context, type), deaths(deaths) {}
    ~Counted() override { ++deaths; }
    std::atomic<int>& deaths;
};

// An engine object that ends another one from its destructor, through the context or by a
// direct delete (of a child that is still alive: the context may have ended it first).
struct Owner : Counted {
    Owner(Context& context, std::atomic<int>& deaths, Base* child, bool direct)
        : Counted(context, deaths), child(child), direct(direct) {}
    ~Owner() override {
        if (direct) {
            if (getContext().isAlive(child)) {
                delete child;
            }
        } else {
            getContext().destroy(child);
        }
    }
    Base* child;
    bool direct;
};

// A shadow plane that counts how often it ends while a live screen's scene still shows it.
struct WatchedPlane : ShadowPlane {
    WatchedPlane(Context& context, int& stillShown)
        : ShadowPlane(context), stillShown(stillShown) {}
    ~WatchedPlane() override {
        std::lock_guard lock(getContext().getScreenMutex());
        for (Screen* screen : getContext().getScreens()) {
            if (screen && screen->getScene()->getShadowPlane() == this) ++stillShown;
        }
    }
    int& stillShown;
};

class ContextTest : public ::testing::Test {
protected:
    Context context{nullptr, Context::BACKEND_NOOP};
};

} // namespace

TEST_F(ContextTest, BuildsEngineDefaultsAndMaterialsOnTheNoopBackend) {
    ASSERT_NE(context.getEngine(), nullptr);
    EXPECT_NE(context.getTransformManager(), nullptr);
    EXPECT_NE(context.getRenderableManager(), nullptr);
    EXPECT_NE(context.getLightManager(), nullptr);
    EXPECT_NE(context.getNameManager(), nullptr);
    EXPECT_NE(context.getEventManager(), nullptr);
    EXPECT_NE(context.getTweenManager(), nullptr);
    EXPECT_NE(context.getResourceRegistry(), nullptr);
    // A window manager exists, so the context makes no swap chain, renderer or input queue.
    EXPECT_NE(context.getWindowManager(), nullptr);
    EXPECT_EQ(context.getSwapChain(), nullptr);
    EXPECT_EQ(context.getRenderer(), nullptr);
    EXPECT_EQ(context.getInputQueue(), nullptr);

    filament::View* view = context.getDefaultView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->getScene(), nullptr);
    EXPECT_NE(view->getCamera().getEntity(), utils::Entity());
    EXPECT_EQ(view->getViewport().width, 1u);
    EXPECT_EQ(view->getViewport().height, 1u);
    EXPECT_FALSE(view->isPostProcessingEnabled());

    for (filament::Texture* texture : {context.getWhiteTexture(), context.getTransparentTexture(),
                                       context.getNormalTexture(), context.getWhiteCubeMap()}) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getWidth(), 1u);
        EXPECT_EQ(texture->getHeight(), 1u);
        EXPECT_EQ(texture->getLevels(), 1u);
        EXPECT_EQ(texture->getFormat(), filament::Texture::InternalFormat::RGBA8);
    }
    EXPECT_EQ(context.getWhiteCubeMap()->getTarget(), filament::Texture::Sampler::SAMPLER_CUBEMAP);
    EXPECT_EQ(context.getWhiteTexture()->getTarget(), filament::Texture::Sampler::SAMPLER_2D);
    ASSERT_NE(context.getQuadIndexBuffer(), nullptr);
    EXPECT_EQ(context.getQuadIndexBuffer()->getIndexCount(), 6u);
    EXPECT_NE(context.getColorGrading(), nullptr);
    ASSERT_NE(context.getDefaultIBL(), nullptr);
    EXPECT_FLOAT_EQ(context.getDefaultIBL()->getIntensity(), 30000.0f);

    filament::Material* lit = context.findMaterial("::lit");
    filament::Material* unlit = context.findMaterial("::unlit");
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(unlit, nullptr);
    EXPECT_TRUE(lit->hasParameter("opacity"));
    for (const char* name : {"baseColor", "tint", "opacity"}) {
        EXPECT_TRUE(unlit->hasParameter(name)) << name;
    }
    EXPECT_EQ(context.findMaterial("::grid"), nullptr);

    // The global canvas is the only engine object of a new context, in node row 1.
    ASSERT_NE(context.getGlobalCanvas(), nullptr);
    EXPECT_EQ(context.getGlobalCanvas()->getTypeId(), ENGINE_TYPE_DRAWLIST);
    EXPECT_EQ(context.getObjectCount(), 1u);
    EXPECT_EQ(context.getNodeTable()->size(), 2u);
    EXPECT_EQ(context.getFrameClock().frameCount, 0u);
}

TEST(ContextTypeName, WritesTheNameOfEveryEngineTypeAndUnknownOtherwise) {
    const struct {
        std::uint8_t id;
        const char* name;
    } cases[] = {
            {0, "Tarn::Base"},   {1, "Tarn::Screen"},     {16, "Tarn::Node"},
            {17, "Tarn::Model"}, {18, "Tarn::Prototype"}, {19, "Tarn::Text"},
            {30, "Tarn::Gizmo"}, {31, "Tarn::DrawList"},  {32, "Tarn::Light"},
            {33, "Tarn::IBL"},   {34, "Tarn::SkyBox"},    {20, "unknown-20"},
            {2, "unknown-2"},    {255, "unknown-255"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        Context::getTypeName(out, c.id);
        EXPECT_EQ(out.str(), c.name) << int(c.id);
    }
}

TEST_F(ContextTest, SummaryTexts) {
    // Without the object list: six lines, the frame counter starting at 0.
    EXPECT_EQ(context.dumpSummary(false, 2), "{\n"
                                             "  \"frame\" : 0,\n"
                                             "  \"summary\" : {\n"
                                             "    \"base.count\" : 1,\n"
                                             "  },\n"
                                             "}");

    // One object: its line loses its comma, and the indent closes it before the line feed.
    context.destroy(context.getGlobalCanvas());
    std::atomic<int> deaths = 0;
    auto* node = new Counted(context, deaths, ENGINE_TYPE_NODE);
    context.getFrameClock().frameCount = 7;
    EXPECT_EQ(context.dumpSummary(true, 2),
              "{\n"
              "  \"frame\" : 7,\n"
              "  \"summary\" : {\n"
              "    \"base.count\" : 1,\n"
              "  },\n"
              "  \"base\" : [    { \"hint\" : Tarn::Node, isActive : 1 }  \n"
              "  ]\n"
              "}");

    // No object: "[" is followed directly by the indent and "]".
    node->setActive(false);
    EXPECT_NE(context.dumpSummary(true, 1).find("{ \"hint\" : Tarn::Node, isActive : 0 }"),
              std::string::npos);
    node->destroy();
    EXPECT_EQ(context.dumpSummary(true, 1), "{\n"
                                            " \"frame\" : 7,\n"
                                            " \"summary\" : {\n"
                                            "  \"base.count\" : 0,\n"
                                            " },\n"
                                            " \"base\" : [ ]\n"
                                            "}");

    // Every registered object gets one line.
    for (int i = 0; i < 3; ++i) {
        new Counted(context, deaths, ENGINE_TYPE_SKYBOX);
    }
    const std::string text = context.dumpSummary(true, 0);
    std::size_t lines = 0;
    for (std::size_t at = text.find("Tarn::SkyBox"); at != std::string::npos;
         at = text.find("Tarn::SkyBox", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u);
}

TEST_F(ContextTest, DestroyDeletesOnlyRegisteredObjectsAndOnlyOnce) {
    std::atomic<int> deaths = 0;
    auto* object = new Counted(context, deaths);
    EXPECT_TRUE(context.isAlive(object));
    EXPECT_EQ(object->getFlags(), Base::FLAG_ACTIVE);

    context.destroy(nullptr);
    int notAnObject = 0;
    context.destroy(reinterpret_cast<Base*>(&notAnObject)); // never registered: ignored
    EXPECT_EQ(deaths, 0);

    object->destroy();
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(context.isAlive(object));
    context.destroy(object); // no longer registered
    EXPECT_EQ(deaths, 1);
}

TEST_F(ContextTest, DestroyFromTwoThreadsDeletesTheObjectOnce) {
    constexpr int kObjects = 300;
    std::atomic<int> deaths = 0;
    for (int i = 0; i < kObjects; ++i) {
        auto* object = new Counted(context, deaths);
        std::latch start(2);
        auto destroy = [&] {
            start.arrive_and_wait();
            context.destroy(object);
        };
        std::thread a(destroy);
        std::thread b(destroy);
        a.join();
        b.join();
    }
    EXPECT_EQ(deaths, kObjects);
    EXPECT_EQ(context.getObjectCount(), 1u); // the global canvas
}

TEST(ContextLifetime, DestructorDeletesEveryObjectOnceAlsoThoseDeletedByOthers) {
    std::atomic<int> deaths = 0;
    {
        Context context(nullptr, Context::BACKEND_NOOP);
        for (int i = 0; i < 20; ++i) {
            new Counted(context, deaths);
        }
        // Chains of owners: the destructor may meet an owner before or after what it owns.
        for (bool direct : {false, true}) {
            Base* child = new Counted(context, deaths);
            Base* owner = new Owner(context, deaths, child, direct);
            new Owner(context, deaths, owner, !direct);
        }
        EXPECT_EQ(context.getObjectCount(), 1u + 20u + 6u);
        // Objects created on other threads live in the same registry.
        std::thread([&] { new Counted(context, deaths); }).join();
    }
    EXPECT_EQ(deaths, 27);
}

TEST(ContextLifetime, ScreensEndBeforeTheObjectsTheirScenesShow) {
    // Without an order, the registry's hash order ends some planes before their screens, whose
    // scenes then read them while they go.
    int stillShown = 0;
    {
        Context context(nullptr, Context::BACKEND_NOOP);
        for (int i = 0; i < 24; ++i) {
            auto* screen = new Screen(context, nullptr);
            screen->getScene()->setShadowPlane(new WatchedPlane(context, stillShown));
            if (i % 3 == 0) screen->createShared();
        }
    }
    EXPECT_EQ(stillShown, 0);
}

TEST_F(ContextTest, HandlersOfADestroyedObjectGoAtTheNextDispatch) {
    std::atomic<int> deaths = 0;
    auto* object = new Counted(context, deaths);
    EventManager& events = *context.getEventManager();
    int calls = 0;
    events.addHandler(EventHandler::create([&](void*, Event*) { ++calls; }), 0, object, 5);
    events.dispatch(); // links the handler

    events.post(5, nullptr, object, 0);
    object->destroy();
    events.dispatch(); // the removal applies before this delivery
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(events.getHandlerTable().size(), 0u);

    // A handler removed at a dispatch still receives what an earlier dispatch delivers.
    auto* other = new Counted(context, deaths);
    events.addHandler(EventHandler::create([&](void*, Event*) { ++calls; }), 0, other, 5);
    events.dispatch();
    events.post(5, nullptr, other, 0);
    events.dispatch();
    other->destroy();
    EXPECT_EQ(calls, 1);
    events.post(5, nullptr, other, 0);
    events.dispatch();
    EXPECT_EQ(calls, 1);
}

namespace {

// Counts how many entries were built and ended; sees the context's fonts at its end.
struct CountedSharedData : SharedData {
    CountedSharedData(Context& context, int& built, int& fontsAtEnd)
        : context(context), fontsAtEnd(fontsAtEnd) {
        ++built;
    }
    ~CountedSharedData() override { fontsAtEnd = context.getFonts().empty() ? 0 : 1; }
    Context& context;
    int& fontsAtEnd;
};

} // namespace

TEST(ContextSharedData, BuildsOncePerContextAndKeyAndEndsBeforeTheFonts) {
    int built = 0, fontsAtEnd = -1;
    {
        Context a(nullptr, Context::BACKEND_NOOP);
        Context b(nullptr, Context::BACKEND_NOOP);
        ASSERT_NE(a.defaultFont(), nullptr);
        auto make = [&](Context& c) {
            return [&] { return new CountedSharedData(c, built, fontsAtEnd); };
        };
        auto* first = SharedData::findOrCreate<CountedSharedData>(
                a.getSharedData(), "Carto::poi_atlas_default", make(a));
        auto* again = SharedData::findOrCreate<CountedSharedData>(
                a.getSharedData(), "Carto::poi_atlas_default", make(a));
        EXPECT_EQ(first, again);
        EXPECT_EQ(built, 1);
        // Keys are matched byte for byte, and each context has its own registry.
        auto* upper = SharedData::findOrCreate<CountedSharedData>(
                a.getSharedData(), "Carto::POI_atlas_default", make(a));
        auto* other = SharedData::findOrCreate<CountedSharedData>(
                b.getSharedData(), "Carto::poi_atlas_default", make(b));
        EXPECT_NE(upper, first);
        EXPECT_NE(other, first);
        EXPECT_EQ(built, 3);
        // An entry that cannot be built is not stored: the next request tries again.
        EXPECT_EQ(SharedData::findOrCreate<CountedSharedData>(
                          a.getSharedData(), "none",
                          [] { return static_cast<CountedSharedData*>(nullptr); }),
                  nullptr);
        EXPECT_EQ(a.getSharedData().count("none"), 0u);
    }
    EXPECT_EQ(fontsAtEnd, 1);
}

TEST(ContextRenderer, DestroyedPrimitivesWaitForTheRendererOnlyPastTheBudget) {
    Context context(nullptr, Context::BACKEND_NOOP);
    EXPECT_EQ(context.releasedPrimitives(), 0u);
    context.noteReleasedPrimitives(Context::kReleaseBudget - 10);
    context.noteReleasedPrimitives(9);
    EXPECT_EQ(context.releasedPrimitives(), Context::kReleaseBudget - 1);
    // The last one of the budget: the engine has executed everything, nothing is waiting.
    context.noteReleasedPrimitives(1);
    EXPECT_EQ(context.releasedPrimitives(), 0u);
    context.noteReleasedPrimitives(3);
    context.flushAndWait();
    EXPECT_EQ(context.releasedPrimitives(), 0u);
}

TEST(ContextRenderer, UploadedBlocksComeBackWithoutAFrame) {
    Context context(nullptr, Context::BACKEND_NOOP);
    filament::Engine& engine = *context.getEngine();
    filament::IndexBuffer* indices = filament::IndexBuffer::Builder()
                                             .indexCount(6)
                                             .bufferType(filament::IndexBuffer::IndexType::UINT)
                                             .build(engine);
    static std::atomic<int> given{0};
    given = 0;
    constexpr int kBlocks = 4;
    for (int i = 0; i < kBlocks; ++i) {
        void* block = std::malloc(6 * sizeof(std::uint32_t));
        std::memset(block, 0, 6 * sizeof(std::uint32_t));
        indices->setBuffer(engine,
                           filament::backend::BufferDescriptor(block, 6 * sizeof(std::uint32_t),
                                                               [](void* b, std::size_t, void*) {
                                                                   std::free(b);
                                                                   ++given;
                                                               }));
    }
    // No frame begins and nothing waits for the engine: looking at the context's fence once a
    // frame is what gives the blocks back, once the driver thread has read them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int passed = 0;
    while (given < kBlocks && std::chrono::steady_clock::now() < end) {
        if (context.reclaimUploads()) ++passed;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(given.load(), kBlocks);
    EXPECT_GE(passed, 1);
    engine.destroy(indices);
}
