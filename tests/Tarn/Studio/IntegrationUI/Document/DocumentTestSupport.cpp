/*
 * Builds the small projects that the document tests run on and registers the test kinds they use.
 * Constructing a fixture registers the kinds, binds a new project to an engine context, then
 * creates and links a root group, a stage and a layer. ModeFixture adds further layers and makes
 * the project current, and its destructor undoes that before the base disposes the project.
 * Fixtures given no context share one, created on first use and released by a googletest
 * environment after the tests.
 */
#include "DocumentTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tarn::Studio::IntegrationUI::Testing {

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void TearDown() override { context.reset(); }
    std::unique_ptr<Context> context;
};

// Registered during static initialization, before the tests run. googletest takes ownership of the
// environment, so nothing here may delete it.
EngineEnvironment* gEnvironment =
        static_cast<EngineEnvironment*>(::testing::AddGlobalTestEnvironment(new EngineEnvironment));

class NoteAppendixTypeFactory final
    : public KindTypeFactory<NoteAppendixTypeFactory, NoteAppendix> {
public:
    static constexpr const char* kName = "NoteAppendix";
    Appendix* cloneAppendix(const Appendix& source) const override {
        auto* copy = new NoteAppendix();
        // The cast is unchecked: the source must be a NoteAppendix.
        copy->text = static_cast<const NoteAppendix&>(source).text;
        return copy;
    }
};

class BrokenAppendixTypeFactory final
    : public KindTypeFactory<BrokenAppendixTypeFactory, BrokenAppendix> {
public:
    static constexpr const char* kName = "BrokenAppendix";
};

class OverlayAppendixTypeFactory final
    : public KindTypeFactory<OverlayAppendixTypeFactory, OverlayAppendix> {
public:
    static constexpr const char* kName = "OverlayAppendix";
};

// Copies a probe into the source's project; like an expansion, it gives every new probe a note
// of its own first.
class ProbeItemTypeFactory final : public KindTypeFactory<ProbeItemTypeFactory, ProbeItem> {
public:
    static constexpr const char* kName = "ProbeItem";
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override {
        // The copy is created in the source's project but not linked to the given layer, and the
        // source's watched pointer and recorded notifications are not carried over. A null result
        // is passed on to the caller.
        auto* copy = Project::CreateItem<ProbeItem>(source.GetOwner(), name);
        if (copy != nullptr) {
            static_cast<NoteAppendix*>(copy->GetOrCreateAppendix(typeid(NoteAppendix)))->text =
                    "fresh";
        }
        return copy;
    }
};

} // namespace

Context& EngineContext() {
    if (!gEnvironment->context) {
        gEnvironment->context = std::make_unique<Context>(nullptr, Context::BACKEND_NOOP);
    }
    return *gEnvironment->context;
}

TypeFactoryBase* NoteAppendix::typeFactory() const { return NoteAppendixTypeFactory::Get(); }
TypeFactoryBase* BrokenAppendix::typeFactory() const { return BrokenAppendixTypeFactory::Get(); }
TypeFactoryBase* OverlayAppendix::typeFactory() const { return OverlayAppendixTypeFactory::Get(); }
TypeFactoryBase* ProbeItem::typeFactory() const { return ProbeItemTypeFactory::Get(); }

ProbeItem::~ProbeItem() {
    // Adds one entry per destroyed probe, in order of destruction. False means either that nothing
    // was watched or that the watched object was already disposed.
    WatchedAliveAtDeath().push_back(watched != nullptr && !watched->GetRecord()->IsDisposed());
}

std::vector<bool>& ProbeItem::WatchedAliveAtDeath() {
    // The list lives as long as the program, so entries from earlier tests remain until a test
    // clears them.
    static std::vector<bool> results;
    return results;
}

void RegisterTestKinds() {
    // The initializer of a local static runs once, so every fixture can call this without
    // registering a kind twice.
    static const bool registered = [] {
        TypeRegistry& registry = TypeRegistry::Instance();
        RegisterKind<NoteAppendixTypeFactory>(registry);
        RegisterKind<BrokenAppendixTypeFactory>(registry);
        RegisterKind<OverlayAppendixTypeFactory>(registry);
        RegisterKind<ProbeItemTypeFactory>(registry);
        return true;
    }();
    (void)registered;
}

ProjectFixture::ProjectFixture(std::int32_t layerType, Context* context) {
    RegisterTestKinds();
    project = new Project();
    // Set before the first item is created, so creation already finds the project bound to its
    // context.
    project->context = context != nullptr ? context : &EngineContext();
    root = Project::CreateItem<StageGroup>(project, "root");
    project->root = root;
    stage = Project::CreateItem<Stage>(project, "stage");
    // Each link is made by hand in both directions, back pointer and parent's list. The project's
    // own stages list is not filled here; a test that reads it adds the stage itself.
    stage->stageGroup = root;
    root->children.push_back(stage);
    layer = Project::CreateItem<Layer>(project, "layer");
    Layer::ApplyLayerType(layer, layerType);
    layer->stage = stage;
    stage->layers.push_back(layer);
    // The scene nodes form a separate tree, which the object links above do not set up here.
    stage->node()->setParent(root->node());
    layer->node()->setParent(stage->node());
}

ProjectFixture::~ProjectFixture() { Project::Dispose(project); }

Layer* AddLayer(ProjectFixture& f, Stage* stage, std::int32_t type) {
    Layer* layer = Project::CreateItem<Layer>(f.project, "layer");
    Layer::ApplyLayerType(layer, type);
    layer->stage = stage;
    stage->layers.push_back(layer);
    layer->node()->setParent(stage->node());
    return layer;
}

// The list must not be empty, since its first entry is read for the base's layer. With three
// types, the first goes to that layer and the loop appends two more in order.
ModeFixture::ModeFixture(std::initializer_list<std::int32_t> types)
    : ProjectFixture(*types.begin()) {
    for (auto it = types.begin() + 1; it != types.end(); ++it) {
        Layer* extra = Project::CreateItem<Layer>(project, "layer");
        Layer::ApplyLayerType(extra, *it);
        extra->stage = stage;
        stage->layers.push_back(extra);
    }
    DocumentContext& document = DocumentContext::Instance();
    document.SetCurrentProject(project);
    project->selection.currentStage = stage;
    project->selection.currentLayer = layer;
    // Set last, so the mode starts with the project, stage and layer already current.
    document.SetCurrentMode(InteractionMode::Navigation);
}

ModeFixture::~ModeFixture() {
    DocumentContext& document = DocumentContext::Instance();
    // The mode is reset while the project is still current. The project is then detached before
    // the base destructor disposes it, so the shared DocumentContext keeps no pointer to it as
    // current.
    document.SetCurrentMode(InteractionMode::Navigation);
    document.SetCurrentProject(nullptr);
}

} // namespace Tarn::Studio::IntegrationUI::Testing
