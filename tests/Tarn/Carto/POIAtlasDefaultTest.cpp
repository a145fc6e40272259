#include "Tarn/Carto/POIAtlas.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include <gtest/gtest.h>

#include <set>

using Tarn::Carto::POIAtlas;
using Tarn::Carto::POIStyle;

TEST(POIAtlasDefault, OnePerContextWith140IconsAndTheEtcFallback) {
    Tarn::Context a(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::Context b(nullptr, Tarn::Context::BACKEND_NOOP);
    POIAtlas* atlas = POIAtlas::LoadDefault(&a);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(POIAtlas::LoadDefault(&a), atlas);
    EXPECT_EQ(a.getSharedData().size(), 1u);
    EXPECT_TRUE(atlas->isDefault());
    POIAtlas* other = POIAtlas::LoadDefault(&b);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, atlas);
    EXPECT_EQ(a.findFont("Carto::poi_vector_icon_default"), atlas->getVectorTexture());
    EXPECT_EQ(b.findFont("Carto::poi_map_icon_default"), other->getTexture());
    EXPECT_NE(atlas->getTexture(), other->getTexture());

    const std::vector<std::int32_t>& entries = atlas->getEntries();
    ASSERT_EQ(entries.size(), 140u);
    EXPECT_EQ(entries.front(), -450500);
    EXPECT_EQ(entries.back(), 452005);
    EXPECT_STREQ(atlas->getStyleName(133160), "NursingRoom");
    EXPECT_TRUE((std::set<std::int32_t>{-400506, 180402, 400506, 452004, 452005})
                        .count(atlas->getCode("Gate")));
    EXPECT_EQ(atlas->getCode("NoSuchIcon"), 0);
    EXPECT_NE(atlas->getTexture()->findGlyph(static_cast<std::uint32_t>(163001)), nullptr);

    const POIStyle* etc = atlas->getStyle(123);
    ASSERT_NE(etc, nullptr);
    EXPECT_EQ(etc->iconColor, POIStyle::Rgba(255, 255, 255, 255));
    EXPECT_EQ(etc->panelBackgroundColor, POIStyle::Rgba(160, 157, 152, 255));
    EXPECT_EQ(etc->panelOutlineColor, POIStyle::Rgba(255, 255, 255, 255));
    EXPECT_EQ(etc->panelOutlineThickness, 2.0f);
    EXPECT_EQ(etc->textColor, POIStyle::Rgba(48, 47, 46, 255));
    EXPECT_EQ(etc->textOutlineColor, POIStyle::Rgba(255, 255, 255, 255));
    EXPECT_EQ(etc->textOutlineThickness, 1.0f);
    EXPECT_EQ(atlas->getStyle(-450500), etc);
    EXPECT_EQ(POIAtlas::LoadDefault(nullptr), nullptr);
}
