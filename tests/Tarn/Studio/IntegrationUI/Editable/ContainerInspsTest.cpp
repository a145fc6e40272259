// The inspectors of project, stage, layer and asset under scripted input: their rows, undoable
// edits, the coordinate-system flow, the paste-transform box and the asset's file row.
#include "EditableTestSupport.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableProject.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorPasteTransform.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupApplyCRS.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <math/mat4.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
namespace fs = std::filesystem;

namespace {

using ContainerInspectors = InspectorTest;

/// The first coordinate an item stores (its position, or a geometry's first vertex).
filament::math::double3 FirstPoint(Item* item) {
    // An item without coordinates yields this zero point.
    filament::math::double3 first{0.0};
    bool seen = false;
    // The visitor gets each coordinate by reference and could change it; this one only reads, so
    // the item stays as it was. The flag keeps the first point while the walk goes on through the
    // rest.
    item->transformCoordinates([&](filament::math::double3& p) {
        if (!seen) first = p;
        seen = true;
    });
    return first;
}

TEST_F(ContainerInspectors, EachInspectorShowsItsRows) {
    struct Case {
        TypeBase* object;
        std::vector<const char*> labels;
    } cases[] = {
            {f.project,
             {"Project###Project", "Coordinate Reference System###Coordinate Reference System",
              "Tilemap###Tilemap", "Locale###Locale"}},
            {f.s1,
             {"Stage###Stage", "Name###Name", "Label###Label", "Properties###Properties",
              "Elevation (Virtual)###Elevation (Virtual)", "Height (Physical)###Height (Physical)",
              "Batch###Batch"}},
            {f.l1, {"Layer###Layer", "Name###Name", "Hint###Hint"}},
            {f.a1, {"Asset###Asset", "Information###Information", "File###File"}},
    };
    // A fresh body is made for each object, and the labels are checked without stopping, so a
    // single run reports all missing rows.
    for (const Case& c : cases) {
        const std::set<ImGuiID> seen = hovered(show(c.object), 30.0f);
        for (const char* label : c.labels) {
            EXPECT_TRUE(seen.count(id(label))) << label << " of " << c.object->typeName();
        }
    }
}

// The project's base-map section is the one the shell installs: opened, it draws that panel; a
// panel that finds no source stops the inspector there (no Locale section below it). Without a
// panel the section stays empty and the inspector goes on.
TEST_F(ContainerInspectors, TheBaseMapSectionIsThePanelTheShellInstalls) {
    // This is a reference to the slot the inspector itself reads, so assigning to it installs a
    // panel. The previous one is kept and put back at the end, because the lambda below refers to
    // local variables of this test.
    std::function<bool()>& panel = EditableProject::BaseMapPanel();
    const std::function<bool()> saved = panel;
    int drawn = 0;
    bool found = true;
    panel = [&] {
        ++drawn;
        return found;
    };
    auto body = show(f.project);
    ImVec2 at;
    ASSERT_TRUE(locate(id("Tilemap###Tilemap"), body, &at));
    EXPECT_EQ(drawn, 0) << "the section starts closed";
    click(at, body);
    // More than zero rather than exactly one, as a click takes several frames and the panel is
    // drawn in each frame that shows the open section.
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(hovered(body).count(id("Locale###Locale")));
    found = false;
    EXPECT_FALSE(hovered(body).count(id("Locale###Locale")));
    // Calling an empty std::function would throw, so the inspector has to test the slot before
    // using it; the Locale row then shows although "found" is still false.
    panel = nullptr;
    EXPECT_TRUE(hovered(body).count(id("Locale###Locale")));
    panel = saved;
}

TEST_F(ContainerInspectors, ARenameIsOneHistoryEntryThatUndoesAndRedoes) {
    auto body = show(f.s1);
    // A copy is kept, since the name changes below.
    const std::string before = f.s1->GetName();
    const int start = entries();
    ImVec2 at;
    ASSERT_TRUE(locate(id("Name###Name"), body, &at));
    // Taking the field and leaving it without typing records nothing and leaves no session open.
    click(at, body);
    // Taking the field opens a merge session in the history, and leaving it must close the session
    // even if nothing was typed; otherwise later edits could be merged into it.
    EXPECT_TRUE(Manager().History().MergeOpen());
    clickAway(body);
    EXPECT_FALSE(Manager().History().MergeOpen());
    EXPECT_EQ(entries(), start);

    click(at, body);
    type("x", body);
    // Typing in two steps shows that the session joins separate inputs: "x" and "yz" end as one
    // entry, so one undo removes all three letters.
    type("yz", body);
    clickAway(body);
    const std::string after = f.s1->GetName();
    // Only the typed part is searched for, so the test does not depend on where the click put the
    // caret in the old name.
    EXPECT_NE(after.find("xyz"), std::string::npos);
    EXPECT_EQ(entries(), start + 1);
    EXPECT_FALSE(Manager().History().MergeOpen());
    Undo();
    EXPECT_EQ(f.s1->GetName(), before);
    Redo();
    EXPECT_EQ(f.s1->GetName(), after);
}

TEST_F(ContainerInspectors, ComboEditsAreCommandsWithTheirChangeFlags) {
    // With the flags cleared first, the pending bit checked below can only come from this edit.
    ClearChangeFlags(*f.project);
    const int start = entries();
    ASSERT_TRUE(pickRow(id("Hint###Hint"), 3, show(f.l1)));
    EXPECT_EQ(f.l1->hint, 3); // "Sector"
    EXPECT_NE(f.l1->pending & Layer::kPendingHint, 0u);
    EXPECT_EQ(entries(), start + 1);
    Undo();
    EXPECT_EQ(f.l1->hint, 0);
}

// Starts each test with the applied and the target system equal and no change pending. Tests then
// write the target and the pending flag directly, which stands for a choice made in the inspector,
// and drive only the buttons and the box.
class CoordinateSystemFlow : public InspectorTest {
protected:
    CoordinateSystemFlow() {
        // The lookup may give null, and a constructor cannot use gtest's fatal assertions, so the
        // first test checks the pointer instead.
        mercator = Tarn::Coord::CRSRegistry::find("EPSG:3857");
        f.project->crs = {mercator, 0, {0.0}};
        // Copied after the applied system is set, so that both sides start identical.
        f.project->crsTarget = f.project->crs;
        f.project->crsChangePending = false;
    }
    void drawProject() { draw(f.project); }
    std::function<void()> project() { return show(f.project); }
    /// The id of a section header of the coordinate-system section.
    ImGuiID section(const ProjectCRS* block, const char* title) {
        // The block's address and then the title are pushed in the same order as in the inspector,
        // as ImGui ids depend on the whole stack. The address separates the applied from the
        // target block, and the title separates "To" from "Current" on the same block. Each push
        // needs its pop before returning.
        return id([&] {
            ImGui::PushID(block);
            ImGui::PushID(title);
            const ImGuiID result = ImGui::GetID("###section.header");
            ImGui::PopID();
            ImGui::PopID();
            return result;
        });
    }
    ImGuiID button(const char* key, const char* glyph) {
        // There is no "###" in this label, so the id is made from the glyph, the two spaces and
        // the translated text, and must match the inspector's label exactly, in the current
        // language.
        std::string label = std::string(glyph) + "  " + Localize(key);
        return id(label.c_str());
    }
    /// Clicks Apply and answers the box: convert or keep, confirmed or cancelled.
    void apply(bool convert, int result) {
        ImVec2 at;
        ASSERT_TRUE(locate(button("Apply", Tarn::kIconConfirm), project(), &at, 400.0f));
        click(at, project());
        // The cast is sound because the box is looked up by the id belonging to that very type.
        auto* box = static_cast<PopupApplyCRS*>(ConfirmBoxes::Find(ConfirmBoxId<PopupApplyCRS>()));
        ASSERT_NE(box, nullptr);
        // The choice must be set before onClose, which is when the box acts on its answer.
        box->convert = convert;
        // The box is closed by hand in a fixed order: its own handler, the callback, then removal.
        // Removal comes after the last other use of the pointer, and the flush comes before
        // callers look at the project and the history.
        box->onClose(result);
        box->closeCallback(result);
        ConfirmBoxes::Remove(box->id);
        Manager().Flush();
    }

