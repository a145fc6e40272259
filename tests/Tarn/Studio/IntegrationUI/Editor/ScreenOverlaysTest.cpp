// What the screen overlays draw over each view, recorded call by call: the order of the parts
// per view, selection outlines, the asset drop marker, the caption, the stage level lines and the
// measuring label.
#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"

#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/IntegrationUI/Windows/AssetDropState.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/EditorState/MeasureHelperSettings.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double2;
using filament::math::double3;
using filament::math::mat4;

/// Records what the overlays draw, one line per call; clip y is world y / 10, a text is 6 pixels
/// per character wide, the viewport is 320 x 200 at (0, 0).
class RecordingCanvas final : public OverlayCanvas {
public:
    void setLayer(int l) override {
        mLayer = l;
        log.push_back("layer " + std::to_string(l));
    }
    int layer() const override { return mLayer; }
    void setSpaceDomain(int d) override { mDomain = d; }
    int spaceDomain() const override { return mDomain; }
    void setTextSpaceDomain(int d) override { mTextDomain = d; }
    int textSpaceDomain() const override { return mTextDomain; }
    void pushStyleInt(int slot, std::int32_t v) override {
        ++depth;
        log.push_back("int " + std::to_string(slot) + "=" + std::to_string(v));
    }
    void pushStyleFloat(int slot, float v) override {
        ++depth;
        log.push_back("float " + std::to_string(slot) + "=" + Format(v));
    }
    void pushStyleColor(int slot, std::uint32_t c) override {
        ++depth;
        char text[32];
        std::snprintf(text, sizeof text, "color %d=%08X", slot, c);
        log.emplace_back(text);
    }
    void popStyle(int count) override { depth -= count; }
    bool pushViewOrigin() override {
        ++transforms;
        log.push_back("view origin");
        return true;
    }
    bool pushScreenScale(const double3& a, double pixels) override {
        ++transforms;
        log.push_back("screen scale " + Point(a) + " " + Format(pixels));
        return true;
    }
    void popTransform(int count) override { transforms -= count; }
    void drawLines(const double3* p, std::size_t count) override {
        for (std::size_t i = 0; i + 1 < count; i += 2) {
            log.push_back("line " + Format(p[i].x) + "," + Format(p[i].y) + " " +
                          Format(p[i + 1].x) + "," + Format(p[i + 1].y) + " domain " +
                          std::to_string(mDomain));
        }
    }
    void drawPoints(const double3* p, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) log.push_back("point " + Point(p[i]));
    }
    void drawOrientedBox(const mat4& b) override {
        log.push_back("box centre " + Point(b[3].xyz) + " axes " + Point(b[0].xyz) + " " +
                      Point(b[1].xyz) + " " + Point(b[2].xyz));
    }
    void drawCircle(const double3& c, const double3& n, double r, int segments) override {
        log.push_back("circle " + Point(c) + " normal " + Point(n) + " r " + Format(r) + " n " +
                      std::to_string(segments));
    }
    double drawText(const std::string& text, const double3& p) override {
        log.push_back("text '" + text + "' " + Format(p.x) + "," + Format(p.y) + " domain " +
                      std::to_string(mTextDomain));
        return 6.0 * double(text.size());
    }
    double clipY(double worldY) const override { return worldY / 10.0; }
    float viewportWidth() const override { return 320.0f; }
    float viewportHeight() const override { return 200.0f; }
    float displayScale() const override { return 1.0f; }
    float viewportLeft() const override { return 0.0f; }
    float viewportBottom() const override { return 0.0f; }
    bool pointerInside() const override { return inside; }
    double2 pointer() const override { return at; }
    bool groundUnderPointer(MeasureHelperSettings&, double3& world) override {
        if (ground) world = *ground;
        return ground.has_value();
    }
    bool northOnScreen(double2& direction) const override {
        if (north) direction = *north;
        return north.has_value();
    }

    static std::string Format(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    static std::string Point(const double3& p) {
        return Format(p.x) + "," + Format(p.y) + "," + Format(p.z);
    }
    std::vector<std::string> starting(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    std::vector<std::string> texts() const { return starting("text"); }
    bool has(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    /// Every push popped, the layer and domains as they were.
    void expectRestored() const {
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(transforms, 0);
        EXPECT_EQ(mLayer, 7);
        EXPECT_EQ(mDomain, 1);
        EXPECT_EQ(mTextDomain, 1);
    }

    std::vector<std::string> log;
    int depth = 0;
    int transforms = 0;
    int mLayer = 7, mDomain = 1, mTextDomain = 1;
    bool inside = false;
    double2 at{0.0};
    std::optional<double3> ground;
    std::optional<double2> north; ///< none: the view looks along north
};

// An item with a scene node whose content box the test sets.
class BoxedItem : public ItemAssetable {
public:
    TARN_DOCUMENT_TYPE(BoxedItem)
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { CreateNode(); }
    Box localBounds() const override { return box; }
    Box box;
};

class BoxedItemTypeFactory final : public KindTypeFactory<BoxedItemTypeFactory, BoxedItem> {
public:
    static constexpr const char* kName = "BoxedItem";
};

TypeFactoryBase* BoxedItem::typeFactory() const { return BoxedItemTypeFactory::Get(); }

class ScreenOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = [] {
            RegisterKind<BoxedItemTypeFactory>(TypeRegistry::Instance());
            return true;
        }();
        (void)registered;
        AssetDropState::Instance().reset();
        SetMeasureHelper(false);
    }
    void TearDown() override {
        AssetDropState::Instance().reset();
        SetMeasureHelper(false);
    }
    /// A selected item with a 1 x 2 x 3 box, moved to (10, 0, -5).
    BoxedItem* selectBoxed(Testing::ProjectFixture& f) {
        auto* item = f.AddItem<BoxedItem>("boxed");
        item->box.halfExtent = {0.5, 1.0, 1.5};
        item->setPosition({10.0, 0.0, -5.0});
        f.project->context->commitTransforms();
        f.project->selection.Select(item);
        f.project->selection.currentStage = f.stage;
        f.project->selection.currentLayer = f.layer;
        return item;
    }
};

