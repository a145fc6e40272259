/*
 * Checks how a registry turns a path into a resource: it resolves the path against its search
 * paths, picks a loader by the extension and passes it the resolved path. Its update then steps
 * the resources that loaders still track. Fake loaders log the calls they get and hand out plain
 * or stepped resources, so no real file format is involved. A fixture gives each test a fresh
 * registry and scratch folder. Resources leave a loader's tracked set by reaching full progress or
 * by being deleted, even in the middle of an update, and the tests delete what they are handed.
 */
#include "Tarn/Core/Box.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceLoader.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include <utils/Path.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A resource whose progress a test steps.
class SteppedResource : public Tarn::Resource {
public:
    // The list needs at least one value, because getProgress reads index 0 before any update.
    explicit SteppedResource(std::vector<float> steps) : mSteps(std::move(steps)) {}
    float getProgress() const override { return mSteps[mIndex]; }
    float update() override {
        // The index stops at the last step, so further updates repeat the final value: {0.25, 1}
        // answers 1 on the first update and on every later one.
        if (mIndex + 1 < mSteps.size()) ++mIndex;
        return getProgress();
    }

private:
    std::vector<float> mSteps;
    std::size_t mIndex = 0;
};

// Records which entry was called with which path.
class RecordingLoader : public Tarn::ResourceLoader {
public:
    Tarn::Resource* load(const void*, std::size_t, const Tarn::ResourceOptions*) override {
        return nullptr;
    }
    Tarn::Resource* load(const utils::Path& path, const Tarn::ResourceOptions*) override {
        calls.push_back("load " + path.getPath());
        // The new resource is not tracked and belongs to the caller. The fail flag acts here
        // alone; loadAsync ignores it.
        return fail ? nullptr : new Tarn::Resource();
    }
    Tarn::Resource* loadAsync(const utils::Path& path, const Tarn::ResourceOptions*) override {
        calls.push_back("async " + path.getPath());
        // Unfinished at 0.25 when it is tracked, so exactly one update brings it to full progress.
        auto* resource = new SteppedResource({0.25f, 1.0f});
        track(resource);
        return resource;
    }
    // Holds paths as the loader received them, which lets a test tell a resolved path from the one
    // that was asked for.
    std::vector<std::string> calls;
    bool fail = false;
};

// Behaves like its base but has its own typeid, which the registry uses to tell loader classes
// apart.
class OtherLoader : public RecordingLoader {};

// A scratch folder with files for the search-path cases.
class ResourceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps the folders of different tests in one run apart.
        mRoot = fs::temp_directory_path() /
                ("tessary-registry-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same name can come up again in a later run, and files left by an interrupted one
        // would change what the lookups find.
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
    }
    void TearDown() override { fs::remove_all(mRoot); }

    std::string touch(const std::string& relative) {
        const fs::path path = mRoot / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    // Makes directories even for names that look like files, such as pack.glb, to show that a
    // lookup wants a file.
    std::string dir(const std::string& relative) {
        fs::create_directories(mRoot / relative);
        return (mRoot / relative).string();
    }

    fs::path mRoot;
    Tarn::ResourceRegistry mRegistry;
};

TEST_F(ResourceRegistryTest, SearchPathsAreWalkedInTextOrder) {
    EXPECT_EQ(mRegistry.getSearchPaths(), (std::set<std::string>{"./"}));
    // Both folders hold the same relative file, so the one that answers reveals the order of the
    // walk.
    touch("second/models/tree.glb");
    touch("first/models/tree.glb");
    dir("0-dir-first/models/tree.glb"); // a directory of that name is not a match
    // Added in an order that differs from text order; one with and one without a slash.
    mRegistry.addSearchPath(mRoot.string() + "/second/");
    mRegistry.addSearchPath(mRoot.string() + "/first");
    // '0' sorts before 'f' and 's', so this path is tried first; the walk must pass over the
    // directory there and go on to "first".
    mRegistry.addSearchPath(mRoot.string() + "/0-dir-first");

    std::string out;
    ASSERT_TRUE(mRegistry.resolvePath("models/tree.glb", out));
    EXPECT_EQ(out, mRoot.string() + "/first/models/tree.glb");

    // Text order, not insertion order: "../" sorts before "./".
    mRegistry.addSearchPath("../");
    // The strings differ at their second character, and '.' comes before '/' in character order.
    EXPECT_EQ(*mRegistry.getSearchPaths().begin(), "../");

    EXPECT_FALSE(mRegistry.resolvePath("models/none.glb", out));
}

