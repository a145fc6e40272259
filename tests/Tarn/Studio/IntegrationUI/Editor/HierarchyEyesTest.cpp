// The Hierarchy window's eyes as the editor keeps what they hide: a project saved and opened
// through the application, an eye clicked (Shift on a stage's eye shows only that stage), undone
// and done again, saved and opened once more, the object still hidden.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Studio/IntegrationUI/Windows/HierarchyFrames.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

std::vector<std::string> Outline(const Project& project) {
    std::vector<std::string> lines;
    for (const Stage* stage : project.stages) {
        lines.push_back(EncodeBase64(stage->GetUUID()) + (stage->isHidden() ? " hidden" : ""));
        for (const Layer* layer : stage->layers) {
            std::string line = "  " + EncodeBase64(layer->GetUUID()) +
                               ((layer->state & Statable::kHidden) != 0 ? " hidden" : "");
            for (const Item* item : layer->items) {
                line += " " + EncodeBase64(item->GetUUID()) +
                        ((item->state & Statable::kHidden) != 0 ? "(hidden)" : "");
            }
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(HierarchyEyes, WhatTheEyesHideIsSavedAndOpensHidden) {
    enum Target { kItem, kLayer, kStage, kOtherStages };
    struct Case {
        const char* what;
        Target target;
        bool shift;
    } cases[] = {
            {"a model item's eye", kItem, false},
            {"a layer's eye", kLayer, false},
            {"the only stage's eye", kStage, false},
            {"Shift on a stage's eye: only it stays shown", kOtherStages, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Testing::TestFolder folder;
        HierarchyFrames h;
        Project* project = CreateDefaultProject();
        ASSERT_NE(project, nullptr);
        Stage* stage = project->stages[0];
        Layer* block = stage->layers[2];
        Layer* objects = stage->layers[9];
        auto* model = Project::CreateItem<ModelItem>(project, "box");
        model->SetParent(objects);
        objects->items.push_back(model);
        Stage* upper = nullptr;
        if (c.target == kOtherStages) {
            HierarchyWindow::Instance(); // registers the built-in stage preset
            upper = Loader::Deserialize("Stage (Default)", project);
            ASSERT_NE(upper, nullptr);
            // Shift on a shown stage's eye hides only it: the upper stage starts hidden.
            upper->SetHiddenByAuthor(true);
        }
        // Saved and opened once, so that the project is as the editor opens it.
        const UUID blockId = block->GetUUID(), objectsId = objects->GetUUID();
        const UUID modelId = model->GetUUID(), upperId = upper ? upper->GetUUID() : UUID{};
        const fs::path path = folder / "hidden.tsproj";
        ASSERT_TRUE(Saver(project).SaveAs(path));
        ASSERT_TRUE(OpenProject(path.string()));
        project = DocumentContext::Instance().GetCurrentProject();
        ASSERT_TRUE(Saver(project).Save());
        EXPECT_FALSE(ProjectChangedSinceSave(project));
        Identifiable* stageRow = project->stages[0];
        Identifiable* blockRow = project->FindObject(blockId);
        Identifiable* objectsRow = project->FindObject(objectsId);
        Identifiable* modelRow = project->FindObject(modelId);
        Identifiable* upperRow = upper != nullptr ? project->FindObject(upperId) : nullptr;
        ASSERT_TRUE(stageRow && blockRow && objectsRow && modelRow);

        // Open the stage and the layer of the model, unless the tree shows them open already.
        for (auto [row, child] : {std::pair{stageRow, blockRow}, std::pair{objectsRow, modelRow}}) {
            h.frame();
            if (HierarchyWindow::Instance().rowRect(child) == nullptr) h.open(row);
        }
        Identifiable* clicked = c.target == kItem    ? modelRow
                                : c.target == kLayer ? blockRow
                                : c.target == kStage ? stageRow
                                                     : upperRow;
        h.click(h.eye(clicked), c.shift);
        Identifiable* hidden = c.target == kOtherStages ? stageRow : clicked;
        EXPECT_TRUE(hidden->isHidden());
        if (clicked != hidden) {
            EXPECT_FALSE(clicked->isHidden());
        }
        EXPECT_EQ(h.historySize(), 1);
        EXPECT_TRUE(ProjectChangedSinceSave(project));
        if (c.target != kOtherStages) {
            // Hiding is an edit: undo shows the object again and the project is as saved.
            Undo();
            EXPECT_FALSE(hidden->isHidden());
            EXPECT_FALSE(ProjectChangedSinceSave(project));
            Redo();
            EXPECT_TRUE(hidden->isHidden());
        }

        const std::vector<std::string> before = Outline(*project);
        const UUID hiddenId = hidden->GetUUID();
        ASSERT_TRUE(Saver(project).Save());
        ASSERT_TRUE(OpenProject(path.string()));
        Project* opened = DocumentContext::Instance().GetCurrentProject();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(Outline(*opened), before);
        Identifiable* reopened = opened->FindObject(hiddenId);
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(reopened->isHidden());
        EXPECT_FALSE(ProjectChangedSinceSave(opened));
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
