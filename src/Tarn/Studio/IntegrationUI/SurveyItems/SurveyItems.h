#pragma once

#include "Tarn/Studio/IntegrationUI/ProjectFile/Deserializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"

namespace Tarn::Studio::IntegrationUI {

class PointCloudItem;
class StreetViewItem;
class VectorMapItem;

/**
 * Registers the survey item kinds (point clouds, street-view tracks, vector maps): their
 * factories under "PointCloudItem", "StreetViewItem" and "VectorMapItem" (taking the next type
 * bits after the document's kinds), their place among the scene kinds, their "itemType"
 * numbers and asset types in the item kind table (so that project files read them and assets
 * of those types become such items), and their project-file writers and readers. Once;
 * anything already registered under the same type or key stays. Every program that links the
 * library has run it before its entry.
 */
void RegisterSurveyItems();

} // namespace Tarn::Studio::IntegrationUI

TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::PointCloudItem, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::PointCloudItem, 0)
TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::StreetViewItem, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::StreetViewItem, 0)
TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::VectorMapItem, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::VectorMapItem, 0)
