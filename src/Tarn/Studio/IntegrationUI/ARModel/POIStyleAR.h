#pragma once

#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Deserializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"

namespace Tarn::Carto {
class POIAtlas;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * The POI style of a project: the atlas asset (type 9) the navigation app draws POIs with (none:
 * the built-in default atlas) and the model asset (type 3) of its POI signs (may be none).
 *
 * The inspector loads the atlas for its preview; the style then owns it, unless it is the
 * engine context's shared default atlas, which is never deleted here.
 */
class POIStyleAR final : public Identifiable {
public:
    POIStyleAR() = default;
    ~POIStyleAR() override;

    TARN_DOCUMENT_TYPE(POIStyleAR)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "POIStyleAR"; }

    /// Replaces the loaded atlas, deleting the previous one unless it is the default.
    void SetLoadedAtlas(Carto::POIAtlas* atlas);
    Carto::POIAtlas* GetLoadedAtlas() const { return mLoadedAtlas; }

    AssetReference atlas;
    AssetReference signPOI;

private:
    Carto::POIAtlas* mLoadedAtlas = nullptr; // owned unless it is the default atlas
};

class POIStyleARTypeFactory final : public KindTypeFactory<POIStyleARTypeFactory, POIStyleAR> {
public:
    static constexpr const char* kName = "POIStyleAR";
};

/// Registers the POI style's kind, writer and reader (once; earlier registrations stay).
void RegisterPOIStyleAR();

} // namespace Tarn::Studio::IntegrationUI

// Its writer and reader live beside it: a source that sees the writers' template code (a test
// batch with the project-file test support) uses these instead of compiling its own.
TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::POIStyleAR, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::POIStyleAR, 0)
