// The inspectors of the AR items, courses and tours under scripted input: which rows they show
// or disable, and what an edit writes into the items (values and pending bits).

#include "Studio/IntegrationUI/EditableFramework/EditableFrameworkTestSupport.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <set>
#include <vector>

#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableTourAR.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableRegistrationsAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindRegistry.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

class ARItemInspsTest : public Testing::InspectorFixture {
protected:
    ARItemInspsTest() {
        RegisterARModel();
        RegisterEditablesAR();
        RegisterAREditables(nullptr); // no default POI atlas
    }

    template <class T> T* Add(const std::string& name) { return f.AddTo<T>(f.l1, name); }
    /// A body that draws the multiple-selection inspector of the kind over the project.
    std::function<void()> showMultiple(TypeFactoryBase* factory) {
        Project* project = f.project;
        return [factory, project] { factory->editableMultiple()->render(project, false); };
    }
};

TEST_F(ARItemInspsTest, VideoLockIsOfferedOnlyForAProbedSize) {
    auto* video = Add<VideoARItem>("video");
    const auto body = show(video);
    ImVec2 at;
    ASSERT_TRUE(locate(id("Lock Aspect Ratio"), body, &at));
    click(at, body);
    EXPECT_TRUE(video->lockAspectRatio); // disabled: the size is unknown

    video->videoWidth = 1920;
    video->videoHeight = 1080;
    video->pending &= 0u;
    click(at, body);
    EXPECT_FALSE(video->lockAspectRatio);
    EXPECT_NE(video->pending & VideoARItem::kPendingSize, 0u);

    // Looping is edited under Properties; the Audio section's row is disabled.
    ASSERT_TRUE(locate(id("Looping"), body, &at));
    click(at, body);
    EXPECT_TRUE(video->audioConfig.isLoop);
    EXPECT_TRUE(video->audioConfig.changed);
    const ImGuiID audioLooping = id([] {
        ImGui::PushID("audio");
        const ImGuiID result = ImGui::GetID("Looping");
        ImGui::PopID();
        return result;
    });
    ASSERT_TRUE(locate(audioLooping, body, &at));
    click(at, body);
    EXPECT_TRUE(video->audioConfig.isLoop);
}

