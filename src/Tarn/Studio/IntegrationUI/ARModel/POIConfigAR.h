#pragma once

#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationAR.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class SerializerBase;

/**
 * How POIs behave and look in the navigation app (action and rendering range, base height,
 * scale, whether they are semantic), as one configuration object of the project.
 */
class POIConfigAR final : public ConfigurationAR {
public:
    TARN_DOCUMENT_TYPE(POIConfigAR)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "POIConfigAR"; }
};

class POIConfigARTypeFactory final : public KindTypeFactory<POIConfigARTypeFactory, POIConfigAR> {
public:
    static constexpr const char* kName = "POIConfigAR";
};

/// The project-file writer of the kind (ordered JSON, version 1, format 0): the registered one,
/// or a new one registered on the spot.
SerializerBase* SerializerForPOIConfig();

} // namespace Tarn::Studio::IntegrationUI