TEST_F(ScreenOverlaysTest, CaptionsAndLevelLinesByView) {
    Project* project = CreateDefaultProject();
    ASSERT_NE(project, nullptr);
    Stage& stage = *project->stages[0];
    stage.elevation = 3.5f;
    stage.clipRangeY = {-0.5f, 2.5f};
    project->selection.currentStage = &stage;
    project->selection.currentLayer = stage.layers[0];

    // The perspective view: the caption alone, with the stage and, after it, the layer in its
    // colour.
    RecordingCanvas perspective;
    RenderScreenOverlays({project, 0}, perspective);
    EXPECT_EQ(perspective.texts(),
              (std::vector<std::string>{"text 'Perspective' 16,184 domain 3",
                                        "text 'Stage / ' 16,164.75 domain 3",
                                        "text 'Reference' 64,164.75 domain 3"}));
    EXPECT_TRUE(perspective.has("color 14=FFBF40FF"));
    perspective.expectRestored();

    // The front view adds the current stage's lines at heights 3.0, 6.0 and 3.5 in clip space,
    // with the stage name at the left and the range and elevation labels.
    RecordingCanvas front;
    RenderScreenOverlays({project, 2}, front);
    EXPECT_EQ(front.starting("line"),
              (std::vector<std::string>{"line -1,0.3 1,0.3 domain 2", "line -1,0.6 1,0.6 domain 2",
                                        "line -1,0.35 1,0.35 domain 2"}));
    const std::vector<std::string> texts = front.texts();
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "text 'Front' 16,184 domain 3");
    EXPECT_EQ(texts[3], "text 'Stage' -0.9,0.3 domain 2");
    EXPECT_EQ(texts[5], "text '-0.50' 0.9,0.3 domain 2");
    EXPECT_EQ(texts[6], "text '+2.50' 0.9,0.6 domain 2");
    EXPECT_EQ(texts[7], "text '+3.5000' 0,0.35 domain 2");
    front.expectRestored();

    // A stage that is not current: thinner lines at a quarter alpha, no labels.
    RecordingCanvas other;
    DrawStageLevelLines(stage, false, other);
    EXPECT_TRUE(other.texts().empty());
    EXPECT_TRUE(other.has("float 6=0.25"));
    const std::vector<std::string> colours = other.starting("color 7=");
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].substr(8, 2), "3F");
    Project::Dispose(project);
}

TEST_F(ScreenOverlaysTest, DisplayColoursArePackedABGR) {
    EXPECT_EQ(DisplayColor({1.0f, 0.0f, 0.0f}), 0xFF0000FFu);
    EXPECT_EQ(DisplayColor({0.0f, 0.5f, 1.0f}, 63), 0x3FFF8000u);
}

