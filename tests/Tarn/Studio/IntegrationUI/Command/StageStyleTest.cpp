// Stage styles and layer colours.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/StageColorPresets.h"
#include "Tarn/Studio/IntegrationUI/Command/StageStyle.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::float3;

namespace {

// A stage whose layers have the types, each coloured with a marker colour first.
struct StyledStage : ProjectFixture {
    // Needs at least one type, since the first goes to the base fixture, which makes that layer.
    // The loop therefore starts at 1 and adds only the others to the stage.
    explicit StyledStage(const std::vector<std::int32_t>& types) : ProjectFixture(types.front()) {
        layers.push_back(layer);
        for (std::size_t i = 1; i < types.size(); ++i) {
            Layer* added = Project::CreateItem<Layer>(project, "L" + std::to_string(i));
            added->layerType = types[i];
            // The link is set in both directions, from the layer to its stage and in the stage's
            // own list.
            added->stage = stage;
            stage->layers.push_back(added);
            layers.push_back(added);
        }
        // Coloured last, so that the base fixture's layer gets the marker too.
        for (Layer* l : layers) l->color = kMarker;
    }
    // A layer that still has this colour was not touched by the style. The components are exact in
    // binary, so they can be compared with ==.
    static constexpr float3 kMarker{0.125f, 0.25f, 0.375f};
    // In the order of the types given, so index i here matches entry i of a test's expected
    // colours.
    std::vector<Layer*> layers;
};

// Compares three channels whatever they mean, so it serves for HSV triples as well as for RGB.
void ExpectColorNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(StageStyle, DefaultColoursEachTypeFromItsPaletteInLayerOrder) {
    const StageStyle::Palette& shapes = StageStyle::Default().palettes[kLayerShape];
    ASSERT_EQ(StageStyle::Default().palettes.size(), 8u);
    ASSERT_EQ(shapes.size(), 5u);
    // Six Shape layers around a Route layer, a General layer and an expansion layer type.
    StyledStage s({kLayerShape, kLayerShape, kLayerRoute, kLayerShape, kLayerGeneral, 42,
                   kLayerShape, kLayerShape, kLayerShape});
    // Each type counts its own layers, so the Route layer in between does not use up a Shape
    // colour. The sixth Shape layer wraps around to entry 0 of the five. Type 42 lies beyond the
    // eight palettes and keeps the marker.
    EXPECT_TRUE(ApplyStageStyleEntry(s.stage, "stage.style.preset.default"));
    const std::vector<float3> expected = {shapes[0],
                                          shapes[1],
                                          float3{0.75f, 1.0f, 0.25f},
                                          shapes[2],
                                          StyledStage::kMarker,
                                          StyledStage::kMarker,
                                          shapes[3],
                                          shapes[4],
                                          shapes[0]};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Exact equality holds because the plain default style takes palette colours unaltered.
        EXPECT_EQ(s.layers[i]->color, expected[i]);
    }
    // Applied again, the counters start over; a style records nothing in the history.
    s.layers[0]->color = StyledStage::kMarker;
    StageStyle::Default().apply(s.stage);
    // Had the counter gone on after the six Shape layers of the first run, this layer would have
    // got entry 1.
    EXPECT_EQ(s.layers[0]->color, shapes[0]);
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 0);

    // A style with missing palettes changes nothing.
    s.layers[0]->color = StyledStage::kMarker;
    StageStyle{{{float3{1.0f}}}}.apply(s.stage);
    EXPECT_EQ(s.layers[0]->color, StyledStage::kMarker);
}

TEST(StageStyle, GreyPresetsAndRandomizations) {
    StyledStage s({kLayerObject, kLayerShape, kLayerShape, kLayerSymbol});

    // WarmGray: hue 0, saturation 0.05, the palette's value (1.0) lowered to 0.9.
    ASSERT_TRUE(ApplyStageStyleEntry(s.stage, "stage.style.preset.WarmGray"));
    // With hue 0 red equals the value, 0.9, and green and blue are 0.9 * (1 - 0.05) = 0.855. All
    // layer types end up alike because hue and saturation no longer come from their palettes.
    for (Layer* layer : s.layers) ExpectColorNear(layer->color, float3{0.9f, 0.855f, 0.855f});
    // CoolGray: hue 0.7, saturation 0.1.
    ASSERT_TRUE(ApplyStageStyleEntry(s.stage, "stage.style.preset.CoolGray"));
    // Converted back to HSV, where the preset's three numbers can be compared directly.
    const float3 cool = Tarn::Impl::RgbToHsv(s.layers[0]->color);
    ExpectColorNear(cool, float3{0.7f, 0.1f, 0.9f});

    // Neon: full value, saturation from [0.85, 1], hue of the palette shifted.
    std::srand(3);
    ASSERT_TRUE(ApplyStageStyleEntry(s.stage, "stage.style.randomize.neon"));
    for (Layer* layer : s.layers) {
        const float3 hsv = Tarn::Impl::RgbToHsv(layer->color);
        EXPECT_NEAR(hsv.z, 1.0f, 1e-5f);
        EXPECT_GE(hsv.y, 0.85f - 1e-5f);
        EXPECT_LE(hsv.y, 1.0f + 1e-5f);
    }
    // LightGray is a colour preset, applied by its bare name through ApplyStageStylePreset(). This
    // function does not know it under the style prefix and reports that with false.
    EXPECT_FALSE(ApplyStageStyleEntry(s.stage, "stage.style.preset.LightGray"));
}