TEST_F(ARItemInspsTest, InfoPanelRowsFollowItsType) {
    auto* panel = Add<InfoPanelARItem>("panel");
    const struct {
        std::int32_t type;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    } cases[] = {
            {201,
             {"Text #1###Text #1", "Color###Color", "Header", "Frame"},
             {"Image #1", "Use Frame", "Use Rounded Border"}},
            {205,
             {"Image #1", "Use Frame", "Use Rounded Border", "Header", "Frame"},
             {"Text #1###Text #1", "Color###Color"}},
            {206, {"Text #1###Text #1", "Image #1", "Use Rounded Border"}, {"Use Frame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        panel->infoPanelType = c.type;
        std::set<ImGuiID> seen = hovered(show(panel), 30.0f);
        seen.merge(hovered(show(panel), 12.0f)); // the colour swatch is one frame wide
        for (const char* label : c.shown) EXPECT_TRUE(seen.count(id(label))) << label;
        for (const char* label : c.hidden) EXPECT_FALSE(seen.count(id(label))) << label;
    }

    panel->infoPanelType = 205;
    panel->pending &= 0u;
    ImVec2 at;
    ASSERT_TRUE(locate(id("Use Frame"), show(panel), &at));
    click(at, show(panel));
    EXPECT_FALSE(panel->useFrame);
    EXPECT_NE(panel->pending & InfoPanelARItem::kPendingFrame, 0u);
}

TEST_F(ARItemInspsTest, SeveralVideosShareOnlyWhatIsGivenToAll) {
    std::vector<VideoARItem*> videos = {Add<VideoARItem>("a"), Add<VideoARItem>("b"),
                                        Add<VideoARItem>("c")};
    videos[1]->audioConfig.playerType = 1;
    videos[2]->isInteractable = true;
    f.project->selection.Select(videos[0]);
    f.project->selection.Add(videos[1]);
    f.project->selection.Add(videos[2]);
    const auto body = showMultiple(videos[0]->typeFactory());
    for (VideoARItem* video : videos) video->pending &= 0u;

    // "*" of the player type changes no item but still counts as an audio edit.
    ASSERT_TRUE(pickRow(id("Player Type###Player Type"), 0, body));
    EXPECT_EQ(videos[0]->audioConfig.playerType, 0);
    EXPECT_EQ(videos[1]->audioConfig.playerType, 1);
    for (VideoARItem* video : videos) {
        EXPECT_NE(video->pending & VideoARItem::kPendingAudio, 0u) << video->GetName();
    }

    ImVec2 at;
    ASSERT_TRUE(locate(id("Use Backface###Use Backface"), body, &at));
    click(at, body); // the shared flag starts off: the click turns it on for all
    for (VideoARItem* video : videos) EXPECT_TRUE(video->useBackface);
    click(at, body);
    for (VideoARItem* video : videos) EXPECT_FALSE(video->useBackface);
    EXPECT_FALSE(videos[0]->isInteractable);
    EXPECT_TRUE(videos[2]->isInteractable);
}

TEST_F(ARItemInspsTest, TurningTurnSpotOffTurnsNextStepOff) {
    auto* course = Add<CourseAR>("course");
    course->activeTurnSpot = true;
    course->activeNextStep = true;
    const auto body = show(course);
    EXPECT_TRUE(hovered(body).count(id("Next Step")));
    ImVec2 at;
    ASSERT_TRUE(locate(id("Turn Spot"), body, &at));
    click(at, body);
    EXPECT_FALSE(course->activeTurnSpot);
    EXPECT_FALSE(course->activeNextStep);
    EXPECT_NE(course->pending & CourseAR::kPendingSwitches, 0u);
    EXPECT_FALSE(hovered(body).count(id("Next Step")));
    click(at, body);
    EXPECT_TRUE(course->activeTurnSpot);
    EXPECT_FALSE(course->activeNextStep);
}

TEST_F(ARItemInspsTest, ModelListSelectsAndUnlinksWithoutHistory) {
    auto* course = Add<CourseAR>("course");
    course->addModel(f.m1);
    course->addModel(f.m2);
    f.project->selection.Select(course);
    f.project->selection.Add(f.m1);
    const auto body = show(course);
    // Element widgets live under the list's scope (the course's model set) and the element index.
    auto inElement = [this, course](int index, const std::string& label, bool row) {
        return id([&] {
            ImGui::PushID(&course->models);
            ImGui::PushID(index);
            if (row) ImGui::PushID(label.c_str());
            const ImGuiID result = ImGui::GetID(row ? "" : label.c_str());
            if (row) ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
            return result;
        });
    };
    auto rowText = [](Identifiable* model) {
        char text[256];
        std::snprintf(text, sizeof text, "  %s  %s (#%d)", ItemKindRegistry::Icon(2),
                      model->displayName(), model->GetId());
        return std::string(text);
    };

    // A click on the second row selects that model alone.
    ImVec2 at;
    ASSERT_TRUE(locate(inElement(1, rowText(f.m2), true), body, &at, 120.0f));
    click(at, body);
    EXPECT_EQ(f.project->selection.Count(), 1u);
    EXPECT_EQ(f.project->selection.Front(), f.m2);

    // The first element's remove button unlinks the first model only, outside the history.
    const int before = entries();
    // The remove button sits at the top right of the element's panel, level with its row.
    const ImGuiID remove = inElement(0, "###button.remove", false);
    ASSERT_TRUE(locate(inElement(0, rowText(f.m1), true), body, &at, 120.0f));
    bool found = false;
    for (float y = at.y - 8.0f; y < at.y + 8.0f && !found; y += 2.0f) {
        for (float x = 640.0f; x > 300.0f && !found; x -= 4.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            frame(body);
            if (GImGui->HoveredId == remove) found = true, at = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(found);
    EXPECT_GT(at.x, 400.0f); // at the panel's right end, clear of the row it unlinks
    click(at, body);
    EXPECT_EQ(course->models, (std::vector<Identifiable*>{f.m2}));
    EXPECT_EQ(entries(), before);

    // The remaining model moved up to element 0; a hidden course lists none.
    EXPECT_TRUE(hovered(body, 120.0f).count(inElement(0, rowText(f.m2), true)));
    course->setHidden(true);
    EXPECT_FALSE(hovered(body, 120.0f).count(inElement(0, rowText(f.m2), true)));
}

TEST_F(ARItemInspsTest, TourStagesExcludeItsOwnTourStagesAndOtherGroups) {
    auto* tour = static_cast<TourAR*>(f.l1->GetOrCreateAppendix(typeid(TourAR)));
    ASSERT_NE(tour, nullptr);
    Stage* sibling = f.AddStage(f.s1->stageGroup, "sibling");
    Stage* tourStage = f.AddStage(f.s1->stageGroup, "tour stage");
    tourStage->usage |= 1u;
    EXPECT_TRUE(EditableTourAR::OffersStage(*tour, sibling));
    EXPECT_FALSE(EditableTourAR::OffersStage(*tour, f.s1));
    EXPECT_FALSE(EditableTourAR::OffersStage(*tour, tourStage));
    EXPECT_FALSE(EditableTourAR::OffersStage(*tour, f.s2)); // another stage group
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