// The parts each view shows, in order: outlines, drop marker (perspective and top only, on the
// view the asset is over), caption, level lines (side views), measuring label (pointer inside).
TEST_F(ScreenOverlaysTest, PartsPerViewInOrder) {
    Testing::ProjectFixture f;
    selectBoxed(f);
    const auto* here = reinterpret_cast<const Screen*>(0x100);
    const auto* elsewhere = reinterpret_cast<Screen*>(0x200);
    struct Case {
        int view;
        const Screen* dropOn;
        bool pointerInside;
        const char* parts;
    };
    const Case cases[] = {
            {0, here, true, "box marker caption measure"},
            {1, here, true, "box marker caption measure"},
            {1, elsewhere, true, "box caption measure"},
            {2, here, true, "box caption levels measure"},
            {3, nullptr, false, "box caption levels"},
            {0, nullptr, false, "box caption"},
    };
    SetMeasureHelper(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        AssetDropState& drop = AssetDropState::Instance();
        drop.screen = const_cast<Screen*>(c.dropOn);
        drop.layer = f.layer;
        drop.point = {1.0, 0.0, 2.0};
        RecordingCanvas canvas;
        canvas.inside = c.pointerInside;
        canvas.ground = double3(1.0, 0.0, 2.0);
        RenderScreenOverlays({f.project, c.view, here}, canvas);
        std::string parts;
        std::string last;
        auto add = [&](const char* part) {
            if (last == part) return;
            parts += parts.empty() ? "" : " ";
            parts += part;
            last = part;
        };
        for (const std::string& line : canvas.log) {
            if (line.rfind("box", 0) == 0) add("box");
            else if (line.rfind("circle", 0) == 0) add("marker");
            else if (line.rfind("text '", 0) == 0 && line.find("domain 3") != std::string::npos)
                add("caption");
            else if (line.rfind("line", 0) == 0 && line.find("domain 2") != std::string::npos)
                add("levels");
            else if (line.rfind("text '(", 0) == 0) add("measure");
        }
        EXPECT_EQ(parts, c.parts);
        canvas.expectRestored();
    }
}

TEST_F(ScreenOverlaysTest, SelectionOutlinesFollowTheNodeInTheLayerColour) {
    Testing::ProjectFixture f;
    f.layer->color = {1.0f, 0.0f, 0.0f};
    BoxedItem* item = selectBoxed(f);
    auto* empty = f.AddItem<BoxedItem>("empty");
    f.project->selection.Toggle(empty);
    ASSERT_EQ(f.project->selection.Count(), 2u);

    RecordingCanvas canvas;
    DrawSelectionBounds(f.project->selection, canvas);
    // One outline: the item with an empty box draws none.
    EXPECT_EQ(canvas.starting("box"),
              (std::vector<std::string>{"box centre 10,0,-5 axes 0.5,0,0 0,1,0 0,0,1.5"}));
    EXPECT_TRUE(canvas.has("int 12=2"));
    EXPECT_TRUE(canvas.has("float 6=0.5"));
    EXPECT_TRUE(canvas.has("color 7=FF0000FF"));
    EXPECT_EQ(canvas.depth, 0);

    // A hidden node shows no outline.
    item->node()->setHidden(true);
    RecordingCanvas hidden;
    DrawSelectionBounds(f.project->selection, hidden);
    EXPECT_TRUE(hidden.starting("box").empty());
}

TEST_F(ScreenOverlaysTest, DropMarkerWithAndWithoutATargetLayer) {
    Testing::ProjectFixture f;
    f.layer->color = {0.0f, 0.0f, 1.0f};
    const double3 at{1.0, 0.0, 2.0};

    RecordingCanvas canvas;
    DrawAssetDropMarker(canvas, f.layer, at);
    EXPECT_TRUE(canvas.has("screen scale 1,0,2 32"));
    EXPECT_TRUE(canvas.has("circle 1,0,2 normal 0,1,0 r 0.5 n 16"));
    EXPECT_EQ(canvas.starting("point"), (std::vector<std::string>{"point 1,0,2"}));
    EXPECT_EQ(canvas.starting("line"),
              (std::vector<std::string>{"line 1,0 5,0 domain 1", "line 1,0 1,8 domain 1",
                                        "line 1,0 1,0 domain 1"}));
    // Blue brightened by 0.33 in the point, line and fill slots; the axes at half alpha.
    for (const char* slot : {"color 2=FFFF5454", "color 4=FFFF5454", "color 7=FFFF5454",
                             "color 11=FFFF5454", "color 7=7FFF5454", "layer 3"}) {
        EXPECT_TRUE(canvas.has(slot)) << slot;
    }
    EXPECT_EQ(canvas.depth, 0);
    EXPECT_EQ(canvas.transforms, 0);
    EXPECT_EQ(canvas.mLayer, 7);

    RecordingCanvas none;
    DrawAssetDropMarker(none, nullptr, at);
    EXPECT_TRUE(none.starting("circle").empty());
    EXPECT_EQ(none.starting("point"), (std::vector<std::string>{"point 1,0,2"}));
    for (const char* slot : {"int 5=4", "color 2=FF0000FF", "float 0=16"})
        EXPECT_TRUE(none.has(slot)) << slot;
    EXPECT_EQ(none.depth, 0);
    EXPECT_EQ(none.transforms, 0);
}

