// The inspector framework: registrations, the window's choice by mode and selection, the
// read-only scope of uneditable objects and the appendices.
#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/EditableRegistry.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableProject.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableRegistration.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableStage.h"
#include "Tarn/Studio/IntegrationUI/Editable/InspWindow.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <vector>

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

/// Writes down what it was asked to draw, and whether widgets were disabled then.
struct Calls {
    std::vector<TypeBase*> objects;
    std::vector<bool> disabled;
};

class ProbeEditable : public EditableBase {
public:
    void render(TypeBase* object, bool) override {
        calls().objects.push_back(object);
        calls().disabled.push_back((GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0);
    }
    static Calls& calls() {
        static Calls c;
        return c;
    }
};

class ProbeMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool) override { calls().objects.push_back(project); }
    static Calls& calls() {
        static Calls c;
        return c;
    }
};

class OtherStageEditable : public EditableBase {};

class InspectorFramework : public InspectorTest {
protected:
    InspectorFramework() {
        RegisterTestKinds();
        RegisterForKind<EditableRegistry, ProbeItem, ProbeEditable>();
        RegisterForKind<EditableMultipleRegistry, ProbeItem, ProbeMultiple>();
        RegisterForKind<EditableRegistry, NoteAppendix, ProbeEditable>();
        probe = Project::CreateItem<ProbeItem>(f.project, "probe");
        reset();
    }
    ~InspectorFramework() override {
        f.project->selection.selected.clear();
        DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
        DocumentContext::Instance().SetFlag(GlobalFlag::MeasureHelper, false);
    }
    void reset() {
        ProbeEditable::calls() = {};
        ProbeMultiple::calls() = {};
        projectInspector()->target = nullptr;
    }
    static EditableProject* projectInspector() {
        return dynamic_cast<EditableProject*>(EditableRegistry::Instance().Find(typeid(Project)));
    }
    void select(std::initializer_list<Identifiable*> objects) {
        f.project->selection.selected.clear();
        for (Identifiable* object : objects) f.project->selection.selected.insert(object);
    }
    void window() {
        frame([] { InspectorWindow::Render(); });
    }

    ProbeItem* probe = nullptr;
};

TEST_F(InspectorFramework, TheFirstRegistrationOfAKindStays) {
    EditableBase* first = EditableRegistry::Instance().Find(typeid(Stage));
    ASSERT_NE(dynamic_cast<EditableStage*>(first), nullptr);
    EXPECT_EQ((RegisterForKind<EditableRegistry, Stage, OtherStageEditable>()), first);
    EXPECT_EQ(f.s1->typeFactory()->editable(), first);
    // Kinds without a multi-selection inspector answer none.
    EXPECT_EQ(f.s1->typeFactory()->editableMultiple(), nullptr);
}

TEST_F(InspectorFramework, TheWindowFollowsModeAndSelection) {
    DocumentContext& document = DocumentContext::Instance();
    // Nothing selected in selection mode: the project.
    window();
    EXPECT_EQ(projectInspector()->target, f.project);
    // ... unless the measure helper is on.
    reset();
    document.SetFlag(GlobalFlag::MeasureHelper, true);
    window();
    EXPECT_EQ(projectInspector()->target, nullptr);
    document.SetFlag(GlobalFlag::MeasureHelper, false);

    // One object: its kind's inspector with the object.
    reset();
    select({probe});
    window();
    EXPECT_EQ(ProbeEditable::calls().objects, std::vector<TypeBase*>{probe});

    // Several: the multi-selection inspector of the first one's kind, given the project.
    reset();
    select({probe, f.s1});
    window();
    EXPECT_TRUE(ProbeEditable::calls().objects.empty());
    EXPECT_EQ(ProbeMultiple::calls().objects, std::vector<TypeBase*>{f.project});

    // Two stages: stages have no multi-selection inspector, so nothing is drawn.
    reset();
    select({f.s1, probe});
    window();
    EXPECT_TRUE(ProbeMultiple::calls().objects.empty());

    // A tool mode with a panel draws no inspector.
    reset();
    select({probe});
    document.SetCurrentMode(InteractionMode::ShapeDrawing);
    window();
    EXPECT_TRUE(ProbeEditable::calls().objects.empty());
}

TEST_F(InspectorFramework, UneditableObjectsAndTheirAppendicesAreReadOnly) {
    auto* note = static_cast<NoteAppendix*>(f.s1->GetOrCreateAppendix(typeid(NoteAppendix)));
    ASSERT_NE(note, nullptr);
    f.s1->state |= Statable::kUneditable;
    const std::string name = f.s1->GetName();
    auto body = [&] { f.s1->typeFactory()->editable()->render(f.s1, false); };
    ImVec2 at;
    ASSERT_TRUE(locate(id("Name###Name"), body, &at));
    click(at, body);
    type("xyz", body);
    clickAway(body);
    EXPECT_EQ(f.s1->GetName(), name);
    // The appendix was drawn, inside the disabled scope (the frame checks it was closed).
    ASSERT_FALSE(ProbeEditable::calls().objects.empty());
    EXPECT_EQ(ProbeEditable::calls().objects.back(), note);
    EXPECT_TRUE(ProbeEditable::calls().disabled.back());

    f.s1->state &= ~Statable::kUneditable;
    reset();
    draw(f.s1);
    EXPECT_FALSE(ProbeEditable::calls().disabled.back());
}

} // namespace
