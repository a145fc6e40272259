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

void WriteAsset(const ItemAssetable& item, Json::RecordWriter& out) {
    const AssetReference& reference = item.assetReference;
    out.member("asset", Json::ReferenceText(reference.isValid() ? reference.asset : nullptr));
}

void WriteTransform(ItemAssetable& item, Json::RecordWriter& out) {
    const mat4 transform = item.node() != nullptr ? item.node()->getTransform() : mat4();
    out.key("transform");
    Json::WriteVector(out, transform);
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

/// The members of one point-cloud display record (see WritePointCloudPreference).
void WritePreference(const PointCloudDisplayPreference& preference, const char* prefix,
                     Json::RecordWriter& out) {
    const std::string base(prefix != nullptr ? prefix : "");
    out.member(base + "pointSize", preference.pointSize);
    out.member(base + "opacity", preference.opacity);
    out.key(base + "color");
    Json::WriteVector(out, preference.color);
    out.member(base + "quality", preference.quality);
    out.key(base + "clipRangeX");
    Json::WriteVector(out, preference.clipRangeX);
    out.key(base + "clipRangeY");
    Json::WriteVector(out, preference.clipRangeY);
    out.key(base + "clipRangeZ");
    Json::WriteVector(out, preference.clipRangeZ);
    out.key(base + "colormapRange");
    Json::WriteVector(out, preference.colormapRange);
    out.member(base + "useOverrideColor", preference.useOverrideColor);
    out.member(base + "useColormap", preference.useColormap);
    out.member(base + "useDepthTest", preference.useDepthTest);
    out.member(base + "useOverrideClipRangeY", preference.useOverrideClipRangeY);
    out.member(base + "useRoundedPoint", preference.useRoundedPoint);
    out.member(base + "useAdaptivePoint", preference.useAdaptivePoint);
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
    Json::TreeRecordWriter out(value);
    out.beginObject();
    WritePreference(preference, prefix, out);
    out.endObject();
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

void WriteRecord(const SerializerBase& self, ModelItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<ModelItem>) {
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    out.member("autoRotate", item.autoRotate);
    out.member("isShadowCaster", item.isShadowCaster);
    out.member("isShadowReceiver", item.isShadowReceiver);
    out.member("isInteractable", item.isInteractable);
    WriteTransform(item, out);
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

void WriteRecord(const SerializerBase& self, ImageItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<ImageItem>) {
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    out.member("opacity", item.opacity);
    WriteAsset(item, out);
    WriteTransform(item, out);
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

void WriteRecord(const SerializerBase& self, PointCloudItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<PointCloudItem>) {
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    WriteTransform(item, out);
    WritePreference(item.main, kMainPrefix, out);
    WritePreference(item.blueprint, kBlueprintPrefix, out);
    out.member("coordinate", item.coordinate);
    out.member("centralize", item.centralize);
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

void WriteRecord(const SerializerBase& self, StreetViewItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<StreetViewItem>) {
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    WriteTransform(item, out);
}

void ReadJson(const DeserializerBase&, StreetViewItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "street-view item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadAsset(item, value, provider);
    ReadTransform(item, value, provider, options);
}

// --- VectorMapItem ---------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, VectorMapItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<VectorMapItem>) {
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    out.key("color");
    Json::WriteVector(out, item.color);
    WriteTransform(item, out);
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