TEST_F(ResourceRegistryTest, AbsolutePaths) {
    const std::string file = touch("abs/rock.glb");
    std::string out;
    // Only the default "./" is registered at this point, so the file is found by its absolute path
    // alone.
    ASSERT_TRUE(mRegistry.resolvePath(file, out));
    EXPECT_EQ(out, file);
    // A missing absolute path stays itself under every search path and is not found.
    mRegistry.addSearchPath(mRoot.string());
    EXPECT_FALSE(mRegistry.resolvePath(file + ".missing", out));
    // The output is written even when the lookup fails, so a caller has to go by the returned bool
    // and not by the string.
    EXPECT_EQ(out, file + ".missing");
}

TEST_F(ResourceRegistryTest, ExtensionOfTheFinalComponent) {
    // A real directory with a dot in its name: the text alone would suggest the extension "d", but
    // the last case expects none.
    const std::string folder = dir("assets.d");
    const struct {
        std::string path, extension;
    } cases[] = {
            {"models/tree.glb", "glb"},
            {"models/TREE.GLB", "GLB"},
            {"archive.tar.gz", "gz"},
            {"some.folder/readme", ""},
            {"plain", ""},
            {"trailing/", ""},
            {folder, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tarn::ResourceRegistry::extensionOf(c.path), c.extension) << c.path;
    }
}

TEST_F(ResourceRegistryTest, RegistersEachLoaderClassOnce) {
    // Counts factory calls, to show that a refused registration does not construct a second
    // loader.
    int made = 0;
    const auto make = [&made] {
        ++made;
        return std::make_unique<RecordingLoader>();
    };
    EXPECT_TRUE(mRegistry.registerLoader(typeid(RecordingLoader), {"gltf", "glb"}, make));
    Tarn::ResourceLoader* first = mRegistry.findLoader("glb");
    // The class is already known, so the call is refused as a whole: "obj" is not added to the
    // first loader's extensions and stays free for OtherLoader below.
    EXPECT_FALSE(mRegistry.registerLoader(typeid(RecordingLoader), {"obj"}, make));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(mRegistry.findLoader("glb"), first);
    EXPECT_EQ(mRegistry.findLoader("gltf"), first);
    EXPECT_EQ(mRegistry.findLoader("obj"), nullptr);
    EXPECT_EQ(mRegistry.findLoader(typeid(RecordingLoader)), first);
    EXPECT_TRUE(mRegistry.registerLoader<OtherLoader>({"obj"}));
    EXPECT_NE(mRegistry.findLoader("obj"), first);
}

TEST_F(ResourceRegistryTest, LoadsThroughTheLoaderOfTheExtension) {
    ASSERT_TRUE(mRegistry.registerLoader<RecordingLoader>({"glb"}));
    // The cast holds because the registration above made a RecordingLoader for this extension; it
    // gives access to the call log and the fail flag.
    auto* loader = static_cast<RecordingLoader*>(mRegistry.findLoader("glb"));
    const std::string file = touch("lib/house.glb");
    // These files exist, so the null results for them below come from their extensions and not
    // from a failed lookup.
    touch("lib/HOUSE.GLB");
    touch("lib/house.fbx");
    dir("lib/pack.glb");
    mRegistry.addSearchPath(mRoot.string() + "/lib");

    Tarn::Resource* resource = mRegistry.load("house.glb");
    ASSERT_NE(resource, nullptr);
    delete resource;
    // Kept alive until the end of the test, where its tracking is checked.
    resource = mRegistry.loadAsync("house.glb");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(loader->calls, (std::vector<std::string>{"load " + file, "async " + file}));

    // Failures give null and, but for the loader's own failure, never reach the loader.
    loader->calls.clear();
    EXPECT_EQ(mRegistry.load("HOUSE.GLB"), nullptr); // extensions are case-sensitive
    EXPECT_EQ(mRegistry.load("house.fbx"), nullptr); // no loader
    EXPECT_EQ(mRegistry.load("missing.glb"), nullptr);
    EXPECT_EQ(mRegistry.load("pack.glb"), nullptr); // a directory, not a file
    EXPECT_TRUE(loader->calls.empty());
    // Now the lookup succeeds and the loader itself answers null; the single logged call shows
    // that it is not asked again.
    loader->fail = true;
    EXPECT_EQ(mRegistry.load("house.glb"), nullptr);
    EXPECT_EQ(loader->calls.size(), 1u);

    // The alternate load is tracked until it reports full progress.
    EXPECT_TRUE(loader->isTracking(resource));
    EXPECT_EQ(resource->getOwner(), loader);
    // One update takes the resource from 0.25 to 1, which removes it from the set and clears its
    // owner. It is not deleted, so the test still has to do that.
    mRegistry.update();
    EXPECT_FALSE(loader->isTracking(resource));
    EXPECT_EQ(resource->getOwner(), nullptr);
    delete resource;
}

