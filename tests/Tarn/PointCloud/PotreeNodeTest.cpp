// A Potree cloud as a point-cloud node on Filament's no-op backend: set-up, the per-frame walk
// with its load and upload limits and point budget, releasing unreached nodes, the visible-node
// texture, decoded vertices, clones and broken containers.

#include "PointCloudSceneFixture.h"
#include "PointCloudTestSupport.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudImplPotree.h"
#include "Tarn/PointCloud/PotreeOctree.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <math/mat3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using namespace filament::math;
using ::PointCloudTest::Fixture;
using Tarn::PointCloudImplPotree;
using Tarn::PotreeNode;

// Drives a Potree cloud through single frames and checks the nodes it holds after each. The tests
// share one pattern: open() creates the node with one load allowed per update, frame() advances
// it, and the lists of visible nodes, texels and buffers are compared with counts worked out for
// that pace. Changing the load limit in open() therefore shifts the frame counts in the tests
// below.
class PotreeNodeTest : public ::PointCloudTest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        lookAtCloud();
    }

    // In front of the fixture's box (10..18, 20..28, 30..38), looking along -z.
    void lookAtCloud() { cameraAt(double3(14, 24, 46)); }
    // With x and y unchanged and z = 10, the whole box (z from 30) lies behind a camera that looks
    // along -z.
    void lookAway() { cameraAt(double3(14, 24, 10)); }

    // Returns null when the container is refused; the messages logged meanwhile are then in
    // mErrors. A node that is returned must be destroyed through mContext by the test.
    Tarn::PointCloud* open(const char* file) {
        ::PointCloudTest::LogCapture log;
        Tarn::PointCloud* node = mContext->createPointCloud(Fixture(file));
        mErrors = log.all();
        if (node) {
            // Wide enough to hold the box's y range of 20..28 many times over, so clipping plays
            // no part in the counts.
            node->parameters.clipRangeY = float2(-1000.0f, 1000.0f);
            // With one load per update, the number of frames decides how many nodes can have
            // arrived.
            node->loadSettings.maxLoadsPerUpdate = 1;
        }
        return node;
    }

    // The node must hold a Potree implementation, because the result of the cast is dereferenced
    // unchecked.
    static PointCloudImplPotree& impl(Tarn::PointCloud& node) {
        return *dynamic_cast<PointCloudImplPotree*>(node.getImpl());
    }

    // Searches every node the octree knows, visible or not. Null means that the node has not been
    // created yet, as with r51 before r5 is expanded.
    static PotreeNode* named(const PointCloudImplPotree& potree, const std::string& name) {
        for (const auto& node : potree.octree()->nodes) {
            if (node->name == name) return node.get();
        }
        return nullptr;
    }

    // Sorted, so that a comparison does not depend on the order in which the walk reached the
    // nodes.
    static std::vector<std::string> names(const std::vector<PotreeNode*>& nodes) {
        std::vector<std::string> out;
        for (const PotreeNode* n : nodes) out.push_back(n->name);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Holds the log of the latest open() only; each call overwrites it.
    std::string mErrors;
};

TEST_F(PotreeNodeTest, SetUpReadsTheFirstChunkAndDecodesTheRoot) {
    EXPECT_TRUE(PointCloudImplPotree::isPotree(Fixture("potree.h5")));
    EXPECT_FALSE(PointCloudImplPotree::isPotree(Fixture("grid.h5")));
    Tarn::PointCloud* node = open("potree.h5");
    ASSERT_NE(node, nullptr) << mErrors;
    PointCloudImplPotree& potree = impl(*node);
    ASSERT_NE(potree.octree(), nullptr);
    EXPECT_EQ(potree.octree()->nodes.size(), 4u); // r, r0, the proxy r5, r03
    const PotreeNode* root = potree.octree()->root;
    EXPECT_TRUE(root->loaded);
    // Four points of 16 bytes each: three floats of position in bytes 0 to 11, then four single
    // bytes.
    ASSERT_EQ(root->vertexData.size(), 4u * 16u);
    // The first point lies a fifth into the box, relative to its minimum corner.
    float xyz[3];
    std::memcpy(xyz, root->vertexData.data(), 12);
    // The box has an edge of 8, and 8 / 5 = 1.6. An absolute position would read 11.6 here.
    EXPECT_NEAR(xyz[0], 1.6f, 1e-4f);
    EXPECT_NEAR(xyz[2], 1.6f, 1e-4f);
    EXPECT_EQ(root->vertexData[12], 255);
    EXPECT_EQ(root->vertexData[13], 0);
    // Byte 15 agrees with the node's level: 0 for the root here, 2 for r51 in the next test.
    EXPECT_EQ(root->vertexData[15], 0);
    // The bounds are those of the "position" attribute.
    EXPECT_EQ(node->info.bMin, float3(10.5f, 20.5f, 30.5f));
    // The octree's box would give 18, 28, 38; the attribute's range ends half a unit inside it.
    EXPECT_EQ(node->info.bMax, float3(17.5f, 27.5f, 37.5f));
    EXPECT_EQ(potree.levelColors(),
              (std::vector<std::uint32_t>{0xff0000ffu, 0xff00ff00u, 0xffcc0099u}));
    // The single entry equals the last of the three above, so the deepest level has the same
    // colour in both lists.
    EXPECT_EQ(Tarn::potreeLevelColors(1), (std::vector<std::uint32_t>{0xffcc0099u}));
    mContext->destroy(node);
}

