// The items that show an asset in the project file: models, images, point clouds, street views
// and vector maps. Every kind writes the item keys, the asset reference under "asset" and its
// scene node's local transform under "transform".

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/Document/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/Document/VectorMapItem.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec4.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;
using filament::math::float2;
using filament::math::float4;
using filament::math::mat4;

namespace {

void WriteAsset(const ItemAssetable& item, OrderedValue& value) {
    const AssetReference& reference = item.assetReference;
    value["asset"] = Json::ReferenceText(reference.isValid() ? reference.asset : nullptr);
}

void WriteTransform(ItemAssetable& item, OrderedValue& value, void* options) {
    mat4 transform = item.node() != nullptr ? item.node()->getTransform() : mat4();
    ProjectFileWriter<mat4>{}.Write(transform, value["transform"], options);
}

/// Points the reference at the asset the member names; the same asset changes nothing (no
/// reload), anything else forces the next update to look again.
void ReadAsset(ItemAssetable& item, const Value& value, Provider* provider) {
    const Value* member = Json::Find(value, "asset");
    if (member == nullptr) {
        return;
    }
    Asset* asset = Json::ResolveReference<Asset>(*member, provider);
    if (asset != item.assetReference.asset) {
        item.assetReference.Set(asset);
    }
}

void ReadTransform(ItemAssetable& item, const Value& value, Provider* provider, void* options) {
    const Value* member = Json::Find(value, "transform");
    if (member == nullptr) {
        return;
    }
    mat4 transform;
    ProjectFileReader<mat4>{}.Read(transform, *member, provider, options);
    item.setTransform(transform);
}

template <class Vector>
void WriteVector(Vector vector, OrderedValue& value, const std::string& key) {
    ProjectFileWriter<Vector>{}.Write(vector, value[key]);
}

template <class Vector>
void ReadVector(Vector& vector, const Value& member, const std::string& key) {
    // A failure names the key: the vector readers only know the value.
    Json::Member(member, key.c_str(), [&vector](const Value& v) {
        if (!ProjectFileReader<Vector>{}.Read(vector, v, nullptr)) {
            throw ProjectFileError("not a vector");
        }
        return 0;
    });
}

} // namespace

void WritePointCloudPreference(const PointCloudDisplayPreference& preference, const char* prefix,
                               OrderedValue& value) {
    const std::string base(prefix != nullptr ? prefix : "");
    value[base + "pointSize"] = preference.pointSize;
    value[base + "opacity"] = preference.opacity;
    WriteVector(preference.color, value, base + "color");
    value[base + "quality"] = preference.quality;
    WriteVector(preference.clipRangeX, value, base + "clipRangeX");
    WriteVector(preference.clipRangeY, value, base + "clipRangeY");
    WriteVector(preference.clipRangeZ, value, base + "clipRangeZ");
    WriteVector(preference.colormapRange, value, base + "colormapRange");
    value[base + "useOverrideColor"] = preference.useOverrideColor;
    value[base + "useColormap"] = preference.useColormap;
    value[base + "useDepthTest"] = preference.useDepthTest;
    value[base + "useOverrideClipRangeY"] = preference.useOverrideClipRangeY;
    value[base + "useRoundedPoint"] = preference.useRoundedPoint;
    value[base + "useAdaptivePoint"] = preference.useAdaptivePoint;
}

void ReadPointCloudPreference(PointCloudDisplayPreference& preference, const char* prefix,
                              const Value& value) {
    const std::string base(prefix != nullptr ? prefix : "");
    auto key = [&base](const char* name) { return base + name; };
    Json::ReadOptional(value, key("pointSize").c_str(), preference.pointSize, Json::ToFloat);
    Json::ReadOptional(value, key("opacity").c_str(), preference.opacity, Json::ToFloat);
    Json::ReadOptional(value, key("quality").c_str(), preference.quality, Json::ToInt32);
    ReadVector(preference.color, Json::Require(value, key("color").c_str()), key("color"));
    ReadVector(preference.clipRangeX, Json::Require(value, key("clipRangeX").c_str()),
               key("clipRangeX"));
    ReadVector(preference.clipRangeY, Json::Require(value, key("clipRangeY").c_str()),
               key("clipRangeY"));
    ReadVector(preference.clipRangeZ, Json::Require(value, key("clipRangeZ").c_str()),
               key("clipRangeZ"));
    if (const Value* member = Json::Find(value, key("colormapRange").c_str())) {
        ReadVector(preference.colormapRange, *member, key("colormapRange"));
    }
    const std::pair<const char*, bool*> switches[] = {
            {"useOverrideColor", &preference.useOverrideColor},
            {"useColormap", &preference.useColormap},
            {"useDepthTest", &preference.useDepthTest},
            {"useOverrideClipRangeY", &preference.useOverrideClipRangeY},
            {"useRoundedPoint", &preference.useRoundedPoint},
            {"useAdaptivePoint", &preference.useAdaptivePoint},
    };
    for (const auto& [name, target] : switches) {
        Json::ReadOptional(value, key(name).c_str(), *target, Json::ToBool);
    }
    preference.fitOnLoad = false;
}

