/*
 * Checks the behaviour that document objects share: the kind queries, state bits, display names,
 * visibility and enabling through the hierarchy, appendices, and what happens on destruction. Many
 * tests build a project with a stage group, a stage and a layer through the fixture, change one
 * object and read the effect on others. Some use objects without a project, to show what holds
 * with no owner, layer or node. Records outlive their objects, and the destruction tests rely on
 * that to see what was freed.
 */
#include "DocumentTestSupport.h"

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Scene/SceneGraphVisitor.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// The kinds an object answers in the as/is family; each accessor must agree with its query.
std::set<std::string> KindsOf(Identifiable& object) {
    std::set<std::string> kinds;
    // A const view of the same object, so that the const accessors are checked as well.
    const Identifiable& constant = object;
// Checks one kind. For Layer it asks isLayer(), and on yes notes "Layer" and expects both forms of
// asLayer() to give the object; on no, both must give null. The pointers are compared as plain
// addresses, so a base that did not start at the object's own address would fail.
#define TARN_TEST_KIND(Kind)                                                                       \
    if (object.is##Kind()) {                                                                       \
        kinds.insert(#Kind);                                                                       \
        EXPECT_EQ(static_cast<const void*>(object.as##Kind()), &object) << #Kind;                  \
        EXPECT_EQ(static_cast<const void*>(constant.as##Kind()), &object) << #Kind;                \
    } else {                                                                                       \
        EXPECT_EQ(object.as##Kind(), nullptr) << #Kind;                                            \
        EXPECT_EQ(constant.as##Kind(), nullptr) << #Kind;                                          \
    }
    // The list applies the macro to each of its kinds, so a new kind there is queried here without
    // further change.
    TARN_DOCUMENT_KINDS(TARN_TEST_KIND)
#undef TARN_TEST_KIND
    return kinds;
}

TEST(DocumentObjectTest, EachKindAnswersItselfAndItsBasesAndNothingElse) {
    using Kinds = std::set<std::string>;
    // Base sets shared by several cases. They leave out the object's own kind, which the loop
    // adds.
    const Kinds nodable{"Locatable", "Item", "ItemNodable"};
    const Kinds assetable{"Locatable", "Item", "ItemNodable", "ItemAssetable"};
    const Kinds plannable{"Locatable", "Item", "ItemPlannable"};
    const Kinds groupable{"Locatable", "Item", "ItemNodable", "StageGroupable"};
    struct Case {
        std::unique_ptr<Identifiable> object;
        // The class name, compared with typeName(); kindName below is the shorter name, such as
        // "Model" for ModelItem.
        const char* kind;
        Kinds bases;
        const char* kindName;
    };
    Case cases[] = {
            {std::make_unique<Project>(), "Project", {}, "Project"},
            {std::make_unique<Asset>(), "Asset", {}, "Asset"},
            {std::make_unique<Stage>(), "Stage", groupable, "Stage"},
            {std::make_unique<StageGroup>(), "StageGroup", groupable, "StageGroup"},
            {std::make_unique<Layer>(), "Layer", nodable, "Layer"},
            {std::make_unique<ModelItem>(), "ModelItem", assetable, "Model"},
            {std::make_unique<ImageItem>(), "ImageItem", assetable, "Image"},
            {std::make_unique<GeometryItem>(), "GeometryItem", plannable, "Geometry"},
            {std::make_unique<POIItem>(), "POIItem", plannable, "POI"},
            {std::make_unique<GraphNodeItem>(), "GraphNodeItem", plannable, "GraphNode"},
            {std::make_unique<GraphEdgeItem>(), "GraphEdgeItem", plannable, "GraphEdge"},
            {std::make_unique<AnnotationItem>(), "AnnotationItem", nodable, "Annotation"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Kinds expected = c.bases;
        expected.insert(c.kind);
        // Comparing whole sets catches an extra kind as well as a missing one. A ModelItem must
        // answer to exactly Locatable, Item, ItemNodable, ItemAssetable and ModelItem.
        EXPECT_EQ(KindsOf(*c.object), expected);
        EXPECT_TRUE(c.object->isIdentifiable());
        EXPECT_FALSE(c.object->isAppendix());
        EXPECT_STREQ(c.object->typeName(), c.kind);
        EXPECT_STREQ(c.object->kindName(), c.kindName);
    }
    // Appendices stand outside the identifiable kinds, and this one is valid even without a host.
    NoteAppendix appendix;
    EXPECT_TRUE(appendix.isAppendix());
    EXPECT_EQ(appendix.asIdentifiable(), nullptr);
    EXPECT_TRUE(appendix.isValid());
}

TEST(DocumentObjectTest, ConstructorsSetTheirStateBits) {
    // These objects belong to no project, so the bits can only come from their constructors. The
    // whole state word is compared, so any further bit would fail.
    EXPECT_EQ(GraphNodeItem().GetState(), Statable::kPinnedToLayer);
    EXPECT_EQ(GraphEdgeItem().GetState(), Statable::kPinnedToLayer);
    EXPECT_EQ(AnnotationItem().GetState(), Statable::kAlwaysDrawOverlay);
    EXPECT_EQ(ModelItem().GetState(), 0u);
    EXPECT_EQ(ImageItem().opacity, 1.0f);
    const ModelItem model;
    EXPECT_TRUE(model.isShadowCaster && model.isShadowReceiver);
    EXPECT_FALSE(model.isInteractable);
}

TEST(DocumentObjectTest, DisplayNameFallsBackToIdAndKind) {
    struct Case {
        std::unique_ptr<Identifiable> object;
        std::int32_t id;
        const char* name;
        const char* expected;
    };
    // Without a name the text is built from the id and kindName(), hence "POI" and not "POIItem".
    // A negative id is printed as it is, and a name that is not empty hides the id altogether.
    Case cases[] = {
            {std::make_unique<POIItem>(), 12, "", "#12 (POI)"},
            {std::make_unique<Layer>(), -1, "", "#-1 (Layer)"},
            {std::make_unique<GeometryItem>(), 3, "Hall", "Hall"},
    };
    for (Case& c : cases) {
        c.object->SetId(c.id);
        c.object->SetName(c.name);
        EXPECT_STREQ(c.object->displayName(), c.expected);
    }
    // The scratch text stays until eight further scratch requests.
    const char* text = cases[0].object->displayName();
    // Seven requests are one short of reusing the buffer behind text. A caller that needs the name
    // for longer has to copy it.
    for (int i = 0; i < 7; ++i) {
        Tarn::NextScratchBuffer();
    }
    EXPECT_STREQ(text, "#12 (POI)");
}

TEST(DocumentObjectTest, SelectionBitsAndHiding) {
    ProjectFixture fixture;
    ModelItem* item = fixture.AddItem<ModelItem>();
    item->select();
    item->deselect();
    // Only the selected bit is gone: a deselected item can still be the current one.
    EXPECT_EQ(item->GetState() & (Statable::kSelected | Statable::kCurrent), Statable::kCurrent);

    // The stamp is kept per type. Hiding counts as a change of structure, so whatever watches the
    // stamp for ModelItem notices that an item left or came back.
    const std::uint32_t stamp = fixture.project->changes.StructureStamp(typeid(ModelItem));
    const std::uint16_t version = item->GetRecord()->version;
    EXPECT_TRUE(item->setHidden(true));
    EXPECT_NE(item->GetState() & Statable::kHidden, 0u);
    EXPECT_EQ(item->GetRecord()->version, version + 1);
    const std::uint32_t hiddenStamp = fixture.project->changes.StructureStamp(typeid(ModelItem));
    EXPECT_NE(hiddenStamp, stamp);

    EXPECT_FALSE(item->setHidden(true)); // no change: nothing recorded
    EXPECT_EQ(item->GetRecord()->version, version + 1);
    EXPECT_EQ(fixture.project->changes.StructureStamp(typeid(ModelItem)), hiddenStamp);
}

TEST(DocumentObjectTest, EnabledStateOfNodeItemsLivesInTheNode) {
    ProjectFixture fixture;
    ModelItem* item = fixture.AddItem<ModelItem>();
    ASSERT_NE(item->node(), nullptr);
    // Cleared first, so that finding the flag set below proves that setEnabled raised it.
    item->node()->clearFlags(Tarn::Base::FLAG_TRANSFORM_CHANGED);

    EXPECT_TRUE(item->setEnabled(false));
    // The state word stays empty because the node's active flag carries the answer; kDisabled is
    // not used for items with a node.
    EXPECT_EQ(item->GetState(), 0u);
    EXPECT_FALSE(item->node()->isActive());
    EXPECT_TRUE(item->node()->hasFlags(Tarn::Base::FLAG_TRANSFORM_CHANGED));
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->setEnabled(false));

    ModelItem loose; // no owner, no node
    // With no node there is nowhere to keep the state, so nothing changes and the item counts as
    // not enabled, even after asking for true.
    EXPECT_FALSE(loose.setEnabled(true));
    EXPECT_FALSE(loose.isEnabled());

    Asset asset; // a plain Statable keeps it in its state word
    EXPECT_TRUE(asset.setEnabled(false));
    EXPECT_EQ(asset.GetState(), Statable::kDisabled);
}

TEST(DocumentObjectTest, HiddenAndEnabledFollowTheHierarchy) {
    ProjectFixture fixture;
    ModelItem* item = fixture.AddItem<ModelItem>();
    EXPECT_FALSE(item->isHidden());
    EXPECT_TRUE(item->isEnabledInHierarchy());

    // Items do not look at stage groups; the stage itself does.
    fixture.root->setHidden(true);
    EXPECT_FALSE(item->isHidden());
    EXPECT_FALSE(fixture.layer->isHidden());
    EXPECT_TRUE(fixture.stage->isHidden());
    fixture.root->setHidden(false);

    // The layer and the item carry no hidden bit of their own here; they answer for the stage
    // above them.
    fixture.stage->setHidden(true);
    EXPECT_TRUE(item->isHidden());
    EXPECT_TRUE(fixture.layer->isHidden());
    fixture.stage->setHidden(false);

    // Unlike hiding, disabling the stage group does reach the items below it.
    fixture.root->setEnabled(false);
    EXPECT_FALSE(item->isEnabledInHierarchy());
    EXPECT_FALSE(fixture.root->isEnabledInHierarchy());
    fixture.root->setEnabled(true);
    EXPECT_EQ(fixture.root->isEnabledInHierarchy(), fixture.root->isEnabled());

    ModelItem loose;
    // An item outside any layer counts as hidden and not enabled, so code that walks loose items
    // skips them without a special case.
    EXPECT_TRUE(loose.isHidden());
    EXPECT_FALSE(loose.isEnabledInHierarchy());
    EXPECT_EQ(loose.stage(), nullptr);
    EXPECT_EQ(item->stage(), fixture.stage);
    EXPECT_EQ(static_cast<Item*>(fixture.layer)->stage(), fixture.stage); // the field hides it
    // A stage lies above the layers and has none, a layer is its own layer, and an item gives the
    // one that holds it.
    EXPECT_EQ(fixture.stage->GetLayer(), nullptr);
    EXPECT_EQ(fixture.layer->GetLayer(), fixture.layer);
    EXPECT_EQ(item->GetLayer(), fixture.layer);
}

// Counts the nodes a scene walk enters.
struct CountingVisitor : Tarn::SceneGraphVisitor {
    bool visit(Tarn::Node& node) override {
        visited.insert(&node);
        // True lets the walk go on into the node's children, which is how nodes below the layer
        // are reached.
        return true;
    }
    std::set<const Tarn::Node*> visited;
};

TEST(DocumentObjectTest, HidingKeepsTheLayerBitsOfAGeneralLayer) {
    ProjectFixture fixture(kLayerGeneral);
    ModelItem* item = fixture.AddItem<ModelItem>();
    // The item's node is hung below the layer's, so a walk from the root can reach it only through
    // the layer.
    item->node()->setParent(fixture.layer->node());
    ItemNode* layerNode = fixture.layer->node();
    // The top byte of the mask holds the layer bits, and for a general layer that is 0x01.
    EXPECT_EQ(layerNode->getVisibilityMask() >> 24, 0x01u);

    CountingVisitor shown;
    fixture.root->node()->accept(shown);
    EXPECT_TRUE(shown.visited.count(layerNode) && shown.visited.count(item->node()));

    fixture.layer->setHidden(true);
    // Hiding must leave the layer bits alone, or showing the layer again could not bring its type
    // back. The walk skips the layer's node, and with it the item below.
    EXPECT_EQ(layerNode->getVisibilityMask() >> 24, 0x01u);
    CountingVisitor hidden;
    fixture.root->node()->accept(hidden);
    EXPECT_FALSE(hidden.visited.count(layerNode) || hidden.visited.count(item->node()));

    fixture.layer->setHidden(false);
    EXPECT_EQ(layerNode->getVisibilityMask(), 0x01FFFFFFu);
    CountingVisitor again;
    fixture.root->node()->accept(again);
    EXPECT_TRUE(again.visited.count(item->node()));

    // A layer type replaces only the layer bits, also while hidden.
    layerNode->setVisibilityMask(0xFFFFFFFFu);
    Layer::ApplyLayerType(fixture.layer, kLayerShape);
    EXPECT_EQ(layerNode->getVisibilityMask(), 0x08FFFFFFu);
    fixture.layer->setHidden(true);
    // Applied while the layer is hidden, so showing it afterwards must bring up the new type's
    // 0x20 and not the earlier 0x08.
    Layer::ApplyLayerType(fixture.layer, kLayerRoute);
    fixture.layer->setHidden(false);
    EXPECT_EQ(layerNode->getVisibilityMask(), 0x20FFFFFFu);
}

TEST(DocumentObjectTest, AppendicesAreFoundCreatedAttachedAndRemovedByKind) {
    ProjectFixture fixture;
    auto* item = Project::CreateItem<ProbeItem>(fixture.project);
    EXPECT_FALSE(item->hasIssue());

    // The first call makes the appendix, gives it its host and registers it with the host's
    // project. Later calls for the same kind return that same object.
    Appendix* note = item->GetOrCreateAppendix(typeid(NoteAppendix));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetHost(), item);
    EXPECT_EQ(note->GetOwner(), fixture.project);
    EXPECT_EQ(item->GetOrCreateAppendix(typeid(NoteAppendix)), note);
    EXPECT_EQ(item->GetAppendices().size(), 1u);
    EXPECT_TRUE(item->HasAppendixOfTypeName("NoteAppendix"));
    // A kind that is not an appendix is refused and leaves the list alone.
    EXPECT_EQ(item->GetOrCreateAppendix(typeid(Layer)), nullptr);
    EXPECT_EQ(item->GetOrCreateAppendix(typeid(Statable)), nullptr);
    EXPECT_EQ(item->GetAppendices().size(), 1u);

    // Attach: null or hosted appendices are refused; the same kind is replaced, at the end.
    EXPECT_EQ(item->AttachAppendix(nullptr), nullptr);
    EXPECT_EQ(item->AttachAppendix(note), nullptr);
    // A second kind behind the note, so that the move to the end can be seen below. It also makes
    // hasIssue() true, which lasts until it is removed.
    item->GetOrCreateAppendix(typeid(BrokenAppendix));
    EXPECT_TRUE(item->hasIssue());
    auto* replacement = new NoteAppendix();
    // An appendix made with new has to be registered by hand, while GetOrCreateAppendix does this
    // itself.
    fixture.project->RegisterObject(replacement);
    // The list goes from note, broken to broken, replacement: the size stays at two, and the new
    // note does not take the old one's place.
    EXPECT_EQ(item->AttachAppendix(replacement), replacement);
    ASSERT_EQ(item->GetAppendices().size(), 2u);
    EXPECT_EQ(item->GetAppendices().back(), replacement);
    EXPECT_EQ(item->GetAppendix(typeid(NoteAppendix)), replacement);

    EXPECT_FALSE(item->RemoveAppendixByTypeName("NoSuchKind"));
    EXPECT_FALSE(item->HasAppendixOfTypeName("NoSuchKind"));
    EXPECT_TRUE(item->RemoveAppendixByTypeName("BrokenAppendix"));
    EXPECT_FALSE(item->hasIssue());
    // The appendices taken out of the list (`note`, the broken one) are freed with the project.
}

TEST(DocumentObjectTest, AppendicesKeepTheirOrderFromNoneToOneToManyAndBack) {
    // The only appendix is held in place of a list, a second makes the list: every way through
    // keeps the list order, and the host's destruction frees exactly the appendices listed.
    struct Case {
        // How many are attached, taken in the fixed order note, broken, overlay.
        int count;
        int removed; // index taken out, -1 none
    };
    // For one, two and three appendices each index is removed once. Case{2, 0} goes back from a
    // list to a single appendix, and Case{1, 0} goes back to none.
    for (const Case c : {Case{1, -1}, Case{1, 0}, Case{2, -1}, Case{2, 0}, Case{2, 1}, Case{3, 0},
                         Case{3, 1}, Case{3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.count << " appendices, removed " << c.removed);
        // Each case needs a project of its own, because its host is deleted at the end and the
        // removed appendices stay with the project.
        ProjectFixture fixture;
        auto* host = Project::CreateItem<ProbeItem>(fixture.project);
        EXPECT_TRUE(host->GetAppendices().empty());
        // Only the appendices the case attaches are made: the project frees what it registered.
        Appendix* (*const makers[])() = {[]() -> Appendix* { return new NoteAppendix(); },
                                         []() -> Appendix* { return new BrokenAppendix(); },
                                         []() -> Appendix* { return new OverlayAppendix(); }};
        std::vector<Appendix*> made;
        for (int i = 0; i < c.count; ++i) {
            // The kinds all differ, so no attachment replaces an earlier one.
            Appendix* appendix = made.emplace_back(makers[i]());
            fixture.project->RegisterObject(appendix);
            ASSERT_EQ(host->AttachAppendix(appendix), appendix);
        }
        std::vector<Appendix*> expected = made;
        if (c.removed >= 0) {
            EXPECT_TRUE(host->RemoveAppendixOfType(made[c.removed]->typeInfo()));
            // The kind is already gone, so a second removal must report that it found nothing.
            EXPECT_FALSE(host->RemoveAppendixOfType(made[c.removed]->typeInfo()));
            expected.erase(expected.begin() + c.removed);
        }
        const auto listed = host->GetAppendices();
        EXPECT_EQ(std::vector<Appendix*>(listed.begin(), listed.end()), expected);
        for (Appendix* appendix : made) {
            const bool kept =
                    std::find(expected.begin(), expected.end(), appendix) != expected.end();
            // A removed appendix still exists, since the project holds it, but the host must no
            // longer find it by its kind.
            EXPECT_EQ(host->GetAppendix(appendix->typeInfo()), kept ? appendix : nullptr);
        }
        // One more after a removal goes to the end.
        auto* last = new NoteAppendix();
        fixture.project->RegisterObject(last);
        // An old note is removed first, so that attaching the new one is a plain append and not a
        // replacement.
        if (host->HasAppendix(typeid(NoteAppendix)))
            host->RemoveAppendixOfType(typeid(NoteAppendix));
        // Follows the removal above and does nothing if the case had already taken the note out.
        // For Case{3, 1} the list goes from note, overlay to overlay, and then to overlay, new
        // note.
        std::erase_if(expected, [](Appendix* a) { return a->typeInfo() == typeid(NoteAppendix); });
        ASSERT_EQ(host->AttachAppendix(last), last);
        expected.push_back(last);
        const auto after = host->GetAppendices();
        EXPECT_EQ(std::vector<Appendix*>(after.begin(), after.end()), expected);

        // The records are collected before the delete, because the appendices themselves can no
        // longer be asked afterwards.
        std::vector<Tarn::Studio::IntegrationUI::ReferenceInfo*> records;
        for (Appendix* appendix : expected) records.push_back(appendix->GetRecord());
        delete host;
        for (Tarn::Studio::IntegrationUI::ReferenceInfo* record : records)
            EXPECT_TRUE(record->IsDisposed());
        // The appendices taken out of the list are freed with the project.
    }
}

TEST(DocumentObjectTest, DestructionTellsLinkedObjectsAndMarksTheRecord) {
    ProjectFixture fixture;
    auto* target = Project::CreateItem<ProbeItem>(fixture.project);
    auto* dependent = Project::CreateItem<ProbeItem>(fixture.project);
    // The dependent is linked to the target, so it is the one to be told when the target goes.
    fixture.project->links.link(target, dependent);
    Tarn::Studio::IntegrationUI::ReferenceInfo* record = target->GetRecord();
    // Gives the target an appendix, to show that destruction reaches the records of what it hosts
    // too.
    target->GetOrCreateAppendix(typeid(NoteAppendix));
    Tarn::Studio::IntegrationUI::ReferenceInfo* appendixRecord =
            target->GetAppendices().front()->GetRecord();

    delete target;
    EXPECT_TRUE(record->IsDisposed());
    EXPECT_TRUE(appendixRecord->IsDisposed());
    // Exactly one notice is expected. The pointer in it serves only for comparison, as the
    // target's memory is already freed.
    ASSERT_EQ(dependent->removed.size(), 1u);
    EXPECT_EQ(dependent->removed.front(), target);
    // The entry must go with the object, or a later object at the same address would inherit its
    // links.
    EXPECT_FALSE(fixture.project->links.HasEntry(target));
}

} // namespace
