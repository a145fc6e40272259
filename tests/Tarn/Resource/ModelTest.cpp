/*
 * Drives a model node through loading, attachment and playback with a fake resource and a
 * recording animator in place of real assets. A test sets the resource's progress by hand, calls
 * refresh and then steps update; the model takes its renderables, bounds and animator from the
 * resource, and the animator logs the calls it gets. Playback is steered through the model's name,
 * elapsed time, mode and flag bits, and the effect is read back from that log and from the flags
 * left after the step. Ownership is followed through a bool that the fake resource's destructor
 * sets. The fixture supplies a context on the no-op backend, so no window or GPU is needed.
 */
#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventHandler.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Resource/Model.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceLoader.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/SceneVisitor.h"

#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/Path.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every call; knows one animation per entry of its duration table.
class RecordingAnimator : public Tarn::AnimatorImpl {
public:
    AnimatorImpl* cloneForModel(Tarn::ModelAsset*) override { return nullptr; }
    AnimatorImpl* cloneForInstance(Tarn::ModelAssetInstance*) override { return nullptr; }
    void resetPose() override { ++resets; }
    void applyAnimation(const std::string& name, float time) override {
        applied.push_back({name, time});
    }
    void updateBoneMatrices() override { ++boneUpdates; }
    // An unknown name gives 0, the same as an animation of zero length; hasAnimation is what tells
    // the two apart.
    float getAnimationDuration(const std::string& name) const override {
        const auto it = durations.find(name);
        return it == durations.end() ? 0.0f : it->second;
    }
    std::size_t getAnimationCount() const override { return durations.size(); }
    void getAnimationNames(std::vector<std::string>& names) const override {
        names.clear();
        for (const auto& entry : durations) names.push_back(entry.first);
    }
    bool hasAnimation(const std::string& name) const override { return durations.count(name); }

    // Public so that a test can add animations; the playback tests rely on "walk" lasting 2
    // seconds.
    std::map<std::string, float> durations{{"walk", 2.0f}};
    // Name and time of each applied pose, in call order; the fixture's frames() clears it before a
    // run.
    std::vector<std::pair<std::string, float>> applied;
    int resets = 0;
    int boneUpdates = 0;
};

// A model (or texture) resource whose loading a test steps.
class FakeResource : public Tarn::Resource {
public:
    // `deleted` may be null; otherwise it must outlive the resource, because the destructor writes
    // through it.
    FakeResource(Tarn::ResourceKind kind, bool* deleted = nullptr)
        : mKind(kind), mDeleted(deleted) {
        root = utils::EntityManager::get().create();
        renderables[0] = utils::EntityManager::get().create();
        renderables[1] = utils::EntityManager::get().create();
    }
    ~FakeResource() override {
        if (mDeleted) *mDeleted = true;
        utils::EntityManager::get().destroy(3, &root);
    }
    Tarn::ResourceKind getKind() const override { return mKind; }
    float getProgress() const override { return progress; }
    utils::Entity getRootEntity() const override { return root; }
    const utils::Entity* getRenderables() const override { return renderables; }
    std::size_t getRenderableCount() const override { return 2; }
    // The three centre coordinates differ, so a test that finds z = 3 knows the box came from here
    // and no axis was swapped.
    bool getBoundingBox(Tarn::Box& box) const override {
        box.center = {1.0, 2.0, 3.0};
        box.halfExtent = {0.5, 0.5, 0.5};
        return true;
    }
    // The resource keeps ownership, so a reference a test takes to the animator lasts as long as
    // the resource does.
    Tarn::AnimatorImpl* getAnimator() const override { return animator.get(); }