TEST_F(PotreeNodeTest, WalkLoadsOneNodeAFrameAndWritesTheVisibleNodeTexture) {
    Tarn::PointCloud* node = open("potree.h5");
    ASSERT_NE(node, nullptr);
    PointCloudImplPotree& potree = impl(*node);
    frame(*node);
    // The root was loaded at set-up; one more load this frame.
    EXPECT_EQ(potree.visibleNodes().size(), 2u);
    // The root leads the list, since a child can only be reached through its parent.
    EXPECT_EQ(potree.visibleNodes()[0], potree.octree()->root);
    // Five frames in all, enough for the four nodes below the root at one load per frame.
    for (int i = 0; i < 4; ++i) frame(*node);
    EXPECT_EQ(names(potree.visibleNodes()),
              (std::vector<std::string>{"r", "r0", "r03", "r5", "r51"}));
    // By id: r 0, r0 1, r5 2, r03 3, r51 4 (created when the proxy r5 was expanded).
    const auto& texels = potree.visibleNodeTexels();
    // The low byte has one bit per visible child and the next byte the distance to the first of
    // them. The root has children 0 and 5, so 0x01 | 0x20 = 0x21, and r0 is one texel on.
    EXPECT_EQ(texels[0], 0x21u | 1u << 8);
    // r0 has only child 3, so the mask is 1 << 3 = 0x08; r03 has id 3, which is 3 - 1 = 2 texels
    // on.
    EXPECT_EQ(texels[1], 0x08u | 2u << 8);
    // r5 has only child 1, so the mask is 0x02; r51 is 4 - 2 = 2 texels on.
    EXPECT_EQ(texels[2], 0x02u | 2u << 8);
    // r03 has no visible child, so both its mask and its distance stay zero.
    EXPECT_EQ(texels[3], 0u);
    filament::RenderableManager& rm = mContext->getEngine()->getRenderableManager();
    auto instance = rm.getInstance(node->getContent()[0]);
    ASSERT_TRUE(instance.isValid());
    // One primitive for each visible node.
    EXPECT_EQ(rm.getPrimitiveCount(instance), 5u);
    // Nothing in view removes the renderable; back in view it is built again.
    lookAway();
    frame(*node);
    EXPECT_TRUE(potree.visibleNodes().empty());
    EXPECT_FALSE(rm.getInstance(node->getContent()[0]).isValid());
    lookAtCloud();
    frame(*node);
    ASSERT_TRUE(rm.getInstance(node->getContent()[0]).isValid());
    // All five return in one frame despite the limit of one load, because their data stayed in
    // memory.
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(node->getContent()[0])), 5u);
    const PotreeNode* r51 = named(potree, "r51");
    ASSERT_NE(r51, nullptr);
    EXPECT_EQ(r51->level, 2);
    EXPECT_EQ(r51->vertexData[15], 2);
    EXPECT_EQ(r51->vertexData[14], 0); // yellow
    mContext->destroy(node);
}

