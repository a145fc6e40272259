#include "Tarn/Studio/IntegrationUI/SurveyItems/SurveyItems.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/BuiltInKinds.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemKindTable.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The kind's factory (unless its type has one), its scene bit and its item kind table entry.
template <class Factory, class Kind>
void RegisterSurveyKind(std::int32_t itemType, std::int32_t assetType) {
    TypeRegistry& types = TypeRegistry::Instance();
    if (types.FindFactory(typeid(Kind)) == nullptr) {
        RegisterKind<Factory>(types);
    }
    AddSceneItemKind(Factory::kName);
    ItemKindTable::Instance().Register(itemType, typeid(Kind), assetType);
}

} // namespace

void RegisterSurveyItems() {
    static const bool registered = [] {
        RegisterSurveyKind<PointCloudItemTypeFactory, PointCloudItem>(kItemTypePointCloud,
                                                                      kAssetPointCloud);
        RegisterSurveyKind<StreetViewItemTypeFactory, StreetViewItem>(kItemTypeStreetView,
                                                                      kAssetStreetView);
        RegisterSurveyKind<VectorMapItemTypeFactory, VectorMapItem>(kItemTypeVectorMap,
                                                                    kAssetVectorMap);
        SerializerRegistry& writers = SerializerRegistry::Instance();
        writers.RegisterNew<ProjectFileWriter<PointCloudItem>>();
        writers.RegisterNew<ProjectFileWriter<StreetViewItem>>();
        writers.RegisterNew<ProjectFileWriter<VectorMapItem>>();
        DeserializerRegistry& readers = DeserializerRegistry::Instance();
        readers.RegisterNew<ProjectFileReader<PointCloudItem>>();
        readers.RegisterNew<ProjectFileReader<StreetViewItem>>();
        readers.RegisterNew<ProjectFileReader<VectorMapItem>>();
        return true;
    }();
    (void)registered;
}

// Every kind answers the factory that RegisterSurveyItems kept for it.
TypeFactoryBase* PointCloudItem::typeFactory() const { return PointCloudItemTypeFactory::Get(); }
TypeFactoryBase* StreetViewItem::typeFactory() const { return StreetViewItemTypeFactory::Get(); }
TypeFactoryBase* VectorMapItem::typeFactory() const { return VectorMapItemTypeFactory::Get(); }

// The kinds exist before the program entry runs, so the first project read already knows them.
// The library asks the linker to keep this unit (see its CMakeLists.txt): nothing else refers to
// it.
extern "C" const bool tarnSurveyItemsRegistered = (RegisterSurveyItems(), true);

} // namespace Tarn::Studio::IntegrationUI