    float progress = 0.0f;
    std::unique_ptr<RecordingAnimator> animator = std::make_unique<RecordingAnimator>();
    // Has to stay directly before renderables: the destructor hands &root to the entity manager
    // with a count of 3, meaning the root and both renderables.
    utils::Entity root;
    utils::Entity renderables[2];

private:
    Tarn::ResourceKind mKind;
    bool* mDeleted;
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mVisitor = std::make_unique<Tarn::SceneVisitor>(*mContext);
    }
    void TearDown() override {
        // The visitor was built on the context, so it goes first.
        mVisitor.reset();
        mContext.reset();
    }

    // A model over a loaded resource, refreshed and attached.
    Tarn::Model* attachedModel(FakeResource*& resource) {
        // The caller gets this pointer to steer the resource but must not delete it: a model
        // releases its resource unless FLAG_SHARED_RESOURCE is set.
        resource = new FakeResource(Tarn::ResourceKind::MODEL);
        // Set before refresh, so that the content already counts as loaded when the model looks at
        // it.
        resource->progress = 1.0f;
        Tarn::Model* model = Tarn::Model::create(*mContext, resource);
        model->refresh();
        return model;
    }

    // Runs frames of dt seconds; returns the times applied in them.
    std::vector<float> frames(Tarn::Model& model, RecordingAnimator& animator, int count,
                              float dt) {
        // Drops poses from earlier steps, so the result covers this run alone. A frame that
        // applies no pose adds no entry, so the result can be shorter than count, and is empty for
        // a paused model.
        animator.applied.clear();
        for (int i = 0; i < count; ++i) model.update(dt, *mVisitor);
        std::vector<float> times;
        for (const auto& a : animator.applied) times.push_back(a.second);
        return times;
    }

    std::unique_ptr<Tarn::Context> mContext;
    std::unique_ptr<Tarn::SceneVisitor> mVisitor;
};

TEST_F(ModelTest, CreationRefusesWhatIsNotAModel) {
    bool deleted = false;
    auto* texture = new FakeResource(Tarn::ResourceKind::TEXTURE, &deleted);
    EXPECT_EQ(Tarn::Model::create(*mContext, texture), nullptr);
    EXPECT_EQ(Tarn::Model::create(*mContext, nullptr), nullptr);
    EXPECT_FALSE(deleted); // create leaves a refused resource alone
    // After the refusal the resource still belongs to the test.
    delete texture;
}

// A loader that makes texture or model resources, for the context's model factory.
class FakeLoader : public Tarn::ResourceLoader {
public:
    // Every resource this loader makes reports to the same bool, so a test has to reset it between
    // two loads.
    explicit FakeLoader(bool* deleted) : mDeleted(deleted) {}
    Tarn::Resource* load(const void*, std::size_t, const Tarn::ResourceOptions*) override {
        return nullptr;
    }
    Tarn::Resource* load(const utils::Path& path, const Tarn::ResourceOptions*) override {
        // The kind follows from the extension alone and the file is not opened: "glb" makes a
        // model, anything else a texture.
        const bool model = path.getExtension() == "glb";
        auto* resource = new FakeResource(
                model ? Tarn::ResourceKind::MODEL : Tarn::ResourceKind::TEXTURE, mDeleted);
        resource->progress = 1.0f;
        return resource;
    }
    Tarn::Resource* loadAsync(const utils::Path& path,
                              const Tarn::ResourceOptions* options) override {
        return load(path, options);
    }

private:
    bool* mDeleted;
};

// Unlike Model::create, the context's factory loads the resource itself, so it also has to delete
// one it refuses; no caller holds a pointer to it.
TEST_F(ModelTest, ContextFactoryReleasesWhatIsNotAModel) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "tessary-model-factory";
    fs::create_directories(folder);
    // The files need to exist to be found in the search path, but their content does not matter to
    // FakeLoader. Each temporary stream closes at the end of its statement.
    std::ofstream(folder / "sky.ktx") << "x";
    std::ofstream(folder / "tree.glb") << "x";
    bool deleted = false;
    Tarn::ResourceRegistry& registry = *mContext->getResourceRegistry();
    registry.addSearchPath(folder.string());
    // The pointer after the extension list goes on to FakeLoader's constructor.
    ASSERT_TRUE(registry.registerLoader<FakeLoader>({"ktx", "glb"}, &deleted));

    EXPECT_EQ(mContext->createModel("sky.ktx", false), nullptr);
    EXPECT_TRUE(deleted);
    // The refused texture set the flag; cleared here, it can show the deletion of the model's
    // resource below.
    deleted = false;
    Tarn::Model* model = mContext->createModel("tree.glb", true);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getResource()->getKind(), Tarn::ResourceKind::MODEL);
    EXPECT_EQ(mContext->createModel("missing.glb", false), nullptr);
    model->destroy();
    EXPECT_TRUE(deleted); // the model releases its resource
    fs::remove_all(folder);
}

