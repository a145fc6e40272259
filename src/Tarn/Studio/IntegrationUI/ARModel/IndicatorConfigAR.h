#pragma once

#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationAR.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class SerializerBase;

/**
 * The tuning of the route indicators of the navigation app (ground arrows, turn spots, indoor
 * arrows, next-step dots) with their models, as one configuration object of the project.
 */
class IndicatorConfigAR final : public ConfigurationAR {
public:
    TARN_DOCUMENT_TYPE(IndicatorConfigAR)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "IndicatorConfigAR"; }
};

class IndicatorConfigARTypeFactory final
    : public KindTypeFactory<IndicatorConfigARTypeFactory, IndicatorConfigAR> {
public:
    static constexpr const char* kName = "IndicatorConfigAR";
};

/// The project-file writer of the kind (ordered JSON, version 1, format 0): the registered one,
/// or a new one registered on the spot.
SerializerBase* SerializerForIndicatorConfig();

} // namespace Tarn::Studio::IntegrationUI