    const Tarn::Coord::CRS* mercator = nullptr;
};

TEST_F(CoordinateSystemFlow, PickingTheSameSystemLeavesNothingPending) {
    ASSERT_NE(mercator, nullptr);
    auto body = project();
    ImVec2 at;
    ASSERT_TRUE(locate(id("", {&f.project->crsTarget}), body, &at));
    click(at, body);
    // A frame is drawn between the click that opens the list and the Enter that confirms the
    // entry.
    frame(body);
    enter(body);
    EXPECT_FALSE(f.project->crsChangePending);
    EXPECT_EQ(f.project->crsTarget.crs, mercator);
}

TEST_F(CoordinateSystemFlow, CancelCopiesTheAppliedSystemBack) {
    // Only the target is altered, in both system and origin, so the applied side still holds what
    // Cancel has to restore.
    f.project->crsTarget.crs = nullptr;
    f.project->crsTarget.origin = {5.0, 6.0, 0.0};
    f.project->crsChangePending = true;
    auto body = project();
    const std::set<ImGuiID> seen = hovered(body, 400.0f);
    // While a change is pending, two blocks are shown: the applied system as "From" and the target
    // as "To". After Cancel one block remains, titled "Current" and still keyed by the target's
    // address.
    EXPECT_TRUE(seen.count(section(&f.project->crs, "From")));
    EXPECT_TRUE(seen.count(section(&f.project->crsTarget, "To")));
    ImVec2 at;
    ASSERT_TRUE(locate(button("Cancel", Tarn::kIconCancel), body, &at, 100.0f));
    click(at, body);
    EXPECT_FALSE(f.project->crsChangePending);
    EXPECT_EQ(f.project->crsTarget.crs, mercator);
    // The origin has to come back along with the system; restoring the system alone would leave 5
    // and 6 here.
    EXPECT_EQ(f.project->crsTarget.origin, filament::math::double3(0.0));
    EXPECT_TRUE(hovered(body, 400.0f).count(section(&f.project->crsTarget, "Current")));
}

TEST_F(CoordinateSystemFlow, ApplyKeepsOrConvertsPositionsAndUndoes) {
    // No systems on either side: a conversion moves x and z by the origins' difference.
    f.project->crs = {};
    // With a null system on both sides no projection is involved, so the expected shift is plain
    // arithmetic: the origin moves from 0 to 10 in x, and a point at x = 3 would end at -7.
    f.project->crsTarget = {nullptr, 0, {10.0, 20.0, 0.0}};
    f.project->crsChangePending = true;
    f.project->stages = {f.s1, f.s2}; // the flat stage list the conversion walks
    const filament::math::double3 start = FirstPoint(f.m3);
    const int before = entries();

    apply(false, ConfirmBoxDelegatorBase::Cancelled);
    // Cancelling the box is not the same as the Cancel button: the change stays pending and can
    // still be applied.
    EXPECT_TRUE(f.project->crsChangePending);
    EXPECT_EQ(entries(), before);

    apply(false, ConfirmBoxDelegatorBase::Confirmed); // KEEP
    EXPECT_FALSE(f.project->crsChangePending);
    EXPECT_EQ(f.project->crs.origin, filament::math::double3(10.0, 20.0, 0.0));
    // Exact equality is right here, because keeping positions writes no coordinate.
    EXPECT_EQ(FirstPoint(f.m3), start);
    EXPECT_EQ(entries(), before + 1);
    Undo();
    EXPECT_EQ(f.project->crs.origin, filament::math::double3(0.0));

    // The target and the pending flag are set again, so the second run starts from the same
    // request as the first.
    f.project->crsTarget = {nullptr, 0, {10.0, 20.0, 0.0}};
    f.project->crsChangePending = true;
    apply(true, ConfirmBoxDelegatorBase::Confirmed); // CONVERT
    EXPECT_FALSE(f.project->crsChangePending);
    // Again one more than at the start, not two: the undone KEEP entry no longer counts once
    // CONVERT is recorded.
    EXPECT_EQ(entries(), before + 1);
    EXPECT_NEAR(FirstPoint(f.m3).x, start.x - 10.0, 1e-9);
    Undo();
    EXPECT_EQ(f.project->crs.origin, filament::math::double3(0.0));
    // A tolerance is used since subtracting the shift and adding it back can round.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(FirstPoint(f.m3)[i], start[i], 1e-9);
}

TEST_F(ContainerInspectors, ThePasteTransformBoxActsOnTheStageLastAskedFor) {
    const std::string label = std::string(Tarn::kIconCopy) + "  " + Localize("Paste Transform");
    // The id comes from the label alone, so the same one finds the button in the inspector of
    // either stage.
    const ImGuiID paste = id(label.c_str());
    auto open = [&](Stage* stage) {
        auto body = show(stage);
        ImVec2 at;
        ASSERT_TRUE(locate(paste, body, &at));
        click(at, body);
    };
    auto close = [&](int result) {
        auto* box = static_cast<ConfirmBoxDelegatorPasteTransform*>(
                ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxDelegatorPasteTransform>()));
        ASSERT_NE(box, nullptr);
        // A pure shift of 5 along y, so its effect can be read from a single number of each item's
        // matrix.
        box->matrix = filament::math::mat4::translation(filament::math::double3(0.0, 5.0, 0.0));
        box->onClose(result);
        box->closeCallback(result);
        ConfirmBoxes::Remove(box->id);
        Manager().Flush();
    };
    const filament::math::mat4 m1 = f.m1->transform(); // on S1
    const filament::math::mat4 m4 = f.m4->transform(); // on S2
    // The box is first opened for S1 and cancelled, then opened for S2 and confirmed. A box that
    // kept its first stage would move M1 instead of M4, which the two checks below would show.
    open(f.s1);
    close(ConfirmBoxDelegatorBase::Cancelled);
    open(f.s2);
    close(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_EQ(f.m1->transform(), m1);
    // Column 3 of the matrix holds the translation, so its y must have grown by 5.
    EXPECT_NEAR(f.m4->transform()[3].y, m4[3].y + 5.0, 1e-9);
    Undo();
    EXPECT_NEAR(f.m4->transform()[3].y, m4[3].y, 1e-9);
}

TEST_F(ContainerInspectors, TheFileRowModifiesAndRefreshesTheAsset) {
    // The process id in the folder name keeps test runs going on at the same time from writing to
    // each other's files.
    const fs::path folder =
            fs::temp_directory_path() / ("tessary-asset-row-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "plan.glb";
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the path is set and the checksum taken.
    std::ofstream(file) << "first";
    f.a1->SetPath(file, true);
    const std::uint32_t first = f.a1->checksum;
    // Zero would make the later comparisons meaningless, so the test stops if no checksum was
    // stored.
    ASSERT_NE(first, 0u);
    auto body = show(f.a1);
    ImVec2 refresh;
    ASSERT_TRUE(locate(id("###button.refresh"), body, &refresh, 30.0f));

    // Unchanged file: the checksum stays. Changed file: the new one is stored.
    click(refresh, body);
    EXPECT_EQ(f.a1->checksum, first);
    // Opening the stream again empties the file first, so its whole content becomes "second".
    std::ofstream(file) << "second";
    click(refresh, body);
    EXPECT_NE(f.a1->checksum, first);
    EXPECT_NE(f.a1->checksum, 0u);
    // A missing file never replaces the checksum.
    const std::uint32_t second = f.a1->checksum;
    fs::remove(file);
    click(refresh, body);
    EXPECT_EQ(f.a1->checksum, second);

    // Modify asks for one file of the asset's extension; the answer becomes the path, written
    // with this platform's separators.
    ImVec2 modify;
    ASSERT_TRUE(locate(id("###button.modify"), body, &modify, 12.0f));
    click(modify, body);
    NFD::FileBrowser& browser = NFD::FileBrowser::Get();
    EXPECT_EQ(browser.mode, NFD::FileBrowser::OpenFile);
    // The filter is the extension without its dot. It comes from the stored path, as plan.glb has
    // already been deleted by now.
    EXPECT_EQ(browser.filter, "glb");
    const fs::path other = folder / "other.glb";
    std::ofstream(other) << "other";
    // The string is kept in a variable because the callback receives a bare pointer into it.
    const std::string chosen = other.string();
    browser.callback(NFD::FileBrowser::Okay, {chosen.c_str()});
    // The browser is shared, and calling its callback directly does not go through its own
    // closing, so the mode and the callback are reset by hand.
    browser.mode = NFD::FileBrowser::None;
    browser.callback = {};
    EXPECT_EQ(f.a1->path, other);
    EXPECT_EQ(f.a1->path.string().find('\\'), std::string::npos);
    fs::remove_all(folder);
}

TEST_F(ContainerInspectors, LocaleCheckBoxesApplyToEveryInspectorAtOnce) {
    f.project->locale.flags = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The shared configuration is set equal to the project's, so both begin with the first two
    // locales on and a change in either can be seen.
    LocaleConfig::Current() = f.project->locale;
    auto body = show(f.project);
    ImVec2 at;
    ASSERT_TRUE(locate(id("Locale###Locale"), body, &at));
    click(at, body); // the section starts closed
    const ImGuiID korean = id([] {
        // The table's id is computed in the inspector's scope and then pushed as it is, without
        // being hashed again; the locale's name is hashed under it. A normal PushID would give a
        // different id.
        ImGui::PushOverrideID(ImGui::GetID("###table.editable.locale(s)"));
        const ImGuiID result = ImGui::GetID("ko_KR");
        ImGui::PopID();
        return result;
    });
    ASSERT_TRUE(locate(korean, body, &at, 240.0f));
    click(at, body);
    EXPECT_EQ(f.project->locale.flags[1], 0);
    // The shared copy must follow in the same click: entry 1, ko_KR, goes from 1 to 0 in both
    // places.
    EXPECT_EQ(LocaleConfig::Current().flags[1], 0);
}

} // namespace