// --- ModelItem -------------------------------------------------------------------------------

void WriteJson(const SerializerBase&, ModelItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(item, value, options);
    WriteAsset(item, value);
    value["autoRotate"] = item.autoRotate;
    value["isShadowCaster"] = item.isShadowCaster;
    value["isShadowReceiver"] = item.isShadowReceiver;
    value["isInteractable"] = item.isInteractable;
    WriteTransform(item, value, options);
}

void ReadJson(const DeserializerBase&, ModelItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "model item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadTransform(item, value, provider, options);
    Json::ReadOptional(value, "autoRotate", item.autoRotate, Json::ToInt32);
    Json::ReadOptional(value, "isShadowCaster", item.isShadowCaster, Json::ToBool);
    Json::ReadOptional(value, "isShadowReceiver", item.isShadowReceiver, Json::ToBool);
    Json::ReadOptional(value, "isInteractable", item.isInteractable, Json::ToBool);
    ReadAsset(item, value, provider);
}

// --- ImageItem -------------------------------------------------------------------------------

void WriteJson(const SerializerBase&, ImageItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(item, value, options);
    value["opacity"] = item.opacity;
    WriteAsset(item, value);
    WriteTransform(item, value, options);
}

void ReadJson(const DeserializerBase&, ImageItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "image item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    Json::ReadOptional(value, "opacity", item.opacity, Json::ToFloat);
    ReadTransform(item, value, provider, options);
    ReadAsset(item, value, provider);
}

// --- PointCloudItem --------------------------------------------------------------------------

namespace {
constexpr const char* kMainPrefix = "preference.main.";
constexpr const char* kBlueprintPrefix = "preference.blueprint.";
} // namespace

void WriteJson(const SerializerBase&, PointCloudItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(item, value, options);
    WriteAsset(item, value);
    WriteTransform(item, value, options);
    WritePointCloudPreference(item.main, kMainPrefix, value);
    WritePointCloudPreference(item.blueprint, kBlueprintPrefix, value);
    value["coordinate"] = item.coordinate;
    value["centralize"] = item.centralize;
}

void ReadJson(const DeserializerBase&, PointCloudItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "point-cloud item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadTransform(item, value, provider, options);
    ReadPointCloudPreference(item.main, kMainPrefix, value);
    ReadPointCloudPreference(item.blueprint, kBlueprintPrefix, value);
    Json::ReadOptional(value, "coordinate", item.coordinate, Json::ToInt32);
    Json::ReadOptional(value, "centralize", item.centralize, Json::ToBool);
}

// --- StreetViewItem --------------------------------------------------------------------------

void WriteJson(const SerializerBase&, StreetViewItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(item, value, options);
    WriteAsset(item, value);
    WriteTransform(item, value, options);
}

void ReadJson(const DeserializerBase&, StreetViewItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "street-view item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadTransform(item, value, provider, options);
}

// --- VectorMapItem ---------------------------------------------------------------------------

void WriteJson(const SerializerBase&, VectorMapItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Item>{}.Write(item, value, options);
    WriteAsset(item, value);
    WriteVector(item.color, value, "color");
    WriteTransform(item, value, options);
}

void ReadJson(const DeserializerBase&, VectorMapItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "vector-map item");
    const Value& color = Json::Require(value, "color");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadVector(item.color, color, "color");
    ReadTransform(item, value, provider, options);
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::ModelItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ModelItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::ImageItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ImageItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::PointCloudItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::PointCloudItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::StreetViewItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::StreetViewItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::VectorMapItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::VectorMapItem, 0)