TEST_F(PotreeNodeTest, FolderFormShowsTheSameNodesAsTheContainer) {
    // The folder as Potree's converter writes it, named by itself or by its metadata file.
    std::map<std::string, std::vector<std::uint8_t>> expected;
    for (const char* form : {"potree.h5", "potree_folder", "potree_folder/metadata.json"}) {
        SCOPED_TRACE(form);
        EXPECT_TRUE(PointCloudImplPotree::isPotree(Fixture(form)));
        Tarn::PointCloud* node = open(form);
        ASSERT_NE(node, nullptr) << mErrors;
        PointCloudImplPotree& potree = impl(*node);
        for (int i = 0; i < 5; ++i) frame(*node);
        EXPECT_EQ(names(potree.visibleNodes()),
                  (std::vector<std::string>{"r", "r0", "r03", "r5", "r51"}));
        for (const PotreeNode* visible : potree.visibleNodes()) {
            ASSERT_FALSE(visible->vertexData.empty()) << visible->name;
            // The first form fills the map. For later forms emplace() finds the name taken and
            // returns the stored bytes, which must match exactly.
            auto [known, added] = expected.emplace(visible->name, visible->vertexData);
            if (!added) {
                EXPECT_EQ(visible->vertexData, known->second) << visible->name;
            }
        }
        mContext->destroy(node);
    }
    // The refusal must be the same whether the folder or the metadata file inside it is named.
    EXPECT_FALSE(PointCloudImplPotree::isPotree(Fixture("potree_folder_no_octree")));
    EXPECT_FALSE(PointCloudImplPotree::isPotree(Fixture("potree_folder_no_octree/metadata.json")));
}

TEST_F(PotreeNodeTest, TexelsOfTheVisibleNodes) {
    Tarn::PotreeOctree octree;
    PotreeNode* root = octree.createNode();
    PotreeNode* a = octree.createNode();
    PotreeNode* b = octree.createNode();
    a->parent = b->parent = root;
    a->childIndex = 2;
    b->childIndex = 5;
    std::vector<std::uint32_t> texels(1024, 0);
    // Needs no scene or file: parent, childIndex and the order of creation are enough to work out
    // the texels.
    Tarn::writeVisibleNodeTexels({root, a, b}, texels);
    // Children 2 and 5 give 0x04 | 0x20 = 0x24, and the distance of 1 leads to a, the nearer of
    // the two.
    EXPECT_EQ(texels[0], 0x24u | 1u << 8);
    EXPECT_EQ(texels[1], 0u);
    EXPECT_EQ(texels[2], 0u);
}

TEST_F(PotreeNodeTest, BudgetSmallerThanTheRootDrawsNothing) {
    Tarn::PointCloud* node = open("potree.h5");
    ASSERT_NE(node, nullptr);
    // The root holds four points, so a budget of three cannot take it, and without the root no
    // other node is reached.
    node->loadSettings.pointBudget = 3;
    frame(*node);
    EXPECT_TRUE(impl(*node).visibleNodes().empty());
    // The limit is inclusive: exactly four points fit, and nothing is left for a child.
    node->loadSettings.pointBudget = 4; // the root alone
    frame(*node);
    EXPECT_EQ(impl(*node).visibleNodes().size(), 1u);
    mContext->destroy(node);
}

TEST_F(PotreeNodeTest, UnreachedNodesLoseTheirBuffersAndComeBackWithoutReading) {
    Tarn::PointCloud* node = open("potree.h5");
    ASSERT_NE(node, nullptr);
    PointCloudImplPotree& potree = impl(*node);
    frame(*node);
    PotreeNode* root = potree.octree()->root;
    ASSERT_NE(root->vertexBuffer, nullptr);
    lookAway();
    // Together with the single frame below this pins the exact update at which the buffer goes:
    // still there after 118, gone after 119.
    for (int i = 0; i < 118; ++i) frame(*node);
    EXPECT_TRUE(potree.visibleNodes().empty());
    EXPECT_NE(root->vertexBuffer, nullptr);
    frame(*node); // the 119th update without it
    EXPECT_EQ(root->vertexBuffer, nullptr);
    EXPECT_FALSE(root->uploaded);
    // Only the buffer is dropped. The decoded points stay in memory, so one frame in view is
    // enough to upload them again.
    EXPECT_TRUE(root->loaded);
    lookAtCloud();
    frame(*node);
    EXPECT_NE(root->vertexBuffer, nullptr);
    mContext->destroy(node);
}

