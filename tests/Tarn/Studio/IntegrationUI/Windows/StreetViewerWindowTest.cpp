// The Street Viewer window: wheel zoom clamped to [1, 3], the scroll kept about the pointer's
// half of the view, the image fitted to the view, and the panorama followed from the selected
// street-view item (another item resets the zoom and reopens the window), drawn headless.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/Windows/StreetViewerWindow.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <gtest/gtest.h>
#include <filament/Scene.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;
using float2 = filament::math::float2;

TEST(StreetViewerWindow, ZoomScrollAndFit) {
    struct ZoomCase {
        float zoom, wheel, expected;
    } zooms[] = {{1.0f, -3.0f, 1.0f}, {2.9f, 5.0f, 3.0f}, {1.0f, 2.0f, 1.1f}, {2.0f, -1.0f, 1.95f}};
    for (const ZoomCase& c : zooms)
        EXPECT_FLOAT_EQ(StreetViewerWindow::Zoom(c.zoom, c.wheel, 0.05f), c.expected);

    // Pointer in the near half: scaled about the near edge; far half: about the far edge.
    EXPECT_FLOAT_EQ(StreetViewerWindow::RescaleScroll(10.0f, 100.0f, 20.0f, 2.0f), 20.0f);
    EXPECT_FLOAT_EQ(StreetViewerWindow::RescaleScroll(10.0f, 100.0f, 80.0f, 2.0f), 120.0f);

    // A 2:1 image in a 400 x 400 view at zoom 1 and 1.5.
    EXPECT_EQ(StreetViewerWindow::FitImage(float2(400.0f, 400.0f), 2.0f, 1.0f),
              float2(400.0f, 200.0f));
    EXPECT_EQ(StreetViewerWindow::FitImage(float2(400.0f, 100.0f), 2.0f, 1.5f),
              float2(300.0f, 150.0f));
    EXPECT_EQ(StreetViewerWindow::FitImage(float2(0.0f, 100.0f), 2.0f, 1.0f), float2(0.0f, 0.0f));
}

// Two tracks in the command project, each with one selected panorama of 4 x 2 pixels.
struct ViewerDriver : CommandFixture {
    Studio::Testing::HeadlessImGui imgui{ImVec2(800, 600)};
    StreetViewItem* first = nullptr;
    StreetViewItem* second = nullptr;

    ViewerDriver() {
        first = AddTo<StreetViewItem>(l1, "Track A");
        second = AddTo<StreetViewItem>(l1, "Track B");
        for (StreetViewItem* item : {first, second}) {
            if (item->viewer == nullptr) continue;
            StreetView::Object* panorama = item->viewer->createObject();
            panorama->width = 4;
            panorama->height = 2;
            item->viewer->select(&panorama, 1);
            item->viewer->updateSelection();
        }
        choose(first);
    }
    void choose(StreetViewItem* item) {
        project->selection.Reset();
        project->selection.AddMany(std::vector<Identifiable*>{item}.data(), 1);
    }
    void frame() {
        ImGui::NewFrame();
        ImGui::Begin("Street Viewer");
        StreetViewerWindow::Instance().render();
        ImGui::End();
        ImGui::Render();
    }
};

TEST(StreetViewerWindow, FollowsTheSelectedTrackAndResetsForAnother) {
    ViewerDriver d;
    ASSERT_NE(d.first->viewer, nullptr);
    StreetViewerWindow& window = StreetViewerWindow::Instance();
    window.bindProject(d.project);
    ASSERT_TRUE(window.update());
    EXPECT_EQ(window.item, d.first);
    EXPECT_EQ(window.image, d.first->viewer->getSelectedObject());
    d.frame();
    d.frame();
    EXPECT_GT(window.viewSize.x, 0.0f);

    window.zoom = 2.5f;
    window.open = false;
    ASSERT_TRUE(window.update()); // the same panorama: nothing resets
    EXPECT_EQ(window.zoom, 2.5f);
    EXPECT_FALSE(window.open);

    d.choose(d.second);
    ASSERT_TRUE(window.update());
    EXPECT_EQ(window.item, d.second);
    EXPECT_EQ(window.image, d.second->viewer->getSelectedObject());
    EXPECT_EQ(window.zoom, 1.0f);
    EXPECT_TRUE(window.open);

    // Nothing selected in the track's viewer: no image.
    d.second->viewer->select(nullptr, 0);
    d.second->viewer->updateSelection();
    EXPECT_FALSE(window.update());
    window.bindProject(nullptr);
    window.item = nullptr;
    window.image = nullptr;
}

TEST(StreetViewerWindow, AnnotationsAreDrawnOverThePanoramaSeenFromItsCamera) {
    ViewerDriver d;
    ASSERT_NE(d.first->viewer, nullptr);
    StreetView::Object* panorama = d.first->viewer->getSelectedObject();
    panorama->intrinsics = {4.0, 4.0, 2.0, 1.0}; // a camera view of its own
    d.first->viewer->updateSelection();
    StreetViewerWindow& window = StreetViewerWindow::Instance();
    window.bindProject(d.project);
    ASSERT_TRUE(window.update());
    ASSERT_NE(window.overlayTarget, nullptr);
    EXPECT_FALSE(window.drawOverlay()); // no annotations on the stage yet

    ASSERT_NE(d.first->stage(), nullptr);
    Layer* labels = d.AddLayer(d.first->stage(), "Labels");
    labels->layerType = kLayerLabeling;
    auto* note = d.AddTo<AnnotationItem>(labels, "Note");
    note->color = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_TRUE(Layer::AcceptsItemKind(labels, kItemTypeAnnotation));
    ASSERT_NE(note->asAnnotationItem(), nullptr);
    ASSERT_EQ(window.image, d.first->viewer->getSelectedObject());
    ASSERT_TRUE(window.drawOverlay());
    // The box's twelve edges in the annotation's colour, and the list shown by the camera's view.
    Tarn::CanvasBuffer* lines =
            window.overlay->buffer(window.overlay->layer(), Tarn::DrawList::Lines);
    ASSERT_GT(lines->vertexCount(), 0u);
    EXPECT_EQ(lines->vertexAt<Tarn::CanvasLineVertex>(0)->color,
              Tarn::canvasColorCode(0xff00ff00u));
    ASSERT_GT(window.overlay->getContentCount(), 0u);
    EXPECT_TRUE(window.overlayTarget->getScene()->hasEntity(window.overlay->getContent()[0]));
    d.frame();
    window.bindProject(nullptr);
    window.item = nullptr;
    window.image = nullptr;
}

TEST(StreetViewerWindow, NothingOfAReplacedProjectIsAskedAboutAgain) {
    ViewerDriver d;
    StreetViewerWindow& window = StreetViewerWindow::Instance();
    window.bindProject(d.project);
    ASSERT_TRUE(window.update());
    ASSERT_EQ(window.item, d.first);
    d.frame();
    // Replaced as File > New replaces it: disposed beside the new one, its records disposed
    // (a disposed record asked about prints a line, frame after frame).
    auto* next = new Project();
    next->context = d.project->context;
    Project::Dispose(d.project);
    d.project = next; // the fixture disposes the new one
    window.bindProject(next);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) d.frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("ReferenceInfo::dispose() -> true"), std::string::npos) << out;
    EXPECT_EQ(window.item, nullptr);
    EXPECT_EQ(window.image, nullptr);
    window.bindProject(nullptr);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
