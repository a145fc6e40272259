// The AR items in the project file: video, audio and info panel, each after the item keys, with
// their audio and object configurations, asset references and the node's local transform.

#include <math/mat4.h>
#include <math/vec3.h>

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARItemRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARJsonReferences.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

// The audio configuration's writer and reader live beside it.
TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::AudioConfigAR, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AudioConfigAR, 0)

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;
using filament::math::float3;
using filament::math::mat4;

namespace {

// An item without a node still gets a "transform" member: the default-constructed mat4 is the
// identity, so the file then holds an identity matrix rather than a missing key.
void WriteTransform(ItemNodable& item, OrderedValue& value, void* options) {
    mat4 transform = item.node() != nullptr ? item.node()->getTransform() : mat4();
    ProjectFileWriter<mat4>{}.Write(transform, value["transform"], options);
}

// Without the member the item keeps the transform it has. Otherwise the matrix is read into a
// local first and handed over through setTransform, so the item takes part in the change instead
// of having its node written directly.
void ReadTransform(ItemNodable& item, const Value& value, Provider* provider, void* options) {
    const Value* member = Json::Find(value, "transform");
    if (member == nullptr) return;
    mat4 transform;
    ProjectFileReader<mat4>{}.Read(transform, *member, provider, options);
    item.setTransform(transform);
}

// Setting null first discards whatever the key held, so the configuration's writer starts from an
// empty value.
void WriteAudio(AudioConfigAR& config, OrderedValue& value, void* options) {
    value["audioConfig"] = nullptr;
    ProjectFileWriter<AudioConfigAR>{}.Write(config, value["audioConfig"], options);
}

// A file without "audioConfig" leaves the configuration as it is. The provider is checked straight
// after the nested read, so that a failure in it ends the item's read here and not after further
// members have been applied.
void ReadAudio(AudioConfigAR& config, const Value& value, Provider* provider, void* options) {
    if (const Value* member = Json::Find(value, "audioConfig")) {
        ProjectFileReader<AudioConfigAR>{}.Read(config, *member, provider, options);
        Json::ThrowIfFailed(provider);
    }
}

// Unlike the audio configuration, this one gets no member of its own: its writer receives the
// item's object, and its keys lie beside the item's. A new key in either must therefore not clash
// with one in the other.
void WriteRanges(ObjectConfigAR& config, OrderedValue& value, void* options) {
    ProjectFileWriter<ObjectConfigAR>{}.Write(config, value, options);
}

// The counterpart of WriteRanges: the reader is given the whole item object, since the
// configuration's keys are not nested under a name.
void ReadRanges(ObjectConfigAR& config, const Value& value, Provider* provider, void* options) {
    ProjectFileReader<ObjectConfigAR>{}.Read(config, value, provider, options);
    Json::ThrowIfFailed(provider);
}

} // namespace

// --- VideoARItem -----------------------------------------------------------------------------

void WriteJson(const SerializerBase&, VideoARItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    // The members common to all items go in first, and the video's own are then added to the same
    // object.
    ProjectFileWriter<Item>{}.Write(item, value, options);
    value["width"] = item.width;
    value["height"] = item.height;
    value["isVideoContainsAlphaMask"] = item.isVideoContainsAlphaMask;
    value["useBackface"] = item.useBackface;
    value["isInteractable"] = item.isInteractable;
    value["fit"] = item.fit;
    WriteAudio(item.audioConfig, value, options);
    WriteRanges(item.objectConfig, value, options);
    // The key is written even when no valid asset is set. That matters on reading, where a missing
    // key leaves the old reference alone while an empty text clears it.
    value["asset"] = AssetReferenceText(item.assetReference);
    WriteTransform(item, value, options);
    value["autoRotate"] = item.autoRotate;
}