TEST_F(PotreeNodeTest, ClonesDrawTheSameNodesOnTheirOwnEntity) {
    Tarn::PointCloud* node = open("potree.h5");
    ASSERT_NE(node, nullptr);
    Tarn::PointCloud* copy = node->clone();
    PointCloudImplPotree& potree = impl(*copy);
    // Both nodes point to the same octree object, so a node loaded for one is loaded for the
    // other.
    EXPECT_EQ(potree.octree(), impl(*node).octree());
    EXPECT_NE(copy->getContent()[0], node->getContent()[0]);
    for (int i = 0; i < 5; ++i) frame(*copy);
    EXPECT_EQ(potree.visibleNodes().size(), 5u);
    frame(*node); // every node is loaded already: no read is needed
    EXPECT_EQ(impl(*node).visibleNodes().size(), 5u);
    // The original is destroyed after its clone, so the shared octree must outlast the first of
    // the two.
    mContext->destroy(copy);
    mContext->destroy(node);
}

TEST_F(PotreeNodeTest, OctreeBuiltInMemoryIsShownWithoutAFile) {
    auto octree = std::make_unique<Tarn::PotreeOctree>();
    octree->boundingBoxMin = {10, 20, 30};
    octree->boundingBoxMax = {18, 28, 38};
    octree->depth = 1;
    PotreeNode* root = octree->createNode();
    root->boxMin = octree->boundingBoxMin;
    root->boxMax = octree->boundingBoxMax;
    root->numPoints = 1;
    // Marked as loaded and given its 16 bytes for one point, so the walk has nothing to read from
    // a file.
    root->loaded = true;
    root->vertexData.assign(16, 255);
    octree->root = root;
    auto* node = new Tarn::PointCloud(*mContext);
    auto* potree = new PointCloudImplPotree(*node);
    node->setImpl(potree);
    node->parameters.clipRangeY = float2(-1000.0f, 1000.0f);
    // The octree moves into the implementation, which keeps it alive; the raw root pointer is
    // still used below.
    ASSERT_TRUE(potree->loadOctree(std::move(octree)));
    // The second call is refused and leaves the first octree in place, as the checks that follow
    // show.
    EXPECT_FALSE(potree->loadOctree(std::make_unique<Tarn::PotreeOctree>()));
    EXPECT_EQ(node->info.bMax, float3(18, 28, 38));
    frame(*node);
    ASSERT_EQ(potree->visibleNodes().size(), 1u);
    EXPECT_NE(root->vertexBuffer, nullptr);
    mContext->destroy(node);
}

TEST_F(PotreeNodeTest, BrokenContainers) {
    EXPECT_EQ(open("potree_bad_metadata.h5"), nullptr); // the metadata cannot be read
    EXPECT_EQ(open("potree_deep.h5"), nullptr);         // a depth of 2e9 levels
    Tarn::PointCloud* node = open("potree_truncated.h5");
    ASSERT_NE(node, nullptr);
    PointCloudImplPotree& potree = impl(*node);
    std::string errors;
    {
        ::PointCloudTest::LogCapture log;
        for (int i = 0; i < 4; ++i) frame(*node);
        errors = log.all();
    }
    // The hierarchy holds only the root and r0: r0's dataset opens, nothing more is known.
    EXPECT_EQ(names(potree.visibleNodes()), (std::vector<std::string>{"r", "r0"}));
    EXPECT_TRUE(errors.empty()) << errors;
    mContext->destroy(node);

    node = open("potree.h5");
    ASSERT_NE(node, nullptr);
    // A node whose dataset is missing fails once and is not read again.
    PotreeNode* r03 = named(impl(*node), "r03");
    // The dataset is looked up by the node's name, so renaming makes it missing. This has to
    // happen before the first frame, while only the root is loaded.
    r03->name = "r07";
    std::string missing;
    {
        ::PointCloudTest::LogCapture log;
        // One frame more than the full walk needs, which leaves room for a repeated read to show
        // up in the log.
        for (int i = 0; i < 6; ++i) frame(*node);
        missing = log.all();
    }
    EXPECT_TRUE(r03->failed);
    // A failed load must also clear this flag, or the node would look as if its read were still
    // under way.
    EXPECT_FALSE(r03->loading);
    EXPECT_EQ(std::count(impl(*node).visibleNodes().begin(), impl(*node).visibleNodes().end(), r03),
              0);
    EXPECT_NE(missing.find("NodeLoadJob::load() -> failed to open file : " + Fixture("potree.h5") +
                           "r07\n"),
              std::string::npos)
            << missing;
    // The first and the last match are the same position, so the message was logged exactly once.
    EXPECT_EQ(missing.find("failed to open file"), missing.rfind("failed to open file"));
    mContext->destroy(node);
}

} // namespace
