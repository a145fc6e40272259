/*
 * Builds the default POI atlas from bytes embedded in the program and keeps it in the context's
 * shared data under one key, from where callers borrow it.
 */
#include "Tarn/Carto/POIAtlas.h"

#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/SharedData.h"

#include "Embedded/POIAtlasDefault.h"

namespace Tarn::Carto {

POIAtlas* POIAtlas::LoadDefault(Context* context) {
    // The registry entry of the default atlas: owns it and ends it (with its fonts) with the context.
    class POIAtlasSharedData : public SharedData {
    public:
        explicit POIAtlasSharedData(std::unique_ptr<POIAtlas> atlas) : mAtlas(std::move(atlas)) {}
        POIAtlas* atlas() const noexcept { return mAtlas.get(); }

    private:
        std::unique_ptr<POIAtlas> mAtlas;
    };
    if (!context) return nullptr;
    POIAtlasSharedData* entry = SharedData::findOrCreate<POIAtlasSharedData>(
            context->getSharedData(), "Carto::poi_atlas_default",
            [context]() -> POIAtlasSharedData* {
                const auto bytes = Embedded::POIAtlasDefault();
                // The builder may die with this lambda: createAtlas hands over an atlas the caller
                // owns, which then passes to the registry entry.
                Builder builder;
                if (!builder.loadAtlasMemory(bytes.data(), bytes.size())) return nullptr;
                std::unique_ptr<POIAtlas> atlas = builder.createAtlas(context, "default");
                if (!atlas) return nullptr;
                atlas->markDefault();
                return new POIAtlasSharedData(std::move(atlas));
            });
    // The pointer is borrowed and must not be deleted. It is null when the context is null or the
    // atlas fails to load or build.
    return entry ? entry->atlas() : nullptr;
}

} // namespace Tarn::Carto
