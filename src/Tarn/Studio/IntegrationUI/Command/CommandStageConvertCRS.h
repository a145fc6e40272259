#pragma once

#include "Tarn/Studio/IntegrationUI/Command/CommandConvertCRSBase.h"

namespace Tarn::Studio::IntegrationUI {

class Stage;

/**
 * "Convert Coordinate Reference System" of one stage written in another system (an imported
 * stage): redo converts every item of the stage (graph edges skipped) from the source system and
 * origin to the target ones, heights included, undo back. The project's own system is not
 * changed.
 */
class CommandStageConvertCRS : public CommandConvertCRSBase {
public:
    CommandStageConvertCRS(Stage* stage, const Coord::CRS* sourceCrs, const Coord::CRS* targetCrs,
                           const filament::math::double3& sourceOrigin,
                           const filament::math::double3& targetOrigin)
        : CommandConvertCRSBase(sourceCrs, targetCrs, sourceOrigin, targetOrigin), mStage(stage) {}

private:
    bool Execute(bool inverse) override;

    Stage* mStage; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
