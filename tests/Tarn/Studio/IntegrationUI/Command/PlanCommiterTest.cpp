#include <gtest/gtest.h>

#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Format/Feature.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/CommandBatch.h"
#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;

namespace {

std::string EntryName() {
    const CommandHistory::Entry* entry = Manager().History().Current();
    return entry != nullptr ? entry->command->name() : std::string();
}

// Clicks the points in turn, flushing after each like the view does once per frame.
void Click(PlanCommiter& commiter, Tarn::Plan::Shape& drawing, const std::vector<double3>& points,
           std::int32_t mode) {
    for (const double3& p : points) {
        if (mode == 1) {
            commiter.addShapeVertex(drawing, p, true, false);
        } else {
            commiter.commitTwoPointShape(drawing, p, mode, true);
        }
        Manager().Flush();
    }
}

} // namespace

TEST(PlanCommiter, DrawingAPolygonIsOneEntryAndUndoGivesTheDrawingBack) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(1);
    Tarn::Plan::Shape drawing;
    PlanCommiter commiter(f.l1);
    const std::size_t items = f.l1->items.size();
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}}, 1);
    ASSERT_EQ(drawing.vertexCount(), 3);
    EXPECT_EQ(EntryName(), "Shape - Add Vertex");

    // Enter with three vertices commits; a click on the first vertex does the same.
    Click(commiter, drawing, {{0, 0, -3}, {0, 0, 0}}, 1);
    ASSERT_EQ(f.l1->items.size(), items + 1);
    auto* room = dynamic_cast<GeometryItem*>(f.l1->items.back());
    ASSERT_NE(room, nullptr);
    const auto& data = GeometryItem::GetShapeData(*room);
    EXPECT_EQ(data.vertices,
              (std::vector<double3>{{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, -3}}));
    EXPECT_EQ(data.flags & 0xE, Tarn::Impl::FeatureD::KindPolygons);
    ASSERT_EQ(data.segments.size(), 1u);
    EXPECT_EQ(data.segments[0].count, 4);
    EXPECT_EQ(data.segments[0].kind, Tarn::Impl::FeatureSegment::Contour);
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_EQ(EntryName(), "Shape - Confirm");

    Undo();
    EXPECT_EQ(f.l1->items.size(), items);
    EXPECT_EQ(drawing.vertexCount(), 4);
    // Undoing a vertex add takes that vertex back.
    Undo();
    EXPECT_EQ(drawing.data.vertices, (std::vector<double3>{{0, 0, 0}, {4, 0, 0}, {4, 0, -3}}));
    DocumentContext::Instance().SetCurrentMode(0);
}

TEST(PlanCommiter, ConfirmNeedsEnoughVerticesAndALayer) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(1);
    Tarn::Plan::Shape drawing;
    PlanCommiter commiter(f.l1);
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}}, 1);
    const int entries = Manager().History().Size();
    EXPECT_FALSE(commiter.addShapeVertex(drawing, {}, false, true)); // two vertices: no area
    EXPECT_FALSE(commiter.addShapeVertex(drawing, {}, false, false)); // nothing asked
    Click(commiter, drawing, {{4, 0, -3}}, 1);

    // Without a layer nothing is created and the drawing stays.
    PlanCommiter nowhere(nullptr);
    EXPECT_FALSE(nowhere.addShapeVertex(drawing, {}, false, true));
    Manager().Flush();
    EXPECT_EQ(drawing.vertexCount(), 3);
    EXPECT_EQ(Manager().History().Size(), entries + 1);

    EXPECT_TRUE(commiter.addShapeVertex(drawing, {}, false, true));
    Manager().Flush();
    EXPECT_EQ(drawing.vertexCount(), 0);
    EXPECT_EQ(EntryName(), "Shape - Confirm");
    DocumentContext::Instance().SetCurrentMode(0);
}