void ReadJson(const DeserializerBase&, VideoARItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    // The checks come before the video's own members: a value that is not an object, or a failure
    // in the common item part, ends the read while size, transform, configurations and asset are
    // still untouched.
    Json::ExpectObject(value, "video item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    Json::ThrowIfFailed(provider);
    ReadTransform(item, value, provider, options);
    // The members are looked up by name, so this order need not match the writer's. What the order
    // does decide is how much of the item has already changed when a later member throws.
    Json::ReadOptional(value, "autoRotate", item.autoRotate, Json::ToInt32);
    Json::ReadOptional(value, "width", item.width, Json::ToFloat);
    Json::ReadOptional(value, "height", item.height, Json::ToFloat);
    Json::ReadOptional(value, "fit", item.fit, Json::ToInt32);
    Json::ReadOptional(value, "isVideoContainsAlphaMask", item.isVideoContainsAlphaMask,
                       Json::ToBool);
    Json::ReadOptional(value, "useBackface", item.useBackface, Json::ToBool);
    Json::ReadOptional(value, "isInteractable", item.isInteractable, Json::ToBool);
    ReadAudio(item.audioConfig, value, provider, options);
    ReadRanges(item.objectConfig, value, provider, options);
    // The asset comes last, so an error in any earlier member leaves the current reference, and
    // with it the loaded asset, in place.
    ReadAssetReference(item.assetReference, value, "asset", provider);
}

// --- AudioARItem -----------------------------------------------------------------------------

void WriteJson(const SerializerBase&, AudioARItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    // An audio item has no scalar members of its own in the file: beyond the common part there are
    // only the two configurations, the asset and the transform.
    ProjectFileWriter<Item>{}.Write(item, value, options);
    WriteAudio(item.audioConfig, value, options);
    WriteRanges(item.objectConfig, value, options);
    value["asset"] = AssetReferenceText(item.assetReference);
    WriteTransform(item, value, options);
}

void ReadJson(const DeserializerBase&, AudioARItem& item, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "audio item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    Json::ThrowIfFailed(provider);
    // Follows the check above, so a failed common part does not move the item.
    ReadTransform(item, value, provider, options);
    ReadAudio(item.audioConfig, value, provider, options);
    ReadRanges(item.objectConfig, value, provider, options);
    ReadAssetReference(item.assetReference, value, "asset", provider);
}

// --- InfoPanelARItem -------------------------------------------------------------------------

void WriteJson(const SerializerBase&, InfoPanelARItem& item, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    // A panel has no audio configuration, but it has three asset references instead of one, each
    // under its own key.
    ProjectFileWriter<Item>{}.Write(item, value, options);
    value["infoPanelType"] = item.infoPanelType;
    ProjectFileWriter<LocaleString>{}.Write(item.text1, value["text1"], options);
    float3 color = item.fontColor;
    ProjectFileWriter<float3>{}.Write(color, value["fontColor"], options);
    value["image1"] = AssetReferenceText(item.image1);
    value["header"] = AssetReferenceText(item.header);
    value["frame"] = AssetReferenceText(item.frame);
    value["useFrame"] = item.useFrame;
    value["useRoundedBorder"] = item.useRoundedBorder;
    value["isInteractable"] = item.isInteractable;
    value["autoRotate"] = item.autoRotate;
    WriteTransform(item, value, options);
    WriteRanges(item.objectConfig, value, options);
    value["fsm"] = EncodeBase64(item.fsm);
}

void ReadJson(const DeserializerBase&, InfoPanelARItem& item, const Value& value,
              Provider* provider, void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "info panel item");
    ProjectFileReader<Item>{}.Read(item, value, provider, options);
    Json::ThrowIfFailed(provider);
    Json::ReadOptional(value, "infoPanelType", item.infoPanelType, Json::ToInt32);
    // Without the member the panel keeps its text. When it is there, the provider is checked at
    // once, as after the common item part.
    if (const Value* text = Json::Find(value, "text1")) {
        ProjectFileReader<LocaleString>{}.Read(item.text1, *text, provider, options);
        Json::ThrowIfFailed(provider);
    }
    // The vector reader is called without a provider here, so its failure shows only in the return
    // value, and the lambda turns that into a ProjectFileError inside Json::Member, which is given
    // the key's name. The vector itself is stored through the captured item; the returned 0 is
    // there because Member passes on the callable's result, and it is dropped.
    if (const Value* color = Json::Find(value, "fontColor")) {
        Json::Member(*color, "fontColor", [&item](const Value& v) {
            if (!ProjectFileReader<float3>{}.Read(item.fontColor, v, nullptr)) {
                throw ProjectFileError("not a vector");
            }
            return 0;
        });
    }
    // The three references are read independently: a file that names only "header" leaves the
    // image and the frame as they were.
    ReadAssetReference(item.image1, value, "image1", provider);
    ReadAssetReference(item.header, value, "header", provider);
    ReadAssetReference(item.frame, value, "frame", provider);
    Json::ReadOptional(value, "useFrame", item.useFrame, Json::ToBool);
    Json::ReadOptional(value, "useRoundedBorder", item.useRoundedBorder, Json::ToBool);
    Json::ReadOptional(value, "isInteractable", item.isInteractable, Json::ToBool);
    Json::ReadOptional(value, "autoRotate", item.autoRotate, Json::ToInt32);
    // Here the transform follows the panel's contents and references, whereas the video and audio
    // readers apply it before their own members. An error in the texts, colour or images therefore
    // leaves the panel where it was.
    ReadTransform(item, value, provider, options);
    ReadRanges(item.objectConfig, value, provider, options);
    if (const Value* fsm = Json::Find(value, "fsm")) {
        item.fsm = DecodeUUID(Json::Member(*fsm, "fsm", Json::ToString));
    }
}

