// The items that show an asset in the project file: models and images. Every kind writes the
// item keys, the asset reference under "asset" and its scene node's local transform under
// "transform" (AssetItemRecord.h, which the survey items' records use as well).

#include "Tarn/Studio/IntegrationUI/ProjectFile/AssetItemRecord.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include <math/mat4.h>

namespace Tarn::Studio::IntegrationUI {

using Json::Value;
using filament::math::mat4;

// An invalid reference is written as a null asset, so the "asset" key is present in either case.
void WriteAsset(const ItemAssetable& item, Json::RecordWriter& out) {
    const AssetReference& reference = item.assetReference;
    out.member("asset", Json::ReferenceText(reference.isValid() ? reference.asset : nullptr));
}

// The matrix comes from the scene node, not from a copy in the item; a default-built mat4 is the
// identity.
void WriteTransform(ItemAssetable& item, Json::RecordWriter& out) {
    const mat4 transform = item.node() != nullptr ? item.node()->getTransform() : mat4();
    out.key("transform");
    Json::WriteVector(out, transform);
}

// A null result is compared like any other pointer: it goes to Set when the reference holds an
// asset and does nothing when that is null already.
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

// Reads into a local matrix first, so a malformed member throws before setTransform and the item
// keeps the transform it had.
void ReadTransform(ItemAssetable& item, const Value& value, Provider* provider, void* options) {
    const Value* member = Json::Find(value, "transform");
    if (member == nullptr) {
        return;
    }
    mat4 transform;
    ProjectFileReader<mat4>{}.Read(transform, *member, provider, options);
    item.setTransform(transform);
}

// --- ModelItem -------------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, ModelItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<ModelItem>) {
    // The tag selects the Item step, which puts the type, identity, name, appendices and itemType
    // keys ahead of the model's own.
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    WriteAsset(item, out);
    out.member("autoRotate", item.autoRotate);
    out.member("isShadowCaster", item.isShadowCaster);
    out.member("isShadowReceiver", item.isShadowReceiver);
    out.member("isInteractable", item.isInteractable);
    WriteTransform(item, out);
}

// The asset reference comes last: a fault in any earlier key throws before the reference is
// touched, so a bad record does not make the item change its asset.
void ReadJson(const DeserializerBase&, ModelItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    // Checked here before the base reader, whose Statable step tests the same value again under
    // the plain label "record".
    Json::ExpectObject(value, "model item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    ReadTransform(item, value, provider, options);
    // autoRotate is a number in the file and goes through ToInt32, while the three flags after it
    // must be JSON booleans. An absent key leaves the member as it is.
    Json::ReadOptional(value, "autoRotate", item.autoRotate, Json::ToInt32);
    Json::ReadOptional(value, "isShadowCaster", item.isShadowCaster, Json::ToBool);
    Json::ReadOptional(value, "isShadowReceiver", item.isShadowReceiver, Json::ToBool);
    Json::ReadOptional(value, "isInteractable", item.isInteractable, Json::ToBool);
    ReadAsset(item, value, provider);
}

// --- ImageItem -------------------------------------------------------------------------------

void WriteRecord(const SerializerBase& self, ImageItem& item, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<ImageItem>) {
    // Same layering as for models: the Item keys first, then opacity, asset and transform.
    WriteRecord(self, static_cast<Item&>(item), out, options, ProjectFileRecordTag<Item>{});
    out.member("opacity", item.opacity);
    WriteAsset(item, out);
    WriteTransform(item, out);
}

// Follows the model reader's order, with the asset reference resolved after everything else has
// been read. An image without "opacity" keeps the value the item already has.
void ReadJson(const DeserializerBase&, ImageItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "image item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    Json::ReadOptional(value, "opacity", item.opacity, Json::ToFloat);
    ReadTransform(item, value, provider, options);
    ReadAsset(item, value, provider);
}

} // namespace Tarn::Studio::IntegrationUI

// These stand outside the namespace, so the kinds are named in full from the global scope.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::ModelItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ModelItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::ImageItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ImageItem, 0)
