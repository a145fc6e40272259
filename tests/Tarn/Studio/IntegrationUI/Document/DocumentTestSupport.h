#pragma once

#include <initializer_list>

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI::Testing {

/// One engine context (no-op backend) for the whole test program.
Context& EngineContext();

/// An appendix kind of the tests, copied by its factory.
class NoteAppendix : public Appendix {
public:
    TARN_DOCUMENT_TYPE(NoteAppendix)
    TypeFactoryBase* typeFactory() const override;
    std::string text;
};

/// An appendix kind that reports an issue.
class BrokenAppendix : public Appendix {
public:
    TARN_DOCUMENT_TYPE(BrokenAppendix)
    TypeFactoryBase* typeFactory() const override;
    bool hasIssue() const override { return true; }
};

/// An appendix kind that draws an overlay: counts the scene's calls.
class OverlayAppendix : public Appendix {
public:
    TARN_DOCUMENT_TYPE(OverlayAppendix)
    OverlayAppendix() { state |= kAlwaysDrawOverlay; }
    TypeFactoryBase* typeFactory() const override;
    void drawOverlay(double, SceneVisitor&) override { ++drawn; }
    int drawn = 0;
};

/**
 * A kind of the tests: writes down the link notifications it gets, and whether the object it
 * watches was still alive when the probe was destroyed.
 */
class ProbeItem : public Identifiable {
public:
    TARN_DOCUMENT_TYPE(ProbeItem)
    ~ProbeItem() override;
    TypeFactoryBase* typeFactory() const override;
    void onLinkedObjectChanged(Identifiable* other) override { changed.push_back(other); }
    void onLinkedObjectRemoved(Identifiable* other) override { removed.push_back(other); }

    Identifiable* watched = nullptr;
    std::vector<Identifiable*> changed;
    std::vector<Identifiable*> removed;
    static std::vector<bool>& WatchedAliveAtDeath();
};

/// Registers the test kinds once (after the built-in kinds).
void RegisterTestKinds();

/**
 * A project bound to the engine context with a root group, one stage and one layer of the
 * given type, each created through the project and linked as the add commands would.
 */
struct ProjectFixture {
    /// Bound to the engine context given, else to the tests' one.
    explicit ProjectFixture(std::int32_t layerType = kLayerGeneral, Context* context = nullptr);
    ~ProjectFixture();

    /// An item of the kind created in the project and appended to the layer.
    template <class T> T* AddItem(const std::string& name = {}) {
        T* item = Project::CreateItem<T>(project, name);
        item->SetParent(layer);
        layer->items.push_back(item);
        return item;
    }

    Project* project = nullptr; // disposed by the destructor unless taken
    StageGroup* root = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

/// A layer of the type created in the fixture's project and appended to the stage, its node
/// under the stage's.
Layer* AddLayer(ProjectFixture& f, Stage* stage, std::int32_t type);

/// An item of the kind created in the layer's project and appended to the layer.
template <class T> T* AddTo(Layer* layer) {
    T* item = Project::CreateItem<T>(layer->GetOwner());
    item->SetParent(layer);
    layer->items.push_back(item);
    return item;
}

/// The selected objects in selection order.
inline std::vector<Identifiable*> Selected(const Selection& selection) {
    return {selection.selected.begin(), selection.selected.end()};
}

/// A project whose stage holds layers of the given types (the first the fixture's layer), made
/// the current project with that stage and layer current, in navigation; navigation and no
/// current project again at the end.
struct ModeFixture : ProjectFixture {
    explicit ModeFixture(std::initializer_list<std::int32_t> types);
    ~ModeFixture();
};

} // namespace Tarn::Studio::IntegrationUI::Testing
