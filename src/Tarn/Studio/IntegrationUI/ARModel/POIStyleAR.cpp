/*
 * Implements the POI style's atlas ownership, its project-file form and its registration. Writing
 * and reading both run the Identifiable part first and then handle the two asset references under
 * the same keys, so the key names must stay equal on both sides.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"

#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARJsonReferences.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

// Passing null deletes the loaded atlas under the same rule as a replacement, so a default atlas
// survives.
POIStyleAR::~POIStyleAR() { SetLoadedAtlas(nullptr); }

TypeFactoryBase* POIStyleAR::typeFactory() const { return POIStyleARTypeFactory::Get(); }

void POIStyleAR::SetLoadedAtlas(Carto::POIAtlas* loaded) {
    // Without this check, setting the same atlas again would delete it and then keep the dangling
    // pointer.
    if (mLoadedAtlas == loaded) return;
    if (mLoadedAtlas != nullptr && !mLoadedAtlas->isDefault()) delete mLoadedAtlas;
    mLoadedAtlas = loaded;
}

void WriteJson(const SerializerBase&, POIStyleAR& style, OrderedValue& value, void* options,
               ProjectFileFormatTag) {
    ProjectFileWriter<Identifiable>{}.Write(style, value, options);
    value["atlas"] = AssetReferenceText(style.atlas);
    value["signPOI"] = AssetReferenceText(style.signPOI);
}

void ReadJson(const DeserializerBase&, POIStyleAR& style, const Value& value, Provider* provider,
              void* options, ProjectFileFormatTag) {
    Json::ExpectObject(value, "POI style");
    ProjectFileReader<Identifiable>{}.Read(style, value, provider, options);
    // Stops before the references are read if the base reader has reported a failure to the
    // provider.
    Json::ThrowIfFailed(provider);
    ReadAssetReference(style.atlas, value, "atlas", provider);
    ReadAssetReference(style.signPOI, value, "signPOI", provider);
}

void RegisterPOIStyleAR() {
    // The static's initialiser runs once, even with concurrent first calls.
    static const bool registered = [] {
        TypeRegistry& types = TypeRegistry::Instance();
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