TEST_F(ModelTest, AttachesOnceTheResourceHasLoadedAndPostsOneEvent) {
    auto* resource = new FakeResource(Tarn::ResourceKind::MODEL);
    filament::TransformManager& tm = *mContext->getTransformManager();
    // Gives the root a transform, so that attaching has something to put under the node;
    // FakeResource creates bare entities.
    tm.create(resource->root);
    Tarn::Model* model = Tarn::Model::create(*mContext, resource);
    ASSERT_NE(model, nullptr);
    int attached = 0;
    mContext->getEventManager()->addHandler(
            Tarn::EventHandler::create([&](void*, Tarn::Event* event) {
                EXPECT_EQ(event->sender, model);
                ++attached;
            }),
            0, model, Tarn::Model::EVENT_CONTENT_ATTACHED);
    mContext->getEventManager()->dispatch(); // the handler joins

    // Without refresh nothing happens, even when loaded.
    resource->progress = 1.0f;
    model->update(0.016f, *mVisitor);
    EXPECT_FALSE(model->isContentAttached());
    // Back to unloaded, so that the loop below sees the content attach at the step that reaches
    // 1.0 and not earlier.
    resource->progress = 0.0f;

    model->refresh();
    // The repeated 1.0 steps would expose a model that attaches or posts its event again on each
    // loaded frame.
    for (float progress : {0.3f, 0.7f, 1.0f, 1.0f, 1.0f}) {
        resource->progress = progress;
        model->update(0.016f, *mVisitor);
        EXPECT_EQ(model->isContentAttached(), progress >= 1.0f);
        EXPECT_EQ(model->getContentCount(), progress >= 1.0f ? 2u : 0u);
        // Posted events reach the handler on dispatch, so dispatching in each step lets a second
        // event show up in the count.
        mContext->getEventManager()->dispatch();
    }
    EXPECT_EQ(attached, 1);
    EXPECT_TRUE(model->hasFlags(Tarn::Base::FLAG_TRANSFORM_CHANGED));
    EXPECT_EQ(model->getContent()[1], resource->renderables[1]);
    EXPECT_EQ(model->getLocalBounds().center.z, 3.0);

    // The model's root entity now hangs under the node entity.
    EXPECT_EQ(tm.getParent(tm.getInstance(resource->root)), model->getEntity());
    // The test made this transform component and removes it itself; the resource's destructor
    // deals with entities only.
    tm.destroy(resource->root);
}

// One update step: the state before it and what must hold after it.
struct PlaybackCase {
    const char* name;
    std::uint8_t mode;
    float elapsed; // time played before the step
    float applied; // time the pose is applied at
    bool stillPlaying;
    bool backwards;
};

