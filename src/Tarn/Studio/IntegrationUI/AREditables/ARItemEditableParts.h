#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

struct AssetReference;

/// The auto-rotate names: "None", "Y Axis", "Z Axis", "Camera".
extern const char* const kAutoRotateNames[4];

/**
 * An asset picker over the current project's assets of one type, "-" for none; a different
 * choice is stored in the reference (pending, so the owner's next update sees it). True when
 * the reference changed.
 */
bool AssetReferenceCombo(const char* label, AssetReference& reference, std::int32_t assetType);

} // namespace Tarn::Studio::IntegrationUI