TEST_F(ResourceRegistryTest, UpdateKeepsTrackingUntilExactlyFullProgress) {
    ASSERT_TRUE(mRegistry.registerLoader<RecordingLoader>({"glb"}));
    Tarn::ResourceLoader* loader = mRegistry.findLoader("glb");
    // The step at 0.999 would end tracking early if the comparison allowed any tolerance. Starting
    // from 0, three updates are needed to reach 1.
    auto* slow = new SteppedResource({0.0f, 0.5f, 0.999f, 1.0f});
    auto* dropped = new SteppedResource({0.0f, 0.1f});
    loader->track(slow);
    loader->track(dropped);
    mRegistry.update(); // 0.5
    mRegistry.update(); // 0.999
    EXPECT_TRUE(loader->isTracking(slow));
    delete dropped; // a deleted resource leaves the set by itself
    EXPECT_FALSE(loader->isTracking(dropped));
    mRegistry.update(); // 1.0
    EXPECT_FALSE(loader->isTracking(slow));
    EXPECT_TRUE(loader->getTracked().empty());
    delete slow;
}

TEST(ResourceBase, AnswersEmptyValues) {
    Tarn::Resource resource;
    Tarn::Box box;
    box.center = {1.0, 2.0, 3.0};
    float sh[27];
    EXPECT_EQ(resource.getKind(), Tarn::ResourceKind::NONE);
    EXPECT_EQ(resource.getRenderables(), nullptr);
    EXPECT_EQ(resource.getRenderableCount(), 0u);
    EXPECT_FALSE(resource.getBoundingBox(box));
    EXPECT_EQ(box.center.x, 1.0); // untouched
    EXPECT_EQ(resource.getTexture(), nullptr);
    EXPECT_EQ(resource.getAnimator(), nullptr);
    // Full progress is the default, so a resource that overrides nothing counts as finished.
    EXPECT_EQ(resource.getProgress(), 1.0f);
    EXPECT_EQ(resource.update(), 1.0f);
    // Three instances are asked for with no array to put them in; the base makes none and answers
    // 0.
    EXPECT_EQ(resource.createInstances(nullptr, 3), 0u);
    EXPECT_EQ(resource.reservedOperation(), nullptr);
    EXPECT_EQ(resource.getNamedData("sh", sh), nullptr);
    EXPECT_EQ(resource.getNamedDataSize("sh"), 0u);
    EXPECT_FALSE(resource.getOption("animator.share"));
    EXPECT_FALSE(resource.getRootEntity());
}

} // namespace

namespace {

// A tracked resource whose progress step deletes another resource of the same loading set.
class DeletingResource : public Tarn::Resource {
public:
    // Stays below 1, so an update never drops this resource from the set for being finished.
    float getProgress() const override { return 0.5f; }
    float update() override {
        ++steps;
        // The deletion takes the victim out of the loader's set while update is still going
        // through it. Clearing the pointer makes a second step harmless, since deleting null does
        // nothing.
        delete victim;
        victim = nullptr;
        return 0.5f;
    }
    Tarn::Resource* victim = nullptr;
    int steps = 0;
};

class CountingResource : public Tarn::Resource {
public:
    // The counter belongs to the test and must outlive the resource.
    explicit CountingResource(int* visits) : mVisits(visits) {}
    float getProgress() const override { return 0.5f; }
    float update() override {
        ++*mVisits;
        return 0.5f;
    }

private:
    int* mVisits;
};

} // namespace

TEST_F(ResourceRegistryTest, ProgressStepsMayDeleteOtherTrackedResources) {
    ASSERT_TRUE(mRegistry.registerLoader<RecordingLoader>({"glb"}));
    Tarn::ResourceLoader* loader = mRegistry.findLoader("glb");
    // Many resources, so that a deletion would rehash the set under a walk over it.
    int visits = 0;
    std::vector<DeletingResource*> deleters;
    for (int i = 0; i < 40; ++i) {
        auto* deleter = new DeletingResource();
        auto* victim = new CountingResource(&visits);
        // The deleter's step frees the victim, so the test deletes only the deleters at the end.
        deleter->victim = victim;
        loader->track(deleter);
        loader->track(victim);
        deleters.push_back(deleter);
    }
    mRegistry.update();
    // Every victim either ran its step before its deleter or was never visited after deletion.
    EXPECT_LE(visits, 40);
    // Of 80 tracked resources, the 40 victims are gone and the 40 deleters remain at progress 0.5.
    EXPECT_EQ(loader->getTracked().size(), 40u);
    for (DeletingResource* deleter : deleters) {
        // Deletions during the update must neither skip a deleter nor step it twice.
        EXPECT_EQ(deleter->steps, 1);
        EXPECT_TRUE(loader->isTracking(deleter));
        delete deleter;
    }
    EXPECT_TRUE(loader->getTracked().empty());
}
