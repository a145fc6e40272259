/*
 * Converts asset references to the text kept in the project file and back.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/ARJsonReferences.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

std::string AssetReferenceText(const AssetReference& reference) {
    // An invalid reference passes null on, so its pointer is not followed.
    return Json::ReferenceText(reference.isValid() ? reference.asset : nullptr);
}

void ReadAssetReference(AssetReference& reference, const nlohmann::json& object, const char* key,
                        Provider* provider) {
    const Json::Value* member = Json::Find(object, key);
    if (member == nullptr) return;
    // Resolved before the reference is touched: if this throws, the old asset stays.
    Asset* asset = Json::ResolveReference<Asset>(*member, provider);
    if (asset != reference.asset) reference.Set(asset);
}

} // namespace Tarn::Studio::IntegrationUI
