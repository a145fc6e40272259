/*
 * Holds a POI style's loaded atlas and reads and writes its two asset references in the project
 * file. Only the references are saved; the loaded atlas is runtime state that SetLoadedAtlas
 * replaces and the destructor lets go.
 */
#include "Tarn/Studio/IntegrationUI/AR/POIStyleAR.h"

#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

POIStyleAR::~POIStyleAR() {
    // Setting null reuses the ownership rule of SetLoadedAtlas, so an owned atlas is deleted and
    // the default one is left alone.
    SetLoadedAtlas(nullptr);
}

TypeFactoryBase* POIStyleAR::typeFactory() const {
    return POIStyleARTypeFactory::Get();
}

void POIStyleAR::SetLoadedAtlas(Carto::POIAtlas* loaded) {
    // Without this test, setting the same atlas again would delete it and then store the dangling
    // pointer.
    if (mLoadedAtlas == loaded) return;
    // The style owns any atlas except the default, which it only borrows.
    if (mLoadedAtlas != nullptr && !mLoadedAtlas->isDefault()) delete mLoadedAtlas;
    mLoadedAtlas = loaded;
}

namespace {

// A missing key keeps the present reference; a key that resolves to null clears it.
void ReadStyleAsset(AssetReference& reference, const Value& value, const char* key,
                    Provider* provider) {
    const Value* member = Json::Find(value, key);
    if (member == nullptr) return;
    Asset* asset = Json::ResolveReference<Asset>(*member, provider);
    if (asset != reference.asset) reference.Set(asset);
}

} // namespace

void WriteJson(const SerializerBase&, POIStyleAR& style, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Identifiable>{}.Write(style, value, options);
    value["atlas"] = Json::ReferenceText(style.atlas.isValid() ? style.atlas.asset : nullptr);
    value["signPOI"] =
            Json::ReferenceText(style.signPOI.isValid() ? style.signPOI.asset : nullptr);
}

void ReadJson(const DeserializerBase&, POIStyleAR& style, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "POI style");
    ProjectFileReader<Identifiable>{}.Read(style, value, provider, options);
    // Stops here if reading the base part failed, before any asset reference is resolved.
    Json::ThrowIfFailed(provider);
    ReadStyleAsset(style.atlas, value, "atlas", provider);
    ReadStyleAsset(style.signPOI, value, "signPOI", provider);
}

void RegisterPOIStyleAR() {
    static const bool registered = [] {
        TypeRegistry& types = TypeRegistry::Instance();
        // The kind may already have been registered elsewhere, so its factory is looked up first.
        if (types.FindFactory(typeid(POIStyleAR)) == nullptr) {
            RegisterKind<POIStyleARTypeFactory>(types);
        }
        SerializerRegistry::Instance().RegisterNew<ProjectFileWriter<POIStyleAR>>();
        DeserializerRegistry::Instance().RegisterNew<ProjectFileReader<POIStyleAR>>();
        return true;
    }();
    (void)registered;
}

} // namespace Tarn::Studio::IntegrationUI

TARN_DEFINE_SERIALIZER(::Tarn::Studio::IntegrationUI::POIStyleAR, 0)
TARN_DEFINE_DESERIALIZER(::Tarn::Studio::IntegrationUI::POIStyleAR, 0)
