#pragma once

// The fixture of the course and tour tests: a project whose one layer is a tour layer with its
// tour appendix, the history empty.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// The courses of a tour in its order.
inline std::vector<CourseAR*> ListedCourses(TourAR& tour) {
    std::vector<CourseAR*> courses;
    for (ItemReference& reference : tour.Courses()) courses.push_back(AsCourseAR(reference.item));
    return courses;
}

class CoursesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterARModel();
        Testing::TakeLogLines();
        CommandManager::Get().Reset();
        f.project->SetId(0);
        f.project->stageGroups = {f.root};
        f.project->stages = {f.stage};
        tour = static_cast<TourAR*>(f.layer->GetOrCreateAppendix(typeid(TourAR)));
        ASSERT_NE(tour, nullptr);
    }
    void TearDown() override { CommandManager::Get().Reset(); }

    GraphNodeItem* Node(const std::string& name, filament::math::double3 position) {
        auto* node = f.AddItem<GraphNodeItem>(name);
        node->setPosition(position);
        return node;
    }

    Testing::ProjectFixture f{kLayerTypeTour};
    TourAR* tour = nullptr;
};

} // namespace Tarn::Studio::IntegrationUI::Testing
