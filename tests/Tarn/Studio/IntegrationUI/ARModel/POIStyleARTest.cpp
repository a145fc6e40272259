// The POI style in the project file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Core/UUIDGenerator.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Writes a POI style to JSON, reads it back into a second style and checks what becomes of its two
// asset references. The first write has neither reference set, the second has the atlas. The
// reader gets a provider reset with the same project, in whose asset list the atlas stands, and
// must arrive at the same Asset object.
TEST(POIStyleARTest, WritesItsAssetsAndReadsThemBack) {
    RegisterARModel();
    Testing::ProjectFixture f;
    Asset* atlas = Project::CreateItem<Asset>(f.project, "atlas");
    atlas->assetType = kAssetAtlas;
    f.project->assets.push_back(atlas);
    auto* style = Project::CreateItem<POIStyleAR>(f.project, "POIStyle");

    ordered_json value;
    ASSERT_TRUE(ProjectFileWriter<POIStyleAR>{}.Write(*style, value));
    EXPECT_EQ(value["atlas"], "");
    EXPECT_EQ(value["signPOI"], "");
    // ordered_json keeps the order of insertion, so comparing the last two keys also pins the
    // order in which the writer adds them.
    const std::vector<std::string> tail = {"atlas", "signPOI"};
    std::vector<std::string> keys;
    for (const auto& entry : value.items()) keys.push_back(entry.key());
    // Guards the end() - 2 below, which is undefined with fewer than two keys.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()), tail);

    style->atlas.Set(atlas);
    value = ordered_json();
    ASSERT_TRUE(ProjectFileWriter<POIStyleAR>{}.Write(*style, value));
    EXPECT_EQ(value["atlas"], EncodeBase64(atlas->GetUUID()));

    Provider provider;
    provider.Reset(f.project, ResolveMode::Load);
    auto* read = Project::CreateItem<POIStyleAR>(f.project, "other");
    // Passes through text into a plain json, which sorts its keys, so the reader cannot depend on
    // the written order.
    const nlohmann::json parsed = nlohmann::json::parse(value.dump());
    ASSERT_TRUE(ProjectFileReader<POIStyleAR>{}.Read(*read, parsed, &provider));
    EXPECT_EQ(read->atlas.asset, atlas);
    EXPECT_EQ(read->signPOI.asset, nullptr);
    // The style was created as "other"; this name came from the JSON.
    EXPECT_EQ(read->GetName(), "POIStyle");

    // An absent key leaves the reference.
    nlohmann::json withoutAtlas = parsed;
    // read still refers to the atlas from the previous pass, so a reader that cleared references
    // for missing keys would leave null here.
    withoutAtlas.erase("atlas");
    ASSERT_TRUE(ProjectFileReader<POIStyleAR>{}.Read(*read, withoutAtlas, &provider));
    EXPECT_EQ(read->atlas.asset, atlas);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