TEST(PlanCommiter, RectanglesAndEllipsesFromThreeClicks) {
    CommandFixture f;
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        DocumentContext::Instance().SetCurrentMode(mode);
        Tarn::Plan::Shape drawing;
        PlanCommiter commiter(f.l2);
        const std::size_t items = f.l2->items.size();
        Click(commiter, drawing, {{0, 0, 0}, {2, 0, 0}, {2, 0, -1}}, mode);
        ASSERT_EQ(f.l2->items.size(), items + 1);
        auto* shape = dynamic_cast<GeometryItem*>(f.l2->items.back());
        ASSERT_NE(shape, nullptr);
        const auto& vertices = GeometryItem::GetShapeData(*shape).vertices;
        if (mode == 2) {
            EXPECT_EQ(vertices,
                      (std::vector<double3>{{0, 0, 0}, {2, 0, 0}, {2, 0, -1}, {0, 0, -1}}));
        } else {
            EXPECT_EQ(vertices.size(), 32u);
        }
        EXPECT_EQ(drawing.vertexCount(), 0);
        Undo();
        EXPECT_EQ(f.l2->items.size(), items);
        EXPECT_EQ(drawing.vertexCount(), 2);
    }
    DocumentContext::Instance().SetCurrentMode(0);
}

TEST(PlanCommiter, ShapesAsLinesCloseByRepeatingTheFirstVertex) {
    CommandFixture f;
    DocumentContext::Instance().SetCurrentMode(1);
    PlanCommiter commiter(f.l1, true);
    Tarn::Plan::Shape drawing;
    // Enter with two vertices commits an open line.
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}}, 1);
    ASSERT_TRUE(commiter.addShapeVertex(drawing, {}, false, true));
    Manager().Flush();
    auto* line = dynamic_cast<GeometryItem*>(f.l1->items.back());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GeometryItem::GetShapeData(*line).vertices.size(), 2u);
    EXPECT_EQ(GeometryItem::GetShapeData(*line).flags & 0xE, Tarn::Impl::FeatureD::KindLines);
    EXPECT_EQ(GeometryItem::GetShapeData(*line).segments[0].kind,
              Tarn::Impl::FeatureSegment::LineStrip);
    // A click on the first vertex closes the line.
    Click(commiter, drawing, {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, 0}}, 1);
    auto* ring = dynamic_cast<GeometryItem*>(f.l1->items.back());
    ASSERT_NE(ring, line);
    EXPECT_EQ(GeometryItem::GetShapeData(*ring).vertices,
              (std::vector<double3>{{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, 0}}));
    // A rectangle as lines has five vertices.
    DocumentContext::Instance().SetCurrentMode(2);
    Click(commiter, drawing, {{0, 0, 0}, {2, 0, 0}, {2, 0, -1}}, 2);
    EXPECT_EQ(GeometryItem::GetShapeData(*dynamic_cast<GeometryItem*>(f.l1->items.back())).vertices.size(), 5u);
    DocumentContext::Instance().SetCurrentMode(0);
}

TEST(PlanCommiter, EditingRemovesAndInsertsVerticesUndoably) {
    CommandFixture f;
    Tarn::Plan::Shape* square = f.g1->GetPlanShape();
    const Tarn::Impl::FeatureD before = square->data;
    ASSERT_EQ(square->vertexCount(), 4);

    ASSERT_TRUE(PlanCommiter::removeShapeVertex(*square, 1));
    Manager().Flush();
    EXPECT_EQ(square->vertexCount(), 3);
    EXPECT_EQ(EntryName(), "Shape - Remove Vertex");
    // Three vertices are the least a shape keeps.
    EXPECT_FALSE(PlanCommiter::removeShapeVertex(*square, 0));
    Undo();
    // Triangles are derived and rebuilt later; the record itself is restored.
    EXPECT_EQ(square->data.vertices, before.vertices);
    EXPECT_EQ(square->data.segments, before.segments);

    EXPECT_FALSE(PlanCommiter::removeShapeVertex(*square, 7));
    ASSERT_TRUE(PlanCommiter::insertShapeVertex(*square, 0, before.vertices[0] * 0.5 +
                                                                before.vertices[1] * 0.5));
    Manager().Flush();
    ASSERT_EQ(square->vertexCount(), 5);
    EXPECT_EQ(square->data.vertices[1], before.vertices[0] * 0.5 + before.vertices[1] * 0.5);
    EXPECT_EQ(square->data.segments[0].count, 5);
    EXPECT_EQ(EntryName(), "Shape - Add Vertex");
    Undo();
    // Triangles are derived and rebuilt later; the record itself is restored.
    EXPECT_EQ(square->data.vertices, before.vertices);
    EXPECT_EQ(square->data.segments, before.segments);
    EXPECT_FALSE(PlanCommiter::insertShapeVertex(*square, 9, {}));
}
