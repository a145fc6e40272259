// The per-kind editor windows: a fresh editor is closed and builds its lists on its first
// drawn frame, follows the project's objects of its kind, filters and orders them, and never
// owns them.
#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/Widgets/FilterField.h"

#include <imgui_internal.h>

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <set>

namespace Tarn::Studio::IntegrationUI::Testing {
namespace {

// The show() below hides the inherited one, so a body in these tests draws an editor window rather
// than an inspector.
class ViewTypeEditorTest : public InspectorTest {
protected:
    // The editor is captured by reference and has to outlive the returned body.
    std::function<void()> show(ViewTypeEditorBase& editor) {
        return [&editor] { editor.render(); };
    }
    // Keeps the order of the list, so comparing names checks the sorting as well as the content.
    static std::vector<std::string> Names(const std::vector<Identifiable*>& objects) {
        std::vector<std::string> names;
        for (Identifiable* object : objects) names.push_back(object->GetName());
        return names;
    }
};

TEST_F(ViewTypeEditorTest, AFreshEditorIsClosedAndItsFirstFrameBuildsBothLists) {
    ViewTypeEditor<ModelItem> editor;
    EXPECT_FALSE(editor.open);
    // Both flags start raised, so the first drawn frame builds the list and then the filtered view
    // of it.
    EXPECT_TRUE(editor.listDirty && editor.filterDirty);
    EXPECT_TRUE(editor.showListPanel && editor.showPropertyPanel && editor.showAddButton &&
                editor.showRemoveButtons && editor.showFilter);
    EXPECT_EQ(editor.kind, std::type_index(typeid(ModelItem)));
    EXPECT_EQ(editor.windowTitle(), "Editor - ModelItem");

    frame(show(editor));
    EXPECT_TRUE(editor.objects.empty()) << "closed: nothing drawn, nothing built";
    EXPECT_EQ(editor.project, nullptr);

    editor.open = true;
    frame(show(editor));
    EXPECT_EQ(Names(editor.objects), (std::vector<std::string>{"M1", "M2", "M3", "M4"}));
    EXPECT_EQ(Names(editor.visible), Names(editor.objects));
    EXPECT_EQ(editor.selected, f.m1) << "the first object is chosen";
    EXPECT_FALSE(editor.listDirty || editor.filterDirty);
}

TEST_F(ViewTypeEditorTest, ANewObjectOfTheKindIsListedOnTheNextFrame) {
    ViewTypeEditor<ModelItem> editor;
    editor.open = true;
    frame(show(editor));
    ASSERT_EQ(editor.objects.size(), 4u);
    // The test raises no flag itself: the editor has to notice the added object on its own.
    f.AddTo<ModelItem>(f.l2, "M5");
    frame(show(editor));
    EXPECT_EQ(Names(editor.objects).back(), "M5");
    f.m2->setHidden(true); // hidden is removed
    frame(show(editor));
    EXPECT_EQ(Names(editor.objects), (std::vector<std::string>{"M1", "M3", "M4", "M5"}));
}

TEST_F(ViewTypeEditorTest, CallbacksChooseAndOrderTheListAndTheFilterNarrowsIt) {
    ViewTypeEditor<ModelItem> editor;
    // The callback captures nothing; the object to leave out reaches it through acceptData.
    editor.accept = [](Identifiable* object, void* data) {
        return object != static_cast<Identifiable*>(data);
    };
    editor.acceptData = f.m3;
    // Orders by descending name, so without M3 the list reads M4, M2, M1.
    editor.comparator = [](const Identifiable* a, const Identifiable* b) {
        return a->GetName() > b->GetName();
    };
    editor.open = true;
    frame(show(editor));
    EXPECT_EQ(Names(editor.objects), (std::vector<std::string>{"M4", "M2", "M1"}));
    // The text is set behind the editor's back, so filterDirty has to be raised by hand. Filtering
    // narrows the visible list and leaves the objects list as it is.
    SetFilterText(*editor.filter, "2");
    editor.filterDirty = true;
    frame(show(editor));
    EXPECT_EQ(Names(editor.visible), (std::vector<std::string>{"M2"}));
    // The text "2" is still set, yet all three accepted objects come back.
    editor.showFilter = false; // a hidden filter keeps nothing out
    editor.filterDirty = true;
    frame(show(editor));
    EXPECT_EQ(editor.visible.size(), 3u);
}

TEST_F(ViewTypeEditorTest, ANewProjectRebuildsTheListAndClearsTheFilter) {
    ViewTypeEditor<ModelItem> editor;
    editor.open = true;
    frame(show(editor));
    SetFilterText(*editor.filter, "M1");
    // The second project has models of the same names, so the list is told apart by comparing
    // pointers.
    CommandFixture other;
    DocumentContext::Instance().SetCurrentProject(other.project);
    frame(show(editor));
    EXPECT_EQ(editor.project, other.project);
    EXPECT_FALSE(editor.filter->IsActive());
    ASSERT_EQ(editor.objects.size(), 4u);
    EXPECT_EQ(editor.objects[0], other.m1);
    // The fixture's project is made current again before the second one is destroyed at the end of
    // the scope; otherwise the context would keep a project that is gone.
    DocumentContext::Instance().SetCurrentProject(f.project);
}

TEST_F(ViewTypeEditorTest, DestroyingAnEditorLeavesItsObjectsAlive) {
    auto editor = std::make_unique<ViewTypeEditor<ModelItem>>();
    editor->open = true;
    frame(show(*editor));
    // A copy of the pointers, because the editor's own list is destroyed with it.
    const std::vector<Identifiable*> listed = editor->objects;
    editor.reset();
    for (Identifiable* object : listed) EXPECT_TRUE(ReferenceInfo::IsAlive(object));
}

TEST_F(ViewTypeEditorTest, WindowIdsCarryTheWholeAddress) {
    ViewTypeEditor<ModelItem> a;
    ViewTypeEditor<ModelItem> b;
    // With equal titles, the labels can differ only in the part after "###".
    a.title = b.title = "Same";
    EXPECT_NE(a.windowLabel(), b.windowLabel());
    // The prefix takes 24 characters and a 64-bit address at most 20 digits, so 45 bytes with the
    // terminator fit easily.
    char expected[96];
    std::snprintf(expected, sizeof expected, "Same###view.type.editor.%" PRIuPTR,
                  reinterpret_cast<std::uintptr_t>(&a));
    EXPECT_EQ(a.windowLabel(), expected);
}

TEST_F(ViewTypeEditorTest, TheRegistryKeepsOneEditorPerKindAndDrawsTheOpenOnes) {
    ViewTypeEditorRegistry& registry = ViewTypeEditorRegistry::Instance();
    ViewTypeEditor<ModelItem> models;
    ViewTypeEditor<ModelItem> twin;
    ViewTypeEditor<GeometryItem> shapes;
    ASSERT_TRUE(registry.Register(&models));
    // The twin has the kind that is already registered, so it is refused.
    EXPECT_FALSE(registry.Register(&twin));
    ASSERT_TRUE(registry.Register(&shapes));
    EXPECT_EQ(registry.Find(typeid(GeometryItem)), &shapes);
    shapes.open = true;
    // Both editors are registered but one is open, so the models' list must stay unbuilt.
    frame([&] { registry.RenderOpen(); });
    EXPECT_EQ(shapes.objects.size(), 2u);
    EXPECT_TRUE(models.objects.empty());
    // The registry holds the addresses of local editors, so they have to be taken out before the
    // scope ends.
    EXPECT_TRUE(registry.Unregister(&models));
    EXPECT_TRUE(registry.Unregister(&shapes));
    EXPECT_EQ(registry.Find(typeid(ModelItem)), nullptr);
}

TEST_F(ViewTypeEditorTest, TheRemoveButtonSkipsImmutableObjects) {
    ViewTypeEditor<ModelItem> editor;
    // Static, so the lambda below can reach it without a capture. It would keep its content
    // between runs, hence the clear().
    static std::vector<Identifiable*> removed;
    removed.clear();
    editor.remove = [](Identifiable* object, void*) { removed.push_back(object); };
    // Without the property panel, the list is the first child window, which the lookup below
    // relies on.
    editor.showPropertyPanel = false;
    editor.open = true;
    f.m1->state |= Statable::kImmutable;
    // The window can be found by name only after it has been drawn once.
    frame(show(editor));
    // Every remove button of the list, found by its id and clicked: only M2, M3 and M4 have one.
    ImGuiWindow* window = ImGui::FindWindowByName(editor.windowLabel().c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->DC.ChildWindows.empty());
    ImGuiWindow* list = window->DC.ChildWindows[0];
    std::vector<ImGuiID> buttons;
    // Each row hashes its index as an int and then the button's label. M1's row gets an id too,
    // although no such button is drawn.
    for (int row = 0; row < 4; ++row) {
        buttons.push_back(ImHashStr("###button.remove", 0, ImHashData(&row, sizeof row, list->ID)));
    }
    std::set<ImGuiID> clicked;
    // Sweeps the list in a grid of 5 by 3 pixels, fine enough to meet each button without knowing
    // the layout.
    for (float y = list->Pos.y; y < list->Pos.y + list->Size.y; y += 3.0f) {
        for (float x = list->Pos.x; x < list->Pos.x + list->Size.x; x += 5.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            // ImGui works out the hovered item while drawing, so a frame has to follow each move
            // of the mouse.
            frame(show(editor));
            const ImGuiID hovered = GImGui->HoveredId;
            // A button covers several grid points; insert() succeeds for the first of them, so
            // each button is clicked once. The callback merely records the object, so the rows
            // keep their indices during the sweep.
            if (std::find(buttons.begin(), buttons.end(), hovered) != buttons.end() &&
                clicked.insert(hovered).second) {
                click(ImVec2(x, y), show(editor));
            }
        }
    }
    EXPECT_EQ(Names(removed), (std::vector<std::string>{"M2", "M3", "M4"}));
}

TEST_F(ViewTypeEditorTest, AKindsEditorListsImmutableObjectsFirstAddsAndHides) {
    // This editor is shared by the whole process, unlike the local ones above, so the changes made
    // to it outlast the test unless they are undone.
    ViewTypeEditorBase& editor = GetViewTypeEditor<GraphEdgeItem>();
    EXPECT_EQ(&GetViewTypeEditor<GraphEdgeItem>(), &editor) << "one editor per kind";
    EXPECT_EQ(ViewTypeEditorBase::Find(typeid(GraphEdgeItem)), &editor);
    // E2 was added after E1, so its place at the front shows that immutable objects are sorted
    // ahead.
    f.e2->state |= Statable::kImmutable;
    ASSERT_TRUE(ViewTypeEditorBase::Show(typeid(GraphEdgeItem)));
    frame([] { ViewTypeEditorBase::RenderAll(); });
    EXPECT_EQ(Names(editor.objects), (std::vector<std::string>{"E2", "E1"}));

    ASSERT_NE(editor.add, nullptr);
    Identifiable* made = editor.add(editor.addData);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeInfo(), std::type_index(typeid(GraphEdgeItem)));
    // Removing hides the edge instead of deleting it, so it can still be read below.
    editor.remove(f.e1, editor.removeData);
    EXPECT_TRUE(f.e1->isHidden());
    EXPECT_TRUE(f.project->IsIndexed(made));
    frame([] { ViewTypeEditorBase::RenderAll(); });
    ASSERT_FALSE(editor.objects.empty());
    // E2 stays first, as it is immutable and the new edge is not.
    EXPECT_EQ(editor.objects[0], f.e2);
    EXPECT_EQ(std::count(editor.objects.begin(), editor.objects.end(), f.e1), 0)
            << "the hidden edge left the list";
    // Closed again so that a later RenderAll() does not draw it.
    editor.open = false;
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Testing