TEST(StageStyle, RandomizerPicksTheOffsetPaletteEntry) {
    StyledStage s({kLayerShape, kLayerShape, kLayerShape});
    const StageStyle::Palette& shapes = StageStyle::Default().palettes[kLayerShape];
    // A randomizer that keeps every channel, offset 3: entries 3, 4, 0.
    Tarn::Impl::ColorRandomizer keep;
    // The offset is added to the layer's count within its type, modulo the palette's five entries:
    // 3 + 0 = 3, 3 + 1 = 4, and 3 + 2 = 5 wraps to 0.
    keep.paletteOffset = 3;
    StageStyle::Default().apply(s.stage, keep);
    ExpectColorNear(s.layers[0]->color, shapes[3]);
    ExpectColorNear(s.layers[1]->color, shapes[4]);
    ExpectColorNear(s.layers[2]->color, shapes[0]);
}

TEST(NewLayerColor, NextBaseColourWithFullValueAndNarrowSaturation) {
    // Repeated, because a single colour could fall within the limits by chance.
    for (int i = 0; i < 20; ++i) {
        const float3 hsv = Tarn::Impl::RgbToHsv(NextLayerColor());
        EXPECT_NEAR(hsv.z, 1.0f, 1e-5f);
        // The small margin absorbs the rounding of the conversion between RGB and HSV.
        EXPECT_GE(hsv.y, 0.65f - 1e-5f);
        EXPECT_LE(hsv.y, 0.80f + 1e-5f);
    }
}

TEST(StageColorPresets, ShapeLayersCycleThePresetColoursOtherTypesTakeTheirOwn) {
    const auto& presets = StageColorPresets();
    const char* names[] = {"LightGray", "LightBlue", "LightPink", "LightBeige", "LightGreen",
                           "DarkGray",  "DarkBlue",  "Custom1",   "Custom2",    "Custom3"};
    // The order counts as well as the names, since presets are also picked by index further down.
    for (std::size_t i = 0; i < presets.size(); ++i) EXPECT_STREQ(presets[i].name, names[i]);

    // DarkGray over shape, object, shape, four more shapes, a General layer and a tour layer.
    StyledStage s({kLayerShape, kLayerObject, kLayerShape, kLayerShape, kLayerShape, kLayerShape,
                   kLayerShape, kLayerGeneral, 100});
    // DarkGray has five shape colours for six Shape layers, so the last one gets grey 90 again.
    // The Object layer at index 1 takes its own colour and does not advance the cycle.
    ASSERT_TRUE(ApplyStageStylePreset(s.stage, "DarkGray"));
    auto grey = [](int v) { return float3{v / 255.0f}; };
    const std::vector<float3> expected = {grey(90),
                                          float3{1.0f, 0.5f, 0.25f},
                                          grey(112),
                                          grey(145),
                                          grey(179),
                                          grey(173),
                                          grey(90),
                                          StyledStage::kMarker,
                                          StyledStage::kMarker};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectColorNear(s.layers[i]->color, expected[i]);
    }
    // Applying the same preset again gives the same colours.
    ASSERT_TRUE(ApplyStageStylePreset(s.stage, "DarkGray"));
    // A cycle carried over from the first run would start at the second colour, grey 112, and fail
    // at index 0.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ExpectColorNear(s.layers[i]->color, expected[i]);

    // Custom1's second colour, component 138 of the first reads 0.541176.
    StyledStage t({kLayerShape, kLayerShape});
    // Index 7 is Custom1 in the list of names checked above.
    presets[7].apply(t.stage);
    // 138 / 255 = 0.541176. The tolerance is tight enough to rule out a division by 256, which
    // would give 0.539063.
    EXPECT_NEAR(t.layers[0]->color.x, 0.541176f, 1e-6f);
    ExpectColorNear(t.layers[1]->color, float3{158 / 255.0f, 159 / 255.0f, 179 / 255.0f});

    // Default is none of the ten names, so the lookup fails. The default style is reached through
    // ApplyStageStyleEntry() instead.
    EXPECT_FALSE(ApplyStageStylePreset(t.stage, "Default"));
    ApplyStageStylePreset(nullptr, "LightBlue"); // no stage: nothing to colour, no crash
}

TEST(StageColorPresets, ThreeObjectLayersShareTheOneObjectColour) {
    StyledStage s({kLayerObject, kLayerObject, kLayerObject});
    ASSERT_TRUE(ApplyStageStylePreset(s.stage, "LightGreen"));
    // A cycle of one colour gives every Object layer the same one, and it is the colour DarkGray
    // gives its Object layer too.
    for (Layer* layer : s.layers) ExpectColorNear(layer->color, float3{1.0f, 0.5f, 0.25f});
}