TEST_F(ModelTest, PlaybackModesTable) {
    // Must equal the duration of "walk" in RecordingAnimator.
    const float d = 2.0f;
    const PlaybackCase cases[] = {
            {"once, running", Tarn::Model::PLAY_ONCE, 0.5f, 0.5f, true, false},
            {"once, past the end", Tarn::Model::PLAY_ONCE, 2.5f, d - 1.0f / 1024.0f, false, false},
            {"once, exactly at the end", Tarn::Model::PLAY_ONCE, 2.0f, d - 1.0f / 1024.0f, false,
             false},
            {"loop, second cycle", Tarn::Model::PLAY_LOOP, 2.5f, 0.5f, true, false},
            {"ping-pong, forwards", Tarn::Model::PLAY_PING_PONG, 0.5f, 0.5f, true, false},
            {"ping-pong, backwards", Tarn::Model::PLAY_PING_PONG, 3.0f, 1.0f, true, true},
            {"ping-pong, third cycle", Tarn::Model::PLAY_PING_PONG, 4.5f, 0.5f, true, false},
            {"unknown mode", 7, 1.5f, 0.0f, false, false},
    };
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    RecordingAnimator& animator = *resource->animator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes name, elapsed time and mode together, so no case depends on the time the previous
        // one left behind.
        model->getPlayback() = {"walk", c.elapsed, c.mode};
        model->setPlaybackFlags(Tarn::Model::PLAYBACK_PLAYING);
        const auto times = frames(*model, animator, 1, 0.25f);
        ASSERT_EQ(times.size(), 1u);
        EXPECT_FLOAT_EQ(times[0], c.applied);
        EXPECT_EQ((model->getPlaybackFlags() & Tarn::Model::PLAYBACK_PLAYING) != 0, c.stillPlaying);
        EXPECT_EQ((model->getPlaybackFlags() & Tarn::Model::PLAYBACK_BACKWARDS) != 0, c.backwards);
        // Elapsed time grows by the whole step and is not wrapped or clamped: the looping case
        // goes from 2.5 to 2.75, and cases that stop advance too.
        EXPECT_FLOAT_EQ(model->getPlayback().elapsed, c.elapsed + 0.25f);
    }
}

TEST_F(ModelTest, OncePlaysThroughAndHoldsTheLastPose) {
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    RecordingAnimator& animator = *resource->animator;
    model->play("walk", Tarn::Model::PLAY_ONCE);
    // Six frames give five poses: the fifth starts at 2.0, is held just before the end and stops
    // playback, so the sixth applies nothing.
    const auto times = frames(*model, animator, 6, 0.5f);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f - 1.0f / 1024.0f}));
    EXPECT_TRUE(model->getPlaybackFlags() & Tarn::Model::PLAYBACK_STOPPED);
}

// With several commands pending, play beats stop, pause beats resume and stop, and resume beats
// stop. The rows share one model and run in order, each starting from the state the row before
// left: playing, paused, playing, stopped.
TEST_F(ModelTest, CommandsTakeEffectByPriority) {
    using M = Tarn::Model;
    const struct {
        std::uint16_t commands;
        std::uint16_t state;
        int resets; // pose resets caused by the command
    } cases[] = {
            {M::COMMAND_PLAY | M::COMMAND_STOP, M::PLAYBACK_PLAYING, 1},
            {M::COMMAND_PAUSE | M::COMMAND_RESUME | M::COMMAND_STOP, M::PLAYBACK_PAUSED, 0},
            {M::COMMAND_RESUME | M::COMMAND_STOP, M::PLAYBACK_PLAYING, 0},
            {M::COMMAND_STOP, M::PLAYBACK_STOPPED, 1},
    };
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    RecordingAnimator& animator = *resource->animator;
    // Needs a name the animator knows, since an unknown one would stop playback and spoil the
    // expected states.
    model->getPlayback().name = "walk";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        model->addPlaybackFlags(c.commands);
        animator.resets = 0;
        model->update(0.1f, *mVisitor);
        // The command bits are part of the mask, so equality also proves that the update consumed
        // the commands, including those that lost.
        EXPECT_EQ(model->getPlaybackFlags() & (M::PLAYBACK_STATE_MASK | M::COMMAND_MASK), c.state);
        EXPECT_EQ(animator.resets, c.resets);
    }
    // Pausing keeps the time; resuming continues from it.
    model->getPlayback().elapsed = 0.0f;
    model->setPlaybackFlags(M::COMMAND_PLAY);
    // Applies time 0 and moves on to 0.5. The three paused frames add nothing, so the first frame
    // after resuming applies 0.5.
    model->update(0.5f, *mVisitor);
    model->addPlaybackFlags(M::COMMAND_PAUSE);
    EXPECT_TRUE(frames(*model, animator, 3, 0.5f).empty());
    model->addPlaybackFlags(M::COMMAND_RESUME);
    EXPECT_EQ(frames(*model, animator, 1, 0.5f), (std::vector<float>{0.5f}));
}