TEST_F(ScreenOverlaysTest, MeasureLabelByMode) {
    struct Case {
        int mode;
        bool hit;
        const char* text; // empty: nothing drawn
    };
    const Case cases[] = {
            {1, true, "(1.5000, -2.2500)"},
            {2, true, "(1.5000, -2.2500, 0.0000)"}, // east, north, height
            {3, true, ""},
            {1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MeasureHelperSettings settings;
        settings.mode = c.mode;
        RecordingCanvas canvas;
        canvas.at = {100.0, 50.0};
        if (c.hit) canvas.ground = double3(1.5, 0.0, 2.25);
        DrawMeasureLabel(settings, canvas);
        // Beside the pointer: (100 + 16) / 320 * 2 - 1 and (50 - 16) / 200 * 2 - 1 in clip space.
        const std::vector<std::string> texts = canvas.texts();
        if (*c.text == '\0') {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, (std::vector<std::string>{std::string("text '") + c.text +
                                                       "' -0.275,-0.66 domain 2"}));
        }
        EXPECT_TRUE(canvas.has("float 13=10"));
        EXPECT_EQ(canvas.depth, 0);
        EXPECT_EQ(canvas.mTextDomain, 1);
    }
    // While drawing, the segment's distance and bearing a line below the coordinates: 16 + 15
    // pixels below the pointer.
    MeasureHelperSettings settings;
    RecordingCanvas canvas;
    canvas.at = {100.0, 50.0};
    canvas.ground = double3(1.5, 0.0, 2.25);
    DrawMeasureLabel(settings, canvas, "Distance 5.00 m  Bearing 90.00\u00b0");
    EXPECT_EQ(canvas.texts(),
              (std::vector<std::string>{"text '(1.5000, -2.2500)' -0.275,-0.66 domain 2",
                                        "text 'Distance 5.00 m  Bearing 90.00\u00b0' "
                                        "-0.275,-0.81 domain 2"}));
}

// With only POIs selected and no POI target on the stage, the second caption line ends with the
// plus sign and "Any"; with a target, its name in its colour.
// The north arrow of the plan views: its shaft from the corner's middle (40 pixels in from the
// right and 72 down from the top of the 320 x 200 view) 16 pixels towards north as the view shows it, its "N" beyond
// the tip; none in the side views, or when the view looks along north.
TEST_F(ScreenOverlaysTest, TheNorthArrowPointsWhereNorthIs) {
    struct Case {
        int view;
        std::optional<double2> north;
        const char* shaft; // empty: no arrow
        const char* letter;
    } cases[] = {
            {1, double2(0, 1), "line 0.75,0.12 0.75,0.44 domain 2", "text 'N' 0.75,0.54 domain 2"},
            {0, double2(1, 0), "line 0.65,0.28 0.85,0.28 domain 2",
             "text 'N' 0.9125,0.28 domain 2"},
            {1, std::nullopt, "", ""},
            {2, double2(0, 1), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        RecordingCanvas canvas;
        canvas.north = c.north;
        RenderScreenOverlays({nullptr, c.view, nullptr}, canvas);
        const std::vector<std::string> lines = canvas.starting("line ");
        const std::vector<std::string> texts = canvas.starting("text 'N'");
        if (*c.shaft == '\0') {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(lines.size(), 3u); // the shaft and the two strokes of the head
            EXPECT_EQ(lines[0], c.shaft);
            EXPECT_EQ(texts, std::vector<std::string>{c.letter});
        }
        canvas.expectRestored();
    }
}

TEST_F(ScreenOverlaysTest, CaptionNamesThePlanEditTarget) {
    Testing::ProjectFixture f;
    auto* poi = f.AddItem<POIItem>("poi");
    f.project->selection.Select(poi);
    f.project->selection.currentStage = f.stage;
    f.project->selection.currentLayer = f.layer;
    GlobalContext::Instance().CurrentMode() = InteractionMode::Navigation;
    ASSERT_EQ(GlobalContext::Instance().IsPlanEditableSelection(f.stage), 2);

    RecordingCanvas canvas;
    DrawScreenCaption({f.project, 1}, canvas);
    std::vector<std::string> texts = canvas.texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[3].substr(0, 10), "text ' + '");
    EXPECT_EQ(texts[4].substr(0, 11), "text 'Any' ");
    EXPECT_EQ(canvas.depth, 0);

    Layer* target = f.layer;
    target->color = {0.0f, 1.0f, 0.0f};
    f.stage->workingLayers[1] = target;
    RecordingCanvas named;
    DrawScreenCaption({f.project, 1}, named);
    texts = named.texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[4].substr(0, 13), "text 'layer' ");
    EXPECT_TRUE(named.has("color 14=FF00FF00"));
    EXPECT_EQ(named.depth, 0);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
