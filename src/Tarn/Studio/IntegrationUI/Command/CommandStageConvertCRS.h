#pragma once

#include <memory>

#include <math/vec3.h>

#include "Tarn/Studio/CommandBase.h"

namespace Tarn::Coord {
struct CRS;
class Transformer;
} // namespace Tarn::Coord

namespace Tarn::Studio::IntegrationUI {

class Stage;

/**
 * "Convert Coordinate Reference System" of one stage written in another system (an imported
 * stage): redo converts every item of the stage (graph edges skipped) from the source system and
 * origin to the target ones, undo back. With both systems known the plan point (x, -z) runs
 * through a transformer the command owns and heights shift by the origins' height difference;
 * otherwise items move by the whole origin difference. The project's own system is not changed.
 */
class CommandStageConvertCRS : public CommandBase {
public:
    CommandStageConvertCRS(Stage* stage, const Coord::CRS* sourceCrs, const Coord::CRS* targetCrs,
                           const filament::math::double3& sourceOrigin,
                           const filament::math::double3& targetOrigin);
    ~CommandStageConvertCRS() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Execute(false); }
    bool undo() override { return Execute(true); }
    bool isUndoable() const override { return true; }

    const Coord::Transformer* GetTransformer() const { return mTransformer.get(); }

private:
    bool Execute(bool inverse);

    Stage* mStage;                                    // not owned
    std::unique_ptr<Coord::Transformer> mTransformer; // null unless both systems are known
    const Coord::CRS* mSourceCrs;                     // catalog entries, not owned
    const Coord::CRS* mTargetCrs;
    filament::math::double3 mSourceOrigin;
    filament::math::double3 mTargetOrigin;
};

} // namespace Tarn::Studio::IntegrationUI
