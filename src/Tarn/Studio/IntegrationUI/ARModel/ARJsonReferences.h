#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

class Provider;
struct AssetReference;

/// The reference as the file stores it: the asset's UUID text when valid, else "".
std::string AssetReferenceText(const AssetReference& reference);

/**
 * Points the reference at the asset the member names, when the member is present: an empty or
 * unknown text clears it, the asset it already names changes nothing (no reload), anything else
 * is set with a pending change. A reference of another kind ends the read.
 */
void ReadAssetReference(AssetReference& reference, const nlohmann::json& object, const char* key,
                        Provider* provider);

} // namespace Tarn::Studio::IntegrationUI