// --- registrations ---------------------------------------------------------------------------

void RegisterARItemKinds() {
    // The guard makes the whole list run once, which matters most for the release listener below,
    // as it is added without a check for an earlier one.
    static const bool registered = [] {
        // The embedded configurations come first, because the item writers and readers registered
        // below hand their parts to them. RegisterConfigurationsAR may already have run through
        // RegisterARModel; a repeated call does nothing.
        RegisterAudioConfigAR();
        RegisterConfigurationsAR();
        Asset::AddResourceReleaseListener(&InfoPanelARItem::ReleaseTexturesOf);
        // Each source maps an object to the configuration embedded in it. The static_cast is
        // unchecked, so a source is correct only for objects of the type it is registered under,
        // and a new item kind needs its own entry. The pointer leads into the item and is valid
        // only as long as the item lives.
        RegisterObjectConfigSource(typeid(VideoARItem), [](Statable* object) {
            return &static_cast<VideoARItem*>(object)->objectConfig;
        });
        RegisterObjectConfigSource(typeid(AudioARItem), [](Statable* object) {
            return &static_cast<AudioARItem*>(object)->objectConfig;
        });
        RegisterObjectConfigSource(typeid(InfoPanelARItem), [](Statable* object) {
            return &static_cast<InfoPanelARItem*>(object)->objectConfig;
        });
        TypeRegistry& types = TypeRegistry::Instance();
        // Each kind is tested by itself, so a factory that is already registered stays while the
        // missing ones are still added. The writers and readers below are registered without such
        // a test.
        if (types.FindFactory(typeid(VideoARItem)) == nullptr) {
            RegisterKind<VideoARItemTypeFactory>(types);
        }
        if (types.FindFactory(typeid(AudioARItem)) == nullptr) {
            RegisterKind<AudioARItemTypeFactory>(types);
        }
        if (types.FindFactory(typeid(InfoPanelARItem)) == nullptr) {
            RegisterKind<InfoPanelARItemTypeFactory>(types);
        }
        SerializerRegistry& writers = SerializerRegistry::Instance();
        writers.RegisterNew<ProjectFileWriter<VideoARItem>>();
        writers.RegisterNew<ProjectFileWriter<AudioARItem>>();
        writers.RegisterNew<ProjectFileWriter<InfoPanelARItem>>();
        DeserializerRegistry& readers = DeserializerRegistry::Instance();
        readers.RegisterNew<ProjectFileReader<VideoARItem>>();
        readers.RegisterNew<ProjectFileReader<AudioARItem>>();
        readers.RegisterNew<ProjectFileReader<InfoPanelARItem>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

// The macros stand at global scope and name the types from the root namespace, as do the
// AudioConfigAR declarations at the top.
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::VideoARItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::VideoARItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::AudioARItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::AudioARItem, 0)
TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::InfoPanelARItem, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::InfoPanelARItem, 0)
