#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <math/vec3.h>

#include "DocumentTestSupport.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;

namespace {

constexpr std::int32_t kTourLayer = 100;
constexpr std::int32_t kVideoKind = 100;

// Stands in for an expansion with kinds and layer types of its own: video items (kind 100)
// and audio assets on Object layers, and Tour layers that take the Route bit.
class LayerTestExpansion : public ExpansionBase {
public:
    TARN_DOCUMENT_TYPE(LayerTestExpansion)
    bool canCreateItem(int kind, Layer* layer) override {
        return kind == kVideoKind && layer->layerType == kLayerObject;
    }
    bool acceptsAssetDrop(int type, Layer* layer) override {
        return type == kAssetAudio && layer->layerType == kLayerObject;
    }
    bool applyLayerType(Layer* layer) override {
        if (layer->layerType != kTourLayer) return false;
        ItemNode* node = layer->node();
        node->setVisibilityMask((node->getVisibilityMask() & 0x00FFFFFFu) | (1u << (24 + 5)));
        return true;
    }
};

void RegisterExpansion() {
    static LayerTestExpansion* expansion =
            ExpansionRegistry::Instance().Register<LayerTestExpansion>("LayerTest");
    ASSERT_NE(expansion, nullptr);
}

// A bare layer of the type (no project, no node).
struct LayerOfType {
    explicit LayerOfType(std::int32_t type) { layer.layerType = type; }
    const Layer* operator->() const { return &layer; }
    operator const Layer*() const { return &layer; }
    Layer layer;
};

} // namespace

// Rows: layer types 0-7, then expansion types (8, and the test expansion's 100). Columns: item kinds 0-12, then the
// expansion's video kind (100).
TEST(LayerAcceptance, ItemKindsByLayerType) {
    RegisterExpansion();
    const std::int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, kVideoKind};
    const struct {
        std::int32_t type;
        const char* accepts; // one character per kind above
    } rows[] = {
            {kLayerGeneral, "00111111111111"},
            {kLayerObject, "00100000000001"},
            {kLayerReference, "00011000001000"},
            {kLayerShape, "00000100000000"},
            {kLayerSymbol, "00000010000000"},
            {kLayerRoute, "00000001100000"},
            {kLayerArrow, "00000000010000"},
            {kLayerLabeling, "00000000000100"},
            {8, "00000000000000"}, // expansion types: only the expansions decide
            {kTourLayer, "00000000000000"},
    };
    for (const auto& row : rows) {
        const LayerOfType layer(row.type);
        std::string actual;
        for (std::int32_t kind : kinds) actual += Layer::AcceptsItemKind(layer, kind) ? '1' : '0';
        EXPECT_EQ(actual, row.accepts) << "layer type " << row.type;
    }
    EXPECT_FALSE(Layer::AcceptsItemKind(nullptr, kItemTypePOI));
}

// Rows: layer types 0-8 and 100. Columns: asset types 0-10.
TEST(LayerAcceptance, AssetTypesByLayerType) {
    RegisterExpansion();
    const struct {
        std::int32_t type;
        const char* accepts;
    } rows[] = {
            {kLayerGeneral, "01111111111"},
            {kLayerObject, "00010001000"},
            {kLayerReference, "01001010000"},
            {kLayerShape, "00000000000"},
            {kLayerSymbol, "00000000000"},
            {kLayerRoute, "00000000000"},
            {kLayerArrow, "00000100000"},
            {kLayerLabeling, "00000000000"},
            {8, "00000000000"},
            {kTourLayer, "00000000000"},
    };
    for (const auto& row : rows) {
        const LayerOfType layer(row.type);
        std::string actual;
        for (std::int32_t type = 0; type <= kAssetHeightField; ++type) {
            actual += Layer::AcceptsAssetType(layer, type) ? '1' : '0';
        }
        EXPECT_EQ(actual, row.accepts) << "layer type " << row.type;
    }
    Asset model;
    model.assetType = kAssetModel;
    EXPECT_TRUE(Layer::AcceptsAsset(LayerOfType(kLayerObject), &model));
    EXPECT_FALSE(Layer::AcceptsAsset(LayerOfType(kLayerReference), &model));
    EXPECT_TRUE(Layer::AcceptsAsset(LayerOfType(kLayerShape), nullptr));
}

TEST(LayerAcceptance, ApplyLayerTypeSetsOnlyTheLayerByte) {
    RegisterExpansion();
    ProjectFixture fixture;
    ItemNode* node = fixture.layer->node();
    ASSERT_NE(node, nullptr);
    const struct {
        std::int32_t type;
        std::uint32_t mask;
    } cases[] = {
            {kLayerShape, 0x08FFFFFFu}, {kLayerGeneral, 0x01FFFFFFu}, {kLayerLabeling, 0x80FFFFFFu},
            {-1, 0xFFFFFFFFu},         // a negative type leaves the mask
            {kTourLayer, 0x20FFFFFFu}, // the expansion gives its Tour layers the Route bit
            {42, 0xFFFFFFFFu},         // a type nobody handles leaves the mask too
    };
    for (const auto& c : cases) {
        node->setVisibilityMask(0xFFFFFFFFu);
        Layer::ApplyLayerType(fixture.layer, c.type);
        EXPECT_EQ(fixture.layer->layerType, c.type);
        EXPECT_EQ(node->getVisibilityMask(), c.mask) << "type " << c.type;
    }
}

TEST(LayerAcceptance, CentreSamplesAboutEightItems) {
    ProjectFixture fixture;
    Layer* layer = fixture.layer;
    EXPECT_FALSE(layer->canFocus());
    EXPECT_EQ(layer->worldCenter(), double3(0.0));
    for (int i = 0; i < 100; ++i) {
        AnnotationItem* item = fixture.AddItem<AnnotationItem>();
        item->setPosition(double3(i * i, 1.0, -2.0 * i));
    }
    EngineContext().commitTransforms();
    ASSERT_TRUE(layer->canFocus());
    // 100 items: every 12th from the first, that is items 0, 12, ..., 96.
    double x = 0, z = 0;
    for (int i = 0; i <= 96; i += 12) {
        x += i * i / 9.0;
        z += -2.0 * i / 9.0;
    }
    const double3 centre = layer->worldCenter();
    EXPECT_NEAR(centre.x, x, 1e-9);
    // Each annotation's box stands on its anchor: the box centre is half a unit above it.
    EXPECT_NEAR(centre.y, 1.5, 1e-12);
    EXPECT_NEAR(centre.z, z, 1e-9);
    EXPECT_NEAR(layer->worldCenterF().x, x, 1e-2);
}
