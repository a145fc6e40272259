// The search over items the Hierarchy takes: a table of queries over a few items of every kind
// the words name (names, kinds, POI categories, properties kept from GeoJSON).
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Windows/ItemSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(ItemSearch, WordsMatchNamesKindsCategoriesAndKeptProperties) {
    ReloadCategoryCatalog(0);
    GeometryItem lift, hall, stairs, odd;
    lift.SetName("Lift A");
    lift.featureProperties = R"({"kind": "lift", "level": 2, "note": "Goods Lift"})";
    hall.SetName("Main hall");
    hall.featureProperties = R"({"level": "2.0", "use": "retail", "open": true})";
    stairs.SetName("Stairs");
    stairs.featureProperties = R"({"level": -1, "name": "lift shaft"})";
    odd.featureProperties = "not json";
    POIItem toilets, cafe, unset;
    toilets.SetName("WC north");
    toilets.category = 40100;
    cafe.SetName("Corner");
    cafe.category = 10200;
    cafe.featureProperties = R"({"level": 3, "brand": "Beans"})";
    GraphNodeItem node;
    node.SetName("lift landing");
    const std::vector<Item*> all = {&lift, &hall, &stairs, &odd, &toilets, &cafe, &unset, &node};

    struct Case {
        const char* query;
        std::vector<Item*> found;
    };
    const Case cases[] = {
            {"", all},
            {"   ", all},
            {"lift", {&lift, &stairs, &node}}, // names and kept values, any case
            {"LIFT", {&lift, &stairs, &node}},
            {"name:lift", {&lift, &node}}, // the name alone
            {"kind:POI", {&toilets, &cafe, &unset}},
            {"kind:poi -name:wc", {&cafe, &unset}},
            {"kind:Geometry level=2", {&lift, &hall}}, // 2 and "2.0" are the number 2
            {"level=-1", {&stairs}},
            {"level:2", {&lift, &hall}},
            {"use=RETAIL", {&hall}},
            {"open=true", {&hall}},
            {"note:\"goods lift\"", {&lift}}, // a quoted word holds its blank
            {"\"main hall\"", {&hall}},
            {"nosuchkey=1", {}},
            {"category:restroom", {&toilets}}, // a part of the category's label
            {"cat:40100", {&toilets}},         // or its number
            {"restroom", {&toilets}},          // a plain word finds categories too
            {"cafe", {&cafe}},
            {"level=3", {&cafe}}, // POIs keep their file's properties too
            {"beans", {&cafe}},
            {"-kind:POI -kind:Geometry", {&node}},
            {"retail lift", {}},
            {"kind:", all}, // a key without a value asks nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const ItemSearch search(c.query);
        std::vector<Item*> found;
        for (Item* item : all)
            if (search.matches(*item)) found.push_back(item);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_TRUE(ItemSearch("").empty());
    EXPECT_FALSE(ItemSearch("x").empty());
    CategoryCatalog::Get().clear();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