TEST_F(ModelTest, UnknownAnimationStopsAndClearsTheName) {
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    model->play("fly", Tarn::Model::PLAY_LOOP);
    model->update(0.1f, *mVisitor);
    EXPECT_TRUE(model->getPlayback().name.empty());
    EXPECT_TRUE(model->getPlaybackFlags() & Tarn::Model::PLAYBACK_STOPPED);
    EXPECT_TRUE(resource->animator->applied.empty());
    // A lower bound, as the exact number of resets is not part of what is tested.
    EXPECT_GE(resource->animator->resets, 1);
}

// Wrapping a time by a length of zero would give NaN; instead every mode applies time 0 once and
// stops.
TEST_F(ModelTest, ZeroDurationShowsTheFirstPoseWithoutNaN) {
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    resource->animator->durations["pose"] = 0.0f;
    for (std::uint8_t mode :
         {Tarn::Model::PLAY_ONCE, Tarn::Model::PLAY_LOOP, Tarn::Model::PLAY_PING_PONG}) {
        model->play("pose", mode);
        model->getPlayback().elapsed = 0.0f;
        const auto times = frames(*model, *resource->animator, 1, 0.5f);
        ASSERT_EQ(times.size(), 1u);
        // Catches NaN as well, because NaN compares unequal to everything.
        EXPECT_EQ(times[0], 0.0f);
        EXPECT_TRUE(model->getPlaybackFlags() & Tarn::Model::PLAYBACK_STOPPED);
    }
}

TEST_F(ModelTest, InactiveAndFrozenModels) {
    using M = Tarn::Model;
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    RecordingAnimator& animator = *resource->animator;
    model->play("walk", M::PLAY_LOOP);
    model->setActive(false);
    EXPECT_TRUE(frames(*model, animator, 2, 0.5f).empty());
    model->prepare();
    EXPECT_EQ(animator.boneUpdates, 0);

    model->addPlaybackFlags(M::PLAYBACK_WHEN_INACTIVE);
    // Starting at 0.0 shows that the two inactive frames above did not advance the time either.
    EXPECT_EQ(frames(*model, animator, 2, 0.5f), (std::vector<float>{0.0f, 0.5f}));
    model->prepare();
    EXPECT_EQ(animator.boneUpdates, 1);

    model->addPlaybackFlags(M::PLAYBACK_FROZEN);
    // Frozen wins over the flag for playing when inactive: no pose is applied, and prepare leaves
    // the bone matrices alone, so the count stays at 1.
    EXPECT_TRUE(frames(*model, animator, 2, 0.5f).empty());
    model->prepare();
    EXPECT_EQ(animator.boneUpdates, 1);
}

// Changes name, time and mode one at a time and compares with the hash just before, so each field
// is shown to count by itself. The argument stays the same throughout, leaving playback as the
// cause of a difference.
TEST_F(ModelTest, ContentHashFollowsThePlayback) {
    FakeResource* resource;
    Tarn::Model* model = attachedModel(resource);
    const std::uint32_t idle = model->getContentHash(7);
    EXPECT_EQ(model->getContentHash(7), idle);
    model->getPlayback().name = "walk";
    const std::uint32_t named = model->getContentHash(7);
    EXPECT_NE(named, idle);
    model->getPlayback().elapsed = 0.5f;
    const std::uint32_t later = model->getContentHash(7);
    EXPECT_NE(later, named);
    model->getPlayback().mode = Tarn::Model::PLAY_LOOP;
    EXPECT_NE(model->getContentHash(7), later);
}

TEST_F(ModelTest, SharedResourceOutlivesTheModel) {
    // Declared before the resource, so it still exists when the unique_ptr deletes the resource at
    // the end of the test and the destructor writes to it.
    bool deleted = false;
    auto resource = std::make_unique<FakeResource>(Tarn::ResourceKind::MODEL, &deleted);
    Tarn::Model* model = Tarn::Model::create(*mContext, resource.get());
    // Without this flag destroy would delete the resource, and the unique_ptr would then delete it
    // a second time.
    model->addFlags(Tarn::Base::FLAG_SHARED_RESOURCE);
    model->destroy();
    EXPECT_FALSE(deleted);
}

} // namespace
